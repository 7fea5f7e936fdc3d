/*
 * Runs the rectangle copy of CPixelConvert, with the box averaging and row conversion beside it,
 * on tiny images whose results are worked out by hand or recomputed in the test. Most tests build
 * an Image, take a parameter block from DefaultPara, change a few members and call Copy, which
 * spans both images whole; tests that need a palette, a compressed raster or part of an image call
 * CopyRect themselves. Compressed sources go through SetCreatePara and then BuildCompressedRasters
 * before they are read. A parameter block is often used for several copies in a row, so a setting
 * made for one still holds for the next.
 */
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/color/GrayLevels.h"
#include "BasicBitmap/colorraster/ColorRasterFixtures.h"
#include "BasicBitmap/convert/PixelConvert.h"
#include "BasicBitmap/convert/RowConvert.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

// An image in memory seen through a plain record.
struct Image {
    // record.bmBits points into pixels, so an Image has to be used in place and passed by
    // reference: a copied one would carry the address of the first one's buffer. rowBytes must
    // also stay declared before pixels, because members are initialised in this order and the
    // buffer size is computed from it.
    int width, height, bits, rowBytes;
    std::vector<BYTE> pixels;
    BITMAP record{};
    CImageReference reference;

    // Rows are rounded up to whole bytes and no further: 7 pixels of 12 bits are 84 bits and take
    // 11 bytes. The corners given to the reference are inclusive, hence w - 1 and h - 1.
    Image(int w, int h, int b, BYTE fill = 0)
        : width(w),
          height(h),
          bits(b),
          rowBytes((w * b + 7) / 8),
          pixels(static_cast<size_t>(rowBytes) * h, fill) {
        record.bmWidth = w;
        record.bmHeight = h;
        record.bmWidthBytes = rowBytes;
        record.bmPlanes = 1;
        record.bmBitsPixel = static_cast<WORD>(b);
        record.bmBits = pixels.data();
        reference.SetBitmapRecord(&record, 0, 0, w - 1, h - 1, false);
    }
    BYTE* Row(int y) { return pixels.data() + static_cast<size_t>(y) * rowBytes; }
    // The address is exact only for depths of whole bytes; at 12 bits pixel 1 would start in the
    // middle of the byte returned. Tests with packed depths therefore write pixels directly.
    BYTE* Pixel(int x, int y) { return Row(y) + x * bits / 8; }
    std::vector<BYTE> Bytes(int x, int y) {
        BYTE* p = Pixel(x, y);
        return {p, p + bits / 8};
    }
};

RASTER_CONVERT_PARA DefaultPara() {
    RASTER_CONVERT_PARA para;
    InitRasterConvertPara(&para);
    // Mode 0 takes one source pixel for each destination pixel; the averaging tests set 2 instead,
    // and add 0x200 for the darkest sample.
    para.mode = 0;
    return para;
}

bool Copy(Image& dst, Image& src, RASTER_CONVERT_PARA& para) {
    CPixelConvert convert;
    // The scale follows from the two image sizes. The last argument allows reading from a reduced
    // raster, which a plain Image does not have, so it stays off.
    return convert.CopyRect(dst.reference, 0, 0, dst.width - 1, dst.height - 1, src.reference, 0, 0,
                            src.width - 1, src.height - 1, &para, false);
}

TEST(PixelConvert, EnlargementRepeatsSourcePixels) {
    Image src(2, 2, 24);
    // The twelve bytes run from 1 to 111 and all differ, so a swapped channel, column or row would
    // show.
    for (int i = 0; i < 12; ++i) src.pixels[i] = static_cast<BYTE>(10 * i + 1);
    Image dst(4, 4, 24);
    auto para = DefaultPara();
    ASSERT_TRUE(Copy(dst, src, para));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Bytes(x, y), src.Bytes(x / 2, y / 2)) << x << y;
    }
}

TEST(PixelConvert, AreaModeAtLeastAsLargeUsesTheIndexTables) {
    Image src(2, 2, 24, 0);
    src.Pixel(0, 0)[0] = 200;
    Image dst(4, 4, 24);
    auto para = DefaultPara();
    para.mode = 2;
    ASSERT_TRUE(Copy(dst, src, para));
    // Pixel (1,1) lies over source pixel (0,0) and must be exactly 200; blending with the zero
    // neighbours would give less. Mode 2 averages only when the image shrinks.
    EXPECT_EQ(dst.Pixel(1, 1)[0], 200);
}

