/*
 * Checks the measured fields of raster descriptions and the Japanese report text made from them. A
 * pair is initialised first, then filled by a bitmap, by a monochrome raster or by hand. The pair
 * carries input as well as output: a field preset to kInfoKeep must come back unchanged from
 * GetInfo. Report text is matched by exact fragments, tabs and padding included, so a change of
 * spacing fails here too.
 */
#include <string>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/RasterInfo.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

// The length test comes first because the unsigned subtraction would wrap for a text shorter than
// the ending, and compare would then throw.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(RasterInfo, DescribesAnUncompressedBitmap) {
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(1000, 2000, 1, 16, 400, 400, false, true, false));
    RASTER_BITMAP_INFO pair[2];
    InitRasterInfoPair(pair);
    ASSERT_TRUE(bitmap.GetInfo(pair, false));
    // The image size counts three bytes per pixel although the bitmap stores two: 6,000,000 bytes
    // against 4,000,000 coded ones, hence the ratio of 2/3 below.
    EXPECT_EQ(pair[0].imageBytes, 1000 * 2000 * 3);
    EXPECT_EQ(pair[0].typeCode, kRasterTypeFullColor);
    EXPECT_EQ(pair[0].keptBits[1], 6);
    EXPECT_EQ(pair[0].codedBytes, 1000 * 2000 * 2);
    EXPECT_DOUBLE_EQ(pair[0].imageRatio, 2.0 / 3.0);
    EXPECT_EQ(pair[1].present, 0);

    // A caller that asks for no coded size keeps its own fields.
    InitRasterInfoPair(pair);
    // Set after InitRasterInfoPair, since the earlier GetInfo call left measured values in these
    // fields.
    pair[0].codedBytes = kInfoKeep;
    pair[0].imageRatio = pair[0].rasterRatio = kInfoKeep;
    ASSERT_TRUE(bitmap.GetInfo(pair, false));
    EXPECT_EQ(pair[0].codedBytes, kInfoKeep);

    // One field preset alone is kept; the others are still measured.
    InitRasterInfoPair(pair);
    pair[0].codedBytes = kInfoKeep;
    ASSERT_TRUE(bitmap.GetInfo(pair, false));
    EXPECT_EQ(pair[0].codedBytes, kInfoKeep);
    EXPECT_DOUBLE_EQ(pair[0].imageRatio, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(pair[0].rasterRatio, 2.0 / 3.0);
    InitRasterInfoPair(pair);
    pair[0].rasterRatio = kInfoKeep;
    ASSERT_TRUE(bitmap.GetInfo(pair, false));
    EXPECT_EQ(pair[0].codedBytes, 1000 * 2000 * 2);
    EXPECT_EQ(pair[0].rasterRatio, kInfoKeep);
}

TEST(RasterInfo, ReportsAFullColourBitmapWithoutASizeLine) {
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(1000, 2000, 1, 24, 400, 400, false, true, false));
    RASTER_BITMAP_INFO pair[2];
    InitRasterInfoPair(pair);
    ASSERT_TRUE(bitmap.GetInfo(pair, false));
    const std::string text = GetRasterInfoText(pair);
    EXPECT_NE(
        text.find("\n【ｵﾘｼﾞﾅﾙ ﾗｽﾀｰ】\n圧縮形式\t\t：    非圧縮\n\n【拡張ﾗｽﾀｰ】\t：    未使用\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("ｻｲｽﾞ（圧縮率）"), std::string::npos);
    // Millimetres are pixels / resolution * 25.4: 1000 / 400 * 25.4 = 63.50 and 2000 / 400 * 25.4
    // = 127.00.
    EXPECT_TRUE(EndsWith(text, "\n\n幅\t（mm）\t：     63.50 mm\n高さ\t（mm）\t：    127.00 mm\n"));
}

TEST(RasterInfo, ReportsStorageNamesAndMissingResolutions) {
    RASTER_BITMAP_INFO pair[2];
    InitRasterInfoPair(pair);
    pair[0].width = 10;
    pair[0].height = 10;
    pair[0].resolutionX = 0;
    pair[0].resolutionY = 0;
    pair[0].bits = 24;
    pair[0].typeCode = kRasterTypeFullColor;
    pair[0].compressionType = kInfoNoValue;  // no codec in the original
    pair[0].storageName = GetStorageName(kStorageMemoryAndFile);
    pair[1].compressionType = 201;
    pair[1].compressionName = "ABC";
    pair[1].codecLevel = 3;
    // An interval of -1 is printed as 無し, while the codec level beside it appears as a number.
    pair[1].sepYInterval = -1;
    pair[1].storageName = GetStorageName(kStorageFile);
    pair[1].reductionFactor = 4;
    const std::string text = GetRasterInfoText(pair);
    EXPECT_NE(text.find("格納場所\t\t：     ﾒﾓﾘ/ﾌｧｲﾙ\n"), std::string::npos) << text;
    EXPECT_NE(text.find("格納場所\t\t：       ﾌｧｲﾙ\n"), std::string::npos) << text;
    EXPECT_NE(text.find("圧縮形式\t\t：       ABC (ﾚﾍﾞﾙ：3，SepY：無し)\n"), std::string::npos);
    EXPECT_NE(text.find("縮小倍率\t\t：        1/4\n"), std::string::npos);
    // With a resolution of zero no length can be worked out, so the report shows -1.00 mm instead
    // of dividing by zero.
    EXPECT_TRUE(EndsWith(text, "：     -1.00 mm\n"));
}

TEST(RasterInfo, DescribesAMonochromeRaster) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(20, 10, 1));
    const char* text = raster.GetInfoText(false);
    // Must stop the test on null, because the next step builds a std::string from the pointer.
    ASSERT_NE(text, nullptr) << TakeError();
    const std::string report = text;
    EXPECT_NE(report.find("ﾀｲﾌﾟ\t\t：       ﾓﾉｸﾛ\n"), std::string::npos) << report;
    EXPECT_NE(report.find("圧縮形式\t\t：   ﾓﾉｸﾛ 圧縮\n"), std::string::npos) << report;
    EXPECT_NE(report.find("格納場所\t\t：        ﾒﾓﾘ\n"), std::string::npos) << report;

    RASTER_BITMAP_INFO pair[2];
    InitRasterInfoPair(pair);
    // Only the image ratio is preset, so the coded size and the raster ratio are still measured.
    // Those two are merely checked to be non-negative, which ties the test to no exact compressed
    // size.
    pair[0].imageRatio = kInfoKeep;
    ASSERT_TRUE(raster.GetInfo(pair, false)) << TakeError();
    EXPECT_GE(pair[0].codedBytes, 0);
    EXPECT_EQ(pair[0].imageRatio, kInfoKeep);
    EXPECT_GE(pair[0].rasterRatio, 0.0);
}

}  // namespace
}  // namespace qmtrace
