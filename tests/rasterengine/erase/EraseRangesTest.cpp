// The erase range and the line polygon of a segment, from end records whose geometry is known.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "rasterengine/RasterEngine.h"
#include "rasterengine/erase/EraseLists.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

// No image is attached: the range and the polygon are worked out from the end records and the path
// alone. The erase lists are global, so they are emptied before and after each test to keep one
// test's entries out of the next.
class EraseRangesTest : public testing::Test {
protected:
    void SetUp() override {
        InitAutoTraceCalcPara(&m_para);
        m_para.at_TraceKind = RE_TRACE_KIND_LINE;
        m_para.at_EraseLines = 1;
        m_para.at_MixedImageMode = 1;
        engine = NewRasterEngine();
        ASSERT_TRUE(engine->LoadCalcPara(&m_para));
        ResetEraseLists();
        // A horizontal path from (0, 10) to (40, 10).
        for (int x = 0; x <= 40; ++x) ASSERT_TRUE(path.Add({x, 10}));
        // Comes back as the range's width factor.
        path.width = 4.0;
    }
    void TearDown() override { ResetEraseLists(); }

    static TraceEndEraseInfo FreeEnd() {
        TraceEndEraseInfo end;
        end.valid = 1;
        end.freeEnd = 1;
        return end;
    }
    // The pixel indexes are only carried through to the range here; the test puts no pixels into
    // the global list for them.
    static TraceEndEraseInfo CutEnd(CPoint cut, int firstPixel, int lastPixel) {
        TraceEndEraseInfo end;
        end.valid = 1;
        end.cut = 1;
        end.cutPoint = cut;
        end.firstPixel = firstPixel;
        end.lastPixel = lastPixel;
        return end;
    }
    // A free end that also has its two side points, which span the cross-section the polygon
    // builders start from.
    static TraceEndEraseInfo Section(CPoint sideA, CPoint sideB) {
        TraceEndEraseInfo end = FreeEnd();
        end.sideA = sideA;
        end.sideB = sideB;
        return end;
    }

    RASTER_AUTO_TRACE_CALC_PARA m_para;
    std::unique_ptr<CRasterEngine> engine;
    CTracePointList path;
};

// The own part is given as inclusive path indexes, both -1 where no range results.
struct RangeCase {
    const char* name;
    TraceEndEraseInfo endA;
    TraceEndEraseInfo endB;
    bool used;
    int ownFirst;
    int ownLast;
};

// Index and column agree on this path, so the expected values can be read as columns. A free end,
// or one that reaches the path's end, keeps the index passed in, 2 or 38. A cut moves the limit
// one point past itself into the line: cuts at 5 and 30 leave 6 to 29. Crossed over, they would
// leave 31 to 4, which is empty, and a cut at (5, 11) is not a point of the path.
TEST_F(EraseRangesTest, FindsTheLinesOwnPartBetweenItsEnds) {
    TraceEndEraseInfo invalid = FreeEnd();
    invalid.valid = 0;
    TraceEndEraseInfo reaching;
    reaching.valid = 1;
    reaching.endAtPath = 1;
    TraceEndEraseInfo neither;
    neither.valid = 1;
    const RangeCase cases[] = {
        {"free ends", FreeEnd(), FreeEnd(), true, 2, 38},
        {"cuts", CutEnd({5, 10}, 0, 3), CutEnd({30, 10}, 4, 9), true, 6, 29},
        {"reaches the path end", reaching, reaching, true, 2, 38},
        {"cut off the path", CutEnd({5, 11}, 0, 3), FreeEnd(), false, -1, -1},
        {"an invalid end", FreeEnd(), invalid, false, -1, -1},
        {"neither cut nor reaching", neither, FreeEnd(), false, -1, -1},
        {"cuts crossed over", CutEnd({30, 10}, 0, 3), CutEnd({5, 10}, 4, 9), false, -1, -1},
    };
    for (const RangeCase& c : cases) {
        RASTER_TRACE_ERASE_RANGE range;
        // Succeeds for the unusable ends too; that there is nothing to erase shows only in the
        // range's used flag.
        ASSERT_TRUE(engine->FillEraseRange(range, c.endA, 2, c.endB, 38, path)) << c.name;
        EXPECT_EQ(range.used != 0, c.used) << c.name;
        EXPECT_EQ(range.ownFirst, c.ownFirst) << c.name;
        EXPECT_EQ(range.ownLast, c.ownLast) << c.name;
        if (!c.used) continue;
        // The path point halfway along the own part, rounded down: 6 to 29 gives index 17, so (17,
        // 10).
        EXPECT_EQ(range.testPoint, (CPoint{(c.ownFirst + c.ownLast) / 2, 10})) << c.name;
        EXPECT_EQ(range.firstA, c.endA.firstPixel) << c.name;
        EXPECT_EQ(range.lastB, c.endB.lastPixel) << c.name;
        EXPECT_EQ(range.widthFactor, 4.0) << c.name;
    }
}

