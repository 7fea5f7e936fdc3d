// Angles at polygon vertices, signed areas and the even-odd test of a pixel against a closed
// polygon.
#pragma once

#include <span>

#include "foundation/geometry/StraightLine.h"
#include "platform/Types.h"

namespace qmtrace {

class CPointList;

// The angle in radians at p2 between the rays p2→p1 and p2→p3, in 0 … π; with `fullCircle`, in
// 0 … 2π, telling a clockwise turn from a counter-clockwise one. Fails when a ray is too short.
bool GetVertexAngle(double& angle, const CDPoint& p1, const CDPoint& p2, const CDPoint& p3,
                    bool fullCircle);
bool GetIntVertexAngle(double& angle, const POINT& p1, const POINT& p2, const POINT& p3,
                       bool fullCircle);

// Twice the signed area of the triangle.
double GetSignedArea2Int(const POINT& p1, const POINT& p2, const POINT& p3);

// Twice the signed area of the closed polygon; not halved. One vertex gives 0.
void GetDoubleSignedArea(double& sum, std::span<const CDPoint> vertices);

// Whether the pixel (x, y) lies inside the polygon of the vertices first … last, the edge from
// last to first closing it, by the even-odd rule along a vertical ray at x + 0.5.
bool IsPointInPolygon(const CPointList& list, int first, int last, int x, int y);

}  // namespace qmtrace
