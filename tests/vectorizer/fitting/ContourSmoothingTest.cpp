// The raster-mode smoothing of traced outlines, on chains whose result can be worked out by hand,
// and the contour records it writes.
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "vectorizer/VectorizerState.h"
#include "vectorizer/fitting/ContourSmoothing.h"

namespace qmtrace {
namespace {

// The smoothing functions take raw arrays and change the point count in place, so the arrays are
// kept longer than the chain. Only the first n entries are points. The spare room matters because
// a result can be longer than its input: a one-point chain comes back as two points.
struct Chain {
    std::vector<int32_t> x, y;

    Chain(std::initializer_list<POINT> points, size_t room = 64) {
        for (const POINT p : points) {
            x.push_back(p.x);
            y.push_back(p.y);
        }
        n = static_cast<int>(x.size());
        // The count is taken before this, so the padding zeros are not points. The maximum keeps a
        // list longer than the room whole.
        x.resize(std::max(room, x.size()));
        y.resize(std::max(room, y.size()));
    }
    std::vector<POINT> Points() const {
        std::vector<POINT> points;
        for (int i = 0; i < n; ++i) points.push_back({x[i], y[i]});
        return points;
    }
    int n;
};

// The corners of a traced square outline, every pixel corner on its sides.
Chain TracedSquare(int left, int top, int side) {
    Chain chain({});
    auto add = [&](int x, int y) {
        chain.x[chain.n] = x;
        chain.y[chain.n] = y;
        ++chain.n;
    };
    // The lambda writes by index and never grows the arrays, so they need their full size before
    // the first call. The outline takes 4 * side + 1 entries: for side 12, 49 of the 104 allotted.
    chain.x.resize(8 * side + 8);
    chain.y.resize(8 * side + 8);
    for (int i = 0; i < side; ++i) add(left + i, top);
    for (int i = 0; i < side; ++i) add(left + side, top + i);
    for (int i = 0; i < side; ++i) add(left + side - i, top + side);
    for (int i = 0; i < side; ++i) add(left, top + side - i);
    // The start corner is stored again because the outline is closed by an equal last point, not
    // by a flag.
    add(left, top);
    return chain;
}

TEST(ContourSmoothingTest, AOnePointChainLeavesEveryPipelineAsTwoEqualPoints) {
    for (int type = 1; type <= 5; ++type) {
        Chain chain({{7, 9}});
        SmoothChain(type, chain.n, chain.x.data(), chain.y.data());
        EXPECT_EQ(chain.Points(), (std::vector<POINT>{{7, 9}, {7, 9}})) << type;
    }
}

TEST(ContourSmoothingTest, MidpointsAndCollinearPointsGoButCornersStay) {
    Chain straight({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    SmoothChain(1, straight.n, straight.x.data(), straight.y.data());
    EXPECT_EQ(straight.Points(), (std::vector<POINT>{{0, 0}, {3, 0}}));
    for (int type = 1; type <= 5; ++type) {
        Chain l({{0, 0}, {5, 0}, {5, 5}});
        SmoothChain(type, l.n, l.x.data(), l.y.data());
        EXPECT_EQ(l.Points(), (std::vector<POINT>{{0, 0}, {5, 0}, {5, 5}})) << type;
    }
    // The point (1, 0) is on the line from (0, 0) to (3, 0) but not halfway, so a test for exact
    // midpoints would miss it. The collinear step is called directly to show that it needs no even
    // spacing.
    Chain uneven({{0, 0}, {1, 0}, {3, 0}, {3, 4}});
    RemoveCollinearPoints(uneven.n, uneven.x.data(), uneven.y.data());
    EXPECT_EQ(uneven.Points(), (std::vector<POINT>{{0, 0}, {3, 0}, {3, 4}}));
}

TEST(ContourSmoothingTest, ATracedSquareKeepsItsCornersAndItsArea) {
    for (int type = 1; type <= 5; ++type) {
        Chain square = TracedSquare(10, 20, 12);
        // The area must be read first, since smoothing overwrites the same arrays. Comparing the
        // signed value also shows that the direction of travel is kept.
        const int64_t area = SignedArea2(square.n, square.x.data(), square.y.data());
        SmoothChain(type, square.n, square.x.data(), square.y.data());
        EXPECT_EQ(square.Points(),
                  (std::vector<POINT>{{10, 20}, {22, 20}, {22, 32}, {10, 32}, {10, 20}}))
            << type;
        EXPECT_EQ(SignedArea2(square.n, square.x.data(), square.y.data()), area) << type;
    }
}

TEST(ContourSmoothingTest, ShortChainsPassTheLongChainStepsUnchanged) {
    const Chain seven({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}});
    Chain chain = seven;
    SmoothStairCorners(chain.n, chain.x.data(), chain.y.data());
    EXPECT_EQ(chain.Points(), seven.Points());
    const Chain eight({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {3, 2}, {3, 3}, {4, 3}});
    // Assigning the whole struct replaces the arrays and the count together, so nothing is left
    // from the seven-point case. The two steps after it can share this chain because the first is
    // checked to change nothing.
    chain = eight;
    RemoveStepBumps(chain.n, chain.x.data(), chain.y.data(), StairThresholds());
    EXPECT_EQ(chain.Points(), eight.Points());
    CutStairSteps(chain.n, chain.x.data(), chain.y.data());
    EXPECT_EQ(chain.Points(), eight.Points());
}

TEST(ContourSmoothingTest, AStaircaseOfSingleStepsBecomesFewerPointsOnItsDiagonal) {
    // A closed staircase triangle: single steps from (0, 0) down to (8, 8), back along the axes.
    Chain chain({});
    chain.x.resize(64);
    chain.y.resize(64);
    chain.n = 0;
    auto add = [&](int x, int y) {
        chain.x[chain.n] = x;
        chain.y[chain.n] = y;
        ++chain.n;
    };
    // Each pass adds a point with x - y = 0 and one with x - y = 1, from (0, 0), (1, 0) up to (7,
    // 7), (8, 7). With the three closing points that makes 19.
    for (int i = 0; i < 8; ++i) {
        add(i, i);
        add(i + 1, i);
    }
    add(8, 8);
    add(0, 8);
    add(0, 0);
    const int before = chain.n;
    SmoothChain(2, chain.n, chain.x.data(), chain.y.data());
    EXPECT_LT(chain.n, before);
    for (int i = 0; i < chain.n; ++i) {
        const int x = chain.x[i], y = chain.y[i];
        // Single steps lie in the band where x - y is 0 or 1, so smoothed points must stay there.
        // Points on the two straight sides, x = 0 and y = 8, are exempt.
        const bool onDiagonal = x - y >= 0 && x - y <= 1;
        EXPECT_TRUE(onDiagonal || x == 0 || y == 8) << x << "," << y;
    }
}

TEST(ContourSmoothingTest, TheRecordGivesTheOrientationByTheSignedArea) {
    // The writer is given only a file and a chain, so the raster type goes in through the global
    // options. They return to their defaults at the end of the test.
    g_VectOptions.rasterType = 1;
    g_nVectError = 0;
    for (bool reversed : {false, true}) {
        Chain square({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}});
        // The same corners in the opposite order give an area of opposite sign, which the first
        // byte reports as 1 instead of 0.
        if (reversed) square = Chain({{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}});
        FILE* file = std::tmpfile();
        WriteSmoothedContour(file, square.n, square.x.data(), square.y.data());
        // A stream open for both must be repositioned between writing and reading.
        std::rewind(file);
        EXPECT_EQ(std::fgetc(file), reversed ? 1 : 0);
        // Five points take ten words, so the closing pair of -1 falls at indexes 10 and 11.
        int32_t words[12] = {};
        ASSERT_EQ(std::fread(words, 4, 12, file), 12u);
        EXPECT_EQ(words[10], -1);
        EXPECT_EQ(words[11], -1);
        std::fclose(file);
    }
    g_VectOptions = VectOptions();
}

TEST(ContourSmoothingTest, TypesBeyondFiveLeaveTheChainAlone) {
    // Type 1 cuts this same chain to two points, so an unchanged result means that type 6 ran no
    // such step.
    const Chain input({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    Chain chain = input;
    SmoothChain(6, chain.n, chain.x.data(), chain.y.data());
    EXPECT_EQ(chain.Points(), input.Points());
}

TEST(ContourSmoothingTest, LineAtCoordinateReadsTheLineAtXOrY) {
    EXPECT_DOUBLE_EQ(LineAtCoordinate(0, 5.0, 0, 0, 10, 10), 5.0);
    // At x = 4 the line to (10, 5) has y = 4 * 5 / 10 = 2, while y = 4 would give x = 8. The
    // unequal slope tells the two readings apart; on the diagonal above both give 5.
    EXPECT_DOUBLE_EQ(LineAtCoordinate(1, 4.0, 0, 0, 10, 5), 2.0);
}

}  // namespace
}  // namespace qmtrace