TEST(PixelConvert, FourthByteAndBackgroundExclusion) {
    Image src(2, 1, 24);
    std::fill_n(src.Pixel(0, 0), 3, 255);
    // The fill of 7 shows up any byte that the copy leaves unwritten.
    Image dst(2, 1, 32, 7);
    auto para = DefaultPara();
    ASSERT_TRUE(Copy(dst, src, para));
    EXPECT_EQ(dst.Bytes(0, 0), (std::vector<BYTE>{255, 255, 255, 255}));
    EXPECT_EQ(dst.Bytes(1, 0), (std::vector<BYTE>{0, 0, 0, 255}));
    para.backgroundExclusion = 1;
    ASSERT_TRUE(Copy(dst, src, para));
    // An excluded pixel is written as four zeros, not skipped, so the 255s of the copy before are
    // gone. The black pixel beside it keeps 255 in its fourth byte, which alone tells real black
    // from background.
    EXPECT_EQ(dst.Bytes(0, 0), (std::vector<BYTE>{0, 0, 0, 0}));
    EXPECT_EQ(dst.Bytes(1, 0), (std::vector<BYTE>{0, 0, 0, 255}));
}

TEST(PixelConvert, CoveragePassMarksBoxedPixelsAndRestoresTheRecord) {
    Image src(2, 1, 24);
    std::fill_n(src.Pixel(0, 0), 3, 240);
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(2, 1, 1, 32, 400, 400, true, false, false));
    CImageReference dst;
    dst.SetWholeBitmap(&bitmap, false);
    auto para = DefaultPara();
    para.backgroundExclusion = 1;
    para.coverage = 1;
    CPixelConvert convert;
    ASSERT_TRUE(convert.CopyRect(dst, 0, 0, 1, 0, src.reference, 0, 0, 1, 0, &para, false));
    const BYTE* row = bitmap.GetRowAddress(0);
    // With coverage on, the boxed pixel keeps its colour 240 and only its fourth byte becomes 0;
    // with exclusion alone it would be four zeros.
    EXPECT_EQ(std::vector<BYTE>(row, row + 8), (std::vector<BYTE>{240, 240, 240, 0, 0, 0, 0, 255}));
    // The caller's exclusion setting must read the same after the copy, since the block is used
    // again below.
    EXPECT_EQ(para.backgroundExclusion, 1);

    // A plain record is not a bitmap whose pixels are known to be uncompressed.
    Image record(2, 1, 32);
    EXPECT_FALSE(Copy(record, src, para));
    EXPECT_EQ(TakeError(), "圧縮されているラスターでは、各ピクセルの密度を、計算できません。");

    Image flat(2, 1, 24);
    EXPECT_FALSE(Copy(flat, src, para));
    EXPECT_EQ(TakeError(),
              "32ビットのラスター以外のラスターでは、各ピクセルの密度を、計算できません");
    // The refusal comes after the colours were written: 240 is already in the destination although
    // the call returned false. A failed coverage copy therefore does not mean an untouched image,
    // but the parameter block is still as the caller set it.
    EXPECT_EQ(flat.Pixel(0, 0)[0], 240);
    EXPECT_EQ(para.backgroundExclusion, 1);
}

TEST(PixelConvert, PackedSourcesWidenToFullColour) {
    Image src16(2, 1, 16);
    src16.pixels = {0xFF, 0xFF, 0x00, 0x00};
    src16.record.bmBits = src16.pixels.data();
    Image dst(1, 1, 24);
    CPixelConvert convert;
    auto para = DefaultPara();
    // The destination is a single pixel, so the source rectangle picks which pixel is unpacked:
    // first the one with all bits set, then the one with none.
    ASSERT_TRUE(
        convert.CopyRect(dst.reference, 0, 0, 0, 0, src16.reference, 0, 0, 0, 0, &para, false));
    EXPECT_EQ(dst.Bytes(0, 0), (std::vector<BYTE>{255, 255, 255}));
    ASSERT_TRUE(
        convert.CopyRect(dst.reference, 0, 0, 0, 0, src16.reference, 1, 0, 1, 0, &para, false));
    EXPECT_EQ(dst.Bytes(0, 0), (std::vector<BYTE>{0, 0, 0}));

    Image src12(1, 1, 12);
    src12.pixels = {0xF0, 0x80};
    src12.record.bmBits = src12.pixels.data();
    ASSERT_TRUE(Copy(dst, src12, para));
    // The nibbles are read high one first: F, 0 and 8 become 255, 0 and 136, each multiplied by
    // 17.
    EXPECT_EQ(dst.Bytes(0, 0), (std::vector<BYTE>{255, 0, 136}));

    // 20 bits: the top 6 bits all set, the middle 7 clear, the low 7 all set.
    Image src20(2, 1, 20);
    // u is 0xFC07F. Shifted past pixel 0 it is 0xFC07F00000, stored low byte first as 00 00 F0 07
    // FC, so pixel 1 begins in the upper half of the third byte. This catches a reader that
    // assumes pixels begin on whole bytes.
    const uint32_t u = (0x3Fu << 14) | 0x7Fu;
    const uint64_t stream = uint64_t{u} << 20;  // pixel 1
    for (int i = 0; i < 5; ++i) src20.pixels[i] = static_cast<BYTE>(stream >> (8 * i));
    ASSERT_TRUE(
        convert.CopyRect(dst.reference, 0, 0, 0, 0, src20.reference, 1, 0, 1, 0, &para, false));
    EXPECT_EQ(dst.Bytes(0, 0), (std::vector<BYTE>{255, 0, 255}));
}

