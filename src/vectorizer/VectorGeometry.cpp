#include "vectorizer/VectorGeometry.h"

#include <cmath>
#include <cstdint>

#include "foundation/Numeric.h"

namespace qmtrace {

namespace {

// A slope this steep or steeper stands for a vertical line, whose intercept is then its x.
constexpr double kVerticalSlope = 1e30;
constexpr double kVerticalLimit = 1e29;

// Squared arm lengths below this count as no length at all.
constexpr double kLeastSquaredArm = 0.0001;

// Two slopes this close to each other, relatively or both near 0, are taken as parallel: their
// meeting point would lie far away and mean nothing.
constexpr double kParallelSlopeRatio = 0.01;
constexpr double kFlatSlope = 0.01;

// A meeting point between back points that lie on opposite sides, nearly straight, is refused.
constexpr double kStraightThroughCos = -0.9;
constexpr double kStraightThroughCosD = -0.95;

double ArmLength(double dx, double dy) {
    const double squared = dx * dx + dy * dy;
    return squared < kLeastSquaredArm ? 0.0 : std::sqrt(squared);
}

VertexCosine CosineOfArms(double ax, double ay, double bx, double by, double shortestArm) {
    const double lengthA = ArmLength(ax, ay);
    const double lengthB = ArmLength(bx, by);
    if (lengthA < shortestArm || lengthB < shortestArm) return {1.0, true};
    return {(ax * bx + ay * by) / lengthA / lengthB, false};
}

// A line through two points as slope and intercept, or as vertical at x.
struct SlopeLine {
    double slope;
    double intercept;

