/*
 * Creates, holds, shares and frees the bitmap's pixels and palette, and inverts monochrome images.
 * Pixels sit in one block, in separately allocated rows, or only in a compressed raster, and row
 * access tries the row table, then the pixel pointer, then the raster. Creation drops the old
 * pixels, resets the record, allocates, and then sets resolution, format and palette. Ownership
 * flags decide what a bitmap may free after it has shared its pointers with another. Failures are
 * recorded through ReportError and returned as false, and code that finds an error already pending
 * keeps that one.
 */
#include "BasicBitmap/bitmap/BitmapS.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "BasicBitmap/colorraster/ColorRasterIO.h"
#include "BasicBitmap/colorraster/ColorRasterTexts.h"
#include "foundation/ErrorRecord.h"
#include "foundation/io/StreamReach.h"

namespace qmtrace {

namespace {

constexpr char kTextNoWrite[] = "仮想関数 Write() がインプリメントされていません。";
constexpr char kTextNoRead[] = "仮想関数 Read() がインプリメントされていません。";
constexpr char kTextNoSeek[] = "仮想関数 Seek() がインプリメントされていません。";
constexpr char kTextNoPosition[] = "仮想関数 GetPosition() がインプリメントされていません。";
constexpr char kTextPaletteTooSmall[] = "パレットの数が、足りません。";

// An empty image record: no pixels, one plane of one bit.
constexpr BITMAP kEmptyRecord = {0, 0, 0, 0, 1, 1, nullptr};

bool CheckBitmapSize(int width, int height) {
    if (width == 0) return ReportError("構築するビットマップの幅が、０です。");
    if (width < 0) return ReportError("構築するビットマップの幅が、負になっています。");
    if (height == 0) return ReportError("構築するビットマップの高さが、０です。");
    if (height < 0) return ReportError("構築するビットマップの高さが、負になっています。");
    return true;
}

// One heap buffer a row, reached through a table; the table is kept even when a row fails so
// that its owner releases what was allocated.
bool AllocRowByRow(BYTE*** rowTable, int* rowCount, int height, int64_t rowBytes, int bits,
                   bool zero) {
    auto* table = static_cast<BYTE**>(GuardedMalloc(sizeof(BYTE*) * static_cast<size_t>(height)));
    if (!table) return ReportError(kTextOutOfMemory);
    // Rows not yet allocated must read as null: after a failure part way, the release loop walks
    // the whole table, and GetMemoryRow tests each entry before it uses it.
    std::memset(table, 0, sizeof(BYTE*) * static_cast<size_t>(height));
    *rowTable = table;
    *rowCount = height;
    // A 24-bit row has one byte more, so that a pixel can be read as a 32-bit word.
    const size_t bytes = static_cast<size_t>(rowBytes) + (bits == 24 ? 1 : 0);
    for (int y = 0; y < height; ++y) {
        // A 24-bit row of 30 bytes is allocated as 31, while the record's row size stays 30.
        table[y] = static_cast<BYTE*>(GuardedMalloc(bytes));
        if (!table[y]) return ReportError(kTextOutOfMemory);
        if (zero) std::memset(table[y], 0, bytes);
    }
    return true;
}

}  // namespace

void CBitmapDrawInfo::Reset() {
    resolutionX = kDefaultResolution;
    resolutionY = kDefaultResolution;
    rasterOperation = kRasterOperationCopy;
    first = {};
    second = {};
}

CBitmapS::CBitmapS() {
    Reset();
}

// The derived part is already gone when this runs, so a virtual stream call made from here reaches
// the versions of this class, which only record an error.
CBitmapS::~CBitmapS() {
    Free();
}

bool CBitmapS::Write(const void* /*data*/, int64_t /*count*/) {
    return ReportError(kTextNoWrite);
}

// Zero is the failure value: ReadData accepts only a positive count, and ReadExactly sees a short
// read with an error pending and adds no second one.
int64_t CBitmapS::Read(void* /*data*/, int64_t /*count*/) {
    ReportError(kTextNoRead);
    return 0;
}

bool CBitmapS::Seek(int64_t /*position*/) {
    return ReportError(kTextNoSeek);
}

bool CBitmapS::GetPosition(int64_t* /*position*/) {
    return ReportError(kTextNoPosition);
}

// Read is called once and not repeated for the remainder, so a subclass must deliver the full
// count in one call. A count of zero or less succeeds without touching the stream.
bool CBitmapS::ReadExactly(void* data, int64_t count) {
    if (count <= 0) return true;
    if (Read(data, count) == count) return true;
    return IsErrorPending() ? false : ReportError(kTextShortData);
}

bool CBitmapS::StreamHolds(int64_t count) {
    int64_t here = 0;
    if (!GetPosition(&here)) return false;
    // The probe works through this object's own Seek and a one-byte Read, so it tests whatever
    // stream the subclass has bound.
    const bool holds = StreamReaches(
        here, here + count, [this](int64_t to) { return Seek(to); },
        [this] {
            BYTE byte = 0;
            return Read(&byte, 1) == 1;
        });
    return holds || (IsErrorPending() ? false : ReportError(kTextShortData));
}

// Forgets the pixel pointer without releasing anything, so pixels that are owned must go through
// FreeBits first. The palette, row table and rasters are left as they are.
void CBitmapS::Reset() {
    m_bitmap = kEmptyRecord;
    m_drawInfo.Reset();
    m_gdiObject = false;
    m_pixelFormat = PixelFormat::Unknown;
}

bool CBitmapS::DeleteGdiObject() {
    // No drawing object is ever attached here, so deleting one cannot fail.
    m_gdiObject = false;
    return true;
}

bool CBitmapS::Free() {
    const bool deleted = DeleteGdiObject();
    ReleaseRasters();
    FreeBits();
    if (!m_ownedFileName.empty()) {
        // The file goes only after the rasters are released, since a raster can keep its data in a
        // file. A failed removal is not reported, and clearing the name keeps a second Free from
        // trying again.
        std::remove(m_ownedFileName.c_str());
        m_ownedFileName.clear();
    }
    return deleted;
}

void CBitmapS::FreeBits() {
    // Borrowed rows are only forgotten, because the bitmap that owns them still uses them. The
    // pixel pointer is cleared in either case, as it may point into the block or at memory handed
    // in through SetBitmapInfo.
    if (m_rowTable && m_ownsRows) FreeRowTable(m_rowTable, m_rowTableCount);
    m_rowTable = nullptr;
    m_rowTableCount = 0;
    m_pixelBlock.Free();
    m_bitmap.bmBits = nullptr;
}

void FreeRowTable(BYTE** rowTable, int rowCount) {
    if (!rowTable) return;
    for (int y = 0; y < rowCount; ++y) GuardedFree(rowTable[y]);
    GuardedFree(rowTable);
}

bool CreateBitmapBits(BITMAP* bitmap, CMemoryBlock<BYTE>* block, int width, int height, int planes,
                      int bits, bool zero, bool alloc, bool rowFallback, BYTE*** rowTable,
                      int* rowCount, int alignment) {
    if (!CheckBitmapSize(width, height)) return false;
    const int64_t rowBytes = CalcRowBytes(planes, bits, width, alignment);
    // The record stores the row size as a 32-bit value, so a larger one is refused before it could
    // be cut short.
    if (rowBytes > INT32_MAX) return ReportError(kTextOutOfMemory);
    BYTE* pixels = nullptr;
    if (alloc) {
        // A pending failure is not this allocation's to clear.
        if (IsErrorPending()) return false;
        // The height is widened before multiplying to avoid 32-bit overflow. With 100 rows of 52
        // bytes the block is (100 + 4) * 52 = 5408 bytes, and the pixels start at 2 * 52 = 104,
        // leaving two spare rows on either side.
        const int64_t blockBytes =
            (static_cast<int64_t>(height) + 2 * kBitmapMarginRows) * rowBytes;
        if (block->Alloc(blockBytes, zero ? Fill::Zero : Fill::None)) {
            pixels = block->GetData() + kBitmapMarginRows * rowBytes;
        } else if (rowFallback) {
            // The error to drop here is the failed block's own, since none was pending before it.
            // If the rows fail as well, the record stays unwritten, but the table and its count
            // are already with the caller, who must free them.
            ResetError();
            if (!AllocRowByRow(rowTable, rowCount, height, rowBytes, bits, zero)) return false;
        } else {
            return ReportError(kTextOutOfMemory);
        }
    }
    *bitmap = {0,
               width,
               height,
               static_cast<int32_t>(rowBytes),
               static_cast<uint16_t>(planes),
               static_cast<uint16_t>(bits),
               pixels};
    return true;
}

bool CBitmapS::Create(int width, int height, int planes, int bits, int dpiX, int dpiY, bool alloc,
                      bool palette, bool rowFallback) {
    // Pixels already held would be lost with their pointers.
    FreeBits();
    Reset();
    // Set only after FreeBits, which needs the old flag to tell borrowed rows from owned ones. It
    // comes before the allocation so that a partly filled row table is released later.
    m_ownsRows = true;
    if (!CreateBitmapBits(&m_bitmap, &m_pixelBlock, width, height, planes, bits, true, alloc,
                          rowFallback, &m_rowTable, &m_rowTableCount, m_rowAlignment)) {
        return false;
    }
    m_drawInfo.resolutionX = dpiX;
    m_drawInfo.resolutionY = dpiY;
    m_gdiObject = false;
    m_pixelFormat = qmtrace::GetPixelFormat(m_bitmap);
    // Without `palette` the colours held before stay. With it, a format other than 16 or 256
    // colours ends up with an empty palette.
    if (!palette) return true;
    switch (m_pixelFormat) {
        case PixelFormat::Colors16: return SetPaletteCount(16);
        case PixelFormat::Colors256: return SetPaletteCount(256);
        default: return SetPaletteCount(0);
    }
}

// Takes the record as given, with no check and no allocation, so its pixels must live as long as
// this bitmap uses them.
bool CBitmapS::SetBitmapInfo(const BITMAP* record) {
    m_bitmap.bmType = record->bmType;
    m_bitmap.bmWidth = record->bmWidth;
    m_bitmap.bmHeight = record->bmHeight;
    m_bitmap.bmWidthBytes = record->bmWidthBytes;
    m_bitmap.bmPlanes = record->bmPlanes;
    m_bitmap.bmBitsPixel = record->bmBitsPixel;
    m_bitmap.bmBits = record->bmBits;  // the pixels stay the record's owner's
    m_pixelFormat = qmtrace::GetPixelFormat(m_bitmap);
    return true;
}

void CBitmapS::SetResolutionX(int dpi) {
    m_drawInfo.resolutionX = dpi;
    SetRasterResolutions();
}

void CBitmapS::SetResolutionY(int dpi) {
    m_drawInfo.resolutionY = dpi;
    SetRasterResolutions();
}

BYTE* CBitmapS::GetMemoryRow(int y) const {
    // In a bottom-up bitmap of 100 rows, y = 0 gives index 99, which at 52 bytes a row lies 5148
    // bytes into the pixels. Only the row table checks the index, so for the pixel pointer the
    // caller must keep y within the height.
    const int index = RowIndex(y);
    if (m_rowTable && index >= 0 && index < m_rowTableCount && m_rowTable[index]) {
        return m_rowTable[index];
    }
    if (m_bitmap.bmBits) {
        return static_cast<BYTE*>(m_bitmap.bmBits) +
               static_cast<int64_t>(index) * m_bitmap.bmWidthBytes;
    }
    return nullptr;
}

BYTE* CBitmapS::GetRowAddress(int y) {
    if (BYTE* row = GetMemoryRow(y)) return row;
    return GetRow(RowIndex(y));
}

// Copies pointers, not pixels. A deep copy is refused before any field changes. The resolution is
// not among the things taken.
bool CBitmapS::TakeOver(CBitmapS& source, bool deep, bool sourceGivesUp) {
    if (deep) return ReportError("ビットマップのコピーは、できません。");
    m_bitmap = source.m_bitmap;
    m_pixelFormat = source.m_pixelFormat;
    m_paletteColors = source.m_paletteColors;
    m_paletteCount = source.m_paletteCount;
    m_rowTable = source.m_rowTable;
    m_rowTableCount = source.m_rowTableCount;
    m_originalRaster = source.m_originalRaster;
    m_extendedRaster = source.m_extendedRaster;
    m_settings = source.m_settings;
    KeepCreatePara(source.m_createPara);
    m_reversedPolarity = source.m_reversedPolarity;
    m_bottomUp = source.m_bottomUp;
    // Just one side may free the shared rows and rasters: the source loses that right when it
    // gives up, otherwise this bitmap never gets it and the source must outlive its use here.
    CBitmapS& giver = sourceGivesUp ? source : *this;
    giver.m_ownsRows = false;
    giver.m_ownsOriginal = false;
    giver.m_ownsExtended = false;
    // The rasters' byte stream is that of the bitmap that keeps them now, and so are the pixel
    // block and the colour table, which would otherwise go with the source.
    if (sourceGivesUp) {
        // The pixel and palette pointers were copied above as plain addresses, so they stay valid
        // only if the move hands over the same buffer.
        m_pixelBlock = std::move(source.m_pixelBlock);
        // The table moves only when the source's palette really lies in it; a palette the source
        // had borrowed still belongs to a third bitmap.
        if (source.m_paletteColors && source.m_paletteColors == source.m_colorTable.GetData()) {
            m_colorTable = std::move(source.m_colorTable);
        }
        for (CCompressRasterColor* raster : {m_originalRaster, m_extendedRaster}) {
            // The cast gives null for a missing raster as well as for one of another kind, so both
            // are skipped.
            if (auto* bound = dynamic_cast<CCompressRasterColorIO*>(raster)) bound->SetOwner(this);
        }
    }
    return true;
}

void CBitmapS::KeepCreatePara(const RASTER_BITMAP_CREATE_PARA& para) {
    const RASTER_BITMAP_CREATE_PARA copy = para;  // `para` may be this bitmap's own record
    // This copies the pointers too, and the lines below turn them to this bitmap's own members.
    // Otherwise the record would point into the source's texts after the source is gone. A null
    // file name stays null and does not become an empty text.
    m_createPara = copy;
    m_originalStorageName = copy.originalStorage.fileName ? copy.originalStorage.fileName : "";
    m_extendedStorageName = copy.extendedStorage.fileName ? copy.extendedStorage.fileName : "";
    if (copy.originalStorage.fileName) {
        m_createPara.originalStorage.fileName = m_originalStorageName.c_str();
    }
    if (copy.extendedStorage.fileName) {
        m_createPara.extendedStorage.fileName = m_extendedStorageName.c_str();
    }
    if (copy.loadOptions) {
        m_loadOptions = *copy.loadOptions;
        m_createPara.loadOptions = &m_loadOptions;
    }
}

bool CBitmapS::SetPaletteCount(int count) {
    if (!EnsureRasterData()) return false;
    // Frees only this bitmap's own table; a borrowed palette is merely let go. If the allocation
    // below fails, the palette is left empty with count 0, never with a count that has no colours
    // behind it.
    m_colorTable.Free();
    m_paletteColors = nullptr;
    m_paletteCount = 0;
    if (count <= 0) return true;
    if (!m_colorTable.Alloc(count, Fill::Zero)) return false;
    m_paletteColors = m_colorTable.GetData();
    m_paletteCount = count;
    return true;
}

void CBitmapS::SetPaletteEntry(int index, BYTE red, BYTE green, BYTE blue) {
    // A colour table still in a raster's file arrives first, so that the entry is not lost.
    if (!EnsureRasterData()) return;
    if (index < 0 || index >= m_paletteCount) return;
    // After a take-over in which the source kept ownership, the palette is shared, and this write
    // changes the source's colours too.
    m_paletteColors[index] = {red, green, blue, 0};
}

void CBitmapS::SetPaletteEntryRGB(int index, const BYTE* blueGreenRed) {
    SetPaletteEntry(index, blueGreenRed[2], blueGreenRed[1], blueGreenRed[0]);
}

bool CBitmapS::SetPalette(int count, const CColorEntry* colors) {
    // The old table is freed before the copy, so `colors` must not point into it and must hold
    // `count` entries. With a count of zero or less it is not read.
    if (!SetPaletteCount(count)) return false;
    if (m_paletteCount > 0)
        std::memcpy(m_paletteColors, colors, sizeof(CColorEntry) * m_paletteCount);
    return true;
}

bool CBitmapS::CopyPalette(CBitmapS& source) {
    // The source's colours must arrive before its count and pointer are read below.
    if (!source.EnsureRasterData()) return false;
    if (&source == this) return true;
    return SetPalette(source.m_paletteCount, source.m_paletteColors);
}

bool CBitmapS::GetPaletteEntry(BYTE* outBlueGreenRed, int index) {
    if (!EnsureRasterData()) return false;
    // Unlike SetPaletteEntry, which ignores a bad index, reading one is an error.
    if (index < 0 || index >= m_paletteCount) return ReportError(kTextPaletteTooSmall);
    const CColorEntry& entry = m_paletteColors[index];
    // The output order is the reverse of the stored one: red 255, green 128, blue 0 comes out as
    // 0, 128, 255, 0.
    outBlueGreenRed[0] = entry.blue;
    outBlueGreenRed[1] = entry.green;
    outBlueGreenRed[2] = entry.red;
    outBlueGreenRed[3] = 0;
    return true;
}

const char* CBitmapS::GetColorFormatName(bool shortForm) const {
    return qmtrace::GetColorFormatName(shortForm, m_pixelFormat);
}

void InvertBitmapBits(BITMAP* bitmap) {
    if (!bitmap->bmBits) return;
    auto* bytes = static_cast<BYTE*>(bitmap->bmBits);
    // Covers whole rows including their padding, and needs them to lie in one contiguous run.
    const int64_t count = static_cast<int64_t>(bitmap->bmHeight) * bitmap->bmWidthBytes;
    for (int64_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(~bytes[i]);
}

namespace {

// Whether a record can be inverted: monochrome only; `onlyMono` makes other depths a success.
bool CheckInvertible(const BITMAP& bitmap, bool onlyMono, bool* isMono) {
    *isMono = bitmap.bmPlanes == 1 && bitmap.bmBitsPixel == 1;
    if (*isMono || onlyMono) return true;
    const int depth = bitmap.bmPlanes * bitmap.bmBitsPixel;
    if (depth == 24 || depth == 32) {
        return ReportError("ﾌﾙｶﾗｰ ｲﾒｰｼﾞ の反転には、対応していません。");
    }
    return ReportError("このタイプのビットマップの反転には、対応していません。");
}

}  // namespace

bool InvertBitmap(BITMAP* bitmap, bool onlyMono) {
    bool isMono = false;
    if (!CheckInvertible(*bitmap, onlyMono, &isMono)) return false;
    if (isMono) InvertBitmapBits(bitmap);
    return true;
}

bool InvertBitmap(CBitmapS& bitmap, bool onlyMono) {
    bool isMono = false;
    if (!CheckInvertible(bitmap.GetBitmapRecord(), onlyMono, &isMono)) return false;
    if (!isMono) return true;
    // Rows allocated one by one leave the pixel pointer null.
    for (int y = 0; y < bitmap.GetHeight(); ++y) {
        // Rows are inverted in place one at a time, so when a row cannot be had, those before it
        // stay inverted.
        BYTE* row = bitmap.GetRowAddress(y);
        if (!row) return false;
        for (int i = 0; i < bitmap.GetRowBytes(); ++i) row[i] = static_cast<BYTE>(~row[i]);
    }
    return true;
}

}  // namespace qmtrace
