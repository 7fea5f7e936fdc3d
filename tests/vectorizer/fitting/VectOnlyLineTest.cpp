/*
 * Checks the polyline that VectOnlyLine makes from a pixel chain: its ends and corners, its
 * distance from the chain, and the error codes for chains it refuses. RunOnlyLine builds the
 * buffers, makes the call and hands back count, error and result arrays in one OnlyLine, so the
 * tests differ in the chain, the options and what they read from the result. A test passes its own
 * Vect_P only when it needs other than the default options.
 */
#include <vector>

#include <gtest/gtest.h>

#include "vectorizer/VectorParameters.h"
#include "vectorizer/VectorTestSupport.h"
#include "vectorizer/fitting/FittingTestSupport.h"
#include "vectorizer/fitting/VectOnlyLine.h"

namespace qmtrace {
namespace {

// The two -1 values let a test tell a call that wrote nothing from one that reported success or an
// empty result. xs and ys count from 0, but kinds counts from 1: the kind of point xs[0] stands in
// kinds[1].
struct OnlyLine {
    std::vector<int> xs, ys;
    std::vector<BYTE> kinds;
    int count = -1;
    int error = -1;
};

OnlyLine RunOnlyLine(const std::vector<CPoint>& chain, Vect_P* para = nullptr) {
    Vect_P defaults;
    GetVectorDefaultPara(&defaults);
    const int n = static_cast<int>(chain.size());
    std::vector<int> sx, sy;
    for (const CPoint& p : chain) {
        sx.push_back(p.x);
        sy.push_back(p.y);
    }
    // Copies taken before the call, because sx and sy go in as plain writable pointers.
    const std::vector<int> inX = sx, inY = sy;
    std::vector<int16_t> corner(n + 1);
    std::vector<int32_t> split(n + 1);
    OnlyLine result;
    // One entry more than the chain has, since a chain of one point comes back as two points.
    result.xs.assign(n + 1, 0);
    result.ys.assign(n + 1, 0);
    result.kinds.assign(n + 2, 0);
    // The third slot is an output as well as work space: the point kinds are read from it after
    // the call.
    void* work[3] = {corner.data(), split.data(), result.kinds.data()};
    result.error = VectOnlyLine(&result.count, result.xs.data(), result.ys.data(), n, sx.data(),
                                sy.data(), para ? para : &defaults, work);
    EXPECT_EQ(sx, inX);  // the input is left alone
    EXPECT_EQ(sy, inY);
    return result;
}

class VectOnlyLineTest : public VectorizerOptionsTest {};

TEST_F(VectOnlyLineTest, HorizontalListGivesItsEnds) {
    const OnlyLine r = RunOnlyLine(PixelChain({{0, 5}, {99, 5}}));
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(r.xs[0], 0);
    EXPECT_EQ(r.xs[1], 99);
    EXPECT_EQ(r.kinds[1], 48);
    EXPECT_EQ(r.kinds[2], PointKind::ChordEnd);
    EXPECT_EQ(r.kinds[3], PointKind::Terminator);
}

TEST_F(VectOnlyLineTest, LShapeGivesTheCornerOfItsArms) {
    const OnlyLine r = RunOnlyLine(PixelChain({{10, 10}, {59, 10}, {59, 59}}));
    ASSERT_EQ(r.count, 3);
    EXPECT_EQ(r.xs[1], 59);
    EXPECT_EQ(r.ys[1], 10);
    EXPECT_EQ(r.xs[2], 59);
    EXPECT_EQ(r.ys[2], 59);
}

TEST_F(VectOnlyLineTest, BentListEndsExactlyAndStaysClose) {
    const std::vector<CPoint> chain = ArcChain(100, 100, 70, 10, 250);
    const OnlyLine r = RunOnlyLine(chain);
    ASSERT_EQ(r.error, 0);
    std::vector<CPoint> out;
    for (int i = 0; i < r.count; ++i) out.push_back({r.xs[i], r.ys[i]});
    EXPECT_EQ(out.front(), chain.front());
    EXPECT_EQ(out.back(), chain.back());
    for (const CPoint& p : chain) EXPECT_LE(DistanceToPolyline(p, out), 2.5);
    // Starts at 2 because entry 1 holds the kind of the start point. A start kind of 48 has its
    // low three bits at 0 and would fail this check.
    for (int i = 2; i <= r.count; ++i) {
        EXPECT_TRUE((r.kinds[i] & 7) == 3 || (r.kinds[i] & 7) == 4) << i;
    }
}

TEST_F(VectOnlyLineTest, OnePointGivesItTwice) {
    const OnlyLine r = RunOnlyLine({{7, 8}});
    ASSERT_EQ(r.error, 0);
    ASSERT_EQ(r.count, 2);
    EXPECT_EQ(r.xs[0], 7);
    EXPECT_EQ(r.xs[1], 7);
    EXPECT_EQ(r.ys[1], 8);
}

TEST_F(VectOnlyLineTest, EmptyHugeAndTooLongLists) {
    const OnlyLine empty = RunOnlyLine({});
    EXPECT_EQ(empty.error, 0);
    EXPECT_EQ(empty.count, 0);

    // A single step of 1073741824 pixels still fits an int, yet the call must refuse it with code
    // 19 and leave no points.
    const OnlyLine huge = RunOnlyLine({{0, 0}, {1 << 30, 0}});
    EXPECT_EQ(huge.error, 19);
    EXPECT_EQ(huge.count, 0);

    // Set after the two runs above, so that only the last one meets the small size. 40 - 10 = 30,
    // so a chain of exactly 30 points is already too long.
    VectArgSize(16000, 40);
    const OnlyLine tooLong = RunOnlyLine(PixelChain({{0, 0}, {29, 0}}));  // 30 points: b - 10
    EXPECT_EQ(tooLong.error, 5);
    EXPECT_EQ(tooLong.count, 0);
}

TEST_F(VectOnlyLineTest, SmoothedPathKeepsTheEnds) {
    Vect_P para;
    GetVectorDefaultPara(&para);
    para.ParaPart.nSmoothPolyline = 1;
    const std::vector<CPoint> chain = ArcChain(0, 0, 60, 0, 120);
    const OnlyLine r = RunOnlyLine(chain, &para);
    ASSERT_EQ(r.error, 0);
    ASSERT_GE(r.count, 2);
    EXPECT_EQ(r.xs[0], chain.front().x);
    EXPECT_EQ(r.ys[r.count - 1], chain.back().y);
    EXPECT_LE(r.count, static_cast<int>(chain.size()));
}

// A host's resolution factor and sharpening reach the fit's window sizes: none of them may make the
// fit look outside the chain.
TEST_F(VectOnlyLineTest, ExtremeResolutionFactorsStayInsideTheChain) {
    const std::vector<CPoint> chain = ArcChain(0, 0, 60, 0, 120);
    for (double factor : {-5.0, -1e12, 0.0, 1e12}) {
        SCOPED_TRACE(factor);
        Vect_P para;
        GetVectorDefaultPara(&para);
        para.ParaPart.dResolutionFactor = factor;
        const OnlyLine r = RunOnlyLine(chain, &para);
        // Refusing an extreme factor is allowed. A run that reports success, however, must still
        // begin and end on the chain.
        if (r.error != 0) continue;
        ASSERT_GE(r.count, 2);
        EXPECT_EQ(r.xs[0], chain.front().x);
        EXPECT_EQ(r.ys[r.count - 1], chain.back().y);
    }
}

}  // namespace
}  // namespace qmtrace
