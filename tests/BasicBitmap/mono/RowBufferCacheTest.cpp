// The 1-bit rows of colour rasters: thresholded rows of compressed bitmaps come from the shared
// cache and must equal a direct thresholding of the decoded pixels, whatever the cache evicted,
// and rows of plain pixels are converted in one shared row.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/color/GrayLevels.h"
#include "BasicBitmap/mono/ColorToMonoPara.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "BasicBitmap/mono/RowBufferCache.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

constexpr UINT kSteepB = 0x1000000;  // a full-colour codec
constexpr int kWidth = 70;
constexpr int kHeight = 40;

// A compressed full-colour raster with random spans of random colours.
void MakeCompressed(CCompressRasterMono& raster, int bits, int keptBits, unsigned seed) {
    RASTER_BITMAP_CREATE_PARA para;
    GetDefaultCreatePara(&para);
    para.original.fullColorMask = kSteepB;
    para.original.keptBits = static_cast<BYTE>(keptBits);
    para.buildExtended = 0;
    ASSERT_TRUE(raster.CreateColor(kWidth, kHeight, bits, &para, 0, nullptr, true)) << TakeError();
    std::mt19937 random(seed);
    for (int i = 0; i < 60; ++i) {
        const int y = static_cast<int>(random() % kHeight);
        const int x1 = static_cast<int>(random() % kWidth);
        const int x2 = std::min(kWidth - 1, x1 + static_cast<int>(random() % 20));
        const unsigned color = random() & 0xFFFFFF;
        ASSERT_TRUE(raster.WriteRowSpan(y, x1, x2, static_cast<int>(0x80000000u | color)))
            << TakeError();
    }
    ASSERT_TRUE(raster.GetBitmap()->IsCompressed());
}

// Pixel (x, y) thresholded from the decoded row, with the kept bits widened to 8.
Picture Thresholded(CCompressRasterMono& raster) {
    CBitmapS* bitmap = raster.GetBitmap();
    const int step = bitmap->GetBitsPerPixel() / 8;
    const int kept = bitmap->GetEffectiveBits();
    const int shift = kept > 0 && kept < 8 ? 8 - kept : 0;
    Picture picture(kWidth, kHeight);
    EXPECT_TRUE(bitmap->LockRaster()) << TakeError();
    for (int y = 0; y < kHeight; ++y) {
        const BYTE* row = bitmap->GetRowAddress(y);
        EXPECT_NE(row, nullptr) << TakeError();
        if (!row) break;
        for (int x = 0; x < kWidth; ++x) {
            const BYTE* pixel = row + x * step;
            const BYTE grey = RgbToGray(static_cast<BYTE>(pixel[2] << shift),
                                        static_cast<BYTE>(pixel[1] << shift),
                                        static_cast<BYTE>(pixel[0] << shift));
            picture.Set(x, y, grey < raster.GetMonoThreshold());
        }
    }
    bitmap->UnlockRaster();
    return picture;
}

Picture TestedPixels(CCompressRasterMono& raster) {
    Picture picture(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) picture.Set(x, y, raster.TestBitmapPixel(x, y));
    }
    return picture;
}

// With rows 10, 17 and 20 in the three lines of a slot, a row that is not cached takes the line
// of the cached row farther from it, the lowest or the highest; on equal distances the lowest.
TEST(RowBufferCache, TheFartherCachedRowGivesUpItsLine) {
    struct Case {
        int request;
        int evicted;
    };
    for (const Case& c : {Case{12, 20}, Case{15, 10}, Case{30, 10}, Case{2, 20}}) {
        CRowBufferCache cache(2, 0.000006, 3);  // 3 lines of 2 bytes
        CCompressRasterMono key;
        bool valid = true;
        for (const int y : {10, 20, 17}) ASSERT_NE(cache.GetRow(&valid, y, &key, 2, 100), nullptr);
        ASSERT_EQ(cache.GetCapacityOf(&key), 3);
        ASSERT_NE(cache.GetRow(&valid, c.request, &key, 2, 100), nullptr);
        EXPECT_FALSE(valid);
        for (const int y : {10, 17, 20}) {
            EXPECT_EQ(cache.IsCached(&key, y), y != c.evicted) << c.request << " row " << y;
        }
        EXPECT_TRUE(cache.IsCached(&key, c.request));
    }
    // The row next to an evicted end becomes the end: 10, 12, 17 -> 12, 16, 17 -> 11, 12, 16.
    CRowBufferCache cache(2, 0.000006, 3);
    CCompressRasterMono key;
    bool valid = true;
    for (const int y : {10, 20, 17, 12, 16, 11}) {
        ASSERT_NE(cache.GetRow(&valid, y, &key, 2, 100), nullptr);
    }
    for (int y = 0; y < 30; ++y) {
        EXPECT_EQ(cache.IsCached(&key, y), y == 11 || y == 12 || y == 16) << y;
    }
}

