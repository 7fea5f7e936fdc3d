/*
 * Checks straight lines held both as the equation ax + by + c = 0 and as the segment between two
 * points. Random lines are compared with independent calculations: substitution into the equation,
 * dense sampling or integer cross products. Fixed cases cover the edges, such as parallel,
 * coinciding or touching segments, and the messages left by refusals. The last test derives from
 * the line class to watch the callbacks made while walking along it.
 */
#include <cmath>
#include <random>

#include <gmock/gmock.h>

#include "foundation/Numeric.h"
#include "foundation/geometry/StraightLine.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

constexpr char kSamePoints[] =
    "指定された２点が、同一座標のため、直線の方程式を求めることができません";

// Uses EXPECT because ASSERT returns without a value and so cannot stand in a function that
// returns a line. After a failure the caller goes on with the line as it is.
CStraightLine Line(double x1, double y1, double x2, double y2) {
    CStraightLine line;
    EXPECT_TRUE(line.SetFromTwoPoints(x1, y1, x2, y2));
    return line;
}

// Zero on the line. Elsewhere it is the signed distance times the length of (a, b), so it must be
// divided by that length before it can be compared with a distance.
double ValueAt(const CStraightLine& line, const CDPoint& p) {
    return line.a * p.x + line.b * p.y + line.c;
}

// The distance to a segment by sampling it finely: slow, and independent of the formulas.
double SampledSegmentDistance(const CDPoint& p, const CDPoint& a, const CDPoint& b) {
    double best = INFINITY;
    for (int i = 0; i <= 20000; ++i) {
        const double t = i / 20000.0;
        best = std::min(best,
                        GetPointDistance(p.x, p.y, a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)));
    }
    return best;
}

TEST(StraightLineTest, RefusesPointsCloserThanItsTolerance) {
    CStraightLine line;
    // Points 5e-11 apart are refused as the same point and points 1e-9 apart are accepted, so the
    // tolerance lies between the two.
    EXPECT_FALSE(line.SetFromTwoPoints(0, 0, 0, 5e-11));
    EXPECT_EQ(TakeError(), kSamePoints);
    EXPECT_EQ(line.b, 1);  // unchanged
    EXPECT_TRUE(line.SetFromTwoPoints(0, 0, 0, 1e-9));
    // A slope of exactly 45 degrees already counts as steep; a rise of 9 over 10 does not.
    EXPECT_TRUE(Line(0, 0, 10, 10).bSteep);
    EXPECT_FALSE(Line(0, 0, 10, 9).bSteep);
}

TEST(StraightLineTest, CrossingsLieOnBothLinesAndParallelsFail) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> coordinate(-50, 50);
    for (int trial = 0; trial < 200; ++trial) {
        const int p[8] = {coordinate(random), coordinate(random), coordinate(random),
                          coordinate(random), coordinate(random), coordinate(random),
                          coordinate(random), coordinate(random)};
        // The cross product of the two directions, exact in integers. Zero means parallel, for
        // which GetIntersection fails, and a pair of equal end points has no line at all; such
        // trials are passed over.
        const int64_t cross =
            int64_t{p[2] - p[0]} * (p[7] - p[5]) - int64_t{p[3] - p[1]} * (p[6] - p[4]);
        if ((p[0] == p[2] && p[1] == p[3]) || (p[4] == p[6] && p[5] == p[7]) || cross == 0) {
            continue;
        }
        const CStraightLine first = Line(p[0], p[1], p[2], p[3]);
        const CStraightLine second = Line(p[4], p[5], p[6], p[7]);
        CDPoint crossing;
        ASSERT_TRUE(first.GetIntersection(crossing, second));
        EXPECT_NEAR(ValueAt(first, crossing), 0, 1e-9);
        EXPECT_NEAR(ValueAt(second, crossing), 0, 1e-9);
    }

    // Starts from values that are not zero, to show what a failure does to the output: x is reset
    // to 0, while the attribute 9 is kept.
    CDPoint crossing(5, 5, 9);
    EXPECT_FALSE(Line(0, 0, 1, 1).GetIntersection(crossing, Line(0, 1, 1, 2)));
    EXPECT_EQ(TakeError(), "直線と直線の交点を計算できません。");
    EXPECT_EQ(crossing.x, 0);
    EXPECT_EQ(crossing.nAttr, 9);
}