TEST(PixelConvert, PaletteSourcesTakeTheColourTable) {
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(2, 1, 1, 8, 400, 400, true, true, false));
    bitmap.SetPaletteEntry(3, 10, 20, 30);
    bitmap.GetRowAddress(0)[0] = 3;
    bitmap.GetRowAddress(0)[1] = 3;
    CImageReference src;
    src.SetWholeBitmap(&bitmap, false);
    Image dst(2, 1, 24);
    CPixelConvert convert;
    auto para = DefaultPara();
    ASSERT_TRUE(convert.CopyRect(dst.reference, 0, 0, 1, 0, src, 0, 0, 1, 0, &para, false));
    // The entry was given as 10, 20, 30 and lands in memory reversed, as 30, 20, 10.
    EXPECT_EQ(dst.Bytes(1, 0), (std::vector<BYTE>{30, 20, 10}));

    // An 8-bit destination receives the indices themselves; the colour table is not applied.
    Image indices(2, 1, 8);
    ASSERT_TRUE(convert.CopyRect(indices.reference, 0, 0, 1, 0, src, 0, 0, 1, 0, &para, false));
    EXPECT_EQ(indices.pixels, (std::vector<BYTE>{3, 3}));
}

TEST(PixelConvert, UnsupportedPairsAndPlanes) {
    Image mono(8, 1, 1);
    Image dst24(1, 1, 24);
    auto para = DefaultPara();
    EXPECT_FALSE(Copy(dst24, mono, para));
    EXPECT_EQ(TakeError(), "この色数には、対応していません。");
    // Full colour into 8 bits is refused as well, with the same text: the engine does not look for
    // the nearest palette entry.
    Image full(1, 1, 24);
    Image grey(1, 1, 8);
    EXPECT_FALSE(Copy(grey, full, para));
    EXPECT_EQ(TakeError(), "この色数には、対応していません。");
    // 24 to 24 bits is a supported pair, so only the plane count can cause this refusal. The
    // reference is set again after the record changes.
    full.record.bmPlanes = 3;
    full.reference.SetBitmapRecord(&full.record, 0, 0, 0, 0, false);
    EXPECT_FALSE(Copy(dst24, full, para));
    EXPECT_EQ(TakeError(), "ビットマップのプレーン数が、１ではありません。");
}

TEST(PixelConvert, FlipAndClippedSource) {
    Image src(1, 4, 8);
    src.pixels = {1, 2, 3, 4};
    Image dst(1, 4, 8, 0xEE);
    auto para = DefaultPara();
    para.verticalFlip = 1;
    ASSERT_TRUE(Copy(dst, src, para));
    EXPECT_EQ(dst.pixels, (std::vector<BYTE>{4, 3, 2, 1}));

    // Rows -2..1 of the source: only two of them exist, so half the rectangle is written.
    std::fill(dst.pixels.begin(), dst.pixels.end(), 0xEE);
    para.verticalFlip = 0;
    CPixelConvert convert;
    ASSERT_TRUE(
        convert.CopyRect(dst.reference, 0, 0, 0, 3, src.reference, 0, -2, 0, 1, &para, false));
    // Source rows -2 and -1 fall on destination rows 0 and 1, which keep 0xEE; source rows 0 and 1
    // land on rows 2 and 3. The scale stays that of the full rectangle, and the clipped part is
    // not stretched to fill it.
    EXPECT_EQ(dst.pixels, (std::vector<BYTE>{0xEE, 0xEE, 1, 2}));
    std::fill(dst.pixels.begin(), dst.pixels.end(), 0xEE);
    para.verticalFlip = 1;
    ASSERT_TRUE(
        convert.CopyRect(dst.reference, 0, 0, 0, 3, src.reference, 0, -2, 0, 1, &para, false));
    // With the flip the missing rows fall at the other end: source rows 1 and 0 go to destination
    // rows 0 and 1, and rows 2 and 3 keep 0xEE. Clipping has to follow the flip, or the wrong half
    // would be written.
    EXPECT_EQ(dst.pixels, (std::vector<BYTE>{2, 1, 0xEE, 0xEE}));
}

