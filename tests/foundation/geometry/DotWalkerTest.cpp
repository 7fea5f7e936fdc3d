/*
 * Tests the walkers that turn a line or a range of circles into dots, handing them one by one to
 * an overridden OnDot. Recorders collect the dots, and the line recorder can also stop the walk or
 * make it fail at a chosen dot. A line walker needs its points, and where wanted its clip
 * rectangle and connection mode, before ConvToDot; it keeps its position afterwards, so a stopped
 * walk can go on. Short examples fix the exact order, and random lines check the rules that hold
 * for any direction.
 */
#include <cstdlib>
#include <random>
#include <set>

#include <gmock/gmock.h>

#include "foundation/geometry/DotWalker.h"
#include "foundation/geometry/PointList.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;

class DotRecorder : public CLineConvToDot {
public:
    std::vector<CPoint> dots;
    int stopAt = -1;  // the dot after which bStop is set
    // The dot at which OnDot reports failure; at -1 it never matches, since the count starts at 1.
    int failAt = -1;

protected:
    bool OnDot(int x, int y) override {
        dots.push_back({x, y});
        const int count = static_cast<int>(dots.size());
        // Stop and failure are independent, so both can fall on the same dot.
        if (count == stopAt) bStop = true;
        return count != failAt;
    }
};

std::vector<CPoint> Walk(int x1, int y1, int x2, int y2, int width = 1, bool eight = true) {
    DotRecorder walker;
    walker.SetEightConnect(eight);
    walker.SetPoints(x1, y1, x2, y2);
    EXPECT_TRUE(walker.ConvToDot(width));
    return walker.dots;
}

class CircleRecorder : public CCircleConvToDot {
public:
    std::vector<CPoint> dots;

protected:
    bool OnDot(int x, int y) override {
        dots.push_back({x, y});
        return true;
    }
};

TEST(LineConvToDotTest, WalksTheExamples) {
    // The true line is at 1/3 for x = 1 and at 2/3 for x = 2, so y moves up at the third dot.
    EXPECT_THAT(Walk(0, 0, 3, 1),
                ElementsAre(CPoint{0, 0}, CPoint{1, 0}, CPoint{2, 1}, CPoint{3, 1}));
    // Without diagonal steps the move to (2, 1) takes a corner at (2, 0): the major axis goes
    // first.
    EXPECT_THAT(Walk(0, 0, 3, 1, 1, false),
                ElementsAre(CPoint{0, 0}, CPoint{1, 0}, CPoint{2, 0}, CPoint{2, 1}, CPoint{3, 1}));
    EXPECT_THAT(Walk(5, 5, 5, 2),
                ElementsAre(CPoint{5, 5}, CPoint{5, 4}, CPoint{5, 3}, CPoint{5, 2}));
    // At width 3 each step gives the centre dot, then its neighbours on the plus and minus side;
    // at width 2 only the minus side is added.
    EXPECT_THAT(Walk(0, 0, 1, 0, 3), ElementsAre(CPoint{0, 0}, CPoint{0, 1}, CPoint{0, -1},
                                                 CPoint{1, 0}, CPoint{1, 1}, CPoint{1, -1}));
    EXPECT_THAT(Walk(0, 0, 1, 0, 2),
                ElementsAre(CPoint{0, 0}, CPoint{0, -1}, CPoint{1, 0}, CPoint{1, -1}));
}

// Every walk is a connected chain from end to end with one dot per step of the major axis.
TEST(LineConvToDotTest, WalksAreConnectedChainsBetweenTheEnds) {
    std::mt19937 random(4);
    std::uniform_int_distribution<int> coordinate(-40, 40);
    for (int trial = 0; trial < 300; ++trial) {
        const int x1 = coordinate(random), y1 = coordinate(random);
        const int x2 = coordinate(random), y2 = coordinate(random);
        const bool eight = trial % 2 == 0;
        const std::vector<CPoint> dots = Walk(x1, y1, x2, y2, 1, eight);
        const int dx = std::abs(x2 - x1);
        const int dy = std::abs(y2 - y1);
        // A diagonal step moves both axes at once. Without them each step of the minor axis costs
        // one extra dot, so (0, 0) to (3, 1) takes 4 dots or 5.
        ASSERT_EQ(static_cast<int>(dots.size()),
                  std::max(dx, dy) + 1 + (eight ? 0 : std::min(dx, dy)));
        EXPECT_EQ(dots.front(), (CPoint{x1, y1}));
        EXPECT_EQ(dots.back(), (CPoint{x2, y2}));
        for (size_t i = 1; i < dots.size(); ++i) {
            const int stepX = std::abs(dots[i].x - dots[i - 1].x);
            const int stepY = std::abs(dots[i].y - dots[i - 1].y);
            EXPECT_LE(std::max(stepX, stepY), 1);
            if (!eight) {
                EXPECT_EQ(stepX + stepY, 1);
            }
        }
        // Across the major axis no dot strays more than half a dot from the true line; a
        // corner dot lags by at most one more step of the minor coordinate.
        const double slope = dx + dy > 0 ? double(std::min(dx, dy)) / std::max(dx, dy) : 0;
        for (const CPoint& dot : dots) {
            // The cross product divided by the longer extent is the distance from the true line
            // along the minor axis. For the dot (2, 1) on the way to (3, 1) it is 3 * 1 - 1 * 2 =
            // 1, and 1 / 3 is within half a dot.
            const double cross = double(x2 - x1) * (dot.y - y1) - double(y2 - y1) * (dot.x - x1);
            if (dx + dy > 0) {
                EXPECT_LE(std::fabs(cross) / std::max(dx, dy), (eight ? 0.5 : 0.5 + slope) + 1e-9);
            }
        }
    }
}

