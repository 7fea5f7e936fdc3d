/*
 * Tests ProcessInTiles, which cuts a rectangle into tiles, hands each to a callback in a bitmap of
 * its own and copies the results back, and then the clipping and size checks of the commands built
 * on tiles. RecordTile is the callback: it notes the geometry it is given in a Recorder passed as
 * user data, and can invert its tile or fail on request. The fixture's Run fixes the margins and
 * borders, so the tests can state the expected coordinates in numbers. Inverting suits the purpose
 * because a pixel handled twice would return to its old value and show up.
 */
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "rasterops/tiled/NoiseRemoval.h"
#include "rasterops/tiled/TileProcessing.h"
#include "support/Errors.h"
#include "support/RasterPictures.h"

namespace qmtrace {
namespace {

struct BitmapSize {
    int cx, cy;
};

// Carries the orders for RecordTile as well as what it saw. The default failAt of -1 matches no
// tile; failLast serves runs whose tile count is not known beforehand.
struct Recorder {
    std::vector<RASTER_TILE_INFO> tiles;  // the bitmap pointers are not kept
    std::vector<BitmapSize> bitmapSizes;
    int failAt = -1;        // the index of the tile whose callback fails
    bool failLast = false;  // the last tile's callback fails
    bool invert = false;
};

// Records the tile and inverts its own rectangle in the tile bitmap.
bool RecordTile(CCompressRasterMono* /*raster*/, const RASTER_TILE_INFO& tile, void* userData) {
    Recorder& recorder = *static_cast<Recorder*>(userData);
    // The tile is recorded before the failure test, so a failing tile is in the list too: failing
    // at index 2 leaves 3 entries.
    recorder.tiles.push_back(tile);
    recorder.tiles.back().bitmap = nullptr;
    recorder.bitmapSizes.push_back({tile.bitmap->bmWidth, tile.bitmap->bmHeight});
    if (tile.nTileIndex == recorder.failAt ||
        (recorder.failLast && tile.nTileIndex == tile.nTileCount - 1)) {
        return ReportError("tile failed");
    }
    if (!recorder.invert) return true;
    BYTE* bits = static_cast<BYTE*>(tile.bitmap->bmBits);
    for (int y = tile.inBitmap.top; y <= tile.inBitmap.bottom; ++y) {
        for (int x = tile.inBitmap.left; x <= tile.inBitmap.right; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 is byte 1, mask 0x80 >> 2
            // = 0x20.
            bits[y * tile.bitmap->bmWidthBytes + (x >> 3)] ^= static_cast<BYTE>(0x80 >> (x & 7));
        }
    }
    return true;
}

class TileProcessingTest : public testing::Test {
protected:
    void SetUp() override {
        picture = Picture::Random(100, 70, 0.3, 3);
        FillRaster(raster, picture);
    }

    bool Run(Recorder& recorder, int x1, int y1, int x2, int y2, int tileWidth, int tileHeight,
             bool copyDirect) {
        // Beside a tile the callback sees up to 6 further columns and 5 further rows on each side;
        // around that the bitmap has a border of 4 columns and 3 rows. The expected values in the
        // tests repeat these numbers.
        return raster.ProcessInTiles(RecordTile, 0, x1, y1, x2, y2, tileWidth, 6, 4, tileHeight, 5,
                                     3, false, copyDirect, nullptr, &recorder);
    }