TEST(PixelConvert, NeutralToneChangesNothingAndADarkerMidToneDarkens) {
    Image src(1, 1, 24);
    src.pixels = {100, 100, 100};
    Image dst(1, 1, 24);
    auto para = DefaultPara();
    ASSERT_TRUE(Copy(dst, src, para));
    EXPECT_EQ(dst.pixels, src.pixels);
    para.midTone = 0.2;
    ASSERT_TRUE(Copy(dst, src, para));
    // The exact result is left open: 100 must change, and by the same amount in the first and
    // third channels so that grey gains no tint there.
    EXPECT_NE(dst.pixels[0], 100);
    EXPECT_EQ(dst.pixels[0], dst.pixels[2]);
}

TEST(PixelConvert, FourBitRowsKeepTheOtherNibble) {
    Image src(2, 1, 4);
    src.pixels = {0x9A};
    Image dst(4, 1, 4, 0x55);
    CPixelConvert convert;
    auto para = DefaultPara();
    // Columns 1..3 from source columns 0, 1, 1; column 0 keeps its nibble.
    ASSERT_TRUE(
        convert.CopyRect(dst.reference, 1, 0, 3, 0, src.reference, 0, 0, 1, 0, &para, false));
    // The left pixel sits in the high nibble, so the source holds 9 and A. The two bytes 55 55
    // become 59 AA; writing whole bytes would have destroyed the 5 of column 0.
    EXPECT_EQ(dst.pixels, (std::vector<BYTE>{0x59, 0xAA}));
}

// Exclusion of palette colours goes by the colour table; a column window decides by position
// alone, and a row outside the table or marked -1 has an empty window.
TEST(PixelConvert, PaletteExclusionAndColumnWindows) {
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(4, 3, 1, 8, 400, 400, true, true, false));
    bitmap.SetPaletteEntry(1, 250, 240, 235);  // inside the default box
    bitmap.SetPaletteEntry(2, 10, 20, 30);
    for (int y = 0; y < 3; ++y) {
        BYTE* row = bitmap.GetRowAddress(y);
        // The indices alternate 1, 2, 1, 2, so in each row the even columns hold the background
        // colour and the odd ones do not.
        for (int x = 0; x < 4; ++x) row[x] = static_cast<BYTE>(1 + x % 2);
    }
    CImageReference src;
    src.SetWholeBitmap(&bitmap, false);
    Image dst(4, 3, 32, 7);
    CPixelConvert convert;
    auto para = DefaultPara();
    para.backgroundExclusion = 1;
    ASSERT_TRUE(convert.CopyRect(dst.reference, 0, 0, 3, 2, src, 0, 0, 3, 2, &para, false));
    EXPECT_EQ(dst.Bytes(0, 0), (std::vector<BYTE>{0, 0, 0, 0}));
    EXPECT_EQ(dst.Bytes(1, 0), (std::vector<BYTE>{30, 20, 10, 255}));

    // Two rows of first and last column: row 0 opens columns 0 to 1, row 1 is marked -1, and row 2
    // lies beyond the count of 2. Column 0 now keeps its background colour with 255, where
    // exclusion by colour had cleared it, and column 2 is cleared for its position.
    const int32_t pairs[] = {0, 1, -1, 5};
    const CColumnWindowTable windows = {2, pairs};
    para.columnWindow = 1;
    para.originalColumnWindows = &windows;
    ASSERT_TRUE(convert.CopyRect(dst.reference, 0, 0, 3, 2, src, 0, 0, 3, 2, &para, false));
    EXPECT_EQ(dst.Bytes(0, 0), (std::vector<BYTE>{235, 240, 250, 255}));
    EXPECT_EQ(dst.Bytes(1, 0), (std::vector<BYTE>{30, 20, 10, 255}));
    EXPECT_EQ(dst.Bytes(2, 0), (std::vector<BYTE>{0, 0, 0, 0}));
    for (int y = 1; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Bytes(x, y), std::vector<BYTE>(4, 0)) << x << y;
    }
}

TEST(PixelConvert, ACompressedDestinationIsRefused) {
    auto bitmap = MakeFullColorBitmap(4, 2, 24);
    RASTER_BITMAP_CREATE_PARA create;
    GetDefaultCreatePara(&create);
    create.original.fullColorMask = 0x200000;  // codec 301
    create.original.keptBits = 8;
    create.buildExtended = 0;
    UINT flags = 0;
    ASSERT_TRUE(bitmap->SetCreatePara(&flags, &create, -1)) << TakeError();
    // From here the bitmap holds a compressed raster. The engine can read such a bitmap, as the
    // next test shows, but refuses to write into it.
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    CImageReference dst;
    dst.SetWholeBitmap(bitmap.get(), false);
    Image src(4, 2, 24);
    CPixelConvert convert;
    auto para = DefaultPara();
    EXPECT_FALSE(convert.CopyRect(dst, 0, 0, 3, 1, src.reference, 0, 0, 3, 1, &para, false));
    EXPECT_EQ(TakeError(), "圧縮データには、対応していません。");
}

