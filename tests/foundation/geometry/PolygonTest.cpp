/*
 * Checks the point-in-polygon test, the angle at a vertex and signed areas. Random polygons are
 * judged twice, by IsPointInPolygon and by a separate count in whole numbers, and the two must
 * agree at each sampled point. Angles and areas are compared with fixed values, including
 * straight, folded and zero-length corners.
 */
#include <random>

#include <gmock/gmock.h>

#include "foundation/Numeric.h"
#include "foundation/geometry/PointList.h"
#include "foundation/geometry/Polygon.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

// The even-odd rule along the ray x + 1/2 in exact integer arithmetic.
bool InsideByIntegers(const std::vector<CPoint>& polygon, int x, int y) {
    int crossings = 0;
    for (size_t i = 0; i < polygon.size(); ++i) {
        const CPoint& p = polygon[i];
        const CPoint& q = polygon[(i + 1) % polygon.size()];
        // The ray is vertical, so an edge with equal x is parallel to it and has no crossing
        // height; dx would be 0.
        if (p.x == q.x) continue;
        // Doubling makes x + 1/2 whole. The result is odd and doubled vertex coordinates are even,
        // so the ray cannot pass through a vertex and be counted twice.
        const int64_t twiceX = 2 * int64_t{x} + 1;
        if (twiceX < 2 * int64_t{std::min(p.x, q.x)} || twiceX > 2 * int64_t{std::max(p.x, q.x)}) {
            continue;
        }
        // The crossing height, times 2·(q.x − p.x), against y times the same.
        const int64_t dx = q.x - p.x;
        const int64_t numerator = 2 * int64_t{p.y} * dx + (q.y - p.y) * (twiceX - 2 * int64_t{p.x});
        const int64_t scale = 2 * dx;
        // Counts edges strictly below y. A negative scale turns the comparison round: for the
        // square below at (5, 5), the bottom edge gives 0 < 100 and counts, the top gives -200 >
        // -100, which is false. One crossing means inside.
        if (scale > 0 ? numerator < y * scale : numerator > y * scale) ++crossings;
    }
    return crossings % 2 == 1;
}

TEST(PolygonTest, TellsInsideFromOutside) {
    const CPointList square(std::vector<CPoint>{{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_TRUE(IsPointInPolygon(square, 0, 3, 5, 5));
    EXPECT_FALSE(IsPointInPolygon(square, 0, 3, 5, 12));
    EXPECT_FALSE(IsPointInPolygon(square, 0, 3, 12, 5));

    std::mt19937 random(6);
    std::uniform_int_distribution<int> coordinate(-20, 20);
    for (int trial = 0; trial < 40; ++trial) {
        // Seven random vertices may make a polygon that crosses itself, where the even-odd rule
        // still gives a definite answer.
        std::vector<CPoint> polygon(7);
        for (CPoint& p : polygon) p = {coordinate(random), coordinate(random)};
        const CPointList list(polygon);
        for (int y = -21; y <= 21; y += 3) {
            for (int x = -21; x <= 21; ++x) {
                EXPECT_EQ(IsPointInPolygon(list, 0, 6, x, y), InsideByIntegers(polygon, x, y))
                    << x << ", " << y;
            }
        }
    }
}

TEST(PolygonTest, MeasuresVertexAnglesAndAreas) {
    double angle = 0;
    ASSERT_TRUE(GetVertexAngle(angle, {0, 0}, {5, 0}, {10, 0}, false));
    // The cosine is held just short of ±1, so a straight corner measures about 1.4e-5 less than pi
    // and a folded one about 1.4e-5 instead of 0.
    EXPECT_DOUBLE_EQ(angle, std::acos(-0.9999999999));
    ASSERT_TRUE(GetVertexAngle(angle, {10, 0}, {5, 0}, {20, 0}, false));
    EXPECT_DOUBLE_EQ(angle, std::acos(0.9999999999));

    // The turn (1, 0) → (0, 0) → (0, 1) has a negative signed area: the angle is taken the
    // other way round.
    double negative = 0;
    double positive = 0;
    ASSERT_TRUE(GetIntVertexAngle(negative, {1, 0}, {0, 0}, {0, 1}, true));
    ASSERT_TRUE(GetIntVertexAngle(positive, {0, 1}, {0, 0}, {1, 0}, true));
    EXPECT_EQ(GetSignedArea2Int({1, 0}, {0, 0}, {0, 1}), -1);
    EXPECT_NEAR(negative, 2 * kPi - kPi / 2, 1e-12);
    EXPECT_NEAR(positive, kPi / 2, 1e-12);

    // The vertex coincides with its first neighbour, so one arm has no length and no direction.
    EXPECT_FALSE(GetVertexAngle(angle, {0, 0}, {0, 0}, {1, 0}, false));
    EXPECT_EQ(TakeError(), "角度を、計算することが、できませんでした。");

    const std::vector<CDPoint> square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    double sum = 0;
    GetDoubleSignedArea(sum, square);
    // The sum is twice the area: 2 for a unit square, and -2 when the vertices run the other way.
    EXPECT_EQ(sum, 2);
    const std::vector<CDPoint> reversed(square.rbegin(), square.rend());
    GetDoubleSignedArea(sum, reversed);
    EXPECT_EQ(sum, -2);
}

}  // namespace
}  // namespace qmtrace
