/*
 * Compares the tiled Dilate command of CCompressRasterMono with Morphology, a slow model that
 * works pixel by pixel on the whole picture and knows nothing of tiles. A test fills a raster from
 * a Picture, runs the command and reads the raster back, so a seam between tiles shows up as a
 * wrong pixel. Further tests cover a zero count, cancelling, failing allocations and colour
 * bitmaps, where the return value, the error text and the pixels left in the raster are checked.
 */
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "rasterops/tiled/NoiseRemoval.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/RasterPictures.h"

namespace qmtrace {
namespace {

// Dilation by n: each pixel grows n / 2 up and left and (n + 1) / 2 down and right. Erosion by
// n keeps a pixel whose box of the same reach is full; columns beyond the image count as clear,
// rows beyond it do not count.
Picture Morphology(const Picture& picture, int n) {
    const int size = std::abs(n);
    const int lo = size / 2;
    const int hi = (size + 1) / 2;
    Picture result(picture.Width(), picture.Height());
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            bool any = false;
            // The reach is mirrored here because the loop looks back from the covered pixel: with
            // n = 3 (lo 1, hi 2) a set pixel at column 10 covers 9 to 12, so column 12 finds it at
            // dx = -2 and column 9 at dx = 1.
            for (int dy = -hi; dy <= lo; ++dy) {
                for (int dx = -hi; dx <= lo; ++dx) any = any || picture.At(x + dx, y + dy);
            }
            bool all = true;
            for (int dy = -lo; dy <= hi; ++dy) {
                // Skipping a row leaves `all` as it was, so the top and bottom sides do not erode.
                // Columns have no such test and rely on At giving clear beside the picture.
                if (y + dy < 0 || y + dy >= picture.Height()) continue;
                for (int dx = -lo; dx <= hi; ++dx) all = all && picture.At(x + dx, y + dy);
            }
            result.Set(x, y, n > 0 ? any : all);
        }
    }
    return result;
}

struct DilateCase {
    int n;
    int tileWidth;
    int tileHeight;
};

class RasterDilateTest : public testing::TestWithParam<DilateCase> {};

