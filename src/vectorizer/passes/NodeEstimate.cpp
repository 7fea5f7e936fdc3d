/*
 * Estimates where a node belongs from the line ends that meet there, each given as an end point
 * and a direction point that fix a line. With exactly three ends and the setting on, the pair that
 * runs most nearly straight through is found first and the third line is brought to it. If that
 * gives nothing, or in the other cases, the crossings of all pairs are filtered and averaged, and
 * the mean must lie close to every end's line. Callers must check the found flag before they use
 * the position.
 */
#include "vectorizer/passes/NodeEstimate.h"

#include <cmath>
#include <optional>

#include "foundation/Numeric.h"
#include "vectorizer/VectorGeometry.h"

namespace qmtrace {
namespace {

struct DPoint {
    double x;
    double y;
};

DPoint ToDouble(POINT p) {
    return {static_cast<double>(p.x), static_cast<double>(p.y)};
}

double Distance(DPoint a, DPoint b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

// The point at `distance` from `from` towards `to`; none when the two coincide.
std::optional<DPoint> PointTowards(DPoint from, DPoint to, double distance) {
    // A negative distance leads away from `to`, which CrossesThirdEnd uses. The length test also
    // guards the division.
    const double length = Distance(from, to);
    if (length < 1e-10) return std::nullopt;
    return DPoint{from.x + (to.x - from.x) * distance / length,
                  from.y + (to.y - from.y) * distance / length};
}

POINT Rounded(DPoint p) {
    return {RoundToInt(p.x), RoundToInt(p.y)};
}

// Y moved 0.2 towards P, when it is further away than that.
DPoint NudgeTowards(DPoint y, DPoint p) {
    // The nudge tips the later rounding towards P: 10.4 with P at 20 becomes 10.6 and rounds to
    // 11, not 10.
    if (Distance(y, p) <= 0.2) return y;
    return PointTowards(y, p, 0.2).value_or(y);
}

// The distance of `p` from the line through `a` and `b`, or from `a` when they coincide.
double DistanceFromLine(POINT p, POINT a, POINT b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length < 1e-10) return Distance(ToDouble(p), ToDouble(a));
    // The cross product over the length is the height above the line: for a line from (0, 0) to
    // (10, 0) and p = (3, 4) it is 40 / 10 = 4.
    return std::fabs(dy * (p.x - a.x) - dx * (p.y - a.y)) / length;
}

// Halves go up for negative sums too: 3 and 4 give 4, -1 and -2 give -1. The 64-bit sum cannot
// overflow.
int HalfUp(int a, int b) {
    const int64_t sum = int64_t{a} + b + 1;
    return static_cast<int>(sum >= 0 ? sum / 2 : (sum - 1) / 2);
}

// Whether the line of the third end crosses the stretch from X back towards E, just beyond X.
std::optional<DPoint> CrossesThirdEnd(DPoint x, DPoint e, const NodeEnd& third) {
    // Starting 0.1 behind X leaves room on both sides of a crossing that falls exactly on X, where
    // the angle test below would otherwise have no direction.
    const std::optional<DPoint> beyond = PointTowards(x, e, -0.1);
    if (!beyond) return std::nullopt;
    const DPoint ek = ToDouble(third.end), qk = ToDouble(third.direction);
    const LineIntersection y =
        IntersectLinesD(beyond->x, beyond->y, e.x, e.y, ek.x, ek.y, qk.x, qk.y);
    if (!y.found) return std::nullopt;
    const VertexCosine c = VertexCosD(y.x, y.y, beyond->x, beyond->y, e.x, e.y);
    // Y lies on the line through both points, so its cosine is near -1 between them and near 1
    // outside; -0.5 separates the two.
    if (c.degenerate || c.value >= -0.5) return std::nullopt;
    return NudgeTowards({y.x, y.y}, ek);
}

bool IsPlausible(POINT x, std::span<const NodeEnd> ends) {
    for (const NodeEnd& end : ends) {
        const VertexCosine c =
            VertexCos(end.direction.x, end.direction.y, end.end.x, end.end.y, x.x, x.y);
        // Seen from the direction point, X must lie on the same side as the end. One end that
        // fails rejects the crossing.
        if (c.degenerate || c.value < 0) return false;
    }
    return true;
}

}  // namespace

// Reads ends 0 to 2 unchecked, so the caller must pass three. An empty result sends
// EstimateNodePosition on to the averaging.
NodeEstimate EstimateThreeEndNode(std::span<const NodeEnd> ends) {
    static constexpr int kPairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
    int chosen = 0;
    // Starts above any cosine, so the first pair can be taken. The smallest cosine marks the two
    // ends that point most nearly in opposite directions; the third index of a row is the end left
    // over.
    double smallest = 2.0;
    for (int p = 0; p < 3; ++p) {
        const NodeEnd& a = ends[kPairs[p][0]];
        const NodeEnd& b = ends[kPairs[p][1]];
        const double c = VertexCos(0, 0, a.direction.x - a.end.x, a.direction.y - a.end.y,
                                   b.direction.x - b.end.x, b.direction.y - b.end.y)
                             .value;
        if (c < smallest) {
            smallest = c;
            chosen = p;
        }
    }
    const NodeEnd& ei = ends[kPairs[chosen][0]];
    const NodeEnd& ej = ends[kPairs[chosen][1]];
    const NodeEnd& ek = ends[kPairs[chosen][2]];
    const LineIntersection x = IntersectLines(ei.end.x, ei.end.y, ei.direction.x, ei.direction.y,
                                              ej.end.x, ej.end.y, ej.direction.x, ej.direction.y);
    if (x.found) {
        const VertexCosine ci =
            VertexCosD(ei.end.x, ei.end.y, x.x, x.y, ei.direction.x, ei.direction.y);
        const VertexCosine cj =
            VertexCosD(ej.end.x, ej.end.y, x.x, x.y, ej.direction.x, ej.direction.y);
        if (!ci.degenerate && !cj.degenerate && ci.value < -0.5 && cj.value < -0.5) {
            // The meeting point lies ahead of both ends.
            const double opening =
                VertexCosD(x.x, x.y, ei.direction.x, ei.direction.y, ej.direction.x, ej.direction.y)
                    .value;
            // The two lines bend by more than 60 degrees at X, too much for one stroke running
            // through, so this method gives up.
            if (opening > -0.5) return {};
            std::optional<DPoint> y = CrossesThirdEnd({x.x, x.y}, ToDouble(ei.end), ek);
            if (!y) y = CrossesThirdEnd({x.x, x.y}, ToDouble(ej.end), ek);
            if (!y) return {};
            return {true, Rounded(*y), false};
        }
    }
    // The pair does not meet ahead of both ends, so the straight link between the end points
    // stands in for it. With ends (10, 10) and (14, 10) and a third line x = 12, the crossing is
    // (12, 10).
    const LineIntersection y = IntersectLines(ei.end.x, ei.end.y, ej.end.x, ej.end.y, ek.end.x,
                                              ek.end.y, ek.direction.x, ek.direction.y);
    if (y.found && y.x > -0.5) {
        const VertexCosine between = VertexCosD(y.x, y.y, ei.end.x, ei.end.y, ej.end.x, ej.end.y);
        if (!between.degenerate && between.value < 0) {
            return {true, Rounded(NudgeTowards({y.x, y.y}, ToDouble(ek.end))), false};
        }
    }
    // Last resort: the node goes on the end that lies more nearly straight ahead of the third one,
    // where the cosine is nearer -1. A tie takes ej.
    const double ai =
        VertexCos(ek.end.x, ek.end.y, ei.end.x, ei.end.y, ek.direction.x, ek.direction.y).value;
    const double aj =
        VertexCos(ek.end.x, ek.end.y, ej.end.x, ej.end.y, ek.direction.x, ek.direction.y).value;
    return {true, aj <= ai ? ej.end : ei.end, false};
}

NodeEstimate EstimateNodePosition(std::span<const NodeEnd> ends,
                                  const NodeEstimateSettings& settings) {
    const int k = static_cast<int>(ends.size());
    if (settings.threeEndMethod && k == 3) {
        const NodeEstimate three = EstimateThreeEndNode(ends);
        if (three.found) return three;
    }
    double sumX = 0.0, sumY = 0.0;
    int count = 0;
    for (int i = 0; i < k - 1; ++i) {
        for (int j = i + 1; j < k; ++j) {
            const NodeEnd& a = ends[i];
            const NodeEnd& b = ends[j];
            const LineIntersection x =
                IntersectLines(a.end.x, a.end.y, a.direction.x, a.direction.y, b.end.x, b.end.y,
                               b.direction.x, b.direction.y);
            if (!x.found) continue;
            const POINT p = x.point;
            const double cx =
                VertexCos(p.x, p.y, a.direction.x, a.direction.y, b.direction.x, b.direction.y)
                    .value;
            const DPoint middle{static_cast<double>(HalfUp(a.end.x, b.end.x)),
                                static_cast<double>(HalfUp(a.end.y, b.end.y))};
            if (Distance(ToDouble(p), middle) > settings.sharpenDistance) continue;
            // Lines that meet at under about 18 or over about 148 degrees are nearly parallel, and
            // a small error in direction would move their crossing far.
            if (cx > 0.95 || cx < -0.85) continue;
            if (!IsPlausible(p, ends)) continue;
            if (p.x >= 1) {
                sumX += p.x;
                sumY += p.y;
                ++count;
            }
        }
    }
    if (count > 0) {
        const POINT position{TruncateToInt(sumX / count + 0.5), TruncateToInt(sumY / count + 0.5)};
        for (const NodeEnd& end : ends) {
            if (end.end == position) continue;
            // One end whose line passes too far away rejects the whole estimate, also with two
            // ends, so the return for k == 2 below is not reached. A limit of 2 refuses anything
            // over 1.95.
            if (DistanceFromLine(position, end.end, end.direction) >
                settings.endSnapDistance - 0.05) {
                return {};
            }
        }
        return {true, position, false};
    }
    // Two ends without a usable crossing are reported apart from other failures: not found, but
    // with the last flag set.
    if (k == 2) return {false, {-1, -1}, true};
    return {};
}

}  // namespace qmtrace
