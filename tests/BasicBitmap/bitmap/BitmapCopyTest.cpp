/*
 * Checks how CBitmapS hands its rows on: through CMemoryBitmapReader, by CopyFrom, by copying
 * single rows or ranges, and through GetRowAs. MakePatterned fills the sources with bytes that
 * depend on row and offset, so a misplaced row or pixel shows up in a byte comparison. The tests
 * follow what happens when depths differ, since some pairs are converted, some copied byte for
 * byte and others refused. MakeBothRasters adds compressed storage, where the selected raster
 * decides whether full-width rows can be had at all.
 */
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/access/ImageReference.h"
#include "BasicBitmap/access/RasterAccess.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/bitmap/MemoryBitmapReader.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

// A bitmap whose byte at (x, y, channel) is a function of its place.
void MakePatterned(CBitmapS& bitmap, int width, int height, int bits) {
    // A failed ASSERT leaves just this helper, and the calling test goes on.
    ASSERT_TRUE(bitmap.Create(width, height, 1, bits, 300, 600, true, true, false));
    for (int y = 0; y < height; ++y) {
        BYTE* row = bitmap.GetRowAddress(y);
        // The sum wraps at 256: row 2, byte 30 gives 62 + 210 = 272, stored as 16. As 31 is odd,
        // rows less than 256 apart differ at every offset. Bytes past the last pixel are filled
        // too.
        for (int i = 0; i < bitmap.GetRowBytes(); ++i) row[i] = static_cast<BYTE>(y * 31 + i * 7);
    }
}

TEST(MemoryReader, ReportsTheSourcesGeometryAndOpensNothing) {
    CBitmapS source;
    MakePatterned(source, 5, 3, 8);
    CMemoryBitmapReader reader(source);
    // The path does not exist, yet opening succeeds: the name is just remembered, and the pixels
    // come from the source bitmap.
    EXPECT_TRUE(reader.OpenRead("/no/such/folder/image.bmp"));
    EXPECT_EQ(reader.GetFileName(), "/no/such/folder/image.bmp");
    EXPECT_TRUE(reader.ReadHeader());
    EXPECT_EQ(reader.GetWidth(), 5);
    EXPECT_EQ(reader.GetHeight(), 3);
    EXPECT_EQ(reader.GetBitCount(), 8);
    EXPECT_EQ(reader.GetXResolution(), 300);
    EXPECT_EQ(reader.GetYResolution(), 600);
    // Counts whole stored rows, including any padding, not just width times height.
    EXPECT_EQ(reader.GetImageSize(), int64_t{source.GetRowBytes()} * 3);
    EXPECT_TRUE(reader.CanSeekRow());
    EXPECT_TRUE(reader.Close());
    EXPECT_FALSE(IsErrorPending());
}

TEST(MemoryReader, DeliversThirtyTwoBitRowsAsTwentyFour) {
    CBitmapS source;
    MakePatterned(source, 4, 2, 32);
    CMemoryBitmapReader reader(source);
    reader.SetWantedBitCount(24);
    ASSERT_TRUE(reader.BeginRows());
    std::vector<BYTE> row(source.GetRowBytes(), 0);
    ASSERT_TRUE(reader.ReadRow(row.data(), static_cast<int>(row.size())));
    const BYTE* stored = source.GetRowAddress(0);
    for (int x = 0; x < 4; ++x) {
        // The fourth byte of each pixel is dropped and the rest closed up: pixel 3 moves from byte
        // 12 to byte 9.
        EXPECT_EQ(0, std::memcmp(row.data() + 3 * x, stored + 4 * x, 3)) << x;
    }
    reader.SetWantedBitCount(8);
    // A depth that the reader can't produce from 32 bits is reported when a row is read.
    EXPECT_FALSE(reader.ReadRow(row.data(), static_cast<int>(row.size())));
    EXPECT_EQ(TakeError(), "ビット数が、異なっているため、読み込めません。");
}

TEST(MemoryReader, ABottomUpSourceGivesItsLastStoredRowFirst) {
    CBitmapS source;
    MakePatterned(source, 3, 4, 8);
    source.SetBottomUp(true);
    CMemoryBitmapReader reader(source);
    std::vector<BYTE> row(source.GetRowBytes(), 0);
    ASSERT_TRUE(reader.BeginRows());
    ASSERT_TRUE(reader.ReadRow(row.data(), static_cast<int>(row.size())));
    // Of four stored rows the last has index 3. GetPixels gives the start of the storage, so the
    // expected row is found without going through the reader's order.
    EXPECT_EQ(0,
              std::memcmp(row.data(), source.GetPixels() + 3 * source.GetRowBytes(), row.size()));
}