TEST_P(RasterDilateTest, EqualsBoxMorphologyInsideTheRectangleForEveryTileSize) {
    const DilateCase& c = GetParam();
    Picture picture = Picture::Random(90, 60, c.n > 0 ? 0.03 : 0.6, 7);
    // This block outlives the strongest erosion: n = -12 reaches 6 pixels each way, so at least
    // columns 36 to 44 and rows 26 to 39 remain set.
    picture.FillRect(30, 20, 50, 45);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    // The corners go in from bottom right to top left, so the command has to order them itself.
    ASSERT_TRUE(raster.Dilate(85, 55, 4, 3, c.n, c.tileWidth, c.tileHeight));
    // The model reads the whole picture, since pixels outside the rectangle still influence those
    // inside; only results inside are then taken over.
    const Picture whole = Morphology(picture, c.n);
    Picture expected = picture;
    for (int y = 3; y <= 55; ++y) {
        for (int x = 4; x <= 85; ++x) expected.Set(x, y, whole.At(x, y));
    }
    EXPECT_EQ(ReadRaster(raster), expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, RasterDilateTest,
                         testing::Values(DilateCase{1, 17, 13}, DilateCase{2, 90, 60},
                                         DilateCase{3, 9, 40}, DilateCase{5, 31, 7},
                                         DilateCase{-1, 23, 11}, DilateCase{-2, 8, 8},
                                         DilateCase{-3, 90, 15}, DilateCase{-4, 40, 19},
                                         // margins over twice the tile height
                                         DilateCase{12, 10, 5}, DilateCase{-12, 12, 4}));

TEST(RasterDilateTest, ErosionEatsFromTheImageSidesButNotFromItsTopAndBottom) {
    const Picture solid = Picture(40, 30).FillRect(0, 0, 39, 29);
    CCompressRasterMono raster;
    FillRaster(raster, solid);
    ASSERT_TRUE(raster.Dilate(0, 0, 39, 29, -2, 16, 16));
    // A count of -2 reaches one pixel each way: columns 0 and 39 go, rows 0 and 29 stay.
    EXPECT_EQ(ReadRaster(raster), Picture(40, 30).FillRect(1, 0, 38, 29));
}

TEST(RasterDilateTest, ZeroDoesNothing) {
    const Picture picture = Picture::Random(20, 20, 0.2, 1);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    // Tile sizes of 0 must pass here, so a zero count has to be recognised before the sizes are
    // checked.
    EXPECT_TRUE(raster.Dilate(0, 0, 19, 19, 0, 0, 0));
    EXPECT_EQ(ReadRaster(raster), picture);
}

// Asks to cancel as soon as it is asked.
class CancellingRaster : public CCompressRasterMono {
public:
    bool OnProcessCheckCancel() override { return true; }
};

TEST(RasterDilateTest, ACancelledDilationLeavesTheRasterUnchanged) {
    const int previous = SetProgressInterval(0);  // so that the session begins and is asked
    const Picture picture = Picture::Random(60, 50, 0.1, 2);
    CancellingRaster raster;
    FillRaster(raster, picture);
    EXPECT_FALSE(raster.Dilate(0, 0, 59, 49, 4, 20, 20));
    EXPECT_TRUE(IsErrorCancel());
    EXPECT_EQ(TakeError(), "キャンセルされました。");
    EXPECT_EQ(ReadRaster(raster), picture);
    // The interval outlives this test, so the old value is put back.
    SetProgressInterval(previous);
}

// Whether every row of `result` is the row of `before` or of `after`.
bool RowsAreOldOrNew(const Picture& result, const Picture& before, const Picture& after) {
    for (int y = 0; y < result.Height(); ++y) {
        // A row that dilation does not change matches both pictures and passes; a row with pixels
        // from each fails.
        bool old = true;
        bool grown = true;
        for (int x = 0; x < result.Width(); ++x) {
            old = old && result.At(x, y) == before.At(x, y);
            grown = grown && result.At(x, y) == after.At(x, y);
        }
        if (!old && !grown) return false;
    }
    return true;
}

TEST(RasterDilateTest, AFailedAllocationFailsTheCommandWithoutMixingRows) {
    const Picture picture = Picture::Random(40, 30, 0.2, 6);
    const Picture dilated = Morphology(picture, 3);
    auto raster = std::make_unique<CCompressRasterMono>();
    FillRaster(*raster, picture);
    int failed = 0;
    const auto check = [&](bool done) {
        const std::string error = TakeError();
        const Picture result = ReadRaster(*raster);
        if (done) {
            // Some allocations have a fallback; a command that succeeds is right.
            EXPECT_EQ(result, dilated);
        } else {
            // A failure while the result is copied back keeps the rows copied so far.
            ++failed;
            EXPECT_NE(error, "");
            EXPECT_TRUE(RowsAreOldOrNew(result, picture, dilated));
        }
        // An unchanged raster serves the next run. A changed one is replaced, because dilating it
        // again would not give `dilated`.
        if (result == picture) return;
        raster = std::make_unique<CCompressRasterMono>();
        FillRaster(*raster, picture);
    };
    ForEachFailingAllocation([&] { return raster->Dilate(0, 0, 39, 29, 3, 16, 16); }, check);
    // Guards against a harness that makes nothing fail, which would let the checks above pass
    // unused.
    EXPECT_GT(failed, 10);
}

TEST(RasterDilateTest, ColourRastersAreRefused) {
    std::vector<BYTE> pixels(12 * 8 * 3, 0x80);
    const BITMAP colour = {0, 8, 8, 24, 1, 24, pixels.data()};
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(8, 8));
    CBitmapS* handle = raster.Attach(&colour, 0, 0, true);
    ASSERT_NE(handle, nullptr);
    EXPECT_FALSE(raster.Dilate(0, 0, 7, 7, 1, 8, 8));
    EXPECT_EQ(TakeError(), "このコマンドは、カラーイメージには、対応していません。");
    EXPECT_FALSE(raster.RemoveNoiseOrFillHoles(0, 0, 7, 7, nullptr, 0, 0, true, 3, false, 0, 0,
                                               false, 0, 8, 8, nullptr));
    EXPECT_EQ(TakeError(), "このコマンドは、カラーイメージには、対応していません。");
    // Hands back what Attach returned while `pixels` still exists.
    raster.Detach(handle);
}

}  // namespace
}  // namespace qmtrace
