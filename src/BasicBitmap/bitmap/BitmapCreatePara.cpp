// How a bitmap applies a creation record and gives one back.
#include <bit>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/colorraster/CompressRasterColor.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

namespace {

constexpr UINT kDefaultSetFlags = 0x10000 | 0x20000 | 0x800000 | 0x4000000;
constexpr UINT kDepthFlags = 2 | 4 | 8 | 16 | 32;

// The uncompressed byte size of an image as the automatic levels weigh it: depths above 8 bits
// count as 24.
int64_t ImageByteSize(int width, int height, int bits) {
    const int64_t counted = bits > 8 ? 24 : bits;
    return (counted * width * height + 4) / 8;
}

// The uncompressed full-colour depth as a flag bit: 12, 16, 20, 24, 32 bits give 2 .. 32.
UINT DepthFlag(int depth) {
    switch (depth) {
        case 12: return 2;
        case 16: return 4;
        case 20: return 8;
        case 24: return 16;
        case 32: return 32;
        default: return 0;
    }
}

// The codec of the highest set bit among `count` mask bits from `firstBit` on; 0 when none.
int HighestCodec(UINT mask, UINT firstBit, int count, const int* codecs, int* setBits) {
    int codec = 0;
    *setBits = 0;
    for (int i = 0; i < count; ++i) {
        if (mask & (firstBit << i)) {
            codec = codecs[i];
            ++*setBits;
        }
    }
    return codec;
}

constexpr int kPaletteCodecs[] = {101, 102, 103};

}  // namespace

bool CBitmapS::SetCreatePara(UINT* flags, const RASTER_BITMAP_CREATE_PARA* para, int64_t size) {
    UINT localFlags = 0;
    if (!flags) flags = &localFlags;
    KeepCreatePara(para ? *para : GetDefaultBitmapCreatePara());
    if (!ApplyAutoLevels(&m_createPara.original, true, size)) return false;
    if (m_createPara.buildExtended && !ApplyAutoLevels(&m_createPara.extended, false, size)) {
        return false;
    }
    if (!ApplyOriginalCodecPara(flags, m_createPara.original)) return false;
    m_settings.buildExtended = m_createPara.buildExtended != 0;
    if (!ApplyExtendedCodecPara(m_createPara.extended)) return false;
    m_settings.buildWhileReading = m_createPara.buildWhileReading != 0;
    return true;
}

bool CBitmapS::ApplyOriginalCodecPara(UINT* flags, const RASTER_CODEC_PARA& block) {
    m_settings.compress = false;
    m_settings.fullColorCandidates = 0;
    if (block.fullColorMask & kFullColorDefaultSet) {
        *flags |= kDefaultSetFlags;
        m_settings.originalFullColorCodec = 312;
        m_settings.fullColorCandidates = 4;
        m_settings.compress = true;
    } else {
        int candidates = 0;
        const int codec = HighestCodec(block.fullColorMask, kFullColorMaskFirstBit,
                                       kFullColorCodecBits, kFullColorCodecs.data(), &candidates);
        for (int i = 0; i < kFullColorCodecBits; ++i) {
            *flags |= block.fullColorMask & (kFullColorMaskFirstBit << i);
        }
        if (candidates > 0) {
            m_settings.originalFullColorCodec = codec;
            m_settings.compress = true;
        }
        m_settings.fullColorCandidates = candidates;
    }
    int paletteBits = 0;
    const int paletteCodec =
        HighestCodec(block.paletteMask, kPaletteMaskFirstBit, 3, kPaletteCodecs, &paletteBits);
    if (paletteBits > 0) m_settings.originalPaletteCodec = paletteCodec;
    if (m_settings.compress && paletteBits == 0) {
        m_settings.originalPaletteCodec = 102;
    } else if (!m_settings.compress && paletteBits > 0) {
        m_settings.originalFullColorCodec = 201;
        m_settings.compress = true;
    }
    if (!m_settings.compress && (*flags & kDepthFlags) == 0) {
        const UINT depth = DepthFlag(block.uncompressedDepth);
        if (depth == 0) return ReportError("対応していないフルカラー・ビット・カウントです。");
        *flags |= depth;
    }
    m_settings.originalKeptBits = block.keptBits;
    m_settings.codecChoiceFlags = *flags;
    return true;
}

