/*
 * Smooths short pixel chains and compares the result either point by point, where the exact output
 * is known, or by bounds on its size and its distance from the ideal line. Each chain goes through
 * a new smoother, whose output is copied out before the smoother is destroyed. The last test
 * leaves the smoother aside and checks the index wrapping of the vertex list directly.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "vectorizer/postprocess/PolylineSmoother.h"

namespace qmtrace {
namespace {

CArrayEx<CVectPointItem> Points(std::initializer_list<CDPoint> points) {
    CArrayEx<CVectPointItem> list;
    for (const CDPoint& p : points) list.Add(CVectPointItem(p.x, p.y));
    return list;
}

std::vector<CDPoint> Smoothed(const CArrayEx<CVectPointItem>& input) {
    CPolylineSmoother smoother(nullptr);
    EXPECT_TRUE(smoother.Smooth(input, true));
    return {smoother.GetOutput().begin(), smoother.GetOutput().end()};
}

void ExpectPoints(const std::vector<CDPoint>& actual, std::initializer_list<CDPoint> expected) {
    // A size mismatch leaves this helper at once, so the loop cannot index past the end of the
    // actual points.
    ASSERT_EQ(actual.size(), expected.size());
    size_t i = 0;
    for (const CDPoint& e : expected) {
        EXPECT_DOUBLE_EQ(actual[i].x, e.x) << i;
        EXPECT_DOUBLE_EQ(actual[i].y, e.y) << i;
        ++i;
    }
}

TEST(PolylineSmootherTest, TwoPointsKeepTheirEnds) {
    ExpectPoints(Smoothed(Points({{4, 5}})), {{4, 5}});
    ExpectPoints(Smoothed(Points({{4, 5}, {9, 5}})), {{4, 5}, {9, 5}});
    // A diagonal step of one pixel has no room for extra points and stays as it is.
    ExpectPoints(Smoothed(Points({{4, 5}, {5, 6}})), {{4, 5}, {5, 6}});
    // A long diagonal step gains a point next to each end.
    ExpectPoints(Smoothed(Points({{0, 0}, {10, 7}})), {{0, 0}, {1, 1}, {9, 6}, {10, 7}});
}

TEST(PolylineSmootherTest, StraightRunKeepsOnlyItsEnds) {
    CArrayEx<CVectPointItem> run;
    for (int x = 0; x <= 20; ++x) run.Add(CVectPointItem(x, 3));
    ExpectPoints(Smoothed(run), {{0, 3}, {20, 3}});
}

TEST(PolylineSmootherTest, StaircaseComesCloserToItsLine) {
    // The pixels of y = x / 3: two steps right, one diagonal, again and again.
    CArrayEx<CVectPointItem> stairs;
    // Adding 0.5 before floor rounds to the nearest row: x = 1 gives 0, x = 2 to 4 give 1, x = 5
    // gives 2.
    for (int x = 0; x <= 60; ++x) stairs.Add(CVectPointItem(x, std::floor(x / 3.0 + 0.5)));
    const std::vector<CDPoint> out = Smoothed(stairs);
    ASSERT_GE(out.size(), 2u);
    // The input has 61 points, so the bound demands a real reduction.
    EXPECT_LT(out.size(), 40u);
    EXPECT_DOUBLE_EQ(out.front().x, 0);
    EXPECT_DOUBLE_EQ(out.back().x, 60);
    for (const CDPoint& p : out) EXPECT_LE(std::fabs(p.y - p.x / 3), 0.75) << p.x << ", " << p.y;
}

TEST(PolylineSmootherTest, ClosedInputStaysClosed) {
    CArrayEx<CVectPointItem> square;
    // Each side leaves its end corner to the next loop, so no corner is doubled. The last loop
    // includes y = 0 and so repeats (0,0), which closes the outline with 41 points.
    for (int x = 0; x < 10; ++x) square.Add(CVectPointItem(x, 0));
    for (int y = 0; y < 10; ++y) square.Add(CVectPointItem(10, y));
    for (int x = 10; x > 0; --x) square.Add(CVectPointItem(x, 10));
    for (int y = 10; y >= 0; --y) square.Add(CVectPointItem(0, y));
    const std::vector<CDPoint> out = Smoothed(square);
    ASSERT_GE(out.size(), 4u);
    EXPECT_DOUBLE_EQ(out.front().x, out.back().x);
    EXPECT_DOUBLE_EQ(out.front().y, out.back().y);
}

TEST(SmoothVertexListTest, WrapsOnlyWhenClosed) {
    CSmoothVertexList list;
    for (int i = 0; i < 4; ++i) {
        CSmoothVertex v;
        v.point = CDPoint(i, 0);
        list.Add(v);
    }
    // In an open list an index out of range comes back unchanged, and the lookup gives null.
    EXPECT_EQ(list.WrapIndex(-1), -1);
    EXPECT_EQ(list.GetAtWrap(4), nullptr);
    list.bClosed = true;
    EXPECT_EQ(list.WrapIndex(-1), 2);  // the last vertex repeats the first
    // Four entries with the last repeating the first make a period of 3, so 4 becomes 1.
    EXPECT_EQ(list.WrapIndex(4), 1);
    // Index 3 is still in range and is not folded to 0, although it stands for the same vertex.
    EXPECT_EQ(list.WrapIndex(3), 3);
}

}  // namespace
}  // namespace qmtrace
