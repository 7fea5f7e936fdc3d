/*
 * Computes with circular arcs and circles: builds them from points, measures sweeps and distances,
 * intersects them, bounds them and draws arcs as line segments. Arc angles are in degrees, and an
 * end angle may lie whole turns away from where the sweep needs it, so the sweep code passes it
 * through NormaliseArcEnd first. CArc hands intersections, chord lengths and nearest points to a
 * temporary CCircle, and those answers concern the whole circle, not just the swept part. Callers
 * that care about the sweep test points with IsPointWithinSweep.
 */
#include "foundation/geometry/Arc.h"

#include <algorithm>
#include <cmath>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"

namespace qmtrace {
namespace {

constexpr double kFullTurn = 360.0;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kLeastRadius = 1e-5;
// Close to 1 or -1 the inverse sine and cosine are not called; fixed results are used, so rounding
// cannot push an argument out of their domain.
constexpr double kLargestCosine = 0.9999999999;
// A squared quantity this close to 0 counts as 0, so a line or circle that just touches is found
// in spite of rounding.
constexpr double kRootTolerance = 1e-8;
// Beyond this many degrees apart, whole turns are taken off at once.
constexpr double kManyTurns = 3600.0;
// Angles up to `kManyTurns` apart need at most 10 turns, so the limit does not cut a normal
// correction short.
constexpr int kMostTurns = 12;
// Arcs smaller than this are drawn as one dot.
constexpr double kLeastDrawnRadius = 0.5;

CDPoint PointOnCircle(const CDPoint& centre, double radius, double degrees) {
    const double theta = degrees * kRadiansPerDegree;
    return CDPoint(centre.x + radius * std::cos(theta), centre.y + radius * std::sin(theta));
}

double SquaredDistance(const CDPoint& p1, const CDPoint& p2) {
    return (p1.x - p2.x) * (p1.x - p2.x) + (p1.y - p2.y) * (p1.y - p2.y);
}

// The end angle one full turn from the start in the arc's own sense.
double FullTurnEnd(const CArc& arc) {
    return arc.direction == kArcIncreasing ? arc.startAngle + kFullTurn
                                           : arc.startAngle - kFullTurn;
}

// The swept angles low … high, as the arc runs from its start to its end.
void GetSweptRange(const CArc& arc, double& low, double& high) {
    double end = arc.endAngle;
    // A full circle needs its own case: an increasing arc stored as 0 … -360 would be normalised
    // to an end of 0 and so to an empty sweep.
    if (arc.IsFullCircle()) {
        end = FullTurnEnd(arc);
    } else {
        NormaliseArcEnd(arc.startAngle, end, arc.direction == kArcIncreasing);
    }
    low = std::min(arc.startAngle, end);
    high = std::max(arc.startAngle, end);
}

// Segments between the dots of an arc's points, handed to the arc's drawing operations.
class CArcDrawer {
public:
    // Centre, radius and angles are copied, so a drawing operation that alters the arc does not
    // move the points still to come.
    explicit CArcDrawer(CArc& arc)
        : m_arc(arc),
          m_centre(arc.centre),
          m_radius(arc.radius),
          m_start(arc.startAngle),
          m_end(arc.endAngle) {}

