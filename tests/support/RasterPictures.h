// Moving pictures into compressed rasters and back, for the tests of the raster and its commands.
#pragma once

#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "support/Picture.h"

namespace qmtrace {

inline void FillRaster(CCompressRasterMono& raster, const Picture& picture) {
    PackedPicture packed = picture.Pack();
    ASSERT_TRUE(raster.CompressFromBits(packed.width, packed.height, packed.bytesPerRow,
                                        packed.bits.data(), false, false, -1, -1, -1, -1));
}

// Reads the raster back through its bitmap copy.
inline Picture ReadBack(CCompressRasterMono& raster) {
    PackedPicture out = Picture(raster.GetWidth(), raster.GetHeight()).Pack();
    BITMAP bitmap = out.Bitmap();
    EXPECT_TRUE(raster.CopyToBitmapBits(&bitmap, false, true, -1, -1, -1, -1, -1, -1, -1, -1,
                                        kCopyPaletteIndices, 0, nullptr));
    return Picture::FromPacked(out);
}

// Reads the raster back row by row.
inline Picture ReadRaster(CCompressRasterMono& raster) {
    Picture picture(raster.GetWidth(), raster.GetHeight());
    std::vector<BYTE> row(static_cast<size_t>(raster.GetWidth() + 7) / 8 + 8);
    EXPECT_TRUE(raster.Open(0, -1, -1));
    for (int y = 0; y < raster.GetHeight(); ++y) {
        EXPECT_TRUE(raster.ExpandRow(row.data(), y, false, true));
        for (int x = 0; x < raster.GetWidth(); ++x) {
            picture.Set(x, y, (row[x >> 3] & (0x80 >> (x & 7))) != 0);
        }
    }
    EXPECT_TRUE(raster.Close(true, false));
    return picture;
}

}  // namespace qmtrace
