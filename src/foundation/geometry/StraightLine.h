// Plane geometry of straight lines in pixel coordinates held in doubles: the point record, the
// interface that lines, arcs and circles share, the line a·x + b·y + c = 0 and the distances,
// crossings, sides and angles built on it. Tracing and fitting rely on every tolerance here.
#pragma once

#include <cstdint>

namespace qmtrace {

// A coordinate that marks a point as unset; anything above kUnsetLimit counts as unset.
inline constexpr double kUnsetCoordinate = 1e61;
inline constexpr double kUnsetLimit = 1e60;

constexpr bool IsUnsetValue(double value) {
    return value > kUnsetLimit;
}

struct CDPoint {
    double x = kUnsetCoordinate;
    double y = kUnsetCoordinate;
    int32_t nAttr = 0;  // travels with the point

    constexpr CDPoint() = default;
    constexpr CDPoint(double px, double py, int32_t attribute = 0)
        : x(px), y(py), nAttr(attribute) {}

    // A point at exactly 1e60 is still set.
    constexpr bool IsSet() const { return !IsUnsetValue(x); }
    constexpr void Unset() { *this = CDPoint(); }
};

struct CBoundingBox;

// A line, an arc or a full circle. Each operation returns false on failure, with the reason in
// the error record.
class CGeomFigure {
public:
    virtual ~CGeomFigure() = default;

    // Whether both points lie strictly on the same side of the figure.
    virtual bool IsSameSide(bool& sameSide, const CDPoint& p1, const CDPoint& p2) const = 0;
    // Distance to the unbounded figure: the infinite line, the full circle.
    virtual bool GetDistance(double& distance, const CDPoint& p) const = 0;
    virtual bool GetNearestPoint(CDPoint& nearest, const CDPoint& p) const = 0;
    virtual void ExtendBoundingBox(CBoundingBox& box) const = 0;
    virtual bool IsUndefined() const = 0;
    // Distance to the bounded figure: the segment between the end points, the arc's sweep. A
    // line normalises its equation on the first call that needs it.
    virtual bool GetSegmentDistance(double& distance, const CDPoint& p) = 0;
    virtual bool GetSegmentSquaredDistance(double& squared, const CDPoint& p) = 0;

    // The distance from p to the point that GetNearestPoint gives.
    bool GetNearestPointDistance(double& distance, const CDPoint& p) const;
};

// How a walk along a line ended.
enum class WalkEnd {
    Stopped = 1,    // OnWalkPoint asked to stop
    Completed = 2,  // every point was visited
};

// Where a walk along a line goes.
enum class WalkMode {
    TowardFirst = 0,   // toward pt1; +pitch when an end point is unset
    TowardSecond = 1,  // toward pt2; -pitch when an end point is unset
    BothWays = 2,      // alternately forward and backward from the start
};

// How two segments relate when TestSegmentIntersection finds them parallel.
enum class ParallelKind { None = 0, Coinciding = 1, Distinct = 2 };

class CStraightLine : public CGeomFigure {
public:
    CDPoint pt1;  // unset when the line was given only by its equation
    CDPoint pt2;
    double a = 0;
    double b = 1;
    double c = 0;
    bool bSteep = false;       // walked along y; solve for x by dividing by a
    bool bNormalized = false;  // a² + b² = 1

    // Fails on two points closer than 1e-10 in both coordinates, leaving the line as it was.
    // The end points keep their attributes.
    bool SetFromTwoPoints(double x1, double y1, double x2, double y2);
    bool SetFromTwoPoints(const CDPoint& p1, const CDPoint& p2) {
        return SetFromTwoPoints(p1.x, p1.y, p2.x, p2.y);
    }
    void ResetEndPoints();

    // The perpendicular to `line` through (x, y), without end points.
    void SetPerpendicular(double x, double y, const CStraightLine& line);
    bool SetPerpendicularToPoints(double x, double y, double x1, double y1, double x2, double y2);
    bool SetPerpendicularBisector(const CDPoint& p1, const CDPoint& p2);
    // Moves the end points of `segment` outward by d1 at pt1 and d2 at pt2 (negative: inward).
    bool SetExtendedSegment(const CStraightLine& segment, double d1, double d2);
    // The parallel through (x, y); set end points are projected onto it. Attributes become 0.
    bool MoveParallelTo(double x, double y);

    bool IsSameSide(bool& sameSide, const CDPoint& p1, const CDPoint& p2) const override;
    bool GetDistance(double& distance, const CDPoint& p) const override;
    bool GetNearestPoint(CDPoint& nearest, const CDPoint& p) const override;
    void ExtendBoundingBox(CBoundingBox& box) const override;  // leaves the box as it is
    bool IsUndefined() const override;
    bool GetSegmentDistance(double& distance, const CDPoint& p) override;
    bool GetSegmentSquaredDistance(double& squared, const CDPoint& p) override;

    // The segment distance and the nearest point of the segment; either output may be null.
    bool GetNearestPointOnSegment(CDPoint* nearest, double* distance, const CDPoint& p);

    // Whether p's coordinate along the walk axis lies between the end points' (inclusive).
    bool IsInSegmentRange(const CDPoint& p) const;
    bool IsInSegmentRangeTol(const CDPoint& p, double tolerance) const;

    // The crossing of the two infinite lines. GetIntersection zeroes x and y of the output when
    // the lines are parallel; GetIntersectionXY writes only on success. Attributes are left.
    bool GetIntersection(CDPoint& crossing, const CStraightLine& other) const;
    bool GetIntersectionXY(CDPoint& crossing, const CStraightLine& other) const;