    bool IsVertical() const { return std::fabs(slope) >= kVerticalLimit; }
    double YAt(double x) const { return x * slope + intercept; }
};

SlopeLine MakeSlopeLine(double x1, double y1, double x2, double y2, double verticalWidth) {
    if (std::fabs(x1 - x2) >= verticalWidth) {
        const double slope = (y1 - y2) / (x1 - x2);
        return {slope, y1 - x1 * slope};
    }
    return {kVerticalSlope, x1};
}

bool AreNearlyParallel(const SlopeLine& a, const SlopeLine& b) {
    if (std::fabs(b.slope) >= kFlatSlope)
        return std::fabs(a.slope / b.slope - 1.0) <= kParallelSlopeRatio;
    return std::fabs(a.slope) < kFlatSlope;
}

// Whether `value` lies beyond `back`, seen from `front`.
bool IsBeyond(double value, double back, double front) {
    return (back - value) * (back - front) < 0;
}

// Whether `middle` lies strictly between `value` and `front`: the point is in the back half.
bool IsInBackHalf(double value, double middle, double front) {
    return (middle - value) * (middle - front) < 0;
}

struct Candidate {
    bool found = false;
    double x = 0.0;
    double y = 0.0;
};

// The meeting point of the two lines before the straightness guard, in the coordinates of the
// four points. `Half` gives the midpoints: halves of integer sums, or exact halves.
template <class Half>
Candidate FindCandidate(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                        double y4, const SlopeLine& a, const SlopeLine& b, Half half) {
    if (!a.IsVertical() && !b.IsVertical()) {
        if (AreNearlyParallel(a, b)) return {true, half(x1, x3), half(y1, y3)};
        Candidate c{true, -(a.intercept - b.intercept) / (a.slope - b.slope), 0.0};
        c.y = c.x * a.slope + a.intercept;
        if (IsBeyond(c.x, x2, x1) || IsBeyond(c.x, x4, x3)) return {};
        const double middleA = half(x1, x2);
        const double middleB = half(x3, x4);
        if (IsInBackHalf(c.x, middleA, x1))
            c = {true, middleA, a.YAt(middleA)};
        else if (IsInBackHalf(c.x, middleB, x3))
            c = {true, middleB, b.YAt(middleB)};
        return c;
    }
    if (!a.IsVertical()) {  // B vertical
        Candidate c{true, b.intercept, a.YAt(b.intercept)};
        if (IsBeyond(c.x, x2, x1) || IsBeyond(c.y, y4, y3)) return {};
        const double middleA = half(x1, x2);
        const double middleBy = half(y3, y4);
        if (IsInBackHalf(c.x, middleA, x1))
            c = {true, middleA, a.YAt(middleA)};
        else if (IsInBackHalf(c.y, middleBy, y3))
            c = {true, x4, middleBy};
        return c;
    }
    if (!b.IsVertical()) {  // A vertical: A is tested along y, B along x
        Candidate c{true, a.intercept, b.YAt(a.intercept)};
        if (IsBeyond(c.y, y2, y1) || IsBeyond(c.x, x4, x3)) return {};
        const double middleAy = half(y1, y2);
        const double middleB = half(x3, x4);
        if (IsInBackHalf(c.y, middleAy, y1))
            c = {true, x2, middleAy};
        else if (IsInBackHalf(c.x, middleB, x3))
            c = {true, middleB, b.YAt(middleB)};
        return c;
    }
    return {};  // both vertical
}

int RoundHalfUp(double value) {
    return TruncateToInt(value + 0.5);
}

LineIntersection Found(double x, double y) {
    return {true, {RoundHalfUp(x), RoundHalfUp(y)}, x, y};
}

}  // namespace

VertexCosine VertexCos(int x0, int y0, int x1, int y1, int x2, int y2) {
    constexpr double kShortestArm = 0.1;
    return CosineOfArms(double(x1) - x0, double(y1) - y0, double(x2) - x0, double(y2) - y0,
                        kShortestArm);
}

VertexCosine VertexCosD(double x0, double y0, double x1, double y1, double x2, double y2) {
    constexpr double kShortestArm = 1e-10;
    return CosineOfArms(x1 - x0, y1 - y0, x2 - x0, y2 - y0, kShortestArm);
}

LineIntersection IntersectLines(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4) {
    if ((x1 == x2 && y1 == y2) || (x3 == x4 && y3 == y4)) return {};
    if ((int64_t{x3} - x4) * (int64_t{y1} - y2) == (int64_t{x1} - x2) * (int64_t{y3} - y4))
        return {};

    constexpr double kVerticalWidth = 0.5;
    const SlopeLine a = MakeSlopeLine(x1, y1, x2, y2, kVerticalWidth);
    const SlopeLine b = MakeSlopeLine(x3, y3, x4, y4, kVerticalWidth);
    // Integer points halve their sums as integers do, towards zero.
    const auto integerHalf = [](double p, double q) { return std::trunc((p + q) / 2.0); };
    const Candidate c = FindCandidate(x1, y1, x2, y2, x3, y3, x4, y4, a, b, integerHalf);
    if (!c.found) return {};
    const LineIntersection result = Found(c.x, c.y);
    if (VertexCos(result.point.x, result.point.y, x2, y2, x4, y4).value < kStraightThroughCos)
        return {};
    return result;
}

LineIntersection IntersectLinesD(double x1, double y1, double x2, double y2, double x3, double y3,
                                 double x4, double y4) {
    constexpr double kSamePoint = 1e-6;
    constexpr double kParallelCross = 1e-10;
    const auto isPoint = [](double dx, double dy) {
        return std::fabs(dx) < kSamePoint && std::fabs(dy) < kSamePoint;
    };
    if (isPoint(x1 - x2, y1 - y2) || isPoint(x3 - x4, y3 - y4)) return {};
    if (std::fabs((y1 - y2) * (x3 - x4) - (y3 - y4) * (x1 - x2)) < kParallelCross) return {};

    const SlopeLine a = MakeSlopeLine(x1, y1, x2, y2, kSamePoint);
    const SlopeLine b = MakeSlopeLine(x3, y3, x4, y4, kSamePoint);
    const auto exactHalf = [](double p, double q) { return (p + q) / 2.0; };
    const Candidate c = FindCandidate(x1, y1, x2, y2, x3, y3, x4, y4, a, b, exactHalf);
    if (!c.found) return {};
    if (VertexCosD(c.x, c.y, x2, y2, x4, y4).value < kStraightThroughCosD) return {};
    return Found(c.x, c.y);
}

}  // namespace qmtrace
