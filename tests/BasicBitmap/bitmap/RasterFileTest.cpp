// A bitmap's compressed rasters: built from its pixels or while an image is read, chosen among
// candidate codecs, saved in the bitmap's own file and loaded again; damaged files.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/access/ImageReference.h"
#include "BasicBitmap/access/RasterAccess.h"
#include "BasicBitmap/bitmap/MemoryBitmapReader.h"
#include "BasicBitmap/bitmap/RasterInfo.h"
#include "BasicBitmap/colorraster/ColorRasterFixtures.h"
#include "BasicBitmap/colorraster/CompressRasterColor.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/ByteOrder.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

constexpr UINT kSteepA = 0x200000;   // codec 301
constexpr UINT kSteepB = 0x1000000;  // codec 310
constexpr UINT kPalette102 = 0x200;

RASTER_BITMAP_CREATE_PARA CreatePara(UINT fullMask, int keptBits, bool extended) {
    RASTER_BITMAP_CREATE_PARA para;
    GetDefaultCreatePara(&para);
    para.original.fullColorMask = fullMask;
    // The palette codec is set even for full-colour images, so one record serves both kinds and
    // the depth of the bitmap decides which mask counts.
    para.original.paletteMask = kPalette102;
    para.original.keptBits = static_cast<BYTE>(keptBits);
    para.buildExtended = extended ? 1 : 0;
    return para;
}

// Applies the record; the extended raster is coded with a codec this build has.
void Configure(CBitmapS& bitmap, const RASTER_BITMAP_CREATE_PARA& para, int extendedKept = 8) {
    UINT flags = 0;
    ASSERT_TRUE(bitmap.SetCreatePara(&flags, &para, -1)) << TakeError();
    // These changes have to follow SetCreatePara, which fills the same settings from the record
    // and would overwrite them. Configure is void because ASSERT_TRUE returns from the function it
    // stands in; on a failure the caller still goes on.
    CBitmapStorageSettings& settings = bitmap.GetStorageSettings();
    settings.extendedFullColorCodec = 310;
    settings.extendedKeptBits = extendedKept;
}

// The pixels of an uncompressed bitmap, row by row.
std::vector<std::vector<BYTE>> PixelsOf(CBitmapS& bitmap) {
    std::vector<std::vector<BYTE>> rows;
    rows.reserve(static_cast<size_t>(std::max(bitmap.GetHeight(), 0)));
    // Counts only the pixels and leaves out the padding: 37 pixels at 24 bits give 111 bytes. The
    // rows are copied, so they stay valid after a build has released the pixels.
    const int bytes = bitmap.GetWidth() * bitmap.GetBitsPerPixel() / 8;
    for (int y = 0; y < bitmap.GetHeight(); ++y) rows.push_back(RowBytes(bitmap, y, bytes));
    return rows;
}

// Every row read at 24 bits keeps the top `kept` bits of each channel of `expected` (24-bit).
void ExpectTopBits(CBitmapS& bitmap, const std::vector<std::vector<BYTE>>& expected, int kept,
                   int expectedBytesPerPixel) {
    ASSERT_TRUE(bitmap.LockRaster()) << TakeError();
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        int bits = 0;
        // Rows are asked for at 24 bits whatever the source had, so the row read steps by 3 bytes
        // a pixel while the expected row steps by its own 3 or 4.
        const BYTE* row = bitmap.GetRowAs(y, 24, &bits);
        ASSERT_NE(row, nullptr) << "row " << y << ": " << TakeError();
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            for (int c = 0; c < 3; ++c) {
                const BYTE want = expected[y][expectedBytesPerPixel * x + c];
                // Shifting both sides ignores the bits that the codec was allowed to drop: with 5
                // kept bits the shift is 3, and 0xAF and 0xA8 both come to 21.
                ASSERT_EQ(row[3 * x + c] >> (8 - kept), want >> (8 - kept))
                    << "x " << x << " y " << y << " channel " << c;
            }
        }
    }
    bitmap.UnlockRaster();
}

std::unique_ptr<CMemoryStreamBitmap> Reload(const std::vector<BYTE>& stream,
                                            const RASTER_BITMAP_CREATE_PARA* para = nullptr) {
    auto loaded = std::make_unique<CMemoryStreamBitmap>();
    loaded->stream = stream;
    if (para) Configure(*loaded, *para);
    // Keeps the load from building an extended raster by itself, so a test sees only the rasters
    // that the file holds. It follows Configure, which may have turned the setting on.
    loaded->GetStorageSettings().buildExtended = false;
    // A null return leaves the load's message pending, and the caller is expected to take it.
    if (!loaded->LoadSaved()) return nullptr;
    return loaded;
}

std::vector<BYTE> SaveOf(CMemoryStreamBitmap& bitmap, const RASTER_SAVE_PARA* para = nullptr) {
    // Stream and position are reset, so one bitmap can be saved several times and each result
    // starts at the first byte. A null record saves with the defaults.
    bitmap.stream.clear();
    bitmap.position = 0;
    EXPECT_TRUE(bitmap.Save(para)) << TakeError();
    return bitmap.stream;
}

// One round trip: the candidate codecs as a mask, the depth of the source image, and the bits kept
// per channel. Below 8 kept bits the coding loses detail, so the comparison looks at the top bits
// alone.
struct FullColorCase {
    UINT mask;
    int bits;
    int kept;
};

class FullColorFileTest : public ::testing::TestWithParam<FullColorCase> {};

