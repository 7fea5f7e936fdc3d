/*
 * Checks how an access reads and fills what is attached to it: 1-bit and colour records, a program
 * bitmap and a compressed raster. The 1-bit tests pack a picture, wrap it with RecordReference,
 * and compare what ReadThrough finds with the Framed original, border included. Fills are checked
 * in the packed rows themselves, since a record refers to the caller's storage; that storage must
 * outlive the use of the access. The remaining tests cover the colour threshold, with its fallback
 * value and errors, and the guard's effect on a pending error.
 */
#include <gtest/gtest.h>

#include "BasicBitmap/access/RasterAccess.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "support/Errors.h"
#include "support/MessageCapture.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

// The default clip of -1 values stands for the whole image. Since packed is a non-const reference,
// a temporary does not compile here, which suits a record that refers to the picture's rows.
CImageReference RecordReference(PackedPicture& packed, RECT clip = {-1, -1, -1, -1},
                                bool invert = false) {
    const BITMAP bitmap = packed.Bitmap();
    CImageReference reference;
    reference.SetBitmapRecord(&bitmap, clip.left, clip.top, clip.right, clip.bottom, invert);
    return reference;
}

// What the access reads of every pixel of the picture's area and a border of two pixels.
Picture ReadThrough(CRasterAccess& access, int width, int height) {
    // The shift by two puts pixel (-2, -2) at (0, 0), the same layout that Framed produces.
    Picture read(width + 4, height + 4);
    for (int y = -2; y < height + 2; ++y) {
        for (int x = -2; x < width + 2; ++x) read.Set(x + 2, y + 2, access.TestPixel(x, y));
    }
    return read;
}

// The border stays background, so a pixel that the access wrongly reports as foreground outside
// the image makes the comparison fail.
Picture Framed(const Picture& picture) {
    Picture framed(picture.Width() + 4, picture.Height() + 4);
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) framed.Set(x + 2, y + 2, picture.At(x, y));
    }
    return framed;
}

TEST(RasterAccessRecord, TestsThePixelsInsideTheClip) {
    const Picture picture = Picture::Random(29, 11, 0.4, 5);
    PackedPicture packed = picture.Pack();
    CRasterAccess access;
    access.AttachImage(RecordReference(packed));
    // The clip's right and bottom are inclusive: 29 by 11 pixels end at 28 and 10.
    EXPECT_EQ(access.GetClip(), (RECT{0, 0, 28, 10}));
    EXPECT_EQ(ReadThrough(access, 29, 11), Framed(picture));

    // Pixels that the image has but the clip leaves out must read as background, as they do in the
    // hand-made copy.
    access.AttachImage(RecordReference(packed, {3, 2, 20, 8}));
    Picture clipped(29, 11);
    for (int y = 2; y <= 8; ++y) {
        for (int x = 3; x <= 20; ++x) clipped.Set(x, y, picture.At(x, y));
    }
    EXPECT_EQ(ReadThrough(access, 29, 11), Framed(clipped));
}

// The flag must not reach the outside: a position beyond the clip reads as background even though
// a clear bit inside reads as foreground. Columns 17 and 18 of the border fall into the third byte
// of the row, so it is the clip that has to rule them out.
TEST(RasterAccessRecord, InvertsClearBitsInsideTheClipOnly) {
    const Picture picture = Picture::Random(17, 6, 0.5, 9);
    PackedPicture packed = picture.Pack();
    CRasterAccess access;
    access.AttachImage(RecordReference(packed, {-1, -1, -1, -1}, true));
    EXPECT_EQ(ReadThrough(access, 17, 6), Framed(picture.Inverted()));
}

