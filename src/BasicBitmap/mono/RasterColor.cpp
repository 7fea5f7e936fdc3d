// The colour bitmap of a raster beyond its attachment: creating and copying it, its saved form,
// the open bitmap that edits go to, row spans and pixels in colour, and the questions that the
// copies between rasters ask of two rasters' depths and palettes.
#include <memory>

#include "BasicBitmap/bitmap/BitmapFill.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/color/Palette.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/MonoTexts.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/ErrorRecord.h"
#include "foundation/io/FileS.h"

namespace qmtrace {

namespace {

// SaveColor writes this as two bytes ahead of the bitmap's own saved form.
constexpr uint16_t kColorFormVersion = 2;
constexpr int kNewBitmapResolution = 300;  // dots per inch of a raster made from nothing

// A colour argument of the row fills: 0 the background, 1 the foreground, a negative value an
// RGB colour in its low 24 bits, a value with bit 30 set a palette entry. It stays a signed
// 32-bit word, so that the sign is tested before bit 30.
constexpr int32_t kSelectorPaletteBit = 1 << 30;
// Drops the top byte, and with it the sign bit that marks an RGB selector.
constexpr COLORREF kColorBits = 0xFFFFFF;

// A colour together with its palette index, since the row fills need one or the other depending on
// the pixel format.
struct SelectedColor {
    COLORREF color = 0;
    int index = 0;
};

struct RasterColors {
    COLORREF foreground;
    int foregroundIndex;
    COLORREF background;
    int backgroundIndex;
};

// Turns a row fill's colour argument into a colour and an index. For example, -1 gives 0xFFFFFF
// with kNearestIndex, and 0x40000005 gives palette entry 5. A value of no known kind, such as 2,
// gives colour 0 and index 0.
SelectedColor SelectColor(int32_t selector, const RasterColors& colors, const CBitmapS* palette) {
    if (selector == 0) return {colors.background, colors.backgroundIndex};
    if (selector == 1) return {colors.foreground, colors.foregroundIndex};
    // This test has to precede the one for bit 30: -1 has that bit set too and would otherwise be
    // read as palette entry 255.
    if (selector < 0) return {static_cast<COLORREF>(selector) & kColorBits, kNearestIndex};
    if (selector & kSelectorPaletteBit) {
        const int index = selector & 0xFF;
        // Without a palette, or with an index past its end, the colour is 0 but the index is still
        // passed on.
        const bool inTable = palette && index < palette->GetPaletteCount();
        return {inTable ? palette->GetPaletteColors()[index].ToColor() : 0, index};
    }
    return {0, 0};
}

// Any of the level and flags, the full-colour codec mask and the 256-colour codec mask asks for
// compressed storage.
bool AsksForCompression(const RASTER_CODEC_PARA& block) {
    return block.level != 0 || block.flags[0] != 0 || block.flags[1] != 0 || block.flags[2] != 0 ||
           block.fullColorMask != 0 || block.paletteMask != 0;
}

bool SetBitmapPalette(CBitmapS& bitmap, int count, const COLORREF* colours) {
    static_assert(sizeof(CColorEntry) == sizeof(COLORREF));
    // Having no entries to set counts as success and leaves the bitmap's palette as it is.
    if (count <= 0 || !colours) return true;
    return bitmap.SetPalette(count, reinterpret_cast<const CColorEntry*>(colours));
}

}  // namespace

// ---- Creating and copying the colour bitmap ----------------------------------------------

bool CCompressRasterMono::CreateColor(int width, int height, int bits,
                                      const RASTER_BITMAP_CREATE_PARA* para, int paletteCount,
                                      const COLORREF* palette, bool fill) {
    // CreateBitmapMember refuses when a bitmap is already held, so a caller that replaces one must
    // free it first.
    if (!CreateBitmapMember() || !CheckBitmap()) return false;
    RASTER_BITMAP_CREATE_PARA defaults;
    GetDefaultCreatePara(&defaults);
    if (!para) para = &defaults;
    // Creates the image, then sets its palette, then fills it: the fill names the background by
    // colour and palette index, so the table has to be in place. The first step that fails ends
    // the chain.
    const auto makeBitmap = [&](CBitmapS& bitmap, int depth, bool fillIt) {
        return bitmap.Create(width, height, 1, depth, kNewBitmapResolution, kNewBitmapResolution,
                             true, true, true) &&
               SetBitmapPalette(bitmap, paletteCount, palette) &&
               (!fillIt || bitmap.FillRect(0, 0, width - 1, height - 1, m_backgroundColor,
                                           m_backgroundIndex, false));
    };
    if (AsksForCompression(para->original)) {
        // Compressed storage is built by copying a filled image through the loading path.
        std::unique_ptr<CBitmapS> image = NewBitmapS();
        // For compressed storage 32 bits are built as 24, and the image is filled whatever the
        // caller asked. CopyColorBitmap then replaces the empty member made above with the
        // compressed copy.
        if (!image || !makeBitmap(*image, bits == 32 ? 24 : bits, true) ||
            !CopyColorBitmap(image.get(), para)) {
            return false;
        }
    } else if (!makeBitmap(*m_bitmap, bits, fill)) {
        return false;
    }
    // The raster's size and resolution change only once the bitmap exists, so a failed creation
    // leaves them alone.
    m_width = width;
    m_height = height;
    SetResolution(m_bitmap->GetResolutionX(), m_bitmap->GetResolutionY());
    // The palette is set again on the member as it now stands, which in the compressed case is the
    // copy and not the bitmap made at the start.
    return SetPalette(paletteCount, palette);
}

// Builds a complete new bitmap from the source before the present member is touched, so a failed
// copy leaves the raster as it was. A null record means the member's own record, or the defaults
// when there is no member.
bool CCompressRasterMono::CopyColorBitmap(CBitmapS* source, const RASTER_BITMAP_CREATE_PARA* para) {
    RASTER_BITMAP_CREATE_PARA settings;
    if (para) {
        settings = *para;
    } else if (m_bitmap) {
        // The member keeps the record it was made with.
        if (!m_bitmap->GetCreatePara(&settings, false)) return false;
    } else {
        GetDefaultCreatePara(&settings);
    }
    // A member that keeps its rasters in file storage keeps them there after the copy, as a
    // record given for the copy would ask. Only the kinds are read: the names belong to the
    // rasters being replaced.
    RASTER_BITMAP_CREATE_PARA storageAsked = settings;
    // The wanted storage kinds are saved here because the loop below overwrites them in the
    // settings with memory.
    storageAsked.originalStorage.fileName = nullptr;
    storageAsked.extendedStorage.fileName = nullptr;
    std::unique_ptr<CRasterBitmapS> copy = NewRasterBitmap();
    if (!copy) return false;
    // The copy is made in memory; moving it to file storage is a step of its own.
    for (RASTER_STORAGE_PARA* storage : {&settings.originalStorage, &settings.extendedStorage}) {
        storage->kind = RasterStorageKind::Memory;
        storage->fileName = nullptr;
    }
    settings.buildWhileReading = 1;
    UINT flags = 0;
    if (!copy->CopyFrom(*source, &flags, &settings, false, nullptr)) return false;
    // The cached rows describe the old bitmap and are dropped once its replacement is ready.
    DropCachedRows();
    if (!SetBitmapMember(std::move(copy))) return false;
    m_width = m_bitmap->GetWidth();
    m_height = m_bitmap->GetHeight();
    SetResolution(m_bitmap->GetResolutionX(), m_bitmap->GetResolutionY());
    // By now the raster already holds the new copy in memory, so a failure of this step reports
    // false without bringing the old bitmap back.
    return MoveColorToStorage(&storageAsked);
}

// The copy is made in memory; a record that asks for file storage has it moved there by way of
// a raster that takes the rasters over and then trades contents with this one.
bool CCompressRasterMono::MoveColorToStorage(const RASTER_BITMAP_CREATE_PARA* para) {
    if (!para) return true;
    const auto inFile = [](RasterStorageKind kind) {
        return kind == RasterStorageKind::File || kind == RasterStorageKind::MemoryAndFile;
    };
    // The extended raster's storage kind counts only if the record asks for that raster and the
    // bitmap has one. With the original in memory, the extended kind File and buildExtended 0,
    // nothing is moved.
    const bool extendedBuilt = para->buildExtended != 0 && m_bitmap->HasExtendedRaster();
    if (!inFile(para->originalStorage.kind) &&
        !(extendedBuilt && inFile(para->extendedStorage.kind))) {
        return true;
    }
    const RASTER_STORAGE_CHANGE_PARA change = {1, static_cast<int32_t>(para->originalStorage.kind),
                                               static_cast<int32_t>(para->extendedStorage.kind)};
    std::unique_ptr<CCompressRasterMono> moved =
        Guarded([] { return std::make_unique<CCompressRasterMono>(); });
    if (!moved || !moved->CopyRaster(this, true, &change)) return false;
    // After the trade the temporary raster holds the former contents and frees them when it goes
    // out of scope.
    return SwapContents(moved.get());
}

// ---- Saved form --------------------------------------------------------------------------

bool CCompressRasterMono::SaveColor(StreamMode mode, CFileS* file, const RASTER_SAVE_PARA* para) {
    if (!CheckBitmap()) return false;
    // The low byte goes first whatever the machine's own byte order: version 2 is stored as 2, 0.
    const BYTE version[2] = {static_cast<BYTE>(kColorFormVersion),
                             static_cast<BYTE>(kColorFormVersion >> 8)};
    if (!WriteBytes(mode, file, version, sizeof version)) return false;
    // The bitmap writes through its owner, so it must know the stream before Save. The result is
    // kept in a variable so that the stream is reset on failure too, and the bitmap is not left
    // pointing at a file that the caller may close.
    m_bitmap->SetStream(mode, file);
    const bool saved = m_bitmap->Save(para);
    m_bitmap->SetStream(StreamMode::Virtual, nullptr);
    return saved;
}

bool CCompressRasterMono::LoadColor(StreamMode mode, CFileS* file,
                                    const RASTER_BITMAP_CREATE_PARA* para) {
    // Loading needs a raster that holds no bitmap yet. The raster's own size and resolution are
    // not set here; FinishColorLoad takes them from the loaded bitmap.
    if (!CreateBitmapMember()) return false;
    m_bitmap->SetStream(mode, file);
    UINT flags = 0;
    // The creation record goes in before the data is read, and a refused record stops the load.
    const bool loaded = m_bitmap->SetCreatePara(&flags, para, -1) && m_bitmap->LoadSaved();
    m_bitmap->SetStream(StreamMode::Virtual, nullptr);
    return loaded;
}

bool CCompressRasterMono::SaveColorFile(const char* fileName, const RASTER_SAVE_PARA* para) {
    // The check comes before the open, because opening for writing could destroy a file that the
    // bitmap still reads from.
    if (!CheckBitmap() || !m_bitmap->CheckFileNotReferenced(fileName)) return false;
    CFileS file;
    if (!Guarded([&] { return file.Open(fileName ? fileName : "", kFileOpenForWriting); })) {
        return false;
    }
    const bool saved = SaveColor(StreamMode::File, &file, para);
    // The file is closed even after a failed save. A failed close also fails the call, since the
    // last bytes may reach the disk only then.
    const bool closed = file.Close();
    return saved && closed;
}

bool CCompressRasterMono::FinishColorLoad() {
    if (!CheckBitmap()) return false;
    // Rows cached before the load do not match the loaded bitmap. The size and resolution that
    // follow are copied so that the raster and its bitmap agree.
    DropCachedRows();
    m_width = m_bitmap->GetWidth();
    m_height = m_bitmap->GetHeight();
    SetResolution(m_bitmap->GetResolutionX(), m_bitmap->GetResolutionY());
    return true;
}

// ---- The open bitmap ---------------------------------------------------------------------

bool CCompressRasterMono::OpenColor() {
    // The raster must hold a bitmap when this is called. An uncompressed one is opened in place:
    // the open bitmap is then the member itself, and the flag keeps CloseColor from deleting it.
    if (!m_bitmap->IsCompressed()) {
        m_openBitmap = m_bitmap;
        m_openBitmapIsCopy = false;
        return true;
    }
    // A compressed bitmap is edited through a plain copy of its rows.
    std::unique_ptr<CBitmapS> copy = NewBitmapS();
    if (!copy || !copy->CreateFromBitmapRows(*m_bitmap, -1, -1)) return false;
    m_openBitmap = copy.release();
    m_openBitmapIsCopy = true;
    return true;
}

bool CCompressRasterMono::CloseColor(bool commit) {
    bool result = true;
    constexpr UINT kPartialOpen = 1;
    // Edits are copied back only from a plain copy that was opened in full and is to be committed.
    // An uncompressed bitmap was edited directly, so it has nothing to copy back, and closing it
    // without commit does not undo the edits.
    if (m_openBitmapIsCopy && m_openBitmap && (m_openFlags & kPartialOpen) == 0 && commit) {
        // The null record makes the new member follow the present member's record, so it is
        // compressed in the same way.
        result = CopyColorBitmap(m_openBitmap, nullptr);
    }
    // The copy is deleted even when the commit failed, so the edits do not survive the close.
    if (m_openBitmapIsCopy) delete m_openBitmap;
    m_openBitmap = nullptr;
    m_openBitmapIsCopy = false;
    return result;
}

// ---- Spans and pixels in colour ----------------------------------------------------------

bool CCompressRasterMono::FillColorRowSpan(int y, int x1, int x2, int colour) {
    // While a bitmap is open the spans go to it, so that edits to a compressed raster land in the
    // plain copy.
    CBitmapS* bitmap = m_openBitmap ? m_openBitmap : m_bitmap;
    if (!bitmap) return CheckBitmap();
    const RasterColors colors = {m_foregroundColor, m_foregroundIndex, m_backgroundColor,
                                 m_backgroundIndex};
    const SelectedColor selected = SelectColor(colour, colors, bitmap);
    BYTE* row = bitmap->GetRowAddress(y);
    // An error that GetRowAddress has already recorded is kept; otherwise the missing row is put
    // down to compression.
    if (!row) return IsErrorPending() ? false : ReportError(kTextCompressedNotSupported);
    switch (const PixelFormat format = bitmap->GetPixelFormat()) {
        case PixelFormat::Mono:
            // In a 1-bit bitmap it is the colour that decides, not the selector: any colour but
            // black sets the bits and black clears them. So -1 sets them, and 1 clears them when
            // the foreground is black.
            if (selected.color != 0) {
                SetRowBits(row, x1, x2);
            } else {
                ClearRowBits(row, x1, x2);
            }
            return true;
        case PixelFormat::Full24:
        case PixelFormat::Full32:
        case PixelFormat::Colors256:
            // Both the colour and the index are handed over, with the palette, because the format
            // decides which of them is needed.
            return FillPixels(row, x1, x2, format, selected.color, selected.index,
                              bitmap->GetPaletteCount(), bitmap->GetPaletteColors());
        default: return ReportError(kTextUnsupportedBitmapType);
    }
}

// Writes straight into the member, not into an open copy, which is why a compressed bitmap is
// refused.
bool CCompressRasterMono::SetColorPixel(int x, int y, int colour) {
    if (!CheckBitmap()) return false;
    if (m_bitmap->GetBitsPerPixel() != 24)
        return ReportError("24 ビット以外は、対応していません。");
    if (m_bitmap->IsCompressed()) return ReportError(kTextCompressedNotSupported);
    if (x < 0 || y < 0 || x >= m_bitmap->GetWidth() || y >= m_bitmap->GetHeight()) {
        return ReportError(kTextWriteOutside);
    }
    const RasterColors colors = {m_foregroundColor, m_foregroundIndex, m_backgroundColor,
                                 m_backgroundIndex};
    // The palette index is dropped, as a 24-bit pixel stores the colour itself.
    const COLORREF c = SelectColor(colour, colors, m_bitmap).color;
    BYTE* row = m_bitmap->GetRowAddress(y);
    if (!row) return IsErrorPending() ? false : ReportError(kTextCompressedNotSupported);
    BYTE* pixel = row + 3 * static_cast<size_t>(x);
    // A COLORREF has red in its low byte, while the pixel is stored blue, green, red. Pure red,
    // 0x0000FF, is written as 0, 0, 255; for x = 10 the pixel starts at byte 30.
    pixel[0] = static_cast<BYTE>(c >> 16);
    pixel[1] = static_cast<BYTE>(c >> 8);
    pixel[2] = static_cast<BYTE>(c);
    // One row changed, so the other cached rows stay usable.
    MarkCachedRowsStale(y, y);
    return true;
}

// ---- Depths, palettes and the background -------------------------------------------------

int CCompressRasterMono::GetWorkBitCount() const {
    if (!m_bitmap) return 1;
    switch (const int bits = m_bitmap->GetBitsPerPixel()) {
        case 1:
        case 4:
        case 8: return bits;
        case 12:
        case 16:
        case 20:
        case 24:
        case 32: return 24;
        default: return 0;
    }
}

bool CCompressRasterMono::IsSameWorkBitCount(const CCompressRasterMono* other) const {
    // No other raster counts as the same depth.
    return !other || GetWorkBitCount() == other->GetWorkBitCount();
}

bool CCompressRasterMono::IsSamePalette(const CCompressRasterMono* other) const {
    const int count1 = GetPaletteCount();
    const CColorEntry* colors1 = GetPaletteColors();
    const int count2 = other ? other->GetPaletteCount() : 0;
    const CColorEntry* colors2 = other ? other->GetPaletteColors() : nullptr;
    // A palette that cannot be read comes back as 0 entries and a null pointer, so two failures
    // would compare as equal. The pending error is tested first to prevent that.
    if (IsErrorPending()) return false;
    // The qualified name picks the free function; the bare name would find this member.
    return qmtrace::IsSamePalette(count1, colors1, count2, colors2);
}

int CCompressRasterMono::GetPaletteCount() const {
    // The raster data is made available before the palette is asked for. A raster without a bitmap
    // and one whose data cannot be had both answer 0.
    if (!m_bitmap || !m_bitmap->EnsureRasterData()) return 0;
    return m_bitmap->GetPaletteCount();
}

const CColorEntry* CCompressRasterMono::GetPaletteColors() const {
    if (!m_bitmap || !m_bitmap->EnsureRasterData()) return nullptr;
    return m_bitmap->GetPaletteColors();
}

int CCompressRasterMono::GetEffectiveBits() const {
    return m_bitmap ? m_bitmap->GetEffectiveBits() : 8;
}

// ---- The bitmap as the raster's users see it ---------------------------------------------

const BITMAP* CCompressRasterMono::GetBitmapRecord() const {
    if (!m_bitmap) {
        ReportError("モノクロイメージです。");
        return nullptr;
    }
    return &m_bitmap->GetBitmapRecord();
}

int CCompressRasterMono::GetColorRowBytes() const {
    // Monochrome, compressed and missing bitmaps all give -1, and so does a row size of 0, so
    // callers have one value to test.
    if (!m_bitmap || m_bitmap->GetBitsPerPixel() <= 1 || m_bitmap->IsCompressed()) return -1;
    const int rowBytes = m_bitmap->GetRowBytes();
    return rowBytes == 0 ? -1 : rowBytes;
}

int CCompressRasterMono::GetRasterWidth() const {
    // Without a bitmap the answer is 1, not the raster's own width.
    return m_bitmap ? m_bitmap->GetRasterWidth() : 1;
}

int CCompressRasterMono::GetRasterHeight() const {
    return m_bitmap ? m_bitmap->GetRasterHeight() : 1;
}

int CCompressRasterMono::GetReductionX() const {
    return m_bitmap ? m_bitmap->GetReductionX() : 1;
}

int CCompressRasterMono::GetReductionY() const {
    return m_bitmap ? m_bitmap->GetReductionY() : 1;
}

bool CCompressRasterMono::EnsureExtendedRaster() {
    // A raster without a bitmap has nothing to build and counts as done.
    return !m_bitmap || m_bitmap->EnsureExtendedRaster();
}

bool CCompressRasterMono::SelectBitmapRaster(bool extended) {
    if (!m_bitmap) return false;
    // True means that SelectRaster answered Extended, not merely that the call worked. A raster
    // without a bitmap gives false.
    return m_bitmap->SelectRaster(extended ? RasterSelector::Extended : RasterSelector::Original) ==
           RasterSelector::Extended;
}

bool CCompressRasterMono::SelectRasterForDisplay(int* outX, int* outY, int* outW, int* outH,
                                                 int viewWidth, int viewHeight, int x, int y, int w,
                                                 int h, const RASTER_CONVERT_PARA* settings) {
    if (m_bitmap) {
        return m_bitmap->SelectRasterForDisplay(outX, outY, outW, outH, viewWidth, viewHeight, x, y,
                                                w, h, settings);
    }
    // Without a bitmap the rectangle goes back unchanged, and each output pointer may be null.
    if (outX) *outX = x;
    if (outY) *outY = y;
    if (outW) *outW = w;
    if (outH) *outH = h;
    return false;
}

void CCompressRasterMono::GetStorageState(int32_t state[4]) const {
    // The four values are in the order that SetStorageState takes them, so a saved state can be
    // put back as it is.
    state[0] = m_keepInFile ? 1 : 0;
    state[1] = m_storage.workFileAllowed;
    state[2] = m_storage.colorOriginalKind;
    state[3] = m_storage.colorExtendedKind;
}

bool CCompressRasterMono::SetStorageState(const int32_t state[4]) {
    m_storage = {state[1], state[2], state[3]};
    // The three storage values are already stored when the lock is changed, so they stay even if
    // this step fails.
    return SetLockDataFile(state[0] != 0);
}

int CCompressRasterMono::GetBackgroundIndex() const {
    if (!m_bitmap || m_bitmap->GetPaletteCount() == 0) return -1;
    // The background is looked up afresh in the bitmap's palette, with the stored index passed
    // along beside the colour.
    return FindNearestPaletteIndex(m_bitmap->GetPaletteCount(), m_bitmap->GetPaletteColors(),
                                   m_backgroundColor, m_backgroundIndex);
}

}  // namespace qmtrace