TEST(StraightLineTest, TellsParallelSegmentsApartWithoutLeavingAnError) {
    const CStraightLine base = Line(0, 0, 10, 0);
    struct Case {
        CStraightLine other;
        bool crosses;
        ParallelKind kind;
    };
    // Coinciding lines are still tested for overlap: 5 to 20 shares a stretch with the base's 0 to
    // 10, but 11 to 20 does not. The last two cases are perpendicular; at x = 15 the lines meet
    // outside the base segment, so the segments do not cross.
    for (const Case& test : {Case{Line(0, 3, 10, 3), false, ParallelKind::Distinct},
                             Case{Line(5, 0, 20, 0), true, ParallelKind::Coinciding},
                             Case{Line(11, 0, 20, 0), false, ParallelKind::Coinciding},
                             Case{Line(5, -5, 5, 5), true, ParallelKind::None},
                             Case{Line(15, -5, 15, 5), false, ParallelKind::None}}) {
        // Starts as the opposite of the expected answer, so a call that leaves it unset fails the
        // test.
        bool crosses = !test.crosses;
        ParallelKind kind = ParallelKind::None;
        CDPoint crossing;
        ASSERT_TRUE(
            base.TestSegmentIntersection(crosses, test.other, true, true, &crossing, &kind, 0));
        EXPECT_EQ(crosses, test.crosses);
        EXPECT_EQ(kind, test.kind);
        // Being parallel is an ordinary answer here, not an error as it is for GetIntersection.
        EXPECT_FALSE(IsErrorPending());
    }
}

TEST(StraightLineTest, MeetsCirclesNearestTheReferenceFirst) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> coordinate(-30, 30);
    for (int trial = 0; trial < 300; ++trial) {
        const CStraightLine line =
            Line(coordinate(random), coordinate(random), coordinate(random), coordinate(random));
        const CDPoint centre(coordinate(random), coordinate(random));
        const double radius = std::fabs(coordinate(random)) + 1;
        const CDPoint reference(coordinate(random), coordinate(random));
        CDPoint first;
        CDPoint second;
        line.IntersectCircleOrdered(first, second, centre, radius, reference);
        double distance = 0;
        ASSERT_TRUE(line.GetDistance(distance, centre));
        EXPECT_NEAR(ValueAt(line, first) / std::hypot(line.a, line.b), 0, 1e-7);
        // Holds in both cases below, since two equal points also satisfy it.
        EXPECT_LE(GetPointDistance(first, reference), GetPointDistance(second, reference));
        // Distances within 1e-6 of the radius are left unchecked: so close to a tangent, rounding
        // decides whether the circle is met or missed.
        if (distance < radius - 1e-6) {
            EXPECT_NEAR(GetPointDistance(first, centre), radius, 1e-6);
            EXPECT_NEAR(GetPointDistance(second, centre), radius, 1e-6);
        } else if (distance > radius + 1e-6) {  // the foot of the perpendicular, twice
            EXPECT_NEAR(first.x, second.x, 1e-9);
            EXPECT_NEAR(GetPointDistance(first, centre), distance, 1e-6);
        }
    }
}

TEST(StraightLineTest, SegmentDistancesMatchSamplingAndNormaliseOnce) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> coordinate(-20, 20);
    for (int trial = 0; trial < 100; ++trial) {
        const CDPoint a(coordinate(random), coordinate(random));
        const CDPoint b(coordinate(random), coordinate(random));
        const CDPoint p(coordinate(random), coordinate(random));
        CStraightLine line = Line(a.x, a.y, b.x, b.y);
        double distance = 0;
        ASSERT_TRUE(line.GetSegmentDistance(distance, p));
        // A segment here is at most about 56.6 long, so samples lie at most about 0.003 apart and
        // the sampled distance is well within 0.01 of the true one.
        EXPECT_NEAR(distance, SampledSegmentDistance(p, a, b), 0.01);
    }

    // The direction (3, 4) has length 5, so a and b do not start as a unit vector. Measuring the
    // distance scales them to length 1 and sets bNormalized, which is why the line cannot be
    // const.
    CStraightLine line = Line(0, 0, 3, 4);
    double squared = 0;
    ASSERT_TRUE(line.GetSegmentSquaredDistance(squared, CDPoint(1, 1)));
    EXPECT_TRUE(line.bNormalized);
    EXPECT_DOUBLE_EQ(std::hypot(line.a, line.b), 1);
    const double a = line.a;
    ASSERT_TRUE(line.GetSegmentSquaredDistance(squared, CDPoint(1, 1)));
    // The second call must find the flag set and leave the coefficients exactly as they are.
    EXPECT_EQ(line.a, a);
    EXPECT_NEAR(squared, 0.04, 1e-12);  // (4·1 − 3·1)² / 25
}

