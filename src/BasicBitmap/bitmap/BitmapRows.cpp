// Reading a row at a wanted depth, writing a converted row, and copying rows between bitmaps.
#include <algorithm>
#include <cstring>

#include "BasicBitmap/bitmap/BitmapFill.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/BitmapTexts.h"
#include "BasicBitmap/convert/RowConvert.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

namespace {

constexpr char kTextNegativeSize[] = "負のサイズへの、メモリの拡張は、できません。";

int64_t FullColorRowBytes(int bits, int width) {
    return int64_t{bits / 8} * width;
}

}  // namespace

bool CBitmapS::ServesExtendedRows() const {
    const CCompressRasterColor* active = GetActiveRaster();
    return active && active == m_extendedRaster;
}

BYTE* CBitmapS::GetRowAs(int y, int wantedBits, int* outBits) {
    const int bits = GetBitsPerPixel();
    if (bits <= 8) {
        *outBits = bits;
        return GetRowAddress(y);
    }
    if (wantedBits != 24 && wantedBits != 32) return nullptr;
    // Without an original the reduced rows are shorter than the width the converted row would
    // take from them; beside one, only the pixels they hold are converted (below).
    if (ServesExtendedRows() && !m_originalRaster) {
        ReportError(kTextNoOriginalRaster);
        return nullptr;
    }
    const int effectiveBits = GetEffectiveBits();
    BYTE* row = GetRowAddress(y);
    if (!row) return nullptr;
    *outBits = wantedBits;
    if (bits == wantedBits && effectiveBits >= 8) return row;
    const int64_t size = FullColorRowBytes(wantedBits, GetWidth());
    if (size < 0) {
        ReportError(kTextNegativeSize);
        return nullptr;
    }
    if (m_processBuffer.GetCount() < size && !m_processBuffer.Alloc(size)) return nullptr;
    BYTE* converted = m_processBuffer.GetData();
    // While the extended raster is selected the decoded rows are its reduced ones: only the
    // pixels they hold are converted.
    const int rowWidth = std::min(GetWidth(), GetRasterWidth());
    const int64_t rowBytes = IsCompressed()
                                 ? CalcRowBytes(GetPlanes(), bits, rowWidth, GetRowAlignment())
                                 : GetRowBytes();
    ConvertRowPixels(converted, 1, wantedBits, rowWidth, static_cast<int>(size), row, GetPlanes(),
                     bits, rowWidth, static_cast<int>(rowBytes), effectiveBits, nullptr);
    return converted;
}

bool CBitmapS::PutRow(int y, const BYTE* src, int srcPlanes, int srcBits, int srcWidth,
                      int srcRowBytes, const int32_t* bitFields) {
    // A compressed bitmap's rows are a decoding buffer: what is written there would be lost.
    if (IsCompressed()) return ReportError(kTextCompressedNotSupported);
    BYTE* row = GetRowAddress(y);
    if (!row) return IsErrorPending() ? false : ReportError(kTextAreaOutsideBitmap);
    ConvertRowPixels(row, GetPlanes(), GetBitsPerPixel(), GetWidth(), GetRowBytes(), src, srcPlanes,
                     srcBits, srcWidth, srcRowBytes, GetEffectiveBits(), bitFields);
    return true;
}

bool CBitmapS::CopyRowsFrom(CBitmapS& src) {
    const int rows = std::min(GetHeight(), src.GetHeight());
    for (int y = 0; y < rows; ++y) {
        const BYTE* row = src.GetRowAddress(y);
        if (!row) return IsErrorPending() ? false : ReportError(kTextAreaOutsideBitmap);
        if (!PutRow(y, row, src.GetPlanes(), src.GetBitsPerPixel(), src.GetWidth(),
                    src.GetRowBytes(), nullptr)) {
            return false;
        }
    }
    return true;
}

bool CBitmapS::CopyRow(CBitmapS& src, int srcY, int dstY) {
    if (dstY < 0) dstY = srcY;
    if (GetWidth() != src.GetWidth()) return ReportError("幅が異なるため、コピーできません。");
    // Reduced rows are shorter than the width that both bitmaps report, whether or not an
    // original stands beside the extended raster that serves them.
    if (src.ServesExtendedRows()) return ReportError(kTextNoOriginalRaster);
    // A 32-bit target takes 32-bit rows, so that a copy keeps the fourth bytes.
    const int wantedBits = GetBitsPerPixel() == 32 ? 32 : 24;
    int srcBits = 0;
    const BYTE* row = src.GetRowAs(srcY, wantedBits, &srcBits);
    if (IsErrorPending()) return false;
    if (!row) return ReportError(kTextUnsupportedBitmapType);
    if (IsCompressed()) return ReportError("圧縮されているイメージは、コピーできません。");
    BYTE* target = GetRowAddress(dstY);
    if (!target) return IsErrorPending() ? false : ReportError(kTextAreaOutsideBitmap);
    // The source row is as long as its own depth makes it; what it lacks is cleared.
    const int64_t srcLength = srcBits == src.GetBitsPerPixel() && src.GetEffectiveBits() >= 8
                                  ? src.GetRowBytes()
                                  : FullColorRowBytes(srcBits, src.GetWidth());
    const int64_t length = std::max<int64_t>(GetRowBytes(), 0);
    const int64_t shared = std::clamp<int64_t>(srcLength, 0, length);
    std::memcpy(target, row, static_cast<size_t>(shared));
    std::memset(target + shared, 0, static_cast<size_t>(length - shared));
    return true;
}

bool CBitmapS::CopyRows(CBitmapS& src, int y1, int y2, int dstY0) {
    if (dstY0 < 0) dstY0 = y1;
    for (int y = y1; y <= y2; ++y) {
        if (!CopyRow(src, y, y - y1 + dstY0)) return false;
    }
    return true;
}

bool CBitmapS::CreateFromBitmapRows(CBitmapS& src, int y1, int y2) {
    if (y2 < 0) y2 = src.GetHeight() - 1;
    if (y1 < 0) y1 = 0;
    const int srcBits = src.GetBitsPerPixel();
    int bits = 0;
    switch (srcBits) {
        case 8: bits = 8; break;
        case 12:
        case 16:
        case 20:
        case 24: bits = 24; break;
        // A working copy of a 32-bit bitmap keeps the fourth bytes, which it gives back.
        case 32: bits = 32; break;
        default: return ReportError("対応していないビットカウントです。");
    }
    if (y1 > y2 || y2 >= src.GetHeight()) return ReportError(kTextAreaOutsideBitmap);
    if (!Create(src.GetWidth(), y2 - y1 + 1, 1, bits, src.GetResolutionX(), src.GetResolutionY(),
                true, true, true) ||
        !CopyPalette(src) || !src.LockRaster()) {
        return false;
    }
    const bool copied = CopyRows(src, y1, y2, 0);
    src.UnlockRaster();
    return copied;
}

}  // namespace qmtrace
