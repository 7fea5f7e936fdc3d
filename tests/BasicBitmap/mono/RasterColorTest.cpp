/*
 * Exercises a CCompressRasterMono that carries a colour bitmap, and the exchange of pixels between
 * such a raster and a separate CBitmapS. A raster is created at some depth, painted through spans,
 * rectangles or single pixels, and then checked in the bytes of its member bitmap. Painting calls
 * take a selector: -1 for the background, 1 for the foreground, a palette index marked by bit 30,
 * or a direct colour marked by the top bit. Other tests save and load the raster, keep its
 * compressed rows in file storage, and send a changed working copy back into it.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapFill.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/colorraster/CompressRasterColor.h"
#include "BasicBitmap/mono/ColorToMonoPara.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/io/WorkFile.h"
#include "support/Errors.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

constexpr COLORREF kWhite = 0xFFFFFF;

// Reads one pixel straight from the member bitmap, which needs its rows to be accessible: a
// compressed bitmap has to be locked first. It suits 24 and 32 bits, where the bytes are stored
// blue, green, red; at 8 bits a byte is a palette index, not a colour part.
COLORREF PixelAt(CCompressRasterMono& raster, int x, int y) {
    CBitmapS* bitmap = raster.GetBitmap();
    // The pixel size in bytes is the depth divided by 8, so column 3 at 24 bits starts at byte 9.
    const BYTE* pixel = bitmap->GetRowAddress(y) + x * (bitmap->GetBitsPerPixel() / 8);
    return MakeColor(pixel[2], pixel[1], pixel[0]);
}

// 16 grey entries, then pure red at 16.
std::vector<COLORREF> SmallPalette() {
    std::vector<COLORREF> palette;
    palette.reserve(17);
    // Steps of 17 run from 0 to 15 * 17 = 255, so entry 0 is black and entry 15 is pure white. The
    // tests rely on 15 being the match for the white background.
    for (int i = 0; i < 16; ++i) palette.push_back(MakeColor(i * 17, i * 17, i * 17));
    palette.push_back(MakeColor(255, 0, 0));
    return palette;
}

TEST(ColorRaster, IsCreatedFilledWithTheBackground) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.CreateColor(100, 50, 32, nullptr, 0, nullptr, true)) << TakeError();
    ASSERT_TRUE(raster.HasBitmap());
    EXPECT_EQ(raster.GetBitCount(), 32);
    EXPECT_EQ(raster.GetWidth(), 100);
    EXPECT_EQ(raster.GetHeight(), 50);
    EXPECT_FALSE(raster.GetBitmap()->IsCompressed());
    EXPECT_EQ(PixelAt(raster, 0, 0), kWhite);
    EXPECT_EQ(PixelAt(raster, 99, 49), kWhite);
    // A raster that already has a bitmap refuses to build a second one.
    EXPECT_FALSE(raster.CreateColor(10, 10, 24, nullptr, 0, nullptr, true));
    EXPECT_EQ(TakeError(),
              "ビットマップが、存在していますので、ビットマップを構築することができません。");
}

TEST(ColorRaster, TheRasterCreationPathMakesColourRasters) {
    CCompressRasterMono raster;
    const std::vector<COLORREF> palette = SmallPalette();
    // Create with a depth of 8 ends up with a member bitmap just as CreateColor does, and keeps
    // the 17 entries given rather than widening the table to 256.
    ASSERT_TRUE(raster.Create(7, 3, 8, nullptr, static_cast<int>(palette.size()), palette.data()))
        << TakeError();
    EXPECT_EQ(raster.GetBitCount(), 8);
    EXPECT_EQ(raster.GetBitmap()->GetPaletteCount(), 17);
    // Filled with the entry nearest the white background.
    EXPECT_EQ(raster.GetBitmap()->GetRowAddress(2)[6], 15);
    CCompressRasterMono like;
    // The new raster has its own size, but with -1 it takes the depth from the other raster, and
    // the palette comes along.
    ASSERT_TRUE(like.CreateLike(4, 4, &raster, -1)) << TakeError();
    EXPECT_EQ(like.GetBitCount(), 8);
    EXPECT_TRUE(like.IsSamePalette(&raster));
}

// Depths 4 and 8 work as they are, while the depths listed from 12 to 32 all work at 24 bits.
TEST(ColorRaster, WorkingDepthsGroupTheFullColourDepths) {
    struct Case {
        int bits;
        int work;
    };
    for (const Case& c : {Case{4, 4}, Case{8, 8}, Case{12, 24}, Case{16, 24}, Case{20, 24},
                          Case{24, 24}, Case{32, 24}}) {
        CCompressRasterMono raster;
        ASSERT_TRUE(raster.CreateColor(4, 2, c.bits, nullptr, 0, nullptr, false)) << c.bits;
        EXPECT_EQ(raster.GetWorkBitCount(), c.work) << c.bits;
    }
    CCompressRasterMono sixteen, thirtyTwo, mono;
    ASSERT_TRUE(sixteen.CreateColor(4, 2, 16, nullptr, 0, nullptr, false));
    ASSERT_TRUE(thirtyTwo.CreateColor(4, 2, 32, nullptr, 0, nullptr, false));
    // Both answer 24, so rasters of different stored depths still count as alike.
    EXPECT_TRUE(sixteen.IsSameWorkBitCount(&thirtyTwo));
    // Having no raster to compare with counts as the same depth.
    EXPECT_TRUE(sixteen.IsSameWorkBitCount(nullptr));
    // A raster on which nothing was created answers as a one-bit one, and so differs from the 24
    // of the sixteen-bit raster.
    EXPECT_EQ(mono.GetWorkBitCount(), 1);
    EXPECT_FALSE(mono.IsSameWorkBitCount(&sixteen));
}

TEST(ColorRaster, RowSpansTakeColourSelectors) {
    CCompressRasterMono raster;
    const std::vector<COLORREF> palette = SmallPalette();
    ASSERT_TRUE(raster.CreateColor(8, 2, 8, nullptr, static_cast<int>(palette.size()),
                                   palette.data(), false));
    // The arguments are the row, the first and last column, and the selector. Bit 30 marks the low
    // part as a palette index, so entry 5 is stored as it is, without a colour search.
    ASSERT_TRUE(raster.WriteRowSpan(0, 1, 3, (1 << 30) | 5)) << TakeError();
    ASSERT_TRUE(raster.WriteRowSpan(1, 0, 7, -1)) << TakeError();
    const BYTE* top = raster.GetBitmap()->GetRowAddress(0);
    // This raster was created without the background fill, so columns 0 and 4 on either side of
    // the span still hold 0.
    EXPECT_EQ(std::vector<BYTE>(top, top + 5), (std::vector<BYTE>{0, 5, 5, 5, 0}));
    EXPECT_EQ(raster.GetBitmap()->GetRowAddress(1)[7], 15);  // nearest to white
    EXPECT_EQ(raster.GetBackgroundIndex(), 15);
    // The raster has rows 0 and 1 only; a span in row 2 is an error and is not silently dropped.
    EXPECT_FALSE(raster.WriteRowSpan(2, 0, 1, 0));
    EXPECT_EQ(TakeError(), "ラスターデータの範囲外の領域に、書き込もうとしました。");

    CCompressRasterMono full;
    ASSERT_TRUE(full.CreateColor(4, 1, 24, nullptr, 0, nullptr, true));
    // The top bit marks the rest as a direct colour, which a 24-bit bitmap stores exactly. The
    // cast is there because the selector parameter is a signed int.
    ASSERT_TRUE(full.FillRect(1, 0, 2, 0, static_cast<int>(0x80000000u | 0x123456), true));
    EXPECT_EQ(PixelAt(full, 0, 0), kWhite);
    EXPECT_EQ(PixelAt(full, 1, 0), 0x123456u);
    ASSERT_TRUE(full.FillRect(3, 0, 3, 0, 1, true));  // the foreground, black
    EXPECT_EQ(PixelAt(full, 3, 0), 0u);
}

TEST(ColorRaster, SinglePixelsFollowTheRowOrderAndTheBounds) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.CreateColor(3, 3, 24, nullptr, 0, nullptr, true));
    // Switching the row order after creation changes nothing visible, since all rows are still
    // white.
    raster.GetBitmap()->SetBottomUp(true);
    // In a COLORREF red is the lowest byte, so 0x0000FF is pure red.
    ASSERT_TRUE(raster.SetPixel(2, 0, static_cast<int>(0x80000000u | 0x0000FF), true));
    EXPECT_EQ(PixelAt(raster, 2, 0), 0x0000FFu);
    // Image row 0 of a bottom-up bitmap is its last stored row.
    const BYTE* stored = raster.GetBitmap()->GetPixels() + 2 * raster.GetBitmap()->GetRowBytes();
    // Column 2 starts at byte 6 of the stored row and red is the third byte of a pixel, so the red
    // part is byte 8. Green or blue could not show that the order is right, since white has 0xFF
    // in every part; the check above covers the whole colour.
    EXPECT_EQ(stored[2 * 3 + 2], 0xFF);
    // The same pixel outside the raster gets two answers: SetPixel with false as its last argument
    // reports success, while SetColorPixel fails with a message.
    EXPECT_TRUE(raster.SetPixel(3, 0, 1, false));
    EXPECT_FALSE(raster.SetColorPixel(3, 0, 1));
    EXPECT_EQ(TakeError(), "ラスターデータの範囲外の領域に、書き込もうとしました。");

    CCompressRasterMono grey;
    ASSERT_TRUE(grey.CreateColor(3, 3, 8, nullptr, 0, nullptr, false));
    // Column and row are valid here, so the refusal comes from the depth of 8 bits alone.
    EXPECT_FALSE(grey.SetPixel(0, 0, 1, true));
    EXPECT_EQ(TakeError(), "24 ビット以外は、対応していません。");
}

TEST(ColorRaster, MonoSettingsNeedABitmapForThePalette) {
    CCompressRasterMono colour, mono;
    ASSERT_TRUE(colour.CreateColor(2, 2, 24, nullptr, 0, nullptr, true));
    // The values are the threshold, the number of palette entries and the entries themselves.
    const RASTER_COLOR_TO_MONO_PARA para = {200, 0, nullptr};
    EXPECT_TRUE(colour.SetColorToMonoPara(&para));
    EXPECT_EQ(colour.GetMonoThreshold(), 200);
    EXPECT_FALSE(mono.SetColorToMonoPara(&para));
    // The call returned false, yet the threshold was taken over. Only the palette part fails on a
    // raster without a bitmap, so a false result does not mean that nothing changed.
    EXPECT_EQ(mono.GetMonoThreshold(), 200);
    EXPECT_EQ(TakeError(), "モノクロイメージには、パレットを、セットできません。");
    // A count without entries clears the table.
    const RASTER_COLOR_TO_MONO_PARA noEntries = {128, 5, nullptr};
    EXPECT_TRUE(colour.SetColorToMonoPara(&noEntries));
    EXPECT_EQ(colour.GetBitmap()->GetPaletteCount(), 0);
}

TEST(ColorRaster, CopiesABitmapIntoItsMember) {
    CBitmapS source;
    ASSERT_TRUE(source.Create(5, 4, 1, 32, 250, 150, true, true, false));
    for (int y = 0; y < 4; ++y) {
        // Every byte gets a value from its row and its offset, so a shifted column or a swapped
        // row changes the result. The largest pixel value is 3 * 9 + 19 = 46, so nothing wraps.
        for (int i = 0; i < source.GetRowBytes(); ++i) source.GetRowAddress(y)[i] = BYTE(y * 9 + i);
    }
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.CopyFromWholeBitmap(&source, nullptr)) << TakeError();
    ASSERT_TRUE(raster.HasBitmap());
    EXPECT_EQ(raster.GetWidth(), 5);
    // The resolution has to travel with the pixels.
    EXPECT_EQ(raster.GetResolutionX(), 250);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x) {
            // Pixel (2, 1) begins at byte 8, so its bytes are 17, 18 and 19, which read as blue,
            // green and red.
            EXPECT_EQ(
                PixelAt(raster, x, y) & 0xFFFFFF,
                MakeColor(BYTE(y * 9 + 4 * x + 2), BYTE(y * 9 + 4 * x + 1), BYTE(y * 9 + 4 * x)));
        }
    }
}

TEST(ColorRaster, SavesAndLoadsItsBitmapInItsOwnFile) {
    TempFolder folder;
    const std::string path = folder.File("colour.raster");
    CCompressRasterMono raster;
    const std::vector<COLORREF> palette = SmallPalette();
    ASSERT_TRUE(raster.CreateColor(6, 3, 8, nullptr, static_cast<int>(palette.size()),
                                   palette.data(), true));
    // Paints three pixels with entry 16, the red one, so that the rows compared after loading are
    // not all background.
    ASSERT_TRUE(raster.WriteRowSpan(1, 2, 4, (1 << 30) | 16));
    ASSERT_TRUE(raster.SaveFile(path.c_str())) << TakeError();
    const std::vector<BYTE> saved = ReadFileBytes(path);
    // Must be fatal, because the next lines index into the saved bytes.
    ASSERT_GE(saved.size(), 4u);
    EXPECT_EQ(saved[0], 2);  // the colour form
    EXPECT_EQ(saved[2], 1);  // an uncompressed image inside

    CCompressRasterMono loaded;
    ASSERT_TRUE(loaded.LoadFile(path.c_str(), nullptr)) << TakeError();
    ASSERT_TRUE(loaded.HasBitmap());
    EXPECT_EQ(loaded.GetWidth(), 6);
    EXPECT_EQ(loaded.GetHeight(), 3);
    // The loaded table has the entries that its depth gives, the saved ones first.
    ASSERT_EQ(loaded.GetBitmap()->GetPaletteCount(), 256);
    // Only the 17 saved entries are compared; the check says nothing about what the remaining ones
    // hold.
    EXPECT_EQ(0, std::memcmp(loaded.GetBitmap()->GetPaletteColors(), palette.data(),
                             palette.size() * sizeof(COLORREF)));
    for (int y = 0; y < 3; ++y) {
        // Six bytes are the six pixels of a row at 8 bits. Any padding after them is left out of
        // the comparison.
        EXPECT_EQ(0, std::memcmp(loaded.GetBitmap()->GetRowAddress(y),
                                 raster.GetBitmap()->GetRowAddress(y), 6))
            << y;
    }

    // A damaged copy fails with a record and leaves the raster empty and usable.
    WriteFileBytes(path, std::span(saved).first(saved.size() - 3));
    CCompressRasterMono damaged;
    EXPECT_FALSE(damaged.LoadFile(path.c_str(), nullptr));
    EXPECT_NE(TakeError(), "");
    // Creation is refused while a bitmap exists, as another test shows for CreateColor, so success
    // here also means that no half-loaded bitmap was left behind.
    EXPECT_TRUE(damaged.Create(2, 2, 1));
}

TEST(ColorRaster, AnUncompressedBitmapIsEditedInPlace) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.CreateColor(4, 2, 24, nullptr, 0, nullptr, true));
    // Kept so that the test can tell after Close whether the edit worked on this very object or
    // replaced it.
    CBitmapS* member = raster.GetBitmap();
    ASSERT_TRUE(raster.Open(0, -1, -1));
    // Columns 0 and 1 get the foreground, so column 1 is the last black pixel and column 2 the
    // first that must stay white.
    ASSERT_TRUE(raster.FillColorRowSpan(0, 0, 1, 1));
    EXPECT_TRUE(raster.Close(true, false));
    EXPECT_EQ(raster.GetBitmap(), member);
    EXPECT_EQ(PixelAt(raster, 1, 0), 0u);
    EXPECT_EQ(PixelAt(raster, 2, 0), kWhite);
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// An edit of a raster whose compressed rows live in file storage is written back there.
TEST(ColorRaster, ACommittedEditKeepsTheFileStorage) {
    const TempWorkFolder folder;
    RASTER_BITMAP_CREATE_PARA para;
    GetDefaultCreatePara(&para);
    para.original.fullColorMask = 0x1000000;  // codec 310
    para.buildExtended = 0;
    para.originalStorage.kind = RasterStorageKind::File;
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.CreateColor(160, 90, 24, &para, 0, nullptr, true)) << TakeError();
    // Checked before the edit, since the later check that the storage is still a file would mean
    // little if it had not started as one.
    ASSERT_TRUE(raster.GetBitmap()->GetOriginalRaster()->IsFileBacked());

    ASSERT_TRUE(raster.WriteRowSpan(2, 3, 15, static_cast<int>(0x80000000u | 0x204080u)))
        << TakeError();
    // The bitmap is fetched anew after the edit and no pointer from before is used. Keeping the
    // same object is tested only for an uncompressed bitmap.
    CBitmapS* bitmap = raster.GetBitmap();
    ASSERT_TRUE(bitmap->IsCompressed());
    EXPECT_TRUE(bitmap->GetOriginalRaster()->IsFileBacked());
    // The rows are compressed, so the raster is locked before PixelAt reads row addresses, and
    // unlocked once both pixels have been compared.
    ASSERT_TRUE(bitmap->LockRaster()) << TakeError();
    EXPECT_EQ(PixelAt(raster, 3, 2), 0x204080u) << TakeError();
    // The span ended at column 15, so this is the first pixel to its right.
    EXPECT_EQ(PixelAt(raster, 16, 2), kWhite);
    bitmap->UnlockRaster();
}

TEST(ColorRaster, AnswersForItsBitmapOrAsAPlainRaster) {
    CCompressRasterMono plain;
    ASSERT_TRUE(plain.Create(10, 5));
    EXPECT_EQ(plain.GetBitmapRecord(), nullptr);
    EXPECT_EQ(TakeError(), "モノクロイメージです。");
    // Without a bitmap there are no colour rows, and -1 says so. The raster width and the vertical
    // reduction still answer, with a neutral 1.
    EXPECT_EQ(plain.GetColorRowBytes(), -1);
    EXPECT_EQ(plain.GetRasterWidth(), 1);
    EXPECT_EQ(plain.GetReductionY(), 1);
    EXPECT_FALSE(plain.SelectBitmapRaster(true));
    int x = 0, y = 0, w = 0, h = 0;
    // No raster is selected and the result is false, but the outputs must still receive the
    // requested rectangle, so a caller can go on drawing with them.
    EXPECT_FALSE(plain.SelectRasterForDisplay(&x, &y, &w, &h, 100, 100, 1, 2, 30, 40, nullptr));
    // All four outputs started at 0, so the sum reaches 73 only if the values were passed on.
    EXPECT_EQ(x + y + w + h, 1 + 2 + 30 + 40);

    CCompressRasterMono colour;
    ASSERT_TRUE(colour.CreateColor(10, 5, 24, nullptr, 0, nullptr, true));
    ASSERT_NE(colour.GetBitmapRecord(), nullptr);
    EXPECT_EQ(colour.GetBitmapRecord()->bmHeight, 5);
    EXPECT_EQ(colour.GetColorRowBytes(), colour.GetBitmap()->GetRowBytes());
    // Ten pixels of three bytes need 30 bytes; a longer row is allowed, because rows may be
    // padded.
    EXPECT_GE(colour.GetColorRowBytes(), 30);
    EXPECT_EQ(colour.GetRasterWidth(), 10);
    EXPECT_EQ(colour.GetRasterHeight(), 5);

    // The storage state is the keep-in-file request, then the storage record.
    const int32_t state[4] = {0, 0, 1, 4};
    ASSERT_TRUE(colour.SetStorageState(state));
    int32_t read[4] = {};
    colour.GetStorageState(read);
    // The four values must come back unchanged and in the same order as they were set.
    EXPECT_EQ(std::vector<int32_t>(read, read + 4), std::vector<int32_t>(state, state + 4));
}

TEST(BitmapFromRaster, TakesColourRowsOrTheOneBitRows) {
    CCompressRasterMono colour;
    ASSERT_TRUE(colour.CreateColor(4, 5, 32, nullptr, 0, nullptr, true));
    CBitmapS rows;
    // Takes two rows starting at row 1, at the raster's own depth.
    ASSERT_TRUE(rows.CreateFromRaster(colour, 1, 2)) << TakeError();
    EXPECT_EQ(rows.GetBitsPerPixel(), 32);
    EXPECT_EQ(rows.GetHeight(), 2);

    CCompressRasterMono mono;
    ASSERT_TRUE(mono.Create(10, 4, 1));
    ASSERT_TRUE(mono.SetPixel(3, 2, 1, true));
    CBitmapS band;
    // With -1 as the last argument the band runs to the end of the raster: rows 2 and 3 of four,
    // so the height is 2.
    ASSERT_TRUE(band.CreateFromRaster(mono, 2, -1)) << TakeError();
    ASSERT_EQ(band.GetHeight(), 2);
    // The pixel was set in raster row 2, which is row 0 of the band. Column 3 is the fourth bit
    // from the top, 0x80 >> 3 = 0x10.
    EXPECT_EQ(band.GetRowAddress(0)[0], 0x10);
    EXPECT_EQ(band.GetRowAddress(1)[0], 0);
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// A working copy of a colour raster, changed and given back, as an edit or a transform
// into a separate copy does.
TEST(BitmapFromRaster, AWorkingCopyGivenBackKeepsTheFourthBytes) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.CreateColor(3, 2, 32, nullptr, 0, nullptr, true)) << TakeError();
    for (int y = 0; y < 2; ++y) {
        // 0x5A is neither 0 nor 0xFF, so a fourth byte that was cleared or set to a default on the
        // way would be noticed.
        for (int x = 0; x < 3; ++x) raster.GetBitmap()->GetRowAddress(y)[4 * x + 3] = 0x5A;
    }
    CBitmapS work;
    ASSERT_TRUE(work.CreateFromRaster(raster, -1, -1)) << TakeError();
    // Four bytes into row 1 is the second pixel, which the final loop treats as the edited one.
    BYTE* changed = work.GetRowAddress(1) + 4;
    changed[0] = 0x11;
    // The edited fourth byte must come back too, so simply keeping the raster's old fourth bytes
    // would not pass.
    changed[3] = 0xFF;
    ASSERT_TRUE(raster.CopyFromWholeBitmap(&work, nullptr)) << TakeError();
    // The copy has to keep 32 bits, since the loop below steps four bytes per pixel.
    ASSERT_EQ(raster.GetBitCount(), 32);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const BYTE* pixel = raster.GetBitmap()->GetRowAddress(y) + 4 * x;
            const bool edited = y == 1 && x == 1;
            EXPECT_EQ(pixel[3], edited ? 0xFF : 0x5A) << x << "," << y;
            // The first byte is blue. It is 0xFF in the untouched white pixels and 0x11 in the
            // edited one.
            EXPECT_EQ(pixel[0], edited ? 0x11 : 0xFF) << x << "," << y;
        }
    }
}

TEST(BitmapFromRaster, AWorkingCopyGivesBackIntoARasterWithAShortPalette) {
    CCompressRasterMono raster;
    const std::vector<COLORREF> palette = {MakeColor(0, 0, 0), MakeColor(255, 0, 0),
                                           MakeColor(0, 0, 255), kWhite};
    ASSERT_TRUE(raster.Create(5, 2, 8, nullptr, 4, palette.data())) << TakeError();
    CBitmapS work;
    ASSERT_TRUE(work.CreateFromRaster(raster, -1, -1)) << TakeError();
    // The working copy has to carry the short table of 4 entries, not one filled up to 256.
    ASSERT_EQ(work.GetPaletteCount(), 4);
    // Indices 1 and 2 are written directly, so they must come back as the same numbers and not
    // merely as similar colours.
    work.GetRowAddress(0)[2] = 1;
    work.GetRowAddress(1)[4] = 2;
    ASSERT_TRUE(raster.CopyFromWholeBitmap(&work, nullptr)) << TakeError();
    ASSERT_EQ(raster.GetBitCount(), 8);
    // Row addresses are taken only after the copy back, because the raster's bitmap has just been
    // given new content.
    const BYTE* rows[2] = {raster.GetBitmap()->GetRowAddress(0),
                           raster.GetBitmap()->GetRowAddress(1)};
    EXPECT_EQ(rows[0][2], 1);
    EXPECT_EQ(rows[1][4], 2);
    EXPECT_EQ(rows[0][0], 3);  // the background, white
    const CColorEntry* colors = raster.GetBitmap()->GetPaletteColors();
    for (int i = 0; i < 4; ++i) {
        // Table entries keep red, green and blue as separate fields, so they are joined into a
        // COLORREF to be compared with the original list. Unchanged indices are only right if the
        // entries they point to also kept their places.
        EXPECT_EQ(MakeColor(colors[i].red, colors[i].green, colors[i].blue), palette[i]) << i;
    }
}

}  // namespace
}  // namespace qmtrace