TEST_F(EraseRangesTest, NothingIsRecordedWithoutErasing) {
    // Set after LoadCalcPara and without loading again, so this test relies on the engine seeing
    // changes in the caller's structure.
    m_para.at_EraseLines = 0;
    RASTER_TRACE_ERASE_RANGE range;
    ASSERT_TRUE(engine->FillEraseRange(range, FreeEnd(), 0, FreeEnd(), 40, path));
    EXPECT_EQ(range.used, 0);
    RASTER_TRACE_LINE_POLYGON polygon;
    // The same sections give a polygon when erasing is on, so only the flag can be the reason for
    // none here.
    ASSERT_TRUE(engine->BuildLinePolygon(polygon, Section({10, 20}, {10, 25}),
                                         Section({50, 20}, {50, 25})));
    EXPECT_EQ(polygon.used, 0);
    EXPECT_TRUE(g_ErasePolygonPoints.empty());
}

// The band between cross-sections at x = 10 and x = 50 reaches 5 pixels beyond them.
TEST_F(EraseRangesTest, BuildsTheBandOfAStraightLine) {
    // With the second section's sides swapped, joining A to A and B to B would make the outline
    // cross itself. Both passes expect the same corners, so the sides have to be matched first.
    for (const bool crossed : {false, true}) {
        RASTER_TRACE_LINE_POLYGON polygon;
        const TraceEndEraseInfo endB =
            crossed ? Section({50, 25}, {50, 20}) : Section({50, 20}, {50, 25});
        ASSERT_TRUE(engine->BuildLinePolygon(polygon, Section({10, 20}, {10, 25}), endB));
        ASSERT_EQ(polygon.used, 1);
        ASSERT_EQ(polygon.last - polygon.first, 4);
        // Counted from the polygon's own first index, as the list is not emptied between the two
        // passes.
        const CPoint* p = &g_ErasePolygonPoints[polygon.first];
        // Columns 10 to 50 and rows 20 to 25, each widened by 5, with the first corner repeated to
        // close the outline.
        const CPoint expected[] = {{5, 15}, {5, 30}, {55, 30}, {55, 15}, {5, 15}};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(p[i], expected[i]) << "corner " << i;
    }
}

TEST_F(EraseRangesTest, ADegenerateBandRecordsNothing) {
    RASTER_TRACE_LINE_POLYGON polygon;
    ASSERT_TRUE(engine->BuildLinePolygon(polygon, Section({10, 20}, {10, 20}),
                                         Section({10, 20}, {10, 20})));
    // Both sections are one and the same point, so the band has neither length nor width. That is
    // reported as success without a polygon, and no error is left behind.
    EXPECT_EQ(polygon.used, 0);
    EXPECT_FALSE(IsErrorPending());
}

// A quarter of a ring of radius 30 round (50, 50), 5 pixels wide: the polygon runs along both of
// its sides and closes.
TEST_F(EraseRangesTest, BuildsTheCurvedBandOfAnArc) {
    CArc element;
    ASSERT_TRUE(element.SetCenterAndEnds(CDPoint(50, 50), CDPoint(80, 50), CDPoint(50, 80),
                                         kArcIncreasing));
    RASTER_TRACE_LINE_POLYGON polygon;
    ASSERT_TRUE(engine->BuildArcLinePolygon(polygon, Section({78, 50}, {83, 50}),
                                            Section({50, 78}, {50, 83}), element));
    ASSERT_EQ(polygon.used, 1);
    // Corners alone, as in the straight band, would make a difference of 4; more than 20 requires
    // points along the curve.
    ASSERT_GT(polygon.last - polygon.first, 20);
    EXPECT_EQ(g_ErasePolygonPoints[polygon.first], g_ErasePolygonPoints[polygon.last]);
    for (int i = polygon.first; i <= polygon.last; ++i) {
        const CPoint p = g_ErasePolygonPoints[i];
        const double r = std::hypot(p.x - 50.0, p.y - 50.0);
        // The sections run from radius 28 to 33, so these bounds let the outline go less than 3
        // pixels beyond either side.
        EXPECT_GT(r, 25.0) << p.x << ", " << p.y;
        EXPECT_LT(r, 36.0) << p.x << ", " << p.y;
        if (i > polygon.first) {
            const CPoint q = g_ErasePolygonPoints[i - 1];
            // Neighbouring points must differ, so rounding to whole pixels may not leave the same
            // point twice in a row.
            EXPECT_FALSE(p == q);
        }
    }
}

}  // namespace
}  // namespace qmtrace
