// Full-colour bitmaps through the steep codecs: coding, decoding at either depth, reduced
// precision, and a save and load.
#include <gtest/gtest.h>

#include "BasicBitmap/colorraster/ColorRasterFixtures.h"
#include "support/Errors.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// Codes generated 24- and 32-bit bitmaps with the steep codecs and compares the decoded rows with
// the source pixels, directly and after a save and load. CompressFullColor makes the raster,
// ExpectedRow converts a source row to the wanted depth, and ExpectRows decodes and compares the
// rows. The last two tests cover coding at fewer bits per sample, which changes the source bitmap
// itself for full colour and leaves palette images as they are.
std::unique_ptr<CCompressRasterColorIO> CompressFullColor(CMemoryStreamBitmap& bitmap, int codec,
                                                          int precision = 8, bool restore = false) {
    auto raster = CreateCompressRasterColorOriginal();
    raster->SetOwner(&bitmap);
    raster->fullColorSetting = codec;
    EXPECT_TRUE(raster->CreateCodecForBitmap(&bitmap, nullptr, nullptr)) << TakeError();
    EXPECT_TRUE(raster->CompressRect(8, precision, restore, 1, nullptr, -1, -1, -1, -1))
        << TakeError();
    return raster;
}

// The pixels of row y as `bits`-bit pixels; bytes beyond the three colour bytes are 0.
std::vector<BYTE> ExpectedRow(CBitmapS& bitmap, int y, int bits) {
    // Only three bytes of each pixel are copied, so going from 32 to 32 bits still yields 0 in the
    // fourth byte, although the test bitmap has other values there: the codecs do not keep it.
    const int from = bitmap.GetBitsPerPixel() / 8;
    const int to = bits / 8;
    const BYTE* row = bitmap.GetRowAddress(y);
    std::vector<BYTE> out(static_cast<size_t>(bitmap.GetWidth() * to), 0);
    for (int x = 0; x < bitmap.GetWidth(); ++x) {
        for (int c = 0; c < 3; ++c) out[x * to + c] = row[x * from + c];
    }
    return out;
}

void ExpectRows(CCompressRasterColor& raster, CBitmapS& bitmap, int bits) {
    ASSERT_TRUE(raster.OpenStorageFile(nullptr)) << TakeError();
    // The bottom row comes first, so a row that depends on the one above cannot use a row decoded
    // just before it.
    for (int y = bitmap.GetHeight() - 1; y >= 0; --y) {
        const BYTE* row = raster.DecodeRow(y, nullptr, bits, nullptr, -1);
        ASSERT_NE(row, nullptr) << TakeError();
        const std::vector<BYTE> expected = ExpectedRow(bitmap, y, bits);
        ASSERT_EQ(std::vector<BYTE>(row, row + expected.size()), expected) << "row " << y;
    }
    raster.CloseStorageFile();
}

class SteepTest : public ::testing::TestWithParam<int> {};

TEST_P(SteepTest, RowsComeBackAtEitherDepthAndThroughTheFile) {
    // Each source depth is decoded at both depths, so the output depth is shown to be independent
    // of the depth that was coded.
    for (const int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        const auto bitmap = MakeFullColorBitmap(45, 13, bits);
        const auto raster = CompressFullColor(*bitmap, GetParam());
        EXPECT_EQ(raster->GetCodecType(), GetParam());
        EXPECT_EQ(raster->colorType, RasterColorType::FullColor);
        ExpectRows(*raster, *bitmap, 24);
        ExpectRows(*raster, *bitmap, 32);

        CMemoryStreamBitmap sink;
        raster->SetOwner(&sink);
        ASSERT_TRUE(raster->WriteAttributes() && raster->WriteData(&kDefaultDataWritePara));
        const TempFolder folder;
        WriteFileBytes(folder.File("s.zrk"), sink.stream);
        // Rows are read at once or left in the file until ExpectRows opens the storage. A fresh
        // source and raster each time keep the two ways apart.
        for (const bool now : {true, false}) {
            CMemoryStreamBitmap source;
            source.stream = sink.stream;
            auto loaded = CreateCompressRasterColorOriginal();
            loaded->SetOwner(&source);
            loaded->rasterFileName = folder.File("s.zrk");
            loaded->SetStorageMode(RasterStorageMode::FileKept);
            RASTER_DATA_READ_PARA para = kDefaultDataReadPara;
            para.loadNow = now;
            ASSERT_TRUE(loaded->ReadAttributes() && loaded->ReadData(&para)) << TakeError();
            ExpectRows(*loaded, *bitmap, 32);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, SteepTest, ::testing::Values(301, 302, 303, 310, 311, 312));

TEST(ReducedPrecision, KeepsTheTopBitsAndRestoresTheSourceOnlyWhenAsked) {
    for (const bool restore : {false, true}) {
        const auto bitmap = MakeFullColorBitmap(20, 6, 24, 5);
        // A second bitmap from the same seed holds the untouched pixels, because CompressRect
        // writes to the bitmap it codes.
        const auto original = MakeFullColorBitmap(20, 6, 24, 5);
        const auto raster = CompressFullColor(*bitmap, 310, 6, restore);
        EXPECT_EQ(raster->sampleBits, 6);
        ASSERT_TRUE(raster->OpenStorageFile(nullptr));
        for (int y = 0; y < 6; ++y) {
            const BYTE* row = raster->DecodeRow(y, nullptr, 24, nullptr, -1);
            ASSERT_NE(row, nullptr);
            const BYTE* source = original->GetRowAddress(y);
            const BYTE* after = bitmap->GetRowAddress(y);
            for (int i = 0; i < 60; ++i) {
                // At 6 bits a sample loses its lowest 2: 247 decodes as 61, and it is not scaled
                // back to 8 bits.
                ASSERT_EQ(row[i], source[i] >> 2);
                // Restoring shifts the samples back up but cannot bring back the lost bits, so 247
                // ends as 244. Without it the bitmap is left holding 61.
                ASSERT_EQ(after[i], restore ? (source[i] >> 2) << 2 : source[i] >> 2);
            }
        }
        raster->CloseStorageFile();
    }
}

TEST(ReducedPrecision, LeavesPaletteImagesWhole) {
    const auto bitmap = MakePaletteBitmap(10, 3, Pattern::Noise);
    const auto copy = MakePaletteBitmap(10, 3, Pattern::Noise);
    auto raster = CreateCompressRasterColorOriginal();
    ASSERT_TRUE(raster->CreateCodecForBitmap(bitmap.get(), nullptr, nullptr));
    ASSERT_TRUE(raster->CompressRect(8, 6, false, 1, nullptr, -1, -1, -1, -1));
    // The 6 bits asked for are ignored, since palette pixels are indexes and a shifted index would
    // name another colour.
    EXPECT_EQ(raster->sampleBits, 8);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(RowBytes(*bitmap, y, 10), RowBytes(*copy, y, 10));
}

}  // namespace
}  // namespace qmtrace
