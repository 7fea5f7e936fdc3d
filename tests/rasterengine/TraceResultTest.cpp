// The result that a trace hands to the host, built from lines put into an engine.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "rasterengine/RasterEngine.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

// Copies the points out of the result, so they can be compared as a whole; the range runs from the
// first point to one past the last.
std::vector<POINT> Points(const RASTER_AUTO_TRACE_LINE& line) {
    return {line.tl_Points, line.tl_Points + line.tl_PointCount};
}

// An engine over a blank image, as a trace of `kind` leaves it.
class ResultEngine : public ::testing::Test {
protected:
    // No trace is run: the image and the kind are written straight into the engine, and the tests
    // add the lines. Setting the kind here lets a derived fixture choose another one.
    explicit ResultEngine(int kind = RE_TRACE_KIND_SEGMENT) {
        reference.SetBitmapRecord(&bitmap, 0, 0, 31, 31, false);
        engine.m_ImageRef = reference;
        engine.m_Para.at_TraceKind = kind;
    }

    // The list owns the line; the reference returned is for changing the line afterwards. At least
    // one point is needed, because the ends take their places from First() and Last().
    CTracePointList& AddLine(std::initializer_list<POINT> points, int main, double width) {
        auto line = NewTracePointList();
        for (POINT p : points) line->Add(p);
        line->main = main;
        line->width = width;
        line->start = {kTraceEndOpen, 2, line->First().x, line->First().y, -1, -1};
        line->end = {kTraceEndJunction, 1, line->Last().x, line->Last().y, 0, -1};
        return *engine.m_TracedLines.AddTail(std::move(line));
    }

    // The order of declaration matters: `bitmap` is made from `packed`, and the image has to be
    // there before the constructor body hands its address to `reference`.
    PackedPicture packed = Picture(32, 32).Pack();
    BITMAP bitmap = packed.Bitmap();
    CImageReference reference;
    CRasterEngine engine;
};

TEST_F(ResultEngine, KindZeroHandsOutEveryLineAsTraced) {
    AddLine({{3, 4}, {4, 4}}, 0, -999.0);
    // The point (12,10) comes twice, and (20,10) is 8 pixels further on. Kind 0 neither drops the
    // repeat nor fills the gap, so the result keeps 4 points.
    AddLine({{10, 10}, {12, 10}, {12, 10}, {20, 10}}, 1, 4.0);
    engine.m_SnappedPoint = {11, 10};
    const RASTER_RESULT_COUNTS before = GetResultCounts();
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    ASSERT_TRUE(engine.StoreResult(&result));
    EXPECT_EQ(GetResultCounts().handedOut, before.handedOut + 1);
    EXPECT_EQ(GetResultCounts().outstanding, before.outstanding + 1);

    EXPECT_EQ(result->tr_Valid, 1);
    EXPECT_EQ(result->tr_Start.x, 11);
    EXPECT_EQ(result->tr_Closed, 0);
    EXPECT_EQ(result->tr_PlainLines, 1);
    EXPECT_EQ(result->tr_RecordCount, 1);
    // The single record is the result itself and not a second block, which is why storing raises
    // the counters by one only.
    EXPECT_EQ(result->tr_Records[0], result);
    ASSERT_EQ(result->tr_LineCount, 2);
    const RASTER_AUTO_TRACE_LINE& branch = result->tr_Lines[0];
    EXPECT_EQ(branch.tl_Main, 0);
    // The width of -999 put in for the branch goes out unchanged; no measured value takes its
    // place.
    EXPECT_DOUBLE_EQ(branch.tl_Width, -999.0);
    const RASTER_AUTO_TRACE_LINE& segment = result->tr_Lines[1];
    EXPECT_EQ(segment.tl_Main, 1);
    EXPECT_DOUBLE_EQ(segment.tl_Width, 4.0);
    EXPECT_DOUBLE_EQ(segment.tl_MeanWidth, 4.0);
    // Kind 0 keeps the points as traced.
    EXPECT_EQ(segment.tl_PointCount, 4);
    EXPECT_EQ(segment.tl_Start.ae_Kind, RE_TRACE_END_OPEN);
    EXPECT_EQ(segment.tl_End.ae_Kind, RE_TRACE_END_JUNCTION);
    EXPECT_EQ(segment.tl_End.ae_X, 20);

    RASTER_AUTO_TRACE_INNER_RESULT& inner = result->tr_Inner;
    // The inner result is a part of the result and no copy: it needs no freeing of its own and is
    // gone after FreeResult.
    RASTER_AUTO_TRACE_INNER_RESULT* innerOut = nullptr;
    EXPECT_TRUE(GetAutoTraceInnerResult(&innerOut, result));
    EXPECT_EQ(innerOut, &inner);
    EXPECT_EQ(inner.ir_MainNotice, -1);
    EXPECT_EQ(inner.ir_NoticeCount, 0);
    // The first traced line, here the branch.
    EXPECT_EQ(inner.ir_FirstLineStart.x, 3);
    EXPECT_EQ(inner.ir_FirstLineEnd.x, 4);
    EXPECT_EQ(inner.ir_FirstLinePointCount, 2);
    EXPECT_EQ(inner.ir_RecordCount, 1);
    EXPECT_EQ(inner.ir_FirstAfterOffset, -1);

    CRasterEngine::FreeResult(&result);
    EXPECT_EQ(result, nullptr);
    // The first call freed the result and set the pointer to null. The second finds null and does
    // nothing, so the freed counter rises by one and not by two.
    CRasterEngine::FreeResult(&result);
    EXPECT_EQ(GetResultCounts().freed, before.freed + 1);
    EXPECT_EQ(GetResultCounts().outstanding, before.outstanding);
}

