// The members of the bitmap that reach its compressed colour rasters: the row service, the
// choice of the active raster and of the raster a display draws from, the locking of their
// storage, and their release.
#include <algorithm>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/BitmapTexts.h"
#include "BasicBitmap/colorraster/CompressRasterColor.h"
#include "foundation/ErrorRecord.h"
#include "foundation/io/WorkFile.h"

namespace qmtrace {

namespace {

// These methods share one choice, m_settings.selector, which GetActiveRaster turns into a raster.
// Row reading, size queries and storage locking go through that raster, and without one the size
// queries fall back to the bitmap's own values. SelectRaster changes the choice and adjusts the
// bitmap's depth, row length and pixel format with it. SelectRasterForDisplay leaves the choice
// alone and only maps a rectangle into the extended raster when that raster suits the view.
constexpr char kTextFileReferenced[] =
    "指定されたファイルは、参照用ファイルとして開いていますので、指定することはできません。";
constexpr int kRasterRowAlignment = 2;

// Returns the stored factor unchecked; a caller that divides by it has to raise it to at least 1,
// as SelectRasterForDisplay does.
int VerticalReduction(const CCompressRasterColor& raster) {
    return raster.reductionY == -1 ? raster.reductionX : raster.reductionY;
}

// A rectangle edge of the full image in the extended raster.
struct MappedSpan {
    int first;
    int size;
};

// Maps the first and last pixel, not the size, so partly covered reduced pixels are included. With
// reduction 4, 1000 pixels reduced to 250 and a span of 50 from 100, pixels 100 to 149 become 25
// to 37, a size of 13. The reduction must not be 0.
MappedSpan MapSpan(int first, int size, int imageSize, int reducedSize, int reduction) {
    const int last = reducedSize - 1;
    const int end = first + size - 1;
    // For a reduced size of 0, last is -1; raising the upper bound to 0 keeps std::clamp's bounds
    // in order.
    const int mappedFirst = std::clamp(first / reduction, 0, std::max(last, 0));
    const int mappedEnd =
        std::clamp(end == imageSize - 1 ? last : end / reduction, 0, std::max(last, 0));
    return {mappedFirst, mappedEnd - mappedFirst + 1};
}

}  // namespace

// Original falls back to the extended raster when there is no original, but Extended has no
// fallback. A non-null result therefore does not tell which raster it is.
CCompressRasterColor* CBitmapS::GetActiveRaster() const {
    switch (m_settings.selector) {
        case RasterSelector::Original:
            return m_originalRaster ? m_originalRaster : m_extendedRaster;
        case RasterSelector::Extended: return m_extendedRaster;
        default: return nullptr;
    }
}

// The raster decodes at the bitmap's current depth: 8 for palette rasters, the decoded
// full-colour depth otherwise.
BYTE* CBitmapS::GetRow(int y) {
    CCompressRasterColor* raster = GetActiveRaster();
    if (!raster) return nullptr;
    CODED_ROW_RECORD* record = raster->GetRowRecord(y, true);
    if (!record) return nullptr;
    BYTE* row = raster->DecodeRow(y, record, m_bitmap.bmBitsPixel, nullptr, -1);
    // A decoding error may leave a pointer to a partly decoded row, so the pending error decides
    // the result.
    return IsErrorPending() ? nullptr : row;
}

int CBitmapS::GetEffectiveBits() const {
    const CCompressRasterColor* raster = GetActiveRaster();
    return raster ? raster->sampleBits : 8;
}

int CBitmapS::GetRasterWidth() const {
    const CCompressRasterColor* raster = GetActiveRaster();
    return raster ? raster->width : m_bitmap.bmWidth;
}

int CBitmapS::GetRasterHeight() const {
    const CCompressRasterColor* raster = GetActiveRaster();
    return raster ? raster->height : m_bitmap.bmHeight;
}

// Gives the extended raster's factor even while the original is active; 1 means that no raster is
// active or no extended one exists.
int CBitmapS::GetReductionX() const {
    if (!GetActiveRaster() || !m_extendedRaster) return 1;
    return m_extendedRaster->reductionX;
}

int CBitmapS::GetReductionY() const {
    if (!GetActiveRaster() || !m_extendedRaster) return 1;
    return VerticalReduction(*m_extendedRaster);
}

// Making a raster active changes the bitmap's nominal depth to the depth its rows decode at.
RasterSelector CBitmapS::SelectRaster(RasterSelector selector) {
    const bool exists =
        (selector == RasterSelector::Original && (m_originalRaster || m_extendedRaster)) ||
        (selector == RasterSelector::Extended && m_extendedRaster);
    // Nothing has been changed at this point, so a refused selector leaves the bitmap as it was.
    // Past it, GetActiveRaster cannot return null.
    if (!exists) {
        ReportError(kTextCannotChangeDepth);
        return RasterSelector::None;
    }
    const RasterSelector previous = m_settings.selector;
    m_settings.selector = selector;
    const CCompressRasterColor* raster = GetActiveRaster();
    const int bits =
        raster->colorType == RasterColorType::Colors256 ? 8 : m_settings.decodedFullColorBits;
    m_bitmap.bmBitsPixel = static_cast<WORD>(bits);
    m_bitmap.bmWidthBytes = static_cast<int32_t>(
        CalcRowBytes(m_bitmap.bmPlanes, bits, m_bitmap.bmWidth, kRasterRowAlignment));
    m_pixelFormat = qmtrace::GetPixelFormat(m_bitmap);
    // The caller can pass this back to restore the earlier choice, unless it is None, which is
    // refused.
    return previous;
}

bool CBitmapS::SelectRasterForDisplay(int* outX, int* outY, int* outW, int* outH, int viewWidth,
                                      int viewHeight, int x, int y, int w, int h,
                                      const RASTER_CONVERT_PARA* settings) {
    const auto give = [&](int gx, int gy, int gw, int gh) {
        if (outX) *outX = gx;
        if (outY) *outY = gy;
        if (outW) *outW = gw;
        if (outH) *outH = gh;
    };
    // The outputs start as the unmapped rectangle, so after a false return they still fit the
    // original raster.
    give(x, y, w, h);
    if (!m_settings.allowExtendedDisplay || !m_extendedRaster || viewWidth <= 0 ||
        viewHeight <= 0) {
        return false;
    }
    const RASTER_CONVERT_PARA& display = settings ? *settings : GetDefaultConvertPara();
    // Image pixels per view pixel on the less reduced axis: 4000 x 3000 shown in 800 x 600 gives
    // 5.
    const double ratio =
        std::min(static_cast<double>(w) / viewWidth, static_cast<double>(h) / viewHeight);
    const CCompressRasterColor& extended = *m_extendedRaster;
    const int reductionX = std::max<int>(extended.reductionX, 1);
    const int reductionY = std::max(VerticalReduction(extended), 1);
    const double threshold =
        display.reductionAsDisplayThreshold ? reductionX : display.displayThresholdRatio;
    // With a threshold of 4, a ratio of 5 uses the extended raster and a ratio of exactly 4 keeps
    // the original. Without an original the ratio does not matter.
    if (!(ratio > threshold) && m_originalRaster) return false;

    const MappedSpan across = MapSpan(x, w, m_bitmap.bmWidth, extended.width, reductionX);
    const MappedSpan down = MapSpan(y, h, m_bitmap.bmHeight, extended.height, reductionY);
    give(across.first, down.first, across.size, down.size);
    return true;
}

// No active raster counts as success. UnlockRaster looks up the active raster again, so the
// selector must not change between the two calls.
bool CBitmapS::LockRaster() {
    CCompressRasterColor* raster = GetActiveRaster();
    return !raster || raster->OpenStorageFile(this);
}

void CBitmapS::UnlockRaster() {
    if (CCompressRasterColor* raster = GetActiveRaster()) raster->CloseStorageFile();
}

void CBitmapS::ReleaseOriginalRaster() {
    // The pointer is cleared even when the raster belongs to someone else; only the deletion
    // depends on ownership.
    if (m_ownsOriginal) delete m_originalRaster;
    m_originalRaster = nullptr;
}

void CBitmapS::ReleaseExtendedRaster() {
    if (m_ownsExtended) delete m_extendedRaster;
    m_extendedRaster = nullptr;
}

void CBitmapS::ReleaseRasters() {
    ReleaseOriginalRaster();
    ReleaseExtendedRaster();
}

// A palette bitmap whose original raster was only located in its file gets its colour table from
// that raster's data section.
bool CBitmapS::EnsureRasterData(bool skip) {
    // True also means that there was nothing to fetch; only a failed load gives false.
    if (skip || !m_originalRaster || m_paletteCount > 0) return true;
    if (m_bitmap.bmBitsPixel != 4 && m_bitmap.bmBitsPixel != 8) return true;
    return m_originalRaster->LoadDeferredData(this);
}

void CBitmapS::ClearProcessFlags() {
    if (m_originalRaster) m_originalRaster->statusFlags = 0;
}

void CBitmapS::AddProcessFlags(UINT bits) {
    if (m_originalRaster) m_originalRaster->statusFlags |= bits;
}

void CBitmapS::SetRasterResolutions() {
    for (CCompressRasterColor* raster : {m_originalRaster, m_extendedRaster}) {
        if (!raster) continue;
        raster->resolutionX = m_drawInfo.resolutionX;
        raster->resolutionY = m_drawInfo.resolutionY;
    }
}

bool CBitmapS::CheckFileNotReferenced(const char* fileName) const {
    const CCompressRasterColor* raster = GetActiveRaster();
    if (!raster || !fileName || !raster->IsFileBacked()) return true;
    // Only the active raster's file is compared. A match reports the error, and ReportError's
    // result becomes the refusal.
    return !IsSameFile(fileName, raster->rasterFileName) || ReportError(kTextFileReferenced);
}

}  // namespace qmtrace
