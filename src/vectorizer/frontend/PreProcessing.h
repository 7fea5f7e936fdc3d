// The clean-up of the image before the width stage: protrusions and notches, edge steps, closing
// of small gaps and removal of small specks and holes, as the block and the options ask.
#pragma once

#include "vectorizer/frontend/Planes.h"

namespace qmtrace {

// Runs the steps in their fixed order on the current plane; the first error ends the list.
void RunPreProcessing();

// dst = NOT src over the plane, as a step of the front end; dst may be src.
bool InvertPlane(BYTE* destination, const BYTE* source);

// Erases every black figure, 4-connected, of fewer than `limit` pixels from the current plane.
void RemoveSmallComponents(int limit);

// Erases one-pixel-deep bumps from the edges of black areas of the current plane, in place.
void SmoothEdgeSteps();

// The same on any plane, without progress: what the step does to the pixels.
void SmoothPlaneEdgeSteps(BYTE* plane, const PlaneGeometry& geometry, int firstRow, int lastRow);

}  // namespace qmtrace
