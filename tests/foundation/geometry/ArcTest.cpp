/*
 * Tests arcs and circles: building an arc from three points, normalising its angles, measuring and
 * bounding its sweep, drawing it as chords, and meeting lines and other circles. Fixed cases pin
 * exact values, while random trials compare the results with a slow walk along the arc or put the
 * intersection points back into the equations of both curves. Angles are in degrees and may lie
 * outside one turn, so a sweep depends on the direction as well as on the two ends.
 */
#include <cmath>
#include <random>

#include <gmock/gmock.h>

#include "foundation/Numeric.h"
#include "foundation/geometry/Arc.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

// Whether an angle lies on the arc, by walking the arc in tenth-degree steps.
bool SampledWithin(double start, double sweep, int direction, double angle) {
    for (int i = 0; i <= sweep * 10; ++i) {
        const double on = start + (direction == kArcIncreasing ? i : -i) / 10.0;
        // The remainder folds the difference to the nearest whole turn, so 350 and -10 count as
        // the same angle. Whole-degree input meets a step exactly, up to rounding, which the tiny
        // tolerance absorbs.
        if (std::fabs(std::remainder(on - angle, 360.0)) < 1e-9) return true;
    }
    return false;
}

// Collects what the arc drawer produces.
class RecordedArc : public CArc {
public:
    bool OnDrawLine(double x1, double y1, double x2, double y2) override {
        lines.push_back({x1, y1, x2, y2});
        return true;
    }
    bool OnDrawPoint(double x, double y) override {
        points.push_back({x, y});
        return true;
    }
    bool OnDrawVertex(double x, double y) override {
        vertices.push_back({x, y});
        return true;
    }
    std::vector<std::array<double, 4>> lines;
    std::vector<std::array<double, 2>> points;
    std::vector<std::array<double, 2>> vertices;
};

TEST(ArcTest, PassesThroughThreePoints) {
    CArc arc;
    // The first two points are the ends and the third picks the side: through (0, 10) the arc runs
    // up from 0 to 180, through (0, -10) it runs down.
    ASSERT_TRUE(arc.SetThreePoints({10, 0}, {-10, 0}, {0, 10}));
    EXPECT_NEAR(arc.centre.x, 0, 1e-12);
    EXPECT_NEAR(arc.radius, 10, 1e-12);
    EXPECT_EQ(arc.startAngle, 0);
    EXPECT_EQ(arc.endAngle, 180);
    EXPECT_EQ(arc.direction, kArcIncreasing);
    EXPECT_DOUBLE_EQ(arc.GetSweepAngle(), 180);
    EXPECT_TRUE(arc.IsAngleWithinSweep(90));

    ASSERT_TRUE(arc.SetThreePoints({10, 0}, {-10, 0}, {0, -10}));
    EXPECT_EQ(arc.direction, kArcDecreasing);
    EXPECT_DOUBLE_EQ(arc.GetSweepAngle(), 180);
    EXPECT_TRUE(arc.IsAngleWithinSweep(270));
    EXPECT_FALSE(arc.IsAngleWithinSweep(90));

    // Points on one line have no circle through them, since the perpendicular bisectors are
    // parallel and never give a centre.
    EXPECT_FALSE(arc.SetThreePoints({0, 0}, {5, 5}, {10, 10}));
    EXPECT_EQ(TakeError(), "直線と直線の交点を計算できません。");
}

TEST(ArcTest, NormalisesEndsByWholeTurns) {
    struct Case {
        double start, end;
        bool increasing;
        double normalised;
    };
    // An increasing arc ends above its start by at most one turn, a decreasing one below it. From
    // 10, an end of 5 becomes 365 going up, and 20 becomes -340 going down; a distance of exactly
    // one turn stays as it is.
    for (const Case& test :
         {Case{10, 370, true, 370}, Case{10, 5, true, 365}, Case{10, 20, false, -340},
          Case{10, -350, false, -350}, Case{0, 7200.5, true, 0.5}}) {
        double end = test.end;
        NormaliseArcEnd(test.start, end, test.increasing);
        EXPECT_NEAR(end, test.normalised, 1e-9) << test.start << " " << test.end;
    }
    // Where a turn no longer moves an angle, normalising still ends.
    double end = 1e20 - 1000;
    NormaliseArcEnd(1e20, end, true);
    CArc arc;
    arc.centre = {0, 0};
    arc.radius = 1;
    arc.startAngle = 1e20;
    // Doubles near 1e20 lie 16384 apart, so adding 360 changes nothing there, while adding 1e5
    // does reach another value.
    arc.endAngle = 1e20 + 1e5;
    EXPECT_GE(arc.GetSweepAngle(), 0);
    EXPECT_TRUE(arc.Draw(8));
}

