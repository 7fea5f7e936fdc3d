// The bitmap-bound compressed rasters: their stream is their owner's.
#include "BasicBitmap/colorraster/ColorRasterIO.h"

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/colorraster/ColorRasterTexts.h"
#include "foundation/ArrayEx.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

namespace {

constexpr const char* kTextNoOwner = kTextNoBitmapSet;

}  // namespace

bool CCompressRasterColorIO::Write(const void* data, UINT count) {
    return m_owner ? m_owner->WriteData(data, count) : ReportError(kTextNoOwner);
}

// A stream that ends early is short data: the bytes it did not deliver are not the raster's.
bool CCompressRasterColorIO::Read(void* data, UINT count) {
    // The owner is tested before the count, so even a read of zero bytes fails without an owner.
    if (!m_owner) return ReportError(kTextNoOwner);
    if (count == 0) return true;
    // The owner's Read returns the number of bytes delivered, not a success flag; anything but the
    // full count is a failure here. A request for 100 bytes that delivers 60 returns false, with
    // those 60 possibly already in the caller's buffer.
    const int64_t delivered = m_owner->Read(data, count);
    if (delivered == static_cast<int64_t>(count)) return true;
    // An error the owner has already recorded is kept, as it is more exact than the short-data
    // message.
    return IsErrorPending() ? false : ReportError(kTextShortData);
}

bool CCompressRasterColorIO::GetPosition(int64_t* position) {
    return m_owner ? m_owner->GetDataPosition(position) : ReportError(kTextNoOwner);
}

bool CCompressRasterColorIO::Seek(int64_t position) {
    return m_owner ? m_owner->SeekData(position) : ReportError(kTextNoOwner);
}

CCompressRasterColorOriginal::CCompressRasterColorOriginal() {
    rasterKind = RasterKind::Original;
    reductionX = 1;
    reductionY = -1;
}

CCompressRasterColorExtended::CCompressRasterColorExtended() {
    rasterKind = RasterKind::Extended;
    reductionX = kDefaultReduction;
    // With -1 the vertical reduction follows the horizontal one, so the default reduces by 4 in
    // both directions.
    reductionY = -1;
}

// The caller owns the raster through the base class pointer; the virtual destructor of the base
// lets it be deleted that way.
std::unique_ptr<CCompressRasterColorIO> CreateCompressRasterColorOriginal() {
    return NewObject<CCompressRasterColorOriginal>();
}

std::unique_ptr<CCompressRasterColorIO> CreateCompressRasterColorExtended() {
    return NewObject<CCompressRasterColorExtended>();
}

}  // namespace qmtrace