TEST(LineConvToDotTest, ClipsStopsAndResumes) {
    DotRecorder walker;
    // The corners may come in any order, and both limits belong to the rectangle, so the dots 2 to
    // 5 remain.
    walker.SetClipRect(5, 5, 2, -5);
    walker.SetPoints(0, 0, 9, 0);
    ASSERT_TRUE(walker.ConvToDot(1));
    EXPECT_THAT(walker.dots, ElementsAre(CPoint{2, 0}, CPoint{3, 0}, CPoint{4, 0}, CPoint{5, 0}));

    DotRecorder stopping;
    stopping.stopAt = 2;
    stopping.SetPoints(0, 0, 9, 0);
    // Stopping through bStop is a normal end and returns true, unlike a false from OnDot.
    ASSERT_TRUE(stopping.ConvToDot(1));
    EXPECT_EQ(stopping.dots.size(), 2u);
    // A second walk starts where the first ended.
    stopping.stopAt = -1;
    ASSERT_TRUE(stopping.ConvToDot(1));
    // The dot at which the walk stopped is delivered again, so a caller that resumes sees (1, 0)
    // twice.
    EXPECT_EQ(stopping.dots[2], (CPoint{1, 0}));
    EXPECT_EQ(stopping.dots.back(), (CPoint{9, 0}));

    DotRecorder failing;
    failing.failAt = 1;
    // Stop and failure fall on the same dot here, and the failure must win.
    failing.stopAt = 1;
    failing.SetPoints(0, 0, 9, 0);
    EXPECT_FALSE(failing.ConvToDot(1));

    DotRecorder unset;
    EXPECT_FALSE(unset.ConvToDot(1));
    EXPECT_EQ(TakeError(), "システムエラー：CLineConvToDot にデータがセットされていません。");
}

TEST(CircleConvToDotTest, VisitsEachRingWithoutRepeats) {
    CircleRecorder circles;
    ASSERT_TRUE(circles.ConvToDot(10, 10, 0, 1));
    // Radius 0 gives the centre alone. The six dots of radius 1 are what points 60 degrees apart
    // round to, with halves going up: (0.5, 0.87) becomes (1, 1), but (-0.5, 0.87) becomes (0, 1).
    EXPECT_THAT(circles.dots,
                ElementsAre(CPoint{10, 10}, CPoint{11, 10}, CPoint{11, 11}, CPoint{10, 11},
                            CPoint{9, 10}, CPoint{10, 9}, CPoint{11, 9}));

    // Every dot of a larger ring is within half a dot of the circle, and none repeats its
    // neighbour.
    CircleRecorder ring;
    ASSERT_TRUE(ring.ConvToDot(0, 0, 12, 12));
    for (size_t i = 0; i < ring.dots.size(); ++i) {
        // Rounding both coordinates moves a point by at most half a dot diagonal, about 0.707.
        EXPECT_NEAR(std::hypot(ring.dots[i].x, ring.dots[i].y), 12, 0.71);
        if (i > 0) {
            EXPECT_FALSE(ring.dots[i] == ring.dots[i - 1]);
        }
    }
    CircleRecorder none;
    // A first radius above the last is an empty range, which succeeds without a dot.
    EXPECT_TRUE(none.ConvToDot(0, 0, 3, 2));
    EXPECT_TRUE(none.dots.empty());
}

}  // namespace
}  // namespace qmtrace
