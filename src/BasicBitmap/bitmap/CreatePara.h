// The records that decide whether and how a bitmap keeps its pixels compressed: the codec block
// of each compressed raster, their storage, the creation record that holds both, the save, load
// and storage-change records, and the record of the pixel-conversion engine whose defaults are
// also the display settings.
#pragma once

#include <array>
#include <cstdint>

#include "platform/Types.h"

namespace qmtrace {

class CBitmapS;
struct RASTER_BITMAP_INFO;

// Supplies source row y of a coding pass in place of the bitmap's rows; true when *row was set.
using RasterRowSource = BOOL (*)(int pass, int y, BYTE** row, void* context);

// Compression levels of a codec block.
enum class CompressionLevel : BYTE {
    Manual = 0,  // detailed settings
    FastDisplay = 129,
    Intermediate1 = 130,
    Intermediate2 = 131,
    Intermediate3 = 132,
    High = 133,
    Highest = 134,
};

// The full-colour codecs of a codec block's mask: bit 16 names 201, up to bit 26 for 312.
inline constexpr int kFullColorCodecBits = 11;
inline constexpr std::array<int, kFullColorCodecBits> kFullColorCodecs = {
    201, 202, 203, 204, 205, 301, 302, 303, 310, 311, 312};
inline constexpr UINT kFullColorMaskFirstBit = 0x10000;
inline constexpr UINT kFullColorDefaultSet = 0x80000000;  // {201, 202, 303, 312}
inline constexpr UINT kPaletteMaskFirstBit = 0x100;       // 101, then 102 and 103

// The settings of one compressed raster. Each raster keeps a copy, saved byte for byte in its
// attribute block: see `WriteCodecPara`.
struct RASTER_CODEC_PARA {
    static constexpr int kSavedSize = 43;
    static constexpr BYTE kKeepLevelFlag = 0x40;  // in flags[2]

    BYTE level;
    BYTE flags[3];
    UINT fullColorMask;
    UINT paletteMask;
    BYTE keptBits;         // per channel
    BYTE cubeLevel;        // codec parameter 1
    WORD familyMask;       // codec parameter 2, the predictor families
    WORD defaultMode;      // codec parameter 3
    WORD options;          // codec parameter 4
    int32_t sepYInterval;  // rows between restarts of row-to-row codecs; -1 none
    int32_t ditherMode;    // 2: reduce full colour to the kept bits by error diffusion
    int32_t reserved28;
    BYTE uncompressedDepth;  // 12, 16, 20, 24 or 32; 0 none
    WORD reductionFactor;
    int32_t reserved35;
    int32_t reserved39;

    bool KeepsCubeLevel() const { return (flags[2] & kKeepLevelFlag) != 0; }
};

// Its saved form, little-endian and unpadded.
void WriteCodecPara(const RASTER_CODEC_PARA& para, BYTE out[RASTER_CODEC_PARA::kSavedSize]);
RASTER_CODEC_PARA ReadCodecPara(const BYTE in[RASTER_CODEC_PARA::kSavedSize]);

enum class RasterStorageKind : BYTE { Memory = 0, File = 1, MemoryAndFile = 4 };

struct RASTER_STORAGE_PARA {
    RasterStorageKind kind;
    const char* fileName;  // the storage file, or null
    int32_t loadOption;    // handed to the loader of that raster
};

// The settings that the colour operations carry with a creation record.
struct RASTER_PARA_SUB_BLOCK {
    int32_t word0;
    struct {
        int32_t words[3];
        double ratio;
        int32_t steps[4];
    } part;
    double halfRatio;
    int32_t word44;
};

// The rasters that a load from a file keeps.
enum class RasterLoadSelection : int32_t {
    All = 0,
    OriginalElseExtended = 1,
    ExtendedElseOriginal = 2,
    OriginalOnly = 3,
    ExtendedOnly = 4,
};

struct RASTER_LOAD_BLOCK {
    int32_t words[7];
    int32_t loadRows;     // keep this raster's rows
    int32_t storageWord;  // the storage block's load option
};

struct RASTER_LOAD_PARA {
    RASTER_LOAD_BLOCK original;
    RASTER_LOAD_BLOCK extended;
};

// Called with (is the original, the raster's information, callback data) when a raster is built.
using RasterBuiltCallback = int (*)(BOOL original, const RASTER_BITMAP_INFO* info, void* data);

struct RASTER_BITMAP_CREATE_PARA {
    RASTER_CODEC_PARA original;
    RASTER_CODEC_PARA extended;
    RASTER_STORAGE_PARA originalStorage;
    RASTER_STORAGE_PARA extendedStorage;
    int32_t buildExtended;
    RasterLoadSelection rastersToLoad;
    int32_t buildWhileReading;
    RasterBuiltCallback rasterBuilt;  // null: none
    void* callbackData;
    int32_t reserved124;
    RASTER_PARA_SUB_BLOCK subBlock;
    int32_t word180;
    int32_t word184;
    // How a compressed monochrome raster is loaded from its file.
    int32_t firstRow;   // -1: the first
    int32_t lastRow;    // -1: the last
    int32_t oneBuffer;  // 0
    COLORREF color;
    int32_t loadRowData;                  // 1
    const RASTER_LOAD_PARA* loadOptions;  // null: the defaults
    int32_t word212;
};

struct RASTER_SAVE_PARA {
    int32_t saveOriginal;
    int32_t saveExtended;
    const int32_t* dataOptions;  // two words, original then extended; null: 1 and 1
};

struct RASTER_STORAGE_CHANGE_PARA {
    static constexpr int32_t kKeepKind = 3;
    int32_t freshWorkFile;
    int32_t originalKind;
    int32_t extendedKind;
};

// The record of the pixel-conversion engine. Words are numbered from 0 as 32-bit words.
struct RASTER_CONVERT_PARA {
    struct BackgroundBox {
        int32_t word;
        BYTE byte2High, byte2Low;  // the bounds of pixel byte 2
        BYTE byte1High, byte1Low;
        BYTE byte0High, byte0Low;
        BYTE pad[2];
    };