namespace qmtrace {

bool CBitmapS::CreateFromRaster(CCompressRasterMono& raster, int y1, int y2) {
    CBitmapS* attached = raster.GetBitmap();
    // A bitmap deeper than 1 bit is copied in its own format. The rest of the function builds a
    // 1-bit image from a monochrome raster.
    if (attached && attached->GetBitsPerPixel() > 1) {
        return CreateFromBitmapRows(*attached, y1, y2);
    }
    const int width = attached ? attached->GetWidth() : raster.GetWidth();
    const int height = attached ? attached->GetHeight() : raster.GetHeight();
    const int dpiX = attached ? attached->GetResolutionX() : raster.GetResolutionX();
    const int dpiY = attached ? attached->GetResolutionY() : raster.GetResolutionY();
    // Negative limits stand for the first and last row. With a height of 100, -1 and -1 become 0
    // and 99, which makes 100 rows. Both must be settled before the row count is worked out below.
    if (y1 < 0) y1 = 0;
    if (y2 < 0) y2 = height - 1;
    return Create(width, y2 - y1 + 1, 1, 1, dpiX, dpiY, true, true, true) &&
           raster.CopyToBitmap(this, false, true, 0, 0, -1, -1, 0, y1, width - 1, y2);
}

}  // namespace qmtrace