// Pixel-exact at 8 kept bits, otherwise the top bits, through save and load.
TEST_P(FullColorFileTest, KeepsTheTopBitsThroughSaveAndLoad) {
    const FullColorCase c = GetParam();
    auto bitmap = MakeFullColorBitmap(37, 21, c.bits);
    // The pixels have to be copied before the build, because a successful build releases them.
    const auto pixels = PixelsOf(*bitmap);
    Configure(*bitmap, CreatePara(c.mask, c.kept, false));
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    EXPECT_EQ(bitmap->GetPixels(), nullptr);  // the pixels are released
    // The compressed bitmap reports 32 bits for 24-bit sources as well; the real precision is in
    // GetEffectiveBits.
    EXPECT_EQ(bitmap->GetBitsPerPixel(), 32);
    EXPECT_EQ(bitmap->GetEffectiveBits(), c.kept);
    ExpectTopBits(*bitmap, pixels, c.kept, c.bits / 8);

    const std::vector<BYTE> file = SaveOf(*bitmap);
    ASSERT_EQ(LoadLittleEndian<uint16_t>(file.data()), 2);  // the raster container
    auto loaded = Reload(file);
    ASSERT_NE(loaded, nullptr) << TakeError();
    EXPECT_EQ(loaded->GetWidth(), 37);
    EXPECT_EQ(loaded->GetHeight(), 21);
    EXPECT_EQ(loaded->GetEffectiveBits(), c.kept);
    // The codec is read from the file and not chosen anew: the bitmap that loads it has been given
    // no creation record.
    EXPECT_EQ(loaded->GetOriginalRaster()->GetCodecType(),
              bitmap->GetOriginalRaster()->GetCodecType());
    ExpectTopBits(*loaded, pixels, c.kept, c.bits / 8);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FullColorFileTest,
                         ::testing::Values(FullColorCase{kSteepA, 24, 8},
                                           FullColorCase{kSteepB, 32, 8},
                                           FullColorCase{kSteepB, 24, 6},
                                           FullColorCase{kSteepA, 32, 5},
                                           // Two candidates: the smaller coding wins.
                                           FullColorCase{kSteepA | kSteepB, 24, 8},
                                           FullColorCase{kSteepA | kSteepB, 32, 6}));

TEST(RasterFileTest, CandidatesKeepTheSmallerCoding) {
    // Each codec is measured alone on the same image first, in the order 301, 310, to have
    // something to compare the combined run with.
    std::vector<uint64_t> sizes;
    for (const UINT mask : {kSteepA, kSteepB}) {
        auto one = MakeFullColorBitmap(40, 30, 24);
        Configure(*one, CreatePara(mask, 8, false));
        ASSERT_TRUE(one->BuildCompressedRasters()) << TakeError();
        sizes.push_back(one->GetOriginalRaster()->GetTotalCodedSize());
    }
    auto both = MakeFullColorBitmap(40, 30, 24);
    Configure(*both, CreatePara(kSteepA | kSteepB, 8, false));
    ASSERT_TRUE(both->BuildCompressedRasters()) << TakeError();
    EXPECT_EQ(both->GetOriginalRaster()->GetTotalCodedSize(), std::min(sizes[0], sizes[1]));
    // On a tie the later candidate wins, hence the <= in favour of 310.
    EXPECT_EQ(both->GetOriginalRaster()->GetCodecType(), sizes[1] <= sizes[0] ? 310 : 301);
}

TEST(RasterFileTest, PaletteImageLoadsPixelExactWithItsPalette) {
    auto bitmap = MakePaletteBitmap(45, 19, Pattern::Stripes);
    // The three channels follow different formulas, so swapped channels would be noticed. Entry 7
    // gets red 7, green 248 and blue 3, because 7 / 2 is cut to 3.
    for (int i = 0; i < 256; ++i) bitmap->SetPaletteEntry(i, BYTE(i), BYTE(255 - i), BYTE(i / 2));
    const auto pixels = PixelsOf(*bitmap);
    Configure(*bitmap, CreatePara(0, 8, false));
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    ASSERT_TRUE(bitmap->HasOriginalRaster());
    auto loaded = Reload(SaveOf(*bitmap));
    ASSERT_NE(loaded, nullptr) << TakeError();
    EXPECT_EQ(loaded->GetBitsPerPixel(), 8);
    ASSERT_EQ(loaded->GetPaletteCount(), 256);
    EXPECT_EQ(loaded->GetPaletteColors()[7].green, 248);
    EXPECT_EQ(loaded->GetPaletteColors()[7].blue, 3);
    // Here the rows hold palette indexes, so they must match byte for byte; there are no bits to
    // drop.
    for (int y = 0; y < 19; ++y) ASSERT_EQ(RowBytes(*loaded, y, 45), pixels[y]) << "row " << y;

    RASTER_BITMAP_INFO pair[2];
    InitRasterInfoPair(pair);
    ASSERT_TRUE(loaded->GetInfo(pair, true)) << TakeError();
    EXPECT_EQ(pair[0].present, 1);
    EXPECT_EQ(pair[0].typeCode, 103);  // the codec side's code for 256 colours
    EXPECT_EQ(pair[0].compressionType, 102);
    EXPECT_EQ(pair[0].width, 45);
    // The save added the reduced raster.
    EXPECT_EQ(pair[1].present, 1);
    EXPECT_EQ(pair[1].reductionFactor, 4);
    // The reduced width is cut, not rounded up: 45 / 4 gives 11.
    EXPECT_EQ(pair[1].width, 11);
}

