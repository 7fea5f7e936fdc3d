// Result retrieval: the output lines of a run handed out one element at a time, cut into
// polyline pieces, arcs and circles, then the dots.
#pragma once

#include <cstdint>

#include "qmtrace/C_Vect.h"

namespace qmtrace {

// Rewinds to the first element; 0.
int StartGetVectorData();

// The next element: 0 while elements remain, -2 after the last (and at every later call), or an
// error code. Polyline pieces point into the run's arrays, valid until the next call; arcs and
// dots have count 0 and no arrays.
int GetVectorData(int* count, VECT_DATA** element, int** xs, int** ys);

// Forgets the retrieval state, putting back a line that was being cut.
void ResetVectorRetrieval();

// The arc mirrored at the horizontal line y = height / 2: centre y becomes height - y and the
// angles change sign, so that the arc still runs by rising angle.
void Vect_y_mirror_circle(VECT_ARC* out, const VECT_ARC* in, double height);

// Millimetres to pixels at the resolution of the run: dpi / 25.4 pixels per millimetre.
double MillimetresToPixels(double millimetres);

double SegmentLength(int x0, int y0, int x1, int y1);

// The sum of the segment lengths; 0.0 for fewer than two points.
double PolylineLength(int n, const int32_t* xs, const int32_t* ys);

}  // namespace qmtrace
