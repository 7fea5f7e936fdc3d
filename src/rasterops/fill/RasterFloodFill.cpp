/*
 * Binds the fill to an image by using the clip rectangle as its window and handing out addresses
 * inside the pixel memory, so that flipped bits change the image itself.
 */
#include "rasterops/fill/RasterFloodFill.h"

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/CompressRasterMono.h"

namespace qmtrace {

void CRasterFloodFill::GetWindowBounds(RECT& window) {
    window = GetClip();
}

bool CRasterFloodFill::IsInverted() {
    return GetImageReference().IsInverted();
}

BYTE* CRasterFloodFill::GetRowAddress(int y) {
    // Only the row is in question, so the clip's left edge stands in for x; a row outside the clip
    // gives null.
    if (!IsInClip(GetClip().left, y)) return nullptr;
    switch (GetKind()) {
        case ImageKind::BitmapRecord: {
            const BITMAP& record = GetImageReference().GetBitmapRecord();
            return static_cast<BYTE*>(record.bmBits) +
                   static_cast<int64_t>(record.bmWidthBytes) * y;
        }
        case ImageKind::Raster: {
            CCompressRasterMono* raster = GetRaster();
            // Only the rows of an edit can be written in place.
            if (!raster || !raster->GetRowPointer(y, nullptr)) return nullptr;
            return raster->GetRowTableRow(y);
        }
        case ImageKind::Bitmap: return GetBitmap() ? GetBitmap()->GetRowAddress(y) : nullptr;
        default: return nullptr;
    }
}

}  // namespace qmtrace
