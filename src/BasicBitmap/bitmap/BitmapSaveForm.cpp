// The bitmap's own saved form: a file type, then an uncompressed image or the container of its
// compressed rasters. The bytes go through the bitmap's stream operations, which a subclass binds.
#include <algorithm>
#include <cstring>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/CreatePara.h"
#include "foundation/ByteOrder.h"
#include "foundation/ErrorRecord.h"
#include "foundation/ErrorTexts.h"
#include "foundation/MemoryBlock.h"
#include "foundation/Messages.h"

namespace qmtrace {

namespace {

enum class SavedType : uint16_t {
    Plain = 1,      // the uncompressed image
    Rasters = 2,    // the container of the compressed rasters
    Signature = 3,  // a file marked by a signature, which is refused
};

constexpr char kTextUnknownType[] = "対応していないファイルタイプです。";
constexpr char kTextUnknownFormat[] = "対応していないファイル形式です。";
constexpr BYTE kSignature[8] = {0x73, 0xB6, 0xAF, 0x29, 0x3C, 0x0E, 0xC7, 0xD2};

// The header of the uncompressed image, as laid out in the saved form.
struct PlainHeader {
    static constexpr int kSize = 36;
    int32_t type = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t rowBytes = 0;
    uint16_t planes = 0;
    uint16_t bits = 0;
    int32_t dpiX = 0;
    int32_t dpiY = 0;
    int32_t paletteCount = 0;

    void Store(BYTE out[kSize]) const {
        StoreLittleEndian<int32_t>(out + 0, type);
        StoreLittleEndian<int32_t>(out + 4, width);
        StoreLittleEndian<int32_t>(out + 8, height);
        StoreLittleEndian<int32_t>(out + 12, rowBytes);
        StoreLittleEndian<uint16_t>(out + 16, planes);
        StoreLittleEndian<uint16_t>(out + 18, bits);
        StoreLittleEndian<uint32_t>(out + 20, 0);  // the place of the pixel pointer
        StoreLittleEndian<int32_t>(out + 24, dpiX);
        StoreLittleEndian<int32_t>(out + 28, dpiY);
        StoreLittleEndian<int32_t>(out + 32, paletteCount);
    }

