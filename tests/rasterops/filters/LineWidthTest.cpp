/*
 * Checks line width measurement on drawn strokes, the histogram that collects the samples, and the
 * trimming of thick line ends. PictureWidthMeter feeds picture pixels to the meter, which measures
 * across a line direction at one point or samples along segments and polylines into a
 * CLineWidthHistogram. TableTrimmer replaces measuring with a list of widths, so the trimming walk
 * is tested without a picture. Failing calls leave a message that TakeError fetches, and several
 * tests check that text or that none was left.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "rasterops/filters/LineWidth.h"
#include "support/Errors.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

// Answers both pixel callbacks from one picture, which is held by reference and must outlive the
// meter.
class PictureWidthMeter : public CLineWidthMeter {
public:
    explicit PictureWidthMeter(const Picture& picture) : m_picture(picture) {}
    int GetDotValue(int x, int y) override { return m_picture.At(x, y) ? 1 : 0; }
    bool IsLineDot(int x, int y) override { return m_picture.At(x, y); }

private:
    const Picture& m_picture;
};

TEST(LineWidthMeterTest, AxisParallelBarsMeasureExactly) {
    for (int thickness = 1; thickness <= 9; ++thickness) {
        const Picture horizontal = Picture(60, 40).FillRect(5, 10, 54, 10 + thickness - 1);
        const Picture vertical = Picture(40, 60).FillRect(10, 5, 10 + thickness - 1, 54);
        PictureWidthMeter across(horizontal);
        PictureWidthMeter down(vertical);
        int width = -1;
        // The two end points give the direction and need not lie on ink: at thickness 1 the bar is
        // row 10 alone, while the segment runs along row 12. The measured point is on the bar's
        // first row, so the whole thickness lies to one side of it.
        ASSERT_TRUE(across.GetWidthAtPoint(&width, {30, 10}, {5, 12}, {54, 12}, 1, nullptr));
        EXPECT_EQ(width, thickness);
        ASSERT_TRUE(down.GetWidthAtPoint(&width, {10, 30}, {12, 5}, {12, 54}, 1, nullptr));
        EXPECT_EQ(width, thickness);
    }
}

TEST(LineWidthMeterTest, AFiveThickStrokeWalksTwoPixelsToEachSide) {
    const Picture stroke = Picture(60, 30).FillRect(5, 10, 54, 14);
    PictureWidthMeter meter(stroke);
    RASTER_LINE_WIDTH_PARA para;
    GetLineWidthDefaultPara(&para);
    double width = 0;
    ASSERT_TRUE(meter.GetWidthAt(&width, {30, 12}, {5, 12}, {54, 12}, 1, &para));
    // Two pixels to each side plus one for the centre pixel: 2 + 2 + 1 = 5.
    EXPECT_DOUBLE_EQ(width, 5.0);
    EXPECT_DOUBLE_EQ(para.lw_Side0.ws_Distance, 2.0);
    EXPECT_DOUBLE_EQ(para.lw_Side1.ws_Distance, 2.0);
    const LineWidthCrossSection& section = meter.GetCrossSection();
    EXPECT_EQ(section.centre, (POINT{30, 12}));
    EXPECT_TRUE(section.onLine);
    EXPECT_EQ(section.sideSign, 0);
    // The two sides end on opposite edges of the stroke.
    EXPECT_EQ(std::abs(section.stop[0].y - section.stop[1].y), 6);
}

TEST(LineWidthMeterTest, ADiagonalLineHasThePixelTermRootTwo) {
    Picture diagonal(40, 40);
    for (int i = 5; i < 35; ++i) diagonal.Set(i, i);
    PictureWidthMeter meter(diagonal);
    double width = 0;
    // The line is one pixel thick, so neither side adds a step and the pixel term is the whole
    // width. That term is 1 along an axis and the square root of 2 on a diagonal.
    ASSERT_TRUE(meter.GetWidthAt(&width, {20, 20}, {5, 5}, {34, 34}, 1, nullptr));
    EXPECT_DOUBLE_EQ(width, std::sqrt(2.0));
}

TEST(LineWidthMeterTest, OffTheLineTheWidthIsZeroUnlessTheLineIsSearched) {
    const Picture stroke = Picture(60, 40).FillRect(5, 20, 54, 22);
    PictureWidthMeter meter(stroke);
    RASTER_LINE_WIDTH_PARA para;
    double width = -1;
    // Row 15 is clear, as the stroke covers rows 20 to 22. Without a search this is a success with
    // width 0, not an error.
    ASSERT_TRUE(meter.GetWidthAt(&width, {30, 15}, {5, 21}, {54, 21}, 1, &para));
    EXPECT_EQ(width, 0.0);

    para.lw_SearchLine = 1;
    // The same point now leads to the stroke, and its three rows are measured. The cross section
    // still records that the point itself was off the line.
    ASSERT_TRUE(meter.GetWidthAt(&width, {30, 15}, {5, 21}, {54, 21}, 1, &para));
    EXPECT_DOUBLE_EQ(width, 3.0);
    EXPECT_FALSE(meter.GetCrossSection().onLine);
    EXPECT_EQ(meter.GetCrossSection().sideSign, 1);

    para.lw_SearchLength = 3;
    // From row 10 the stroke is ten rows away, beyond a search length of 3. The width is written
    // even though the call fails, so the 3.0 of the last call does not linger.
    EXPECT_FALSE(meter.GetWidthAt(&width, {30, 10}, {5, 21}, {54, 21}, 1, &para));
    EXPECT_EQ(TakeError(), "線幅を求めることは、できませんでした。");
    EXPECT_EQ(width, 200.0);
}

TEST(LineWidthMeterTest, AStrokeWiderThanTheLimitGivesTheLimitAndFails) {
    const Picture blot = Picture(40, 120).FillRect(0, 10, 39, 100);
    PictureWidthMeter meter(blot);
    RASTER_LINE_WIDTH_PARA para;
    para.lw_MaxWidth = 50;
    int width = 0;
    // Rows 10 to 100 make 91 pixels, past the limit of 50. The caller gets the limit as the width
    // together with the failure.
    EXPECT_FALSE(meter.GetWidthAtPoint(&width, {20, 50}, {0, 50}, {39, 50}, 1, &para));
    EXPECT_EQ(width, 50);
    EXPECT_EQ(TakeError(), "線が、太すぎます。");
}

TEST(LineWidthMeterTest, SegmentsAndPolylinesSampleIntoTheHistogram) {
    const Picture stroke = Picture(80, 30).FillRect(2, 10, 77, 13);
    PictureWidthMeter meter(stroke);
    CLineWidthHistogram histogram;
    ASSERT_TRUE(histogram.SetMaxWidth(50));
    RASTER_LINE_WIDTH_PARA para;
    ASSERT_TRUE(meter.MeasureSegmentWidth(histogram, {10, 11}, {14, 11}, 1, &para));
    EXPECT_EQ(para.lw_AcceptedCount, 1);  // four pixels long: n = 2, only the middle sample
    EXPECT_EQ(histogram.GetSampleCount(), 1);

    const POINT polyline[] = {{5, 11}, {5, 11}, {35, 11}, {70, 11}};
    // The first segment has no length and adds nothing. The next is 30 long and is cut into 10
    // parts, the last is 35 long and is cut into 12, and the inner division points are sampled: 9
    // + 11 = 20. The count starts afresh with this call, so the earlier single sample is not in
    // it.
    ASSERT_TRUE(meter.MeasurePolylineWidth(histogram, 4, polyline, 1, &para));
    EXPECT_EQ(para.lw_AcceptedCount, 20);  // 9 + 11 samples; the repeated point is passed over
    EXPECT_EQ(para.lw_RejectedCount, 0);
    EXPECT_DOUBLE_EQ(histogram.GetTrimmedMeanWidth(), 4.0);

    // A segment without length is an error when measured alone, unlike the repeated point inside a
    // polyline.
    EXPECT_FALSE(meter.MeasureSegmentWidth(histogram, {5, 11}, {5, 11}, 1, &para));
    EXPECT_EQ(TakeError(), "始点と終点が一致しているため、線幅を計算できません。");
    EXPECT_FALSE(meter.MeasurePolylineWidth(histogram, 1, polyline, 1, &para));
    EXPECT_EQ(TakeError(), "ポリラインの頂点数が足らないため、線幅を計算することができません。");
}

TEST(LineWidthMeterTest, LopsidedSamplesAreRejectedAndFailuresCounted) {
    // Measured along a guide off the stroke's axis, one side is much longer than the other.
    const Picture stroke = Picture(80, 40).FillRect(2, 10, 77, 19);
    PictureWidthMeter meter(stroke);
    CLineWidthHistogram histogram;
    ASSERT_TRUE(histogram.SetMaxWidth(50));
    RASTER_LINE_WIDTH_PARA para;
    para.lw_AsymmetryLimit = 3.0;
    const POINT guide[] = {{10, 11}, {40, 11}};
    // Row 11 has one row of ink above it and eight below, too lopsided for a limit of 3.0. The 30
    // pixel guide gives nine samples and all are rejected, yet the call succeeds.
    ASSERT_TRUE(meter.MeasurePolylineWidth(histogram, 2, guide, 1, &para));
    EXPECT_EQ(para.lw_AcceptedCount, 0);
    EXPECT_EQ(para.lw_RejectedCount, 9);

    para.lw_AsymmetryLimit = -1.0;
    para.lw_MaxWidth = 5;  // every sample fails as too thick, which is counted, not reported
    ASSERT_TRUE(meter.MeasurePolylineWidth(histogram, 2, guide, 1, &para));
    EXPECT_EQ(para.lw_RejectedCount, 9);
    EXPECT_EQ(TakeError(), "");
}

TEST(LineWidthHistogramTest, AnAbsurdLargestWidthKeepsTheBinsSmall) {
    CLineWidthHistogram histogram;
    ASSERT_TRUE(histogram.SetMaxWidth(INT32_MAX));
    // The largest width is held between 0 and 65535, so a huge value cannot ask for a huge number
    // of bins and a negative one becomes 0.
    EXPECT_EQ(histogram.GetMaxWidth(), 65535);
    histogram.Add(7);
    histogram.Add(INT32_MAX);
    EXPECT_EQ(histogram.GetSampleCount(), 2);
    ASSERT_TRUE(histogram.SetMaxWidth(-5));
    EXPECT_EQ(histogram.GetMaxWidth(), 0);
}

TEST(LineWidthHistogramTest, TheTrimmedMeanTakesTheMiddleThird) {
    CLineWidthHistogram histogram;
    ASSERT_TRUE(histogram.SetMaxWidth(10));
    // An empty histogram has no mean and answers -1.0.
    EXPECT_EQ(histogram.GetTrimmedMeanWidth(), -1.0);
    for (int width = 1; width <= 6; ++width) histogram.Add(width);
    // The plain mean of 1 to 6 is 3.5, and so is that of the two middle samples, 3 and 4.
    // Expecting 3.0 therefore pins down where the cuts at the thirds fall.
    EXPECT_DOUBLE_EQ(histogram.GetTrimmedMeanWidth(), 3.0);

    histogram.Clear();
    for (int i = 0; i < 5; ++i) histogram.Add(0);
    // Samples of width 0 give 1.0, which keeps them apart from the -1.0 of an empty histogram.
    EXPECT_DOUBLE_EQ(histogram.GetTrimmedMeanWidth(), 1.0);

    histogram.Clear();
    // A negative width is dropped, so just the 50 is counted. Clear keeps the largest width of 10,
    // which is why that sample reads back as 10.0.
    histogram.Add(-3);
    histogram.Add(50);  // counts in the last bin
    EXPECT_EQ(histogram.GetSampleCount(), 1);
    EXPECT_DOUBLE_EQ(histogram.GetTrimmedMeanWidth(), 10.0);
}

// Widths come from a table, one a point.
class TableTrimmer : public CLineEndWidthTrimmer {
public:
    explicit TableTrimmer(std::vector<int> widths) : m_widths(std::move(widths)) {}
    int GetMaxWidth() override { return 40; }
    // The index goes into the table unchecked, so the table needs an entry for each point that is
    // measured. A negative entry stands for a measurement that fails.
    bool MeasureWidthAt(int* width, const CPointArray& /*points*/, int index) override {
        *width = m_widths[index];
        return *width >= 0;
    }

