// The small geometric routines that the passes share: the cosine at a vertex and the meeting
// point of two lines that run towards a junction or a corner.
#pragma once

#include "platform/Types.h"

namespace qmtrace {

struct VertexCosine {
    double value = 1.0;
    bool degenerate = false;  // an arm was too short to have a direction; the value is then 1.0
};

// The cosine of the angle at P0 between the arms P0->P1 and P0->P2.
VertexCosine VertexCos(int x0, int y0, int x1, int y1, int x2, int y2);
VertexCosine VertexCosD(double x0, double y0, double x1, double y1, double x2, double y2);

// Where line A (P1, P2) meets line B (P3, P4). P1 and P3 are the ends that face the expected
// meeting point, P2 and P4 the points further back. Without a meeting point `found` is false,
// `point` is (-1, -1) and (x, y) is (-1.0, -1.0).
struct LineIntersection {
    bool found = false;
    POINT point = {-1, -1};  // (x, y) rounded half up
    double x = -1.0;
    double y = -1.0;
};

LineIntersection IntersectLines(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4);
LineIntersection IntersectLinesD(double x1, double y1, double x2, double y2, double x3, double y3,
                                 double x4, double y4);

}  // namespace qmtrace