// A 32-bit source whose samples are kept in 5 bits is widened: 31 gives 255, 16 gives 132.
TEST(PixelConvert, SamplesKeptInFewerBitsAreWidened) {
    auto bitmap = MakeFullColorBitmap(2, 1, 24);
    // These samples have their low three bits clear, so keeping 5 bits loses nothing: 0xF8 >> 3 is
    // 31 and 0x80 >> 3 is 16. Any difference in the result then comes from the widening alone.
    const BYTE top[] = {0xF8, 0x80, 0x00, 0x80, 0xF8, 0x00};
    std::copy(std::begin(top), std::end(top), bitmap->GetRowAddress(0));
    RASTER_BITMAP_CREATE_PARA create;
    GetDefaultCreatePara(&create);
    create.original.fullColorMask = 0x200000;  // codec 301
    create.original.keptBits = 5;
    create.buildExtended = 0;
    UINT flags = 0;
    ASSERT_TRUE(bitmap->SetCreatePara(&flags, &create, -1)) << TakeError();
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    // The bitmap was made with 24 bits and reports 32 once its raster is built, so the depth has
    // to be asked for after the build.
    ASSERT_EQ(bitmap->GetBitsPerPixel(), 32);
    CImageReference src;
    src.SetWholeBitmap(bitmap.get(), false);
    Image dst(2, 1, 24);
    CPixelConvert convert;
    auto para = DefaultPara();
    ASSERT_TRUE(convert.CopyRect(dst.reference, 0, 0, 1, 0, src, 0, 0, 1, 0, &para, false))
        << TakeError();
    EXPECT_EQ(dst.pixels, (std::vector<BYTE>{255, 132, 0, 132, 255, 0}));
}

// A view far smaller than the source rectangle is drawn from the reduced raster, the rectangle
// mapped onto it; the source's selection is put back afterwards.
TEST(PixelConvert, AShrunkenViewReadsTheExtendedRaster) {
    auto bitmap = MakeFullColorBitmap(40, 40, 24);
    RASTER_BITMAP_CREATE_PARA create;
    GetDefaultCreatePara(&create);
    create.original.fullColorMask = 0x200000;  // codec 301
    create.original.keptBits = 8;
    create.extended.keptBits = 8;
    create.buildExtended = 1;
    UINT flags = 0;
    ASSERT_TRUE(bitmap->SetCreatePara(&flags, &create, -1)) << TakeError();
    // The codec and kept bits of the extended raster are put straight into the storage settings,
    // after SetCreatePara and before the build.
    bitmap->GetStorageSettings().extendedFullColorCodec = 310;
    bitmap->GetStorageSettings().extendedKeptBits = 8;
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    ASSERT_TRUE(bitmap->HasExtendedRaster());

    // The extended raster's pixels nearest to five even steps over its 10 x 10.
    constexpr int kNearest[] = {0, 2, 5, 7, 9};
    // The steps 9 * i / 4 are 0, 2.25, 4.5, 6.75 and 9, taken to the nearest pixel with the half
    // going up: 0, 2, 5, 7, 9.
    std::vector<BYTE> expected;
    // Width and row queries answer for the selected raster, so the expected pixels are gathered
    // while the extended one is selected. The original is put back before the copy, so that the
    // width of 40 checked afterwards shows the engine restored the selection.
    bitmap->SelectRaster(RasterSelector::Extended);
    ASSERT_EQ(bitmap->GetRasterWidth(), 10);
    for (const int y : kNearest) {
        int bits = 0;
        const BYTE* row = bitmap->GetRowAs(y, 24, &bits);
        ASSERT_NE(row, nullptr) << TakeError();
        for (const int x : kNearest) expected.insert(expected.end(), row + 3 * x, row + 3 * x + 3);
    }
    bitmap->SelectRaster(RasterSelector::Original);

    CImageReference src;
    src.SetWholeBitmap(bitmap.get(), false);
    Image dst(5, 5, 24);
    auto para = DefaultPara();
    CPixelConvert convert;
    ASSERT_TRUE(convert.CopyRect(dst.reference, 0, 0, 4, 4, src, 0, 0, 39, 39, &para, true))
        << TakeError();
    EXPECT_TRUE(convert.IsReadingReducedRaster());
    EXPECT_EQ(dst.pixels.size(), expected.size());
    EXPECT_EQ(dst.pixels, expected);
    EXPECT_EQ(bitmap->GetRasterWidth(), 40);

    // Column windows come from the reduced raster's table then: here it opens every row, the
    // original's opens none.
    std::vector<int32_t> open;
    // The table is counted in rows and columns of the reduced raster: 10 rows, each open from
    // column 0 to 9. Its address is taken only after the last insert, because a growing vector
    // moves its buffer.
    for (int y = 0; y < 10; ++y) open.insert(open.end(), {0, 9});
    const CColumnWindowTable reducedWindows = {10, open.data()};
    const CColumnWindowTable originalWindows = {0, nullptr};
    para.backgroundExclusion = 1;
    para.columnWindow = 1;
    para.originalColumnWindows = &originalWindows;
    para.extendedColumnWindows = &reducedWindows;
    Image marked(5, 5, 32);
    ASSERT_TRUE(convert.CopyRect(marked.reference, 0, 0, 4, 4, src, 0, 0, 39, 39, &para, true));
    for (int i = 0; i < 25; ++i) {
        // Were the original's empty table used, every fourth byte would be 0.
        EXPECT_EQ(marked.Bytes(i % 5, i / 5)[3], 255) << i;
        EXPECT_EQ(marked.Bytes(i % 5, i / 5)[0], expected[3 * i]) << i;
    }

    // Without the option the original raster is read.
    ASSERT_TRUE(convert.CopyRect(dst.reference, 0, 0, 4, 4, src, 0, 0, 39, 39, &para, false));
    // The same converter reported true after the earlier copies, so the answer describes the
    // latest copy and is renewed by each one.
    EXPECT_FALSE(convert.IsReadingReducedRaster());
}

