// The container of a bitmap's compressed rasters inside its saved form: a count, one kind byte a
// raster, the attribute blocks, then the data sections in the same order. The writer puts the
// extended raster first, so that a reader that wants only the reduced image stops early.
#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/BitmapTexts.h"
#include "BasicBitmap/colorraster/ColorRasterIO.h"
#include "foundation/ArrayEx.h"
#include "foundation/ByteOrder.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/ScopeExit.h"

namespace qmtrace {

namespace {

// SaveRasters and LoadRasters write and read a bitmap's colour rasters through the bitmap's own
// stream, which each raster reaches through its owner pointer. Saving may build a missing extended
// raster for the length of the call. Loading reads the attributes of all saved rasters, checks
// them against the image size, marks the wanted ones and then reads the data sections in file
// order. The loaded rasters stay in local unique pointers until reading has succeeded; only then
// does the bitmap drop its old content and take them over, with size, depth, resolution and
// palette.
constexpr char kTextNothingToSave[] = "保存するﾗｽﾀｰが、ありません。";
constexpr char kTextNoRastersSaved[] = "ﾗｽﾀｰが、保存されていません。";
constexpr char kTextUnknownRasterType[] = "対応していないラスタータイプです。";
constexpr char kTextNoOriginalSaved[] = "ｵﾘｼﾞﾅﾙﾗｽﾀｰは、保存されていません。";
constexpr char kTextNoExtendedSaved[] = "拡張ﾗｽﾀｰは、保存されていません。";

// One raster of each kind. The limit also sizes the header buffer, the kind bytes and the array of
// loaded rasters, so the count read from a file is checked against it before use.
constexpr int kMaxRasters = 2;
constexpr int kRasterRowAlignment = 2;

// The values are the kind bytes in the saved form; changing them would make existing files
// unreadable.
enum class SavedRasterKind : BYTE { Original = 0, Extended = 1 };

// The raster's stream is `owner`'s for the length of one save or load.
class CRasterOwnerScope {
public:
    // A null raster, or one that is not a CCompressRasterColorIO, leaves m_raster null and turns
    // the whole scope into a no-op. SaveRasters relies on this for a raster it does not save.
    CRasterOwnerScope(CCompressRasterColor* raster, CBitmapS* owner)
        : m_raster(dynamic_cast<CCompressRasterColorIO*>(raster)) {
        if (!m_raster) return;
        m_previous = m_raster->GetOwner();
        m_raster->SetOwner(owner);
    }
    CRasterOwnerScope(const CRasterOwnerScope&) = delete;
    CRasterOwnerScope& operator=(const CRasterOwnerScope&) = delete;
    ~CRasterOwnerScope() {
        if (m_raster) m_raster->SetOwner(m_previous);
    }

private:
    CCompressRasterColorIO* m_raster;
    CBitmapS* m_previous = nullptr;
};

RasterStorageMode StorageModeOf(RasterStorageKind kind) {
    switch (kind) {
        case RasterStorageKind::File: return RasterStorageMode::File;
        case RasterStorageKind::MemoryAndFile: return RasterStorageMode::FileKept;
        default: return RasterStorageMode::Memory;
    }
}

// A load block as the data-section reader takes it. Its first word cannot carry a raster here,
// so rows are never taken from another raster.
RASTER_DATA_READ_PARA ToReadPara(const RASTER_LOAD_BLOCK& block) {
    // Starting from the defaults gives a value to whatever fields are not set below.
    RASTER_DATA_READ_PARA para = kDefaultDataReadPara;
    para.source = nullptr;
    para.takeRowsFromSource = 0;
    para.rowsPresent = block.words[2];
    para.rowsStayInFile = block.words[3];
    para.rowBytes = static_cast<uint32_t>(block.words[4]);
    para.rowCount = block.words[5];
    para.tailFill = block.words[6];
    para.readSection = block.loadRows;
    para.loadNow = block.storageWord;
    return para;
}

// One raster of a file being loaded.
struct LoadedRaster {
    SavedRasterKind kind;
    std::unique_ptr<CCompressRasterColorIO> raster;
    bool wanted = false;
};

// 1000 reduced by 4 gives 250. A size of 1 reduced by 4 rounds to 0 and is raised to 1, so that a
// thin image keeps a pixel.
int ReducedSize(int size, int reduction) {
    return std::max(1, RoundToInt(static_cast<double>(size) / reduction));
}

// Checks attributes read from a file before anything is sized from them. An extended raster of a
// 1000 x 600 image with reductionX 4 and reductionY -1 must be 250 x 150; an original raster must
// be 1000 x 600.
bool IsSoundImage(const CCompressRasterColor& raster, SavedRasterKind kind) {
    const int bits = raster.originalBitsPerPixel;
    // A palette image's reduced copy is full colour.
    const bool depthFits = (bits == 8 || bits == 24 || bits == 32) &&
                           (raster.colorType == RasterColorType::Colors256
                                ? bits == 8
                                : raster.colorType == RasterColorType::FullColor);
    const bool sized = raster.originalWidth > 0 && raster.originalHeight > 0 && raster.width > 0 &&
                       raster.height > 0;
    if (!depthFits || !sized) return false;
    // The original raster codes the image at its own size, the extended one at the size its
    // factors reduce it to.
    const int rx = kind == SavedRasterKind::Original ? 1 : raster.reductionX;
    // A vertical factor of -1 stands for the same factor as the horizontal one.
    const int ry = kind == SavedRasterKind::Original ? 1
                   : raster.reductionY == -1         ? raster.reductionX
                                                     : raster.reductionY;
    // Must come before ReducedSize, which divides by these factors.
    if (rx < 1 || ry < 1) return false;
    return raster.width == ReducedSize(raster.originalWidth, rx) &&
           raster.height == ReducedSize(raster.originalHeight, ry);
}

}  // namespace

bool CBitmapS::SaveRasters(const RASTER_SAVE_PARA* para) {
    RASTER_SAVE_PARA defaults;
    GetDefaultSavePara(&defaults);
    if (!para) para = &defaults;
    bool builtForSave = false;
    // Declared before the two owner scopes and so run after them: they put the previous owner back
    // into a raster that still exists. A raster the bitmap already had is not released, because
    // the flag is set only after a build here.
    const ScopeExit dropBuilt([&] {
        if (builtForSave) ReleaseExtendedRaster();
    });
    if (para->saveExtended && !m_extendedRaster && m_originalRaster) {
        if (!BuildExtendedForSave()) return false;
        builtForSave = true;
    }
    // A raster that is not to be saved becomes null here, and the steps below skip it by that test
    // alone.
    CCompressRasterColor* extended = para->saveExtended ? m_extendedRaster : nullptr;
    CCompressRasterColor* original = para->saveOriginal ? m_originalRaster : nullptr;
    if (!extended && !original) return ReportError(kTextNothingToSave);
    const int32_t defaultOptions[2] = {1, 1};
    // Index 0 is the option for the original raster and index 1 for the extended one, the reverse
    // of the order in which they are written.
    const int32_t* options = para->dataOptions ? para->dataOptions : defaultOptions;

    BYTE head[2 + kMaxRasters];
    int length = 2;
    if (extended) head[length++] = static_cast<BYTE>(SavedRasterKind::Extended);
    if (original) head[length++] = static_cast<BYTE>(SavedRasterKind::Original);
    // The count goes in last, when the kind bytes are known. Both rasters give the bytes 02 00 01
    // 00; the original alone gives 01 00 00.
    StoreLittleEndian<uint16_t>(head, static_cast<uint16_t>(length - 2));
    if (!WriteData(head, length)) return false;
    const CRasterOwnerScope extendedOwner(extended, this);
    const CRasterOwnerScope originalOwner(original, this);
    // The && chain fixes the file layout: both attribute blocks, then both data sections, extended
    // first each time. The first failure stops the writing.
    return (!extended || WriteRasterAttributes(*extended)) &&
           (!original || WriteRasterAttributes(*original)) &&
           (!extended || WriteRasterData(*extended, options[1])) &&
           (!original || WriteRasterData(*original, options[0]));
}

bool CBitmapS::WriteRasterAttributes(CCompressRasterColor& raster) {
    // Data still waiting in the source file is fetched before the attributes are changed and
    // written.
    if (!raster.LoadDeferredData(this)) return false;
    // The image size and depth are taken from the bitmap, since IsSoundImage compares the raster's
    // own size with them on loading.
    raster.originalWidth = GetWidth();
    raster.originalHeight = GetHeight();
    raster.originalBitsPerPixel = static_cast<uint16_t>(GetBitsPerPixel());
    return raster.WriteAttributes();
}

bool CBitmapS::WriteRasterData(CCompressRasterColor& raster, int option) {
    if (raster.colorType == RasterColorType::Colors256) {
        // The palette may still be in the file of the original raster, so it is fetched before
        // m_paletteCount is used.
        if (!EnsureRasterData()) return false;
        std::vector<uint32_t> entries;
        if (!Guarded([&] {
                entries.resize(static_cast<size_t>(m_paletteCount));
                return true;
            })) {
            return false;
        }
        for (int i = 0; i < m_paletteCount; ++i) {
            const CColorEntry& color = m_paletteColors[i];
            // Red takes the lowest byte: red 0x12, green 0x34, blue 0x56 become 0x00563412.
            // LoadRasters takes the entries apart in the same order.
            const BYTE bytes[4] = {color.red, color.green, color.blue, 0};
            entries[static_cast<size_t>(i)] = LoadLittleEndian<uint32_t>(bytes);
        }
        if (!raster.SetPalette(m_paletteCount, entries.data())) return false;
    }
    const RASTER_DATA_WRITE_PARA para = {option};
    return raster.WriteData(&para);
}

bool CBitmapS::LoadRasters() {
    const RasterLoadSelection selection = m_createPara.rastersToLoad;
    BYTE countBytes[2];
    if (!ReadExactly(countBytes, sizeof countBytes)) return false;
    const int count = LoadLittleEndian<uint16_t>(countBytes);
    if (count == 0) return ReportError(kTextNoRastersSaved);
    if (count > kMaxRasters) return ReportError(kTextUnsupportedFileFormat);
    BYTE kinds[kMaxRasters];
    if (!ReadExactly(kinds, count)) return false;

    // A fixed array, so the pointers original and extended into it stay valid throughout.
    std::array<LoadedRaster, kMaxRasters> found;
    LoadedRaster* original = nullptr;
    LoadedRaster* extended = nullptr;
    for (int i = 0; i < count; ++i) {
        LoadedRaster& entry = found[static_cast<size_t>(i)];
        const RASTER_STORAGE_PARA* storage = nullptr;
        switch (kinds[i]) {
            case static_cast<BYTE>(SavedRasterKind::Original):
                // A second raster of the same kind is refused; it would leave the pointer
                // describing only one of them.
                if (original) return ReportError(kTextUnsupportedFileFormat);
                entry = {SavedRasterKind::Original, CreateCompressRasterColorOriginal()};
                original = &entry;
                storage = &m_createPara.originalStorage;
                break;
            case static_cast<BYTE>(SavedRasterKind::Extended):
                if (extended) return ReportError(kTextUnsupportedFileFormat);
                entry = {SavedRasterKind::Extended, CreateCompressRasterColorExtended()};
                extended = &entry;
                storage = &m_createPara.extendedStorage;
                break;
            default: return ReportError(kTextUnknownRasterType);
        }
        if (!entry.raster) return false;
        entry.raster->SetOwner(this);
        if (!entry.raster->ReadAttributes()) return false;
        if (!IsSoundImage(*entry.raster, entry.kind)) {
            return ReportError(kTextUnsupportedFileFormat);
        }
        // File name and storage mode are set before ReadData runs.
        if (storage->fileName) entry.raster->rasterFileName = storage->fileName;
        entry.raster->SetStorageMode(StorageModeOf(storage->kind));
    }

    // At least one raster was found, because the count is not 0 and unknown kinds were refused.
    // The two "else" choices therefore cannot pick a null pointer, and past this switch at least
    // one raster is wanted.
    switch (selection) {
        case RasterLoadSelection::All:
            for (int i = 0; i < count; ++i) found[static_cast<size_t>(i)].wanted = true;
            break;
        case RasterLoadSelection::OriginalElseExtended:
            (original ? original : extended)->wanted = true;
            break;
        case RasterLoadSelection::ExtendedElseOriginal:
            (extended ? extended : original)->wanted = true;
            break;
        case RasterLoadSelection::OriginalOnly:
            if (!original) return ReportError(kTextNoOriginalSaved);
            original->wanted = true;
            break;
        case RasterLoadSelection::ExtendedOnly:
            if (!extended) return ReportError(kTextNoExtendedSaved);
            extended->wanted = true;
            break;
        default: return ReportError(kTextUnknownRasterType);
    }

    RASTER_LOAD_PARA defaults;
    GetDefaultLoadPara(&defaults);
    // Works on a copy. Whatever the caller's options say, loadRows follows the selection made
    // above and storageWord comes from the storage settings.
    RASTER_LOAD_PARA options = m_createPara.loadOptions ? *m_createPara.loadOptions : defaults;
    options.original.loadRows = original && original->wanted ? 1 : 0;
    options.original.storageWord = m_createPara.originalStorage.loadOption;
    options.extended.loadRows = extended && extended->wanted ? 1 : 0;
    options.extended.storageWord = m_createPara.extendedStorage.loadOption;

    // An original that is not wanted is passed over when another section follows it.
    for (int i = 0; i < count; ++i) {
        LoadedRaster& entry = found[static_cast<size_t>(i)];
        const bool isOriginal = entry.kind == SavedRasterKind::Original;
        // With the order extended, original and only the extended one wanted, the loop ends here
        // and the stream stays before the original's data section. An unwanted extended raster
        // still goes through ReadData, with loadRows 0.
        if (isOriginal && !entry.wanted && i == count - 1) break;
        RASTER_DATA_READ_PARA para = ToReadPara(isOriginal ? options.original : options.extended);
        if (!entry.raster->ReadData(&para)) return false;
    }

    // If the original is not wanted, the extended raster is, so this is not null. It points to a
    // wanted raster, which the resets below leave alone.
    CCompressRasterColorIO* described =
        original && original->wanted ? original->raster.get() : extended->raster.get();
    if (extended && !extended->wanted) extended->raster.reset();
    if (original && !original->wanted) original->raster.reset();

    // The bitmap's members are first changed here; a failure above leaves them as this method
    // found them, while one below finds the old rasters gone.
    ReleaseRasters();
    FreeBits();
    m_bitmap = {0,
                described->originalWidth,
                described->originalHeight,
                0,
                1,
                described->originalBitsPerPixel,
                nullptr};
    m_bitmap.bmWidthBytes = static_cast<int32_t>(
        CalcRowBytes(1, m_bitmap.bmBitsPixel, m_bitmap.bmWidth, kRasterRowAlignment));
    m_pixelFormat = qmtrace::GetPixelFormat(m_bitmap);
    m_drawInfo.resolutionX = described->resolutionX;
    m_drawInfo.resolutionY = described->resolutionY;
    if (original && original->raster) {
        // A colour table still in the file arrives with the first palette operation, which
        // a table left from an earlier image would keep from happening.
        const bool deferred = original->raster->HasDeferredData();
        // Zero colours let EnsureRasterData fetch the table later, since it returns early when
        // m_paletteCount is above 0. A negative count is also taken as 0.
        const int colors = deferred ? 0 : std::max(original->raster->GetPaletteCount(), 0);
        if (!SetPaletteCount(colors)) return false;
        const uint32_t* entries = colors > 0 ? original->raster->GetPaletteEntries() : nullptr;
        for (int i = 0; i < m_paletteCount; ++i) {
            BYTE bytes[4];
            StoreLittleEndian<uint32_t>(bytes, entries[i]);
            m_paletteColors[i] = {bytes[0], bytes[1], bytes[2], 0};
        }
    }
    // Ownership passes to the bitmap, and the flags set below make the release methods delete the
    // rasters. A raster that was reset above arrives as null.
    m_originalRaster = original ? original->raster.release() : nullptr;
    m_extendedRaster = extended ? extended->raster.release() : nullptr;
    m_ownsOriginal = m_ownsExtended = true;
    // Must precede SelectRaster, which returns the previous selector: a None left from before
    // would look like its failure value.
    m_settings.selector = RasterSelector::Original;
    // With only the reduced raster the rows decode at the depth that raster gives.
    if (!m_originalRaster && SelectRaster(RasterSelector::Original) == RasterSelector::None) {
        return false;
    }
    return true;
}

}  // namespace qmtrace
