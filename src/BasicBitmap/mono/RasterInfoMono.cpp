// The description of a compressed raster: a colour raster answers with its bitmap's, a
// monochrome one describes its run-length rows.
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/RasterInfo.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

// For a monochrome raster only the first entry is filled and the second is marked absent.
bool CCompressRasterMono::GetInfo(RASTER_BITMAP_INFO pair[2], bool load) {
    if (m_bitmap) return m_bitmap->GetInfo(pair, load);
    RASTER_BITMAP_INFO& info = pair[0];
    info.present = 1;
    info.height = m_height;
    info.width = m_width;
    info.resolutionX = m_resolutionX;
    info.resolutionY = m_resolutionY;
    // Rows count in whole bytes, and the product is formed in 64 bits: 100 by 50 pixels give 13 *
    // 50 = 650 bytes.
    info.imageBytes = info.rasterBytes = int64_t{m_height} * ((int64_t{m_width} + 7) / 8);
    info.bits = 1;
    info.rowsIndependent = info.fastRowAccess = 1;
    info.keptBits[0] = info.keptBits[1] = info.keptBits[2] = 1;
    info.processFlags = 1;
    info.typeCode = kRasterTypeMono;
    info.shortTypeName = info.longTypeName = "ﾓﾉｸﾛ";
    info.compressionType = kCompressionMonoRuns;
    info.compressionName = "ﾓﾉｸﾛ 圧縮";
    // The statistics are gathered only while no coded size is kept in the record, and their
    // failure fails the call.
    if (!IsCodedSizeKept(info)) {
        RasterCompressInfo statistics;
        if (!GetCompressInfo(&statistics, false)) return false;
        const double whole = double(info.imageBytes);
        // An image of 0 bytes gets the ratio 0 instead of a division by zero.
        const double ratio = whole > 0 ? statistics.totalBytes / whole : 0.0;
        SetCodedSize(&info, statistics.totalBytes, ratio, ratio);
    }
    info.storageCode = m_storePlace == StorePlace::WorkFile ? kStorageFile : kStorageMemory;
    info.storageName = GetStorageName(info.storageCode);
    info.storageFileName = m_name.c_str();
    info.reductionFactor = 1;
    pair[1].present = 0;
    return true;
}

// Returns null on failure and resets the error, so a caller that only wants a text has nothing
// pending to handle.
const char* CCompressRasterMono::GetInfoText(bool load) {
    RASTER_BITMAP_INFO pair[2];
    InitRasterInfoPair(pair);
    if (!GetInfo(pair, load)) {
        ResetError();
        return nullptr;
    }
    return GetRasterInfoText(pair);
}

}  // namespace qmtrace