// The copy engine, its reduction and the row conversion read the packed depths alike: a packed
// row unpacked by the row conversion, copied 1:1, and reduced 2:1 from a copy whose pixels
// are doubled in both directions.
TEST(PixelConvert, PackedDepthsReadAsTheRowConversionUnpacksThem) {
    // An odd width makes the rows of 12 and 20 bits end inside a byte: 84 bits take 11 bytes and
    // 140 bits take 18.
    constexpr int kWidth = 7;
    std::vector<BYTE> colours(3 * kWidth);
    for (size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<BYTE>(i * 89 + 23);
    for (const int bits : {12, 16, 20}) {
        Image packed(kWidth, 1, bits);
        ConvertRowPixels(packed.Row(0), 1, bits, kWidth, packed.rowBytes, colours.data(), 1, 24,
                         kWidth, 3 * kWidth, 8, nullptr);
        std::vector<BYTE> unpacked(3 * kWidth);
        // The colours are rounded when they are packed, so the unpacked row and not the first
        // colours is what the copies are compared with.
        ConvertRowPixels(unpacked.data(), 1, 24, kWidth, 3 * kWidth, packed.Row(0), 1, bits, kWidth,
                         packed.rowBytes, 8, nullptr);

        Image copied(kWidth, 1, 24);
        auto para = DefaultPara();
        ASSERT_TRUE(Copy(copied, packed, para)) << bits;
        EXPECT_EQ(copied.pixels, unpacked) << bits;

        // Each 2 x 2 block holds one packed pixel four times, so its mean is that pixel and the
        // averaging adds no rounding of its own.
        Image doubled(2 * kWidth, 2, bits);
        std::vector<BYTE> wide(6 * kWidth);
        for (int x = 0; x < 2 * kWidth; ++x) {
            std::copy_n(colours.begin() + 3 * (x / 2), 3, wide.begin() + 3 * x);
        }
        for (int y = 0; y < 2; ++y) {
            ConvertRowPixels(doubled.Row(y), 1, bits, 2 * kWidth, doubled.rowBytes, wide.data(), 1,
                             24, 2 * kWidth, 6 * kWidth, 8, nullptr);
        }
        Image reduced(kWidth, 1, 24);
        para.mode = 2;
        ASSERT_TRUE(Copy(reduced, doubled, para)) << bits;
        EXPECT_EQ(reduced.pixels, unpacked) << bits;
    }
}

TEST(AreaReduce, BoxRangesAndSamplingSteps) {
    int longest = 0;
    int ranges[10];
    ASSERT_TRUE(BuildBoxRanges(&longest, ranges, 0, 9, 0, 4));
    EXPECT_EQ(std::vector<int>(ranges, ranges + 10),
              (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_TRUE(BuildBoxRanges(&longest, ranges, 0, 9, 0, 2));
    // Each pair is the first and last source index of a box, both inclusive. Ten pixels into three
    // give boxes of 3, 4 and 3 with no gap or overlap, and the longest is 4. The caller's array
    // needs two ints per destination pixel.
    EXPECT_EQ(std::vector<int>(ranges, ranges + 6), (std::vector<int>{0, 2, 3, 6, 7, 9}));
    EXPECT_EQ(longest, 4);
    ASSERT_TRUE(BuildBoxRanges(&longest, ranges, 0, 1, 0, 3));
    // When enlarging, a box never becomes empty: each source pixel serves two destination pixels
    // as a box of one.
    EXPECT_EQ(std::vector<int>(ranges, ranges + 8), (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1}));

    int px = 0, rows = 0;
    GetSamplingSteps(&px, &rows, 1);
    // One number checks both steps, px in the tens and rows in the units: 11 is 1 and 1, and 39 is
    // 3 and 9.
    EXPECT_EQ(px * 10 + rows, 11);
    GetSamplingSteps(&px, &rows, 9);
    EXPECT_EQ(px * 10 + rows, 39);
    GetSamplingSteps(&px, &rows, 0);  // a density below 1 samples everything
    EXPECT_EQ(px * 10 + rows, 11);
}

// A whole-number reduction at density 1 gives each block's mean, truncated, whatever the depths.
TEST(AreaReduce, WholeNumberReductionsAverageEachBlockTruncated) {
    struct Case {
        int factor, srcBits, dstBits;
    };
    for (const Case c : {Case{2, 24, 32}, Case{3, 24, 24}, Case{2, 32, 24}, Case{4, 32, 32}}) {
        const int width = 3 * c.factor;
        const int height = 2 * c.factor;
        Image src(width, height, c.srcBits);
        for (size_t i = 0; i < src.pixels.size(); ++i) {
            src.pixels[i] = static_cast<BYTE>(i * 97 + i / 7);
        }
        Image dst(3, 2, c.dstBits);
        auto para = DefaultPara();
        para.mode = 2;
        ASSERT_TRUE(Copy(dst, src, para));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                for (int k = 0; k < 3; ++k) {
                    int sum = 0;
                    for (int j = 0; j < c.factor; ++j) {
                        for (int i = 0; i < c.factor; ++i) {
                            sum += src.Pixel(c.factor * x + i, c.factor * y + j)[k];
                        }
                    }
                    // Integer division drops the remainder, as the engine must: four samples
                    // summing to 7 give 1, not 2.
                    EXPECT_EQ(dst.Pixel(x, y)[k], sum / (c.factor * c.factor))
                        << c.factor << " " << c.srcBits << " " << x << y << k;
                }
                // The fourth byte is set to 255 and not averaged; in the 32-bit sources it holds
                // pattern bytes that must not come through.
                if (c.dstBits == 32) {
                    EXPECT_EQ(dst.Pixel(x, y)[3], 255);
                }
            }
        }
    }
}