// A palette image loaded with its original raster kept in the file gets its colours only when a
// palette operation first needs them.
TEST(RasterFileTest, APaletteKeptInTheFileArrivesWithTheFirstPaletteOperation) {
    auto bitmap = MakePaletteBitmap(12, 6, Pattern::Stripes);
    for (int i = 0; i < 256; ++i) bitmap->SetPaletteEntry(i, BYTE(i), BYTE(255 - i), BYTE(i / 2));
    Configure(*bitmap, CreatePara(0, 8, false));
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    const RASTER_SAVE_PARA onlyOriginal = {1, 0, nullptr};
    const std::vector<BYTE> saved = SaveOf(*bitmap, &onlyOriginal);
    const TempFolder folder;
    const std::string path = folder.File("p.zrk");
    // The same bytes are used twice: LoadSaved reads the stream, while the raster whose data stays
    // outside memory goes back to this file.
    WriteFileBytes(path, saved);
    RASTER_BITMAP_CREATE_PARA para = CreatePara(0, 8, false);
    // The record holds only a pointer into path, so path has to live for as long as the record is
    // used.
    para.originalStorage = {RasterStorageKind::File, path.c_str(), 0};
    auto loaded = Reload(saved, &para);
    ASSERT_NE(loaded, nullptr) << TakeError();
    ASSERT_TRUE(loaded->GetOriginalRaster()->HasDeferredData());
    EXPECT_EQ(loaded->GetPaletteCount(), 0);
    // The creation record read back names the file the raster keeps its data in.
    RASTER_BITMAP_CREATE_PARA back;
    ASSERT_TRUE(loaded->GetCreatePara(&back, false)) << TakeError();
    EXPECT_EQ(back.originalStorage.kind, RasterStorageKind::File);
    ASSERT_NE(back.originalStorage.fileName, nullptr);
    EXPECT_EQ(std::string(back.originalStorage.fileName), path);
    EXPECT_EQ(back.buildExtended, 0);
    // With true the record no longer names the file and describes storage in memory. It is then a
    // recipe for a new bitmap, not a description of where this one keeps its data.
    ASSERT_TRUE(loaded->GetCreatePara(&back, true)) << TakeError();
    EXPECT_EQ(back.originalStorage.kind, RasterStorageKind::Memory);
    EXPECT_EQ(back.originalStorage.fileName, nullptr);
    // Changing one entry must first bring in all 256 saved colours. Otherwise entry 7, which
    // nobody set here, would not show its saved 7, 248, 3.
    loaded->SetPaletteEntry(5, 1, 2, 3);
    ASSERT_EQ(loaded->GetPaletteCount(), 256);
    EXPECT_EQ(loaded->GetPaletteColors()[5], (CColorEntry{1, 2, 3, 0}));
    EXPECT_EQ(loaded->GetPaletteColors()[7], (CColorEntry{7, 248, 3, 0}));

    // A bitmap that held another image's colours gets the saved ones all the same.
    CMemoryStreamBitmap reused;
    // This bitmap starts with a palette of 256 entries of its own. The load must not take those
    // for the saved colours merely because the count already fits.
    ASSERT_TRUE(reused.Create(4, 4, 1, 8, 200, 200, true, true, false));
    reused.stream = saved;
    Configure(reused, para);
    reused.GetStorageSettings().buildExtended = false;
    ASSERT_TRUE(reused.LoadSaved()) << TakeError();
    BYTE entry[4] = {};
    ASSERT_TRUE(reused.GetPaletteEntry(entry, 7)) << TakeError();
    // GetPaletteEntry hands the colour out blue first, so 7, 248, 3 reads as 3, 248, 7.
    EXPECT_EQ(std::vector<BYTE>(entry, entry + 3), (std::vector<BYTE>{3, 248, 7}));
}

TEST(RasterFileTest, ExtendedRasterIsTheReducedImage) {
    auto bitmap = MakeFullColorBitmap(40, 24, 24);
    Configure(*bitmap, CreatePara(kSteepB, 8, true));
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    ASSERT_TRUE(bitmap->HasExtendedRaster());
    const CCompressRasterColor& extended = *bitmap->GetExtendedRaster();
    EXPECT_EQ(extended.width, 10);
    EXPECT_EQ(extended.height, 6);
    EXPECT_EQ(bitmap->GetReductionX(), 4);

    // A wide view of the whole image draws from the extended raster.
    int x = 0, y = 0, w = 0, h = 0;
    // The view squeezes 40 x 24 pixels into 8 x 4, that is 5 and 6 source pixels for each shown
    // one, more than the factor 4 of the extended raster. The area comes back in the reduced
    // raster's own pixels.
    EXPECT_TRUE(bitmap->SelectRasterForDisplay(&x, &y, &w, &h, 8, 4, 0, 0, 40, 24, nullptr));
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 6);

    // A file with only the extended raster serves reduced rows and refuses full-size copies.
    const RASTER_SAVE_PARA onlyExtended = {0, 1, nullptr};
    const std::vector<BYTE> file = SaveOf(*bitmap, &onlyExtended);
    // After the container word come the number of rasters as a 16-bit value and then one type byte
    // for each raster, 0 for the original and 1 for the extended.
    EXPECT_EQ(LoadLittleEndian<uint16_t>(file.data() + 2), 1);
    EXPECT_EQ(file[4], 1);
    auto loaded = Reload(file);
    ASSERT_NE(loaded, nullptr) << TakeError();
    EXPECT_FALSE(loaded->HasOriginalRaster());
    EXPECT_TRUE(loaded->ServesExtendedRows());
    // The bitmap keeps its full size while the raster width is the reduced one, so row loops over
    // such a bitmap have to go by the raster's size. Row 5 is the last of the six.
    EXPECT_EQ(loaded->GetRasterWidth(), 10);
    EXPECT_NE(loaded->GetRow(5), nullptr) << TakeError();
    CBitmapS copy;
    ASSERT_TRUE(copy.Create(40, 24, 1, 24, 200, 200, true, false, false));
    // The target has full-size rows, and a reduced row of 10 pixels cannot fill one of 40. The
    // copy has to fail instead of handing over short rows.
    EXPECT_FALSE(copy.CopyRow(*loaded, 0, 0));
    EXPECT_EQ(TakeError(), "オリジナルラスターが、ありません。");
    int bits = 0;
    EXPECT_EQ(loaded->GetRowAs(0, 24, &bits), nullptr);
    EXPECT_EQ(TakeError(), "オリジナルラスターが、ありません。");
    CImageReference reference;
    reference.SetWholeBitmap(loaded.get(), false);
    CRasterAccess access;
    access.AttachImage(reference);
    // A return of 0 could also be a black pixel; only the pending error tells the two apart.
    EXPECT_EQ(access.GetPixelColor(39, 23), 0u);
    EXPECT_EQ(TakeError(), "オリジナルラスターが、ありません。");
    CBitmapS through;
    UINT flags = 0;
    EXPECT_FALSE(through.CopyFrom(*loaded, &flags, nullptr, false, nullptr));
    EXPECT_EQ(TakeError(), "オリジナルラスターが、ありません。");
}

