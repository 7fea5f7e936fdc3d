/*
 * Fills the parameter records of a bitmap with their defaults, converts the codec block to and
 * from its 43 saved bytes, and turns an automatic compression level into concrete codec settings.
 * The creation record takes one codec block for the original raster and one for the extended
 * raster. ApplyAutoLevels first writes the presets of the level, then hands the block to
 * ApplyAutoLevelSizeRules, which adjusts them to the weighed image size. The weighing reads the
 * reduction factor and the kept bits, so these must be set beforehand. The shared default records
 * are built once, on first use.
 */
#include "BasicBitmap/bitmap/CreatePara.h"

#include <algorithm>
#include <cstring>

#include "foundation/ErrorRecord.h"

namespace qmtrace {

namespace {

constexpr char kTextUndefinedAutoMode[] = "定義されていない自動モードです。";

RASTER_BITMAP_CREATE_PARA MakeDefaultCreatePara() {
    RASTER_BITMAP_CREATE_PARA para;
    GetDefaultCreatePara(&para);
    return para;
}

RASTER_CONVERT_PARA MakeDefaultConvertPara() {
    RASTER_CONVERT_PARA para;
    InitRasterConvertPara(&para);
    return para;
}

// The automatic levels have consecutive values, 129 to 134, so two comparisons cover them; Manual
// (0) and undefined values fall outside.
bool IsAutomatic(BYTE level) {
    return level >= static_cast<BYTE>(CompressionLevel::FastDisplay) &&
           level <= static_cast<BYTE>(CompressionLevel::Highest);
}

// The uncompressed size that the rules weigh: per square of the reduction, per kept bit.
int64_t WeighedSize(const RASTER_CODEC_PARA& block, int64_t size) {
    // A factor of 0 counts as 1, which keeps the division by the area from dividing by zero.
    const int64_t factor = block.reductionFactor > 0 ? block.reductionFactor : 1;
    const int64_t area = factor * factor;
    // Both divisions round to nearest. For 1,000,000 bytes, factor 4 and 5 kept bits, the area is
    // 16, the reduced size 62,500 and the result 312,504 / 8 = 39,063. With 8 kept bits the
    // reduced size comes back unchanged.
    const int64_t reduced = (size + area / 2) / area;
    return (reduced * block.keptBits + 4) / 8;
}

// The colour-cube level that the compression level allows at most.
bool CapCubeLevel(BYTE level, int* cap) {
    // Manual needs a cap too, because the size rules call this before they return for level 0. An
    // undefined level leaves *cap unset.
    switch (static_cast<CompressionLevel>(level)) {
        case CompressionLevel::Manual:
        case CompressionLevel::Intermediate3:
        case CompressionLevel::High:
        case CompressionLevel::Highest: *cap = 15; return true;
        case CompressionLevel::FastDisplay: *cap = 6; return true;
        case CompressionLevel::Intermediate1:
        case CompressionLevel::Intermediate2: *cap = 8; return true;
        default: return ReportError(kTextUndefinedAutoMode);
    }
}

// Advances the caller's pointer, so successive calls append fields: 0x12345678 in 4 bytes gives 78
// 56 34 12.
void PutLittleEndian(BYTE*& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *out++ = static_cast<BYTE>(value >> (8 * i));
}

uint64_t TakeLittleEndian(const BYTE*& in, int bytes) {
    uint64_t value = 0;
    // The byte is widened before the shift, so a high top byte cannot run into the sign bit of an
    // int.
    for (int i = 0; i < bytes; ++i) value |= uint64_t{*in++} << (8 * i);
    return value;
}

}  // namespace

// The order and widths here are the saved format and must match ReadCodecPara; the widths add up
// to 43. Fields go out one by one because the struct in memory can hold padding between its
// members.
void WriteCodecPara(const RASTER_CODEC_PARA& para, BYTE out[RASTER_CODEC_PARA::kSavedSize]) {
    BYTE* at = out;
    PutLittleEndian(at, para.level, 1);
    for (const BYTE flag : para.flags) PutLittleEndian(at, flag, 1);
    PutLittleEndian(at, para.fullColorMask, 4);
    PutLittleEndian(at, para.paletteMask, 4);
    PutLittleEndian(at, para.keptBits, 1);
    PutLittleEndian(at, para.cubeLevel, 1);
    PutLittleEndian(at, para.familyMask, 2);
    PutLittleEndian(at, para.defaultMode, 2);
    PutLittleEndian(at, para.options, 2);
    // A value of -1 is stored as FF FF FF FF and becomes -1 again through the int32_t cast in
    // ReadCodecPara.
    PutLittleEndian(at, static_cast<uint32_t>(para.sepYInterval), 4);
    PutLittleEndian(at, static_cast<uint32_t>(para.ditherMode), 4);
    PutLittleEndian(at, static_cast<uint32_t>(para.reserved28), 4);
    PutLittleEndian(at, para.uncompressedDepth, 1);
    PutLittleEndian(at, para.reductionFactor, 2);
    PutLittleEndian(at, static_cast<uint32_t>(para.reserved35), 4);
    PutLittleEndian(at, static_cast<uint32_t>(para.reserved39), 4);
}

RASTER_CODEC_PARA ReadCodecPara(const BYTE in[RASTER_CODEC_PARA::kSavedSize]) {
    const BYTE* at = in;
    // The record starts uninitialised, so each member must be assigned below. A new member needs a
    // line here, one in WriteCodecPara and a larger kSavedSize.
    RASTER_CODEC_PARA para;
    para.level = static_cast<BYTE>(TakeLittleEndian(at, 1));
    for (BYTE& flag : para.flags) flag = static_cast<BYTE>(TakeLittleEndian(at, 1));
    para.fullColorMask = static_cast<UINT>(TakeLittleEndian(at, 4));
    para.paletteMask = static_cast<UINT>(TakeLittleEndian(at, 4));
    para.keptBits = static_cast<BYTE>(TakeLittleEndian(at, 1));
    para.cubeLevel = static_cast<BYTE>(TakeLittleEndian(at, 1));
    para.familyMask = static_cast<WORD>(TakeLittleEndian(at, 2));
    para.defaultMode = static_cast<WORD>(TakeLittleEndian(at, 2));
    para.options = static_cast<WORD>(TakeLittleEndian(at, 2));
    para.sepYInterval = static_cast<int32_t>(TakeLittleEndian(at, 4));
    para.ditherMode = static_cast<int32_t>(TakeLittleEndian(at, 4));
    para.reserved28 = static_cast<int32_t>(TakeLittleEndian(at, 4));
    para.uncompressedDepth = static_cast<BYTE>(TakeLittleEndian(at, 1));
    para.reductionFactor = static_cast<WORD>(TakeLittleEndian(at, 2));
    para.reserved35 = static_cast<int32_t>(TakeLittleEndian(at, 4));
    para.reserved39 = static_cast<int32_t>(TakeLittleEndian(at, 4));
    return para;
}

// Any kind other than 1 gives the original raster's block. That block has level 0, so
// ApplyAutoLevels leaves it alone, while the extended block starts at FastDisplay and has its
// masks, families and options replaced there.
void GetDefaultCodecPara(RASTER_CODEC_PARA* para, int kind) {
    const bool extended = kind == 1;
    *para = {};
    para->level = extended ? static_cast<BYTE>(CompressionLevel::FastDisplay) : 0;
    para->fullColorMask = extended ? kFullColorMaskFirstBit : 0;
    para->paletteMask = 0;
    para->keptBits = 8;
    para->cubeLevel = extended ? 6 : 8;
    para->familyMask = 7;
    para->defaultMode = 200;
    para->options = 16;
    para->sepYInterval = 1000;
    para->ditherMode = 0;
    para->uncompressedDepth = 24;
    para->reductionFactor = extended ? 4 : 1;
}

double GetDefaultHalfRatio() {
    return 0.5;
}

void InitRasterParaSubBlock(RASTER_PARA_SUB_BLOCK* block) {
    *block = {};
    block->word0 = 256;
    block->part.ratio = 0.5;
    block->part.steps[0] = 1;
    block->part.steps[1] = 5;
    block->part.steps[2] = 10;
    block->part.steps[3] = 20;
    block->halfRatio = GetDefaultHalfRatio();
    block->word44 = 0x100000;
}

void GetDefaultCreatePara(RASTER_BITMAP_CREATE_PARA* para) {
    *para = {};
    // The clearing above already gives both storages kind Memory with no file name, and sets the
    // callback and load options to null; only values other than zero, or worth stating, follow.
    GetDefaultCodecPara(&para->original, 0);
    GetDefaultCodecPara(&para->extended, 1);
    para->buildExtended = 1;
    para->rastersToLoad = RasterLoadSelection::All;
    InitRasterParaSubBlock(&para->subBlock);
    para->firstRow = -1;
    para->lastRow = -1;
    para->oneBuffer = 0;
    para->color = 0xFFFFFF;
    para->loadRowData = 1;
}

void GetDefaultLoadPara(RASTER_LOAD_PARA* para) {
    const RASTER_LOAD_BLOCK block = {{0, 0, 1, 1, 0, 0, 0}, 1, 0};
    para->original = block;
    para->extended = block;
}

void GetDefaultSaveOptions(int32_t options[2]) {
    options[0] = 1;
    options[1] = 1;
}

// kKeepKind is 3, a value that RasterStorageKind does not use, so it cannot be mistaken for a real
// kind.
void GetDefaultStorageChangePara(RASTER_STORAGE_CHANGE_PARA* para) {
    *para = {1, RASTER_STORAGE_CHANGE_PARA::kKeepKind, RASTER_STORAGE_CHANGE_PARA::kKeepKind};
}

void InitRasterConvertPara(RASTER_CONVERT_PARA* para) {
    *para = {};
    para->word0 = 2;
    para->word1 = 1;
    para->double2 = 10.0;
    para->double4 = 3.0;
    para->double8 = 0.65;
    para->double10 = 0.0;
    para->midTone = 0.5;
    para->blackLevel = 0.0;
    para->originalSamplingDensity = 1;
    para->extendedSamplingDensity = 1;
    para->word18 = 1;
    para->reductionAsDisplayThreshold = 1;
    para->displayThresholdRatio = 1.0;
    para->inputChannelBits = -1;
    para->outputChannelBits = -1;
    para->word24 = 128;
    para->double26 = 0.5;
    para->double28 = 0.5;
    para->halfRatio = GetDefaultHalfRatio();
    // Each pixel byte gets the bounds 255 (high) and 230 (low), a range of near-white values.
    para->background = {0, 255, 230, 255, 230, 255, 230, {0, 0}};
}

// Leaves each loadOption as it was. It also sets buildWhileReading, which GetDefaultCreatePara
// leaves at 0.
void ClearCreateParaStorage(RASTER_BITMAP_CREATE_PARA* para) {
    para->originalStorage.kind = RasterStorageKind::Memory;
    para->originalStorage.fileName = nullptr;
    para->extendedStorage.kind = RasterStorageKind::Memory;
    para->extendedStorage.fileName = nullptr;
    para->buildWhileReading = 1;
}

const RASTER_CONVERT_PARA& GetDefaultConvertPara() {
    // Initialised on the first call and shared from then on, so callers that want other values
    // must change a copy.
    static const RASTER_CONVERT_PARA para = MakeDefaultConvertPara();
    return para;
}

const RASTER_BITMAP_CREATE_PARA& GetDefaultBitmapCreatePara() {
    static const RASTER_BITMAP_CREATE_PARA para = MakeDefaultCreatePara();
    return para;
}

// An undefined level fails before the block is touched. Example: the default extended block with
// 1,000,000 bytes weighs 62,500, so the FastDisplay presets end up with full-colour mask 0x80000,
// families 15, cube level 6 and options 3.
bool ApplyAutoLevels(RASTER_CODEC_PARA* block, bool original, int64_t size) {
    if (block->level == 0) return true;
    const BYTE cubeLevel = block->cubeLevel;
    switch (static_cast<CompressionLevel>(block->level)) {
        case CompressionLevel::FastDisplay:
            block->fullColorMask = 0x10000;
            block->paletteMask = 0x200;
            block->cubeLevel = 6;
            block->familyMask = 0;
            block->options = 0;
            break;
        case CompressionLevel::Intermediate1:
            block->fullColorMask = 0x80000;
            block->paletteMask = 0x200;
            block->cubeLevel = 8;
            block->familyMask = 1;
            block->options = 3;
            break;
        case CompressionLevel::Intermediate2:
            block->fullColorMask = 0x40000;
            block->paletteMask = 0x400;
            block->cubeLevel = 8;
            block->familyMask = 15;
            block->options = 3;
            break;
        case CompressionLevel::Intermediate3:
        case CompressionLevel::High:
            block->fullColorMask = 0x80000;
            block->paletteMask = 0x400;
            block->cubeLevel = 10;
            block->familyMask = 15;
            block->options = 3;
            break;
        case CompressionLevel::Highest:
            // The original raster may also use codecs 205, 303 and 312 beside 204; the extended
            // one gets 204 alone.
            block->fullColorMask = original ? 0x4980000 : 0x80000;
            block->paletteMask = 0x400;
            block->cubeLevel = 10;
            block->familyMask = 15;
            block->options = 3;
            break;
        default: return ReportError(kTextUndefinedAutoMode);
    }
    // The preset has overwritten the cube level by now, so a block that keeps its own gets back
    // the value saved at the start.
    if (block->KeepsCubeLevel()) block->cubeLevel = cubeLevel;
    block->uncompressedDepth = 0;
    // With an unknown size the presets stand as they are.
    return size < 0 || ApplyAutoLevelSizeRules(block, size);
}

bool ApplyAutoLevelSizeRules(RASTER_CODEC_PARA* block, int64_t size) {
    if (size < 0) return true;
    const int64_t s = WeighedSize(*block, size);
    const bool keep = block->KeepsCubeLevel();
    const auto level = static_cast<CompressionLevel>(block->level);
    // Small images take one fixed setting whatever the level, so a manual block is changed here as
    // well. Options and palette mask stay as they were.
    if (s < 30'000) {
        block->fullColorMask = 0x40000;
        block->familyMask = 15;
        if (!keep) block->cubeLevel = 3;
        return true;
    }
    if (IsAutomatic(block->level) && s < 200'000) {
        if (level == CompressionLevel::FastDisplay || level == CompressionLevel::Intermediate1) {
            block->fullColorMask = 0x80000;
            block->familyMask = 15;
        } else if (level == CompressionLevel::Highest) {
            // Drops codecs 303 and 312, so the original raster's 0x4980000 becomes 0x180000, which
            // is 204 and 205.
            block->fullColorMask &= ~UINT{0x4800000};
        }
    }
    int option = s < 18'000'000 ? 3 : 12;
    if (level == CompressionLevel::Intermediate1 || level == CompressionLevel::Intermediate2 ||
        level == CompressionLevel::Intermediate3) {
        option = 3;
    }
    // The size proposes a cube level and the compression level caps it. At 16,000,000 the proposal
    // is 10: High keeps 10, Intermediate1 gets 8 and FastDisplay 6.
    int cube = s < 3'000'000 ? 6 : s < 15'000'000 ? 8 : s < 20'000'000 ? 10 : 15;
    if (!keep) {
        int cap = 0;
        if (!CapCubeLevel(block->level, &cap)) return false;
        cube = std::min(cube, cap);
    }
    // For a manual block, bit 16 asks for the option to follow the size and stays set, so a
    // repeated call works the same: 16 becomes 19 below 18,000,000 and 28 from there on. Automatic
    // blocks get the plain option further down.
    if (block->options & 16) block->options = static_cast<WORD>(option + 16);
    if (block->level == 0) return true;
    if (!keep) block->cubeLevel = static_cast<BYTE>(cube);
    block->options = static_cast<WORD>(option);
    if (s <= 2'500) {
        block->paletteMask = 0x100;
    } else if (s <= 50'000) {
        block->paletteMask = 0x200;
    }
    return true;
}

}  // namespace qmtrace
