// The description of a bitmap or raster that callers and people read: size, resolution, type,
// and for each compressed raster its compression, codec, kept bits, coded size and storage. A
// pair describes the original and the extended raster, in that order.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace qmtrace {

class CBitmapS;
class CCompressRasterColor;

inline constexpr int32_t kInfoNoValue = -2;
// Set by the caller in the coded size and both ratios: leave them, and do not measure.
inline constexpr int32_t kInfoKeep = -1;

enum RasterTypeCode : int32_t {
    kRasterTypeUnknown = 100,
    kRasterTypeMono = 101,
    kRasterType256 = 102,
    kRasterType16 = 103,
    kRasterTypeFullColor = 104,
};

enum RasterCompressionType : int32_t {
    kCompressionNone = 1,
    kCompressionMonoRuns = 10,
};

enum RasterStorageCode : int32_t {
    kStorageMemory = 0,
    kStorageFile = 1,
    kStorageNotSet = 2,
    kStorageMemoryAndFile = 4,
};

struct RASTER_BITMAP_INFO {
    int32_t present;
    int32_t height;
    int32_t width;
    int32_t resolutionX;  // dots per inch
    int32_t resolutionY;
    int64_t imageBytes;   // the whole image, uncompressed
    int64_t rasterBytes;  // this raster, uncompressed
    int32_t bits;         // per pixel; 32 counts as 24 for compressed rasters
    int32_t typeCode;     // RasterTypeCode, or a codec's own
    const char* shortTypeName;
    const char* longTypeName;
    int32_t rowsIndependent;  // each row is coded without the one before
    int32_t fastRowAccess;
    int32_t level;  // the compression level byte
    const char* levelName;
    int32_t keepLevel;        // 1: the level was set by hand
    int32_t compressionType;  // RasterCompressionType, or a codec's type code
    const char* compressionName;
    int32_t codecLevel;
    int32_t codecParameter4;
    int32_t codecMode;
    int32_t sepYInterval;  // rows between restarts of a row-dependent codec; -1 none
    int32_t keptBits[3];   // red, green, blue
    int32_t processFlags;  // 2: colours reduced by error diffusion
    int64_t codedBytes;
    double imageRatio;    // coded size / imageBytes
    double rasterRatio;   // coded size / rasterBytes
    int32_t storageCode;  // RasterStorageCode
    const char* storageName;
    const char* storageFileName;
    int32_t reductionFactor;
};

void InitRasterInfo(RASTER_BITMAP_INFO* info);
void InitRasterInfoPair(RASTER_BITMAP_INFO pair[2]);
const char* GetStorageName(int storageCode);

// The report of a pair, in a process-wide text that each call refills.
const char* GetRasterInfoText(const RASTER_BITMAP_INFO pair[2]);

// The record of one compressed raster of `owner`; with `load` its deferred data are read first.
bool FillRasterInfo(CCompressRasterColor& raster, RASTER_BITMAP_INFO* info, bool load,
                    CBitmapS* owner);

// Whether the caller asked that the coded size and the ratios be left as they are.
bool IsCodedSizeKept(const RASTER_BITMAP_INFO& info);
// Sets the coded size and both ratios, each unless the caller preset it to -1.
void SetCodedSize(RASTER_BITMAP_INFO* info, int64_t coded, double imageRatio, double rasterRatio);

}  // namespace qmtrace
