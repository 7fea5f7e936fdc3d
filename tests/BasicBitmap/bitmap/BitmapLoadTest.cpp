// Loading bitmaps through image readers: copies of compressed bitmaps, and what the loader asks
// of a reader.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/bitmap/MemoryBitmapReader.h"
#include "BasicBitmap/colorraster/ColorRasterFixtures.h"
#include "foundation/io/BaseBitmap.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

// A reader that serves rows held in memory, in the order a file would deliver them, and keeps
// what the loader told it.
class CScriptedReader : public CBaseBitmap {
public:
    CScriptedReader(int width, int height, int bits, std::vector<std::vector<BYTE>> rows)
        : m_width(width), m_height(height), m_bits(bits), m_rows(std::move(rows)) {
        m_openEnabled = false;
    }

    bool ReadHeader() override { return true; }
    int GetWidth() override { return m_width; }
    int GetHeight() override { return m_height; }
    int GetPlanes() override { return planes; }
    int GetBitCount() override { return m_bits; }
    int GetXResolution() override { return 300; }
    int GetYResolution() override { return 150; }
    int GetBytesPerRow() override { return static_cast<int>(m_rows.front().size()); }
    bool BeginRows() override {
        m_next = 0;
        return true;
    }
    bool ReadRow(BYTE* buffer, int size) override {
        if (m_next == failingRow) return ReportError("読めません");
        std::copy_n(m_rows[m_next].begin(), std::min<size_t>(m_rows[m_next].size(), size), buffer);
        ++m_next;
        return true;
    }
    bool EndRows(bool success) override {
        endedWith.push_back(success);
        return true;
    }
    bool GetPaletteEntry(int index, BYTE* red, BYTE* green, BYTE* blue) override {
        ++paletteReads;
        *blue = static_cast<BYTE>(index);
        *green = static_cast<BYTE>(index + 100);
        *red = static_cast<BYTE>(index + 200);
        return true;
    }
    bool SeekRow(int row) override {
        m_next = row;
        return true;
    }

    int planes = 1;
    int failingRow = -1;
    int paletteReads = 0;
    std::vector<bool> endedWith;

private:
    int m_width;
    int m_height;
    int m_bits;
    std::vector<std::vector<BYTE>> m_rows;
    int m_next = 0;
};

RASTER_BITMAP_CREATE_PARA KeepingBits(int keptBits) {
    RASTER_BITMAP_CREATE_PARA para;
    GetDefaultCreatePara(&para);
    para.original.fullColorMask = 0x200000;  // codec 301 alone
    para.original.keptBits = static_cast<BYTE>(keptBits);
    para.buildExtended = 0;
    para.buildWhileReading = 1;
    return para;
}

// A 24-bit image kept compressed at `keptBits` bits per channel.
std::unique_ptr<CMemoryStreamBitmap> CompressedImage(int width, int height, int keptBits,
                                                     std::vector<BYTE>* pixels) {
    auto bitmap = MakeFullColorBitmap(width, height, 24);
    pixels->clear();
    for (int y = 0; y < height; ++y) {
        const BYTE* row = bitmap->GetRowAddress(y);
        pixels->insert(pixels->end(), row, row + 3 * width);
    }
    const RASTER_BITMAP_CREATE_PARA para = KeepingBits(keptBits);
    UINT flags = 0;
    EXPECT_TRUE(bitmap->SetCreatePara(&flags, &para, -1)) << TakeError();
    EXPECT_TRUE(bitmap->BuildCompressedRasters()) << TakeError();
    EXPECT_EQ(bitmap->GetEffectiveBits(), keptBits);
    return bitmap;
}

// Each channel of every pixel, read at 24 bits, holds the top `keptBits` bits of `pixels`.
void ExpectTopBitsOf(CBitmapS& bitmap, const std::vector<BYTE>& pixels, int keptBits) {
    ASSERT_TRUE(bitmap.LockRaster()) << TakeError();
    const int width = bitmap.GetWidth();
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        int bits = 0;
        const BYTE* row = bitmap.GetRowAs(y, 24, &bits);
        ASSERT_NE(row, nullptr) << TakeError();
        for (int i = 0; i < 3 * width; ++i) {
            ASSERT_EQ(row[i] >> (8 - keptBits), pixels[3 * width * y + i] >> (8 - keptBits))
                << "byte " << i << " of row " << y;
        }
    }
    bitmap.UnlockRaster();
}

