// The full-colour codecs inside a compressed colour raster: coding a bitmap, saving, loading in
// memory and from the raster file, and rows decoded in any order at either depth.
#include <algorithm>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include "BasicBitmap/colorraster/CodecFactory.h"
#include "BasicBitmap/colorraster/ColorRasterFixtures.h"
#include "BasicBitmap/colorraster/ColorRasterTexts.h"
#include "support/Errors.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// Type and restart interval are set before CreateCodecForBitmap, because the codec is built from
// the raster's settings. The raster gets the bitmap's address as owner, so each caller declares
// the bitmap first and thereby destroys it last. The checks are EXPECT because googletest's ASSERT
// macros need a function that returns void.
std::unique_ptr<CCompressRasterColorIO> CompressWith(CMemoryStreamBitmap& bitmap, int type,
                                                     uint32_t restartInterval) {
    auto raster = CreateCompressRasterColorOriginal();
    raster->SetOwner(&bitmap);
    raster->fullColorSetting = type;
    raster->restartInterval = restartInterval;
    EXPECT_TRUE(raster->CreateCodecForBitmap(&bitmap, nullptr, nullptr)) << TakeError();
    EXPECT_TRUE(raster->CompressRect(8, 8, false, 1, nullptr, -1, -1, -1, -1)) << TakeError();
    return raster;
}

// Gives the raster a fresh stream as owner, so the bytes returned are this save alone. Attributes
// go before data, the order in which LoadRaster reads them back, and a failed attribute write
// skips the data.
std::vector<BYTE> SaveRaster(CCompressRasterColorIO& raster) {
    CMemoryStreamBitmap sink;
    raster.SetOwner(&sink);
    EXPECT_TRUE(raster.WriteAttributes() && raster.WriteData(&kDefaultDataWritePara))
        << TakeError();
    return sink.stream;
}

// Storage mode and loadNow are chosen together: with `now` the data is read into memory from
// `source`, otherwise rows stay in `file`, which must already hold the saved bytes. A null result
// leaves the recorded error for the caller to take.
std::unique_ptr<CCompressRasterColorIO> LoadRaster(CMemoryStreamBitmap& source,
                                                   const std::string& file, bool now) {
    auto raster = CreateCompressRasterColorOriginal();
    raster->SetOwner(&source);
    raster->rasterFileName = file;
    raster->SetStorageMode(now ? RasterStorageMode::Memory : RasterStorageMode::FileKept);
    RASTER_DATA_READ_PARA para = kDefaultDataReadPara;
    para.loadNow = now ? 1 : 0;
    if (!raster->ReadAttributes() || !raster->ReadData(&para)) return nullptr;
    return raster;
}

// Bytes 0, 1, 2 of every row, read in a shuffled order at `bits` per pixel.
void ExpectRowsInAnyOrder(CCompressRasterColor& raster, CBitmapS& bitmap, int bits, uint32_t seed) {
    // Rows are decoded between OpenStorageFile and CloseStorageFile, also for a raster held in
    // memory, so one helper serves freshly compressed and loaded rasters alike.
    ASSERT_TRUE(raster.OpenStorageFile(nullptr)) << TakeError();
    // The shuffle jumps both up and down, so a row cannot lean on the call before having decoded
    // its neighbour. The fixed seed makes a failure repeatable.
    std::vector<int> order(static_cast<size_t>(bitmap.GetHeight()));
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(seed));
    // Source and output may differ in depth, so each has its own pixel step: pixel 2 starts at
    // byte 6 in a 24-bit row and at byte 8 in a 32-bit one. The fourth byte of a 32-bit pixel is
    // not compared.
    const int from = bitmap.GetBitsPerPixel() / 8;
    const int to = bits / 8;
    for (const int y : order) {
        const BYTE* row = raster.DecodeRow(y, nullptr, bits, nullptr, -1);
        ASSERT_NE(row, nullptr) << "row " << y << ": " << TakeError();
        const BYTE* source = bitmap.GetRowAddress(y);
        for (int x = 0; x < bitmap.GetWidth(); ++x) {
            for (int c = 0; c < 3; ++c) {
                ASSERT_EQ(row[x * to + c], source[x * from + c]) << "row " << y << " x " << x;
            }
        }
    }
    raster.CloseStorageFile();
}

// The parameter is the codec type number that goes into fullColorSetting.
class FullColorRasterTest : public ::testing::TestWithParam<int> {};

TEST_P(FullColorRasterTest, CompressSaveLoadAndDecodeInAnyOrder) {
    const TempFolder folder;
    const std::string file = folder.File("f.zrk");
    for (const int bits : {24, 32}) {
        // Width 1 leaves a row with nothing after its first pixel, and 2 and 3 are the shortest
        // rows that have further pixels.
        for (const int width : {1, 2, 3, 157}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            const auto bitmap = MakeFullColorBitmap(width, 23, bits, 9);
            const auto raster = CompressWith(*bitmap, GetParam(), 5);
            // Without this check a fallback to another codec could pass the pixel comparisons
            // unnoticed.
            ASSERT_EQ(raster->GetCodecType(), GetParam());
            ExpectRowsInAnyOrder(*raster, *bitmap, 24, 1);
            ExpectRowsInAnyOrder(*raster, *bitmap, 32, 2);

            const std::vector<BYTE> saved = SaveRaster(*raster);
            // The file is written before the loop since the pass with `now` false reads its rows
            // from there. Attributes come from the stream in both passes.
            WriteFileBytes(file, saved);
            for (const bool now : {true, false}) {
                CMemoryStreamBitmap source;
                source.stream = saved;
                const auto loaded = LoadRaster(source, file, now);
                ASSERT_NE(loaded, nullptr) << TakeError();
                ExpectRowsInAnyOrder(*loaded, *bitmap, 32, 3);
                ExpectRowsInAnyOrder(*loaded, *bitmap, 24, 4);
            }
        }
    }
}