TEST_F(ResultEngine, AreasAreNumberedUnlessTheTraceClosed) {
    AddLine({{1, 1}, {2, 1}}, 1, 1.0);
    for (int i = 0; i < 2; ++i) {
        auto area = NewTracePointListEx();
        // The areas get the points (5,5) and (6,5), so the x of 6 below shows that the second one
        // kept its place in the list.
        area->Add({5 + i, 5});
        engine.m_JunctionAreas.AddTail(std::move(area));
    }
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    ASSERT_TRUE(engine.StoreResult(&result));
    ASSERT_EQ(result->tr_AreaCount, 2);
    EXPECT_EQ(result->tr_Areas[1].ta_Index, 1);
    EXPECT_EQ(result->tr_Areas[1].ta_PointCount, 1);
    EXPECT_EQ(result->tr_Areas[1].ta_Points[0].x, 6);
    CRasterEngine::FreeResult(&result);

    // The same engine is stored a second time: StoreResult leaves its lines and areas where they
    // are, and only the closed flag differs.
    engine.m_bClosed = true;
    ASSERT_TRUE(engine.StoreResult(&result));
    EXPECT_EQ(result->tr_Closed, 1);
    EXPECT_EQ(result->tr_Areas[1].ta_Index, 0);
    // AddLine gave the line an open start; a closed trace overrides that in the result, and the
    // areas lose their numbers: the second one has index 0 where it had 1.
    EXPECT_EQ(result->tr_Lines[0].tl_Start.ae_Kind, RE_TRACE_END_CLOSED);
    EXPECT_EQ(result->tr_Lines[0].tl_Start.ae_Info, 0);
    CRasterEngine::FreeResult(&result);
}

TEST_F(ResultEngine, AStopIndexWithoutOutputGivesOneEmptyRecord) {
    AddLine({{1, 1}, {2, 1}}, 1, 1.0);
    // The engine holds a line, but a stop index with no stop output behind it gives no record.
    // Storing still succeeds, and the empty result has to be freed like any other.
    engine.m_nStopIndex = 0;
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    ASSERT_TRUE(engine.StoreResult(&result));
    EXPECT_EQ(result->tr_LineCount, 0);
    EXPECT_EQ(result->tr_RecordCount, 0);
    EXPECT_EQ(result->tr_Inner.ir_FirstAfterOffset, -1);
    EXPECT_EQ(result->tr_Inner.ir_Offset, -1);
    EXPECT_EQ(result->tr_Inner.ir_ThirdIndex, -1);
    CRasterEngine::FreeResult(&result);
    EXPECT_EQ(result, nullptr);
}

