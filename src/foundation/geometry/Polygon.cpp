/*
 * Computes vertex angles and signed areas and tests pixels against polygons, building on the
 * cosine, area and line functions of StraightLine. The integer variants widen their points and
 * delegate to the double ones.
 */
#include "foundation/geometry/Polygon.h"

#include <algorithm>
#include <cmath>

#include "foundation/geometry/PointList.h"

namespace qmtrace {
namespace {

constexpr double kLargestCosine = 0.9999999999;
constexpr double kTwoPi = 6.283185307179586;

CDPoint ToDPoint(const POINT& p) {
    return CDPoint(p.x, p.y);
}

}  // namespace

bool GetVertexAngle(double& angle, const CDPoint& p1, const CDPoint& p2, const CDPoint& p3,
                    bool fullCircle) {
    double cosine = 0;
    if (!GetAngleCos(cosine, p1, p2, p3)) return false;
    double result = std::acos(std::clamp(cosine, -kLargestCosine, kLargestCosine));
    // acos alone cannot tell the two turns apart; the area's sign can. For (1, 0), (0, 0), (0, 1)
    // the doubled area is -1, so π/2 becomes 3π/2.
    if (fullCircle && GetSignedArea2(p1, p2, p3) < 0) result = kTwoPi - result;
    angle = result;
    return true;
}

bool GetIntVertexAngle(double& angle, const POINT& p1, const POINT& p2, const POINT& p3,
                       bool fullCircle) {
    return GetVertexAngle(angle, ToDPoint(p1), ToDPoint(p2), ToDPoint(p3), fullCircle);
}

double GetSignedArea2Int(const POINT& p1, const POINT& p2, const POINT& p3) {
    return GetSignedArea2(ToDPoint(p1), ToDPoint(p2), ToDPoint(p3));
}

void GetDoubleSignedArea(double& sum, std::span<const CDPoint> vertices) {
    sum = 0;
    if (vertices.empty()) return;
    for (size_t i = 1; i < vertices.size(); ++i) {
        sum += vertices[i - 1].x * vertices[i].y - vertices[i - 1].y * vertices[i].x;
    }
    const CDPoint& last = vertices.back();
    // The term of the closing edge, so the caller must not repeat the first vertex for it.
    sum += last.x * vertices.front().y - last.y * vertices.front().x;
}

bool IsPointInPolygon(const CPointList& list, int first, int last, int x, int y) {
    // Half a pixel off, the ray never passes through an integer vertex.
    const double rayX = x + 0.5;
    int crossings = 0;
    for (int i = first; i <= last; ++i) {
        const POINT& from = list.GetAt(i);
        const POINT& to = list.GetAt(i == last ? first : i + 1);
        // A vertical edge has b = 0, which the division below could not take.
        if (from.x == to.x) continue;
        if (rayX < std::min(from.x, to.x) || rayX > std::max(from.x, to.x)) continue;
        CStraightLine edge;
        if (!edge.SetFromTwoPoints(ToDPoint(from), ToDPoint(to))) continue;
        const double crossingY = -(edge.a * rayX + edge.c) / edge.b;
        // Only crossings at smaller y count. In a square from 0 to 4, pixel (2, 2) counts the edge
        // y = 0 alone and is inside; pixel (2, 0) counts none.
        if (crossingY < y) ++crossings;
    }
    return crossings % 2 == 1;
}

}  // namespace qmtrace