TEST(AreaReduce, DensityTwoSamplesAlternateColumnsOfEveryOtherRow) {
    // Row 0 columns 0 and 2, row 2 columns 1 and 3 hold 100, everything else 0: a full mean
    // would be 25, the sampled one is 100.
    Image src(4, 4, 24, 0);
    for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {1, 2}, {3, 2}})
        std::fill_n(src.Pixel(x, y), 3, 100);
    Image dst(1, 1, 24);
    auto para = DefaultPara();
    para.mode = 2;
    // Density 2 reads 4 of the 16 pixels, the second sampled row shifted by one column: 400 / 4 is
    // 100. At density 1 all 16 count, and 400 / 16 is 25.
    para.originalSamplingDensity = 2;
    ASSERT_TRUE(Copy(dst, src, para));
    EXPECT_EQ(dst.pixels[0], 100);
    para.originalSamplingDensity = 1;
    ASSERT_TRUE(Copy(dst, src, para));
    EXPECT_EQ(dst.pixels[0], 25);
}

TEST(AreaReduce, DarkestExclusionOutputBitsAndFlip) {
    Image src(4, 4, 24, 255);
    std::fill_n(src.Pixel(2, 1), 3, 0);
    Image dst(1, 2, 32);
    auto para = DefaultPara();
    para.mode = 2 | 0x200;
    ASSERT_TRUE(Copy(dst, src, para));
    // Each destination pixel covers 4 x 2 source pixels. The one black sample decides the upper
    // box, where a mean would give 7 * 255 / 8, or 223.
    EXPECT_EQ(dst.Bytes(0, 0), (std::vector<BYTE>{0, 0, 0, 255}));
    EXPECT_EQ(dst.Bytes(0, 1), (std::vector<BYTE>{255, 255, 255, 255}));
    para.verticalFlip = 1;
    ASSERT_TRUE(Copy(dst, src, para));
    EXPECT_EQ(dst.Bytes(0, 1), (std::vector<BYTE>{0, 0, 0, 255}));

    // A fresh block drops the flip and the darkest option, which would otherwise carry over.
    para = DefaultPara();
    para.mode = 2;
    para.backgroundExclusion = 1;
    ASSERT_TRUE(Copy(dst, src, para));
    // A box of nothing but background comes out as black with 255 in the fourth byte, unlike the
    // unreduced copy, which writes 0 there. The two boxes here therefore look the same in the
    // result.
    EXPECT_EQ(dst.Bytes(0, 1), (std::vector<BYTE>{0, 0, 0, 255}));  // all background
    EXPECT_EQ(dst.Bytes(0, 0), (std::vector<BYTE>{0, 0, 0, 255}));  // only the black sample

    para = DefaultPara();
    para.mode = 2;
    para.outputChannelBits = 5;
    ASSERT_TRUE(Copy(dst, src, para));
    // Five output bits bring 255 down to 31, and the fourth byte is reduced along with the
    // colours.
    EXPECT_EQ(dst.Bytes(0, 1), (std::vector<BYTE>{31, 31, 31, 31}));
}

