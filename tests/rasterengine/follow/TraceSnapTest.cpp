// The pieces of the trace through intersections that stand alone: the point removal that keeps a
// result line's segment records in step, the trace-point snap with its cache, and a closed
// figure whose wall has a gap.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rasterengine/RasterEngine.h"
#include "rasterengine/TracedPicture.h"
#include "rasterengine/follow/TraceContext.h"
#include "rasterengine/follow/TraceSnap.h"
#include "support/Picture.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// A line of ten points whose segments are [0, 3], [4, 6] and [7, 9].
struct SegmentedLine {
    SegmentedLine() {
        for (int i = 0; i < 10; ++i) line.Add(CPoint{i, 0});
        for (const auto& [first, last] : {std::pair{0, 3}, std::pair{4, 6}, std::pair{7, 9}}) {
            RASTER_TRACE_LINE segment;
            InitTraceLine(segment);
            segment.firstIndex = first;
            segment.lastIndex = last;
            segments.Add(segment);
        }
        line.segments = &segments;
    }
    std::vector<std::pair<int, int>> Ranges() const {
        std::vector<std::pair<int, int>> ranges;
        for (const RASTER_TRACE_LINE& s : segments) ranges.emplace_back(s.firstIndex, s.lastIndex);
        return ranges;
    }

    CTracePointList line;
    CTraceLineList segments;
};

TEST(RemoveTracePoints, SegmentRecordsFollowTheirPoints) {
    struct Case {
        int first;
        int count;
        std::vector<std::pair<int, int>> ranges;
        int size;
    };
    const Case cases[] = {
        // The last three points: the last record goes with them, and is not moved onto the
        // points of the one before it.
        {7, 3, {{0, 3}, {4, 6}}, 7},
        // A record that started in the removed part keeps what is left of it from there on.
        {5, 3, {{0, 3}, {4, 6}, {5, 6}}, 7},
        // Points inside the first record: the records after it move down.
        {1, 2, {{0, 3}, {2, 4}, {5, 7}}, 8},
        // From the start: the first record keeps what is left of it.
        {0, 5, {{0, 1}, {2, 4}}, 5},
        {0, 0, {{0, 3}, {4, 6}, {7, 9}}, 10},
    };
    for (const Case& c : cases) {
        SegmentedLine segmented;
        ASSERT_TRUE(RemoveTracePoints(segmented.line, c.first, c.count));
        EXPECT_EQ(segmented.line.GetSize(), c.size) << c.first << "+" << c.count;
        EXPECT_EQ(segmented.Ranges(), c.ranges) << c.first << "+" << c.count;
    }
}

TEST(CopyTracePointList, PointsAndEndsAreCopiedButNotTheSegments) {
    SegmentedLine segmented;
    segmented.line.width = 3.5;
    segmented.line.main = 1;
    segmented.line.end.x = 9;
    CTracePointList copy;
    ASSERT_TRUE(CopyTracePointList(copy, segmented.line));
    EXPECT_EQ(copy.GetSize(), 10);
    EXPECT_EQ(copy.width, 3.5);
    EXPECT_EQ(copy.main, 1);
    EXPECT_EQ(copy.end.x, 9);
    EXPECT_EQ(copy.segments, nullptr);
}

// An engine attached to a cross of two lines, ready to snap.
struct SnapEngine {
    SnapEngine()
        : packed(Picture(200, 200)
                     .DrawLine(20, 100, 180, 100, 4)
                     .DrawLine(100, 20, 100, 180, 4)
                     .Pack(1)) {
        InitAutoTraceCalcPara(&para);
        para.at_TracePara.at_VectSnapPara2.vs_lpszWorkFileName = workFile.c_str();
        bits = packed.Bitmap();
        image.SetBitmapRecord(&bits, 0, 0, 199, 199, false);
        engine.m_ImageRef = image;
        engine.AttachImage(image);
        engine.LoadCalcPara(&para);
    }

    PackedPicture packed;
    BITMAP bits;
    TempFolder folder;
    std::string workFile = folder.File("snap");
    RASTER_AUTO_TRACE_CALC_PARA para;
    CImageReference image;
    CRasterEngine engine;
};

TEST(SnapTracePoint, AFeatureNearThePointIsFoundAndKeptForTheNextSnap) {
    SnapEngine snap;
    RASTER_TRACE_SNAP_REQUEST request;
    snap.engine.BuildSnapRequest(request, kSnapCrossingsAndEnds);
    bool found = false;
    CPoint snapped;
    ASSERT_TRUE(snap.engine.SnapTracePoint(&found, &snapped, {106, 95}, request, 0));
    ASSERT_TRUE(found);
    EXPECT_LE(std::abs(snapped.x - 100), 2);
    EXPECT_LE(std::abs(snapped.y - 100), 2);

    // Without a work file the vectoriser cannot snap: a cached point needs none, a fresh one
    // fails with the vectoriser's text.
    request.vect.vs_lpszWorkFileName = nullptr;
    CPoint again;
    ASSERT_TRUE(snap.engine.SnapTracePoint(&found, &again, {106, 95}, request, 0));
    EXPECT_TRUE(found);
    EXPECT_EQ(again, snapped);
    EXPECT_FALSE(snap.engine.SnapTracePoint(&found, &again, {106, 95}, request, 1));
    EXPECT_NE(CurrentError().GetMessage().find("エラー内容"), std::string::npos);
    ResetError();
}

TEST(ClosedFigureGaps, ARoomWithAGapInItsWallIsClosedAcrossTheGap) {
    Picture picture(260, 200);
    picture.DrawRect(30, 30, 230, 170, 4);
    picture.FillRect(120, 166, 125, 174, false);
    Traced trace(picture, RE_TRACE_KIND_CLOSED_FIGURE);
    ASSERT_TRUE(trace.Run(130, 100)) << CurrentError().GetMessage();
    EXPECT_NEAR(trace.Area(), 200.0 * 140.0, 1200.0);
}

}  // namespace
}  // namespace qmtrace
