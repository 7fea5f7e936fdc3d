// Conversion of one image row between pixel formats, and the check of the formats that bitmaps
// are loaded in.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace qmtrace {

// The words of a bit-field record that hold the right shifts of a 32-bit pixel's channels.
inline constexpr int kBitFieldRedShift = 1;
inline constexpr int kBitFieldGreenShift = 3;
inline constexpr int kBitFieldBlueShift = 5;
inline constexpr int kBitFieldWords = 6;

// The planes and bits in which an image of `planes` x `bits` is kept: 1 and 8 bits as they are,
// 4 bits as `fourBitBits`, 24 and 32 bits as `fullColorBits`.
bool CheckBitmapFormat(int* outPlanes, int* outBits, int planes, int bits, int fullColorBits,
                       int fourBitBits);

// Converts one row. Full-colour samples kept in the low `effectiveBits` bits of each byte are
// widened to 8 bits. Pairs of formats that have no conversion leave the destination unchanged;
// the result says whether the row was written.
bool ConvertRowPixels(BYTE* dst, int dstPlanes, int dstBits, int dstWidth, int dstRowBytes,
                      const BYTE* src, int srcPlanes, int srcBits, int srcWidth, int srcRowBytes,
                      int effectiveBits, const int32_t* bitFields);

}  // namespace qmtrace