TEST(BitmapCopy, CopiesPixelsPaletteAndResolution) {
    CBitmapS source;
    MakePatterned(source, 9, 5, 8);
    for (int i = 0; i < 256; ++i) source.SetPaletteEntry(i, BYTE(i), BYTE(255 - i), BYTE(i / 2));
    CBitmapS copy;
    ASSERT_TRUE(copy.CopyFrom(source, nullptr, nullptr, false, nullptr)) << TakeError();
    ASSERT_EQ(copy.GetBitsPerPixel(), 8);
    EXPECT_EQ(copy.GetResolutionX(), 300);
    EXPECT_EQ(copy.GetResolutionY(), 600);
    ASSERT_EQ(copy.GetPaletteCount(), 256);
    // Green was set to 255 - i, which is 55 for entry 200.
    EXPECT_EQ(copy.GetPaletteColors()[200].green, 55);
    for (int y = 0; y < 5; ++y) {
        // Compares one byte for each of the 9 pixels and leaves out whatever follows them in the
        // row.
        EXPECT_EQ(0, std::memcmp(copy.GetRowAddress(y), source.GetRowAddress(y), 9)) << y;
    }
}

TEST(BitmapCopy, AFlippedCopyTurnsTheRowsOver) {
    CBitmapS source;
    MakePatterned(source, 6, 4, 24);
    CBitmapS copy;
    ASSERT_TRUE(copy.CopyFrom(source, nullptr, nullptr, true, nullptr)) << TakeError();
    for (int y = 0; y < 4; ++y) {
        // Row 0 must equal source row 3, and so on; 18 bytes are six pixels of three bytes.
        EXPECT_EQ(0, std::memcmp(copy.GetRowAddress(y), source.GetRowAddress(3 - y), 18)) << y;
    }
}

TEST(BitmapCopy, RowCopiesCheckWidthsAndClearWhatTheSourceLacks) {
    CBitmapS grey, colour, narrow;
    MakePatterned(grey, 4, 3, 8);
    MakePatterned(colour, 4, 3, 24);
    MakePatterned(narrow, 3, 3, 24);
    EXPECT_FALSE(colour.CopyRow(narrow, 0, 0));
    EXPECT_EQ(TakeError(), "幅が異なるため、コピーできません。");
    // Source rows 1 to 2, both included, go to rows 0 and 1. Grey bytes are copied as they are,
    // not spread over three channels, so the first four bytes of a row hold four grey pixels.
    ASSERT_TRUE(colour.CopyRows(grey, 1, 2, 0));
    EXPECT_EQ(0, std::memcmp(colour.GetRowAddress(0), grey.GetRowAddress(1), 4));
    const BYTE* row = colour.GetRowAddress(1);
    EXPECT_EQ(0, std::memcmp(row, grey.GetRowAddress(2), 4));
    // The copy covers the whole grey row with its padding, and clearing starts right after it.
    // MakePatterned had left other values there, such as 31 + 8 * 7 = 87 at byte 8 of row 1.
    for (int i = grey.GetRowBytes(); i < colour.GetRowBytes(); ++i) EXPECT_EQ(row[i], 0) << i;
}

TEST(BitmapCopy, RowsOfABitmapMakeACopyThatKeepsWhatTheRowsHold) {
    CBitmapS wide;
    MakePatterned(wide, 5, 6, 32);
    CBitmapS part;
    // Both row numbers are included, so 2 to 4 gives three rows, and row y of the copy is row y +
    // 2 of the source.
    ASSERT_TRUE(part.CreateFromBitmapRows(wide, 2, 4)) << TakeError();
    // The fourth bytes come along, so that a working copy can be given back whole.
    ASSERT_EQ(part.GetBitsPerPixel(), 32);
    ASSERT_EQ(part.GetHeight(), 3);
    for (int y = 0; y < 3; ++y) {
        EXPECT_EQ(0, std::memcmp(part.GetRowAddress(y), wide.GetRowAddress(y + 2), 4 * 5)) << y;
    }
    CBitmapS packed;
    MakePatterned(packed, 5, 2, 16);
    // A 16-bit source is widened to 24 bits, whereas the 32-bit one above kept its depth. The
    // bitmap that part already holds is replaced.
    ASSERT_TRUE(part.CreateFromBitmapRows(packed, -1, -1)) << TakeError();
    EXPECT_EQ(part.GetBitsPerPixel(), 24);
    CBitmapS full;
    MakePatterned(full, 5, 2, 24);
    CBitmapS widened;
    ASSERT_TRUE(widened.Create(5, 2, 1, 32, 400, 400, true, true, false));
    // Source row 1 goes to row 0. From 24 to 32 bits the pixels are spread out, three bytes to
    // every four, unlike the plain byte copy from grey.
    ASSERT_TRUE(widened.CopyRow(full, 1, 0)) << TakeError();
    for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(0,
                  std::memcmp(widened.GetRowAddress(0) + 4 * x, full.GetRowAddress(1) + 3 * x, 3))
            << x;
    }
    CBitmapS sixteen;
    ASSERT_TRUE(sixteen.Create(8, 2, 1, 4, 400, 400, true, true, false));
    EXPECT_FALSE(part.CreateFromBitmapRows(sixteen, -1, -1));
    EXPECT_EQ(TakeError(), "対応していないビットカウントです。");
}