// A compressed source keeps its samples in the low bits; a copy must not take them for dark.
TEST(BitmapLoad, CopiesOfACompressedBitmapKeepItsBrightness) {
    std::vector<BYTE> pixels;
    auto source = CompressedImage(23, 7, 5, &pixels);

    CBitmapS plain;
    UINT flags = 0;
    ASSERT_TRUE(plain.CopyFrom(*source, &flags, nullptr, false, nullptr)) << TakeError();
    EXPECT_FALSE(plain.IsCompressed());
    ExpectTopBitsOf(plain, pixels, 5);

    CMemoryStreamBitmap compressed;
    const RASTER_BITMAP_CREATE_PARA para = KeepingBits(5);
    ASSERT_TRUE(compressed.CopyFrom(*source, &flags, &para, false, nullptr)) << TakeError();
    EXPECT_TRUE(compressed.IsCompressed());
    ExpectTopBitsOf(compressed, pixels, 5);

    // The reader itself delivers whole samples, at the source's depth or at 24 bits.
    CMemoryBitmapReader reader(*source);
    std::vector<BYTE> row(static_cast<size_t>(source->GetRowBytes()));
    for (const int wanted : {-1, 24}) {
        reader.SetWantedBitCount(wanted);
        ASSERT_TRUE(reader.SeekRow(2));
        ASSERT_TRUE(reader.ReadRow(row.data(), static_cast<int>(row.size()))) << TakeError();
        const int stride = wanted == 24 ? 3 : 4;
        for (int x = 0; x < 23; ++x) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_EQ(row[stride * x + c] >> 3, pixels[3 * 23 * 2 + 3 * x + c] >> 3)
                    << wanted << " " << x;
            }
        }
    }
}

// Asked for error diffusion, a load spreads the error of the kept levels: a flat grey keeps its
// mean instead of rounding every pixel to one level.
TEST(BitmapLoad, DiffusionKeepsTheMeanOfAFlatGrey) {
    CBitmapS grey;
    ASSERT_TRUE(grey.Create(32, 16, 1, 24, 200, 200, true, false, false));
    for (int y = 0; y < 16; ++y) std::fill_n(grey.GetRowAddress(y), 3 * 32, BYTE{100});
    for (const int dither : {0, 2}) {
        RASTER_BITMAP_CREATE_PARA para = KeepingBits(4);
        para.original.ditherMode = dither;
        para.original.uncompressedDepth = 0;
        CMemoryStreamBitmap loaded;
        UINT flags = 0;
        ASSERT_TRUE(loaded.CopyFrom(grey, &flags, &para, false, nullptr)) << TakeError();
        ASSERT_TRUE(loaded.LockRaster());
        double sum = 0;
        for (int y = 0; y < 16; ++y) {
            int bits = 0;
            const BYTE* row = loaded.GetRowAs(y, 24, &bits);
            ASSERT_NE(row, nullptr) << TakeError();
            for (int i = 0; i < 3 * 32; ++i) sum += row[i];
        }
        loaded.UnlockRaster();
        const double mean = sum / (16 * 3 * 32);
        if (dither == 2) {
            EXPECT_NEAR(mean, 100, 1.0);
        } else {
            EXPECT_EQ(mean, 6 * 17);  // the top four bits of 100, widened
        }
    }
}

// Rows of a compressed bitmap are a decoding buffer: nothing may be written there.
TEST(BitmapLoad, CompressedTargetsTakeNoRows) {
    std::vector<BYTE> pixels;
    auto target = CompressedImage(6, 2, 8, &pixels);
    CBitmapS plain;
    ASSERT_TRUE(plain.Create(6, 2, 1, 24, 200, 200, true, false, false));
    EXPECT_FALSE(target->CopyRow(plain, 0, 0));
    EXPECT_EQ(TakeError(), "圧縮されているイメージは、コピーできません。");
    const std::vector<BYTE> row(18, 0x77);
    EXPECT_FALSE(target->PutRow(0, row.data(), 1, 24, 6, 18, nullptr));
    EXPECT_EQ(TakeError(), "圧縮データには、対応していません。");
    ExpectTopBitsOf(*target, pixels, 8);
}

// A 4-bit image becomes 8-bit indices with the reader's 16 colours; rows delivered bottom-up
// land from the last row up; the resolutions are the reader's.
TEST(BitmapLoad, FourBitImagesLoadAsIndicesFromTheBottomUp) {
    CScriptedReader reader(3, 2, 4, {{0x12, 0x30}, {0xAB, 0xC0}});
    reader.SetBottomUp(true);
    CBitmapS bitmap;
    UINT flags = 0;
    ASSERT_TRUE(bitmap.Load(reader, "scan", 0, 0, &flags, nullptr, nullptr)) << TakeError();
    ASSERT_EQ(bitmap.GetBitsPerPixel(), 8);
    EXPECT_EQ(bitmap.GetResolutionX(), 300);
    EXPECT_EQ(bitmap.GetResolutionY(), 150);
    EXPECT_EQ(reader.paletteReads, 16);
    const CColorEntry& entry = bitmap.GetPaletteColors()[5];
    EXPECT_EQ(entry.red, 205);
    EXPECT_EQ(entry.green, 105);
    EXPECT_EQ(entry.blue, 5);
    EXPECT_EQ(std::vector<BYTE>(bitmap.GetRowAddress(0), bitmap.GetRowAddress(0) + 3),
              (std::vector<BYTE>{0xA, 0xB, 0xC}));
    EXPECT_EQ(std::vector<BYTE>(bitmap.GetRowAddress(1), bitmap.GetRowAddress(1) + 3),
              (std::vector<BYTE>{0x1, 0x2, 0x3}));
    EXPECT_EQ(reader.endedWith, std::vector<bool>{true});
}

