// Bits of 1-bit rows: the edge masks, setting and clearing rectangles, and copying a bit range
// from one row to another at any bit offset, also with scaling. Pixel x of a row is bit
// 7 - (x & 7) of byte x >> 3.
#pragma once

#include <array>

#include "BasicBitmap/bits/RowRuns.h"
#include "platform/Types.h"

namespace qmtrace {

// By x & 7: the bits from x to the end of its byte, and from the start of its byte to x.
inline constexpr std::array<BYTE, 8> kFirstByteMask = {0xFF, 0x7F, 0x3F, 0x1F,
                                                       0x0F, 0x07, 0x03, 0x01};
inline constexpr std::array<BYTE, 8> kLastByteMask = {0x80, 0xC0, 0xE0, 0xF0,
                                                      0xF8, 0xFC, 0xFE, 0xFF};

inline bool TestBit(const BYTE* row, int x) {
    return (row[x >> 3] & (0x80 >> (x & 7))) != 0;
}

inline void SetBit(BYTE* row, int x) {
    row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
}

inline void ClearBit(BYTE* row, int x) {
    row[x >> 3] &= static_cast<BYTE>(~(0x80 >> (x & 7)));
}

// The palette index of pixel x of a row of 4 or 8 bits a pixel; of two 4-bit pixels in a byte
// the left one is in the high half.
inline int GetIndexedPixel(const BYTE* row, int x, int depth) {
    if (depth == 8) return row[x];
    const BYTE pair = row[x >> 1];
    return (x & 1) == 0 ? pair >> 4 : pair & 0x0F;
}

// Sets or clears columns x1..x2 (x1 <= x2) of one row.
void SetRowBits(BYTE* row, int x1, int x2);
void ClearRowBits(BYTE* row, int x1, int x2);

// Every bit of the rectangle, corners in any order, in a buffer whose row y starts at
// bits + y * rowBytes.
void SetBitRect(int x1, int y1, int x2, int y2, int rowBytes, BYTE* bits);
void ClearBitRect(int x1, int y1, int x2, int y2, int rowBytes, BYTE* bits);

// Copies bits srcX1..srcX2 (srcX1 <= srcX2) of `src` to `dst` from bit `dstX` on, complemented
// with `invert`. No other destination bit changes, and no source byte past srcX2 >> 3 is read.
void CopyBits(int dstX, BYTE* dst, int srcX1, int srcX2, const BYTE* src, bool invert);

// Copies source bits srcX1..srcX2 onto destination bits dstX1..dstX2, scaling when the spans
// differ. A scaled copy only sets foreground bits (clears them with `invert`), so the caller
// starts from a cleared (or filled) row; source columns that scale past dstX2 are dropped.
// `runBuffer` may be null, or hold dstX2 - dstX1 + 9 records.
bool CopyBitsScaled(int dstX1, int dstX2, BYTE* dst, int srcX1, int srcX2, const BYTE* src,
                    bool invert, RASTER_RUN* runBuffer);

}  // namespace qmtrace
