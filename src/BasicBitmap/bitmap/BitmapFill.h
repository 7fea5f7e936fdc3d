// Filling spans and rectangles of bitmaps with one colour, the palette index of a colour, and the
// index tables that map destination positions to source positions when an image is stretched.
#pragma once

#include "BasicBitmap/bitmap/PixelFormat.h"
#include "BasicBitmap/color/ColorEntry.h"
#include "platform/Types.h"

namespace qmtrace {

inline constexpr char kTextAreaOutsideBitmap[] = "指定された領域が、ﾋﾞｯﾄﾏｯﾌﾟ領域の範囲外です。";
inline constexpr char kTextUnsupportedBitmapType[] =
    "このタイプのビットマップには、対応していません。";
inline constexpr char kTextCompressedNotSupported[] = "圧縮データには、対応していません。";

// A preset index of -1 asks for the nearest palette entry; any other value is the index.
inline constexpr int kNearestIndex = -1;

int FindNearestPaletteIndex(int count, const CColorEntry* colors, COLORREF color, int presetIndex);

// Fills pixels x1..x2 of one row of 24-bit, 32-bit or 256-colour pixels.
bool FillPixels(BYTE* row, int x1, int x2, PixelFormat format, COLORREF color, int presetIndex,
                int paletteCount, const CColorEntry* palette);

// table[i - a] for i = a..b: the position in lo..hi that source position i maps to, times scale.
bool BuildStretchIndexTable(int* table, int tableSize, int a, int lo, int b, int hi, int scale);

}  // namespace qmtrace