// The load flags choose the uncompressed full-colour depth, or ask for no pixels at all.
TEST(BitmapLoad, FlagsChooseTheFullColourDepth) {
    const std::vector<BYTE> row = {0xFF, 0x00, 0xFF, 1, 2, 3};
    struct Case {
        UINT flags;
        int bits;
    };
    for (const Case c : {Case{0, 24}, Case{2, 12}, Case{4, 16}, Case{8, 20}, Case{16, 24},
                         Case{32, 32}, Case{4 | 32, 16}}) {
        CScriptedReader reader(2, 1, 24, {row});
        CBitmapS bitmap;
        UINT flags = c.flags;
        ASSERT_TRUE(bitmap.Load(reader, nullptr, 0, 0, &flags, nullptr, nullptr)) << TakeError();
        EXPECT_EQ(bitmap.GetBitsPerPixel(), c.bits) << c.flags;
    }
    CScriptedReader reader(2, 1, 24, {row});
    CBitmapS bitmap;
    UINT flags = 4;
    ASSERT_TRUE(bitmap.Load(reader, nullptr, 0, 0, &flags, nullptr, nullptr));
    // Blue and red full, green clear: the top and bottom five bits of the word.
    EXPECT_EQ(bitmap.GetRowAddress(0)[0] | bitmap.GetRowAddress(0)[1] << 8, 0xF81F);

    CScriptedReader headerOnly(2, 1, 24, {row});
    UINT noRows = 0x80000000;
    ASSERT_TRUE(bitmap.Load(headerOnly, nullptr, 0, 0, &noRows, nullptr, nullptr));
    EXPECT_EQ(bitmap.GetWidth(), 2);
    EXPECT_EQ(bitmap.GetPixels(), nullptr);
    EXPECT_TRUE(headerOnly.endedWith.empty());
}

// With compression on, a 4-bit image is always built row by row into an 8-bit raster.
TEST(BitmapLoad, CompressedFourBitImagesDecodeToTheirIndices) {
    for (const int whileReading : {1, 0}) {
        CScriptedReader reader(3, 2, 4, {{0x12, 0x30}, {0xAB, 0xC0}});
        RASTER_BITMAP_CREATE_PARA para = KeepingBits(8);
        para.original.paletteMask = 0x200;  // codec 102
        para.buildWhileReading = whileReading;
        CMemoryStreamBitmap bitmap;
        UINT flags = 0;
        ASSERT_TRUE(bitmap.Load(reader, nullptr, 0, 0, &flags, &para, nullptr)) << TakeError();
        ASSERT_TRUE(bitmap.IsCompressed()) << whileReading;
        EXPECT_EQ(bitmap.GetBitsPerPixel(), 8);
        EXPECT_EQ(reader.paletteReads, 16);
        EXPECT_EQ(bitmap.GetPaletteColors()[15].red, 215);
        ASSERT_TRUE(bitmap.LockRaster());
        for (int y = 0; y < 2; ++y) {
            const BYTE* row = bitmap.GetRowAddress(y);
            ASSERT_NE(row, nullptr) << TakeError();
            const std::vector<BYTE> expected =
                y == 0 ? std::vector<BYTE>{1, 2, 3} : std::vector<BYTE>{0xA, 0xB, 0xC};
            EXPECT_EQ(std::vector<BYTE>(row, row + 3), expected) << whileReading << " " << y;
        }
        bitmap.UnlockRaster();
    }
}

TEST(BitmapLoad, InvertedMonochromeAndFailures) {
    CScriptedReader inverted(8, 1, 1, {{0x0F}});
    inverted.SetInverted(true);
    CBitmapS bitmap;
    UINT flags = 0;
    ASSERT_TRUE(bitmap.Load(inverted, nullptr, 0, 0, &flags, nullptr, nullptr)) << TakeError();
    EXPECT_EQ(bitmap.GetRowAddress(0)[0], 0xF0);

    CScriptedReader failing(8, 3, 1, {{1}, {2}, {3}});
    failing.failingRow = 1;
    EXPECT_FALSE(bitmap.Load(failing, nullptr, 0, 0, &flags, nullptr, nullptr));
    EXPECT_EQ(TakeError(), "読めません");
    EXPECT_EQ(failing.endedWith, std::vector<bool>{false});

    CScriptedReader planes(8, 1, 1, {{0}});
    planes.planes = 3;
    EXPECT_FALSE(bitmap.Load(planes, nullptr, 0, 0, &flags, nullptr, nullptr));
    EXPECT_EQ(TakeError(), "プレーン数が 3 のビットマップイメージは、対応していません（１のみ）");
}

}  // namespace
}  // namespace qmtrace