TEST(ArcTest, SweepsMatchAWalkAlongTheArc) {
    std::mt19937 random(2);
    // This range names each whole-degree direction once, so comparing two angles for equality is
    // enough to tell whether they point the same way.
    std::uniform_int_distribution<int> degrees(-179, 180);
    for (int trial = 0; trial < 300; ++trial) {
        CArc arc;
        arc.centre = {0, 0};
        arc.radius = 5;
        arc.startAngle = degrees(random);
        arc.endAngle = degrees(random);
        arc.direction = trial % 2;
        // Equal ends could mean an empty arc or a full circle, so the walk has no single answer to
        // compare with.
        if (arc.startAngle == arc.endAngle) continue;
        const double sweep = arc.GetSweepAngle();
        const int probe = degrees(random);
        // Leaving out the ends keeps the comparison clear of rounding at the limits of the sweep.
        if (probe == arc.startAngle || probe == arc.endAngle) continue;
        EXPECT_EQ(arc.IsAngleWithinSweep(probe),
                  SampledWithin(arc.startAngle, sweep, arc.direction, probe))
            << arc.startAngle << " " << arc.endAngle << " " << arc.direction << " " << probe;
    }
}

TEST(ArcTest, AFullCircleSweepsEveryAngleInEitherDirection) {
    for (const int direction : {kArcIncreasing, kArcDecreasing}) {
        CArc arc;
        arc.centre = {0, 0};
        arc.radius = 5;
        arc.startAngle = 30;
        // The ends are one turn apart, 30 to 390 or 30 to -330, so they meet on the circle, yet
        // the sweep must come out as 360 and not 0.
        arc.endAngle = direction == kArcIncreasing ? 390 : -330;
        arc.direction = direction;
        EXPECT_EQ(arc.GetSweepAngle(), 360);
        EXPECT_TRUE(arc.IsAngleWithinSweep(-100));
        CBoundingBox box;
        arc.ExtendBoundingBox(box);
        EXPECT_NEAR(box.xmin, -5, 1e-12);
        EXPECT_NEAR(box.ymax, 5, 1e-12);
    }
}

TEST(ArcTest, BoundsHoldTheSweptQuadrantPoints) {
    CArc arc;
    arc.centre = {0, 0};
    arc.radius = 10;
    // Going up from 350 to 100 covers 110 degrees and passes 0 and 90, so both maxima equal the
    // radius. 180 and 270 are not reached, so the minima come from the ends, both about -1.74.
    arc.startAngle = 350;
    arc.endAngle = 100;
    CBoundingBox box;
    arc.ExtendBoundingBox(box);
    EXPECT_NEAR(box.xmax, 10, 1e-12);
    EXPECT_NEAR(box.ymax, 10, 1e-12);
    EXPECT_NEAR(box.xmin, 10 * std::cos(100 * kRadiansPerDegree), 1e-12);
    EXPECT_NEAR(box.ymin, 10 * std::sin(-10 * kRadiansPerDegree), 1e-12);
}

TEST(ArcTest, CountsChordsForATolerance) {
    // A chord over an angle of 360 / n strays from the circle by r * (1 - cos(180 / n)). For
    // radius 100 and a tolerance of 0.5 that needs n of about 31.4, so 32; for radius 10 about
    // 9.9, so 10. The last two arguments are the least and greatest count, and the least applies
    // when the tolerance exceeds the radius.
    EXPECT_EQ(GetCircleDivisionCount(100, 0.5, 8, 360), 32);
    EXPECT_EQ(GetCircleDivisionCount(10, 0.5, 8, 360), 10);
    EXPECT_EQ(GetCircleDivisionCount(1, 2, 8, 360), 8);
    ReportError("pending");
    // Zero stands for failure here, as no valid count lies below the minimum.
    EXPECT_EQ(GetCircleDivisionCount(100, 0.5, 8, 360), 0);
}

