/*
 * Feeds small hand-made polylines and seeded random ones through the notch remover and checks both
 * the points that come back and the notches it recorded. The fixture owns the request, the one
 * parameter set that the request points to, and the eraser, so a test changes these members first,
 * then runs, then reads the notches from the same eraser. Stored results are a separate step after
 * a run: the caller gets a block it must free, and static counters shared by all erasers show
 * whether that happened.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/MessageCapture.h"
#include "vectorizer/postprocess/EraseNotch.h"

namespace qmtrace {
namespace {

CDeleteNotchPointArray Polyline(std::initializer_list<CDPoint> points) {
    CDeleteNotchPointArray list;
    for (const CDPoint& p : points) list.Add(MakeNotchPoint(p.x, p.y));
    return list;
}

std::vector<CDPoint> Points(const CDeleteNotchPointArray& list) {
    std::vector<CDPoint> points;
    for (const RASTER_DELETE_NOTCH_POINT& p : list) points.emplace_back(p.dp_dX, p.dp_dY);
    return points;
}

class EraseNotchTest : public testing::Test {
protected:
    // The default request has no parameter sets and would do nothing, so one is attached here. The
    // request holds the address of m_each, not a copy, so a test can still change m_each before
    // calling Run. Line index 7 is an arbitrary value that must turn up again in the result.
    EraseNotchTest() {
        GetDeleteNotchDefaultPara(&m_request);
        GetDeleteNotchEachDefaultPara(&m_each);
        m_request.dn_nEachCount = 1;
        m_request.dn_pEach = &m_each;
        m_request.dn_nLineIndex = 7;
    }

    // Runs the request; the notches found stay in m_eraser.
    std::vector<CDPoint> Run(const CDeleteNotchPointArray& input) {
        CDeleteNotchPointArray output;
        EXPECT_TRUE(m_eraser.DeleteNotch(&output, &input, &m_request));
        return Points(output);
    }

    RASTER_DELETE_NOTCH_PARA m_request;
    RASTER_DELETE_NOTCH_EACH_PARA m_each;
    CEraseNotch m_eraser;
};

// A long straight edge with a rectangular tooth of width 20 and the given height.
CDeleteNotchPointArray Tooth(double height) {
    // Five of the seven points lie on y = 0 and two form the top of the tooth at y = -height. The
    // top runs from x = 40 to x = 60, which gives the width of 20.
    return Polyline({{0, 0}, {40, 0}, {40, -height}, {60, -height}, {60, 0}, {100, 0}, {140, 0}});
}

TEST(DeleteNotchParaTest, DefaultsAndMarkers) {
    RASTER_DELETE_NOTCH_EACH_PARA each;
    GetDeleteNotchEachDefaultPara(&each);
    EXPECT_EQ(each.de_dMinWidth, 10.0);
    EXPECT_EQ(each.de_dMaxHeight, 35.0);
    EXPECT_EQ(each.de_dAutoRiseRatio, 0.5);
    EXPECT_EQ(each.de_nRepeat, -1);
    EXPECT_EQ(each.de_dSideProbeLength, 8.0);
    EXPECT_EQ(each.de_nInitMarker, kDeleteNotchEachParaMarker);
    RASTER_DELETE_NOTCH_PARA para;
    GetDeleteNotchDefaultPara(&para);
    EXPECT_EQ(para.dn_nEachCount, 0);
    EXPECT_EQ(para.dn_nLineIndex, -1);
    EXPECT_EQ(para.dn_nInitMarker, kDeleteNotchParaMarker);
    // Different markers keep an initialised structure of one type from passing for the other.
    EXPECT_NE(kDeleteNotchParaMarker, kDeleteNotchEachParaMarker);
}

TEST_F(EraseNotchTest, ToothOnAStraightEdgeIsDeleted) {
    const std::vector<CDPoint> out = Run(Tooth(15));
    // Seven points less the two at the top of the tooth leave five, all back on the edge.
    ASSERT_EQ(out.size(), 5u);
    for (const CDPoint& p : out) EXPECT_EQ(p.y, 0.0);
    const CArrayEx<DELETE_NOTCH_ITEM>& notches = m_eraser.GetNotches();
    ASSERT_EQ(notches.GetSize(), 1);
    const RASTER_DELETE_NOTCH_RESULT_LINE& line = notches[0].ni_Line;
    // Width 20 times height 15 gives 300.
    EXPECT_DOUBLE_EQ(line.dl_dArea, 300.0);
    EXPECT_DOUBLE_EQ(line.dl_dWidth, 20.0);
    EXPECT_DOUBLE_EQ(line.dl_dHeight, 15.0);
    EXPECT_EQ(line.dl_nLineIndex, 7);
    EXPECT_EQ(line.dl_nKind, 2);  // on an open polyline
    EXPECT_EQ(line.dl_ptInt[0].x, 40);
    EXPECT_EQ(line.dl_ptInt[1].x, 60);
    EXPECT_NEAR(line.dl_dMeanAngle, 90.0, 1e-9);

    RASTER_DELETE_NOTCH_RESULT* result = nullptr;
    // The counter is static and not tied to this eraser, so the test compares it with its value
    // just before the store instead of with a fixed number.
    const int outstanding = CEraseNotch::OutstandingCount();
    ASSERT_TRUE(m_eraser.StoreResult(&result));
    EXPECT_EQ(result->dr_nCount, 1);
    EXPECT_EQ(CEraseNotch::OutstandingCount(), outstanding + 1);
    // Takes the address of the pointer so that it can also set the caller's pointer to null.
    CEraseNotch::FreeResult(&result, true);
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(CEraseNotch::OutstandingCount(), outstanding);
}

TEST_F(EraseNotchTest, LowToothStays) {
    // The width is the same 20 as in the tooth that is deleted, so the height of 8 alone makes the
    // difference.
    EXPECT_EQ(Run(Tooth(8)).size(), 7u);
    EXPECT_EQ(m_eraser.GetNotches().GetSize(), 0);
}

TEST_F(EraseNotchTest, VetoKeepsEveryNotch) {
    // A lambda without captures converts to a plain function pointer, so the counter has to travel
    // through the user data pointer. Returning 0 rejects the notch: the points stay and the notch
    // is not listed either.
    m_request.dn_pfnAccept = [](int32_t, const RASTER_DELETE_NOTCH_RESULT_LINE*, void* data) {
        ++*static_cast<int*>(data);
        return 0;
    };
    int calls = 0;
    m_request.dn_pUserData = &calls;
    EXPECT_EQ(Run(Tooth(15)).size(), 7u);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(m_eraser.GetNotches().GetSize(), 0);
}

TEST_F(EraseNotchTest, SkippedPassesLeaveThePolylineAsItWas) {
    // Zero and -5 both skip the pass, whereas the default of -1 runs it, so negative values are
    // not all alike.
    for (int repeat : {0, -5}) {
        m_each.de_nRepeat = repeat;
        EXPECT_EQ(Run(Tooth(15)).size(), 7u) << repeat;
    }
    m_request.dn_nEachCount = 0;
    EXPECT_EQ(Run(Tooth(15)).size(), 7u);
}

TEST_F(EraseNotchTest, ShortPolylinesAreNeverChanged) {
    // A closed square, whose repeated first point makes five, and an open line of four points both
    // come back with their full count.
    EXPECT_EQ(Run(Polyline({{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}})).size(), 5u);
    EXPECT_EQ(Run(Polyline({{0, 0}, {40, 0}, {40, -15}, {60, -15}})).size(), 4u);
}

TEST_F(EraseNotchTest, NotchAtACornerRestoresTheCorner) {
    // The edges run along x = 0 and y = 0 and the step (0,15), (15,15), (15,0) cuts off their
    // corner. The point (0,0) is not in the input, so finding it in the output proves that it was
    // computed from the two edges.
    const std::vector<CDPoint> out =
        Run(Polyline({{0, 100}, {0, 60}, {0, 15}, {15, 15}, {15, 0}, {60, 0}, {100, 0}}));
    ASSERT_EQ(m_eraser.GetNotches().GetSize(), 1);
    EXPECT_TRUE(m_eraser.GetNotches()[0].ni_bCorner);
    // The notch's inner vertex gives way to the corner where both edges meet.
    bool corner = false;
    bool inner = false;
    for (const CDPoint& p : out) {
        corner |= p.x == 0 && p.y == 0;
        inner |= p.x == 15 && p.y == 15;
    }
    EXPECT_TRUE(corner);
    EXPECT_FALSE(inner);
}

TEST_F(EraseNotchTest, UninitialisedRequestIsReportedAndRun) {
    // Has to exist before Run, since the message is raised during the run.
    MessageCapture messages;
    // Only the marker is cleared. The other fields keep their valid values, so the tooth is still
    // deleted and five points remain.
    m_request.dn_nInitMarker = 0;
    EXPECT_EQ(Run(Tooth(15)).size(), 5u);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("RASTER_DELETE_NOTCH_PARA"), std::string::npos);
}

TEST_F(EraseNotchTest, EmptyResultIsStoredAndFreedLikeAnyOther) {
    Run(Tooth(8));
    const int stores = CEraseNotch::StoreCount();
    const int frees = CEraseNotch::FreeCount();
    RASTER_DELETE_NOTCH_RESULT* result = nullptr;
    ASSERT_TRUE(m_eraser.StoreResult(&result));
    ASSERT_NE(result, nullptr);
    // A run without notches still yields a block with count 0, which counts as a store and must be
    // freed.
    EXPECT_EQ(result->dr_nCount, 0);
    EXPECT_EQ(CEraseNotch::StoreCount(), stores + 1);
    CEraseNotch::FreeResult(&result, true);
    CEraseNotch::FreeResult(&result, true);  // already freed: nothing happens
    CEraseNotch::FreeResult(nullptr, true);
    // Three calls, one counted: the first call nulls the pointer, so the second finds nothing to
    // free, and the third gets no pointer at all.
    EXPECT_EQ(CEraseNotch::FreeCount(), frees + 1);
}

TEST_F(EraseNotchTest, ClosedOutlineLosesItsToothAndStaysClosed) {
    // A square of side 100 with a tooth of 20 x 15 rising out of its bottom edge.
    const std::vector<CDPoint> out = Run(Polyline(
        {{0, 0}, {40, 0}, {40, -15}, {60, -15}, {60, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}}));
    ASSERT_EQ(m_eraser.GetNotches().GetSize(), 1);
    // Stops the test before front() and back() are called on an empty vector, which would be
    // undefined.
    ASSERT_GE(out.size(), 2u);
    EXPECT_DOUBLE_EQ(out.front().x, out.back().x);
    EXPECT_DOUBLE_EQ(out.front().y, out.back().y);
    // Only the top of the tooth has negative y, so this shows that it is gone.
    for (const CDPoint& p : out) EXPECT_GE(p.y, 0.0);
    // The tooth lies outside the figure: kind 0 on a closed polyline.
    EXPECT_EQ(m_eraser.GetNotches()[0].ni_Line.dl_nKind, 0);
}

// Random outlines, open and closed, under the defaults and a few variants: every pass succeeds,
// no polyline grows, and closed ones stay closed (the sanitizers watch the wrapped indices).
TEST_F(EraseNotchTest, RandomOutlinesNeverGrow) {
    // The seed is fixed and the standard defines this generator's sequence. Taking remainders
    // directly, without a library distribution, gives the same outlines on every platform.
    std::mt19937 random(4711);
    int found = 0;
    for (int variant = 0; variant < 4; ++variant) {
        // Starts each variant from the defaults again, so that settings do not carry over from the
        // one before.
        GetDeleteNotchEachDefaultPara(&m_each);
        m_each.de_bAllowOverhang = variant != 1;
        m_each.de_bRestore = variant != 2;
        if (variant == 3) {
            m_each.de_dCornerAngle = 10;
            m_each.de_dMinRiseAngle = 5;
            m_each.de_dMinRiseAngleSum = 10;
            m_each.de_dMinHeight = 2;
            m_each.de_dMinWidth = 2;
        }
        for (int trial = 0; trial < 80; ++trial) {
            CDeleteNotchPointArray input;
            // Gives 3 to 62 points, before a closed outline adds its repeated first point.
            const int n = 3 + static_cast<int>(random() % 60);
            double x = 0, y = 0;
            for (int i = 0; i < n; ++i) {
                input.Add(MakeNotchPoint(x, y));
                // Steps run from -10 to 30 in x and from -15 to 15 in y, so the outline drifts
                // right but can double back and cross itself. The cast comes before the
                // subtraction because the remainder is unsigned: 3 - 10 would wrap to a huge
                // number.
                x += static_cast<double>(random() % 41) - 10;
                y += static_cast<double>(random() % 31) - 15;
            }
            const bool closed = trial % 2 == 0;
            if (closed) input.Add(input.First());
            CDeleteNotchPointArray output;
            CEraseNotch eraser;
            ASSERT_TRUE(eraser.DeleteNotch(&output, &input, &m_request));
            found += eraser.GetNotches().GetSize();
            EXPECT_LE(output.GetSize(), input.GetSize());
            if (closed && output.GetSize() >= 2) {
                EXPECT_TRUE(
                    CEraseNotch::IsSamePoint(CDPoint(output.First().dp_dX, output.First().dp_dY),
                                             CDPoint(output.Last().dp_dX, output.Last().dp_dY)));
            }
        }
    }
    // Without this the checks above could pass on outlines that never had a notch.
    EXPECT_GT(found, 0);  // the outlines do have notches to delete
}

}  // namespace
}  // namespace qmtrace