TEST(RasterAccessRecord, ReadsNothingBeyondTheImage) {
    // A clip larger than the image must not reach past the caller's rows.
    const Picture picture = Picture::Random(9, 3, 0.7, 2);
    PackedPicture packed = picture.Pack();
    CRasterAccess access;
    // Columns 9 and 10 would still fall into the row's second byte, while rows 3 and 4 would lie
    // past the last row.
    access.AttachImage(RecordReference(packed, {0, 0, 100, 100}));
    EXPECT_EQ(ReadThrough(access, 9, 3), Framed(picture));
}

TEST(RasterAccessRecord, ListsNeighboursClockwise) {
    PackedPicture packed = Picture(5, 5).FillRect(0, 0, 4, 4).Pack();
    CRasterAccess access;
    access.AttachImage(RecordReference(packed));
    POINT neighbors[8];
    ASSERT_EQ(access.GetNeighborPixels(neighbors, 2, 2, true), 8);
    // The list starts at the upper left and runs along the top row first.
    const std::vector<POINT> expected = {{1, 1}, {2, 1}, {3, 1}, {3, 2},
                                         {3, 3}, {2, 3}, {1, 3}, {1, 2}};
    EXPECT_EQ(std::vector<POINT>(neighbors, neighbors + 8), expected);
    // Positions outside the image count as background: the corner has three neighbours inside, all
    // foreground, and five outside.
    EXPECT_EQ(access.CountNeighborPixels(0, 0, true), 3);
    EXPECT_EQ(access.CountNeighborPixels(0, 0, false), 5);
}

TEST(RasterAccessRecord, FillsRectanglesOfTheAttachedImage) {
    PackedPicture packed = Picture(20, 6).Pack();
    CRasterAccess access;
    access.AttachImage(RecordReference(packed, {2, 1, 15, 4}));
    // The corners come in reverse order and reach past the clip. The fill sorts them and cuts the
    // rectangle to the clip, which leaves 2, 1 to 10, 3.
    ASSERT_TRUE(access.FillRect(10, 3, 0, 0, true, false));
    EXPECT_EQ(Picture::FromPacked(packed), Picture(20, 6).FillRect(2, 1, 10, 3));
    // A rectangle wholly outside the clip still succeeds when the last argument is false; it just
    // changes nothing.
    ASSERT_TRUE(access.FillRect(30, 30, 40, 40, true, false));
    // Column 16 is one past the clip, and with the last argument true that refuses the whole fill.
    // The comparison below shows that not even the part inside, such as (10, 4), was written.
    EXPECT_FALSE(access.FillRect(10, 3, 16, 4, true, true));
    EXPECT_EQ(TakeError(), "ラスターデータの範囲外の領域に、書き込もうとしました。");
    ASSERT_TRUE(access.FillRect(3, 1, 4, 1, false, true));
    EXPECT_EQ(Picture::FromPacked(packed),
              Picture(20, 6).FillRect(2, 1, 10, 3).FillRect(3, 1, 4, 1, false));

    // With the invert flag the foreground is the clear bits.
    PackedPicture inverted = Picture(8, 2).Pack();
    access.AttachImage(RecordReference(inverted, {-1, -1, -1, -1}, true));
    // Writing background through an inverted reference sets the bits, so both rows end up full.
    ASSERT_TRUE(access.FillRect(0, 0, 7, 1, false, true));
    EXPECT_EQ(Picture::FromPacked(inverted), Picture(8, 2).FillRect(0, 0, 7, 1));
    // Writing foreground clears bits 0 to 3 of the first row again. What stays set is its right
    // half and the whole second row.
    ASSERT_TRUE(access.FillRect(0, 0, 3, 0, true, true));
    EXPECT_EQ(Picture::FromPacked(inverted),
              Picture(8, 2).FillRect(4, 0, 7, 1).FillRect(0, 1, 3, 1));
}

