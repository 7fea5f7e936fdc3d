// Small figures: short three- or four-point pieces inside the junction clusters of a skeleton,
// where a stroke only grazes a cluster. They are cut out of the planes before tracing and written
// as chains of their own, so that the cluster does not swallow them.
#pragma once

#include <cstdio>

#include "foundation/ArrayEx.h"
#include "platform/Types.h"

namespace qmtrace {

// One small figure: its centre, its point count (3, 4, or 0 when merged into another) and its
// points, P2 being the centre.
struct SmallFigure {
    POINT centre{0, 0};
    int count = 0;
    POINT points[4] = {};
};

// The small figures of the running front end, reset at its start.
extern CArrayEx<SmallFigure> g_SmallFigures;

// Finds the small figures among the clusters of the labelling plane (the work plane), against the
// skeleton in the image plane. Their centres are left out of the labelling plane. Sets the front
// end's error code.
void FindSmallFigures();

// Clears the points of every small figure from both planes.
void ClearSmallFigurePixels();

// Writes each small figure as a chain between the features of its first and last points; the
// chains are counted.
void WriteSmallFigures(FILE* file);

}  // namespace qmtrace