TEST_F(ResultEngine, AFailedAllocationHandsOutNothingAndLeaksNothing) {
    AddLine({{1, 1}, {5, 1}}, 1, 1.0);
    AddLine({{7, 1}, {9, 1}}, 0, -999.0);
    const RASTER_RESULT_COUNTS before = GetResultCounts();
    const int64_t runs = ForEachFailingAllocation(
        [&] {
            RASTER_AUTO_TRACE_RESULT* result = nullptr;
            const bool stored = engine.StoreResult(&result);
            // When storing fails, the host's pointer must still be null: no half-built result may
            // get out. The return below also asks for a pending error, so a failure cannot pass in
            // silence.
            const bool untouched = stored || result == nullptr;
            if (stored) CRasterEngine::FreeResult(&result);
            return untouched && (stored || IsErrorPending());
        },
        [](bool ok) {
            EXPECT_TRUE(ok);
            // Without this the error of one run would still be pending in the next and could hide
            // a failure that set none.
            ResetError();
        });
    // Makes sure that several allocations were really made to fail; with none reached, the checks
    // above would prove nothing.
    EXPECT_GT(runs, 3);
    EXPECT_EQ(GetResultCounts().outstanding, before.outstanding);
}

class LineResultEngine : public ResultEngine {
protected:
    LineResultEngine() : ResultEngine(RE_TRACE_KIND_LINE) {}
};

TEST_F(LineResultEngine, GapsBetweenPointsAreFilledAndRepeatsDropped) {
    // From (2,5) to (5,5) two points are filled in, the second (5,5) is dropped, (6,6) is a
    // diagonal neighbour and needs nothing, and the way to (6,9) gets two more. The 5 points
    // become 8.
    AddLine({{2, 5}, {5, 5}, {5, 5}, {6, 6}, {6, 9}}, 1, 3.0);
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    ASSERT_TRUE(engine.StoreResult(&result));
    ASSERT_EQ(result->tr_LineCount, 1);
    const std::vector<POINT> expected = {{2, 5}, {3, 5}, {4, 5}, {5, 5},
                                         {6, 6}, {6, 7}, {6, 8}, {6, 9}};
    EXPECT_EQ(Points(result->tr_Lines[0]), expected);
    // Kinds 1 to 3 measure the widths on the image: a blank one gives none.
    EXPECT_DOUBLE_EQ(result->tr_Lines[0].tl_MeanWidth, -1.0);
    EXPECT_EQ(result->tr_Inner.ir_Status, 1);
    ResetError();
    CRasterEngine::FreeResult(&result);
}

TEST_F(LineResultEngine, NoticesOfSegmentEndsTravelWithTheResult) {
    CTracePointList& line = AddLine({{2, 5}, {9, 5}}, 1, 3.0);
    CTraceLineList segments;
    RASTER_TRACE_LINE segment;
    InitTraceLine(segment);
    segment.endB.junction.notice.tn_Id = RE_TRACE_NOTICE_CROSSING;
    segment.endB.junction.notice.tn_Message = "他のライン（または図形）が、交差しています。";
    segment.endB.junction.notice.tn_PointCount = 1;
    segment.endB.junction.notice.tn_Point1 = {9, 5};
    segments.Add(segment);
    // The line only borrows the list, which is a local of this test.
    line.segments = &segments;
    engine.m_bStopped = true;
    // The engine's own notice comes first in the result and is the main one, at index 0. The
    // notice of the segment's end follows at index 1.
    engine.AddNotice(0, nullptr, 2, "limit", false);

    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    ASSERT_TRUE(engine.StoreResult(&result));
    const RASTER_AUTO_TRACE_INNER_RESULT& inner = result->tr_Inner;
    // Status 0 goes with m_bStopped; the test above, where the trace was not stopped, gets 1.
    EXPECT_EQ(inner.ir_Status, 0);
    ASSERT_EQ(inner.ir_NoticeCount, 2);
    EXPECT_EQ(inner.ir_MainNotice, 0);
    EXPECT_EQ(inner.ir_Notices[1].tn_Id, RE_TRACE_NOTICE_CROSSING);
    EXPECT_EQ(inner.ir_Notices[1].tn_Point1.x, 9);
    ResetError();
    CRasterEngine::FreeResult(&result);
    // The line lives on in the engine until the fixture is destroyed, which is after `segments` is
    // gone, so the pointer must not stay.
    line.segments = nullptr;
}