    int32_t word0;
    int32_t word1;
    double double2;
    double double4;
    int32_t mode;  // word 6: bits 0-1 the resampling method (2 area averaging), bit 9 darkest
    int32_t word7;
    double double8;
    double double10;
    double midTone;                   // words 12-13
    double blackLevel;                // words 14-15
    int32_t originalSamplingDensity;  // word 16
    int32_t extendedSamplingDensity;  // word 17
    int32_t word18;
    int32_t reductionAsDisplayThreshold;  // word 19
    double displayThresholdRatio;         // words 20-21
    int32_t inputChannelBits;             // word 22
    int32_t outputChannelBits;            // word 23
    int32_t word24;
    int32_t word25;
    double double26;
    double double28;
    double halfRatio;  // words 30-31
    int32_t words32[4];
    int32_t backgroundExclusion;  // word 36
    int32_t coverage;             // word 37
    int32_t words38[3];
    int32_t verticalFlip;               // word 41
    BackgroundBox background;           // words 42-45
    int32_t columnWindow;               // word 46
    const void* originalColumnWindows;  // word 47
    const void* extendedColumnWindows;  // word 48
};

// The default of the ratio fields of parameter records (0.5), also the least step value of the
// integer span kernels of the transforms.
double GetDefaultHalfRatio();

// The default of kind 0 is the original raster's, of kind 1 the extended raster's.
void GetDefaultCodecPara(RASTER_CODEC_PARA* para, int kind);
void InitRasterParaSubBlock(RASTER_PARA_SUB_BLOCK* block);
void GetDefaultCreatePara(RASTER_BITMAP_CREATE_PARA* para);
void GetDefaultLoadPara(RASTER_LOAD_PARA* para);
void GetDefaultSaveOptions(int32_t options[2]);
void GetDefaultStorageChangePara(RASTER_STORAGE_CHANGE_PARA* para);
void InitRasterConvertPara(RASTER_CONVERT_PARA* para);
void ClearCreateParaStorage(RASTER_BITMAP_CREATE_PARA* para);

void GetDefaultSavePara(RASTER_SAVE_PARA* para);
// The save record of a monochrome raster, from its colour bitmap (null when it has none).
void GetDefaultSaveParaForRaster(RASTER_SAVE_PARA* para, const CBitmapS* colorBitmap);

// The process-wide conversion record with the defaults: the default display settings.
const RASTER_CONVERT_PARA& GetDefaultConvertPara();
// The process-wide default creation record.
const RASTER_BITMAP_CREATE_PARA& GetDefaultBitmapCreatePara();

// Fills a codec block from its automatic level for an image of `size` uncompressed bytes
// (-1 unknown). `original` tells the original raster's block from the extended one's.
bool ApplyAutoLevels(RASTER_CODEC_PARA* block, bool original, int64_t size);
// The size rules alone.
bool ApplyAutoLevelSizeRules(RASTER_CODEC_PARA* block, int64_t size);

}  // namespace qmtrace