TEST(StraightLineTest, FindsCrossingsBehindBothStarts) {
    struct Case {
        CDPoint a1, a2, b1, b2;
        bool behind;
        CDPoint crossing;
    };
    // In the first case the lines meet at (-5, 0), before x = 0 on the first segment and below y =
    // 5 on the second, so behind both starts. A meeting point exactly at a start does not count.
    // Parallel lines still return true, with the crossing at (0, 0).
    for (const Case& test : {
             Case{{0, 0}, {10, 0}, {-5, 5}, {-5, 10}, true, {-5, 0}},
             Case{{0, 0}, {10, 0}, {5, -5}, {5, 5}, false, {5, 0}},
             Case{{0, 0}, {10, 0}, {0, 5}, {0, 10}, false, {0, 0}},  // at a start
             Case{{0, 0}, {10, 0}, {0, 5}, {10, 5}, false, {0, 0}},  // parallel
         }) {
        bool behind = !test.behind;
        CDPoint crossing;
        ASSERT_TRUE(IntersectSegments(behind, crossing, test.a1, test.a2, test.b1, test.b2));
        EXPECT_EQ(behind, test.behind);
        EXPECT_NEAR(crossing.x, test.crossing.x, 1e-12);
        EXPECT_NEAR(crossing.y, test.crossing.y, 1e-12);
        EXPECT_FALSE(IsErrorPending());
    }
}

TEST(StraightLineTest, MeasuresAnglesAndSides) {
    double cosine = 1;
    // The first two points coincide, so one arm has no length. The call fails and also replaces
    // the 1 with 0.
    EXPECT_FALSE(GetAngleCos(cosine, 1, 1, 1, 1, 5, 5));
    EXPECT_EQ(cosine, 0);
    EXPECT_EQ(TakeError(), "角度を、計算することが、できませんでした。");

    double angle = 0;
    // GetAngleTo answers in radians and GetVectorAngle in degrees. Neither pair of segments shares
    // a starting point, so the directions alone decide.
    ASSERT_TRUE(Line(0, 0, 10, 0).GetAngleTo(angle, Line(3, -4, 3, 7)));
    EXPECT_NEAR(angle, kPi / 2, 1e-9);
    double degrees = 0;
    ASSERT_TRUE(GetVectorAngle(degrees, {0, 0}, {1, 0}, {5, 5}, {5, 9}));
    EXPECT_NEAR(degrees, 90, 1e-9);

    std::mt19937 random(5);
    std::uniform_int_distribution<int> coordinate(-9, 9);
    for (int trial = 0; trial < 200; ++trial) {
        const int ax = coordinate(random), ay = coordinate(random);
        const int bx = coordinate(random), by = coordinate(random);
        const int px = coordinate(random), py = coordinate(random);
        if (ax == bx && ay == by) continue;
        // Positive when the point lies to the left of the way from a to b, with y upwards.
        // Coordinates up to 9 keep the products far inside int, so the sign is exact.
        const int cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        // No valid side has the value 7, so an output left unset is noticed.
        int side = 7;
        ASSERT_TRUE(GetSideOfPoint(side, CDPoint(px, py), CDPoint(ax, ay), CDPoint(bx, by)));
        EXPECT_EQ(side, (cross > 0) - (cross < 0));
        bool sameSide = true;
        // The second point is the line's own start and so lies on the line, which makes the answer
        // false wherever the first point is.
        ASSERT_TRUE(Line(ax, ay, bx, by).IsSameSide(sameSide, CDPoint(px, py), CDPoint(ax, ay)));
        EXPECT_FALSE(sameSide);  // a point on the line is on neither side
    }
}

