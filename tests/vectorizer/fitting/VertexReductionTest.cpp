/*
 * Runs ReducePoints over short integer chains and checks which vertices survive, then checks the
 * two measures SignedSquaredCosine and LineDistance2 on values that can be worked out by hand.
 * Chain collects the points and reduces them in place. The tests start from Preset and overwrite
 * the thresholds they are about.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Numeric.h"
#include "platform/Types.h"
#include "vectorizer/fitting/VertexReduction.h"

namespace qmtrace {
namespace {

struct Chain {
    std::vector<int32_t> x;
    std::vector<int32_t> y;

    void Add(int px, int py) {
        x.push_back(px);
        y.push_back(py);
    }
    // Works on x and y themselves and shortens only n, so both vectors keep their old length and
    // hold leftovers behind the result. Call it once per chain, and copy the chain first if the
    // input is needed later.
    std::vector<POINT> Reduced(const ReductionThresholds& t) {
        int n = static_cast<int>(x.size());
        ReducePoints(n, x.data(), y.data(), t);
        std::vector<POINT> out;
        for (int i = 0; i < n; ++i) out.push_back({x[i], y[i]});
        return out;
    }
};

// The contour preset of raster_accuracy 1.
ReductionThresholds Preset() {
    ReductionThresholds t;
    const double c160 = std::cos(160 * kRadiansPerDegree);
    const double c140 = std::cos(140 * kRadiansPerDegree);
    // The cosine is squared but keeps its sign, so a straight vertex gives -1. 160 degrees gives
    // about -0.883 and 140 degrees about -0.587.
    t.c1 = -c160 * c160;
    t.c2 = -c140 * c140;
    // Distances are compared as squares: 0.3 pixel becomes 0.09 and 0.6 pixel becomes 0.36. dr is
    // a square already, so its 0.3 allows about 0.55 pixel.
    t.d1 = 0.3 * 0.3;
    t.d2 = 0.6 * 0.6;
    t.dr = 0.3;
    return t;
}

TEST(ReducePointsTest, StraightRunKeepsItsEnds) {
    Chain chain;
    for (int x = 0; x <= 30; ++x) chain.Add(x, 2 * x);
    chain.Add(30, 60);  // a repeated point goes first
    const std::vector<POINT> out = chain.Reduced(Preset());
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], (POINT{0, 0}));
    EXPECT_EQ(out[1], (POINT{30, 60}));
}

TEST(ReducePointsTest, ClosedSquareKeepsItsCornersAndItsClosingPoint) {
    Chain chain;
    for (int x = 0; x < 10; ++x) chain.Add(x, 0);
    for (int y = 0; y < 10; ++y) chain.Add(10, y);
    for (int x = 10; x > 0; --x) chain.Add(x, 10);
    for (int y = 10; y >= 0; --y) chain.Add(0, y);
    const std::vector<POINT> out = chain.Reduced(Preset());
    // The 41 points begin and end at (0, 0). Four corners and the repeated start make 5.
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out.front(), out.back());
    for (const POINT& p : out) {
        EXPECT_TRUE((p.x == 0 || p.x == 10) && (p.y == 0 || p.y == 10)) << p.x << ", " << p.y;
    }
}

TEST(ReducePointsTest, DenseArcKeepsItsShapeWithinTheTolerance) {
    Chain chain;
    for (int k = 0; k <= 90; ++k) {
        const double a = k * kRadiansPerDegree;
        chain.Add(RoundToInt(200 * std::cos(a)), RoundToInt(200 * std::sin(a)));
    }
    // Kept because Reduced overwrites the chain, and the check below needs every original point.
    const Chain input = chain;
    ReductionThresholds t = Preset();
    t.d1 = t.d2 = 4.0;  // drops nearly every point by the rule
    t.dr = 2.0;         // and the walk puts back what strays more than this (squared)
    const std::vector<POINT> out = chain.Reduced(t);
    ASSERT_GT(out.size(), 2u);
    ASSERT_LT(out.size(), input.x.size());
    // Every input point lies within sqrt(Dr) of the reduced polyline.
    for (size_t i = 0; i < input.x.size(); ++i) {
        double best = 1e9;
        for (size_t s = 0; s + 1 < out.size(); ++s) {
            const double ax = out[s].x, ay = out[s].y;
            const double dx = out[s + 1].x - ax, dy = out[s + 1].y - ay;
            double u = ((input.x[i] - ax) * dx + (input.y[i] - ay) * dy) / (dx * dx + dy * dy);
            // Clamping measures to the segment and not to its endless line, so a point beyond an
            // end gets its distance to that end.
            u = std::clamp(u, 0.0, 1.0);
            best = std::min(best, std::hypot(input.x[i] - ax - u * dx, input.y[i] - ay - u * dy));
        }
        EXPECT_LE(best, std::sqrt(2.0) + 1e-9) << i;
    }
}

TEST(ReducePointsTest, ProgressiveRuleKeepsABendBeforeALongStep) {
    // P1 bends by about 35 degrees and turns the other way than P2; it stays only while P2 lies
    // 5 pixels or more away.
    ReductionThresholds t = Preset();
    t.progressive = true;
    // 100 is 10 pixels squared, more than P1 strays from the line of its neighbours in either
    // chain. What decides is the distance from P1 to P2: 10 pixels in the first chain, about 3.6
    // in the second.
    t.d1 = t.d2 = 100;
    Chain far;
    far.Add(0, 0);
    far.Add(10, 0);
    far.Add(18, 6);
    far.Add(28, 6);
    const std::vector<POINT> kept = far.Reduced(t);
    EXPECT_NE(std::find(kept.begin(), kept.end(), POINT{10, 0}), kept.end());

    Chain near;
    near.Add(0, 0);
    near.Add(10, 0);
    near.Add(13, 2);
    near.Add(20, 2);
    const std::vector<POINT> dropped = near.Reduced(t);
    EXPECT_EQ(std::find(dropped.begin(), dropped.end(), POINT{10, 0}), dropped.end());
}

TEST(VertexMeasuresTest, CosineAndDistance) {
    EXPECT_DOUBLE_EQ(SignedSquaredCosine(0, 0, -3, 0, 5, 0), -1.0);
    EXPECT_DOUBLE_EQ(SignedSquaredCosine(0, 0, -3, 0, 0, 5), 0.0);
    // A missing arm counts as a straight vertex, and no division by its zero length takes place.
    EXPECT_DOUBLE_EQ(SignedSquaredCosine(0, 0, 0, 0, 0, 5), -1.0);  // no arm
    EXPECT_DOUBLE_EQ(LineDistance2(3, 4, 0, 0, 10, 0), 16.0);
    // Both points that should give the line are the same, so there is no direction to measure
    // from, and the result is 0.
    EXPECT_DOUBLE_EQ(LineDistance2(3, 4, 1, 1, 1, 1), 0.0);
}

}  // namespace
}  // namespace qmtrace
