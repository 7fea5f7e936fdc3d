#include <optional>

#include <gtest/gtest.h>

#include "vectorizer/VectorGeometry.h"

namespace qmtrace {
namespace {

TEST(VertexCosTest, GivesTheCosineOfTheAngleAtTheVertex) {
    EXPECT_DOUBLE_EQ(VertexCos(5, 5, 15, 5, 5, 20).value, 0.0);
    EXPECT_DOUBLE_EQ(VertexCos(5, 5, 15, 5, -5, 5).value, -1.0);
    EXPECT_NEAR(VertexCos(0, 0, 10, 0, 10, 10).value, 0.7071067811865476, 1e-15);
    EXPECT_FALSE(VertexCos(0, 0, 10, 0, 10, 10).degenerate);
    EXPECT_NEAR(VertexCosD(0.5, 0.5, 10.5, 0.5, 10.5, 10.5).value, 0.7071067811865476, 1e-15);
}

TEST(VertexCosTest, AnArmWithoutLengthGivesOneAndSaysSo) {
    const VertexCosine none = VertexCos(3, 3, 3, 3, 10, 0);
    EXPECT_EQ(none.value, 1.0);
    EXPECT_TRUE(none.degenerate);
    EXPECT_FALSE(VertexCos(3, 3, 4, 3, 10, 0).degenerate);

    // Below 0.01 pixels an arm has no length; above it the double form still finds a direction.
    const VertexCosine tiny = VertexCosD(0, 0, 0.005, 0, 0, 5);
    EXPECT_EQ(tiny.value, 1.0);
    EXPECT_TRUE(tiny.degenerate);
    const VertexCosine shortArm = VertexCosD(0, 0, 0.05, 0, 0, 5);
    EXPECT_FALSE(shortArm.degenerate);
    EXPECT_NEAR(shortArm.value, 0.0, 1e-15);
}

struct IntersectionCase {
    const char* name;
    int x1, y1, x2, y2, x3, y3, x4, y4;
    std::optional<POINT> expected;
};

class IntersectLinesTest : public testing::TestWithParam<IntersectionCase> {};

TEST_P(IntersectLinesTest, FindsTheMeetingPointInFrontOfBothEnds) {
    const IntersectionCase& c = GetParam();
    const LineIntersection integer = IntersectLines(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4);
    const LineIntersection real = IntersectLinesD(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4);
    for (const LineIntersection& result : {integer, real}) {
        if (c.expected) {
            EXPECT_TRUE(result.found);
            EXPECT_EQ(result.point, *c.expected);
        } else {
            EXPECT_FALSE(result.found);
            EXPECT_EQ(result.point, (POINT{-1, -1}));
            EXPECT_EQ(result.x, -1.0);
            EXPECT_EQ(result.y, -1.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IntersectLinesTest,
    testing::Values(
        IntersectionCase{"HorizontalMeetsVertical", 8, 0, 0, 0, 10, 2, 10, 10, POINT{10, 0}},
        IntersectionCase{"VerticalMeetsHorizontal", 10, 2, 10, 10, 8, 0, 0, 0, POINT{10, 0}},
        IntersectionCase{"Diagonals", 2, 2, 0, 0, 8, 2, 10, 0, POINT{5, 5}},
        // The meeting point lies beyond the back point of A.
        IntersectionCase{"BeyondTheBackOfA", 0, 0, 10, 0, 20, 5, 20, 30, std::nullopt},
        // A vertical: its meeting point with B's line lies behind B's back point.
        IntersectionCase{"VerticalAWithPointBehindB", 20, 5, 20, 30, 0, 0, 10, 0, std::nullopt},
        IntersectionCase{"ParallelEvenWhenCollinear", 0, 0, 10, 0, 20, 0, 30, 0, std::nullopt},
        IntersectionCase{"DegenerateLine", 4, 4, 4, 4, 0, 0, 10, 10, std::nullopt},
        // Slopes 1 and 1.005: the midpoint of the two ends, not a far-away meeting point.
        IntersectionCase{"NearlyParallel", 0, 0, -200, -200, 10, 0, -190, -201, POINT{5, 0}},
        // The point falls into the back half of A and is pulled to A's middle, where the two
        // back points lie straight through on opposite sides.
        IntersectionCase{"StraightThrough", 0, 0, -10, 0, 5, 1, 20, 2, std::nullopt},
        // Meeting at both back points: the back half of A pulls it to A's middle.
        IntersectionCase{"MeetingAtTheBackPoints", 0, 0, 10, 10, 20, 0, 10, 10, POINT{5, 5}}),
    [](const testing::TestParamInfo<IntersectionCase>& info) { return info.param.name; });

TEST(IntersectLinesTest, IntegerMidpointsAreHalvesOfIntegerSums) {
    // Nearly parallel: the midpoint of (0, 0) and (11, 1) is (5, 0) in integers, (5.5, 0.5) in
    // doubles, which rounds half up to (6, 1).
    const LineIntersection integer = IntersectLines(0, 0, -200, -200, 11, 1, -189, -200);
    EXPECT_EQ(integer.x, 5.0);
    EXPECT_EQ(integer.y, 0.0);
    const LineIntersection real = IntersectLinesD(0, 0, -200, -200, 11, 1, -189, -200);
    EXPECT_EQ(real.x, 5.5);
    EXPECT_EQ(real.y, 0.5);
    EXPECT_EQ(real.point, (POINT{6, 1}));
}

TEST(IntersectLinesTest, DoubleLinesUseTheirOwnLimits) {
    // A line shorter than 1e-6 in both directions is a point; a vertical one is below 1e-6 wide.
    EXPECT_FALSE(IntersectLinesD(1, 1, 1 + 1e-7, 1 + 1e-7, 0, 0, 10, 10).found);
    const LineIntersection nearlyVertical = IntersectLinesD(10, 2, 10 + 1e-7, 10, 8, 0, 0, 0);
    ASSERT_TRUE(nearlyVertical.found);
    EXPECT_EQ(nearlyVertical.x, 10.0);
    EXPECT_EQ(nearlyVertical.y, 0.0);
}

}  // namespace
}  // namespace qmtrace