    Picture picture{1, 1};
    CCompressRasterMono raster;
};

TEST_F(TileProcessingTest, EveryTileSeesItsMarginAndComesBackInPlace) {
    Recorder recorder;
    recorder.invert = true;
    ASSERT_TRUE(Run(recorder, 10, 5, 89, 64, 30, 25, false));
    // 80 columns in tiles of 30 need 3, and 60 rows in tiles of 25 need 3.
    ASSERT_EQ(recorder.tiles.size(), 9u);
    Picture expected = picture;
    for (int y = 5; y <= 64; ++y) {
        for (int x = 10; x <= 89; ++x) expected.Set(x, y, !picture.At(x, y));
    }
    EXPECT_EQ(ReadRaster(raster), expected);

    for (size_t i = 0; i < recorder.tiles.size(); ++i) {
        const RASTER_TILE_INFO& tile = recorder.tiles[i];
        EXPECT_EQ(tile.nTileCount, 9);
        EXPECT_EQ(tile.work, (RECT{10, 5, 89, 64}));
        // The margin stops at the image: the 100 by 70 raster has no column before 0 and no row
        // after 69.
        EXPECT_EQ(tile.extended.left, std::max(tile.tile.left - 6, 0));
        EXPECT_EQ(tile.extended.bottom, std::min(tile.tile.bottom + 5, 69));
        // The border of 4 comes on both sides, hence 8, and likewise 6 for the rows. Tile columns
        // 10 to 39 would give extended columns 4 to 45, 42 in all, and a bitmap 50 wide.
        EXPECT_EQ(recorder.bitmapSizes[i].cx, tile.extended.right - tile.extended.left + 1 + 8);
        EXPECT_EQ(recorder.bitmapSizes[i].cy, tile.extended.bottom - tile.extended.top + 1 + 6);
        // The offsets lead from bitmap to raster coordinates, so a callback can tell where its
        // pixels belong.
        EXPECT_EQ(tile.inBitmap.left + tile.nOffsetX, tile.tile.left);
        EXPECT_EQ(tile.inBitmap.top + tile.nOffsetY, tile.tile.top);
        EXPECT_EQ(tile.inBitmap.right - tile.inBitmap.left, tile.tile.right - tile.tile.left);
    }
}

TEST_F(TileProcessingTest, ATileAtTheLeftEdgeHasNoLeftMargin) {
    Recorder recorder;
    ASSERT_TRUE(Run(recorder, 0, 20, 40, 40, 100, 100, false));
    ASSERT_EQ(recorder.tiles.size(), 1u);
    const RASTER_TILE_INFO& tile = recorder.tiles[0];
    EXPECT_EQ(tile.extended.left, 0);
    // On the left just the border of 4 precedes the tile. Above it there are rows to show, so the
    // margin of 5 adds to the border of 3.
    EXPECT_EQ(tile.inBitmap.left, 4);
    EXPECT_EQ(tile.inBitmap.top, 3 + 5);
}

TEST_F(TileProcessingTest, CornersInAnyOrderGiveTheSameTiles) {
    Recorder forward;
    Recorder backward;
    ASSERT_TRUE(Run(forward, 3, 4, 77, 60, 20, 20, false));
    ASSERT_TRUE(Run(backward, 77, 60, 3, 4, 20, 20, false));
    // Must hold before the loop, which indexes both lists by the size of the first.
    ASSERT_EQ(forward.tiles.size(), backward.tiles.size());
    for (size_t i = 0; i < forward.tiles.size(); ++i) {
        EXPECT_EQ(forward.tiles[i].tile, backward.tiles[i].tile);
    }
}

TEST_F(TileProcessingTest, AFailingTileLeavesTheRasterAloneUnlessCopiedDirectly) {
    Recorder recorder;
    recorder.invert = true;
    recorder.failAt = 2;
    EXPECT_FALSE(Run(recorder, 0, 0, 99, 69, 30, 30, false));
    EXPECT_EQ(TakeError(), "tile failed");
    // Processing stops at the failing tile; later ones are not offered to the callback.
    EXPECT_EQ(recorder.tiles.size(), 3u);
    EXPECT_EQ(ReadRaster(raster), picture);

    // Rows of tiles far above the failing one, which no later tile reads, stay unwritten too.
    Recorder late;
    late.invert = true;
    late.failLast = true;
    EXPECT_FALSE(Run(late, 0, 0, 99, 69, 30, 8, false));
    EXPECT_EQ(TakeError(), "tile failed");
    // Confirms the setting: the last tile begins below all that the first tile covers or sees with
    // its margin of 5. With a first tile on rows 0 to 7, that means below row 12.
    EXPECT_GT(late.tiles.back().tile.top, late.tiles.front().tile.bottom + 5);
    EXPECT_EQ(ReadRaster(raster), picture);

    Recorder direct;
    direct.invert = true;
    direct.failAt = 2;
    EXPECT_FALSE(Run(direct, 0, 0, 99, 69, 30, 30, true));
    EXPECT_EQ(TakeError(), "tile failed");
    // With direct copying, tiles finished before the failure have already reached the raster and
    // are not taken back.
    EXPECT_NE(ReadRaster(raster), picture);
}

TEST_F(TileProcessingTest, ATileSizeBelowOneFails) {
    Recorder recorder;
    EXPECT_FALSE(Run(recorder, 0, 0, 99, 69, 0, 30, false));
    EXPECT_EQ(TakeError(), "分割サイズの値が不正（０以下）です。");
    // The size is refused before the callback is called at all.
    EXPECT_TRUE(recorder.tiles.empty());
}

// The tiled commands work on the part of their rectangle that lies in the raster; a rectangle
// wholly beside it leaves the raster as it was.
TEST(TiledCommandsTest, ARectangleBeyondTheRasterIsClippedToIt) {
    using Command = bool (*)(CCompressRasterMono&, const RECT&);
    // A lambda without captures converts to a plain function pointer, so one loop can run both
    // commands over the same cases.
    const Command dilate = [](CCompressRasterMono& raster, const RECT& rect) {
        return raster.Dilate(rect.left, rect.top, rect.right, rect.bottom, 3, 16, 16);
    };
    const Command removeNoise = [](CCompressRasterMono& raster, const RECT& rect) {
        return raster.RemoveNoiseOrFillHoles(rect.left, rect.top, rect.right, rect.bottom, nullptr,
                                             0, 0, true, 4, false, 0, 0, false, kNoiseFourConnected,
                                             16, 16, nullptr);
    };
    struct Case {
        RECT rect;
        RECT inside;  // left -1: nothing of the rectangle lies in the raster
    };
    const Picture picture = Picture::Random(50, 40, 0.3, 7);
    for (const Command command : {dilate, removeNoise}) {
        for (const Case& c :
             {Case{{30, 20, 90, 80}, {30, 20, 49, 39}}, Case{{-10, -5, 20, 20}, {0, 0, 20, 20}},
              Case{{60, 50, 80, 70}, {-1, -1, -1, -1}}}) {
            CCompressRasterMono beyond;
            FillRaster(beyond, picture);
            // A rectangle wholly outside the raster also counts as success, with nothing changed.
            ASSERT_TRUE(command(beyond, c.rect)) << TakeError();
            if (c.inside.left < 0) {
                EXPECT_EQ(ReadRaster(beyond), picture);
                continue;
            }
            CCompressRasterMono inside;
            FillRaster(inside, picture);
            ASSERT_TRUE(command(inside, c.inside)) << TakeError();
            EXPECT_EQ(ReadRaster(beyond), ReadRaster(inside)) << c.rect.left << " " << c.rect.top;
            // Both rasters would agree as well if neither command did anything, so a change is
            // required too.
            EXPECT_NE(ReadRaster(beyond), picture);
        }
    }
}

// The tile sizes are checked before the rectangle is cut to the raster: a rectangle wholly
// beside it is refused with the same message as one inside.
TEST(TiledCommandsTest, ATileSizeBelowOneFailsWhereverTheRectangleLies) {
    using Command = bool (*)(CCompressRasterMono&, const RECT&, int, int);
    const Command dilate = [](CCompressRasterMono& raster, const RECT& rect, int w, int h) {
        return raster.Dilate(rect.left, rect.top, rect.right, rect.bottom, 3, w, h);
    };
    const Command removeNoise = [](CCompressRasterMono& raster, const RECT& rect, int w, int h) {
        return raster.RemoveNoiseOrFillHoles(rect.left, rect.top, rect.right, rect.bottom, nullptr,
                                             0, 0, true, 4, false, 0, 0, false, kNoiseFourConnected,
                                             w, h, nullptr);
    };
    const Picture picture = Picture::Random(50, 40, 0.3, 8);
    for (const Command command : {dilate, removeNoise}) {
        for (const RECT rect : {RECT{10, 10, 30, 30}, RECT{60, 50, 80, 70}}) {
            // Each size is wrong once alone and once together with the other, so a check that
            // covers one dimension would be noticed.
            for (const auto& [w, h] : {std::pair{0, 16}, std::pair{16, 0}, std::pair{-4, -4}}) {
                CCompressRasterMono raster;
                FillRaster(raster, picture);
                EXPECT_FALSE(command(raster, rect, w, h)) << rect.left << " " << w << " " << h;
                EXPECT_EQ(TakeError(), "分割サイズの値が不正（０以下）です。");
                EXPECT_EQ(ReadRaster(raster), picture);
            }
        }
    }
}

}  // namespace
}  // namespace qmtrace
