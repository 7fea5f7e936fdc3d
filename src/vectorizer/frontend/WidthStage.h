// Between pre-processing and tracing: removing solid areas wider than the opening width, thinning
// the strokes to skeletons one pixel wide and mending skeleton points that thinning left alone.
#pragma once

#include "vectorizer/frontend/Planes.h"

namespace qmtrace {

// Reduces the picture to what its trace method follows; sets the front end's error code.
void RunWidthStage();

// Thins the image plane, which must be current, to its skeleton.
void ThinPlane();

// A dilation step from the current plane into the other one, as one of `run`; it counts as a
// step of the front end and flips the selector. False when cancelled.
bool DilateStep(Dilation dilation, CDilationRun& run);

// Black pixels among the eight neighbours of (x, y) in the plane; outside it all is white.
int CountNeighbours(const BYTE* plane, const PlaneGeometry& geometry, int x, int y);

// Turns each isolated skeleton point of `skeleton` into a two-pixel segment along the longest
// run of the input `image` around it, and collects the points when asked.
struct IsolatedPointOptions {
    bool extend = false;
    bool record = false;
};
void MendIsolatedPoints(BYTE* skeleton, const BYTE* image, const PlaneGeometry& geometry,
                        IsolatedPointOptions options, void (*record)(int x, int y, void* context),
                        void* context);

}  // namespace qmtrace