// A saved form cut anywhere is short data; damaged bytes end in pixels or a recorded error.
TEST_P(FullColorRasterTest, DamagedSavedFormsFailCleanly) {
    const auto bitmap = MakeFullColorBitmap(31, 9, 24, 4);
    const auto raster = CompressWith(*bitmap, GetParam(), 4);
    const std::vector<BYTE> saved = SaveRaster(*raster);
    // The cut stays below the full size, so at least one byte is missing each time; cut 0 is an
    // empty stream.
    for (size_t cut = 0; cut < saved.size(); cut += 3) {
        CMemoryStreamBitmap source;
        source.stream.assign(saved.begin(), saved.begin() + static_cast<ptrdiff_t>(cut));
        EXPECT_EQ(LoadRaster(source, "", true), nullptr);
        EXPECT_EQ(TakeError(), kTextShortData) << "cut " << cut;
    }
    // Seeding with the codec type gives each type its own damage, the same in each run.
    std::mt19937 random(static_cast<uint32_t>(GetParam()));
    for (int trial = 0; trial < 300; ++trial) {
        CMemoryStreamBitmap source;
        source.stream = saved;
        // One to three bytes are hit: trial 5 makes 1 + 5 % 3 = 3 changes. The XOR value lies in 1
        // to 255, so a single hit always alters its byte.
        for (int k = 0; k < 1 + trial % 3; ++k) {
            source.stream[random() % saved.size()] ^= static_cast<BYTE>(1 + random() % 255);
        }
        const auto loaded = LoadRaster(source, "", true);
        // A refused load is a valid outcome here, provided that it left an error.
        if (!loaded) {
            EXPECT_FALSE(TakeError().empty());
            continue;
        }
        ASSERT_TRUE(loaded->OpenStorageFile(nullptr));
        // The loop runs to the loaded height, since the damage may have changed it. Pixels are not
        // compared, because damaged code can still decode to something.
        for (int y = 0; y < loaded->height; ++y) {
            if (!loaded->DecodeRow(y, nullptr, 32, nullptr, -1)) {
                EXPECT_FALSE(TakeError().empty());
            }
        }
        loaded->CloseStorageFile();
    }
}

// Bytes 3 to 6 are the whole width field, so clearing them gives width 0 in any byte order. The
// refusal must come from the load itself, before a row is decoded.
TEST_P(FullColorRasterTest, ALoadedWidthBelowOneIsRefused) {
    const auto bitmap = MakeFullColorBitmap(4, 3, 24, 4);
    const auto raster = CompressWith(*bitmap, GetParam(), 0);
    std::vector<BYTE> saved = SaveRaster(*raster);
    // The attribute block: version, size, then the width.
    std::fill(saved.begin() + 3, saved.begin() + 7, BYTE{0});
    CMemoryStreamBitmap source;
    source.stream = saved;
    EXPECT_EQ(LoadRaster(source, "", true), nullptr);
    EXPECT_EQ(TakeError(), kTextBadFormat);
}

// A width or height lowered in the attributes leaves code over: the rest of each row's code, which
// is no fill, or rows and row sizes that the section holds beyond the height.
TEST_P(FullColorRasterTest, ALoweredWidthOrHeightIsRefused) {
    // Width 13 and height 9 fit in the lowest byte of their little-endian fields, so changing one
    // byte at offset 3 or 7 is enough to lower them.
    const auto bitmap = MakeFullColorBitmap(13, 9, 24, 4);
    const auto raster = CompressWith(*bitmap, GetParam(), 4);
    const std::vector<BYTE> saved = SaveRaster(*raster);
    // The attribute block: version, size, then the width and the height.
    constexpr size_t kWidthAt = 3;
    constexpr size_t kHeightAt = 7;
    // Widths 1 and 12 are the largest and the smallest possible cut from 13. The load still
    // succeeds, since the mismatch shows only when a row's code is decoded and some of it remains.
    for (const int width : {1, 12}) {
        CMemoryStreamBitmap source;
        source.stream = saved;
        source.stream[kWidthAt] = static_cast<BYTE>(width);
        const auto loaded = LoadRaster(source, "", true);
        ASSERT_NE(loaded, nullptr) << TakeError();
        ASSERT_TRUE(loaded->OpenStorageFile(nullptr));
        EXPECT_EQ(loaded->DecodeRow(0, nullptr, 24, nullptr, -1), nullptr) << width;
        EXPECT_EQ(TakeError(), kTextBadFormat);
        loaded->CloseStorageFile();
    }
    // A lowered height is caught already by the load, unlike a lowered width, because the stored
    // rows and sizes no longer fit the count.
    for (const int height : {1, 8}) {
        CMemoryStreamBitmap source;
        source.stream = saved;
        source.stream[kHeightAt] = static_cast<BYTE>(height);
        EXPECT_EQ(LoadRaster(source, "", true), nullptr) << height;
        EXPECT_EQ(TakeError(), kTextBadFormat);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, FullColorRasterTest, ::testing::Values(201, 202, 203, 204, 205));

}  // namespace
}  // namespace qmtrace
