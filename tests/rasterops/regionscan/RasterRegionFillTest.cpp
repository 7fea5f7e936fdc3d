/*
 * Checks filling by outlines and copying a rectangle between rasters, reading each result back for
 * comparison with a picture built by hand. Outlines are closed by repeating their first point and
 * parted by separator entries, and whatever leaves the raster is cut off.
 */
#include <gtest/gtest.h>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "rasterops/regionscan/RegionOperation.h"
#include "support/Errors.h"
#include "support/Picture.h"
#include "support/RasterPictures.h"

namespace qmtrace {
namespace {

TEST(RasterRegionFillTest, FillsOutlinesByTheEvenOddRuleInsideTheRaster) {
    CCompressRasterMono raster;
    FillRaster(raster, Picture(30, 20));
    // A frame: the outer square and the inner one make a ring; a third square leaves the raster.
    const POINT outlines[] = {
        {2, 2},   {12, 2},  {12, 12}, {2, 12},  {2, 2},  {kOutlineSeparator, 0},
        {5, 5},   {9, 5},   {9, 9},   {5, 9},   {5, 5},  {kOutlineSeparator, 0},
        {25, 15}, {40, 15}, {40, 30}, {25, 30}, {25, 15}};
    ASSERT_TRUE(raster.FillPolygons(std::size(outlines), outlines, 1, 0)) << TakeError();
    Picture expected(30, 20);
    // The edge of the inner square stays set, so the hole runs from 6 to 8 and not from 5 to 9.
    // The third square ends at the raster's last pixel, (29, 19).
    expected.FillRect(2, 2, 12, 12).FillRect(6, 6, 8, 8, false).FillRect(25, 15, 29, 19);
    EXPECT_EQ(ReadBack(raster), expected);

    // Five points are the outer square alone. Filled with colour 0 it wipes out the ring and
    // leaves the third square.
    ASSERT_TRUE(raster.FillPolygons(5, outlines, 0, 0));
    EXPECT_EQ(ReadBack(raster), Picture(30, 20).FillRect(25, 15, 29, 19));
}

TEST(RasterRegionFillTest, AnOutlineListWithoutPointsIsRefused) {
    CCompressRasterMono raster;
    FillRaster(raster, Picture(8, 8));
    const POINT separators[] = {{kOutlineSeparator, 0}, {kOutlineSeparator, 0}};
    EXPECT_FALSE(raster.FillPolygons(2, separators, 1, 0));
    EXPECT_EQ(TakeError(), "点がありません。");
}

TEST(RasterRegionFillTest, CopiesARectangleOfAnotherRaster) {
    const Picture source = Picture::Random(40, 30, 0.4, 5);
    CCompressRasterMono from;
    FillRaster(from, source);
    CCompressRasterMono to;
    FillRaster(to, Picture(50, 40));
    // The source corners come bottom right first, and are put in order: (10, 5) lands on (7, 4)
    // and (30, 20) on (27, 19).
    ASSERT_TRUE(to.CopyRasterRect(7, 4, 0, &from, 30, 20, 10, 5, 0)) << TakeError();
    Picture expected(50, 40);
    for (int y = 5; y <= 20; ++y)
        for (int x = 10; x <= 30; ++x) expected.Set(x - 10 + 7, y - 5 + 4, source.At(x, y));
    EXPECT_EQ(ReadBack(to), expected);
}

}  // namespace
}  // namespace qmtrace
