// Building the compressed rasters of a bitmap: the original raster from the pixels or from a row
// source, the choice among candidate full-colour codecs, the reduced extended raster, and the
// notice that tells the creator of each raster built.
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "BasicBitmap/access/ImageReference.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/BitmapTexts.h"
#include "BasicBitmap/bitmap/RasterInfo.h"
#include "BasicBitmap/colorraster/ColorRasterIO.h"
#include "BasicBitmap/convert/PixelConvert.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/ScopeExit.h"

namespace qmtrace {

namespace {

constexpr int kFullBits = 8;
constexpr UINT kCodec201Bit = 0x10000;
// In the original block's mask: the default set, and the quick choice among candidates.
constexpr UINT kQuickChoiceBit = kFullColorDefaultSet;
constexpr int64_t kNothingToBeat = 2147483647;
constexpr int kRecodeCodec = 202;  // the two-dimensional codec that re-codes bottom-up rows

// The candidates in the order they are tried, with their codec-choice flag.
struct Candidate {
    UINT flag;
    int codec;
};
constexpr Candidate kCandidates[] = {
    {0x20000, 202},  {0x40000, 203},  {0x80000, 204},   {0x100000, 205},  {0x200000, 301},
    {0x400000, 302}, {0x800000, 303}, {0x1000000, 310}, {0x2000000, 311}, {0x4000000, 312},
};

bool IsFullColorBits(int bits) {
    return bits == 24 || bits == 32;
}

bool IsKeptBelowFull(int keptBits) {
    return keptBits >= 1 && keptBits < kFullBits;
}

// Shifts every byte of the rows held in memory: right to keep the top kept bits, left to put
// them back in place.
void ShiftPixelRows(CBitmapS& bitmap, int shift, bool left) {
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        BYTE* row = bitmap.GetMemoryRow(y);
        if (!row) continue;
        for (int i = 0; i < bitmap.GetRowBytes(); ++i) {
            row[i] = static_cast<BYTE>(left ? row[i] << shift : row[i] >> shift);
        }
    }
}

bool ApplyCodecBlock(CCompressRasterColor& raster, const RASTER_CODEC_PARA& block) {
    raster.SetCodecParam1(block.cubeLevel);
    raster.SetCodecParam2(block.familyMask);
    raster.SetCodecParam3(block.defaultMode);
    raster.SetCodecParam4(block.options);
    // -1 asks for no restarts beyond the first row.
    raster.restartInterval = block.sepYInterval < 0 ? 0 : static_cast<uint32_t>(block.sepYInterval);
    return !IsErrorPending();
}

int VerticalReductionOf(const CCompressRasterColor& raster) {
    return raster.reductionY == -1 ? raster.reductionX : raster.reductionY;
}

int ReducedSize(int size, int reduction) {
    return std::max(1, RoundToInt(static_cast<double>(size) / reduction));
}

}  // namespace

void CBitmapS::GetChannelBits(int* red, int* green, int* blue) const {
    int r = 8;
    int g = 8;
    int b = 8;
    if (const CCompressRasterColor* raster = GetActiveRaster()) {
        r = g = b = raster->sampleBits;
    } else {
        switch (m_pixelFormat) {
            case PixelFormat::Colors65536: r = 5, g = 6, b = 5; break;
            case PixelFormat::Mono: r = g = b = 0; break;
            case PixelFormat::Colors4096: r = g = b = 4; break;
            case PixelFormat::ColorsMillion: r = 7, g = 7, b = 6; break;
            default: break;
        }
    }
    if (red) *red = r;
    if (green) *green = g;
    if (blue) *blue = b;
}

int CBitmapS::GetExtendedKeptBits() const {
    switch (GetBitsPerPixel()) {
        case 4:
        case 8:
        case 24:
        case 32: return m_settings.extendedKeptBits;
        default: return kFullBits;
    }
}

bool CBitmapS::BuildCompressedRasters() {
    return BuildCompressedRasters(RasterBuildMode::Pixels, false, nullptr, nullptr, nullptr);
}

