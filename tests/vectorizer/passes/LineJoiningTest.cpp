/*
 * Checks where line ends that share a node are brought together, first on the position estimate
 * alone and then through the whole joining pass. The estimate tests pass their ends and limits
 * directly and need no global state. The pass tests build a PassRun, set the derived lengths, add
 * lines and nodes, call JoinLineEnds, and then read the changed tables. The lengths have to be set
 * in each of these tests, because the destructor of PassRun puts them back to their defaults.
 */
#include <gtest/gtest.h>

#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/passes/NodeEstimate.h"
#include "vectorizer/passes/PassRun.h"

namespace qmtrace {
namespace {

using Points = std::vector<POINT>;

// The derived lengths of a run at sharpening level 3 and resolution factor 1.
void SetDerivedLengths() {
    VectDerived& d = g_VectDerived;
    d.sharpenDistance = 14.8;
    d.endSnapDistance = 1.17;
    d.minNodeDistance = 1;
    d.collapseLength = 7.2;
    d.cornerArm = 4;
    d.spurRatio = 0.5;
    d.spurLength = 0;
}

TEST(NodeEstimateTest, PlacesACornerWhereTwoEndsWouldMeet) {
    // The first line runs along y = 50 and stops at x = 48, the second along x = 50 and stops at y
    // = 52. Extended, they cross at (50, 50), which neither of them reaches.
    const NodeEnd ends[] = {{1, {48, 50}, {10, 50}}, {2, {50, 52}, {50, 90}}};
    const NodeEstimate estimate = EstimateNodePosition(ends, {14.8, 1.17, false});
    EXPECT_TRUE(estimate.found);
    EXPECT_EQ(estimate.position, (POINT{50, 50}));
}

TEST(NodeEstimateTest, JoinsTheTwoSidesOfAGapInstead) {
    // Both ends lie on y = 50 and face each other across 4 pixels. Lines on one axis have no
    // single crossing, so the answer is to join the ends, not a position.
    const NodeEnd ends[] = {{1, {40, 50}, {10, 50}}, {2, {44, 50}, {90, 50}}};
    const NodeEstimate estimate = EstimateNodePosition(ends, {14.8, 1.17, false});
    EXPECT_FALSE(estimate.found);
    EXPECT_TRUE(estimate.joinEnds);
}

TEST(NodeEstimateTest, PutsATJunctionAtTheFootOfItsStem) {
    const NodeEnd ends[] = {
        {1, {47, 50}, {10, 50}}, {2, {53, 50}, {90, 50}}, {3, {50, 54}, {50, 90}}};
    const NodeEstimate estimate = EstimateThreeEndNode(ends);
    EXPECT_TRUE(estimate.found);
    EXPECT_EQ(estimate.position, (POINT{50, 50}));
    EXPECT_EQ(EstimateNodePosition(ends, {14.8, 1.17, true}).position, (POINT{50, 50}));
}

TEST(LineJoiningTest, MovesTheEndsOfATJunctionOntoIt) {
    PassRun run;
    SetDerivedLengths();
    const int left = run.AddLine({{10, 50}, {48, 50}}, -1, 1);
    const int right = run.AddLine({{52, 50}, {90, 50}}, 1, -1);
    const int stem = run.AddLine({{50, 52}, {50, 90}}, 1, -1);
    // The stored node is one pixel off in both directions. The expected ends at (50, 50) therefore
    // come from the lines themselves, not from this position.
    run.SetNode(1, {49, 51});
    JoinLineEnds();
    EXPECT_EQ(g_nVectError, 0);
    EXPECT_EQ(g_nChainCount, 3);
    EXPECT_EQ(run.LinePoints(left), (Points{{10, 50}, {50, 50}}));
    EXPECT_EQ(run.LinePoints(right), (Points{{50, 50}, {90, 50}}));
    EXPECT_EQ(run.LinePoints(stem), (Points{{50, 50}, {50, 90}}));
}

TEST(LineJoiningTest, ConnectsAnEndThatPointsAwayFromItsNode) {
    PassRun run;
    SetDerivedLengths();
    run.AddLine({{10, 50}, {50, 50}}, -1, 1);
    run.SetNode(1, {50, 60}, 20000);  // a node word above the limit keeps the position
    JoinLineEnds();
    EXPECT_EQ(g_nVectError, 0);
    ASSERT_EQ(g_nChainCount, 2);
    EXPECT_EQ(run.LinePoints(2), (Points{{50, 60}, {50, 50}}));
    EXPECT_EQ(g_ChainStartNode[2], -1);
    EXPECT_EQ(g_ChainEndNode[2], -1);
}

TEST(LineJoiningTest, GivesUpOnSixtyEndsAtOneNode) {
    PassRun run;
    SetDerivedLengths();
    // All sixty lines start at node 1; the other ends are free (-1) and take no part in the node.
    for (int i = 0; i < 60; ++i) run.AddLine({{100, 100}, {100 + i, 160}}, 1, -1);
    JoinLineEnds();
    EXPECT_EQ(g_nVectError, 12);
}

}  // namespace
}  // namespace qmtrace
