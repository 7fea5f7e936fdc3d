/*
 * Records which image a raster worker is to use, with its clip rectangle and invert flag, and
 * answers the engines' questions about it. Each setter stores a kind together with that kind's
 * pointer or record, and the later questions branch on the kind. Rasters and bitmaps meet in one
 * helper that finds the CBitmapS behind either; where there is none, the questions fall back to
 * fixed answers, such as a reduction of 1.
 */
#include "BasicBitmap/access/ImageReference.h"

#include "BasicBitmap/access/RasterAccess.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

void CImageReference::SetBitmapRecord(const BITMAP* record, int x1, int y1, int x2, int y2,
                                      bool invert) {
    // The record is copied, so the caller's BITMAP may go away afterwards, but the pixels at
    // bmBits are not copied and must outlive the use of this reference. Pointers from an earlier
    // setter stay in place; m_kind tells which one counts.
    m_kind = ImageKind::BitmapRecord;
    m_record = *record;
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    m_invert = invert;
}

void CImageReference::SetBitmap(CBitmapS* bitmap, int x1, int y1, int x2, int y2, bool invert) {
    m_kind = ImageKind::Bitmap;
    m_bitmap = bitmap;
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    m_invert = invert;
}

void CImageReference::SetRaster(CCompressRasterMono* raster, int x1, int y1, int x2, int y2) {
    m_kind = ImageKind::Raster;
    m_raster = raster;
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    // A raster takes no invert argument, so a flag left by an earlier setter is cleared here.
    m_invert = false;
}

void CImageReference::SetWholeBitmap(CBitmapS* bitmap, bool invert) {
    // The far corner belongs to the image: a bitmap of 100 x 50 pixels gets 0, 0, 99, 49.
    SetBitmap(bitmap, 0, 0, bitmap->GetWidth() - 1, bitmap->GetHeight() - 1, invert);
}

void CImageReference::SetWholeRaster(CCompressRasterMono* raster) {
    // An attached colour bitmap decides the size, as it does in CRasterAccess::GetImageWidth;
    // otherwise the raster's own size counts.
    const CBitmapS* color = raster->GetBitmap();
    const int width = color ? color->GetWidth() : raster->GetWidth();
    const int height = color ? color->GetHeight() : raster->GetHeight();
    SetRaster(raster, 0, 0, width - 1, height - 1);
}

namespace {

// The colour bitmap of a raster reference, or the bitmap of a bitmap reference.
CBitmapS* ColorBitmapOf(const CImageReference& reference) {
    switch (reference.GetKind()) {
        case ImageKind::Raster:
            return reference.GetRaster() ? reference.GetRaster()->GetBitmap() : nullptr;
        case ImageKind::Bitmap: return reference.GetBitmap();
        default: return nullptr;
    }
}

}  // namespace

bool CImageReference::CheckMonochrome(const char* message) const {
    // These starting values let an image without a colour bitmap pass: a plain raster is one-bit
    // by itself, and a reference with no image passes too.
    int planes = 1;
    int bits = 1;
    switch (m_kind) {
        case ImageKind::BitmapRecord:
            planes = m_record.bmPlanes;
            bits = m_record.bmBitsPixel;
            break;
        case ImageKind::Raster:
        case ImageKind::Bitmap:
            if (const CBitmapS* bitmap = ColorBitmapOf(*this)) {
                planes = bitmap->GetPlanes();
                bits = bitmap->GetBitsPerPixel();
            }
            break;
        default: break;
    }
    if (planes != 1 || bits != 1) return ReportError(message ? message : "");
    return true;
}

int CImageReference::GetBitCount() const {
    switch (m_kind) {
        case ImageKind::BitmapRecord: return m_record.bmBitsPixel;
        case ImageKind::Raster: {
            const CBitmapS* bitmap = ColorBitmapOf(*this);
            return bitmap ? bitmap->GetBitsPerPixel() : 1;
        }
        case ImageKind::Bitmap: return m_bitmap ? m_bitmap->GetBitsPerPixel() : 0;
        default: return 0;
    }
}

int CImageReference::GetReductionX() const {
    const CBitmapS* bitmap = ColorBitmapOf(*this);
    return bitmap ? bitmap->GetReductionX() : 1;
}

int CImageReference::GetReductionY() const {
    const CBitmapS* bitmap = ColorBitmapOf(*this);
    return bitmap ? bitmap->GetReductionY() : 1;
}

bool CImageReference::SelectRaster(bool extended) const {
    // The switch changes the bitmap itself, so whoever shares the bitmap sees it. A caller can put
    // the old state back by passing the returned value to a second call.
    CBitmapS* bitmap = ColorBitmapOf(*this);
    if (!bitmap) return false;
    const RasterSelector previous =
        bitmap->SelectRaster(extended ? RasterSelector::Extended : RasterSelector::Original);
    return previous == RasterSelector::Extended;
}

bool CImageReference::SelectRasterForDisplay(int* outX, int* outY, int* outW, int* outH,
                                             int viewWidth, int viewHeight, int x, int y, int w,
                                             int h, const RASTER_CONVERT_PARA* settings) const {
    // The outputs start as the source rectangle, so that a false for want of a bitmap still leaves
    // a rectangle to draw.
    if (outX) *outX = x;
    if (outY) *outY = y;
    if (outW) *outW = w;
    if (outH) *outH = h;
    CBitmapS* bitmap = ColorBitmapOf(*this);
    if (!bitmap) return false;
    return bitmap->SelectRasterForDisplay(outX, outY, outW, outH, viewWidth, viewHeight, x, y, w, h,
                                          settings);
}

bool CImageReference::LockRaster() const {
    // A record or a plain raster has nothing to lock and succeeds at once; a reference without an
    // image fails. UnlockRaster likewise does nothing where no bitmap is found.
    switch (m_kind) {
        case ImageKind::BitmapRecord: return true;
        case ImageKind::Raster:
        case ImageKind::Bitmap: {
            CBitmapS* bitmap = ColorBitmapOf(*this);
            return !bitmap || bitmap->LockRaster();
        }
        default: return false;
    }
}

void CImageReference::UnlockRaster() const {
    if (CBitmapS* bitmap = ColorBitmapOf(*this)) bitmap->UnlockRaster();
}

bool CImageReference::HasExtendedRaster() const {
    const CBitmapS* bitmap = ColorBitmapOf(*this);
    return bitmap && bitmap->HasExtendedRaster();
}

}  // namespace qmtrace