// The chord length is the host's number: a negative or huge one must not reach outside the line,
// so the widths depend on the line's own points only.
TEST(ResultWidths, AnyChordStaysOnTheLine) {
    PackedPicture packed = Picture(32, 32).DrawLine(2, 10, 29, 10, 3).Pack();
    BITMAP bitmap = packed.Bitmap();
    CImageReference reference;
    reference.SetBitmapRecord(&bitmap, 0, 0, 31, 31, false);
    const std::vector<CPoint> line = {{8, 10}, {9, 10}, {10, 10}, {11, 10}, {12, 10}};
    // 2 is an ordinary chord. The others are negative, far longer than the 5 points, or INT32_MIN,
    // which has no positive counterpart in an int, so turning its sign round would overflow.
    for (int chord : {-3, -2, 2, 1 << 30, INT32_MIN}) {
        std::vector<double> weights;
        std::vector<double> widths;
        // The same line between two kinds of neighbouring memory.
        for (CPoint around : {line[3], CPoint{30, 30}}) {
            // The 5 points get 8 others on each side, once (11,10), which is on the ink, and once
            // (30,30), which is blank. A chord that reached past the line would read these, and
            // the two results would differ.
            std::vector<CPoint> buffer(8, around);
            buffer.insert(buffer.end(), line.begin(), line.end());
            buffer.insert(buffer.end(), 8, around);
            CRasterEngine engine;
            engine.m_Para.at_WidthChordPoints = chord;
            CTraceImageAccess access(reference);
            engine.AttachImage(reference);
            CLineWidthHistogram histogram;
            ASSERT_TRUE(histogram.SetMaxWidth(60));
            double weight = -1;
            // Starts after the 8 points in front and passes only the line's own 5, so all the rest
            // of the buffer is outside the line.
            ASSERT_TRUE(engine.MeasureLineWidth(buffer.data() + 8, 5, histogram, &weight));
            weights.push_back(weight);
            widths.push_back(histogram.GetTrimmedMeanWidth());
        }
        // Exact equality is right here: the same calculation on the same points must give the same
        // number to the last bit.
        EXPECT_EQ(weights[0], weights[1]) << chord;
        EXPECT_EQ(widths[0], widths[1]) << chord;
    }
}

TEST(TraceNotices, TheOnceFlagAddsAnIdOnlyOnce) {
    CRasterEngine engine;
    const POINT points[2] = {{1, 2}, {3, 4}};
    EXPECT_TRUE(engine.AddNotice(2, points, 5, "gap", true));
    // Id 5 is there already, so with the flag set nothing is added, yet the call returns true.
    // Three calls leave two notices.
    EXPECT_TRUE(engine.AddNotice(2, points, 5, "gap", true));
    // A count of 3 is given with an array of two points. The notice keeps 2, the number of places
    // it has, as the count expected below shows.
    EXPECT_TRUE(engine.AddNotice(3, points, 6, "gap", false));
    ASSERT_EQ(engine.m_Notices.GetSize(), 2);
    EXPECT_EQ(engine.m_Notices[1].tn_PointCount, 2);
    EXPECT_EQ(engine.m_Notices[1].tn_Point2.y, 4);
}

}  // namespace
}  // namespace qmtrace