bool CBitmapS::ApplyExtendedCodecPara(const RASTER_CODEC_PARA& block) {
    RASTER_CODEC_PARA applied = block;
    if (m_pixelFormat != PixelFormat::Unknown) {
        const int64_t size = ImageByteSize(GetWidth(), GetHeight(), GetBitsPerPixel());
        if (!ApplyAutoLevels(&applied, false, size)) return false;
    }
    m_createPara.extended = applied;
    int candidates = 0;
    const int codec = HighestCodec(applied.fullColorMask, kFullColorMaskFirstBit, 5,
                                   kFullColorCodecs.data(), &candidates);
    if (candidates > 0) m_settings.extendedFullColorCodec = codec;
    m_settings.extendedKeptBits = applied.keptBits;
    m_settings.reductionFactor = applied.reductionFactor;
    return true;
}

bool CBitmapS::AdjustAutoLevelsForImage(int width, int height, int bits) {
    // A 4-bit image is loaded as 8 bits.
    const int64_t size = ImageByteSize(width, height, bits == 4 ? kBitsFor4BitImages : bits);
    if (!ApplyAutoLevelSizeRules(&m_createPara.original, size)) return false;
    return !m_createPara.buildExtended || ApplyAutoLevelSizeRules(&m_createPara.extended, size);
}

namespace {

// The storage block of a raster: its file when it keeps its data there, else cleared.
void FillStorageBlock(RASTER_STORAGE_PARA* block, const CCompressRasterColor& raster) {
    switch (raster.GetStorageMode()) {
        case RasterStorageMode::File: block->kind = RasterStorageKind::File; break;
        case RasterStorageMode::FileKept: block->kind = RasterStorageKind::MemoryAndFile; break;
        default:
            block->kind = RasterStorageKind::Memory;
            block->fileName = nullptr;
            return;
    }
    block->fileName = raster.rasterFileName.c_str();
}

}  // namespace

bool CBitmapS::GetCreatePara(RASTER_BITMAP_CREATE_PARA* para, bool clearStorage) const {
    GetDefaultCreatePara(para);
    if (!GetActiveRaster()) {
        para->original.uncompressedDepth =
            static_cast<BYTE>(GetBitsPerPixel() > 8 ? GetBitsPerPixel() : 24);
    } else {
        if (!m_originalRaster) return ReportError("オリジナルラスターが、ありません。");
        para->original = m_originalRaster->settings;
        FillStorageBlock(&para->originalStorage, *m_originalRaster);
    }
    para->buildExtended = m_extendedRaster ? 1 : 0;
    if (m_extendedRaster) {
        para->extended = m_extendedRaster->settings;
        FillStorageBlock(&para->extendedStorage, *m_extendedRaster);
    }
    if (clearStorage) ClearCreateParaStorage(para);
    return true;
}

bool IsUncompressedCreatePara(const RASTER_BITMAP_CREATE_PARA* para) {
    CBitmapS bitmap;
    UINT flags = 0;
    return bitmap.SetCreatePara(&flags, para, -1) && !bitmap.GetStorageSettings().compress;
}

void GetDefaultSavePara(RASTER_SAVE_PARA* para) {
    *para = {1, 1, nullptr};
}

void GetDefaultSaveParaForRaster(RASTER_SAVE_PARA* para, const CBitmapS* colorBitmap) {
    GetDefaultSavePara(para);
    para->saveOriginal =
        !colorBitmap || !colorBitmap->GetActiveRaster() || colorBitmap->HasOriginalRaster() ? 1 : 0;
    para->saveExtended = colorBitmap && colorBitmap->HasExtendedRaster() ? 1 : 0;
}

}  // namespace qmtrace