// A view draws from the extended raster only when it shows more than the reduction factor.
TEST(RasterFileTest, DisplayPicksTheExtendedRasterAboveItsFactor) {
    auto bitmap = MakeFullColorBitmap(400, 400, 24);
    Configure(*bitmap, CreatePara(kSteepA, 8, true));
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    // Starting from -1 shows that the call writes all four values, including the zeros.
    int x = -1, y = -1, w = -1, h = -1;
    // 400 pixels shown in 100 make exactly 4, which equals the factor, so the original is used.
    // Shown in 80 they make 5, and the extended raster takes over with an area of 100 x 100.
    EXPECT_FALSE(bitmap->SelectRasterForDisplay(&x, &y, &w, &h, 100, 100, 0, 0, 400, 400, nullptr));
    EXPECT_EQ(w, 400);
    EXPECT_TRUE(bitmap->SelectRasterForDisplay(&x, &y, &w, &h, 80, 80, 0, 0, 400, 400, nullptr));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    // The choice is only returned to the caller; the bitmap's own selector stays on the original.
    EXPECT_EQ(bitmap->GetStorageSettings().selector, RasterSelector::Original);
}

// With a monochrome raster that records line positions the reduced copy marks every pixel it
// covers, and the raster learns each reduced row's covered span.
TEST(RasterFileTest, AReductionForALineRasterRecordsItsCoveredRows) {
    auto source = MakeFullColorBitmap(40, 20, 24);
    CCompressRasterMono lines;
    ASSERT_TRUE(lines.Create(40, 20, 1));
    // The line positions have to exist before the reduction, which records the covered spans in
    // them.
    ASSERT_TRUE(lines.CreateLinePositions(0));
    CBitmapS reduced;
    ASSERT_TRUE(reduced.ReduceBitmap(*source, 4, 4, 8, -1, &lines)) << TakeError();
    EXPECT_EQ(reduced.GetWidth(), 10);
    EXPECT_EQ(reduced.GetHeight(), 5);
    EXPECT_EQ(reduced.GetBitsPerPixel(), 32);
    EXPECT_EQ(lines.GetLinePositionCount(1), 20);
    for (int y = 0; y < 5; ++y) {
        // The extra fourth byte is the reason for 32 bits here: it is the mark of the pixel, and 0
        // means covered. Without a line raster the reduced copy stays at 24 bits.
        for (int x = 0; x < 10; ++x) ASSERT_EQ(reduced.GetRowAddress(y)[4 * x + 3], 0);
    }
    CBitmapS plain;
    ASSERT_TRUE(plain.ReduceBitmap(*source, 4, 4, 8, -1, nullptr)) << TakeError();
    EXPECT_EQ(plain.GetBitsPerPixel(), 24);
    // Each pixel is the truncated mean of its 4-by-4 block.
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 10; ++x) {
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int sy = 4 * y; sy < 4 * y + 4; ++sy) {
                    for (int sx = 4 * x; sx < 4 * x + 4; ++sx) {
                        sum += source->GetRowAddress(sy)[3 * sx + c];
                    }
                }
                // Sixteen samples are added per channel and the division cuts the rest: a sum of
                // 47 gives 2, not 3.
                ASSERT_EQ(plain.GetRowAddress(y)[3 * x + c], sum / 16) << x << "," << y;
            }
        }
    }
}

