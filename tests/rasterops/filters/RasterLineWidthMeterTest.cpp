/*
 * Packs a drawn picture, binds it through an image reference and measures the mean width of ink or
 * background along a two-point guide line.
 */
#include <gtest/gtest.h>

#include "BasicBitmap/access/ImageReference.h"
#include "rasterops/filters/RasterLineWidthMeter.h"
#include "support/Errors.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

// Returns -2 when the measurement fails, which no real width can equal, so a failure cannot pass
// for a result.
double MeasureMeanWidth(const Picture& picture, int lineValue, const POINT (&guide)[2]) {
    PackedPicture packed = picture.Pack();
    BITMAP bitmap = packed.Bitmap();
    CImageReference reference;
    reference.SetBitmapRecord(&bitmap, -1, -1, -1, -1, false);
    CRasterLineWidthMeter meter;
    CLineWidthHistogram histogram;
    EXPECT_TRUE(histogram.SetMaxWidth(100));
    RASTER_LINE_WIDTH_PARA para;
    GetLineWidthDefaultPara(&para);
    if (!meter.MeasurePolylineWidth(reference, histogram, 2, guide, lineValue, &para)) return -2;
    return histogram.GetTrimmedMeanWidth();
}

TEST(RasterLineWidthMeterTest, MeasuresInkAndTheGapsBetweenIt) {
    const Picture bars = Picture(80, 40).FillRect(5, 10, 74, 15).FillRect(5, 22, 74, 29);
    // Rows are inclusive: 10 to 15 gives 6, and 22 to 29 gives 8. With line value 0 the guide runs
    // in the gap, rows 16 to 21, again 6.
    EXPECT_DOUBLE_EQ(MeasureMeanWidth(bars, 1, {{10, 12}, {70, 12}}), 6.0);
    EXPECT_DOUBLE_EQ(MeasureMeanWidth(bars, 1, {{10, 25}, {70, 25}}), 8.0);
    EXPECT_DOUBLE_EQ(MeasureMeanWidth(bars, 0, {{10, 18}, {70, 18}}), 6.0);
    EXPECT_EQ(TakeError(), "");
}

}  // namespace
}  // namespace qmtrace
