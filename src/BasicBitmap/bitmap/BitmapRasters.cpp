// The members of the bitmap that reach its compressed colour rasters. The codec that builds
// such rasters is not part of this build yet, so no bitmap holds one and every member answers as
// for a bitmap without them.
#include "BasicBitmap/bitmap/BitmapS.h"

namespace qmtrace {

namespace {

constexpr char kTextCannotChangeDepth[] =
    "この形式のビットマップは、１ピクセル当たりのビット数を、変更できません。";

}  // namespace

CCompressRasterColor* CBitmapS::GetActiveRaster() const {
    switch (m_settings.selector) {
        case RasterSelector::Original:
            return m_originalRaster ? m_originalRaster : m_extendedRaster;
        case RasterSelector::Extended: return m_extendedRaster;
        default: return nullptr;
    }
}

BYTE* CBitmapS::GetRow(int /*y*/) {
    return nullptr;
}

int CBitmapS::GetEffectiveBits() const {
    return 8;
}

int CBitmapS::GetRasterWidth() const {
    return m_bitmap.bmWidth;
}

int CBitmapS::GetRasterHeight() const {
    return m_bitmap.bmHeight;
}

int CBitmapS::GetReductionX() const {
    return 1;
}

int CBitmapS::GetReductionY() const {
    return 1;
}

RasterSelector CBitmapS::SelectRaster(RasterSelector selector) {
    const bool exists =
        (selector == RasterSelector::Original && (m_originalRaster || m_extendedRaster)) ||
        (selector == RasterSelector::Extended && m_extendedRaster);
    if (!exists) {
        ReportError(kTextCannotChangeDepth);
        return RasterSelector::None;
    }
    const RasterSelector previous = m_settings.selector;
    m_settings.selector = selector;
    return previous;
}

bool CBitmapS::SelectRasterForDisplay(int* outX, int* outY, int* outW, int* outH, int /*viewWidth*/,
                                      int /*viewHeight*/, int x, int y, int w, int h,
                                      const RASTER_CONVERT_PARA* /*settings*/) {
    if (outX) *outX = x;
    if (outY) *outY = y;
    if (outW) *outW = w;
    if (outH) *outH = h;
    return false;
}

bool CBitmapS::LockRaster() {
    return true;
}

void CBitmapS::UnlockRaster() {}

void CBitmapS::ReleaseOriginalRaster() {
    m_originalRaster = nullptr;
}

void CBitmapS::ReleaseExtendedRaster() {
    m_extendedRaster = nullptr;
}

void CBitmapS::ReleaseRasters() {
    ReleaseOriginalRaster();
    ReleaseExtendedRaster();
}

bool CBitmapS::EnsureRasterData(bool /*skip*/) {
    return true;
}

void CBitmapS::ClearProcessFlags() {}

void CBitmapS::AddProcessFlags(UINT /*bits*/) {}

void CBitmapS::SetRasterResolutions() {}

bool CBitmapS::CheckFileNotReferenced(const char* /*fileName*/) const {
    return true;
}

}  // namespace qmtrace