TEST(StraightLineTest, MovesAndExtendsKeepingTheDirection) {
    CStraightLine line = Line(0, 0, 10, 0);
    // The line moves sideways until it passes through (3, 4). The end points keep their x values;
    // the start does not jump to the given point.
    ASSERT_TRUE(line.MoveParallelTo(3, 4));
    EXPECT_NEAR(line.pt1.y, 4, 1e-12);
    EXPECT_NEAR(line.pt2.x, 10, 1e-12);

    CStraightLine extended;
    // The first length extends the start and the second the end; a negative one shortens. The
    // segment 0 to 10 becomes -2 to 7.
    ASSERT_TRUE(extended.SetExtendedSegment(Line(0, 0, 10, 0), 2, -3));
    EXPECT_DOUBLE_EQ(extended.pt1.x, -2);
    EXPECT_DOUBLE_EQ(extended.pt2.x, 7);

    CDPoint first;
    CDPoint second;
    // Half the chord is 3, so the centres lie sqrt(25 - 9) = 4 above and below its middle. A
    // radius of 2 is shorter than half the chord, and no circle fits.
    ASSERT_TRUE(GetCircleCentersFromChord(first, second, {0, 0}, {6, 0}, 5));
    EXPECT_NEAR(first.x, 3, 1e-12);
    EXPECT_NEAR(std::fabs(first.y), 4, 1e-12);
    EXPECT_NEAR(first.y, -second.y, 1e-12);
    EXPECT_FALSE(GetCircleCentersFromChord(first, second, {0, 0}, {6, 0}, 2));
    EXPECT_EQ(TakeError(), "計算することができません。");

    ASSERT_TRUE(GetPerpendicularPointsBySide(first, second, {0, 0}, {10, 0}, {5, 0}, 2));
    // The side decides the order of the two points: the first is the one for which this area is
    // not negative.
    EXPECT_GE(GetSignedArea2(CDPoint(0, 0), first, CDPoint(10, 0)), 0);
    EXPECT_NEAR(std::fabs(first.y), 2, 1e-12);
}

// A raster of one row of dots with a single dot of value 1.
class DotRow : public CStraightLine {
public:
    int GetDotValue(int x, int y) override { return x == 6 && y == 3 ? 1 : 0; }
};

// Records the points handed to the callback. Returning false ends the walk, which happens once
// stopAfter points have been recorded.
class CountingWalk : public CStraightLine {
public:
    bool OnWalkPoint(double x, double y) override {
        visited.push_back({x, y});
        return static_cast<int>(visited.size()) < stopAfter;
    }
    std::vector<CDPoint> visited;
    int stopAfter = 1000;
};

TEST(StraightLineTest, WalksAlongTheLine) {
    CountingWalk walk;
    ASSERT_TRUE(walk.SetFromTwoPoints(0, 3, 10, 3));
    // The last argument is the number of points to visit; with 0 the walk completes without a
    // callback.
    EXPECT_EQ(walk.WalkPoints(2, 3, 0, WalkMode::TowardSecond, 1, 0), WalkEnd::Completed);
    EXPECT_TRUE(walk.visited.empty());

    // Starts 1 beyond x = 2 and takes three points 2 apart: 3, 5 and 7.
    EXPECT_EQ(walk.WalkPoints(2, 3, 1, WalkMode::TowardSecond, 2, 3), WalkEnd::Completed);
    ASSERT_EQ(walk.visited.size(), 3u);
    EXPECT_EQ(walk.visited[0].x, 3);
    EXPECT_EQ(walk.visited[2].x, 7);

    walk.visited.clear();
    walk.stopAfter = 1;
    // The very first point makes the callback return false, so the walk ends as stopped although
    // five points were asked for.
    EXPECT_EQ(walk.WalkPoints(2, 3, 0, WalkMode::BothWays, 1, 5), WalkEnd::Stopped);

    DotRow row;
    ASSERT_TRUE(row.SetFromTwoPoints(0, 3, 10, 3));
    int x = -1;
    int y = -1;
    // From x = 1 the dot at 6 lies ahead, within ten steps of 0.5, and finding it stops the walk.
    // The other way there is no dot: the walk completes and x is reset to 0.
    EXPECT_EQ(row.FindDotAlongLine(x, y, 1, 3, 0, WalkMode::TowardSecond, 0.5, 30, 1),
              WalkEnd::Stopped);
    EXPECT_EQ(x, 6);
    EXPECT_EQ(y, 3);
    EXPECT_EQ(row.FindDotAlongLine(x, y, 1, 3, 0, WalkMode::TowardFirst, 0.5, 30, 1),
              WalkEnd::Completed);
    EXPECT_EQ(x, 0);
}

}  // namespace
}  // namespace qmtrace
