// Row and pixel access shared by the copy engine and the reduction: rows of any kind of image,
// the colour bitmap behind it, and packed pixels.
#pragma once

#include <cstdint>

#include "BasicBitmap/access/ImageReference.h"
#include "BasicBitmap/color/ColorEntry.h"
#include "platform/Types.h"

namespace qmtrace {

// Row y of the image in image coordinates: a record's rows, a raster's colour-bitmap rows or its
// own 1-bit rows, a bitmap's rows after its bottom-up mapping. Null when the row is not there.
BYTE* LocateImageRow(const CImageReference& image, int y);

// The bitmap that holds the image's colours: the bitmap itself or a raster's colour bitmap.
CBitmapS* GetImageColorBitmap(const CImageReference& image);

// The bits per channel that a full-colour image keeps: 8 for a plain record.
int GetImageEffectiveBits(const CImageReference& image);

// The colour table of a bitmap or of a raster's colour bitmap, made present first: 0 entries for
// a plain record or an image without one. False when the table cannot be read.
bool GetImagePalette(const CImageReference& image, int* count, const CColorEntry** colors);

// The 20-bit pixel p of a row read as a little-endian bit stream. Reads three bytes only.
inline uint32_t Read20BitPixel(const BYTE* row, int p) {
    const int64_t bit = static_cast<int64_t>(p) * 20;
    const BYTE* b = row + bit / 8;
    const uint32_t word = b[0] | (uint32_t{b[1]} << 8) | (uint32_t{b[2]} << 16);
    return (word >> (bit % 8)) & 0xFFFFF;
}

// Copies pixels x1 .. x1 + count - 1 of a row of `bits` bits per pixel.
void CopyRowPixels(BYTE* dst, const BYTE* src, int bits, int x1, int count);

}  // namespace qmtrace
