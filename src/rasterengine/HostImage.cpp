/*
 * Checks a host's bitmap record and palette, and ties a raster's attached bitmap or opened state
 * to a C++ scope. CheckHostBitmap has to pass before IsEveryPixelInPalette, which reads the rows
 * without testing pointer or row length. CColorRasterScope runs as Open, MakeReference, Close; its
 * flags record what Open itself did, and Close undoes only that.
 */
#include "rasterengine/HostImage.h"

#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/mono/ColorToMonoPara.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "rasterengine/EngineTexts.h"

namespace qmtrace {

namespace {
constexpr char kTextUnsupportedBitmap[] = "このタイプのビットマップには、対応していません。";
}  // namespace

bool CheckHostBitmap(const BITMAP* bitmap) {
    if (!bitmap) return ReportError(kTextNullArgument);
    if (bitmap->bmWidth <= 0 || bitmap->bmHeight <= 0 || !bitmap->bmBits || bitmap->bmPlanes != 1) {
        return ReportError(kTextUnsupportedBitmap);
    }
    const int bits = bitmap->bmBitsPixel;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        return ReportError(kTextUnsupportedBitmap);
    }
    // 64-bit arithmetic keeps width times depth from overflowing. Ten 1-bit pixels need 10 bits: a
    // 1-byte row holds 8 and is refused, a 2-byte row holds 16 and passes.
    const int64_t rowBits = int64_t{bitmap->bmWidth} * bits;
    if (int64_t{bitmap->bmWidthBytes} * 8 < rowBits) return ReportError(kTextUnsupportedBitmap);
    return true;
}

bool IsEveryPixelInPalette(const BITMAP& bitmap, const ::RASTER_COLOR_TO_MONO_PARA& para) {
    const int bits = bitmap.bmBitsPixel;
    // A palette of 16 entries at 4 bits, or 256 at 8, covers every possible index, so the scan is
    // skipped.
    if ((bits != 4 && bits != 8) || !para.cm_Palette || para.cm_PaletteCount <= 0 ||
        para.cm_PaletteCount >= (1 << bits)) {
        return true;
    }
    const auto* rows = static_cast<const BYTE*>(bitmap.bmBits);
    for (int y = 0; y < bitmap.bmHeight; ++y) {
        const BYTE* row = rows + static_cast<int64_t>(y) * bitmap.bmWidthBytes;
        for (int x = 0; x < bitmap.bmWidth; ++x) {
            if (GetIndexedPixel(row, x, bits) >= para.cm_PaletteCount) return false;
        }
    }
    return true;
}

bool SetRasterColorToMono(CCompressRasterMono& raster, const ::RASTER_COLOR_TO_MONO_PARA& para) {
    return raster.SetColorToMonoPara(&para);
}

CAttachGuard::CAttachGuard(CCompressRasterMono& raster, const BITMAP* bitmap)
    : m_raster(raster), m_handle(raster.Attach(bitmap, 0, 0, true)) {}

CAttachGuard::~CAttachGuard() {
    if (!m_handle) return;
    CErrorStateGuard keep;
    m_raster.Detach(m_handle);
}

// A raster that already has a bitmap leaves m_opened false, so Close will not close it. The flag
// is set before the row table is made, so a failure there still gets the raster closed.
bool CColorRasterScope::Open() {
    if (m_raster->HasBitmap()) return true;
    if (!m_raster->Open(0, -1, -1)) return false;
    m_opened = true;
    if (!m_raster->HasRowPointerTable()) {
        if (!m_raster->CreateRowTable()) return false;
        m_rowTable = true;
    }
    return true;
}

void CColorRasterScope::MakeReference(CImageReference& reference) const {
    int width = m_raster->GetWidth();
    int height = m_raster->GetHeight();
    if (const CRasterBitmapS* bitmap = m_raster->GetBitmap()) {
        width = bitmap->GetBitmapRecord().bmWidth;
        height = bitmap->GetBitmapRecord().bmHeight;
    }
    reference.SetRaster(m_raster, 0, 0, width - 1, height - 1);
}

// Both flags are cleared here, so the destructor's Close(false) does nothing after an explicit
// Close.
bool CColorRasterScope::Close(bool ok) {
    if (m_rowTable) {
        m_raster->FreeRowTable();
        m_rowTable = false;
    }
    if (!m_opened) return ok;
    m_opened = false;
    if (ok) return m_raster->Close(true, false);
    m_raster->CloseOnError(false);
    return false;
}

}  // namespace qmtrace
