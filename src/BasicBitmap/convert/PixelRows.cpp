/*
 * Reaches pixels, colour tables and sample depth through one image reference by switching on the
 * kind it holds. An absent image or an unhandled kind falls back to null, to 8 bits or to an empty
 * palette, so callers test the result and not the kind. CopyRowPixels stands apart and works on
 * two plain rows.
 */
#include "BasicBitmap/convert/PixelRows.h"

#include <cstring>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

BYTE* LocateImageRow(const CImageReference& image, int y) {
    switch (image.GetKind()) {
        case ImageKind::BitmapRecord: {
            const BITMAP& record = image.GetBitmapRecord();
            if (!record.bmBits || y < 0 || y >= record.bmHeight) return nullptr;
            // The row number is widened before the multiply, so row 50,000 of 60,000-byte rows
            // gives offset 3,000,000,000 without int overflow.
            return static_cast<BYTE*>(record.bmBits) +
                   static_cast<int64_t>(y) * record.bmWidthBytes;
        }
        case ImageKind::Raster: {
            CCompressRasterMono* raster = image.GetRaster();
            if (!raster) return nullptr;
            if (raster->GetBitmap()) return raster->GetBitmapLine(y);
            // The table is asked first. Without an entry, GetRowPointer runs and only its success
            // is used; the address returned comes from the table again.
            if (BYTE* row = raster->GetRowTableRow(y)) return row;
            if (!raster->GetRowPointer(y, nullptr)) return nullptr;
            return raster->GetRowTableRow(y);
        }
        case ImageKind::Bitmap: {
            CBitmapS* bitmap = image.GetBitmap();
            if (!bitmap || y < 0 || y >= bitmap->GetHeight()) return nullptr;
            return bitmap->GetRowAddress(y);
        }
        default: return nullptr;
    }
}

CBitmapS* GetImageColorBitmap(const CImageReference& image) {
    switch (image.GetKind()) {
        case ImageKind::Raster: return image.GetRaster() ? image.GetRaster()->GetBitmap() : nullptr;
        case ImageKind::Bitmap: return image.GetBitmap();
        default: return nullptr;
    }
}

int GetImageEffectiveBits(const CImageReference& image) {
    switch (image.GetKind()) {
        case ImageKind::Raster:
            return image.GetRaster() ? image.GetRaster()->GetEffectiveBits() : 8;
        case ImageKind::Bitmap:
            return image.GetBitmap() ? image.GetBitmap()->GetEffectiveBits() : 8;
        default: return 8;
    }
}

bool GetImagePalette(const CImageReference& image, int* count, const CColorEntry** colors) {
    *count = 0;
    *colors = nullptr;
    switch (image.GetKind()) {
        case ImageKind::Raster:
            if (const CCompressRasterMono* raster = image.GetRaster()) {
                *count = raster->GetPaletteCount();
                *colors = raster->GetPaletteColors();
            }
            break;
        case ImageKind::Bitmap:
            if (CBitmapS* bitmap = image.GetBitmap()) {
                // This has to succeed before the count and colours are read; on failure both
                // outputs stay 0 and null.
                if (!bitmap->EnsureRasterData()) return false;
                *count = bitmap->GetPaletteCount();
                *colors = bitmap->GetPaletteColors();
            }
            break;
        default: break;
    }
    if (!*colors) *count = 0;
    // A missing table is not a failure: the result depends on the error record alone.
    return !IsErrorPending();
}

// Both pointers are row starts, and pixels keep their position x in the destination.
void CopyRowPixels(BYTE* dst, const BYTE* src, int bits, int x1, int count) {
    if (count <= 0) return;
    // Whole-byte pixels go in one block: at 24 bits, x1 = 2 and count = 3 copy bytes 6 to 14.
    if (bits % 8 == 0) {
        const int64_t bytes = bits / 8;
        std::memcpy(dst + x1 * bytes, src + x1 * bytes, static_cast<size_t>(count * bytes));
        return;
    }
    for (int x = x1; x < x1 + count; ++x) {
        const int64_t first = static_cast<int64_t>(x) * bits;
        for (int64_t bit = first; bit < first + bits; ++bit) {
            // Neighbouring pixels may share a byte, so only masked bits change: at 4 bits, x = 1
            // replaces the low half of byte 0 and keeps the high half.
            const BYTE mask = static_cast<BYTE>(0x80 >> (bit % 8));
            dst[bit / 8] = static_cast<BYTE>((dst[bit / 8] & ~mask) | (src[bit / 8] & mask));
        }
    }
}

}  // namespace qmtrace