// The description of a compressed bitmap comes from its two rasters.
TEST(RasterFileTest, TheReportDescribesBothRasters) {
    auto bitmap = MakeFullColorBitmap(40, 24, 24);
    // The two rasters keep different numbers of bits, 6 and 5, so a report that mixed them up
    // would fail.
    Configure(*bitmap, CreatePara(kSteepB, 6, true), 5);
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    RASTER_BITMAP_INFO pair[2];
    InitRasterInfoPair(pair);
    ASSERT_TRUE(bitmap->GetInfo(pair, true)) << TakeError();
    EXPECT_EQ(pair[0].typeCode, 104);
    EXPECT_EQ(pair[0].bits, 24);
    // The image size is counted at 24 bits without padding, 40 x 24 x 3 = 2,880 bytes, although
    // the compressed bitmap itself reports 32 bits a pixel.
    EXPECT_EQ(pair[0].imageBytes, 40 * 24 * 3);
    EXPECT_EQ(pair[0].compressionType, 310);
    EXPECT_EQ(pair[0].keptBits[1], 6);
    EXPECT_EQ(pair[0].codedBytes,
              static_cast<int64_t>(bitmap->GetOriginalRaster()->GetTotalCodedSize()));
    EXPECT_EQ(pair[1].width, 10);
    EXPECT_EQ(pair[1].resolutionX, 50);  // 200 dots per inch reduced four times
    EXPECT_EQ(pair[1].keptBits[0], 5);
    const std::string text = GetRasterInfoText(pair);
    // Single lines are looked for instead of comparing the whole text, so other lines may be added
    // or moved without breaking the test.
    for (const char* line : {"【ｵﾘｼﾞﾅﾙ ﾗｽﾀｰ】\n", "有効ﾋﾞｯﾄ数\t：        6 ﾋﾞｯﾄ\n",
                             "【拡張ﾗｽﾀｰ】\t：        使用\n", "有効ﾋﾞｯﾄ数\t：        5 ﾋﾞｯﾄ\n",
                             "縮小倍率\t\t：        1/4\n", "誤差拡散\t\t：        なし\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
}

TEST(RasterFileTest, WithoutAnOriginalTheReportDescribesTheImageFromTheBitmap) {
    auto bitmap = MakeFullColorBitmap(40, 24, 32);
    Configure(*bitmap, CreatePara(kSteepB, 6, true));
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    bitmap->ReleaseOriginalRaster();
    ASSERT_TRUE(bitmap->HasExtendedRaster());
    RASTER_BITMAP_INFO pair[2];
    InitRasterInfoPair(pair);
    ASSERT_TRUE(bitmap->GetInfo(pair, false)) << TakeError();
    // The entry is marked as not present but is filled in all the same, so a caller must check
    // present before treating it as a stored raster. The 32-bit source is described as 24 bits,
    // the part that carries colour.
    EXPECT_EQ(pair[0].present, 0);
    EXPECT_EQ(pair[0].width, 40);
    EXPECT_EQ(pair[0].bits, 24);
    EXPECT_EQ(pair[0].imageBytes, 40 * 24 * 3);
    EXPECT_EQ(pair[0].typeCode, 104);
    EXPECT_STREQ(pair[0].longTypeName, "ﾌﾙｶﾗｰ(24 ビット)");
    EXPECT_EQ(pair[1].present, 1);
    EXPECT_EQ(pair[1].width, 10);
}

// A creation record read back from a compressed bitmap carries the blocks its rasters were built
// with and where they keep their data.
TEST(RasterFileTest, TheCreationRecordComesBackFromTheRasters) {
    auto bitmap = MakeFullColorBitmap(16, 16, 24);
    Configure(*bitmap, CreatePara(kSteepA, 6, true));
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    RASTER_BITMAP_CREATE_PARA back;
    ASSERT_TRUE(bitmap->GetCreatePara(&back, false)) << TakeError();
    BYTE saved[RASTER_CODEC_PARA::kSavedSize];
    BYTE kept[RASTER_CODEC_PARA::kSavedSize];
    WriteCodecPara(back.original, saved);
    // The expected block is taken from the raster itself, not from the record passed in, since the
    // build may have changed its settings on the way.
    WriteCodecPara(bitmap->GetOriginalRaster()->settings, kept);
    EXPECT_EQ(std::vector<BYTE>(saved, saved + 43), std::vector<BYTE>(kept, kept + 43));
    EXPECT_EQ(back.original.keptBits, 6);
    EXPECT_EQ(back.original.fullColorMask, kSteepA);
    WriteCodecPara(back.extended, saved);
    WriteCodecPara(bitmap->GetExtendedRaster()->settings, kept);
    EXPECT_EQ(std::vector<BYTE>(saved, saved + 43), std::vector<BYTE>(kept, kept + 43));
    EXPECT_EQ(back.buildExtended, 1);
    EXPECT_EQ(back.originalStorage.kind, RasterStorageKind::Memory);
    EXPECT_EQ(back.originalStorage.fileName, nullptr);
    EXPECT_EQ(back.buildWhileReading, 0);

    ASSERT_TRUE(bitmap->GetCreatePara(&back, true)) << TakeError();
    // The record for a new bitmap asks for compression while reading, whereas the plain
    // description reports how this one was built, after its pixels were complete.
    EXPECT_EQ(back.buildWhileReading, 1);

    // Applied again, the record makes a bitmap compress the same way.
    auto copy = MakeFullColorBitmap(16, 16, 24);
    UINT flags = 0;
    // Configure is left out here on purpose of the check: the record alone has to bring back
    // compression, codec 301 and the 6 kept bits.
    ASSERT_TRUE(copy->SetCreatePara(&flags, &back, -1)) << TakeError();
    EXPECT_TRUE(copy->GetStorageSettings().compress);
    EXPECT_EQ(copy->GetStorageSettings().originalFullColorCodec, 301);
    EXPECT_EQ(copy->GetStorageSettings().originalKeptBits, 6);

    bitmap->ReleaseOriginalRaster();
    // The original block of the record is read from the original raster. With that raster released
    // the call fails, and does not fall back on the extended one.
    EXPECT_FALSE(bitmap->GetCreatePara(&back, false));
    EXPECT_EQ(TakeError(), "オリジナルラスターが、ありません。");
}

TEST(RasterFileTest, SavingTheExtendedRasterBuildsItOnlyForTheSave) {
    auto bitmap = MakeFullColorBitmap(16, 16, 24);
    Configure(*bitmap, CreatePara(kSteepA, 8, false));
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    ASSERT_FALSE(bitmap->HasExtendedRaster());
    const RASTER_SAVE_PARA onlyExtended = {0, 1, nullptr};
    const std::vector<BYTE> file = SaveOf(*bitmap, &onlyExtended);
    EXPECT_EQ(LoadLittleEndian<uint16_t>(file.data() + 2), 1);
    EXPECT_EQ(file[4], 1);
    EXPECT_FALSE(bitmap->HasExtendedRaster());

    const RASTER_SAVE_PARA nothing = {0, 0, nullptr};
    // SaveOf expects success, so the stream is reset by hand for a save that has to fail.
    bitmap->stream.clear();
    bitmap->position = 0;
    EXPECT_FALSE(bitmap->Save(&nothing));
    EXPECT_EQ(TakeError(), "保存するﾗｽﾀｰが、ありません。");
}

TEST(RasterFileTest, SelectionModesNeedTheirRaster) {
    auto bitmap = MakeFullColorBitmap(16, 16, 24);
    Configure(*bitmap, CreatePara(kSteepA, 8, true));
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    const RASTER_SAVE_PARA onlyExtended = {0, 1, nullptr};
    const RASTER_SAVE_PARA onlyOriginal = {1, 0, nullptr};
    const std::vector<BYTE> extendedFile = SaveOf(*bitmap, &onlyExtended);
    const std::vector<BYTE> originalFile = SaveOf(*bitmap, &onlyOriginal);
    const std::vector<BYTE> bothFile = SaveOf(*bitmap);

    // The record asks for no extended raster, so one that turns up after a load can only come from
    // the file.
    RASTER_BITMAP_CREATE_PARA para = CreatePara(kSteepA, 8, false);
    para.rastersToLoad = RasterLoadSelection::OriginalOnly;
    EXPECT_EQ(Reload(extendedFile, &para), nullptr);
    EXPECT_EQ(TakeError(), "ｵﾘｼﾞﾅﾙﾗｽﾀｰは、保存されていません。");
    para.rastersToLoad = RasterLoadSelection::ExtendedOnly;
    EXPECT_EQ(Reload(originalFile, &para), nullptr);
    EXPECT_EQ(TakeError(), "拡張ﾗｽﾀｰは、保存されていません。");

    struct Expect {
        RasterLoadSelection selection;
        bool original;
        bool extended;
    };
    // The file holds both rasters, which separates All from the modes with a fallback: those take
    // their first choice and leave the other raster out.
    for (const Expect e : {Expect{RasterLoadSelection::All, true, true},
                           Expect{RasterLoadSelection::OriginalElseExtended, true, false},
                           Expect{RasterLoadSelection::ExtendedElseOriginal, false, true},
                           Expect{RasterLoadSelection::OriginalOnly, true, false},
                           Expect{RasterLoadSelection::ExtendedOnly, false, true}}) {
        para.rastersToLoad = e.selection;
        auto loaded = Reload(bothFile, &para);
        ASSERT_NE(loaded, nullptr) << TakeError();
        EXPECT_EQ(loaded->HasOriginalRaster(), e.original);
        EXPECT_EQ(loaded->HasExtendedRaster(), e.extended);
        // The full width is known even when only the extended raster, a quarter as wide, was
        // loaded.
        EXPECT_EQ(loaded->GetWidth(), 16);
    }
}

// Puts the 16-bit value 2 in front, the mark of a raster container, so the cases list only what
// follows it: the raster count, then the type bytes.
std::vector<BYTE> Container(std::vector<BYTE> head) {
    head.insert(head.begin(), {2, 0});
    return head;
}

TEST(RasterFileTest, RefusesMalformedContainers) {
    auto bitmap = MakeFullColorBitmap(8, 8, 24);
    Configure(*bitmap, CreatePara(kSteepA, 8, false));
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    const RASTER_SAVE_PARA onlyOriginal = {1, 0, nullptr};
    const std::vector<BYTE> good = SaveOf(*bitmap, &onlyOriginal);
    // The same original twice.
    std::vector<BYTE> twice = {2, 0, 2, 0, 0, 0};
    // The type bytes of all rasters stand together after the count, so the two zeros name the
    // original twice. Skipping 5 bytes of the good file drops its mark, its count and its single
    // type byte, and leaves the raster data.
    twice.insert(twice.end(), good.begin() + 5, good.end());

    struct Case {
        std::vector<BYTE> file;
        const char* message;
    };
    // In order: a count of zero, one raster of the unknown type 2, a count of three, and the
    // repeated original. Each one is refused with its own kind of message before any pixel is
    // served.
    const Case cases[] = {
        {Container({0, 0}), "ﾗｽﾀｰが、保存されていません。"},
        {Container({1, 0, 2}), "対応していないラスタータイプです。"},
        {Container({3, 0, 0, 1, 0}), "対応していないファイル形式です。"},
        {twice, "対応していないファイル形式です。"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Reload(c.file), nullptr);
        EXPECT_EQ(TakeError(), c.message);
    }
}

// Every cut of a saved file fails with an error, and the bitmap keeps what it held before.
TEST(RasterFileTest, TruncatedFilesFailAndLeaveTheBitmapUsable) {
    for (const int bits : {8, 24}) {
        auto source =
            bits == 8 ? MakePaletteBitmap(23, 9, Pattern::Runs) : MakeFullColorBitmap(23, 9, 24);
        Configure(*source, CreatePara(kSteepB, 8, true));
        ASSERT_TRUE(source->BuildCompressedRasters()) << TakeError();
        const std::vector<BYTE> file = SaveOf(*source);
        auto target = Reload(file);
        ASSERT_NE(target, nullptr) << TakeError();
        // Both calls have to return the same address for the pair to form a range. The 23 bytes
        // are the whole row at 8 bits and its first part in full colour.
        const std::vector<BYTE> before(target->GetRow(4), target->GetRow(4) + 23);
        // The cuts run from the empty file to one byte short of the full one, so each shortened
        // length is tried.
        for (size_t cut = 0; cut < file.size(); ++cut) {
            target->stream.assign(file.begin(), file.begin() + static_cast<long>(cut));
            target->position = 0;
            // The same target is used for all cuts. A failed load that had already dropped the old
            // rasters would show in the row read just below.
            ASSERT_FALSE(target->LoadSaved()) << "cut " << cut;
            // Taking the message here also clears it, so an error seen after GetRow belongs to
            // GetRow.
            ASSERT_FALSE(TakeError().empty()) << "cut " << cut;
            const BYTE* row = target->GetRow(4);
            ASSERT_NE(row, nullptr) << "cut " << cut << ": " << TakeError();
            ASSERT_EQ(std::vector<BYTE>(row, row + 23), before) << "cut " << cut;
        }
    }
}

// A damaged byte anywhere either fails the load with a message or gives rows that can be read;
// under the sanitizers nothing is read or written out of bounds.
TEST(RasterFileTest, DamagedBytesFailCleanlyOrLoad) {
    for (const int bits : {8, 24}) {
        auto source =
            bits == 8 ? MakePaletteBitmap(13, 7, Pattern::Noise) : MakeFullColorBitmap(13, 7, 24);
        Configure(*source, CreatePara(kSteepA, 8, true));
        ASSERT_TRUE(source->BuildCompressedRasters()) << TakeError();
        const std::vector<BYTE> file = SaveOf(*source);
        // Every byte of the container's head and attribute blocks, then a sample of the codec
        // tables and rows.
        constexpr size_t kEveryByteUpTo = 300;
        // The step is chosen anew for each position: 1 for the first 300 bytes, then 5, which
        // keeps the number of loads down.
        for (size_t at = 0; at < file.size(); at += at < kEveryByteUpTo ? 1 : 5) {
            std::vector<BYTE> damaged = file;
            // The mask is not zero, so the byte is different from the saved one at each position.
            damaged[at] ^= 0x5A;
            auto loaded = Reload(damaged);
            if (!loaded) {
                ASSERT_FALSE(TakeError().empty()) << "byte " << at;
                continue;
            }
            // Damage in the coded data may go unnoticed by the load and appear only at the lock or
            // in a single row. Such failures are accepted, and their messages are taken so that
            // they do not run into the next position.
            if (!loaded->LockRaster()) {
                TakeError();
                continue;
            }
            for (int y = 0; y < loaded->GetRasterHeight(); ++y) {
                if (!loaded->GetRow(y)) TakeError();
            }
            loaded->UnlockRaster();
            TakeError();
        }
    }
}

// A build that fails part way leaves the bitmap as it was: uncompressed, with its own pixels.
TEST(RasterFileTest, AFailedBuildLeavesThePixels) {
    auto bitmap = MakeFullColorBitmap(20, 10, 24);
    const auto pixels = PixelsOf(*bitmap);
    Configure(*bitmap, CreatePara(kSteepA, 5, true));
    // An undefined codec for the extended raster makes the build fail although the settings for
    // the original are in order; the original must then not be kept either.
    bitmap->GetStorageSettings().extendedFullColorCodec = 999;
    EXPECT_FALSE(bitmap->BuildCompressedRasters());
    EXPECT_EQ(TakeError(), "定義されていない形式です。");
    EXPECT_FALSE(bitmap->IsCompressed());
    EXPECT_FALSE(bitmap->HasOriginalRaster());
    EXPECT_EQ(bitmap->GetBitsPerPixel(), 24);
    for (int y = 0; y < 10; ++y) {
        const std::vector<BYTE> row = RowBytes(*bitmap, y, 60);
        // The lowest three bits are left out because the build was set to keep 5 bits, so no
        // promise is made about the rest of each byte. Sixty bytes are 20 pixels at 3 bytes.
        for (size_t i = 0; i < row.size(); ++i) ASSERT_EQ(row[i] >> 3, pixels[y][i] >> 3);
    }
}

TEST(RasterFileTest, RefusesDepthsOtherThan8And24And32) {
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(8, 8, 1, 16, 200, 200, true, false, false));
    Configure(bitmap, CreatePara(kSteepA, 8, false));
    // SetCreatePara accepts the record for any of these depths in this file; the refusal comes at
    // the build, and its message quotes the depth.
    EXPECT_FALSE(bitmap.BuildCompressedRasters());
    EXPECT_EQ(TakeError(), "16 ビットのイメージは、圧縮できません。");
}

struct BuiltNotice {
    int calls = 0;
    int originals = 0;
    int width = 0;
};

// Called when a raster has been built. The data pointer is the one stored in callbackData, so the
// cast holds only if a BuiltNotice was put there, and that object has to live until the copy is
// done.
int RecordNotice(BOOL original, const RASTER_BITMAP_INFO* info, void* data) {
    auto* notice = static_cast<BuiltNotice*>(data);
    ++notice->calls;
    if (original) ++notice->originals;
    notice->width = info->width;
    return 1;
}

// A copy through the reader compresses row by row: the rows arrive from the reader, bottom-up
// or top-down, and no pixel block is ever made.
TEST(RasterFileTest, LoadsRowByRowIntoCompressedRasters) {
    for (const bool bottomUp : {false, true}) {
        for (const int bits : {8, 24, 32}) {
            auto source = bits == 8 ? MakePaletteBitmap(29, 13, Pattern::Noise)
                                    : MakeFullColorBitmap(29, 13, bits);
            const auto pixels = PixelsOf(*source);
            RASTER_BITMAP_CREATE_PARA para = CreatePara(kSteepA, 8, false);
            para.buildWhileReading = 1;
            BuiltNotice notice;
            para.rasterBuilt = RecordNotice;
            para.callbackData = &notice;
            CMemoryStreamBitmap copy;
            UINT flags = 0;
            ASSERT_TRUE(copy.CopyFrom(*source, &flags, &para, bottomUp, nullptr)) << TakeError();
            ASSERT_TRUE(copy.HasOriginalRaster());
            // Neither a pixel block nor a row table is left, so the row address of the copy can
            // only come from the compressed raster.
            EXPECT_EQ(copy.GetPixels(), nullptr);
            EXPECT_EQ(copy.GetRowTable(), nullptr);
            // The extended raster is switched off, so the one call has to be for the original.
            EXPECT_EQ(notice.calls, 1);
            EXPECT_EQ(notice.originals, 1);
            EXPECT_EQ(notice.width, 29);
            for (int y = 0; y < 13; ++y) {
                int rowBits = 0;
                const BYTE* row = copy.GetRowAs(y, 24, &rowBits);
                ASSERT_NE(row, nullptr) << TakeError();
                // The step is taken from the depth that GetRowAs reports, because a palette image
                // may come back at a depth other than the one asked for. For such an image only
                // the index byte is compared.
                const int out = rowBits / 8;
                for (int x = 0; x < 29; ++x) {
                    for (int c = 0; c < (bits == 8 ? 1 : 3); ++c) {
                        // With the bottom-up flag, the first row that arrives is the last of the
                        // copy, so row 0 of the copy matches row 12 of the source.
                        ASSERT_EQ(row[out * x + c], pixels[bottomUp ? 12 - y : y][bits / 8 * x + c])
                            << "bits " << bits << " bottom-up " << bottomUp << " x " << x << " y "
                            << y;
                    }
                }
            }
        }
    }
}

// A 4-bit image is compressed as 8 bits, one byte a pixel, high nibble first.
TEST(RasterFileTest, FourBitImagesAreCompressedAsEightBits) {
    CBitmapS source;
    ASSERT_TRUE(source.Create(9, 5, 1, 4, 200, 200, true, true, false));
    for (int i = 0; i < 16; ++i) source.SetPaletteEntry(i, BYTE(16 * i), BYTE(i), BYTE(255 - i));
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 9; x += 2) {
            // Two pixels go into one byte, the left one in the high half. For x = 2 and y = 1 byte
            // 1 becomes 0x34. In the last byte of a row the low half lies past the ninth pixel and
            // is never compared.
            source.GetRowAddress(y)[x / 2] = BYTE(((x + y) % 16) << 4 | ((x + y + 1) % 16));
        }
    }
    RASTER_BITMAP_CREATE_PARA para = CreatePara(0, 8, false);
    CMemoryStreamBitmap copy;
    UINT flags = 0;
    ASSERT_TRUE(copy.CopyFrom(source, &flags, &para, false, nullptr)) << TakeError();
    ASSERT_TRUE(copy.HasOriginalRaster());
    EXPECT_EQ(copy.GetBitsPerPixel(), 8);
    // The palette has to come along when the depth changes: entry 5 was given red 16 x 5 = 80.
    EXPECT_EQ(copy.GetPaletteColors()[5].red, 80);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 9; ++x) ASSERT_EQ(copy.GetRowAddress(y)[x], (x + y) % 16) << x << y;
    }
}