    // Walks from the start in equal steps and then adds the exact end, so the last segment may be
    // shorter. With 8 steps a turn, an increasing arc 0 … 100 uses the angles 0, 45, 90 and 100. A
    // drawing operation that returns false stops the walk, and Draw returns false.
    bool Draw(int stepsPerTurn) {
        if (m_radius < kLeastDrawnRadius) {
            return m_arc.OnDrawPoint(RoundToInt(m_centre.x), RoundToInt(m_centre.y));
        }
        const bool increasing = m_arc.direction == kArcIncreasing;
        double end = m_end;
        if (m_arc.IsFullCircle()) {
            end = FullTurnEnd(m_arc);
        } else {
            NormaliseArcEnd(m_start, end, increasing);
        }
        const int steps = std::max(stepsPerTurn, 1);
        const double step = kFullTurn / steps * (increasing ? 1 : -1);
        // The count bounds the loop where the angles are too large for a step to move them.
        double angle = m_start;
        for (int i = 0; i <= steps && (increasing ? angle < end : angle > end); ++i) {
            if (!Add(PointOnCircle(m_centre, m_radius, angle))) return false;
            angle += step;
        }
        if (!Add(PointOnCircle(m_centre, m_radius, end))) return false;
        // When all points round to the same pixel no segment was drawn, and a dot keeps the arc
        // visible.
        if (!m_drewSegment) return m_arc.OnDrawPoint(RoundToInt(m_last.x), RoundToInt(m_last.y));
        return true;
    }

private:
    // Joins the point to the previous one after rounding both to pixels. A point on the same pixel
    // draws nothing, and because its rounded position equals the last one, the next segment still
    // starts where the previous one ended.
    bool Add(const CDPoint& point) {
        if (!m_hasLast) {
            m_last = point;
            m_hasLast = true;
            return true;
        }
        const int fromX = RoundToInt(m_last.x);
        const int fromY = RoundToInt(m_last.y);
        const int toX = RoundToInt(point.x);
        const int toY = RoundToInt(point.y);
        m_last = point;
        if (fromX == toX && fromY == toY) return true;
        if (!m_arc.OnDrawLine(fromX, fromY, toX, toY)) return false;
        // The start of a second or later segment is a joint. For pixels A, B, C the calls are line
        // A-B, line B-C, vertex B; the two ends of the arc get no vertex.
        if (m_drewSegment && !m_arc.OnDrawVertex(fromX, fromY)) return false;
        m_drewSegment = true;
        return true;
    }