TEST(ArcTest, DrawsConnectedSegmentsBetweenDots) {
    RecordedArc tiny;
    tiny.centre = {4, 4};
    tiny.radius = 0.3;
    tiny.startAngle = 0;
    tiny.endAngle = 90;
    ASSERT_TRUE(tiny.Draw(36));
    // An arc smaller than a dot is drawn as a single point instead of chords.
    EXPECT_EQ(tiny.points.size(), 1u);
    EXPECT_TRUE(tiny.lines.empty());

    RecordedArc circle;
    circle.centre = {0, 0};
    circle.radius = 20;
    circle.startAngle = 0;
    circle.endAngle = 360;
    ASSERT_TRUE(circle.Draw(36));
    ASSERT_EQ(circle.lines.size(), 36u);
    // Vertices are reported where two chords join, not at the start and end, hence one fewer than
    // the lines.
    EXPECT_EQ(circle.vertices.size(), 35u);
    for (size_t i = 1; i < circle.lines.size(); ++i) {
        // The comparison is exact on purpose: a joint worked out twice could differ in its last
        // bits and leave a gap.
        EXPECT_EQ(circle.lines[i][0], circle.lines[i - 1][2]);
        EXPECT_EQ(circle.lines[i][1], circle.lines[i - 1][3]);
    }
    EXPECT_EQ(circle.lines.back()[2], 20);
    // In doubles the sine of a full turn is about -2.4e-16, so an exact 0 shows that the end does
    // not carry this rounding error.
    EXPECT_EQ(circle.lines.back()[3], 0);
}

TEST(CircleTest, MeetsLinesAndCircles) {
    CCircle circle;
    circle.centre = {0, 0};
    circle.radius = 10;
    CStraightLine tangent;
    ASSERT_TRUE(tangent.SetFromTwoPoints(0, 10, 1, 10));
    bool found = false;
    CDPoint first;
    CDPoint second;
    circle.IntersectLine(found, first, second, tangent);
    // A line that just touches counts as meeting the circle, and both results then hold the
    // touching point.
    EXPECT_TRUE(found);
    EXPECT_NEAR(first.x, 0, 1e-12);
    EXPECT_NEAR(first.y, 10, 1e-12);
    EXPECT_NEAR(second.y, 10, 1e-12);
    CStraightLine missing;
    ASSERT_TRUE(missing.SetFromTwoPoints(0, 20, 1, 20));
    circle.IntersectLine(found, first, second, missing);
    EXPECT_FALSE(found);

    std::mt19937 random(9);
    std::uniform_real_distribution<double> coordinate(-7, 7);  // within 10 of the centre
    // The farthest corner, (7, 7), is about 9.9 from the centre, so each line passes inside the
    // circle and must cross it twice.
    for (int trial = 0; trial < 200; ++trial) {
        CStraightLine line;
        ASSERT_TRUE(line.SetFromTwoPoints(coordinate(random), coordinate(random),
                                          coordinate(random), coordinate(random)));
        circle.IntersectLine(found, first, second, line);
        ASSERT_TRUE(found);
        for (const CDPoint& p : {first, second}) {
            EXPECT_NEAR(std::hypot(p.x, p.y), 10, 1e-6);
            // Dividing by the length of (a, b) turns the line equation into a distance, so the
            // tolerance means the same for any scale of the coefficients.
            EXPECT_NEAR((line.a * p.x + line.b * p.y + line.c) / std::hypot(line.a, line.b), 0,
                        1e-6);
        }

        CCircle other;
        other.centre = {coordinate(random), coordinate(random)};
        other.radius = 6;
        // Circles of radius 10 and 6 cross when their centres are 4 to 16 apart. The random
        // centres stay within 9.9, so only the lower limit matters, and 4.5 keeps clear of
        // near-touching circles, where rounding could decide.
        if (GetPointDistance(other.centre, circle.centre) < 4.5) continue;
        circle.IntersectCircle(found, first, second, other);
        ASSERT_TRUE(found);
        for (const CDPoint& p : {first, second}) {
            EXPECT_NEAR(std::hypot(p.x, p.y), 10, 1e-6);
            EXPECT_NEAR(GetPointDistance(p, other.centre), 6, 1e-6);
        }
    }
}

}  // namespace
}  // namespace qmtrace