    // The two points where the line meets the circle, the one nearer the reference point (the
    // origin for IntersectCircle) in `first`; on a tie the second root. A line that misses the
    // circle gives the foot of the perpendicular from the centre twice.
    void IntersectCircle(CDPoint& first, CDPoint& second, const CDPoint& centre,
                         double radius) const;
    void IntersectCircleOrdered(CDPoint& first, CDPoint& second, const CDPoint& centre,
                                double radius, const CDPoint& reference) const;

    // 1 left of pt1→pt2 (positive signed area), -1 right, 0 on the line.
    int GetSideOfPoint(const CDPoint& p) const;

    bool GetSegmentToSegmentDistance(double& distance, CStraightLine& other, bool checkCross);
    // Whether the segments cross, within this segment's range widened by `tolerance`. `crossing`
    // gets the crossing point (0, 0 for parallels), `kind` how parallels relate. Parallel lines
    // are an ordinary outcome: the error that their crossing recorded is reset.
    bool TestSegmentIntersection(bool& crosses, const CStraightLine& other, bool checkThis,
                                 bool checkOther, CDPoint* crossing, ParallelKind* kind,
                                 double tolerance) const;
    // Whether the lines cross behind both start points pt1, away from both pt2. `crossing` gets
    // the crossing point, (0, 0) when there is none. Resets the error record for parallels.
    bool IsCrossingBehindStarts(bool& behind, CDPoint& crossing, const CStraightLine& other) const;
    // The angle in radians, 0 to π, between the lines.
    bool GetAngleTo(double& angle, const CStraightLine& other) const;

    // Walks from (x, y) along the line, `count` points `pitch` apart, the first `offset` away,
    // calling OnWalkPoint for each.
    WalkEnd WalkPoints(double x, double y, int offset, WalkMode mode, double pitch, int count);
    // The first dot on the walk whose GetDotValue equals `wanted`; (0, 0) until one is found.
    WalkEnd FindDotAlongLine(int& foundX, int& foundY, double x, double y, int offset,
                             WalkMode mode, double pitch, int count, int wanted);

    // Called for each point of a walk; false stops it.
    virtual bool OnWalkPoint(double /*x*/, double /*y*/) { return true; }
    // The value of the dot at (x, y), asked by FindDotAlongLine.
    virtual int GetDotValue(int /*x*/, int /*y*/) { return 0; }

private:
    bool Normalize();
    bool SegmentSquaredDistance(double& squared, CDPoint* nearest, const CDPoint& p);
    double WalkCoordinate(const CDPoint& p) const { return bSteep ? p.y : p.x; }
    CDPoint PointAtWalkCoordinate(double w) const;
};

double GetPointDistance(double x1, double y1, double x2, double y2);
inline double GetPointDistance(const CDPoint& p1, const CDPoint& p2) {
    return GetPointDistance(p1.x, p1.y, p2.x, p2.y);
}

// Twice the signed area of the triangle: (x2 − x1)(y3 − y1) − (y2 − y1)(x3 − x1).
double GetSignedArea2(double x1, double y1, double x2, double y2, double x3, double y3);
inline double GetSignedArea2(const CDPoint& p1, const CDPoint& p2, const CDPoint& p3) {
    return GetSignedArea2(p1.x, p1.y, p2.x, p2.y, p3.x, p3.y);
}

// The cosine of the angle at the vertex (vx, vy) between the rays to (x1, y1) and (x2, y2).
// Fails, with the cosine 0, when a ray is shorter than 1e-15.
bool GetAngleCos(double& cosine, double x1, double y1, double vx, double vy, double x2, double y2);
inline bool GetAngleCos(double& cosine, const CDPoint& p1, const CDPoint& vertex,
                        const CDPoint& p2) {
    return GetAngleCos(cosine, p1.x, p1.y, vertex.x, vertex.y, p2.x, p2.y);
}

// The angle in degrees, 0 to 180, between the vectors a→b and c→d.
bool GetVectorAngle(double& degrees, const CDPoint& a, const CDPoint& b, const CDPoint& c,
                    const CDPoint& d);

// The side of p against the directed line a→b: 1 left, -1 right, 0 on it.
bool GetSideOfPoint(int& side, const CDPoint& p, const CDPoint& a, const CDPoint& b);

// The line through p1 and p2 met with the circle, ordered against the reference point.
bool IntersectLineWithCircle(CDPoint& first, CDPoint& second, const CDPoint& centre, double radius,
                             const CDPoint& p1, const CDPoint& p2, const CDPoint& reference);

// Whether the lines a1→a2 and b1→b2 cross behind both starts a1 and b1; the crossing point too.
bool IntersectSegments(bool& behind, CDPoint& crossing, const CDPoint& a1, const CDPoint& a2,
                       const CDPoint& b1, const CDPoint& b2);

// The two points at distance d from p on the perpendicular through p to the line p1–p2, the one
// nearer the origin first.
bool GetPerpendicularPointsAtDistance(CDPoint& first, CDPoint& second, const CDPoint& p1,
                                      const CDPoint& p2, const CDPoint& p, double d);
// The same, exchanged when needed so that (p1, first, p2) has no negative signed area.
bool GetPerpendicularPointsBySide(CDPoint& first, CDPoint& second, const CDPoint& p1,
                                  const CDPoint& p2, const CDPoint& p, double d);

// The centres of the two circles of radius r through p1 and p2, the one nearer the origin first.
bool GetCircleCentersFromChord(CDPoint& first, CDPoint& second, const CDPoint& p1,
                               const CDPoint& p2, double r);

}  // namespace qmtrace