// Inside a column window every sample counts, whatever its colour; outside it none does.
TEST(AreaReduce, ColumnWindowsPickTheSamples) {
    Image src(4, 2, 24, 255);
    std::fill_n(src.Pixel(0, 0), 3, 40);
    std::fill_n(src.Pixel(3, 1), 3, 80);
    Image dst(2, 1, 24);
    auto para = DefaultPara();
    para.mode = 2;
    para.backgroundExclusion = 1;
    para.columnWindow = 1;
    // Row 0 opens only column 0 and row 1 only column 3, so each 2 x 2 box has a single sample, 40
    // or 80. One white sample counted by mistake would raise the mean.
    const int32_t pairs[] = {0, 0, 3, 3};
    const CColumnWindowTable windows = {2, pairs};
    para.originalColumnWindows = &windows;
    ASSERT_TRUE(Copy(dst, src, para));
    EXPECT_EQ(dst.pixels, (std::vector<BYTE>{40, 40, 40, 80, 80, 80}));
}

// Packed and palette samples have no darkest or keyed accumulation: they are averaged, every
// sample counted.
TEST(AreaReduce, SourcesWithoutKeyedOrDarkestAccumulationAverage) {
    Image packed(2, 2, 16);
    for (int i = 0; i < 4; ++i) {
        packed.pixels[2 * i] = static_cast<BYTE>(i == 0 ? 0x00 : 0xFF);
        packed.pixels[2 * i + 1] = static_cast<BYTE>(i == 0 ? 0x00 : 0xFF);
    }
    Image dst(1, 1, 24);
    // Taking the darkest sample, or leaving out the white ones, would give 0 here. All four
    // combinations must instead give the same mean of four samples.
    for (const int mode : {2, 2 | 0x200}) {
        for (const int exclusion : {0, 1}) {
            auto para = DefaultPara();
            para.mode = mode;
            para.backgroundExclusion = exclusion;
            ASSERT_TRUE(Copy(dst, packed, para));
            // Three of four samples hold the full 5-6-5 code: the means of the top-aligned
            // channels are 3 x 0xF8 / 4 and 3 x 0xFC / 4, stretched.
            const BYTE five = GetGrayStretchTable(5)[3 * 0xF8 / 4];
            // The table is indexed with the mean of the 8-bit, top-aligned values: 186 for the
            // 5-bit channels and 189 for the 6-bit one.
            const BYTE six = GetGrayStretchTable(6)[3 * 0xFC / 4];
            EXPECT_EQ(dst.pixels, (std::vector<BYTE>{five, six, five})) << mode << exclusion;
        }
    }
}

TEST(AreaReduce, PackedSourcesAndRefusedDepths) {
    Image src16(2, 2, 16, 0xFF);
    Image dst(1, 1, 24);
    auto para = DefaultPara();
    para.mode = 2;
    ASSERT_TRUE(Copy(dst, src16, para));
    EXPECT_EQ(dst.pixels, (std::vector<BYTE>{255, 255, 255}));

    Image src12(2, 1, 12);
    // The nibbles are F 0 8 twice over, so the second pixel starts in the low half of the middle
    // byte. Both pixels are equal, and the mean is that same colour.
    src12.pixels = {0xF0, 0x8F, 0x08};
    ASSERT_TRUE(Copy(dst, src12, para));
    EXPECT_EQ(dst.pixels, (std::vector<BYTE>{255, 0, 136}));

    Image mono(16, 2, 2);
    CPixelConvert convert;
    Image dst32(1, 1, 32);
    // ReduceCopy is called without CopyRect in front of it, so the destination has to be attached
    // first. The 2-bit source then meets the reduction's own depth check, whose text differs from
    // that of CopyRect.
    convert.AttachImage(dst32.reference);
    EXPECT_FALSE(convert.ReduceCopy(0, 0, 0, 0, mono.reference, 0, 0, 15, 1, nullptr, &para));
    EXPECT_EQ(TakeError(), "対応していないビットピクセルです。");
}

}  // namespace
}  // namespace qmtrace