// While the reduced raster serves the rows, beside an original or alone, they are shorter than
// the width a row copy would take from them.
// A 400 x 40 bitmap kept as an original and a reduced extended raster.
void MakeBothRasters(CBitmapS& bitmap, int bits) {
    MakePatterned(bitmap, 400, 40, bits);
    RASTER_BITMAP_CREATE_PARA create;
    // Fills in the defaults first, so that the fields not set below hold defined values.
    GetDefaultCreatePara(&create);
    create.original.fullColorMask = 0x10000;
    create.original.keptBits = 8;
    create.extended.keptBits = 8;
    create.buildExtended = 1;
    UINT flags = 0;
    ASSERT_TRUE(bitmap.SetCreatePara(&flags, &create, -1)) << TakeError();
    // Set before BuildCompressedRasters, the step that makes both rasters from the settings.
    bitmap.GetStorageSettings().extendedKeptBits = 8;
    ASSERT_TRUE(bitmap.BuildCompressedRasters()) << TakeError();
    // The tests switch between the two rasters, so a build that made just one must stop here.
    ASSERT_TRUE(bitmap.HasOriginalRaster());
    ASSERT_TRUE(bitmap.HasExtendedRaster());
}

TEST(BitmapCopy, RowsAreNotCopiedWhileTheReducedRasterServesThem) {
    for (const int bits : {24, 32}) {
        CBitmapS bitmap;
        MakeBothRasters(bitmap, bits);

        CBitmapS copy;
        // Succeeds while the original serves the rows, which ties the refusals below to the raster
        // selected next.
        ASSERT_TRUE(copy.CreateFromBitmapRows(bitmap, 0, 5)) << TakeError();
        bitmap.SelectRaster(RasterSelector::Extended);
        EXPECT_FALSE(copy.CreateFromBitmapRows(bitmap, 0, 5)) << bits;
        EXPECT_EQ(TakeError(), "オリジナルラスターが、ありません。");
        // Every other reader of full-width rows refuses them as well.
        CBitmapS loaded;
        UINT loadFlags = 0;
        EXPECT_FALSE(loaded.CopyFrom(bitmap, &loadFlags, nullptr, false, nullptr)) << bits;
        EXPECT_EQ(TakeError(), "オリジナルラスターが、ありません。");
        CImageReference reference;
        reference.SetWholeBitmap(&bitmap, false);
        CRasterAccess access;
        access.AttachImage(reference);
        // Column 399 lies beyond the end of a reduced row. The call returns 0, which could also be
        // a colour, so the error text is what marks the failure.
        EXPECT_EQ(access.GetPixelColor(399, 5), 0u) << bits;
        EXPECT_EQ(TakeError(), "オリジナルラスターが、ありません。");
        // Selecting the original again is enough: the same calls succeed, and the earlier refusals
        // left both targets usable.
        bitmap.SelectRaster(RasterSelector::Original);
        ASSERT_TRUE(copy.CreateFromBitmapRows(bitmap, 0, 5)) << TakeError();
        ASSERT_TRUE(loaded.CopyFrom(bitmap, &loadFlags, nullptr, false, nullptr)) << TakeError();
        EXPECT_EQ(loaded.GetWidth(), 400);

        // A monochrome raster that holds such a bitmap reduces no reduced row to one bit.
        auto held = std::make_unique<CBitmapS>();
        MakeBothRasters(*held, bits);
        // Has to come before AdoptBitmap, because held is empty once it has been moved from.
        held->SelectRaster(RasterSelector::Extended);
        CCompressRasterMono raster;
        ASSERT_TRUE(raster.AdoptBitmap(std::move(held))) << TakeError();
        // Adopting such a bitmap is accepted; the refusal comes when a row is asked for, as a null
        // pointer.
        EXPECT_EQ(raster.GetMonoRow(5, -1, -1), nullptr) << bits;
        EXPECT_EQ(TakeError(), "オリジナルラスターが、ありません。");
    }
}

TEST(BitmapRows, ComeAtTheWantedFullColourDepth) {
    CBitmapS source;
    MakePatterned(source, 3, 2, 24);
    int bits = 0;
    // At the bitmap's own depth the stored row itself is returned, not a copy, so writing through
    // the pointer would change the bitmap.
    EXPECT_EQ(source.GetRowAs(1, 24, &bits), source.GetRowAddress(1));
    EXPECT_EQ(bits, 24);
    const BYTE* row = source.GetRowAs(1, 32, &bits);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(bits, 32);
    for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(0, std::memcmp(row + 4 * x, source.GetRowAddress(1) + 3 * x, 3));
        // The source has no fourth byte, so the converted row holds 0 there.
        EXPECT_EQ(row[4 * x + 3], 0);
    }
    // Full colour is not reduced to 8 bits here; callers must be ready for a null row.
    EXPECT_EQ(source.GetRowAs(0, 8, &bits), nullptr);
}

}  // namespace
}  // namespace qmtrace
