// Defaults of the front end's parameter block and its .VPR files of both versions.
#include "interface/frontend/MainPara.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "foundation/Messages.h"

namespace qmtrace {

// The block is the file's bytes: on a little-endian machine with these static_asserts its raw
// image is the stored layout.
static_assert(std::endian::native == std::endian::little);

namespace {

constexpr size_t kOldLayoutWords = 64;
constexpr size_t kWord = 4;

// Old word ranges and where they land in the block; old words 21 and 49 have no place.
struct OldWordRun {
    int oldFirst;
    int blockFirst;
    int count;
};
// Example: the second run takes old words 16 to 20 to block words 22 to 26, so old word 17 becomes
// nSegmentTraceOff at byte 92. The runs cover 62 of the 64 old words. A run must keep both words
// of a double together, as block words 28 and 29 do for dNoiseRemoval.
constexpr std::array<OldWordRun, 6> kOldLayout{{
    {0, 0, 16},
    {16, 22, 5},
    {22, 28, 12},
    {34, 68, 15},
    {50, 84, 4},
    {54, 88, 10},
}};

using OldLayout = std::array<unsigned char, kOldLayoutWords * kWord>;

// Overwrites just the block words that the runs name. Words 27, 40 to 67, 83 and 98 onwards keep
// what the caller put there, so the block must be filled beforehand.
void CopyOldIntoBlock(const OldLayout& old, VECT_MAIN_PARA* para) {
    auto* block = reinterpret_cast<unsigned char*>(para);
    for (const OldWordRun& run : kOldLayout)
        std::memcpy(block + run.blockFirst * kWord, old.data() + run.oldFirst * kWord,
                    run.count * kWord);
}

// The reverse copy over the same table, so the two directions cannot drift apart. Old words 21 and
// 49 are written as 0 because the array starts zeroed.
OldLayout CopyBlockIntoOld(const VECT_MAIN_PARA* para) {
    OldLayout old{};
    const auto* block = reinterpret_cast<const unsigned char*>(para);
    for (const OldWordRun& run : kOldLayout)
        std::memcpy(old.data() + run.oldFirst * kWord, block + run.blockFirst * kWord,
                    run.count * kWord);
    return old;
}

// The version goes out low byte first, so 21 is stored as the bytes 21, 0 and the payload begins
// at offset 2.
bool WriteVersionAndBytes(const char* path, uint16_t version, const void* bytes, size_t size) {
    FILE* file = std::fopen(path, "wb");
    if (!file) return false;
    const unsigned char versionBytes[2] = {static_cast<unsigned char>(version & 0xFF),
                                           static_cast<unsigned char>(version >> 8)};
    bool written =
        std::fwrite(versionBytes, 1, 2, file) == 2 && std::fwrite(bytes, 1, size, file) == size;
    // The close comes first in the expression so that it runs even after a failed write. Its
    // result counts because buffered bytes may reach the disk only then.
    written = (std::fclose(file) == 0) && written;
    return written;
}

}  // namespace

void GetMainParaDefault(VECT_MAIN_PARA* para) {
    // Reserved words and every field not set below rely on this zero, for example nSharpenOff and
    // nDistortionMode, where 0 means on and by level.
    std::memset(para, 0, sizeof *para);
    VECT_MAIN_PARA& m = *para;
    m.nKeep0 = 2;
    m.nTraceMethod = 2;
    m.dCriticalWidth = 0.8;
    m.nSharpenLevel = 2;
    m.nDistortionLevel = 2;
    m.dLineDeviation = 0.75;
    m.dMeander = 1.5;
    m.nCircleLevel = 2;
    m.nShape = 1;
    m.nIsolatedDots = 4;
    m.nHoleFilling = 4;
    m.dNoiseRemoval = 0.1;
    m.dSpikeRemoval = 0.1;
    m.dDistortionRate = 0.05;
    m.dAccuracy = 0.01;
    m.dLimitWidth = 5.0;
    m.nMaxCrossings = 10;
    m.nMaxLineLength = 15;
    m.nVectVersion = 1;
    m.dCutRatio = 1.0;
    m.nCrossingCoords = 10000;
    m.dShortLineLength = 5.0;
    m.nCharacterSizeX = 50;
    m.nCharacterSizeY = 50;
    m.nDotMinSize = 2;
    m.nDotMaxSize = 12;
    m.nDotLevel = 3;
    m.dSecondFirst = 0.8;
    constexpr int32_t kSecondSet[8] = {10, 15, 1, 1, 1, 2, 1, 0};
    std::memcpy(m.nSecondSet, kSecondSet, sizeof kSecondSet);
    m.nMarginFillWidth = 1;
    m.nEraseWidth = 10;
    m.nDeleteInnerFigures = 1;
    m.nNoBorderOutput = 1;
    m.nEraseMethod = 1;
    // Elements 2 and 3 are the hole width and height; the dot sizes in 0 and 1 stay 0.
    m.nNoiseBefore[2] = m.nNoiseBefore[3] = 10;
    m.nNoiseAfter[2] = m.nNoiseAfter[3] = 10;
    m.nNotchRestore = 1;
    m.nNotchMinWidth = 10;
    m.nNotchMaxWidth = 50;
    m.nNotchMinHeight = 10;
    m.nNotchMaxHeight = 50;
    m.dNotchMinAspect = 0.2;
    m.dNotchMaxAspect = 999.99;
    m.nNotchRiseStep = 10;
    m.dNotchCornerAngle = 80.0;
    m.dNotchMinRiseAngle = 20.0;
    m.nNotchMaxOverhang = 20;
    m.dNotchMinRiseSum = 60.0;
    m.nNotchAutoAngle = 1;
}

void ClampToDialogRanges(VECT_MAIN_PARA* para) {
    VECT_MAIN_PARA& m = *para;
    // A value that is no number is left to the conversion, which gives it its default.
    const auto clampReal = [](double& value, ParaRange range) {
        // Both comparisons are false for a NaN, which is how it passes through unchanged.
        if (value < range.least) value = range.least;
        if (value > range.most) value = range.most;
    };
    const auto clampWhole = [](int32_t& value, ParaRange range) {
        // The casts lose nothing, since the ranges used here have whole bounds. With kLevelRange a
        // stored 7 becomes 4 and -1 becomes 0.
        value =
            std::clamp(value, static_cast<int32_t>(range.least), static_cast<int32_t>(range.most));
    };
    clampReal(m.dCriticalWidth, kCriticalWidthRange);
    clampWhole(m.nSharpenLevel, kLevelRange);
    clampWhole(m.nDistortionLevel, kLevelRange);
    clampReal(m.dLineDeviation, kLineDeviationRange);
    clampReal(m.dMeander, kMeanderRange);
    clampWhole(m.nCircleLevel, kLevelRange);
    clampWhole(m.nIsolatedDots, kIsolatedDotsRange);
    clampWhole(m.nHoleFilling, kHoleFillingRange);
    clampWhole(m.nBlurCorrection, kBlurCorrectionRange);
    clampReal(m.dNoiseRemoval, kNoiseRemovalRange);
    clampReal(m.dSpikeRemoval, kSpikeRemovalRange);
    clampReal(m.dDistortionRate, kDistortionRateRange);
    clampReal(m.dAccuracy, kAccuracyRange);
    clampReal(m.dLimitWidth, kLimitWidthRange);
    clampWhole(m.nMaxCrossings, kMaxCrossingsRange);
    clampWhole(m.nMaxLineLength, kMaxLineLengthRange);
    // A radio group's or check box's word that no button stands for takes the button that the
    // conversion reads it as.
    clampWhole(m.nTraceMethod, kTraceMethodRange);
    // Only exactly 1 means off, so a stored 2 turns sharpening on; the flags below treat any
    // nonzero value as 1.
    m.nSharpenOff = m.nSharpenOff == kSharpenOff ? kSharpenOff : 0;
    // Not a clamp: a stored -1 must become 2 (off), where clamping would give 0 (by level).
    if (m.nDistortionMode != kDistortionByLevel && m.nDistortionMode != kDistortionByValues)
        m.nDistortionMode = kDistortionOff;
    m.nCircleOff = m.nCircleOff != 0;
    m.nShape = m.nShape != 0;
    m.nDoubleSharpen = m.nDoubleSharpen != 0;
    m.nSegmentTraceOff = m.nSegmentTraceOff != 0;
}

// Expects the file to stand just past the two version bytes. The read goes into a local array
// first, so a short file returns 0 with the block untouched.
int ConvertOldParaLayout(VECT_MAIN_PARA* para, FILE* file) {
    OldLayout old;
    if (std::fread(old.data(), 1, old.size(), file) != old.size()) return 0;
    // Defaults must precede the copy; the other order would wipe out the values just read.
    GetMainParaDefault(para);
    CopyOldIntoBlock(old, para);
    return 1;
}

int LoadParaFile(VECT_MAIN_PARA* para, const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) return 0;
    unsigned char versionBytes[2];
    int loaded = 0;
    if (std::fread(versionBytes, 1, 2, file) == 2) {
        // The shift binds tighter than the OR, so bytes 2, 0 give version 2.
        const int version = versionBytes[0] | versionBytes[1] << 8;
        if (version == kParaFileVersion) {
            // A short file leaves what it held in the first bytes; that is how it always read.
            loaded = std::fread(para, 1, kMainParaBytes, file) == kMainParaBytes;
            // Runs even after a short read, because the block may then mix new words with earlier
            // ones and the caller may go on using it despite the 0.
            ClampToDialogRanges(para);
        } else if (version == kOldParaFileVersion) {
            loaded = ConvertOldParaLayout(para, file);
            if (loaded) ClampToDialogRanges(para);
            if (!loaded)
                ShowMessage("パラメータファイルから、パラメータを、読むことができませんでした。");
        } else {
            ShowFormattedMessage(
                "パラメータ ファイルのバージョン（%d）が、異なりますので、読むことができません。",
                version);
        }
    }
    std::fclose(file);
    return loaded;
}

// Writes 546 bytes, the version and the raw block, without clamping; ranges are enforced on
// loading.
int SaveParaFile(const VECT_MAIN_PARA* para, const char* path) {
    return WriteVersionAndBytes(path, kParaFileVersion, para, kMainParaBytes);
}

// Writes 258 bytes. Settings without an old word are lost: nEraseLines set to 1 comes back as its
// default 0 when LoadParaFile reads the file.
int SaveParaFileV2(const VECT_MAIN_PARA* para, const char* path) {
    const OldLayout old = CopyBlockIntoOld(para);
    return WriteVersionAndBytes(path, kOldParaFileVersion, old.data(), old.size());
}

}  // namespace qmtrace
