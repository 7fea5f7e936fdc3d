// Loading a bitmap from an image reader, and copying one bitmap into another through the
// in-memory reader, so that a copy takes the same path as a file.
#include <cmath>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/MemoryBitmapReader.h"
#include "BasicBitmap/convert/RowConvert.h"
#include "foundation/ErrorRecord.h"
#include "foundation/MemoryBlock.h"
#include "foundation/io/BaseBitmap.h"

namespace qmtrace {

namespace {

// Flags of a load, as the caller passes them.
constexpr UINT kLoadHeaderOnly = 0x80000000;  // create the bitmap without reading its rows
constexpr int32_t kDitherByDiffusion = 2;
constexpr UINT kProcessedByDiffusion = 2;  // a processing flag of the original raster

// The uncompressed full-colour depths that the flags ask for, in order of precedence.
struct DepthFlag {
    UINT flag;
    int bits;
};
constexpr DepthFlag kDepthFlags[] = {{2, 12}, {4, 16}, {8, 20}, {16, 24}, {32, 32}};

int FullColorBitsOf(UINT flags) {
    for (const DepthFlag& entry : kDepthFlags) {
        if (flags & entry.flag) return entry.bits;
    }
    return kDefaultFullColorBits;
}

bool AsksForCompression(const RASTER_CODEC_PARA& block) {
    return block.level != 0 || block.flags[0] != 0 || block.flags[1] != 0 || block.flags[2] != 0;
}

// The uncompressed size of the image a reader holds, or -1 when it cannot be read.
int64_t MeasureImage(CBaseBitmap& reader, const char* fileName) {
    if (!reader.OpenRead(fileName) || !reader.ReadHeader()) return -1;
    const int64_t height = reader.GetHeight();
    const int64_t width = reader.GetWidth();
    int bits = reader.GetBitCount();
    if (bits > 8) bits = 24;
    if (bits == 4) bits = 8;
    reader.Close();
    return static_cast<int64_t>(std::floor(bits * width * height * 0.125 + 0.5));
}

// Reducing full colour to fewer levels by error diffusion before it is coded.
bool AsksForDiffusion(const RASTER_CODEC_PARA& block, int bits, int keptBits) {
    return block.ditherMode == kDitherByDiffusion && block.uncompressedDepth == 0 &&
           (bits == 24 || bits == 32) && keptBits < 8;
}

}  // namespace

bool CBitmapS::Load(CBaseBitmap& reader, const char* fileName, int readerWord1, int readerWord2,
                    UINT* flags, const RASTER_BITMAP_CREATE_PARA* para,
                    CCompressRasterMono* lineRaster) {
    ClearProcessFlags();
    int64_t size = -1;
    if (para && (AsksForCompression(para->original) || AsksForCompression(para->extended))) {
        size = MeasureImage(reader, fileName);
        if (IsErrorPending()) return false;
    }
    if (!SetCreatePara(flags, para, size)) return false;
    const bool diffusionAsked = para && para->original.ditherMode != 0;
    if (m_settings.compress && m_settings.buildWhileReading && !diffusionAsked) {
        return LoadCompressed(reader, fileName, readerWord1, readerWord2, flags, lineRaster);
    }
    return LoadUncompressed(reader, fileName, readerWord1, readerWord2, flags);
}

bool CBitmapS::LoadUncompressed(CBaseBitmap& reader, const char* fileName, int readerWord1,
                                int readerWord2, UINT* flags) {
    if (!reader.OpenRead(fileName)) return false;
    reader.SetReaderOptions(readerWord1, readerWord2);
    if (!reader.ReadHeader()) return false;
    const int height = reader.GetHeight();
    const int width = reader.GetWidth();
    const int readerPlanes = reader.GetPlanes();
    const int readerBits = reader.GetBitCount();
    const int dpiX = reader.GetXResolution();
    const int dpiY = reader.GetYResolution();
    const int readerRowBytes = reader.GetBytesPerRow();
    if (!AdjustAutoLevelsForReader(reader)) return false;
    if (readerBits == 4 && m_settings.compress) {
        if (!reader.Close()) return false;
        return LoadCompressed(reader, fileName, readerWord1, readerWord2, flags, nullptr);
    }

    CMallocMemoryBlock<BYTE> buffer;
    if (readerRowBytes < 0) return ReportError("対応していないファイル形式です。");
    if (!buffer.Alloc(readerRowBytes)) return false;
    const UINT loadFlags = flags ? *flags : 0;
    const int fullColorBits = m_settings.compress ? 24 : FullColorBitsOf(loadFlags);
    int planes = 0;
    int bits = 0;
    if (!CheckBitmapFormat(&planes, &bits, readerPlanes, readerBits, fullColorBits,
                           kBitsFor4BitImages)) {
        return false;
    }
    const bool readRows = (loadFlags & kLoadHeaderOnly) == 0;
    if (!Create(width, height, planes, bits, dpiX, dpiY, readRows, true, true)) return false;
    const int paletteEntries = bits == 8 ? (readerBits == 4 ? 16 : 256) : 0;
    for (int i = 0; i < paletteEntries; ++i) {
        BYTE blueGreenRed[3] = {};
        if (!reader.GetPaletteEntry(i, &blueGreenRed[2], &blueGreenRed[1], &blueGreenRed[0])) {
            return false;
        }
        SetPaletteEntryRGB(i, blueGreenRed);
    }
    if (readRows) {
        if (!reader.BeginRows()) return false;
        const int32_t* bitFields = reader.GetBitFields();
        // The rows a reader delivers are in its own bit count, unless the loader asks otherwise.
        const int rowBits =
            reader.GetWantedBitCount() == -1 ? readerBits : reader.GetWantedBitCount();
        for (int i = 0; i < height; ++i) {
            const int y = reader.IsBottomUp() ? height - 1 - i : i;
            if (!reader.ReadRow(buffer.GetData(), readerRowBytes) ||
                !PutRow(y, buffer.GetData(), readerPlanes, rowBits, width, readerRowBytes,
                        bitFields)) {
                CErrorStateGuard keep;
                reader.EndRows(false);
                return false;
            }
        }
        if (!reader.EndRows(true)) return false;
        if (reader.IsInverted() && !InvertBitmap(*this, true)) return false;
    }
    UINT processFlags = 0;
    if (AsksForDiffusion(m_createPara.original, bits, m_settings.originalKeptBits)) {
        if (!ReduceColors(m_settings.originalKeptBits)) return false;
        processFlags |= kProcessedByDiffusion;
    }
    if (!BuildCompressedRasters()) return false;
    AddProcessFlags(processFlags);
    return reader.Close();
}

bool CBitmapS::CopyFrom(CBitmapS& src, UINT* flags, const RASTER_BITMAP_CREATE_PARA* para,
                        bool bottomUp, CCompressRasterMono* lineRaster) {
    CMemoryBitmapReader reader(src);
    reader.SetBottomUp(bottomUp);
    return Load(reader, nullptr, 0, 0, flags, para, lineRaster);
}

}  // namespace qmtrace
