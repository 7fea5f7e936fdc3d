/*
 * Holds a line as a·x + b·y + c = 0, with end points when it is built from two points, and answers
 * questions of distance, crossing, side and angle. GetIntersection is the core: nearest points,
 * segment tests and angles between lines go through it. Methods on the infinite line need the
 * coefficients alone, while segment and side methods also need pt1 and pt2, which perpendiculars
 * do not have. bSteep selects the coordinate along which a line is walked and solved, so that
 * divisions use the larger coefficient. Failures return false with an error recorded, except where
 * parallel lines are an ordinary answer.
 */
#include "foundation/geometry/StraightLine.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"

namespace qmtrace {
namespace {

// Serves both as the limit for equal points and as the distance within which parallel lines count
// as coinciding.
constexpr double kSamePointTolerance = 1e-10;
constexpr double kParallelTolerance = 1e-30;
constexpr double kShortestRay = 1e-15;
constexpr double kLargestCosine = 0.9999999999;
constexpr double kAtStartTolerance = 1e-5;
constexpr double kAngleProbeDistance = 100.0;

constexpr char kTextSamePoints[] =
    "指定された２点が、同一座標のため、直線の方程式を求めることができません";
constexpr char kTextParallel[] = "直線と直線の交点を計算できません。";

// Rounding can push a cosine slightly beyond ±1, where acos gives NaN. The bound lies just inside
// 1, so the smallest angle obtained is about 0.000014 radians, not 0.
double ClampCosine(double cosine) {
    return std::clamp(cosine, -kLargestCosine, kLargestCosine);
}

double Sign(double value) {
    if (std::fabs(value) < kParallelTolerance) return 0;
    return value > 0 ? 1 : -1;
}

// The angle in degrees at `vertex` between the rays to p1 and p2.
bool GetAngleDegrees(double& degrees, const CDPoint& p1, const CDPoint& vertex, const CDPoint& p2) {
    double cosine = 0;
    if (!GetAngleCos(cosine, p1, vertex, p2)) return false;
    degrees = std::acos(ClampCosine(cosine)) * kDegreesPerRadian;
    return true;
}

// Walks a copy of a line and keeps the first dot of the wanted value.
class CLineDotSearch : public CStraightLine {
public:
    // The base is a copy of the line part only. Dot values are therefore asked of the source
    // object, which must outlive the search.
    CLineDotSearch(CStraightLine& source, int wanted)
        : CStraightLine(source), m_source(source), m_wanted(wanted) {}

    bool OnWalkPoint(double x, double y) override {
        const int dotX = RoundToInt(x);
        const int dotY = RoundToInt(y);
        if (m_source.GetDotValue(dotX, dotY) != m_wanted) return true;
        foundX = dotX;
        foundY = dotY;
        // False ends the walk. If it never happens, foundX and foundY stay 0, which looks like a
        // real dot, so the walk's result has to be consulted.
        return false;
    }

