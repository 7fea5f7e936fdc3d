// Circular arcs and full circles next to the straight line, the box that figures fill, the angle
// functions that keep arc angles consistent, and the drawing of an arc as a chain of segments.
// Angles are degrees from atan2 on pixel coordinates, so 90 degrees points toward increasing y.
#pragma once

#include "foundation/geometry/StraightLine.h"

namespace qmtrace {

struct CBoundingBox {
    double xmin = kUnsetCoordinate;
    double xmax = kUnsetCoordinate;
    double ymax = kUnsetCoordinate;
    double ymin = kUnsetCoordinate;
    bool bExtend = true;  // false keeps the first point added

    bool IsEmpty() const { return IsUnsetValue(xmin); }
    void SetEmpty() { xmin = xmax = ymax = ymin = kUnsetCoordinate; }
    // Ignores an unset point.
    void AddPoint(const CDPoint& point);
};

// The direction in which an arc runs from its start angle.
inline constexpr int kArcIncreasing = 1;
inline constexpr int kArcDecreasing = 0;

// Both angles lie one turn apart within this.
inline constexpr double kFullTurnTolerance = 1e-10;

class CArc : public CGeomFigure {
public:
    CDPoint centre;
    double radius = kUnsetCoordinate;
    double startAngle = kUnsetCoordinate;
    double endAngle = kUnsetCoordinate;
    int direction = kArcIncreasing;

    // Fail without a message of their own on a radius of 1e-5 or less or a point on the centre.
    bool SetCenterAndEnds(const CDPoint& z, const CDPoint& p1, const CDPoint& p2, int dir);
    // The sweep is at most 180 degrees with `minor`, at least 180 without.
    bool SetCenterAndEndsBySweep(const CDPoint& z, const CDPoint& p1, const CDPoint& p2,
                                 bool minor);
    // The arc from p1 to p2 on the circle through all three points.
    bool SetThreePoints(const CDPoint& p1, const CDPoint& p2, const CDPoint& p3);
    // Sets centre and radius (not the angles) of the circle that touches `line` at p and passes
    // through q; `point` gets a point between the centre and the midpoint of p and q.
    bool SetTangentToLine(CDPoint& point, const CStraightLine& line, const CDPoint& p,
                          const CDPoint& q);

    // One turn between the angles, in either sense.
    bool IsFullCircle() const;
    // Moves the end angle by whole turns into [start, start + 360); a full circle stays.
    void NormaliseAngles();
    // In [0, 360]; a full circle sweeps 360 in either direction.
    double GetSweepAngle();
    void GetPointAtAngle(CDPoint& point, double degrees) const;
    CDPoint GetStartPoint() const;
    CDPoint GetEndPoint() const;
    // Every angle lies within a full circle's sweep.
    bool IsAngleWithinSweep(double degrees) const;
    bool IsPointWithinSweep(const CDPoint& p) const;

    // The crossings of this arc's full circle with a line or with another arc's full circle.
    void IntersectLine(bool& found, CDPoint& first, CDPoint& second,
                       const CStraightLine& line) const;
    void IntersectArc(bool& found, CDPoint& first, CDPoint& second, const CArc& other) const;

    double GetArcLengthOfChord(double chord) const;

    // Draws the arc as segments between dots, `stepsPerTurn` to a full turn, through the three
    // drawing operations.
    bool Draw(int stepsPerTurn);

    bool IsSameSide(bool& sameSide, const CDPoint& p1, const CDPoint& p2) const override;
    bool GetDistance(double& distance, const CDPoint& p) const override;
    bool GetNearestPoint(CDPoint& nearest, const CDPoint& p) const override;
    void ExtendBoundingBox(CBoundingBox& box) const override;
    bool IsUndefined() const override;
    bool GetSegmentDistance(double& distance, const CDPoint& p) override;
    bool GetSegmentSquaredDistance(double& squared, const CDPoint& p) override;

    // What Draw produces; false ends the drawing.
    virtual bool OnDrawLine(double /*x1*/, double /*y1*/, double /*x2*/, double /*y2*/) {
        return true;
    }
    virtual bool OnDrawPoint(double /*x*/, double /*y*/) { return true; }
    // The first dot of every segment but the first.
    virtual bool OnDrawVertex(double /*x*/, double /*y*/) { return true; }
};

class CCircle : public CGeomFigure {
public:
    CDPoint centre;
    double radius = kUnsetCoordinate;

    void SetFromArc(const CArc& arc);

    // Crossings; `found` is false when there are none, which is no failure.
    void IntersectLine(bool& found, CDPoint& first, CDPoint& second,
                       const CStraightLine& line) const;
    void IntersectCircle(bool& found, CDPoint& first, CDPoint& second, const CCircle& other) const;

    // The length of the arc that a chord spans, at most π·r.
    double GetArcLengthOfChord(double chord) const;

    bool IsSameSide(bool& sameSide, const CDPoint& p1, const CDPoint& p2) const override;
    bool GetDistance(double& distance, const CDPoint& p) const override;
    bool GetNearestPoint(CDPoint& nearest, const CDPoint& p) const override;
    void ExtendBoundingBox(CBoundingBox& box) const override;
    bool IsUndefined() const override;
    bool GetSegmentDistance(double& distance, const CDPoint& p) override;
    bool GetSegmentSquaredDistance(double& squared, const CDPoint& p) override;
};

// The direction of p seen from the centre, in (−180, 180]. Fails without a message when p lies
// within 1e-5 of the centre in both coordinates, leaving `degrees`.
bool GetDirectionAngle(double& degrees, const CDPoint& p, const CDPoint& centre);

// Moves `end` by whole turns so that the sweep from `start` lies within one turn in the given
// sense; an end exactly one turn away stays (a full circle).
void NormaliseArcEnd(double start, double& end, bool increasing);

void GetDistanceOfPoints(double& distance, const CDPoint& p1, const CDPoint& p2);
void GetSquaredDistanceOfPoints(double& squared, const CDPoint& p1, const CDPoint& p2);

// The angle in radians of the chord whose sagitta is `tolerance`.
double GetCircleStepAngle(double radius, double tolerance);
// The number of chords that draw the circle within `tolerance`, clamped to least … most; 0 while
// an error is pending.
int GetCircleDivisionCount(double radius, double tolerance, int least, int most);

// The centres of the two circles of radius r through p1 and p2, so that (p1, first, p2) has no
// negative signed area. r must be at least half the distance of the points.
bool GetCircleCentersByRadius(CDPoint& first, CDPoint& second, const CDPoint& p1, const CDPoint& p2,
                              double r);

}  // namespace qmtrace