bool CBitmapS::BuildCompressedRasters(RasterBuildMode mode, bool reverse, RasterRowSource rowSource,
                                      void* rowSourceData, CCompressRasterMono* lineRaster) {
    if (!m_settings.compress) return true;
    const int bits = GetBitsPerPixel();
    const bool fullColor = IsFullColorBits(bits);
    // A record that names only a 256-colour codec leaves full colour with the one codec 201.
    const int candidates = std::max(m_settings.fullColorCandidates, 1);
    if (fullColor && candidates > 1) mode = RasterBuildMode::Candidates;
    if (bits != 8 && !fullColor) {
        return ReportErrorFormat("%d ビットのイメージは、圧縮できません。", bits);
    }
    const int keptBits = fullColor ? m_settings.originalKeptBits : kFullBits;

    // The pixels keep only their top bits while they are coded; should the build fail, they are
    // put back in place and the rasters made so far go, so that the bitmap still shows its image.
    const bool reducePixels = !rowSource && IsKeptBelowFull(keptBits);
    if (reducePixels) ShiftPixelRows(*this, kFullBits - keptBits, false);
    ScopeExit restorePixels([&] {
        if (rowSource) return;
        ReleaseRasters();
        if (reducePixels) ShiftPixelRows(*this, kFullBits - keptBits, true);
    });

    const UINT mask = m_createPara.original.fullColorMask;
    const bool lists201 = (mask & (kCodec201Bit | kQuickChoiceBit)) != 0;
    const bool oneCodec = !fullColor || lists201 || candidates == 1;
    if (oneCodec || rowSource) {
        if (!BuildOriginalRaster(keptBits, bits, nullptr, mode, reverse, rowSource, rowSourceData,
                                 oneCodec)) {
            return false;
        }
        // The reduction of the extended raster reads the original's samples at their depth.
        m_originalRaster->sampleBits = static_cast<BYTE>(keptBits);
    }

    if (mode == RasterBuildMode::BottomUpRows && m_originalRaster) {
        if (!BuildExtendedRaster(keptBits, bits, mode, kRecodeCodec, -1, nullptr)) return false;
        ReleaseOriginalRaster();
        m_originalRaster = std::exchange(m_extendedRaster, nullptr);
        m_ownsOriginal = m_ownsExtended;
        m_ownsExtended = true;
    }
    if (mode == RasterBuildMode::Candidates && !ChooseAmongCandidates(keptBits, bits)) return false;

    if (m_settings.buildExtended &&
        !BuildExtendedRaster(keptBits, -1, RasterBuildMode::Pixels, 0, -1, lineRaster)) {
        return false;
    }
    if (m_originalRaster) m_originalRaster->sampleBits = static_cast<BYTE>(keptBits);
    if (m_extendedRaster) m_extendedRaster->sampleBits = static_cast<BYTE>(GetExtendedKeptBits());

    if (rowSource && m_originalRaster) {
        restorePixels.Dismiss();
        return true;
    }
    if (fullColor) {
        if (!GetActiveRaster()) return ReportError(kTextCannotChangeDepth);
        if (SelectRaster(m_settings.selector) == RasterSelector::None) return false;
        FreeBits();
    }
    restorePixels.Dismiss();
    return true;
}

// Each candidate codec codes the whole image; the smallest result becomes the original raster.
// A tie goes to the later candidate.
bool CBitmapS::ChooseAmongCandidates(int keptBits, int bits) {
    const UINT mask = m_createPara.original.fullColorMask;
    const int64_t sizeToBeat = m_originalRaster
                                   ? static_cast<int64_t>(m_originalRaster->GetTotalCodedSize())
                                   : kNothingToBeat;
    if (IsErrorPending()) return false;
    std::unique_ptr<CCompressRasterColor> best;
    int64_t bestSize = sizeToBeat;
    bool first = true;
    for (const Candidate& candidate : kCandidates) {
        if ((m_settings.codecChoiceFlags & candidate.flag) == 0) continue;
        ReleaseExtendedRaster();
        if (!BuildExtendedRaster(keptBits, bits, RasterBuildMode::Candidates, candidate.codec, -1,
                                 nullptr)) {
            break;
        }
        std::unique_ptr<CCompressRasterColor> built(std::exchange(m_extendedRaster, nullptr));
        const auto size = static_cast<int64_t>(built->GetTotalCodedSize());
        if (IsErrorPending()) break;
        if (size <= bestSize) {
            best = std::move(built);
            bestSize = size;
        }
        const bool clearlyBetter =
            static_cast<int64_t>(std::floor(1.1 * static_cast<double>(size) + 0.5)) < sizeToBeat;
        if (first && (mask & kQuickChoiceBit) && clearlyBetter) break;
        first = false;
    }
    // A candidate that fails costs only the saving it might have made: the best raster so far
    // codes the whole image and is kept. A cancellation, or a failure before any raster was
    // made, still ends the build.
    if (IsErrorPending()) {
        if (IsErrorCancel() || (!best && !m_originalRaster)) return false;
        ResetError();
    }
    if (best) {
        const bool outright = (mask & (kQuickChoiceBit | kCodec201Bit)) == 0;
        if (outright || bestSize < sizeToBeat) {
            ReleaseOriginalRaster();
            m_originalRaster = best.release();
            m_ownsOriginal = true;
        }
    }
    return true;
}