    CArc& m_arc;
    CDPoint m_centre;
    double m_radius;
    double m_start;
    double m_end;
    CDPoint m_last;
    bool m_hasLast = false;
    bool m_drewSegment = false;
};

}  // namespace

// Unset points are ignored. The first point makes an empty box that single point whatever
// `bExtend` says; later points enlarge it only while `bExtend` is set.
void CBoundingBox::AddPoint(const CDPoint& point) {
    if (!point.IsSet()) return;
    if (IsEmpty()) {
        xmin = xmax = point.x;
        ymax = ymin = point.y;
        return;
    }
    if (!bExtend) return;
    xmin = std::min(xmin, point.x);
    xmax = std::max(xmax, point.x);
    ymin = std::min(ymin, point.y);
    ymax = std::max(ymax, point.y);
}

// The result lies in -180 … 180, as atan2 gives it. When both offsets are within `kLeastRadius`
// there is no usable direction, and `degrees` is left untouched.
bool GetDirectionAngle(double& degrees, const CDPoint& p, const CDPoint& centre) {
    const double dx = p.x - centre.x;
    const double dy = p.y - centre.y;
    if (std::fabs(dx) <= kLeastRadius && std::fabs(dy) <= kLeastRadius) return false;
    degrees = std::atan2(dy, dx) * kDegreesPerRadian;
    return true;
}

// Moves `end` by whole turns until it follows `start` by less than one turn in the given sense.
// From 350 to 10 increasing, the end becomes 370; from 10 to 350 decreasing, it becomes -10.
void NormaliseArcEnd(double start, double& end, bool increasing) {
    const double turnsAway = increasing ? end - start - kFullTurn : start - end - kFullTurn;
    // An end just one turn ahead means a full circle; the loops below would reduce it to an empty
    // sweep.
    if (std::fabs(turnsAway) < kFullTurnTolerance) return;
    // Brings a distant end within one turn at once: start 0 and end 3700 give an end of 100.
    if (std::fabs(end - start) > kManyTurns) end = start + std::fmod(end - start, kFullTurn);
    // The counts bound the loops where the angles are too large for a turn to move them.
    for (int turn = 0; turn < kMostTurns && (increasing ? end < start : end > start); ++turn) {
        end += increasing ? kFullTurn : -kFullTurn;
    }
    for (int turn = 0;
         turn < kMostTurns && (increasing ? end >= start + kFullTurn : end <= start - kFullTurn);
         ++turn) {
        end += increasing ? -kFullTurn : kFullTurn;
    }
}

// The radius comes from p1 alone; p2 gives just the end direction and need not lie on the circle.
// On failure the centre and radius have already been overwritten.
bool CArc::SetCenterAndEnds(const CDPoint& z, const CDPoint& p1, const CDPoint& p2, int dir) {
    centre = z;
    radius = GetPointDistance(p1, z);
    if (radius <= kLeastRadius) return false;
    if (!GetDirectionAngle(startAngle, p1, z) || !GetDirectionAngle(endAngle, p2, z)) {
        return false;
    }
    direction = dir;
    return true;
}

bool CArc::SetCenterAndEndsBySweep(const CDPoint& z, const CDPoint& p1, const CDPoint& p2,
                                   bool minor) {
    if (!SetCenterAndEnds(z, p1, p2, kArcIncreasing)) return false;
    // Measured as increasing first, then reversed if that is the wrong one of the two arcs. With
    // p1 at 0 and p2 at 270 degrees the sweep is 270, so `minor` picks the decreasing arc of 90. A
    // sweep of just 180 stays increasing.
    const double sweep = GetSweepAngle();
    if (minor ? sweep > 180 : sweep < 180) direction = kArcDecreasing;
    return true;
}

// The centre is where the bisectors of p1-p3 and p2-p3 meet. The arc runs from p1 to p2, and the
// sign of the area of the three points selects its direction. If there is no such centre, the arc
// is unchanged.
bool CArc::SetThreePoints(const CDPoint& p1, const CDPoint& p2, const CDPoint& p3) {
    CStraightLine bisector13;
    CStraightLine bisector23;
    CDPoint z;
    if (!bisector13.SetPerpendicularBisector(p1, p3) ||
        !bisector23.SetPerpendicularBisector(p2, p3) ||
        !bisector13.GetIntersection(z, bisector23)) {
        return false;
    }
    const int dir = GetSignedArea2(p1, p2, p3) <= 0 ? kArcIncreasing : kArcDecreasing;
    return SetCenterAndEnds(z, p1, p2, dir);
}

bool CArc::SetTangentToLine(CDPoint& point, const CStraightLine& line, const CDPoint& p,
                            const CDPoint& q) {
    // The centre has to lie on the normal through `p` and on the bisector of `p` and `q`, which
    // makes it equally far from both. The arc's angles and direction are not set here.
    CStraightLine normal;
    normal.SetPerpendicular(p.x, p.y, line);
    CStraightLine bisector;
    CDPoint x;
    if (!bisector.SetPerpendicularBisector(p, q) || !normal.GetIntersection(x, bisector)) {
        return false;
    }
    const double r = GetPointDistance(x, p);
    const CDPoint middle((p.x + q.x) / 2, (p.y + q.y) / 2);
    const double d = GetPointDistance(x, middle);
    centre.x = x.x;
    centre.y = x.y;
    radius = r;
    point.x = ((r - d) * x.x + r * middle.x) / (2 * r - d);
    point.y = ((r - d) * x.y + r * middle.y) / (2 * r - d);
    return true;
}

// Either sense counts, so 0 … 360 and 0 … -360 are both full circles, while equal angles are not.
bool CArc::IsFullCircle() const {
    return std::fabs(std::fabs(endAngle - startAngle) - kFullTurn) < kFullTurnTolerance;
}

// Puts the end at or above the start whatever the direction is. Code that follows a decreasing arc
// therefore normalises a copy of the end once more.
void CArc::NormaliseAngles() {
    if (!IsFullCircle()) NormaliseArcEnd(startAngle, endAngle, true);
}

// Not const, because it normalises the stored end angle. For 0 … 90 an increasing arc gives 90;
// for a decreasing one the local end becomes -270 and the sweep 270.
double CArc::GetSweepAngle() {
    NormaliseAngles();
    if (IsFullCircle()) return kFullTurn;
    double end = endAngle;
    if (direction == kArcIncreasing) {
        NormaliseArcEnd(startAngle, end, true);
        return end - startAngle;
    }
    NormaliseArcEnd(startAngle, end, false);
    return startAngle - end;
}

void CArc::GetPointAtAngle(CDPoint& point, double degrees) const {
    const CDPoint found = PointOnCircle(centre, radius, degrees);
    point.x = found.x;
    point.y = found.y;
}

CDPoint CArc::GetStartPoint() const {
    return PointOnCircle(centre, radius, startAngle);
}

CDPoint CArc::GetEndPoint() const {
    return PointOnCircle(centre, radius, endAngle);
}

bool CArc::IsAngleWithinSweep(double degrees) const {
    if (IsFullCircle()) return true;
    // Splits the arc at the angle and adds the two sweeps. For an increasing arc 0 … 90, an angle
    // of 30 gives 30 + 60 = 90, but 120 gives 120 + 330 = 450, a turn too many. Copies are used
    // because GetSweepAngle changes its arc.
    CArc toAngle = *this;
    toAngle.endAngle = degrees;
    CArc fromAngle = *this;
    fromAngle.startAngle = degrees;
    return toAngle.GetSweepAngle() + fromAngle.GetSweepAngle() < kFullTurn;
}

bool CArc::IsPointWithinSweep(const CDPoint& p) const {
    double degrees = 0;
    // A point on the centre has no direction.
    return GetDirectionAngle(degrees, p, centre) && IsAngleWithinSweep(degrees);
}

// The points found may lie outside the arc's sweep; nothing is filtered here.
void CArc::IntersectLine(bool& found, CDPoint& first, CDPoint& second,
                         const CStraightLine& line) const {
    CCircle circle;
    circle.SetFromArc(*this);
    circle.IntersectLine(found, first, second, line);
}

void CArc::IntersectArc(bool& found, CDPoint& first, CDPoint& second, const CArc& other) const {
    CCircle circle;
    circle.SetFromArc(*this);
    CCircle otherCircle;
    otherCircle.SetFromArc(other);
    circle.IntersectCircle(found, first, second, otherCircle);
}

double CArc::GetArcLengthOfChord(double chord) const {
    CCircle circle;
    circle.SetFromArc(*this);
    return circle.GetArcLengthOfChord(chord);
}

// Leaves the arc's own end angle normalised, as well as drawing it.
bool CArc::Draw(int stepsPerTurn) {
    NormaliseAngles();
    return CArcDrawer(*this).Draw(stepsPerTurn);
}

bool CArc::IsSameSide(bool& sameSide, const CDPoint& p1, const CDPoint& p2) const {
    const double d1 = GetPointDistance(p1, centre);
    const double d2 = GetPointDistance(p2, centre);
    // A point exactly on the circle is on neither side, so the result is then false.
    sameSide = (d1 < radius && d2 < radius) || (d1 > radius && d2 > radius);
    return true;
}

// Measures to the whole circle, even where the arc does not reach; GetSegmentDistance respects the
// sweep.
bool CArc::GetDistance(double& distance, const CDPoint& p) const {
    distance = std::fabs(GetPointDistance(p, centre) - radius);
    return true;
}

bool CArc::GetNearestPoint(CDPoint& nearest, const CDPoint& p) const {
    CCircle circle;
    circle.SetFromArc(*this);
    return circle.GetNearestPoint(nearest, p);
}

// Despite its parameter's old contents, the box ends up holding this arc alone, since it is
// emptied first. An undefined arc leaves it empty.
void CArc::ExtendBoundingBox(CBoundingBox& box) const {
    box.SetEmpty();
    if (IsUndefined()) return;
    CArc arc = *this;
    arc.NormaliseAngles();
    double low = 0;
    double high = 0;
    GetSweptRange(arc, low, high);
    if (low < 0) {
        const double turns = std::ceil(-low / kFullTurn);
        low += turns * kFullTurn;
        high += turns * kFullTurn;
    }
    // A sweep of at most one turn holds at most four of them strictly inside.
    const double firstQuadrant = std::floor(low / 90) * 90;
    // The circle reaches its extremes at multiples of 90 degrees, so those inside the sweep are
    // added besides the two ends. A decreasing arc from 30 to 100 sweeps -260 … 30, shifted to 100
    // … 390; the candidates start at 90, and 180, 270 and 360 are taken.
    for (int i = 0; i <= 5; ++i) {
        const double quadrant = firstQuadrant + i * 90;
        if (quadrant > low && quadrant < high) {
            box.AddPoint(PointOnCircle(centre, radius, quadrant));
        }
    }
    box.AddPoint(arc.GetStartPoint());
    box.AddPoint(arc.GetEndPoint());
}

bool CArc::IsUndefined() const {
    return IsUnsetValue(centre.x) || IsUnsetValue(radius) || IsUnsetValue(startAngle) ||
           IsUnsetValue(endAngle);
}

bool CArc::GetSegmentSquaredDistance(double& squared, const CDPoint& p) {
    // Within the sweep the nearest point lies on the ray from the centre; elsewhere it is one of
    // the ends. A point on the centre has no direction and takes the second way, where both ends
    // are one radius off.
    if (IsPointWithinSweep(p)) {
        double distance = 0;
        GetDistance(distance, p);
        squared = distance * distance;
        return true;
    }
    squared = std::min(SquaredDistance(p, GetStartPoint()), SquaredDistance(p, GetEndPoint()));
    return true;
}

bool CArc::GetSegmentDistance(double& distance, const CDPoint& p) {
    double squared = 0;
    if (!GetSegmentSquaredDistance(squared, p)) return false;
    distance = std::sqrt(squared);
    return true;
}

void CCircle::SetFromArc(const CArc& arc) {
    centre = arc.centre;
    radius = arc.radius;
}

// Puts the line a·x + b·y + c = 0 into the circle's equation and solves the quadratic. For radius
// 5 about the origin and y = 3 (a = 0, b = 1, c = -3), k is -3, d is 16 and q is 4, giving (4, 3)
// and (-4, 3). A touching line gives the same point twice; without a crossing the points are
// untouched.
void CCircle::IntersectLine(bool& found, CDPoint& first, CDPoint& second,
                            const CStraightLine& line) const {
    const double a = line.a;
    const double b = line.b;
    const double c = line.c;
    const double cx = centre.x;
    const double cy = centre.y;
    const double r = radius;
    const double k = a * cx + b * cy + c;
    const double s = a * a + b * b;
    const double d = line.bSteep ? k * k * b * b - (k * k - r * r * a * a) * s
                                 : k * k * a * a - (k * k - r * r * b * b) * s;
    found = d >= -kRootTolerance;
    if (!found) return;
    const double q = d >= kRootTolerance ? std::sqrt(d) : 0;
    // The other coordinate comes from the line's equation, divided by `a` for a steep line and by
    // `b` otherwise, so that coefficient must not be 0.
    if (line.bSteep) {
        first.y = cy + (q - k * b) / s;
        second.y = cy + (-k * b - q) / s;
        first.x = -(b * first.y + c) / a;
        second.x = -(b * second.y + c) / a;
    } else {
        first.x = cx + (q - k * a) / s;
        second.x = cx + (-k * a - q) / s;
        first.y = -(a * first.x + c) / b;
        second.y = -(a * second.x + c) / b;
    }
}

void CCircle::IntersectCircle(bool& found, CDPoint& first, CDPoint& second,
                              const CCircle& other) const {
    const double r0 = radius;
    const double r1 = other.radius;
    const double d = GetPointDistance(centre, other.centre);
    found = false;
    // Circles with a common centre count as not meeting, even with equal radii; this also keeps
    // the division below away from 0.
    if (d < 1e-30) return;
    // Distance from this centre to the common chord, along the line of centres; `h` is half the
    // chord. Radii of 5 and centres 6 apart give 36 / 12 = 3 and h = 4.
    const double along = (d * d + r0 * r0 - r1 * r1) / (2 * d);
    const double heightSquared = r0 * r0 - along * along;
    // Negative both when the circles are too far apart and when one lies inside the other.
    if (heightSquared < -kRootTolerance) return;
    const double h = heightSquared >= kRootTolerance ? std::sqrt(heightSquared) : 0;
    const double theta = std::atan2(other.centre.y - centre.y, other.centre.x - centre.x);
    const double cosine = std::cos(theta);
    const double sine = std::sin(theta);
    first.x = centre.x + (along * cosine - h * sine);
    first.y = centre.y + (along * sine + h * cosine);
    second.x = centre.x + (along * cosine + h * sine);
    second.y = centre.y + (along * sine - h * cosine);
    found = true;
}

// Length of the shorter arc over a chord, negative for a negative chord. A radius of 10 and a
// chord of 10 give 20 · asin(0.5), about 10.47. A chord of a diameter or more gives half the
// circumference.
double CCircle::GetArcLengthOfChord(double chord) const {
    const double v = chord / (2 * radius);
    if (v < -kLargestCosine) return -kPi * radius;
    if (v > kLargestCosine) return kPi * radius;
    return 2 * radius * std::asin(v);
}

bool CCircle::IsSameSide(bool& sameSide, const CDPoint& p1, const CDPoint& p2) const {
    const double d1 = GetPointDistance(p1, centre);
    const double d2 = GetPointDistance(p2, centre);
    sameSide = (d1 < radius && d2 < radius) || (d1 > radius && d2 > radius);
    return true;
}

bool CCircle::GetDistance(double& distance, const CDPoint& p) const {
    distance = std::fabs(GetPointDistance(p, centre) - radius);
    return true;
}

bool CCircle::GetNearestPoint(CDPoint& nearest, const CDPoint& p) const {
    const double distance = GetPointDistance(p, centre);
    if (distance == 0) {
        // Every point of the circle is as near; take the one at angle 0.
        nearest.x = centre.x + radius;
        nearest.y = centre.y;
        return true;
    }
    // Scales the offset from the centre to the length of the radius: with radius 5 about the
    // origin, (6, 8) goes to (3, 4).
    nearest.x = centre.x + (p.x - centre.x) * radius / distance;
    nearest.y = centre.y + (p.y - centre.y) * radius / distance;
    return true;
}

void CCircle::ExtendBoundingBox(CBoundingBox& box) const {
    box.SetEmpty();
    if (IsUndefined()) return;
    // The sides are set directly and not through AddPoint, so `bExtend` has no influence.
    box.xmin = centre.x - radius;
    box.xmax = centre.x + radius;
    box.ymax = centre.y + radius;
    box.ymin = centre.y - radius;
}

bool CCircle::IsUndefined() const {
    return IsUnsetValue(centre.x) || IsUnsetValue(radius);
}

// A closed circle has no ends, so this is the plain distance.
bool CCircle::GetSegmentDistance(double& distance, const CDPoint& p) {
    return GetDistance(distance, p);
}

bool CCircle::GetSegmentSquaredDistance(double& squared, const CDPoint& p) {
    double distance = 0;
    GetDistance(distance, p);
    squared = distance * distance;
    return true;
}

void GetDistanceOfPoints(double& distance, const CDPoint& p1, const CDPoint& p2) {
    distance = GetPointDistance(p1, p2);
}

void GetSquaredDistanceOfPoints(double& squared, const CDPoint& p1, const CDPoint& p2) {
    squared = SquaredDistance(p1, p2);
}

// Angle in radians whose chord strays from the circle by `tolerance`, from cos(step / 2) = (radius
// - tolerance) / radius. Radius 10 and tolerance 1 give 2 · acos(0.9), about 0.902. A result of 0
// means that no step could be derived; the negated test also catches a NaN radius.
double GetCircleStepAngle(double radius, double tolerance) {
    if (tolerance > radius || !(radius > 0)) return 0;
    const double v = (radius - tolerance) / radius;
    if (v < -kLargestCosine) return kTwoPi;
    if (v <= kLargestCosine) return 2 * std::acos(v);
    return 0;
}

int GetCircleDivisionCount(double radius, double tolerance, int least, int most) {
    if (IsErrorPending()) return 0;
    const double step = GetCircleStepAngle(radius, tolerance);
    // Rounds up, so the steps are not coarser than allowed: 2π / 0.902 is about 6.97 and gives 7.
    // Without a usable step `least` is taken.
    int count = step > 0 ? TruncateToInt(kTwoPi / step + 0.9999999) : least;
    count = std::max(count, least);
    // Applied last, so `most` wins if the two limits contradict each other.
    return std::min(count, most);
}

bool GetCircleCentersByRadius(CDPoint& first, CDPoint& second, const CDPoint& p1, const CDPoint& p2,
                              double r) {
    // Both centres lie on the bisector of the chord, at the height that Pythagoras gives: points 6
    // apart and r = 5 give a height of 4. A radius shorter than half the chord has no solution and
    // is reported.
    const double halfChord = GetPointDistance(p1, p2) / 2;
    const double heightSquared = r * r - halfChord * halfChord;
    if (heightSquared < 0) return ReportError("計算することができません。");
    const CDPoint middle((p1.x + p2.x) / 2, (p1.y + p2.y) / 2);
    return GetPerpendicularPointsBySide(first, second, p1, p2, middle, std::sqrt(heightSquared));
}

}  // namespace qmtrace