// Attaching returns the reference that was attached before, so a caller can switch images for a
// while and then restore the first one.
TEST(RasterAccessRecord, KeepsThePreviousReference) {
    PackedPicture first = Picture(4, 4).Pack();
    PackedPicture second = Picture(6, 6).Pack();
    CRasterAccess access;
    access.AttachImage(RecordReference(first));
    const CImageReference* previous = access.AttachImage(RecordReference(second));
    EXPECT_EQ(previous->GetBitmapRecord().bmWidth, 4);
    EXPECT_EQ(access.GetRasterWidth(), 6);
    // The copy makes the second attach independent of what that call does to the reference behind
    // the pointer.
    const CImageReference back = *previous;
    access.AttachImage(back);
    EXPECT_EQ(access.GetRasterWidth(), 4);
}

TEST(RasterAccessColor, ReadsRecordPixels) {
    BYTE pixels[2 * 8] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    BITMAP full = {0, 2, 2, 8, 1, 32, pixels};
    CImageReference reference;
    reference.SetBitmapRecord(&full, -1, -1, -1, -1, false);
    CRasterAccess access;
    access.AttachImage(reference);
    // Pixel (1, 1) starts at byte 8 + 4 = 12 and holds 13, 14, 15, 16. The bytes are stored in the
    // reverse of MakeColor's order, and the fourth is ignored.
    EXPECT_EQ(access.GetPixelColor(1, 1), MakeColor(15, 14, 13));
    // The same bytes now count as three per pixel, so pixel (1, 0) starts at byte 3. Each row uses
    // six of its eight bytes.
    BITMAP threeBytes = {0, 2, 2, 8, 1, 24, pixels};
    reference.SetBitmapRecord(&threeBytes, -1, -1, -1, -1, false);
    access.AttachImage(reference);
    EXPECT_EQ(access.GetPixelColor(1, 0), MakeColor(6, 5, 4));
    // Beside the image there is nothing to read: not the bytes before it, nor the next row's.
    EXPECT_EQ(access.GetPixelColor(-1, 0), 0u);
    // Column 2 would start at byte 6 and take its third byte from the next row, which begins at
    // byte 8.
    EXPECT_EQ(access.GetPixelColor(2, 0), 0u);
    BITMAP other = {0, 2, 2, 8, 1, 16, pixels};
    reference.SetBitmapRecord(&other, -1, -1, -1, -1, false);
    access.AttachImage(reference);
    // An unsupported depth yields 0 like a position outside, but also reports an error.
    EXPECT_EQ(access.GetPixelColor(0, 0), 0u);
    EXPECT_EQ(TakeError(), "対応していないビット数です。");
    PackedPicture mono = Picture(8, 1).FillRect(2, 0, 2, 0).Pack();
    access.AttachImage(RecordReference(mono));
    // In a 1-bit record a set bit is black and a clear one white.
    EXPECT_EQ(access.GetPixelColor(2, 0), 0x000000u);
    EXPECT_EQ(access.GetPixelColor(3, 0), 0xFFFFFFu);
}

TEST(RasterAccessColor, ReadsBitmapPixelsThroughThePalette) {
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(4, 2, 1, 8, 400, 400, true, false, false));
    // Two entries make 0 and 1 the valid indexes.
    ASSERT_TRUE(bitmap.SetPaletteCount(2));
    bitmap.SetPaletteEntry(1, 10, 20, 30);
    BYTE* row = bitmap.GetRowAddress(1);
    row[0] = 1;
    row[1] = 7;  // beyond the palette
    CImageReference reference;
    reference.SetWholeBitmap(&bitmap, false);
    CRasterAccess access;
    access.AttachImage(reference);
    EXPECT_EQ(access.GetPixelColor(0, 1), MakeColor(10, 20, 30));
    EXPECT_EQ(access.GetPixelColor(1, 1), 0u);
    EXPECT_EQ(access.GetPixelColor(2, 1), 0u);
    // An index beyond the palette gives 0 without an error, unlike an unsupported bit count.
    EXPECT_FALSE(IsErrorPending());
    // A program bitmap answers no 1-bit questions.
    EXPECT_FALSE(access.TestPixel(0, 1));
    EXPECT_TRUE(access.IsUncompressedBitmap());
    EXPECT_EQ(reference.GetBitCount(), 8);
    EXPECT_FALSE(reference.CheckMonochrome("not 1 bit"));
    EXPECT_EQ(TakeError(), "not 1 bit");
}