bool CBitmapS::BuildOriginalRaster(int keptBits, int sourceBits, CCompressRasterColor** out,
                                   RasterBuildMode mode, bool reverse, RasterRowSource rowSource,
                                   void* rowSourceData, bool notify) {
    std::unique_ptr<CCompressRasterColorIO> raster = CreateCompressRasterColorOriginal();
    if (!raster) return false;
    const bool firstOfSeveral =
        mode == RasterBuildMode::BottomUpRows || mode == RasterBuildMode::Candidates;
    raster->codec256Setting = m_settings.originalPaletteCodec;
    raster->fullColorSetting = firstOfSeveral ? 201 : m_settings.originalFullColorCodec;
    raster->bottomUp = mode == RasterBuildMode::BottomUpRows ? 1 : (reverse ? 1 : 0);
    raster->SetOwner(this);
    raster->resolutionX = GetResolutionX();
    raster->resolutionY = GetResolutionY();
    if (!raster->CreateCodecForBitmap(this, rowSource, rowSourceData) ||
        !ApplyOriginalCodecSettings(*raster) ||
        !raster->CompressRect(keptBits, kFullBits, false, 1, &m_createPara.original, -1, -1, -1,
                              -1)) {
        return false;
    }
    raster->originalWidth = GetWidth();
    raster->originalHeight = GetHeight();
    raster->originalBitsPerPixel = static_cast<uint16_t>(sourceBits);
    ReleaseOriginalRaster();
    m_originalRaster = raster.release();
    m_ownsOriginal = true;
    if (out) *out = m_originalRaster;
    if (notify) NotifyRasterBuilt(true, m_originalRaster);
    return true;
}

bool CBitmapS::ApplyOriginalCodecSettings(CCompressRasterColor& raster) {
    return ApplyCodecBlock(raster, m_createPara.original);
}

bool CBitmapS::BuildExtendedRaster(int keptBits, int bits, RasterBuildMode mode, int codecCode,
                                   int keptBitsOverride, CCompressRasterMono* lineRaster) {
    std::unique_ptr<CCompressRasterColorIO> raster = CreateCompressRasterColorExtended();
    if (!raster) return false;
    const bool asOriginal =
        mode == RasterBuildMode::BottomUpRows || mode == RasterBuildMode::Candidates;
    raster->codec256Setting = m_settings.extendedPaletteCodec;
    raster->fullColorSetting = asOriginal ? codecCode : m_settings.extendedFullColorCodec;
    // A factor below 1 would divide by zero or grow the image: it reduces nothing.
    const int factor = std::max(m_settings.reductionFactor, 1);
    raster->reductionX = static_cast<int16_t>(asOriginal ? 1 : std::min(factor, INT16_MAX));
    raster->reductionY = -1;
    raster->SetOwner(this);
    raster->resolutionX = GetResolutionX();
    raster->resolutionY = GetResolutionY();

    // The levels: the extended raster keeps e bits, the original s. The reduction widens s-bit
    // samples and gives `levelWord` bits; the coding shifts what remains down to e.
    const int e = GetExtendedKeptBits();
    const bool fullColorOriginal =
        m_originalRaster && m_originalRaster->colorType == RasterColorType::FullColor;
    const int s = keptBitsOverride != -1               ? keptBitsOverride
                  : fullColorOriginal                  ? m_originalRaster->sampleBits
                  : IsFullColorBits(GetBitsPerPixel()) ? m_settings.originalKeptBits
                                                       : kFullBits;
    int level = e;
    int levelWord = -1;
    if (asOriginal) {
        level = kFullBits;
    } else if (mode == RasterBuildMode::Pixels && fullColorOriginal) {
        level = e - s + kFullBits;
        levelWord = s;
        if (level > kFullBits) {
            level = kFullBits;
            levelWord = e;
        }
    }

    if (!LockRaster()) return false;
    const ScopeExit unlock([this] { UnlockRaster(); });
    const int rx = raster->reductionX;
    const int ry = VerticalReductionOf(*raster);
    const bool ownSize = RoundToInt(static_cast<double>(GetWidth()) / rx) == GetWidth() &&
                         RoundToInt(static_cast<double>(GetHeight()) / ry) == GetHeight();
    std::unique_ptr<CBitmapS> reduced;
    CBitmapS* source = this;
    if (!ownSize) {
        reduced = NewBitmapS();
        if (!reduced || !reduced->ReduceBitmap(*this, rx, ry, s, levelWord, lineRaster)) {
            return false;
        }
        source = reduced.get();
    }
    const bool byOriginalSettings = asOriginal;
    const RASTER_CODEC_PARA& block =
        byOriginalSettings ? m_createPara.original : m_createPara.extended;
    if (!raster->CreateCodecForBitmap(source, nullptr, nullptr) ||
        !ApplyCodecBlock(*raster, block) ||
        !raster->CompressRect(keptBits, level, source == this, byOriginalSettings ? 1 : 2, &block,
                              -1, -1, -1, -1)) {
        return false;
    }
    // A reduced copy lives only for the coding.
    if (source != this) raster->SetBitmap(this);
    raster->originalWidth = GetWidth();
    raster->originalHeight = GetHeight();
    raster->originalBitsPerPixel = static_cast<uint16_t>(bits == -1 ? GetBitsPerPixel() : bits);
    ReleaseExtendedRaster();
    m_extendedRaster = raster.release();
    m_ownsExtended = true;
    if (m_notifyBuilt) NotifyRasterBuilt(mode != RasterBuildMode::Pixels, m_extendedRaster);
    return true;
}

