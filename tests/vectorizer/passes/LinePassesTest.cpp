/*
 * Checks the passes that work on finished lines: deleting repeated lines, building the output
 * table, straightening, and grouping. Each test builds a PassRun, which points the global tables
 * at its own buffers, adds traced lines, sets the options it needs, runs a pass and reads the
 * tables back. Grouping needs two passes in order, since SplitChainsIntoLines fills the output
 * table that OutputResultChains then works on. Traced lines are numbered from 1, output lines from
 * 0.
 */
#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/passes/PassRun.h"

namespace qmtrace {
namespace {

using Points = std::vector<POINT>;

TEST(OverlapDeletionTest, KeepsTheFirstOfRepeatedTwoPointLines) {
    PassRun run;
    g_VectOptions.overlapLineDelete = 1;
    const int first = run.AddLine({{5, 5}, {9, 9}});
    // The same segment drawn backwards counts as a repeat, so direction does not matter.
    const int reversed = run.AddLine({{9, 9}, {5, 5}});
    const int same = run.AddLine({{5, 5}, {9, 9}});
    // Shares both ends with the first line but bends at (7,6), so it is a different line and has
    // to stay.
    const int threePoints = run.AddLine({{5, 5}, {7, 6}, {9, 9}});
    const int other = run.AddLine({{5, 5}, {9, 8}});
    DeleteOverlapTwoPointLines();
    EXPECT_EQ(g_nVectError, 0);
    // A start node of -2 marks a line as deleted; its points stay in the tables.
    EXPECT_NE(g_ChainStartNode[first], -2);
    EXPECT_EQ(g_ChainStartNode[reversed], -2);
    EXPECT_EQ(g_ChainStartNode[same], -2);
    EXPECT_NE(g_ChainStartNode[threePoints], -2);
    EXPECT_NE(g_ChainStartNode[other], -2);
}

TEST(OverlapDeletionTest, DoesNothingWithTheOptionOff) {
    PassRun run;
    run.AddLine({{5, 5}, {9, 9}});
    const int repeated = run.AddLine({{5, 5}, {9, 9}});
    DeleteOverlapTwoPointLines();
    EXPECT_NE(g_ChainStartNode[repeated], -2);
}

TEST(OutputLineTableTest, SkipsRemovedAndSinglePixelLines) {
    PassRun run;
    run.AddLine({{1, 1}});
    // Three points on one pixel have no extent, so this is skipped just like the single point
    // above.
    run.AddLine({{3, 3}, {3, 3}, {3, 3}});
    const int removed = run.AddLine({{0, 0}, {5, 0}});
    g_ChainStartNode[removed] = -2;
    run.AddLine({{0, 0}, {5, 0}, {5, 5}});
    SplitChainsIntoLines();
    EXPECT_EQ(run.OutputLines(), (std::vector<Points>{{{0, 0}, {5, 0}, {5, 5}}}));

    Vect_P para{};
    // With both fields at 1 the count rises from one to two. The block is a local, and the
    // destructor of run clears the pointer to it.
    para.nPointLineA = para.nPointLineB = 1;
    g_pVectPara = &para;
    SplitChainsIntoLines();
    EXPECT_EQ(g_nOutputLineCount, 2);
}

TEST(OutputLineTableTest, MarksThickAndSpecialLines) {
    PassRun run;
    g_bPixelSearch = true;
    run.AddLine({{0, 0}, {9, 0}});
    const int thick = run.AddLine({{0, 5}, {9, 5}});
    g_ChainPixelFlag[thick >> 3] |= static_cast<BYTE>(0x80 >> (thick & 7));
    const int special = run.AddLine({{0, 9}, {9, 9}});
    g_PointKind[g_ChainStart[special]] |= 64;
    SplitChainsIntoLines();
    ASSERT_EQ(g_nOutputLineCount, 3);
    EXPECT_EQ(g_LineFlag[0], 0);
    EXPECT_EQ(g_LineFlag[1], 2);
    EXPECT_EQ(g_LineFlag[2], 4);
}

TEST(StraighteningTest, MovesFreeEndsOntoTheAxis) {
    struct Case {
        int startNode;
        int endNode;
        Points expected;
    };
    // An end at a node must not move, or it would leave the other lines there. The segment rises 3
    // pixels over 200, about 0.86 degrees and so within the limit of 2. With both ends free it
    // goes to the middle, (100 + 103) / 2 = 101 in whole pixels; with one end at a node it takes
    // that end's y; with two it stays tilted.
    const Case cases[] = {
        {-1, -1, {{10, 101}, {210, 101}}},
        {1, -1, {{10, 100}, {210, 100}}},
        {-1, 1, {{10, 103}, {210, 103}}},
        {1, 1, {{10, 100}, {210, 103}}},
    };
    for (const Case& c : cases) {
        PassRun run;
        g_VectDerived.straightenAngle = 2.0;
        g_VectDerived.straightenLength = 20;
        const int line = run.AddLine({{10, 100}, {210, 103}}, c.startNode, c.endNode);
        StraightenLines();
        EXPECT_EQ(run.LinePoints(line), c.expected) << c.startNode << " " << c.endNode;
    }
}

TEST(StraighteningTest, LeavesShortAndSplitSegments) {
    PassRun run;
    g_VectDerived.straightenAngle = 2.0;
    g_VectDerived.straightenLength = 20;
    // Its segments are 15 and 1 pixels long, both below the straightening length of 20.
    const int shortLine = run.AddLine({{0, 0}, {15, 0}, {15, 1}});
    const int split = run.AddLine({{0, 50}, {200, 52}});
    // The tilt of 2 pixels over 200 is within the angle limit and the length is ample, so the kind
    // 4 on the second point is what keeps this segment as it is.
    g_PointKind[g_ChainStart[split] + 1] = 4;
    StraightenLines();
    EXPECT_EQ(run.LinePoints(shortLine), (Points{{0, 0}, {15, 0}, {15, 1}}));
    EXPECT_EQ(run.LinePoints(split), (Points{{0, 50}, {200, 52}}));
}

// Output lines from traced lines, grouped.
std::vector<Points> Grouped(PassRun& run, int grouping) {
    g_VectOptions.groupingType = grouping;
    // Must come first: it fills the output table from the traced lines, and the grouping pass then
    // rewrites that table.
    SplitChainsIntoLines();
    OutputResultChains();
    EXPECT_EQ(g_nVectError, 0);
    return run.OutputLines();
}

TEST(LineGroupingTest, JoinsTwoLinesThatEndOnOnePixel) {
    PassRun run;
    run.AddLine({{0, 0}, {10, 0}});
    // Runs towards the shared pixel, so it has to be reversed when it is appended; (10,0) then
    // appears once in the result.
    run.AddLine({{20, 5}, {10, 0}});
    EXPECT_EQ(Grouped(run, 1), (std::vector<Points>{{{0, 0}, {10, 0}, {20, 5}}}));
}

TEST(LineGroupingTest, PairsTheStraightArmsOfACross) {
    PassRun run;
    run.AddLine({{10, 10}, {0, 10}});
    run.AddLine({{10, 10}, {10, 0}});
    run.AddLine({{10, 10}, {20, 10}});
    run.AddLine({{10, 10}, {10, 20}});
    // Four ends meet at (10,10). Type 2 pairs the arms that continue each other straight on, so
    // the first arm is written reversed, from (0,10) through the centre to (20,10).
    EXPECT_EQ(Grouped(run, 2),
              (std::vector<Points>{{{0, 10}, {10, 10}, {20, 10}}, {{10, 0}, {10, 10}, {10, 20}}}));
    // Takes over the global tables while the first run still exists. That run must not be used
    // after this point, since its results are no longer what the globals lead to.
    PassRun again;
    again.AddLine({{10, 10}, {0, 10}});
    again.AddLine({{10, 10}, {10, 0}});
    again.AddLine({{10, 10}, {20, 10}});
    again.AddLine({{10, 10}, {10, 20}});
    EXPECT_EQ(Grouped(again, 1).size(), 4u);
}

TEST(LineGroupingTest, WritesALoopFromItsFirstLine) {
    PassRun run;
    run.AddLine({{0, 0}, {10, 0}});
    run.AddLine({{10, 0}, {5, 8}});
    run.AddLine({{5, 8}, {0, 0}});
    // The first point is repeated at the end, which is how a closed line shows in the output.
    EXPECT_EQ(Grouped(run, 2), (std::vector<Points>{{{0, 0}, {10, 0}, {5, 8}, {0, 0}}}));
}

TEST(LineGroupingTest, NeverJoinsThickWithThin) {
    PassRun run;
    g_bPixelSearch = true;
    run.AddLine({{0, 0}, {10, 0}});
    const int thick = run.AddLine({{10, 0}, {20, 0}});
    // The lines meet end to start on one straight axis, so the differing thick bit is the only
    // thing that keeps them apart.
    g_ChainPixelFlag[thick >> 3] |= static_cast<BYTE>(0x80 >> (thick & 7));
    EXPECT_EQ(Grouped(run, 2).size(), 2u);
}

TEST(LineGroupingTest, JoinsNothingWhereNineEndsMeet) {
    PassRun run;
    // The far ends differ in y by 3 from one line to the next, so (50,50) is the only pixel where
    // ends meet.
    for (int i = 0; i < 9; ++i) run.AddLine({{50, 50}, {50 + (i % 3) * 7 - 7, 50 + i * 3 - 20}});
    EXPECT_EQ(Grouped(run, 2).size(), 9u);
}

TEST(LineGroupingTest, OtherTypesOnlyRenumberAndDropRepeatedPoints) {
    PassRun run;
    run.AddLine({{0, 0}, {10, 0}, {10, 0}, {10, 5}});
    run.AddLine({{10, 5}, {20, 5}});
    EXPECT_EQ(Grouped(run, 3),
              (std::vector<Points>{{{0, 0}, {10, 0}, {10, 5}}, {{10, 5}, {20, 5}}}));
    // AddLine stores the first point at index 1; the rewritten table starts at index 0.
    EXPECT_EQ(g_LineStart[0], 0);
}

// The undirected segments of nonzero length of a set of polylines, sorted.
std::vector<std::pair<POINT, POINT>> Segments(const std::vector<Points>& lines) {
    // Grouping may reverse, join and reorder lines and drop repeated points. Undirected segments
    // without the zero-length ones are what has to survive all that. Equal segments are kept as
    // separate entries, so losing one of two copies still shows.
    std::vector<std::pair<POINT, POINT>> segments;
    auto before = [](POINT a, POINT b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
    for (const Points& line : lines) {
        for (size_t i = 1; i < line.size(); ++i) {
            POINT a = line[i - 1], b = line[i];
            if (a == b) continue;
            if (before(b, a)) std::swap(a, b);
            segments.push_back({a, b});
        }
    }
    std::sort(segments.begin(), segments.end(), [&](const auto& p, const auto& q) {
        return before(p.first, q.first) || (p.first == q.first && before(p.second, q.second));
    });
    return segments;
}

TEST(LineGroupingTest, KeepsEverySegment) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        for (int grouping : {1, 2}) {
            PassRun run;
            std::mt19937 random(seed);
            // Seven values per axis give only 49 positions for the ends of 30 lines, so shared
            // ends, crowded nodes and repeated points turn up often.
            std::uniform_int_distribution<int> coordinate(0, 6), length(2, 4);
            std::vector<Points> traced;
            for (int line = 0; line < 30; ++line) {
                Points points;
                for (int i = length(random); i > 0; --i) {
                    points.push_back({coordinate(random) * 5, coordinate(random) * 5});
                }
                traced.push_back(points);
                run.AddLine(points);
            }
            EXPECT_EQ(Segments(Grouped(run, grouping)), Segments(traced)) << seed;
        }
    }
}

// Kept buffers hold the bits of the run before: two lines joined end to end at output line 4096,
// after 4096 lines that set no bit, must not reverse the same two joined end to start.
TEST(LineGroupingTest, ARetainingRunIsNotTurnedByTheBitsOfTheRunBefore) {
    g_bRetainMemory = true;
    auto joined = [](bool endToEnd) {
        PassRun run(5000);
        for (int i = 0; i < 4096; ++i) run.AddLine({{100, 2 * i}, {102, 2 * i}});
        run.AddLine({{0, 1000}, {10, 1000}});
        if (endToEnd) {
            run.AddLine({{20, 1000}, {10, 1000}});
        } else {
            run.AddLine({{10, 1000}, {20, 1000}});
        }
        const std::vector<Points> lines = Grouped(run, 1);
        EXPECT_EQ(lines.size(), 4097u);
        return lines.back();
    };
    // The order matters: the first call needs a reversal and leaves its bit behind, the second
    // needs none and would come out turned if that bit were still read.
    EXPECT_EQ(joined(true), (Points{{0, 1000}, {10, 1000}, {20, 1000}}));
    EXPECT_EQ(joined(false), (Points{{0, 1000}, {10, 1000}, {20, 1000}}));
    g_bRetainMemory = false;
    FreeResultOutputBuffers();
}

}  // namespace
}  // namespace qmtrace
