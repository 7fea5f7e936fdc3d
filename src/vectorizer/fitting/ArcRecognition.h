// Arc recognition: while result retrieval cuts an output line into elements, it asks where the
// next circular arc or full circle of the line begins and ends. An arc is grown from a start
// point as long as some circle through the start, the candidate end and a middle point fits every
// point between them; the thresholds come from the circle-recognition presets.
#pragma once

#include <cstdint>

#include "foundation/geometry/StraightLine.h"
#include "qmtrace/C_Vect.h"

namespace qmtrace {

// One row of the circle-recognition presets.
struct CirclePreset {
    double pointTolerance;     // tolP: largest distance of a point from the circle, pixels
    double midpointTolerance;  // tolM: the same for the rounded midpoint of a segment
    int minPoints;             // an arc needs more points than this from its start to the end
    double minAngle;           // degrees
    double minBulge;           // pixels, for arcs under 90 degrees
    double innerAngle;         // angle field of the inner-point test
    double maxRatio;           // longest over shortest segment
    double threePointHigh;     // angle fields of the three-point test
    double threePointLow;
};

// The thresholds in force, set by ApplyCirclePresets at the start of every run.
struct CircleThresholds {
    double pointTolerance = 2;
    double midpointTolerance = 2;
    int minPoints = 2;
    double minAngle = 6;
    double minBulge = 0.6;
    double maxRatio = 3;
    double innerCosine = 0;       // cI
    double threePointHigh = 0;    // cH
    double threePointLow = 0;     // cL
    double collinearLimit = 0.2;  // of CircleThroughPoints
    double minArcLength = 0;      // pixels; used only above 0.1
};

// The thresholds of `row` of the table that nCircleTable selects, for a block (null: defaults).
CircleThresholds CircleThresholdsFor(int row, const Vect_P* para);

// The thresholds that FindNextArc uses.
const CircleThresholds& ActiveCircleThresholds();
void SetActiveCircleThresholds(const CircleThresholds& thresholds);

// The circle through three points: false when they are too close to a straight line.
bool CircleThroughPoints(double& cx, double& cy, double& r, const CDPoint& p0, const CDPoint& m,
                         const CDPoint& p1, double collinearLimit);

// The arc record of the arc from p0 to p1 over pm on the circle (cx, cy, r).
void BuildArcRecord(VECT_ARC& arc, double cx, double cy, double r, const CDPoint& p0,
                    const CDPoint& p1, const CDPoint& pm);

// Whether an arc starts at `start`: true with the arc and its last index.
bool FindArcFrom(VECT_ARC& arc, int& end, int n, int start, const int32_t* xs, const int32_t* ys,
                 const CircleThresholds& thresholds);

// The distance of (dx, dy) from a circle of radius r, |hypot(dx, dy) - r|, wherever that is not
// below `least`; where it is below, the result may be `least` itself. The arc fit wants only the
// largest distance of its points, and this spares it hypot for most of them.
double DistanceFromCircle(double dx, double dy, double r, double least);

// The point at distance d from p1 towards p2. Fails, with a message, when the points coincide.
bool GetPointAtDistance(CDPoint& out, const CDPoint& p1, const CDPoint& p2, double d);

}  // namespace qmtrace