bool CBitmapS::ReduceBitmap(CBitmapS& src, int rx, int ry, int keptBits, int levelWord,
                            CCompressRasterMono* lineRaster) {
    const int width = ReducedSize(src.GetWidth(), std::max(rx, 1));
    const int height = ReducedSize(src.GetHeight(), std::max(ry, 1));
    const bool marked = lineRaster && lineRaster->GetLinePositionCount(0) >= 1;
    if (!Create(width, height, 1, marked ? 32 : 24, src.GetResolutionX(), src.GetResolutionY(),
                true, false, false)) {
        return false;
    }
    RASTER_CONVERT_PARA para = GetDefaultConvertPara();
    para.inputChannelBits = keptBits;
    para.outputChannelBits = levelWord;
    para.mode = 2;  // area averaging
    CImageReference target;
    CImageReference from;
    target.SetWholeBitmap(this, false);
    from.SetWholeBitmap(&src, false);
    CPixelConvert engine;
    if (!engine.CopyRect(target, 0, 0, width - 1, height - 1, from, 0, 0, src.GetWidth() - 1,
                         src.GetHeight() - 1, &para, false)) {
        return false;
    }
    if (!marked) return true;
    // Every pixel of the copy counts as covered: each row's covered span is the whole row, and
    // the marks leave the fourth bytes.
    if (!lineRaster->CreateLinePositions(1)) return false;
    for (int y = 0; y < height; ++y) {
        BYTE* row = GetMemoryRow(y);
        for (int x = 0; x < width; ++x) row[4 * x + 3] = 0;
        if (!lineRaster->SetLinePosition(1, y, 0, width - 1)) {
            CErrorStateGuard keep;
            lineRaster->FreeLinePositions(1);
            return false;
        }
    }
    return true;
}

bool CBitmapS::BuildExtendedIfMissing() {
    if (!m_originalRaster || m_extendedRaster) return true;
    return BuildExtendedRaster(GetExtendedKeptBits(), -1, RasterBuildMode::Pixels, 0, -1, nullptr);
}

bool CBitmapS::BuildExtendedForSave() {
    const bool notify = m_notifyBuilt;
    m_notifyBuilt = false;
    const ScopeExit restore([&] { m_notifyBuilt = notify; });
    return BuildExtendedRaster(GetExtendedKeptBits(), -1, RasterBuildMode::ForSave, 0, -1, nullptr);
}

// A raster kept in a file builds its extended raster only when it is used.
bool CBitmapS::NeedsExtendedRaster() const {
    const RasterStorageKind kind = m_createPara.originalStorage.kind;
    const bool inFile = kind == RasterStorageKind::File || kind == RasterStorageKind::MemoryAndFile;
    return !(inFile && m_createPara.buildExtended && !m_extendedRaster);
}

bool CBitmapS::EnsureExtendedRaster() {
    if (!m_settings.buildExtended || NeedsExtendedRaster()) return true;
    return BuildExtendedIfMissing();
}

bool CBitmapS::NotifyRasterBuilt(bool original, CCompressRasterColor* raster) {
    if (!m_createPara.rasterBuilt || !raster) return false;
    RASTER_BITMAP_INFO info;
    InitRasterInfo(&info);
    if (!FillRasterInfo(*raster, &info, false, this)) return false;
    return m_createPara.rasterBuilt(original ? 1 : 0, &info, m_createPara.callbackData) > 0;
}

}  // namespace qmtrace