    int foundX = 0;
    int foundY = 0;

private:
    CStraightLine& m_source;
    int m_wanted;
};

}  // namespace

bool CGeomFigure::GetNearestPointDistance(double& distance, const CDPoint& p) const {
    CDPoint nearest;
    if (!GetNearestPoint(nearest, p)) return false;
    distance = GetPointDistance(p, nearest);
    return true;
}

bool CStraightLine::SetFromTwoPoints(double x1, double y1, double x2, double y2) {
    if (std::fabs(x1 - x2) < kSamePointTolerance && std::fabs(y1 - y2) < kSamePointTolerance) {
        return ReportError(kTextSamePoints);
    }
    pt1.x = x1;
    pt1.y = y1;
    pt2.x = x2;
    pt2.y = y2;
    // The points (1, 1) and (5, 3) give a = 2, b = -4, c = 2; their middle (3, 2) checks as 6 - 8
    // + 2 = 0.
    a = y2 - y1;
    b = x1 - x2;
    c = y1 * x2 - x1 * y2;
    // An exact diagonal counts as steep. For distinct points the larger of |a| and |b| is not
    // zero, and this flag tells which one it is.
    bSteep = std::fabs(x1 - x2) <= std::fabs(y2 - y1);
    bNormalized = false;
    return true;
}

void CStraightLine::ResetEndPoints() {
    pt1.Unset();
    pt2.Unset();
}

// Turns the normal (a, b) by a quarter to (b, -a) and picks c so that (x, y) satisfies the
// equation. The normal keeps its length, so bNormalized carries over. The coefficients are read
// first, which lets `line` be this very object.
void CStraightLine::SetPerpendicular(double x, double y, const CStraightLine& line) {
    const double la = line.a;
    const double lb = line.b;
    ResetEndPoints();
    a = lb;
    b = -la;
    c = la * y - lb * x;
    bSteep = !line.bSteep;
    bNormalized = line.bNormalized;
}

bool CStraightLine::SetPerpendicularToPoints(double x, double y, double x1, double y1, double x2,
                                             double y2) {
    CStraightLine line;
    if (!line.SetFromTwoPoints(x1, y1, x2, y2)) return false;
    SetPerpendicular(x, y, line);
    return true;
}

bool CStraightLine::SetPerpendicularBisector(const CDPoint& p1, const CDPoint& p2) {
    return SetPerpendicularToPoints((p1.x + p2.x) / 2, (p1.y + p2.y) / 2, p1.x, p1.y, p2.x, p2.y);
}

// d1 pushes the first end outward and d2 the second. For (0, 0)–(10, 0) with 2 and 3 the result is
// (-2, 0)–(13, 0); negative values shorten the segment.
bool CStraightLine::SetExtendedSegment(const CStraightLine& segment, double d1, double d2) {
    const CDPoint& p1 = segment.pt1;
    const CDPoint& p2 = segment.pt2;
    const double length = GetPointDistance(p1, p2);
    // Guards the divisions by `length` below.
    if (length == 0) return ReportError(kTextSamePoints);
    return SetFromTwoPoints(p1.x + d1 * (p1.x - p2.x) / length, p1.y + d1 * (p1.y - p2.y) / length,
                            p2.x + d2 * (p2.x - p1.x) / length, p2.y + d2 * (p2.y - p1.y) / length);
}

// The direction stays, so a, b and their flags remain valid. c has to change first, because the
// ends are then projected onto the moved line. Moving (0, 0)–(4, 0) to (7, 3) gives (0, 3)–(4, 3):
// the ends shift only at right angles to the line.
bool CStraightLine::MoveParallelTo(double x, double y) {
    c = -(a * x + b * y);
    for (CDPoint* end : {&pt1, &pt2}) {
        if (end->IsSet()) {
            CDPoint projected;
            if (!GetNearestPoint(projected, *end)) return false;
            end->x = projected.x;
            end->y = projected.y;
        }
        end->nAttr = 0;
    }
    return true;
}

bool CStraightLine::IsSameSide(bool& sameSide, const CDPoint& p1, const CDPoint& p2) const {
    const double v1 = a * p1.x + b * p1.y + c;
    const double v2 = a * p2.x + b * p2.y + c;
    // A point exactly on the line is on neither side, so the answer is then false.
    sameSide = (v1 < 0 && v2 < 0) || (v1 > 0 && v2 > 0);
    return true;
}

bool CStraightLine::GetDistance(double& distance, const CDPoint& p) const {
    const double root = std::sqrt(a * a + b * b);
    if (root < kParallelTolerance) {
        return ReportError("指定された点から、直線までの距離を計算できません。");
    }
    distance = std::fabs(a * p.x + b * p.y + c) / root;
    return true;
}

// The foot of the perpendicular through p. The determinant of the two lines is -(a² + b²), so the
// crossing exists unless both coefficients vanish.
bool CStraightLine::GetNearestPoint(CDPoint& nearest, const CDPoint& p) const {
    CStraightLine perpendicular;
    perpendicular.SetPerpendicular(p.x, p.y, *this);
    return GetIntersection(nearest, perpendicular);
}

void CStraightLine::ExtendBoundingBox(CBoundingBox& /*box*/) const {}

bool CStraightLine::IsUndefined() const {
    return false;
}

// Scales the equation without moving the line: 3, 4, 10 becomes 0.6, 0.8, 2. Afterwards a·x + b·y
// + c is itself the signed distance of a point.
bool CStraightLine::Normalize() {
    const double length = std::sqrt(a * a + b * b);
    if (length < 1e-20) return ReportError("直線の式が、正しくありません。");
    a /= length;
    b /= length;
    c /= length;
    bNormalized = true;
    return true;
}

// The dot products with the segment's direction decide whether p lies before pt1, beyond pt2 or
// alongside. For (0, 0)–(10, 0), the point (-3, 4) gives -30, so pt1 is nearest and the square is
// 25; (5, 4) lies alongside and gives 16.
bool CStraightLine::SegmentSquaredDistance(double& squared, CDPoint* nearest, const CDPoint& p) {
    const double dx = pt2.x - pt1.x;
    const double dy = pt2.y - pt1.y;
    if ((p.x - pt1.x) * dx + (p.y - pt1.y) * dy < 0) {
        squared = (p.x - pt1.x) * (p.x - pt1.x) + (p.y - pt1.y) * (p.y - pt1.y);
        if (nearest) *nearest = pt1;
        return true;
    }
    if ((p.x - pt2.x) * dx + (p.y - pt2.y) * dy > 0) {
        squared = (p.x - pt2.x) * (p.x - pt2.x) + (p.y - pt2.y) * (p.y - pt2.y);
        if (nearest) *nearest = pt2;
        return true;
    }
    // Normalising changes this object, which is why the segment distance methods are not const. It
    // is done once and spares later calls the square root.
    if (!bNormalized && !Normalize()) return false;
    const double value = a * p.x + b * p.y + c;
    squared = value * value;
    return !nearest || GetNearestPoint(*nearest, p);
}

bool CStraightLine::GetNearestPointOnSegment(CDPoint* nearest, double* distance, const CDPoint& p) {
    double squared = 0;
    if (!SegmentSquaredDistance(squared, nearest, p)) return false;
    if (distance) *distance = std::sqrt(squared);
    return true;
}

bool CStraightLine::GetSegmentSquaredDistance(double& squared, const CDPoint& p) {
    return SegmentSquaredDistance(squared, nullptr, p);
}

bool CStraightLine::GetSegmentDistance(double& distance, const CDPoint& p) {
    return GetNearestPointOnSegment(nullptr, &distance, p);
}

bool CStraightLine::IsInSegmentRange(const CDPoint& p) const {
    return IsInSegmentRangeTol(p, 0);
}

// Compares positions along the walking coordinate alone, so p must already lie on or near the
// line. For (0, 0)–(10, 1) even (5, 99) would pass.
bool CStraightLine::IsInSegmentRangeTol(const CDPoint& p, double tolerance) const {
    const double w = WalkCoordinate(p);
    const double w1 = WalkCoordinate(pt1);
    const double w2 = WalkCoordinate(pt2);
    return std::min(w1, w2) - tolerance <= w && w <= std::max(w1, w2) + tolerance;
}

// Solves the two equations by determinants. The lines x = 2 (1, 0, -2) and y = 3 (0, 1, -3) have
// det = 1 and give (2, 3). Parallel lines, coinciding ones included, set the crossing to (0, 0)
// and fail.
bool CStraightLine::GetIntersection(CDPoint& crossing, const CStraightLine& other) const {
    const double det = a * other.b - other.a * b;
    if (std::fabs(det) < kParallelTolerance) {
        crossing.x = 0;
        crossing.y = 0;
        return ReportError(kTextParallel);
    }
    crossing.x = (b * other.c - other.b * c) / det;
    crossing.y = (other.a * c - a * other.c) / det;
    return true;
}

// Unlike GetIntersection, this leaves `crossing` as it was on failure.
bool CStraightLine::GetIntersectionXY(CDPoint& crossing, const CStraightLine& other) const {
    CDPoint found;
    if (!GetIntersection(found, other)) return false;
    crossing.x = found.x;
    crossing.y = found.y;
    return true;
}

void CStraightLine::IntersectCircle(CDPoint& first, CDPoint& second, const CDPoint& centre,
                                    double radius) const {
    // With the origin as reference, `first` is the crossing nearer to (0, 0).
    IntersectCircleOrdered(first, second, centre, radius, CDPoint(0, 0));
}

void CStraightLine::IntersectCircleOrdered(CDPoint& first, CDPoint& second, const CDPoint& centre,
                                           double radius, const CDPoint& reference) const {
    const double r = radius;
    const double norm = a * a + b * b;
    // Solves for the coordinate u along which the line is not steep, then finds the other one, v,
    // on the line: p and q are the line's coefficients of u and v, cu and cv the centre's.
    const auto solve = [&](double p, double q, double cu, double cv, double& u1, double& u2,
                           double& v1, double& v2) {
        // The circle's equation with v replaced from the line's. For the line y = 0 (0, -1, 0),
        // centre (3, 4) and radius 5: k = -4, half = 3, d = 9, so u is 6 and 0.
        const double k = q * cv + c;
        const double half = cu * q * q - k * p;
        double d = half * half - (cu * cu * q * q + k * k - q * q * r * r) * norm;
        // When the line misses the circle there is no real root. Both results then become the
        // point of the line nearest the centre, and no failure is signalled.
        if (d <= 0) d = 0;
        u1 = (half + std::sqrt(d)) / norm;
        u2 = (half - std::sqrt(d)) / norm;
        v1 = (-c - p * u1) / q;
        v2 = (-c - p * u2) / q;
    };
    CDPoint root1;
    CDPoint root2;
    if (!bSteep) {
        solve(a, b, centre.x, centre.y, root1.x, root2.x, root1.y, root2.y);
    } else {
        solve(b, a, centre.y, centre.x, root1.y, root2.y, root1.x, root2.x);
    }
    // On equal distances the roots are swapped too, so the one with the smaller u comes first.
    const bool secondNearer =
        GetPointDistance(root2, reference) <= GetPointDistance(root1, reference);
    if (secondNearer) std::swap(root1, root2);
    first.x = root1.x;
    first.y = root1.y;
    second.x = root2.x;
    second.y = root2.y;
}

// The sign depends on the order of the ends: from (0, 0) to (1, 0), the point (0, 1) gives 1, and
// with the ends exchanged -1.
int CStraightLine::GetSideOfPoint(const CDPoint& p) const {
    const double area = GetSignedArea2(pt1, pt2, p);
    if (area > 0) return 1;
    return area < 0 ? -1 : 0;
}

bool CStraightLine::GetSegmentToSegmentDistance(double& distance, CStraightLine& other,
                                                bool checkCross) {
    if (checkCross) {
        bool crosses = false;
        if (!TestSegmentIntersection(crosses, other, true, true, nullptr, nullptr, 0)) {
            return false;
        }
        // The end distances below cannot reveal a crossing: (0, 0)–(10, 0) and (5, -5)–(5, 5)
        // would give 5 from each end.
        if (crosses) {
            distance = 0;
            return true;
        }
    }
    // Two segments that do not cross are nearest at an end of one of them, so these four distances
    // suffice.
    double candidates[4];
    if (!GetSegmentDistance(candidates[0], other.pt1) ||
        !GetSegmentDistance(candidates[1], other.pt2) ||
        !other.GetSegmentDistance(candidates[2], pt1) ||
        !other.GetSegmentDistance(candidates[3], pt2)) {
        return false;
    }
    distance = *std::min_element(std::begin(candidates), std::end(candidates));
    return true;
}

// checkThis and checkOther choose whether each line counts as a segment or as infinite. `crossing`
// receives the lines' common point even when it lies outside the segments and `crosses` is false.
// For lines that meet, the tolerance lengthens this segment only.
bool CStraightLine::TestSegmentIntersection(bool& crosses, const CStraightLine& other,
                                            bool checkThis, bool checkOther, CDPoint* crossing,
                                            ParallelKind* kind, double tolerance) const {
    crosses = false;
    if (kind) *kind = ParallelKind::None;
    CDPoint found;
    if (GetIntersection(found, other)) {
        if (crossing) {
            crossing->x = found.x;
            crossing->y = found.y;
        }
        crosses = (!checkThis || IsInSegmentRangeTol(found, tolerance)) &&
                  (!checkOther || other.IsInSegmentRange(found));
        return true;
    }

    // GetIntersection has recorded an error for parallel lines, which are a regular case here.
    ResetError();
    if (crossing) {
        crossing->x = 0;
        crossing->y = 0;
    }
    double distance1 = 0;
    double distance2 = 0;
    if (!GetDistance(distance1, other.pt1) || !GetDistance(distance2, other.pt2)) return false;
    // Parallel lines are distinct only if both ends of the other are off this line.
    if (distance1 > kSamePointTolerance && distance2 > kSamePointTolerance) {
        if (kind) *kind = ParallelKind::Distinct;
        return true;
    }
    if (kind) *kind = ParallelKind::Coinciding;
    // Both directions are tested, because the longer segment may have both its ends outside the
    // shorter one: 3 … 5 lies in 0 … 10, but neither 0 nor 10 lies in 3 … 5.
    const bool otherInThis = checkThis && (IsInSegmentRangeTol(other.pt1, tolerance) ||
                                           IsInSegmentRangeTol(other.pt2, tolerance));
    const bool thisInOther = checkOther && (other.IsInSegmentRangeTol(pt1, tolerance) ||
                                            other.IsInSegmentRangeTol(pt2, tolerance));
    crosses = otherInThis || thisInOther;
    return true;
}

// `behind` tells whether both lines, seen as rays from their first points, would have to be
// extended backwards to meet. Parallel lines are no failure: the result is true, with `behind`
// false and the crossing (0, 0).
bool CStraightLine::IsCrossingBehindStarts(bool& behind, CDPoint& crossing,
                                           const CStraightLine& other) const {
    behind = false;
    crossing.x = 0;
    crossing.y = 0;
    CDPoint found;
    if (!GetIntersection(found, other)) {
        ResetError();
        return true;
    }
    crossing.x = found.x;
    crossing.y = found.y;

    const auto isAt = [](const CDPoint& p, const CDPoint& q) {
        return std::fabs(p.x - q.x) <= kAtStartTolerance &&
               std::fabs(p.y - q.y) <= kAtStartTolerance;
    };
    // A crossing at a start is not behind it. Leaving here also avoids measuring an angle with a
    // ray of almost no length.
    if (isAt(found, pt1) || isAt(found, other.pt1)) return true;

    double alpha = 0;
    double beta = 0;
    if (!GetAngleDegrees(alpha, found, pt1, pt2) ||
        !GetAngleDegrees(beta, found, other.pt1, other.pt2)) {
        return false;
    }
    // The crossing lies on each line, so each angle is near 0 or 180 degrees and 90 merely
    // separates ahead from behind.
    behind = alpha >= 90 && beta >= 90;
    return true;
}

bool CStraightLine::GetAngleTo(double& angle, const CStraightLine& other) const {
    CDPoint crossing;
    if (!GetIntersection(crossing, other)) return false;
    CDPoint onThis;
    CDPoint onOther;
    CDPoint unused;
    IntersectCircle(onThis, unused, crossing, kAngleProbeDistance);
    other.IntersectCircle(onOther, unused, crossing, kAngleProbeDistance);
    double cosine = 0;
    if (!GetAngleCos(cosine, onThis, crossing, onOther)) return false;
    angle = std::acos(ClampCosine(cosine));
    return true;
}

// Fixes one coordinate and solves for the other. With a = 2, b = -4, c = 2 and w = 3 this gives y
// = 2.
CDPoint CStraightLine::PointAtWalkCoordinate(double w) const {
    if (bSteep) return CDPoint(-(b * w + c) / a, w);
    return CDPoint(w, -(a * w + c) / b);
}

// Only the walking coordinate of (x, y) is used, so the start need not lie on the line.
// OnWalkPoint receives each point and ends the walk by returning false.
WalkEnd CStraightLine::WalkPoints(double x, double y, int offset, WalkMode mode, double pitch,
                                  int count) {
    const double start = WalkCoordinate(CDPoint(x, y));
    if (mode == WalkMode::BothWays) {
        double forward = start + offset;
        double backward = start - offset;
        // `count` is the number of passes, each with two points. Start 10, offset 1, pitch 1 and
        // count 2 visit 11, 9, 12 and 8; with offset 0 the start comes twice.
        for (int pass = 0; pass < count; ++pass) {
            for (const double w : {forward, backward}) {
                const CDPoint p = PointAtWalkCoordinate(w);
                if (!OnWalkPoint(p.x, p.y)) return WalkEnd::Stopped;
            }
            forward += pitch;
            backward -= pitch;
        }
        return WalkEnd::Completed;
    }

    double step = 0;
    if (pt1.IsSet() && pt2.IsSet()) {
        // The end point sets the direction, not the limit: the walk takes `count` steps even past
        // it. A start level with the end gives step 0 and repeats the same point.
        const double target = WalkCoordinate(mode == WalkMode::TowardFirst ? pt1 : pt2);
        step = Sign(target - start) * pitch;
    } else {
        step = mode == WalkMode::TowardFirst ? pitch : -pitch;
    }
    // The offset follows the direction of the step: from 10 toward 4 with offset 2 and pitch 0.5
    // the walk visits 8, 7.5, 7.
    double w = start + Sign(step) * offset;
    for (int i = 0; i < count; ++i, w += step) {
        const CDPoint p = PointAtWalkCoordinate(w);
        if (!OnWalkPoint(p.x, p.y)) return WalkEnd::Stopped;
    }
    return WalkEnd::Completed;
}

// Stopped means that the dot was found; after Completed the coordinates are (0, 0) and mean
// nothing.
WalkEnd CStraightLine::FindDotAlongLine(int& foundX, int& foundY, double x, double y, int offset,
                                        WalkMode mode, double pitch, int count, int wanted) {
    CLineDotSearch search(*this, wanted);
    const WalkEnd end = search.WalkPoints(x, y, offset, mode, pitch, count);
    foundX = search.foundX;
    foundY = search.foundY;
    return end;
}

double GetPointDistance(double x1, double y1, double x2, double y2) {
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

// Exchanging two points flips the sign. (0, 0), (4, 0), (0, 3) gives 12, twice the area of 6.
double GetSignedArea2(double x1, double y1, double x2, double y2, double x3, double y3) {
    return x1 * y2 - y1 * x2 + y1 * x3 - x1 * y3 + x2 * y3 - y2 * x3;
}

// The dot product over the product of the ray lengths. Rounding may carry the result slightly
// beyond ±1, so it has to be clamped before acos.
bool GetAngleCos(double& cosine, double x1, double y1, double vx, double vy, double x2, double y2) {
    const double ux = x1 - vx;
    const double uy = y1 - vy;
    const double wx = x2 - vx;
    const double wy = y2 - vy;
    const double length1 = std::sqrt(ux * ux + uy * uy);
    const double length2 = std::sqrt(wx * wx + wy * wy);
    if (length1 < kShortestRay || length2 < kShortestRay) {
        cosine = 0;
        return ReportError("角度を、計算することが、できませんでした。");
    }
    cosine = (ux * wx + uy * wy) / (length1 * length2);
    return true;
}

// Moves the vector c→d so that it starts at a, then measures the angle there against a→b. With a =
// (1, 1), c = (5, 5) and d = (5, 8), the moved end is (1, 4).
bool GetVectorAngle(double& degrees, const CDPoint& a, const CDPoint& b, const CDPoint& c,
                    const CDPoint& d) {
    const CDPoint shifted(a.x + (d.x - c.x), a.y + (d.y - c.y));
    return GetAngleDegrees(degrees, b, a, shifted);
}

bool GetSideOfPoint(int& side, const CDPoint& p, const CDPoint& a, const CDPoint& b) {
    CStraightLine line;
    if (!line.SetFromTwoPoints(a, b)) return false;
    side = line.GetSideOfPoint(p);
    return true;
}

bool IntersectLineWithCircle(CDPoint& first, CDPoint& second, const CDPoint& centre, double radius,
                             const CDPoint& p1, const CDPoint& p2, const CDPoint& reference) {
    CStraightLine line;
    if (!line.SetFromTwoPoints(p1, p2)) return false;
    line.IntersectCircleOrdered(first, second, centre, radius, reference);
    return true;
}

bool IntersectSegments(bool& behind, CDPoint& crossing, const CDPoint& a1, const CDPoint& a2,
                       const CDPoint& b1, const CDPoint& b2) {
    CStraightLine lineA;
    CStraightLine lineB;
    if (!lineA.SetFromTwoPoints(a1, a2) || !lineB.SetFromTwoPoints(b1, b2)) return false;
    // a1 and b1 act as the starts, so the order within each pair of points matters.
    return lineA.IsCrossingBehindStarts(behind, crossing, lineB);
}

bool GetPerpendicularPointsAtDistance(CDPoint& first, CDPoint& second, const CDPoint& p1,
                                      const CDPoint& p2, const CDPoint& p, double d) {
    CStraightLine perpendicular;
    if (!perpendicular.SetPerpendicularToPoints(p.x, p.y, p1.x, p1.y, p2.x, p2.y)) return false;
    perpendicular.IntersectCircle(first, second, p, d);
    return true;
}

bool GetPerpendicularPointsBySide(CDPoint& first, CDPoint& second, const CDPoint& p1,
                                  const CDPoint& p2, const CDPoint& p, double d) {
    if (!GetPerpendicularPointsAtDistance(first, second, p1, p2, p, d)) return false;
    // Puts the points in an order that depends on the direction p1→p2 instead of the distance to
    // the origin. For (0, 0)–(10, 0), p = (5, 0) and d = 2, `first` becomes (5, -2).
    if (GetSignedArea2(p1, first, p2) < 0) std::swap(first, second);
    return true;
}

// Both centres lie on the chord's bisector, at a height found by Pythagoras. The chord (0, 0)–(6,
// 0) with r = 5 has half length 3 and height 4, giving (3, 4) and (3, -4).
bool GetCircleCentersFromChord(CDPoint& first, CDPoint& second, const CDPoint& p1,
                               const CDPoint& p2, double r) {
    const double halfChord = GetPointDistance(p1, p2) / 2;
    const double heightSquared = r * r - halfChord * halfChord;
    // Refuses a radius shorter than half the chord, and also one equal to it, where both centres
    // would fall together.
    if (heightSquared < 1e-20) return ReportError("計算することができません。");
    CStraightLine bisector;
    if (!bisector.SetPerpendicularBisector(p1, p2)) return false;
    const CDPoint middle((p1.x + p2.x) / 2, (p1.y + p2.y) / 2);
    bisector.IntersectCircle(first, second, middle, std::sqrt(heightSquared));
    return true;
}

}  // namespace qmtrace