private:
    std::vector<int> m_widths;
};

// Point i is (i, 2i), so a new end tells which index it came from. The check is an EXPECT because
// an ASSERT cannot be used in a function that returns a value.
CPointArray Polyline(int count) {
    CPointArray points;
    for (int i = 0; i < count; ++i) EXPECT_TRUE(points.Add({i, 2 * i}));
    return points;
}

TEST(LineEndWidthTrimmerTest, CutsTheThickBlobAtTheEnd) {
    std::vector<int> widths(20, 10);
    widths[17] = widths[18] = widths[19] = 20;
    TableTrimmer trimmer(widths);
    CPointArray points = Polyline(20);
    ASSERT_TRUE(trimmer.TrimThickEnd(points, -1, true));
    // Indices 17, 18 and 19 are thick. Cutting them leaves 17 points, the last being index 16 at
    // (16, 32).
    EXPECT_EQ(trimmer.GetTrimCount(), 3);
    EXPECT_EQ(trimmer.GetRemovedCount(), 3);
    EXPECT_EQ(points.GetSize(), 17);
    EXPECT_EQ(trimmer.GetNewEnd(), (POINT{16, 32}));

    CPointArray capped = Polyline(20);
    ASSERT_TRUE(trimmer.TrimThickEnd(capped, 2, true));
    // The cap of 2 wins over the three thick points, so one of them stays.
    EXPECT_EQ(capped.GetSize(), 18);

    // Without applying, the walk runs on to the first point and the last place found counts.
    CPointArray kept = Polyline(20);
    ASSERT_TRUE(trimmer.TrimThickEnd(kept, -1, false));
    EXPECT_EQ(kept.GetSize(), 20);
    EXPECT_EQ(trimmer.GetRemovedCount(), 0);
    // The place found is index 10, nine points before the last index, 19. The count reports it
    // although no point was removed.
    EXPECT_EQ(trimmer.GetTrimCount(), 9);
    EXPECT_EQ(trimmer.GetNewEnd(), (POINT{10, 20}));
}

TEST(LineEndWidthTrimmerTest, WithoutAPlaceToCutTheNewEndStaysUnset) {
    // Three ways to find no cut: an even line of 8 points, a line where each measurement fails,
    // and no points at all. With the empty table a single measurement would read past its end, so
    // the walk must stop before it.
    for (const std::vector<int>& widths :
         {std::vector<int>(8, 10), std::vector<int>(20, -1), std::vector<int>{}}) {
        TableTrimmer trimmer(widths);
        CPointArray points = Polyline(static_cast<int>(widths.size()));
        ASSERT_TRUE(trimmer.TrimThickEnd(points, -1, true));
        EXPECT_EQ(trimmer.GetTrimCount(), -1);
        // (-999, -999) marks an unset end, and the trim count is then -1. Finding nothing is still
        // a success and leaves no message.
        EXPECT_EQ(trimmer.GetNewEnd(), (POINT{-999, -999}));
        EXPECT_EQ(points.GetSize(), static_cast<int>(widths.size()));
        EXPECT_EQ(TakeError(), "");
    }
}

}  // namespace
}  // namespace qmtrace
