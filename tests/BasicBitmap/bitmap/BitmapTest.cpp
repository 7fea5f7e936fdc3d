/*
 * Exercises the uncompressed bitmap: creation, row addressing, palettes, inversion, ownership
 * transfer, clipping, fills and the index tables for stretching. An expected failure is checked in
 * two steps: a false return, then TakeError, which hands over the pending message and leaves none
 * behind for the next check. That second step matters because a polygon fill refuses to run while
 * an error is pending. Pixels are checked either as raw row bytes or, for 1-bit images, through a
 * Picture built from the rows.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapFill.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

// The picture that a 1-bit bitmap holds, read through its row resolution.
Picture PictureOf(CBitmapS& bitmap) {
    Picture picture(bitmap.GetWidth(), bitmap.GetHeight());
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        const BYTE* row = bitmap.GetRowAddress(y);
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            // The leftmost pixel sits in the highest bit of its byte: x = 10 reads byte 1 and
            // shifts it right by 5.
            picture.Set(x, y, (row[x >> 3] >> (7 - (x & 7))) & 1);
        }
    }
    return picture;
}

TEST(RowBytes, FollowThePixelFormatAndTheAlignment) {
    // The second argument is the depth, the third the width and the last the byte alignment. Three
    // pixels at 20 bits make 60 bits, so 8 bytes, already even; three at 24 bits make 9 bytes,
    // padded to 12 for an alignment of 4.
    EXPECT_EQ(CalcRowBytes(1, 1, 1, 2), 2);
    EXPECT_EQ(CalcRowBytes(1, 4, 3, 2), 2);
    EXPECT_EQ(CalcRowBytes(1, 20, 3, 2), 8);
    EXPECT_EQ(CalcRowBytes(1, 12, 3, 1), 5);
    EXPECT_EQ(CalcRowBytes(1, 16, 3, 4), 8);
    EXPECT_EQ(CalcRowBytes(1, 24, 3, 4), 12);
    EXPECT_EQ(CalcRowBytes(1, 32, 3, 1), 12);
    EXPECT_EQ(CalcRowBytes(1, 8, 3, 2), 4);
    EXPECT_EQ(CalcRowBytes(1, 2, 3, 1), 3);  // unknown formats take a byte a pixel
}

TEST(PixelFormats, HaveTheirFlagsAndNames) {
    EXPECT_EQ(PixelFormatFromDepth(1, 1), PixelFormat::Mono);
    EXPECT_EQ(PixelFormatFromDepth(1, 4), PixelFormat::Colors16);
    // Both arguments count towards the depth: 3 times 8 gives the 24-bit format, while 1 times 2
    // matches no format.
    EXPECT_EQ(PixelFormatFromDepth(3, 8), PixelFormat::Full24);
    EXPECT_EQ(PixelFormatFromDepth(1, 2), PixelFormat::Unknown);
    EXPECT_STREQ(GetColorFormatName(true, PixelFormat::Full24), "ﾌﾙｶﾗｰ(24ﾋﾞｯﾄ)");
    EXPECT_STREQ(GetColorFormatName(false, PixelFormat::Colors4096), "4096 色 (12 ビット)");
    EXPECT_STREQ(GetColorFormatName(true, PixelFormat::Unknown), "");
}

TEST(BitmapCreation, ChecksTheSizeWidthFirst) {
    struct Case {
        int width, height;
        const char* message;
    };
    // The pair 0, 0 breaks both rules and has to report the width, which pins the order of the two
    // checks.
    for (const Case& c : {Case{0, 5, "構築するビットマップの幅が、０です。"},
                          Case{0, 0, "構築するビットマップの幅が、０です。"},
                          Case{-3, 5, "構築するビットマップの幅が、負になっています。"},
                          Case{5, 0, "構築するビットマップの高さが、０です。"},
                          Case{5, -1, "構築するビットマップの高さが、負になっています。"}}) {
        CBitmapS bitmap;
        EXPECT_FALSE(bitmap.Create(c.width, c.height, 1, 1, 400, 400, true, false, false));
        EXPECT_EQ(TakeError(), c.message);
    }
}

TEST(BitmapCreation, RefusesRowsBeyondTheRecord) {
    CBitmapS bitmap;
    // A row of INT32_MAX pixels at 4 bytes each needs 8,589,934,588 bytes, more than a signed
    // 32-bit count can hold. The creation has to refuse it as a lack of memory instead of wrapping
    // round to a small row.
    EXPECT_FALSE(bitmap.Create(INT32_MAX, 1, 1, 32, 400, 400, true, false, false));
    EXPECT_EQ(TakeError(), "メモリが、足りません。");
}

TEST(BitmapCreation, GivesZeroedPixelsWithTheRecordAndPalette) {
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(13, 7, 1, 8, 300, 200, true, true, false));
    // Rows are padded to an even length, so 13 one-byte pixels take 14 bytes.
    EXPECT_EQ(bitmap.GetRowBytes(), 14);
    EXPECT_EQ(bitmap.GetPixelFormat(), PixelFormat::Colors256);
    EXPECT_EQ(bitmap.GetPaletteCount(), 256);
    EXPECT_EQ(bitmap.GetResolutionX(), 300);
    EXPECT_EQ(bitmap.GetResolutionY(), 200);
    for (int y = 0; y < 7; ++y) {
        const BYTE* row = bitmap.GetRowAddress(y);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row, bitmap.GetPixels() + y * 14);
        // The loop runs to 14, not 13, so the padding byte is checked for zero as well.
        for (int x = 0; x < 14; ++x) EXPECT_EQ(row[x], 0);
    }
    bitmap.SetBottomUp(true);
    // Bottom-up storage changes only the addressing: row 0 is now the last of the seven stored
    // rows, 84 bytes into the same block.
    EXPECT_EQ(bitmap.GetRowAddress(0), bitmap.GetPixels() + 6 * 14);
    CBitmapS empty;
    // Without pixels the bitmap still has its size and format, but a row address must come back
    // null and not as an offset from a null block. A 24-bit image gets no palette even though one
    // is asked for.
    ASSERT_TRUE(empty.Create(10, 10, 1, 24, 400, 400, false, true, false));
    EXPECT_EQ(empty.GetPixels(), nullptr);
    EXPECT_EQ(empty.GetRowAddress(3), nullptr);
    EXPECT_EQ(empty.GetPaletteCount(), 0);
}

TEST(BitmapCreation, FallsBackToSeparateRows) {
    // The first allocation is the pixel block.
    CBitmapS bitmap;
    bool created = false;
    {
        // The block ends before the checks, so only allocations made by Create can be hit and
        // those of the assertions are left alone.
        const FailingAllocation failure(0);
        created = bitmap.Create(20, 4, 1, 1, 400, 400, true, false, true);
    }
    ASSERT_TRUE(created);
    // The failed block was made good by separate rows, so its error must not stay pending.
    EXPECT_FALSE(IsErrorPending());
    EXPECT_EQ(bitmap.GetPixels(), nullptr);
    ASSERT_NE(bitmap.GetRowTable(), nullptr);
    // Twenty 1-bit pixels need 3 bytes, so byte 1 holds pixels 8 to 15. Inverting 0x0F to 0xF0
    // there, and the zero in row 0 to 0xFF, shows that the inversion goes through the row table,
    // since GetPixels is null here.
    bitmap.GetRowAddress(2)[1] = 0x0F;
    ASSERT_TRUE(InvertBitmap(bitmap, true));
    EXPECT_EQ(bitmap.GetRowAddress(2)[1], 0xF0);
    EXPECT_EQ(bitmap.GetRowAddress(0)[0], 0xFF);
    // A second creation releases the rows of the first.
    ASSERT_TRUE(bitmap.Create(8, 2, 1, 1, 400, 400, true, false, false));
    EXPECT_EQ(bitmap.GetRowTable(), nullptr);
    EXPECT_NE(bitmap.GetPixels(), nullptr);
}

TEST(BitmapCreation, FailsCleanlyAtEveryAllocation) {
    // A failed pixel block falls back to rows; any other failure fails the creation.
    const auto failed = ForEachFailingAllocation(
        [] {
            // The bitmap lives inside the callback, so each run starts from an empty one and also
            // destroys whatever a failed creation left in it.
            CBitmapS bitmap;
            return bitmap.Create(33, 9, 1, 8, 400, 400, true, true, true);
        },
        [](bool created) {
            if (created) {
                EXPECT_FALSE(IsErrorPending());
            } else {
                EXPECT_FALSE(TakeError().empty());
            }
        });
    // Guards against a run in which no allocation failed at all, where the checks above would
    // prove nothing.
    EXPECT_GT(failed, 0);
}

TEST(BitmapStream, IsMissingInThePlainBitmap) {
    CBitmapS bitmap;
    BYTE byte = 0;
    int64_t position = 0;
    // A bitmap without a stream of its own refuses all four operations, and each message names the
    // virtual function that a derived class has to supply.
    EXPECT_FALSE(bitmap.WriteData(&byte, 1));
    EXPECT_EQ(TakeError(), "仮想関数 Write() がインプリメントされていません。");
    EXPECT_FALSE(bitmap.ReadData(&byte, 1));
    EXPECT_EQ(TakeError(), "仮想関数 Read() がインプリメントされていません。");
    EXPECT_FALSE(bitmap.SeekData(0));
    EXPECT_EQ(TakeError(), "仮想関数 Seek() がインプリメントされていません。");
    EXPECT_FALSE(bitmap.GetDataPosition(&position));
    EXPECT_EQ(TakeError(), "仮想関数 GetPosition() がインプリメントされていません。");
}

TEST(BitmapPalette, HandsEntriesOutBlueFirst) {
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.SetPaletteCount(2));
    bitmap.SetPaletteEntry(0, 10, 20, 30);
    const BYTE bgr[3] = {3, 2, 1};
    // The three bytes are read blue first, whatever the name suggests: {3, 2, 1} is stored as red
    // 1, green 2, blue 3. SetPaletteEntry, in contrast, takes red, green, blue.
    bitmap.SetPaletteEntryRGB(1, bgr);
    BYTE out[4] = {};
    ASSERT_TRUE(bitmap.GetPaletteEntry(out, 0));
    EXPECT_EQ(std::vector<BYTE>(out, out + 4), (std::vector<BYTE>{30, 20, 10, 0}));
    EXPECT_EQ(bitmap.GetPaletteColors()[1], (CColorEntry{1, 2, 3, 0}));
    // The palette holds two entries, so index 2 is the first one out of range.
    EXPECT_FALSE(bitmap.GetPaletteEntry(out, 2));
    EXPECT_EQ(TakeError(), "パレットの数が、足りません。");
    CBitmapS copy;
    // The target had no palette before, so the copy has to take over the count as well as the
    // colours.
    ASSERT_TRUE(copy.CopyPalette(bitmap));
    EXPECT_EQ(copy.GetPaletteCount(), 2);
    EXPECT_EQ(copy.GetPaletteColors()[0], (CColorEntry{10, 20, 30, 0}));
    ASSERT_TRUE(copy.SetPaletteCount(0));
    EXPECT_EQ(copy.GetPaletteColors(), nullptr);
}

TEST(BitmapInversion, HandlesOnlyMonochromeImages) {
    BYTE bits[4] = {0x0F, 0x00, 0xFF, 0x81};
    // Two rows of 16 pixels, each 2 bytes long, so all four bytes belong to the image and are
    // flipped: 0x81 becomes 0x7E.
    BITMAP mono = {0, 16, 2, 2, 1, 1, bits};
    ASSERT_TRUE(InvertBitmap(&mono, false));
    EXPECT_EQ(std::vector<BYTE>(bits, bits + 4), (std::vector<BYTE>{0xF0, 0xFF, 0x00, 0x7E}));
    BITMAP grey = {0, 2, 2, 2, 1, 8, bits};
    EXPECT_FALSE(InvertBitmap(&grey, false));
    EXPECT_EQ(TakeError(), "このタイプのビットマップの反転には、対応していません。");
    // With the flag set, an unsupported image counts as success but is left alone: the first byte
    // still holds the 0xF0 that the monochrome inversion above wrote.
    ASSERT_TRUE(InvertBitmap(&grey, true));
    EXPECT_EQ(bits[0], 0xF0);
    BITMAP full = {0, 1, 1, 4, 1, 32, bits};
    EXPECT_FALSE(InvertBitmap(&full, false));
    EXPECT_EQ(TakeError(), "ﾌﾙｶﾗｰ ｲﾒｰｼﾞ の反転には、対応していません。");
}

TEST(BitmapTransfer, LeavesExactlyOneOwner) {
    auto source = std::make_unique<CBitmapS>();
    ASSERT_TRUE(source->Create(10, 3, 1, 1, 400, 400, true, false, false));
    source->SetBottomUp(true);
    source->GetPixels()[0] = 0xAB;
    CBitmapS taker;
    EXPECT_FALSE(taker.TakeOver(*source, true, false));
    EXPECT_EQ(TakeError(), "ビットマップのコピーは、できません。");
    ASSERT_TRUE(taker.TakeOver(*source, false, false));
    // Both bitmaps point at the same block now. The taker is declared after the source and is
    // therefore destroyed before it.
    EXPECT_EQ(taker.GetPixels(), source->GetPixels());
    EXPECT_TRUE(taker.IsBottomUp());
    EXPECT_EQ(taker.GetPixelFormat(), PixelFormat::Mono);
    // The bottom-up order travels with the pixels: among three rows, row 2 is the one stored
    // first, so it shows the byte written at the start of the block.
    EXPECT_EQ(taker.GetRowAddress(2)[0], 0xAB);

    // A source that gives up may go first: what the taker holds stays valid.
    auto giver = std::make_unique<CBitmapS>();
    ASSERT_TRUE(giver->Create(10, 3, 1, 8, 400, 400, true, true, false));
    giver->GetPixels()[1] = 0xCD;
    giver->SetPaletteEntry(4, 1, 2, 3);
    CBitmapS heir;
    ASSERT_TRUE(heir.TakeOver(*giver, false, true));
    // The giver is destroyed before its data is read through the heir, so the reads below fail if
    // anything was freed with it.
    giver.reset();
    EXPECT_EQ(heir.GetRowAddress(0)[1], 0xCD);
    EXPECT_EQ(heir.GetPaletteColors()[4], (CColorEntry{1, 2, 3, 0}));
}

TEST(BitmapRectangles, ClipStrictlyOrLoosely) {
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(20, 10, 1, 1, 400, 400, true, false, false));
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // The corners come in the wrong order and are sorted first: x runs from -4 to 25 and y from 3
    // to 12, then both are cut to the inclusive limits 19 and 9.
    ASSERT_TRUE(bitmap.ClipRect(&x1, &y1, &x2, &y2, 25, 12, -4, 3, false));
    EXPECT_EQ((std::vector<int>{x1, y1, x2, y2}), (std::vector<int>{0, 3, 19, 9}));
    EXPECT_FALSE(bitmap.ClipRect(&x1, &y1, &x2, &y2, 25, 12, -4, 3, true));
    EXPECT_EQ(TakeError(), "指定された領域が、ﾋﾞｯﾄﾏｯﾌﾟ領域の範囲外です。");
    // Even loose clipping fails when nothing is left: columns 20 to 30 all lie to the right of
    // column 19.
    EXPECT_FALSE(bitmap.ClipRect(&x1, &y1, &x2, &y2, 20, 0, 30, 5, false));
    EXPECT_EQ(TakeError(), "指定された領域が、ﾋﾞｯﾄﾏｯﾌﾟ領域の範囲外です。");
}

TEST(BitmapRectangles, SetAndFillMonochromeBits) {
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(20, 4, 1, 1, 400, 400, true, false, false));
    ASSERT_TRUE(bitmap.FillRect(3, 1, 12, 1, 1, kNearestIndex, true));
    // Both ends are inclusive: pixels 3 to 7 are the low five bits of byte 0, and pixels 8 to 12
    // the high five bits of byte 1.
    EXPECT_EQ(bitmap.GetRowAddress(1)[0], 0x1F);
    EXPECT_EQ(bitmap.GetRowAddress(1)[1], 0xF8);
    ASSERT_TRUE(bitmap.SetRect(-5, 2, 4, 30, false));
    Picture expected(20, 4);
    expected.FillRect(3, 1, 12, 1).FillRect(0, 2, 4, 3);
    EXPECT_EQ(PictureOf(bitmap), expected);
    // Colour 0 clears.
    ASSERT_TRUE(bitmap.FillRect(0, 0, 19, 3, 0, kNearestIndex, true));
    EXPECT_EQ(PictureOf(bitmap), Picture(20, 4));
}

TEST(BitmapRectangles, FillColourPixels) {
    CBitmapS full;
    ASSERT_TRUE(full.Create(4, 2, 1, 24, 400, 400, true, false, false));
    ASSERT_TRUE(full.FillRect(1, 0, 2, 1, MakeColor(10, 20, 30), kNearestIndex, true));
    const BYTE* row = full.GetRowAddress(1);
    EXPECT_EQ(std::vector<BYTE>(row, row + 12),
              (std::vector<BYTE>{0, 0, 0, 30, 20, 10, 30, 20, 10, 0, 0, 0}));
    // The fill above left green 20 in byte 4 of row 0, so the zero found there shows that SetRect
    // writes black into a full-colour image.
    ASSERT_TRUE(full.SetRect(0, 0, 3, 0, true));
    EXPECT_EQ(full.GetRowAddress(0)[4], 0);

    CBitmapS indexed;
    ASSERT_TRUE(indexed.Create(4, 1, 1, 8, 400, 400, true, false, false));
    ASSERT_TRUE(indexed.SetPaletteCount(3));
    indexed.SetPaletteEntry(1, 255, 0, 0);
    indexed.SetPaletteEntry(2, 0, 0, 255);
    // Blue 250 is not in the palette; entry 2 with blue 255 is the closest, so index 2 is written.
    // The index 5 used next lies beyond the three entries and is not checked against them.
    ASSERT_TRUE(indexed.FillRect(0, 0, 1, 0, MakeColor(0, 0, 250), kNearestIndex, true));
    ASSERT_TRUE(indexed.FillRect(2, 0, 3, 0, 0, 5, true));  // a preset index is taken as it is
    const BYTE* pixels = indexed.GetRowAddress(0);
    EXPECT_EQ(std::vector<BYTE>(pixels, pixels + 4), (std::vector<BYTE>{2, 2, 5, 5}));
    EXPECT_FALSE(indexed.SetRect(0, 0, 1, 0, true));
    EXPECT_EQ(TakeError(), "このタイプのビットマップには、対応していません。");

    BYTE sixteen[8] = {};
    EXPECT_FALSE(FillPixels(sixteen, 0, 1, PixelFormat::Colors65536, 0, kNearestIndex, 0, nullptr));
    EXPECT_EQ(TakeError(), "このタイプのビットマップには、対応していません。");
}

TEST(BitmapPolygons, FillInsideTheBitmapWithTheColourOrItsIndex) {
    // A square reaching past the right and bottom edges, and a triangle.
    const POINT square[] = {{3, 2}, {12, 2}, {12, 9}, {3, 9}, {3, 2}};
    CBitmapS mono;
    ASSERT_TRUE(mono.Create(10, 6, 1, 1, 400, 400, true, false, false));
    ASSERT_TRUE(mono.FillPolygon(5, square, 1, kNearestIndex)) << TakeError();
    // The polygon's outline counts as inside, so the visible part is columns 3 to 9 and rows 2 to
    // 5.
    EXPECT_EQ(PictureOf(mono), Picture(10, 6).FillRect(3, 2, 9, 5));

    CBitmapS full;
    ASSERT_TRUE(full.Create(10, 6, 1, 32, 400, 400, true, false, false));
    const POINT triangle[] = {{0, 0}, {4, 0}, {0, 4}, {0, 0}};
    ASSERT_TRUE(full.FillPolygon(4, triangle, MakeColor(10, 20, 30), kNearestIndex));
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
            const BYTE* pixel = full.GetRowAddress(y) + 4 * x;
            // The slanted edge belongs to the triangle as well: (4, 0), (3, 1) and (0, 4) are
            // filled, (3, 2) is not.
            const bool inside = x + y <= 4;
            EXPECT_EQ(std::vector<BYTE>(pixel, pixel + 4),
                      inside ? (std::vector<BYTE>{30, 20, 10, 0}) : (std::vector<BYTE>{0, 0, 0, 0}))
                << x << ", " << y;
        }
    }

    CBitmapS indexed;
    ASSERT_TRUE(indexed.Create(10, 6, 1, 8, 400, 400, true, false, false));
    ASSERT_TRUE(indexed.SetPaletteCount(3));
    indexed.SetPaletteEntry(2, 0, 200, 0);
    ASSERT_TRUE(indexed.FillPolygon(5, square, MakeColor(0, 190, 10), kNearestIndex));
    // The first two checks are the corners of the visible part, the next two the neighbours just
    // above and just left of it.
    EXPECT_EQ(indexed.GetRowAddress(2)[3], 2);
    EXPECT_EQ(indexed.GetRowAddress(5)[9], 2);
    EXPECT_EQ(indexed.GetRowAddress(1)[3], 0);
    EXPECT_EQ(indexed.GetRowAddress(2)[2], 0);

    // Nothing is filled while an error is pending.
    ReportError("earlier");
    EXPECT_FALSE(mono.FillPolygon(4, triangle, 1, kNearestIndex));
    EXPECT_EQ(TakeError(), "earlier");
    // The triangle covers pixel (0, 0), so a fill that had run in spite of the pending error would
    // have set this bit.
    EXPECT_FALSE(mono.GetRowAddress(0)[0] & 0x80);
}

TEST(BitmapRectangles, RefuseRowsThatAreNotHeldInMemory) {
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(8, 2, 1, 24, 400, 400, false, false, false));
    // The bitmap was created without pixels, so each fill has to refuse before it touches a row
    // address, which would be null.
    EXPECT_FALSE(bitmap.FillRect(0, 0, 1, 1, 0, kNearestIndex, true));
    EXPECT_EQ(TakeError(), "圧縮データには、対応していません。");
    EXPECT_FALSE(bitmap.SetRect(0, 0, 1, 1, true));
    EXPECT_EQ(TakeError(), "圧縮データには、対応していません。");
    const POINT square[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
    EXPECT_FALSE(bitmap.FillPolygon(5, square, 0, kNearestIndex));
    EXPECT_EQ(TakeError(), "圧縮データには、対応していません。");
}

TEST(StretchIndexTables, MapSourcePositionsOntoTheTarget) {
    int table[4] = {};
    ASSERT_TRUE(BuildStretchIndexTable(table, 4, 0, 0, 3, 1, 1));
    EXPECT_EQ(std::vector<int>(table, table + 4), (std::vector<int>{0, 0, 1, 1}));
    ASSERT_TRUE(BuildStretchIndexTable(table, 4, 0, 0, 1, 6, 3));
    EXPECT_EQ(std::vector<int>(table, table + 2), (std::vector<int>{0, 18}));
    ASSERT_TRUE(BuildStretchIndexTable(table, 4, 5, 2, 5, 4, 1));
    EXPECT_EQ(table[0], 3);
    // Positions run from the third argument to the fifth, both included. From 3 to 2 there are
    // none, which counts as success.
    EXPECT_TRUE(BuildStretchIndexTable(table, 4, 3, 0, 2, 9, 1));
    // Positions 0 to 3 need four entries, but the caller states room for two, so the call has to
    // stop before writing past the end.
    EXPECT_FALSE(BuildStretchIndexTable(table, 2, 0, 0, 3, 9, 1));
    EXPECT_EQ(TakeError(), "設定する値が、配列の範囲を超えました。");
}

}  // namespace
}  // namespace qmtrace