// Rows that arrive bottom-up for a codec that codes rows against each other are read in reverse
// when the reader can; otherwise they are coded as they come and then again, top-down, with the
// two-dimensional codec.
TEST(RasterFileTest, BottomUpRowsAreReadInReverseOrRecoded) {
    struct Case {
        UINT mask;
        bool reverse;
        int codec;
    };
    // Codec 202 comes out the same either way. 204 needs the reverse reading; without it the
    // recoding ends in 202, the only case where the result is not the codec asked for.
    for (const Case c : {Case{0x20000, true, 202}, Case{0x80000, true, 204},
                         Case{0x20000, false, 202}, Case{0x80000, false, 202}}) {
        auto source = MakeFullColorBitmap(200, 60, 24);
        const auto pixels = PixelsOf(*source);
        RASTER_BITMAP_CREATE_PARA para = CreatePara(c.mask, 8, false);
        para.buildWhileReading = 1;
        CMemoryStreamBitmap copy;
        // The permission has to be in the settings before CopyFrom, which decides how to read the
        // rows.
        copy.GetStorageSettings().allowReverseReading = c.reverse;
        UINT flags = 0;
        ASSERT_TRUE(copy.CopyFrom(*source, &flags, &para, true, nullptr)) << TakeError();
        ASSERT_TRUE(copy.HasOriginalRaster());
        EXPECT_EQ(copy.GetOriginalRaster()->GetCodecType(), c.codec);
        // However the rows arrived, the finished raster is stored top-down, so readers need not
        // care about the order of the source.
        EXPECT_EQ(copy.GetOriginalRaster()->bottomUp, 0);
        for (int y = 0; y < 60; ++y) {
            const BYTE* row = copy.GetRowAddress(y);
            ASSERT_NE(row, nullptr) << TakeError();
            // 600 bytes are 200 pixels at 3 bytes. The copy is upside down against the source, so
            // row 0 matches row 59.
            ASSERT_EQ(std::vector<BYTE>(row, row + 600), pixels[59 - y]) << "row " << y;
        }
    }
}

