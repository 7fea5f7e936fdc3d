// Loading bitmaps through image readers: copies of compressed bitmaps, and what the loader asks
// of a reader.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/bitmap/MemoryBitmapReader.h"
#include "BasicBitmap/colorraster/ColorRasterFixtures.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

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

}  // namespace
}  // namespace qmtrace