// Three rasters share two slots, so that asking for their rows in turn evicts whole slots; an
// edit, and a new threshold, make the rows convert again.
TEST(ColorMonoRows, CachedRowsEqualTheThresholdedPixels) {
    CCompressRasterMono rasters[3];
    MakeCompressed(rasters[0], 24, 6, 1);
    MakeCompressed(rasters[1], 24, 8, 2);
    MakeCompressed(rasters[2], 32, 8, 3);
    std::vector<Picture> expected;
    for (CCompressRasterMono& raster : rasters) expected.push_back(Thresholded(raster));

    std::mt19937 random(4);
    for (int i = 0; i < 3000; ++i) {
        const int which = static_cast<int>(random() % 3);
        const int x = static_cast<int>(random() % kWidth);
        const int y = static_cast<int>(random() % kHeight);
        ASSERT_EQ(rasters[which].TestBitmapPixel(x, y), expected[which].At(x, y))
            << "raster " << which << " at " << x << "," << y;
    }
    ASSERT_FALSE(IsErrorPending()) << TakeError();
    for (int which = 0; which < 3; ++which) {
        ASSERT_EQ(TestedPixels(rasters[which]), expected[which]) << which;
    }

    CCompressRasterMono& edited = rasters[1];
    ASSERT_TRUE(edited.WriteRowSpan(5, 0, kWidth - 1, static_cast<int>(0x80000000u)))
        << TakeError();
    ASSERT_TRUE(edited.WriteRowSpan(6, 0, kWidth - 1, static_cast<int>(0x80FFFFFFu)))
        << TakeError();
    for (int x = 0; x < kWidth; ++x) {
        EXPECT_TRUE(edited.TestBitmapPixel(x, 5)) << x;
        EXPECT_FALSE(edited.TestBitmapPixel(x, 6)) << x;
    }
    edited.SetMonoThreshold(40);
    EXPECT_EQ(TestedPixels(edited), Thresholded(edited));
}

// A conversion that fails leaves no line that later calls would take for the row's bits: one
// that finds an earlier failure pending, and one whose allocations fail in turn.
TEST(ColorMonoRows, AFailedConversionIsDoneAgain) {
    CCompressRasterMono raster;
    MakeCompressed(raster, 24, 8, 5);
    ASSERT_TRUE(raster.WriteRowSpan(7, 0, 30, static_cast<int>(0x80000000u))) << TakeError();
    const Picture expected = Thresholded(raster);
    const auto rowSevenIsRight = [&] {
        for (int x = 0; x < kWidth; ++x) {
            ASSERT_EQ(raster.TestBitmapPixel(x, 7), expected.At(x, 7)) << x;
        }
    };

    raster.DropCachedRows();
    ASSERT_NE(raster.GetMonoRow(0, -1, -1), nullptr) << TakeError();  // the raster has its slot
    ReportError("an earlier failure");
    EXPECT_EQ(raster.GetMonoRow(7, -1, -1), nullptr);
    ResetError();
    rowSevenIsRight();

    int failures = 0;
    ForEachFailingAllocation(
        [&] {
            raster.DropCachedRows();
            return raster.GetMonoRow(7, -1, -1) != nullptr;
        },
        [&](bool converted) {
            if (converted) return;
            ++failures;
            EXPECT_TRUE(IsErrorPending());
            ResetError();
            rowSevenIsRight();
        });
    EXPECT_GT(failures, 0);
}

// The shared row of the uncached conversion keeps what earlier rows left in it; a span is
// cleared over every byte it touches before its pixels are converted.
TEST(ColorMonoRows, AnUncachedSpanClearsEveryByteItTouches) {
    const int rowBytes = 16 * 3;
    std::vector<BYTE> pixels(static_cast<size_t>(rowBytes) * 2, 0);  // row 0 black
    std::fill(pixels.begin() + rowBytes, pixels.end(), BYTE{0xFF});  // row 1 white
    const BITMAP record = {0, 16, 2, rowBytes, 1, 24, pixels.data()};
    CCompressRasterMono raster;
    CBitmapS* handle = raster.Attach(&record, 0, 0, true);
    ASSERT_NE(handle, nullptr) << TakeError();
    const BYTE* row = raster.GetMonoRow(0, -1, -1);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[0], 0xFF);
    EXPECT_EQ(row[1], 0xFF);
    row = raster.GetMonoRow(1, 7, 8);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row[0] & 0x01, 0);
    EXPECT_EQ(row[1] & 0x80, 0);
    raster.Detach(handle);
}

// An 8-bit image indexes the host's palette; an index at or past its end is black, and no colour
// beyond the table is read.
TEST(ColorMonoRows, AnIndexPastThePaletteIsBlack) {
    BYTE pixels[4] = {0, 1, 2, 200};
    const BITMAP record = {0, 4, 1, 4, 1, 8, pixels};
    const COLORREF palette[2] = {0xFFFFFF, 0x404040};
    CCompressRasterMono raster;
    CBitmapS* handle = raster.Attach(&record, 0, 0, true);
    ASSERT_NE(handle, nullptr) << TakeError();
    const RASTER_COLOR_TO_MONO_PARA para = {128, 2, palette};
    ASSERT_TRUE(raster.SetColorToMonoPara(&para)) << TakeError();
    EXPECT_FALSE(raster.TestBitmapPixel(0, 0));
    EXPECT_TRUE(raster.TestBitmapPixel(1, 0));
    EXPECT_TRUE(raster.TestBitmapPixel(2, 0));
    EXPECT_TRUE(raster.TestBitmapPixel(3, 0));
    EXPECT_FALSE(IsErrorPending()) << TakeError();
    raster.Detach(handle);
}

}  // namespace
}  // namespace qmtrace