// The default set of candidates keeps whichever coding is smallest, at least as small as 201.
TEST(RasterFileTest, TheDefaultCandidatesKeepTheSmallestCoding) {
    auto alone = MakeFullColorBitmap(200, 60, 24);
    // Codec 201 alone gives the size that the default set may not exceed.
    Configure(*alone, CreatePara(0x10000, 8, false));
    ASSERT_TRUE(alone->BuildCompressedRasters()) << TakeError();
    const uint64_t size201 = alone->GetOriginalRaster()->GetTotalCodedSize();

    auto bitmap = MakeFullColorBitmap(200, 60, 24);
    const auto pixels = PixelsOf(*bitmap);
    Configure(*bitmap, CreatePara(kFullColorDefaultSet, 8, false));
    ASSERT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    EXPECT_LE(bitmap->GetOriginalRaster()->GetTotalCodedSize(), size201);
    // The smallest coding still has to be the right image, so all 8 bits of each channel are
    // compared.
    ExpectTopBits(*bitmap, pixels, 8, 3);
}

TEST(RasterFileTest, DiffusionMarksTheOriginalRaster) {
    auto source = MakeFullColorBitmap(20, 10, 24);
    RASTER_BITMAP_CREATE_PARA para = CreatePara(kSteepA, 4, false);
    para.original.ditherMode = 2;
    // With no uncompressed depth set, the mask alone decides how the image is stored.
    para.original.uncompressedDepth = 0;
    para.buildWhileReading = 1;  // diffusion needs the whole image first
    CMemoryStreamBitmap copy;
    UINT flags = 0;
    ASSERT_TRUE(copy.CopyFrom(*source, &flags, &para, false, nullptr)) << TakeError();
    ASSERT_TRUE(copy.HasOriginalRaster());
    EXPECT_EQ(copy.GetOriginalRaster()->statusFlags & 2, 2u);
    // The diffusion spreads the rounding error but adds no precision: the raster still counts as 4
    // bits a channel.
    EXPECT_EQ(copy.GetEffectiveBits(), 4);
    RASTER_BITMAP_INFO pair[2];
    InitRasterInfoPair(pair);
    ASSERT_TRUE(copy.GetInfo(pair, false)) << TakeError();
    EXPECT_NE(std::string(GetRasterInfoText(pair)).find("あり"), std::string::npos);
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// A failure while the candidates are coded either fails the build with the pixels still in
// place, or is absorbed because a raster that codes the whole image already exists.
TEST(RasterFileTest, AFailedCandidateKeepsTheBestCodingSoFar) {
    // One copy of the pixels serves all rounds, which relies on MakeFullColorBitmap drawing the
    // same image for the same arguments.
    const auto expected = PixelsOf(*MakeFullColorBitmap(40, 30, 24));
    const RASTER_BITMAP_CREATE_PARA para = CreatePara(kSteepA | kSteepB, 8, false);
    int absorbed = 0;
    // The loop has no fixed end: each round fails a later allocation, until the number exceeds
    // what a build makes and the failure no longer happens.
    for (int64_t number = 0;; ++number) {
        auto bitmap = MakeFullColorBitmap(40, 30, 24);
        Configure(*bitmap, para);
        bool built = false;
        bool happened = false;
        {
            const FailingAllocation failure(number);
            built = bitmap->BuildCompressedRasters();
            // Has to be read while the object still exists; it goes out of scope before the checks
            // so that their own allocations cannot fail.
            happened = failure.Happened();
        }
        if (!happened) break;
        if (built) {
            // An absorbed failure must leave no message behind, and the raster that was kept has
            // to code the whole image exactly.
            ASSERT_FALSE(IsErrorPending()) << number;
            ASSERT_TRUE(bitmap->HasOriginalRaster()) << number;
            ExpectTopBits(*bitmap, expected, 8, 3);
            ++absorbed;
        } else {
            EXPECT_FALSE(TakeError().empty()) << number;
            EXPECT_FALSE(bitmap->HasOriginalRaster()) << number;
            // With 8 kept bits nothing may be rounded, so after a failed build the pixels are
            // compared in full.
            ASSERT_EQ(PixelsOf(*bitmap), expected) << number;
        }
    }
    // Shows that the second outcome really occurred; if each failure ended the build, the loop
    // alone would still pass.
    EXPECT_GT(absorbed, 0);
}

}  // namespace
}  // namespace qmtrace