    void Load(const BYTE in[kSize]) {
        type = LoadLittleEndian<int32_t>(in + 0);
        width = LoadLittleEndian<int32_t>(in + 4);
        height = LoadLittleEndian<int32_t>(in + 8);
        rowBytes = LoadLittleEndian<int32_t>(in + 12);
        planes = LoadLittleEndian<uint16_t>(in + 16);
        bits = LoadLittleEndian<uint16_t>(in + 18);
        dpiX = LoadLittleEndian<int32_t>(in + 24);
        dpiY = LoadLittleEndian<int32_t>(in + 28);
        paletteCount = LoadLittleEndian<int32_t>(in + 32);
    }
};

// The largest image the saved form may ask for: what one 32-bit allocation can hold.
constexpr int64_t kLargestImageBytes = INT32_MAX;

}  // namespace

bool CBitmapS::Save(const RASTER_SAVE_PARA* para) {
    RASTER_SAVE_PARA defaults;
    GetDefaultSavePara(&defaults);
    if (!para) para = &defaults;
    const bool hasRasters = (m_settings.selector == RasterSelector::Original &&
                             (m_originalRaster || m_extendedRaster)) ||
                            (m_settings.selector == RasterSelector::Extended && m_extendedRaster);
    BYTE type[2];
    StoreLittleEndian<uint16_t>(
        type, static_cast<uint16_t>(hasRasters ? SavedType::Rasters : SavedType::Plain));
    if (!WriteData(type, sizeof type)) return false;
    return hasRasters ? SaveRasters(para) : SavePlain();
}

bool CBitmapS::SavePlain() {
    if (!EnsureRasterData()) return false;
    PlainHeader header;
    header.type = m_bitmap.bmType;
    header.width = m_bitmap.bmWidth;
    header.height = m_bitmap.bmHeight;
    header.rowBytes = m_bitmap.bmWidthBytes;
    header.planes = m_bitmap.bmPlanes;
    header.bits = m_bitmap.bmBitsPixel;
    header.dpiX = GetResolutionX();
    header.dpiY = GetResolutionY();
    header.paletteCount = m_paletteCount;
    BYTE bytes[PlainHeader::kSize];
    header.Store(bytes);
    if (!WriteData(bytes, sizeof bytes)) return false;
    for (int i = 0; i < m_paletteCount; ++i) {
        const CColorEntry& entry = m_paletteColors[i];
        const BYTE saved[4] = {entry.red, entry.green, entry.blue, 0};
        if (!WriteData(saved, sizeof saved)) return false;
    }
    for (int y = 0; y < m_bitmap.bmHeight; ++y) {
        const BYTE* row = GetRowAddress(y);
        if (!row) return IsErrorPending() ? false : ReportError(kTextUnknownFormat);
        if (!WriteData(row, m_bitmap.bmWidthBytes)) return false;
    }
    int64_t position = 0;
    return GetDataPosition(&position) && SeekData(position);
}

bool CBitmapS::LoadSaved() {
    BYTE type[2];
    if (!ReadExactly(type, sizeof type)) return false;
    bool loaded = false;
    switch (static_cast<SavedType>(LoadLittleEndian<uint16_t>(type))) {
        case SavedType::Plain: loaded = LoadPlain(); break;
        case SavedType::Rasters: loaded = LoadRasters(); break;
        case SavedType::Signature: return LoadSignatureFile();
        default: return ReportError(kTextUnknownType);
    }
    if (!loaded) return false;
    if (m_settings.buildExtended && NeedsExtendedRaster()) return BuildExtendedIfMissing();
    return true;
}

bool CBitmapS::LoadPlain() {
    BYTE bytes[PlainHeader::kSize];
    if (!ReadExactly(bytes, sizeof bytes)) return false;
    PlainHeader header;
    header.Load(bytes);
    if (header.paletteCount < 0 || header.rowBytes < 1) return ReportError(kTextUnknownFormat);
    // The bitmap's own rows follow from the width and depth, not from the saved row size, so
    // both must fit, with the spare rows around the pixels: a file of a few bytes may declare
    // rows of gigabytes. A saved row holds at least its pixels, as every saved form does, so the
    // stream must hold what the bitmap is made for.
    if (header.width > 0 && header.height > 0) {
        if (PixelFormatFromDepth(header.planes, header.bits) == PixelFormat::Unknown) {
            return ReportError(kTextUnknownFormat);
        }
        const int64_t pixelBytes = CalcRowBytes(header.planes, header.bits, header.width, 1);
        if (header.rowBytes < pixelBytes) return ReportError(kTextUnknownFormat);
        const int64_t ownRowBytes = CalcRowBytes(header.planes, header.bits, header.width, 4);
        const int64_t largestRow = std::max<int64_t>(header.rowBytes, ownRowBytes);
        const int64_t rows = int64_t{header.height} + 2 * kBitmapMarginRows;
        if (largestRow * rows > kLargestImageBytes) return ReportError(kTextOutOfMemory);
    }
    // The palette and the rows that the header promises must be in the stream before the bitmap
    // is made for them; each is then read whole, so that no row is kept half read.
    const int64_t bodyBytes =
        int64_t{4} * header.paletteCount + int64_t{header.rowBytes} * std::max(header.height, 0);
    if (!StreamHolds(bodyBytes)) return false;
    if (!Create(header.width, header.height, header.planes, header.bits, header.dpiX, header.dpiY,
                true, true, true)) {
        return false;
    }
    for (int i = 0; i < header.paletteCount; ++i) {
        BYTE entry[4];
        if (!ReadExactly(entry, sizeof entry)) return false;
        if (i < m_paletteCount) m_paletteColors[i] = {entry[0], entry[1], entry[2], 0};
    }
    CMallocMemoryBlock<BYTE> buffer;
    if (!buffer.Alloc(header.rowBytes)) return false;
    const size_t kept = static_cast<size_t>(std::min(header.rowBytes, m_bitmap.bmWidthBytes));
    for (int y = 0; y < m_bitmap.bmHeight; ++y) {
        if (!ReadExactly(buffer.GetData(), header.rowBytes)) return false;
        BYTE* row = GetRowAddress(y);
        if (!row) return IsErrorPending() ? false : ReportError(kTextUnknownFormat);
        std::memcpy(row, buffer.GetData(), kept);
    }
    return true;
}

bool CBitmapS::LoadSignatureFile() {
    BYTE signature[sizeof kSignature];
    if (!ReadData(signature, sizeof signature)) return false;
    if (std::memcmp(signature, kSignature, sizeof kSignature) != 0) {
        return ReportError(kTextUnknownFormat);
    }
    return ReportUnexpectedRasterEngineError();
}

}  // namespace qmtrace
