/*
 * Checks how a pixel chain turns into a short polyline, from the angle measure and the derived
 * thresholds up to whole lines. Most cases draw a chain, pass it with a line record through
 * Approximate, and look at the points and kinds that come back. The flags of the record decide
 * whether the ends are trimmed, and the thresholds decide where corners, chords and splits fall.
 * The last two cases cover a full output and random chains under unusual settings.
 */
#include <random>

#include <gtest/gtest.h>

#include "vectorizer/fitting/FittingTestSupport.h"

namespace qmtrace {
namespace {

// The first argument is the vertex and the others are the ends of its arms. Only the angle counts,
// not the arm lengths: arms of 10 and 5 folded together still give the full 20000. Squaring loses
// the sign of the cosine, so it is put back. In the 120 degree case the arms are not quite equal,
// and 5000.2 rounds to 5000.
TEST(CornerValueTest, FollowsTheSignedSquaredCosine) {
    EXPECT_EQ(CornerValue({0, 0}, {-10, 0}, {10, 0}), -20000);  // straight
    EXPECT_EQ(CornerValue({0, 0}, {-10, 0}, {0, 10}), 0);       // right angle
    EXPECT_EQ(CornerValue({0, 0}, {10, 0}, {5, 0}), 20000);     // folded back
    EXPECT_EQ(CornerValue({0, 0}, {0, 0}, {5, 0}), 0);          // an arm of no length
    // 120 degrees: cos = -0.5, so -20000 x 0.25.
    EXPECT_EQ(CornerValue({0, 0}, {-2000, 0}, {1000, 1732}), -5000);
}

TEST(DeriveFitThresholdsTest, GivesTheDefaultLengths) {
    const FitThresholds t = DefaultThresholds();  // s = 0.9, r = 1
    EXPECT_EQ(t.baseTrim, 4);
    EXPECT_EQ(t.junctionTrim, 4);
    EXPECT_EQ(t.endArm, 4);
    EXPECT_EQ(t.cornerArm, 4);
    EXPECT_EQ(t.endChordOffset, 8);
    EXPECT_EQ(t.cornerWindow, 3);
    EXPECT_EQ(t.untrimmedLength, 16);
    EXPECT_NEAR(t.sharpenReach, 14.8, 1e-3);
    EXPECT_EQ(t.maxChordSpan, 32000);
    EXPECT_EQ(t.maxTolerance2, 2);  // 1.1 pixels, squared and rounded, but at least 2

    FitSettings off;
    // With sharpening off, the junction trim falls from 4 points to 1.
    off.sharpLevel = 0;
    off.chordSpanClass = 99;  // beyond the table: its nearest row
    // A negative count of kept ends is raised to 0.
    off.smoothKeepEnds = -3;
    const FitThresholds u = DeriveFitThresholds(off);
    EXPECT_EQ(u.junctionTrim, 1);
    EXPECT_EQ(u.maxChordSpan, 32000);
    EXPECT_EQ(u.smoothKeepEnds, 0);
}

TEST(LineApproximationTest, StraightLineGivesItsTwoEnds) {
    // The line has 100 points, well above the 16 that escape trimming, so its exact ends come from
    // the free flags and not from its length.
    const Approximation a = Approximate(PixelChain({{3, 7}, {102, 7}}), FreeLine());
    ASSERT_EQ(a.error, 0);
    ASSERT_EQ(a.points.size(), 2u);
    EXPECT_EQ(a.points[0], (CPoint{3, 7}));
    EXPECT_EQ(a.points[1], (CPoint{102, 7}));
    EXPECT_EQ(a.kinds[0], LineFlag::BothFree);
    EXPECT_EQ(a.kinds[1], PointKind::ChordEnd);
}

TEST(LineApproximationTest, RightAngleIsSharpenedToTheArmsMeetingPoint) {
    const Approximation a = Approximate(PixelChain({{0, 0}, {49, 0}, {49, 49}}), FreeLine());
    ASSERT_EQ(a.points.size(), 3u);
    EXPECT_EQ(a.points[0], (CPoint{0, 0}));
    EXPECT_EQ(a.points[1], (CPoint{49, 0}));
    EXPECT_EQ(a.points[2], (CPoint{49, 49}));
}

TEST(LineApproximationTest, ObtuseCornerIsCutButGentleArcIsNot) {
    // Arms meeting at 120 degrees: a corner.
    const Approximation bend = Approximate(PixelChain({{0, 0}, {60, 0}, {90, 52}}), FreeLine());
    ASSERT_EQ(bend.points.size(), 3u);
    // Pixel arms at this slope are rounded, so their meeting point is held to within 2 pixels of
    // the drawn corner instead of matching it.
    EXPECT_LE(std::hypot(bend.points[1].x - 60.0, bend.points[1].y), 2.0);

    // A quarter circle bends by about 4 degrees over the corner arm: chords only, no corner.
    const std::vector<CPoint> arc = ArcChain(0, 0, 150, 0, 90);
    const Approximation fitted = Approximate(arc, FreeLine());
    ASSERT_EQ(fitted.error, 0);
    EXPECT_GT(fitted.points.size(), 3u);
    // The start point is left out because its kind holds the flags of the line, not a vertex kind.
    for (size_t i = 1; i < fitted.kinds.size(); ++i) {
        // The split mark is a separate bit, so it is masked off before the base kind is compared
        // and then tested by itself below.
        EXPECT_EQ(fitted.kinds[i] & ~PointKind::AfterSplit, PointKind::SplitVertex) << i;
        // Only the first point that the splitting fit emits carries the mark.
        EXPECT_EQ((fitted.kinds[i] & PointKind::AfterSplit) != 0, i == 1) << i;
    }
}

TEST(LineApproximationTest, BentChainsStayWithinTheToleranceBand) {
    const std::vector<std::vector<CPoint>> chains = {
        ArcChain(200, 200, 120, -30, 200),
        ArcChain(0, 0, 40, 0, 300),
        PixelChain({{0, 0}, {30, 12}, {55, 40}, {60, 90}, {20, 120}, {-30, 100}}),
        PixelChain({{0, 0}, {100, 3}, {200, 0}, {300, 4}}),
    };
    for (size_t c = 0; c < chains.size(); ++c) {
        const Approximation a = Approximate(chains[c], FreeLine());
        ASSERT_EQ(a.error, 0);
        ASSERT_GE(a.points.size(), 2u);
        // Free ends are not trimmed, so the polyline must begin and end on the very first and last
        // pixel.
        EXPECT_EQ(a.points.front(), chains[c].front()) << c;
        EXPECT_EQ(a.points.back(), chains[c].back()) << c;
        // Distances go from each pixel to the polyline. Measured the other way, a bend cut off by
        // a long chord would go unnoticed, because the few output points could all lie on the
        // chain.
        for (const CPoint& p : chains[c]) {
            EXPECT_LE(DistanceToPolyline(p, a.points), 2.5) << c << ": " << p.x << ", " << p.y;
        }
    }
}

TEST(LineApproximationTest, TrimsJunctionEndsButNotFreeOnes) {
    // A default record has neither free flag set. Of the points 0 to 39, four go at each end and 4
    // to 35 remain.
    LineRecord junctions;  // both ends at nodes
    const std::vector<CPoint> chain = PixelChain({{0, 0}, {39, 0}});
    const Approximation trimmed = Approximate(chain, junctions);
    ASSERT_EQ(trimmed.points.size(), 2u);
    EXPECT_EQ(trimmed.points[0], (CPoint{4, 0}));  // T = 4 points go at each end
    EXPECT_EQ(trimmed.points[1], (CPoint{35, 0}));
    EXPECT_EQ(trimmed.kinds[0], 0);

    LineRecord startFree;
    // Each end is judged by its own flag: the start stays at 0 while the end is still cut back to
    // 35.
    startFree.flags = LineFlag::FreeStart;
    const Approximation half = Approximate(chain, startFree);
    EXPECT_EQ(half.points[0], (CPoint{0, 0}));
    EXPECT_EQ(half.points[1], (CPoint{35, 0}));

    LineRecord closed;
    closed.closed = true;
    const Approximation loop = Approximate(chain, closed);
    EXPECT_EQ(loop.points[0], (CPoint{1, 0}));  // Tc = 1 point at each end
    EXPECT_EQ(loop.points[1], (CPoint{38, 0}));
}

TEST(LineApproximationTest, ShortLinesAreNotTrimmed) {
    LineRecord junctions;
    // These 16 points equal the untrimmed length exactly, so the limit itself still counts as
    // short.
    const Approximation sixteen = Approximate(PixelChain({{0, 0}, {15, 0}}), junctions);
    EXPECT_EQ(sixteen.points.front(), (CPoint{0, 0}));
    EXPECT_EQ(sixteen.points.back(), (CPoint{15, 0}));
    // One point more and T = 4 points go at each junction end.
    const Approximation seventeen = Approximate(PixelChain({{0, 0}, {16, 0}}), junctions);
    EXPECT_EQ(seventeen.points.front(), (CPoint{4, 0}));
    EXPECT_EQ(seventeen.points.back(), (CPoint{12, 0}));
}

TEST(LineApproximationTest, LongChordsAreSplitAtTheSpanLimit) {
    FitSettings settings;
    settings.chordSpanClass = 0;  // 500 points
    const FitThresholds t = DeriveFitThresholds(settings);
    std::vector<CPoint> bump;
    // The half wave rises 3 pixels, more than the tolerance of 1.1, so one chord cannot stand for
    // it. Its slope never reaches 0.01, so neighbouring points differ by at most one pixel in y.
    for (int x = 0; x < 1500; ++x) bump.push_back({x, RoundToInt(3 * std::sin(kPi * x / 1500))});
    const Approximation a = Approximate(bump, FreeLine(), t);
    ASSERT_EQ(a.error, 0);
    // The x range of 1499 needs at least three chords of about 500, which means four points.
    ASSERT_GE(a.points.size(), 4u);
    for (size_t i = 1; i < a.points.size(); ++i) {
        EXPECT_LE(a.points[i].x - a.points[i - 1].x, 501) << i;
    }
}

TEST(LineApproximationTest, OnePointGivesTwoEqualPoints) {
    const Approximation a = Approximate({{5, 6}}, FreeLine());
    ASSERT_EQ(a.points.size(), 2u);
    EXPECT_EQ(a.points[0], (CPoint{5, 6}));
    EXPECT_EQ(a.points[1], (CPoint{5, 6}));
}

TEST(LineApproximationTest, FullOutputStopsWithManyData) {
    // The limits passed below are smaller than the line needs, while the arrays are a little
    // larger than those limits.
    std::vector<int32_t> xs(12), ys(12), split(12), outX(4), outY(4), starts(4), nodes(4);
    std::vector<int16_t> corner(12);
    std::vector<BYTE> kinds(4);
    for (int i = 1; i <= 10; ++i) xs[i] = i;
    ApproximationOutput output{
        outX.data(), outY.data(), 0, kinds.data(), starts.data(), nodes.data(), nodes.data(),
        1,           3,           3};
    CLineApproximator approximator(DefaultThresholds(), output, split);
    approximator.ApproximateLine(FreeLine(),
                                 ChainView{xs.data(), ys.data(), 0, corner.data(), 0, 10});
    // A straight free line needs two points, as shown above. Only one is stored before the error
    // is set.
    EXPECT_EQ(approximator.Error(), 4);
    EXPECT_EQ(output.pointCount, 1);
}

// Random pixel walks under extreme settings: wide windows on short lines, tiny resolution
// factors, short chord spans. Nothing may be read outside a chain (the sanitizers watch), and
// every output point stays near the chain.
TEST(LineApproximationTest, RandomWalksUnderExtremeSettings) {
    // The fixed seed and plain remainders give the same walks in each run, so a failing trial can
    // be repeated. The generator is not restarted between variants, so each one gets other walks.
    std::mt19937 random(12345);
    const FitSettings variants[] = {
        {400, 3, 0.9, 5, 0.01, 1.1, 1.0, 1, false, 0},
        {400, 5, 15.0, 0, 0.05, 3.0, 1.0, 1, false, 0},
        {400, 1, 0.35, 7, 0.01, 1.1, 0.05, 0, false, 0},
        {400, 0, 0.1, 2, 0.2, 8.0, 6.0, 1, false, 0},
        {400, 3, 0.9, 5, 0.01, 1.1, 1.0, 1, true, 3},
    };
    for (const FitSettings& settings : variants) {
        const FitThresholds t = DeriveFitThresholds(settings);
        for (int trial = 0; trial < 60; ++trial) {
            std::vector<CPoint> chain{{500, 500}};
            const int n = 1 + static_cast<int>(random() % 400);
            int dx = 1, dy = 0;
            for (int i = 1; i < n; ++i) {
                if (random() % 7 == 0) {
                    dx = static_cast<int>(random() % 3) - 1;
                    dy = static_cast<int>(random() % 3) - 1;
                    // A step of zero would store the same pixel twice in a row, so it becomes a
                    // step to the right. The chain stays 8-connected but may cross itself.
                    if (dx == 0 && dy == 0) dx = 1;
                }
                chain.push_back({chain.back().x + dx, chain.back().y + dy});
            }
            LineRecord line;
            // The product is 0, 16, 32 or 48, so each combination of the two free-end flags
            // occurs. The closed mark is drawn separately and can meet any of them.
            line.flags = static_cast<uint32_t>(random() % 4) * 16;
            line.closed = random() % 5 == 0;
            const Approximation a = Approximate(chain, line, t);
            ASSERT_EQ(a.error, 0);
            ASSERT_GE(a.points.size(), 1u);
            for (const CPoint& p : a.points) {
                double nearest = 1e9;
                for (const CPoint& q : chain)
                    nearest = std::min(nearest, std::hypot(p.x - q.x, p.y - q.y));
                // A sharpened corner is placed where its arms would meet, which can be off the
                // chain, so the bound grows with the reach of the settings under test. The extra 3
                // pixels leave room for fitting and rounding.
                EXPECT_LE(nearest, t.sharpenReach + 3);
            }
        }
    }
}

}  // namespace
}  // namespace qmtrace
