// The stages that the driver and result retrieval run, each defined with its own subject in
// frontend/, passes/, fitting/ or postprocess/. A pass reads and writes the run state
// (VectorizerState.h) and leaves a failure in g_nVectError.
#pragma once

#include <cstdint>

#include "qmtrace/C_Vect.h"

namespace qmtrace {

// ---- Raster front end (frontend/) -------------------------------------------------------------

// Turns the image into chains in work file 1; returns the front end's error code.
int RasterFrontEnd(Vect_P* para);

// ---- The pass sequence, in its order ----------------------------------------------------------

void TraceLineChains();             // line tracing with the line approximation (fitting/)
void JoinLineEnds();                // line-end joining with node estimates (passes/)
void StraightenLines();             // straightening to horizontal and vertical (passes/)
void DeleteOverlapTwoPointLines();  // the two-point table and overlap deletion (passes/)
void SplitChainsIntoLines();        // the output line table (passes/)
void OutputResultChains();          // line grouping and the chain stream (passes/)
void FitResultLines();              // the smoothing pass, with notch deletion (fitting/)

// Release every buffer that a pass keeps between runs, retained or not.
void FreeLineTraceBuffers();     // line tracing
void FreeLineJoinBuffers();      // line-end joining
void FreeResultOutputBuffers();  // result output

// ---- Notch deletion over the result (postprocess/) ---------------------------------------------

// Empties the array of deleted notches that qm_GetVectorResultInfo hands out.
void ResetNotchResultArray();

// ---- Pieces of the result lines, for result retrieval (fitting/) -------------------------------

// Loads the circle-recognition presets of the circle_accuracy row; run with the mode words.
void ApplyCirclePresets();

// Whether an arc or circle starts at `start` of the n points: 2 with the arc and its last index
// in `end`; otherwise 0 with `end` at the next index where one can start, or n - 1.
int FindNextArc(VECT_ARC& arc, int& end, int n, int start, int32_t* xs, int32_t* ys);

// The gentle-arc piece finder: the end of the piece that starts at `start`, and whether the
// piece lies on a gentle arc. Called with start 0 first, then with each end returned.
struct LinePiece {
    int end = 0;
    bool gentleArc = false;
};
LinePiece NextArcOrLinePiece(int n, int start, int32_t* xs, int32_t* ys);

// The smoothing values of result retrieval, from the smooth_mode option.
struct ResultSmoothing {
    double e0Squared = 0.25;       // distance limit of 4 or more points, squared
    double e1Squared = 0.25;       // second distance limit, squared
    double e2Squared = 0.25;       // limit of 3 points, squared
    double reduceDistance = 0.5;   // the largest of the three limits
    double shortLineLength = 0.0;  // pixels; shorter polylines get tighter limits
    double shortLineFactor = 0.1;  // limit per pixel of length of such a polyline
};

// Reduces the points of one polyline piece in place.
void SmoothResultElement(int& n, int32_t* xs, int32_t* ys, const ResultSmoothing& smoothing);

}  // namespace qmtrace
