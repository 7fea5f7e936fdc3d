#include "BasicBitmap/bitmap/BitmapFill.h"

#include <algorithm>
#include <utility>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/color/Palette.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/geometry/LinearMap.h"

namespace qmtrace {

namespace {

void FillFullColor(BYTE* row, int x1, int x2, int bytesPerPixel, COLORREF color) {
    const BYTE pixel[4] = {BlueOf(color), GreenOf(color), RedOf(color), 0};
    for (int x = x1; x <= x2; ++x) {
        std::copy(pixel, pixel + bytesPerPixel, row + static_cast<int64_t>(x) * bytesPerPixel);
    }
}

}  // namespace

int FindNearestPaletteIndex(int count, const CColorEntry* colors, COLORREF color, int presetIndex) {
    if (presetIndex != kNearestIndex) return presetIndex;
    if (!colors) return 0;
    CPaletteS palette;
    if (!palette.Build(count, colors)) return 0;
    return palette.GetNearestIndex(RedOf(color), GreenOf(color), BlueOf(color));
}

bool FillPixels(BYTE* row, int x1, int x2, PixelFormat format, COLORREF color, int presetIndex,
                int paletteCount, const CColorEntry* palette) {
    switch (format) {
        case PixelFormat::Full24: FillFullColor(row, x1, x2, 3, color); return true;
        case PixelFormat::Full32: FillFullColor(row, x1, x2, 4, color); return true;
        case PixelFormat::Colors256: {
            const int index = FindNearestPaletteIndex(paletteCount, palette, color, presetIndex);
            if (IsErrorPending()) return false;
            std::fill(row + x1, row + x2 + 1, static_cast<BYTE>(index));
            return true;
        }
        default: return ReportError(kTextUnsupportedBitmapType);
    }
}

bool BuildStretchIndexTable(int* table, int tableSize, int a, int lo, int b, int hi, int scale) {
    if (a > b) return true;
    const double offset = hi - lo < b - a ? 0.5 : 0.0;
    CLinearMap map;
    if (a == b) {
        map.Set(a - 0.5, lo - offset, b + 0.5, hi + offset);
    } else {
        map.Set(a, lo - offset, b, hi + offset);
    }
    for (int i = a; i <= b; ++i) {
        if (i - a < 0 || i - a >= tableSize) {
            return ReportError("設定する値が、配列の範囲を超えました。");
        }
        const int position = std::clamp(RoundToInt(map.Evaluate(i)), lo, hi);
        table[i - a] = position * scale;
    }
    return true;
}

bool CBitmapS::ClipAxis(int* outLow, int* outHigh, int a, int b, int size, bool strict) const {
    if (a > b) std::swap(a, b);
    const bool outside = b < 0 || a > size - 1;
    if (outside || (strict && (a < 0 || b > size - 1))) return ReportError(kTextAreaOutsideBitmap);
    *outLow = std::max(a, 0);
    *outHigh = std::min(b, size - 1);
    return true;
}

bool CBitmapS::ClipRect(int* outX1, int* outY1, int* outX2, int* outY2, int x1, int y1, int x2,
                        int y2, bool strict) const {
    return ClipAxis(outX1, outX2, x1, x2, GetWidth(), strict) &&
           ClipAxis(outY1, outY2, y1, y2, GetHeight(), strict);
}

bool CBitmapS::SetRect(int x1, int y1, int x2, int y2, bool strict) {
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!ClipRect(&left, &top, &right, &bottom, x1, y1, x2, y2, strict)) return false;
    switch (m_pixelFormat) {
        case PixelFormat::Mono:
        case PixelFormat::Full24:
        case PixelFormat::Full32: break;
        case PixelFormat::Grey:
            return ReportError("ｸﾞﾚｰ ｲﾒｰｼﾞの 矩形の ｾｯﾄ は、対応していません。");
        default: return ReportError(kTextUnsupportedBitmapType);
    }
    for (int y = top; y <= bottom; ++y) {
        // Rows decoded from a compressed raster are copies: a change there would be lost.
        BYTE* row = GetMemoryRow(y);
        if (!row) return ReportError(kTextCompressedNotSupported);
        if (m_pixelFormat == PixelFormat::Mono) {
            SetRowBits(row, left, right);
        } else {
            FillFullColor(row, left, right, m_pixelFormat == PixelFormat::Full24 ? 3 : 4, 0);
        }
    }
    return true;
}

int CBitmapS::FindNearestIndex(COLORREF color, int presetIndex) {
    if (GetPlanes() * GetBitsPerPixel() > 8) return 0;
    if (!EnsureRasterData()) return 0;
    return FindNearestPaletteIndex(m_paletteCount, m_paletteColors, color, presetIndex);
}

bool CBitmapS::FillRect(int x1, int y1, int x2, int y2, COLORREF color, int presetIndex,
                        bool strict) {
    int left = 0, top = 0, right = 0, bottom = 0;
    if (!ClipRect(&left, &top, &right, &bottom, x1, y1, x2, y2, strict)) return false;
    const int index = FindNearestIndex(color, presetIndex);
    if (IsErrorPending()) return false;
    const bool mono = m_pixelFormat == PixelFormat::Mono;
    if (!mono && m_pixelFormat != PixelFormat::Full24 && m_pixelFormat != PixelFormat::Full32 &&
        m_pixelFormat != PixelFormat::Colors256) {
        return ReportError(kTextUnsupportedBitmapType);
    }
    for (int y = top; y <= bottom; ++y) {
        BYTE* row = GetMemoryRow(y);
        if (!row) return ReportError(kTextCompressedNotSupported);
        if (!mono) {
            if (!FillPixels(row, left, right, m_pixelFormat, color, index, m_paletteCount,
                            m_paletteColors)) {
                return false;
            }
        } else if (color != 0) {
            SetRowBits(row, left, right);
        } else {
            ClearRowBits(row, left, right);
        }
    }
    return true;
}

}  // namespace qmtrace
