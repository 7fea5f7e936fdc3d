/*
 * Copies colour and palette pixels between rasters, and between rasters and callers' BITMAP
 * records, with turns, mirrors, cut-outs and scaling. MakeNumbered stores a number made from the
 * position in the first byte of each pixel and NumberAt reads it back, so a test can tell where a
 * pixel came from. Turned copies run on two paths, a direct rotation and a transform engine,
 * chosen by the option argument, and both must place pixels alike. Rasters that keep their rows
 * compressed are filled through copy or write calls and locked before their rows are read.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "support/Errors.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// A full-colour raster whose pixel (x, y) is the colour x + 16 y.
void MakeNumbered(CCompressRasterMono& raster, int width, int height, int bits) {
    ASSERT_TRUE(raster.CreateColor(width, height, bits, nullptr, 0, nullptr, true));
    CBitmapS* bitmap = raster.GetBitmap();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Writing through row addresses needs plain, uncompressed rows, and the depth must be
            // 24 or 32 bits.
            BYTE* pixel = bitmap->GetRowAddress(y) + x * (bits / 8);
            // Numbers are distinct only while x and y stay below 16; larger images wrap modulo
            // 256.
            pixel[0] = static_cast<BYTE>(x + 16 * y);
            pixel[1] = 0x40;
            pixel[2] = 0x80;
        }
    }
}

int NumberAt(CCompressRasterMono& raster, int x, int y) {
    CBitmapS* bitmap = raster.GetBitmap();
    // The step comes from the bitmap's own depth, so the same call works on 24-bit and 32-bit
    // targets.
    return bitmap->GetRowAddress(y)[x * (bitmap->GetBitsPerPixel() / 8)];
}

TEST(ColorCopy, MatrixPutsTheTurnedRectangleAtThePoint) {
    struct Case {
        int flags;
        double a, b, d, e;
    };
    // The last two cases combine flags: 0x20 wins over 0x40, and 0x100 over 0x200.
    for (const Case& c :
         {Case{0x80, 0, 1, -1, 0}, Case{0x100, -1, 0, 0, -1}, Case{0x200, 0, -1, 1, 0},
          Case{0x20, -1, 0, 0, 1}, Case{0x40, 1, 0, 0, -1}, Case{0x20 | 0x40, -1, 0, 0, 1},
          Case{0x100 | 0x200, -1, 0, 0, -1}}) {
        double a, b, cc, d, e, f;
        // The source rectangle has inclusive corners, so 0, 0, 2, 1 is 3 x 2 pixels. For flag 0x80
        // the new y is f - x, which is smallest at x = 2, so f must be 22 for the image to start
        // at 20.
        ASSERT_TRUE(CCompressRasterMono::GetTransformMatrix(&a, &b, &cc, &d, &e, &f, 10, 20, 0, 0,
                                                            2, 1, c.flags));
        EXPECT_EQ(a, c.a) << c.flags;
        EXPECT_EQ(b, c.b) << c.flags;
        EXPECT_EQ(d, c.d) << c.flags;
        EXPECT_EQ(e, c.e) << c.flags;
        // Every corner of the 3 x 2 rectangle lands at or right of and below (10, 20), and one
        // on each of those edges.
        double smallestX = 1e9, smallestY = 1e9;
        // The turns and mirrors map a rectangle to a rectangle, so its four corners are enough to
        // find the smallest coordinates.
        for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {2, 1}, {0, 1}}) {
            smallestX = std::min(smallestX, a * x + b * y + cc);
            smallestY = std::min(smallestY, d * x + e * y + f);
        }
        EXPECT_EQ(smallestX, 10) << c.flags;
        EXPECT_EQ(smallestY, 20) << c.flags;
    }
}

// The same places as the monochrome copy: 90 degrees puts (x, y) at (y, 2 - x), 270 at
// (1 - y, x) and 180 at (2 - x, 1 - y), for a 3 x 2 source.
TEST(ColorCopy, DirectRotationMovesEveryPixelLikeTheMonochromeCopy) {
    struct Case {
        int flags;
        int width, height;
    };
    // Option 1 takes the direct rotation, option 0 the transform engine: both agree.
    for (const Case& c : {Case{0x80, 2, 3}, Case{0x200, 2, 3}, Case{0x100, 3, 2}}) {
        for (const auto& [targetBits, option] : {std::pair{24, 1}, {32, 1}, {24, 0}, {32, 0}}) {
            CCompressRasterMono source, target;
            MakeNumbered(source, 3, 2, 24);
            ASSERT_TRUE(
                target.CreateColor(c.width, c.height, targetBits, nullptr, 0, nullptr, false));
            // Checks which path will run, as the copy gives the same numbers either way and would
            // not reveal it.
            ASSERT_EQ(target.CanRotateDirect(0, 0, c.flags, &source, 0, 0, 2, 1, option),
                      option == 1);
            ASSERT_TRUE(target.CopyTransformedFrom(0, 0, c.flags, &source, 0, 0, 2, 1, option))
                << TakeError();
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 3; ++x) {
                    // For flag 0x80, source pixel (2, 1) goes to (1, 0) and (0, 0) goes to (0, 2).
                    const int tx = c.flags == 0x80 ? y : c.flags == 0x200 ? 1 - y : 2 - x;
                    const int ty = c.flags == 0x80 ? 2 - x : c.flags == 0x200 ? x : 1 - y;
                    EXPECT_EQ(NumberAt(target, tx, ty), x + 16 * y)
                        << c.flags << " option " << option << " at " << x << y;
                    // A 24-bit source has no fourth byte, so the direct path fills it with 255;
                    // this is checked for that path alone.
                    if (targetBits == 32 && option == 1) {
                        const BYTE* pixel = target.GetBitmap()->GetRowAddress(ty) + 4 * tx;
                        EXPECT_EQ(pixel[1], 0x40);
                        EXPECT_EQ(pixel[2], 0x80);
                        EXPECT_EQ(pixel[3], 255);
                    }
                }
            }
        }
    }
}

// Both mirror flags mirror left-right only on the transform path.
TEST(ColorCopy, BothMirrorsMirrorLeftRightOnly) {
    CCompressRasterMono source, target;
    MakeNumbered(source, 3, 2, 24);
    ASSERT_TRUE(target.CreateColor(3, 2, 24, nullptr, 0, nullptr, false));
    ASSERT_TRUE(target.CopyTransformedFrom(0, 0, 0x20 | 0x40, &source, 0, 0, 2, 1, 0))
        << TakeError();
    for (int y = 0; y < 2; ++y) {
        // The row stays the same, so the top-bottom flag has no effect next to the left-right one.
        for (int x = 0; x < 3; ++x) EXPECT_EQ(NumberAt(target, 2 - x, y), x + 16 * y);
    }
}

// A cut-out holds the rectangle, and a caller's record gives or takes a rectangle in place.
TEST(ColorCopy, RectanglesMoveBetweenRastersAndCallersImages) {
    CCompressRasterMono source;
    MakeNumbered(source, 6, 5, 24);
    CCompressRasterMono cut;
    // The corners are inclusive: columns 1 to 4 and rows 2 to 3 give 4 x 2 pixels, and the first
    // of them is number 33.
    ASSERT_TRUE(cut.CreateFromRect(&source, 1, 2, 4, 3)) << TakeError();
    ASSERT_TRUE(cut.HasBitmap());
    EXPECT_EQ(cut.GetBitmap()->GetWidth(), 4);
    EXPECT_EQ(cut.GetBitmap()->GetHeight(), 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(NumberAt(cut, x, y), (x + 1) + 16 * (y + 2));
    }

    // Record rows 1 to 3 of a bottom-up record: record row 3 becomes raster row 0.
    std::vector<BYTE> pixels(static_cast<size_t>(6 * 3 * 5 + 10), 0);
    // Six 3-byte pixels fill the row exactly, with no padding to a multiple of 4.
    const int rowBytes = 18;
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x)
            pixels[static_cast<size_t>(y * rowBytes + 3 * x)] = BYTE(x + 16 * y);
    }
    const BITMAP record = {0, 6, 5, rowBytes, 1, 24, pixels.data()};
    CCompressRasterMono from;
    ASSERT_TRUE(
        from.CopyFromBitmapBits(&record, true, false, true, 0, 1, 5, 3, 300, 300, 0, nullptr))
        << TakeError();
    ASSERT_TRUE(from.HasBitmap());
    EXPECT_EQ(from.GetBitmap()->GetHeight(), 3);
    for (int x = 0; x < 6; ++x) {
        // Raster row 0 starts with 48, from record row 3, and row 2 starts with 16, from record
        // row 1.
        EXPECT_EQ(NumberAt(from, x, 0), x + 16 * 3);
        EXPECT_EQ(NumberAt(from, x, 2), x + 16 * 1);
    }

    std::vector<BYTE> out(static_cast<size_t>(6 * 3 * 5 + 10), 0);
    const BITMAP target = {0, 6, 5, rowBytes, 1, 24, out.data()};
    // With all eight position arguments at -1 the whole raster goes into the whole record.
    ASSERT_TRUE(source.CopyToBitmapBits(&target, false, false, -1, -1, -1, -1, -1, -1, -1, -1,
                                        kCopyPaletteIndices, 0, nullptr))
        << TakeError();
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 6; ++x) {
            EXPECT_EQ(out[static_cast<size_t>(y * rowBytes + 3 * x)], x + 16 * y) << x << y;
        }
    }
}

// Full colour into a smaller caller's image is averaged over each source block, not sampled.
TEST(ColorCopy, FullColourIntoACallersImageAveragesTheSourceArea) {
    CCompressRasterMono raster;
    MakeNumbered(raster, 4, 2, 24);
    std::vector<BYTE> pixels(8, 0);
    // Two 3-byte pixels take 6 bytes, padded to a row of 8, so the second pixel starts at byte 3.
    const BITMAP record = {0, 2, 1, 8, 1, 24, pixels.data()};
    ASSERT_TRUE(raster.CopyToBitmapBits(&record, false, false, -1, -1, -1, -1, -1, -1, -1, -1,
                                        kCopyPaletteIndices, 0, nullptr))
        << TakeError();
    // Blocks {0, 1, 16, 17} and {2, 3, 18, 19}: truncated means 8 and 10.
    EXPECT_EQ(pixels[0], 8);
    EXPECT_EQ(pixels[3], 10);
    // Green and red are constant over the source, so averaging must return them unchanged.
    EXPECT_EQ(pixels[1], 0x40);
    EXPECT_EQ(pixels[5], 0x80);
}

// A raster loaded with only its reduced raster still gives a caller's image of its full size.
TEST(ColorCopy, ARasterWithOnlyItsReducedRasterCopiesIntoACallersImage) {
    RASTER_BITMAP_CREATE_PARA para;
    GetDefaultCreatePara(&para);
    para.original.fullColorMask = 0x1000000;  // codec 310
    // The reduced raster has to be built with the image, because it is the only one saved below.
    para.buildExtended = 1;
    CCompressRasterMono source;
    ASSERT_TRUE(source.CreateColor(160, 90, 24, &para, 0, nullptr, true)) << TakeError();
    for (int y = 0; y < 90; ++y) {
        // Only columns 0 to 79 are written; the right half keeps the white it was created with.
        ASSERT_TRUE(source.WriteRowSpan(y, 0, 79, static_cast<int>(0x80000000u | 0x204080u)))
            << TakeError();
    }
    TempFolder folder;
    const std::string path = folder.File("reduced.raster");
    const RASTER_SAVE_PARA onlyExtended = {0, 1, nullptr};
    ASSERT_TRUE(source.SaveFile(path.c_str(), &onlyExtended)) << TakeError();

    // The file holds no original raster, so the load asks for the reduced one alone.
    para.rastersToLoad = RasterLoadSelection::ExtendedOnly;
    CCompressRasterMono loaded;
    ASSERT_TRUE(loaded.LoadFile(path.c_str(), &para)) << TakeError();
    // Makes sure the copy has only reduced pixels to work from and must scale them up to 160 x 90.
    ASSERT_FALSE(loaded.GetBitmap()->HasOriginalRaster());
    std::vector<BYTE> pixels(static_cast<size_t>(480 * 90), 0);
    const BITMAP record = {0, 160, 90, 480, 1, 24, pixels.data()};
    ASSERT_TRUE(loaded.CopyToBitmapBits(&record, false, false, -1, -1, -1, -1, -1, -1, -1, -1,
                                        kCopyPaletteIndices, 0, nullptr))
        << TakeError();
    for (const int y : {0, 45, 89}) {
        // Columns 10 and 150 lie well away from the colour edge at column 80, where reduced pixels
        // could mix both halves.
        const BYTE* left = &pixels[static_cast<size_t>(480 * y + 3 * 10)];
        const BYTE* right = &pixels[static_cast<size_t>(480 * y + 3 * 150)];
        EXPECT_EQ(MakeColor(left[2], left[1], left[0]), 0x204080u) << y;
        EXPECT_EQ(MakeColor(right[2], right[1], right[0]), 0xFFFFFFu) << y;
    }
}

TEST(ColorCopy, DirectRotationNeedsTheWholeImageAndItsOption) {
    CCompressRasterMono source, target;
    MakeNumbered(source, 3, 2, 24);
    ASSERT_TRUE(target.CreateColor(2, 3, 24, nullptr, 0, nullptr, false));
    // Each call differs from an accepted quarter turn in one respect: the option is off, a mirror
    // is added, the target point is not the origin, the 2 x 3 target does not fit a half turn, or
    // there is no source.
    EXPECT_FALSE(target.CanRotateDirect(0, 0, 0x80, &source, 0, 0, 2, 1, 0));
    EXPECT_FALSE(target.CanRotateDirect(0, 0, 0x80 | 0x20, &source, 0, 0, 2, 1, 1));
    EXPECT_FALSE(target.CanRotateDirect(1, 0, 0x80, &source, 0, 0, 2, 1, 1));
    EXPECT_FALSE(target.CanRotateDirect(0, 0, 0x100, &source, 0, 0, 2, 1, 1));
    EXPECT_FALSE(target.CanRotateDirect(0, 0, 0x80, nullptr, 0, 0, 2, 1, 1));
}

TEST(ColorCopy, WholeCopiesNeedTheSameGeometry) {
    CCompressRasterMono a, b, c, d;
    MakeNumbered(a, 10, 5, 24);
    ASSERT_TRUE(b.CreateColor(10, 6, 24, nullptr, 0, nullptr, false));
    ASSERT_TRUE(c.CreateColor(10, 5, 32, nullptr, 0, nullptr, false));
    ASSERT_TRUE(d.CreateColor(10, 5, 24, nullptr, 0, nullptr, false));
    // Set before the copy to show that CopyContent takes over the pixels but leaves the target's
    // own resolution.
    d.SetResolution(123, 456);
    // One row more is enough for a refusal; nothing is scaled or cropped. The next call fails on
    // depth alone.
    EXPECT_FALSE(b.CopyContent(&a));
    EXPECT_EQ(TakeError(), "高さが異なっているため、実行できません。");
    EXPECT_FALSE(c.CopyContent(&a));
    EXPECT_EQ(TakeError(), "１ピクセル当たりのビット数が異なっているため、実行できません。");
    ASSERT_TRUE(d.CopyContent(&a)) << TakeError();
    EXPECT_EQ(NumberAt(d, 9, 4), 9 + 64);
    EXPECT_EQ(d.GetResolutionX(), 123);
    EXPECT_EQ(d.GetResolutionY(), 456);
}

// Plain pixels copied into a raster that keeps its rows compressed are coded into its rasters.
TEST(ColorCopy, AWholeCopyIntoACompressedRasterCodesThePixels) {
    RASTER_BITMAP_CREATE_PARA para;
    GetDefaultCreatePara(&para);
    para.original.fullColorMask = 0x1000000;  // codec 310
    para.buildExtended = 0;
    CCompressRasterMono target;
    ASSERT_TRUE(target.CreateColor(40, 30, 24, &para, 0, nullptr, true)) << TakeError();
    // Without this check the test could pass on plain rows and never reach the coding step.
    ASSERT_TRUE(target.GetBitmap()->IsCompressed());
    target.SetResolution(123, 456);
    CCompressRasterMono source;
    MakeNumbered(source, 40, 30, 24);

    ASSERT_TRUE(target.CopyContent(&source)) << TakeError();
    CBitmapS* bitmap = target.GetBitmap();
    EXPECT_TRUE(bitmap->IsCompressed());
    EXPECT_EQ(target.GetResolutionX(), 123);
    // The rows are stored compressed, so the raster is locked while row addresses are in use and
    // unlocked after the last one.
    ASSERT_TRUE(bitmap->LockRaster()) << TakeError();
    // Takes the pixel size from the bitmap instead of assuming the 24 bits asked for at creation.
    const int stride = bitmap->GetBitsPerPixel() / 8;
    for (int y = 0; y < 30; y += 7) {
        const BYTE* row = bitmap->GetRowAddress(y);
        ASSERT_NE(row, nullptr) << TakeError();
        for (int x = 0; x < 40; x += 5) {
            // Numbers wrap here: at x = 35, y = 28 the sum 483 is stored as 227. The comparison is
            // exact, so the coding must not lose anything.
            EXPECT_EQ(row[stride * x], BYTE(x + 16 * y)) << x << " " << y;
            EXPECT_EQ(row[stride * x + 2], 0x80);
        }
    }
    bitmap->UnlockRaster();
}

// Four quarter turns give the image back, on the direct path and through the transform.
TEST(ColorCopy, FourQuarterTurnsAreTheIdentity) {
    for (const int option : {0, 1}) {
        auto image = std::make_unique<CCompressRasterMono>();
        MakeNumbered(*image, 3, 2, 24);
        for (int turn = 0; turn < 4; ++turn) {
            const int width = image->GetBitmap()->GetWidth();
            const int height = image->GetBitmap()->GetHeight();
            auto turned = std::make_unique<CCompressRasterMono>();
            // Each turn swaps the sides, so the target is created as height by width, going 2 x 3,
            // 3 x 2, 2 x 3 and 3 x 2.
            ASSERT_TRUE(turned->CreateColor(height, width, 24, nullptr, 0, nullptr, false));
            ASSERT_TRUE(turned->CopyTransformedFrom(0, 0, 0x80, image.get(), 0, 0, width - 1,
                                                    height - 1, option))
                << TakeError();
            // The old image is released only now, after the copy has finished reading from it.
            image = std::move(turned);
        }
        ASSERT_EQ(image->GetBitmap()->GetWidth(), 3);
        for (int y = 0; y < 2; ++y) {
            // Pixel (0, 0) travels through (0, 2), (2, 1) and (1, 0) and then returns to (0, 0).
            for (int x = 0; x < 3; ++x) EXPECT_EQ(NumberAt(*image, x, y), x + 16 * y) << option;
        }
    }
}

// A 256-colour raster whose pixel (x, y) is the index x + 7 y, with a palette of distinct greys.
std::vector<COLORREF> GreyPalette() {
    std::vector<COLORREF> palette(256);
    // The multiplication repeats i in three bytes, so 5 gives 0x050505. No two entries are equal,
    // so a colour leads back to exactly one index.
    for (int i = 0; i < 256; ++i) palette[static_cast<size_t>(i)] = 0x010101u * i;
    return palette;
}

// The indices of a 256-colour raster reach a caller's 8-bit image as they are, or through the
// colours of the palette the caller gives; a palette that comes with a caller's image goes into
// the raster with its pixels.
TEST(ColorCopy, AnEightBitRasterAndACallersImageExchangeIndicesAndPalette) {
    const std::vector<COLORREF> palette = GreyPalette();
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.CreateColor(8, 5, 8, nullptr, 256, palette.data(), false));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 8; ++x) raster.GetBitmap()->GetRowAddress(y)[x] = BYTE(x + 7 * y);
    }
    struct Case {
        int flags;
        int paletteCount;
    };
    // The first case passes indices through with no palette. The second matches by colour, and
    // because both palettes are the same, the indices must come out equal again.
    for (const Case& c : {Case{kCopyPaletteIndices, 0}, Case{0, 256}}) {
        std::vector<BYTE> out(8 * 5, 0);
        const BITMAP record = {0, 8, 5, 8, 1, 8, out.data()};
        ASSERT_TRUE(raster.CopyToBitmapBits(&record, false, false, -1, -1, -1, -1, -1, -1, -1, -1,
                                            c.flags, c.paletteCount,
                                            c.paletteCount ? palette.data() : nullptr))
            << TakeError();
        for (int y = 0; y < 5; ++y) {
            for (int x = 0; x < 8; ++x) EXPECT_EQ(out[8 * y + x], x + 7 * y) << c.flags;
        }
    }

    std::vector<BYTE> pixels(8 * 5);
    // The values step by 3 up to 117, so each byte of the record is different and a shifted
    // rectangle would show.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = BYTE(3 * i);
    const BITMAP record = {0, 8, 5, 8, 1, 8, pixels.data()};
    CCompressRasterMono from;
    // Columns 1 to 6 and rows 1 to 3, both ends included, are cut out of the 8 x 5 record.
    ASSERT_TRUE(from.CopyFromBitmapBits(&record, true, false, false, 1, 1, 6, 3, 300, 300, 256,
                                        palette.data()))
        << TakeError();
    CBitmapS* bitmap = from.GetBitmap();
    ASSERT_EQ(bitmap->GetWidth(), 6);
    ASSERT_EQ(bitmap->GetPaletteCount(), 256);
    EXPECT_EQ(std::memcmp(bitmap->GetPaletteColors(), palette.data(), 256 * sizeof(COLORREF)), 0);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 6; ++x) {
            // Raster pixel (0, 0) comes from record byte 8 + 1 = 9, whose value is 27.
            EXPECT_EQ(bitmap->GetRowAddress(y)[x], pixels[8 * (y + 1) + x + 1]) << x << " " << y;
        }
    }
}

TEST(ColorCopy, ACallersImageIsCopiedOnlyIntoItsWorkingDepth) {
    CCompressRasterMono raster;
    MakeNumbered(raster, 4, 4, 32);
    std::vector<BYTE> pixels(4 * 4 * 4);
    const BITMAP record = {0, 4, 4, 16, 1, 32, pixels.data()};
    // Raster and record both have 32 bits and the copy is still refused, so equal depths alone are
    // not enough. The 24-bit records above are accepted.
    EXPECT_FALSE(raster.CopyToBitmapBits(&record, false, false, -1, -1, -1, -1, -1, -1, -1, -1,
                                         kCopyPaletteIndices, 0, nullptr));
    EXPECT_EQ(TakeError(), "異なるビット数のカラーイメージへのコピーは、できません。");
}

}  // namespace
}  // namespace qmtrace
