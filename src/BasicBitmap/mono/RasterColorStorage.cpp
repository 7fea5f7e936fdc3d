// Moving the compressed colour rasters of one raster's bitmap into this raster with new storage
// kinds: the bitmap is written to a file in its saved form and this raster loads it back with
// the storage it asks for, so the coded rows are taken over as they are, never coded again.
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/colorraster/CompressRasterColor.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/ErrorRecord.h"
#include "foundation/io/WorkFile.h"

namespace qmtrace {

namespace {

constexpr char kTextNoRaster[] = "ラスターが、存在しません。";

// A missing raster counts as Memory, so callers can pass the null pointer of a raster that takes
// no part. Modes other than File and FileKept fall to Memory as well.
RasterStorageKind CurrentKind(const CCompressRasterColor* raster) {
    if (!raster) return RasterStorageKind::Memory;
    switch (raster->GetStorageMode()) {
        case RasterStorageMode::File: return RasterStorageKind::File;
        case RasterStorageMode::FileKept: return RasterStorageKind::MemoryAndFile;
        default: return RasterStorageKind::Memory;
    }
}

// The request arrives as a plain integer. kKeepKind takes over the kind the source raster has now,
// and a number that matches no case becomes Memory instead of being refused.
RasterStorageKind AskedKind(int32_t asked, const CCompressRasterColor* raster) {
    switch (asked) {
        case static_cast<int32_t>(RasterStorageKind::File): return RasterStorageKind::File;
        case static_cast<int32_t>(RasterStorageKind::MemoryAndFile):
            return RasterStorageKind::MemoryAndFile;
        case RASTER_STORAGE_CHANGE_PARA::kKeepKind: return CurrentKind(raster);
        default: return RasterStorageKind::Memory;
    }
}

bool IsFileKind(RasterStorageKind kind) {
    return kind == RasterStorageKind::File || kind == RasterStorageKind::MemoryAndFile;
}

}  // namespace

// Which rasters move is decided by the source's selector, and everything that can be refused early
// is refused before a work file is created or a load begins. The caller's request may be null, and
// the defaults then stand.
bool CCompressRasterMono::ChangeColorStorage(CCompressRasterMono* source,
                                             const RASTER_STORAGE_CHANGE_PARA* change) {
    RASTER_STORAGE_CHANGE_PARA para;
    GetDefaultStorageChangePara(&para);
    if (change) para = *change;
    CBitmapS* bitmap = source ? source->m_bitmap : nullptr;
    CCompressRasterColor* original = nullptr;
    CCompressRasterColor* extended = nullptr;
    if (bitmap) {
        // Original brings both rasters, Extended only the extended one. Any other selector leaves
        // both pointers null and ends in the error below.
        switch (bitmap->GetStorageSettings().selector) {
            case RasterSelector::Original:
                original = bitmap->GetOriginalRaster();
                extended = bitmap->GetExtendedRaster();
                break;
            case RasterSelector::Extended: extended = bitmap->GetExtendedRaster(); break;
            default: break;
        }
    }
    // This also catches a null source and a source without a bitmap, so from here on both can be
    // used without a test.
    if (!original && !extended) return ReportError(kTextNoRaster);
    const RasterStorageKind originalKind = AskedKind(para.originalKind, original);
    const RasterStorageKind extendedKind = AskedKind(para.extendedKind, extended);
    CString originalName = original ? original->rasterFileName : CString();
    CString extendedName = extended ? extended->rasterFileName : CString();
    // One known file name is enough to go without saving, because the rows can be loaded from that
    // file. With no name at all there is nothing to load from, so a save is made even if it was
    // not asked for.
    const bool fresh = para.freshWorkFile != 0 || (originalName.empty() && extendedName.empty());

    CString fileName;
    if (fresh) {
        if (!m_workFile && !CreateWorkFile()) return false;
        fileName = m_workFile->GetFileName();
        RASTER_SAVE_PARA save;
        GetDefaultSaveParaForRaster(&save, bitmap);
        save.saveOriginal = original ? 1 : 0;
        save.saveExtended = extended ? 1 : 0;
        // Every raster writes its rows: one that moves from memory to a file finds them there.
        const int32_t options[2] = {1, 1};
        save.dataOptions = options;
        if (!source->SaveColorFile(fileName.c_str(), &save)) return false;
        // The save put both rasters into one file, so they share its name.
        originalName = extendedName = fileName;
    } else {
        // At least one name is set on this path, or fresh would be true. A raster without a name
        // borrows the other's: "" and "a" become "a" and "a".
        if (originalName.empty()) originalName = extendedName;
        if (extendedName.empty()) extendedName = originalName;
        fileName = original ? originalName : extendedName;
    }

    RASTER_BITMAP_CREATE_PARA record;
    GetDefaultCreatePara(&record);
    // The record gets bare pointers into the two name strings, so these must stay alive and
    // unchanged until LoadFromFile has returned.
    record.originalStorage = {originalKind, originalName.c_str(), 0};
    record.extendedStorage = {extendedKind, extendedName.c_str(), 0};
    record.rastersToLoad = original && extended ? RasterLoadSelection::All
                           : original           ? RasterLoadSelection::OriginalOnly
                                                : RasterLoadSelection::ExtendedOnly;
    record.buildExtended = extended ? 1 : 0;
    if (!LoadFromFile(fileName.c_str(), -1, -1, false, &record, nullptr)) return false;

    CBitmapS* loaded = m_bitmap;
    for (CCompressRasterColor* raster :
         {loaded->GetOriginalRaster(), loaded->GetExtendedRaster()}) {
        // A raster held only in memory must not keep a file name, or a later call would take that
        // name as a file to load from and skip the save.
        if (raster && !raster->IsFileBacked()) raster->rasterFileName.clear();
    }
    // One file kind is enough to keep the work file, as with Memory for the original and
    // MemoryAndFile for the extended raster.
    if (!IsFileKind(originalKind) && !IsFileKind(extendedKind)) DeleteWorkFile();
    return true;
}

}  // namespace qmtrace