// A compressed raster that keeps 6 bits a channel answers with its samples shifted to 8 bits,
// whether it is reached through the raster or through its bitmap: white reads as 252.
TEST(RasterAccessColor, WidensTheKeptBitsOfACompressedImage) {
    // The defaults are filled in first, because the call would otherwise overwrite the fields set
    // below.
    RASTER_BITMAP_CREATE_PARA para;
    GetDefaultCreatePara(&para);
    para.original.fullColorMask = 0x1000000;  // a full-colour codec
    para.original.keptBits = 6;
    para.buildExtended = 0;
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.CreateColor(40, 3, 24, &para, 0, nullptr, true)) << TakeError();
    ASSERT_TRUE(raster.WriteRowSpan(1, 0, 39, static_cast<int>(0x80FFFFFFu))) << TakeError();
    // The second span overwrites columns 5 to 9 of the white row. Its channels 0x40, 0x80 and 0xC0
    // are multiples of four, so dropping the two lowest bits leaves them unchanged, while 0xFF
    // becomes 0x3F and, shifted back, 0xFC.
    ASSERT_TRUE(raster.WriteRowSpan(1, 5, 9, static_cast<int>(0x80000000u | 0x4080C0u)))
        << TakeError();
    // This secures the premise of the test: an uncompressed image would not show the widening.
    ASSERT_TRUE(raster.GetBitmap()->IsCompressed());
    CImageReference throughRaster;
    throughRaster.SetWholeRaster(&raster);
    CImageReference throughBitmap;
    throughBitmap.SetWholeBitmap(raster.GetBitmap(), false);
    for (const CImageReference& reference : {throughRaster, throughBitmap}) {
        CRasterAccess access;
        access.AttachImage(reference);
        // The guard is opened after the image is attached and covers the reads below. Being
        // declared later than the access, it is destroyed first at the end of each round.
        const CRasterAccessGuard open(&access, CRasterAccessGuard::kBeginAccess);
        EXPECT_EQ(access.GetPixelColor(0, 1), 0xFCFCFCu);
        EXPECT_EQ(access.GetPixelColor(6, 1), 0x4080C0u);
        EXPECT_FALSE(access.IsUncompressedBitmap());
        EXPECT_FALSE(IsErrorPending()) << TakeError();
    }
}

TEST(RasterAccessThreshold, IsOnlyARasterQuestion) {
    PackedPicture packed = Picture(4, 4).Pack();
    CRasterAccess access;
    access.AttachImage(RecordReference(packed));
    {
        MessageCapture capture;
        // The caller gets 128 as a usable value even though the question fails; the failure shows
        // in the message and the pending error.
        EXPECT_EQ(access.GetMonoThreshold(), 128);
        EXPECT_EQ(capture.texts.size(), 1u);
    }
    EXPECT_EQ(TakeError(), "BITMAP に対しては、カラーからモノクロへのしきい値は、取得できません。");
    // With nothing attached the fallback is the same, but the error text is a different one.
    CRasterAccess empty;
    {
        MessageCapture capture;
        EXPECT_EQ(empty.GetMonoThreshold(), 128);
    }
    EXPECT_EQ(TakeError(), "カラーからモノクロへのしきい値を、取得することができませんでした。");
}

// The error is taken after the inner scope has closed, so it must have survived the guard's
// destructor.
TEST(RasterAccessGuard, LeavesTheErrorStateOfTheScope) {
    CRasterAccess access;
    {
        CRasterAccessGuard guard(&access, CRasterAccessGuard::kBeginAccess);
        ReportError("inside");
    }
    EXPECT_EQ(TakeError(), "inside");
}

}  // namespace
}  // namespace qmtrace
