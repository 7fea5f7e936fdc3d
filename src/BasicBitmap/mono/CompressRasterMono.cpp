// The raster object itself: construction, initialisation, reset, the total-data buffers, the
// work-file holder and the progress hooks.
#include "BasicBitmap/mono/CompressRasterMono.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/MonoTexts.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "BasicBitmap/mono/RowBufferCache.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Messages.h"
#include "foundation/io/FileS.h"
#include "foundation/io/WorkFile.h"
#include "foundation/task/MultiTask.h"

namespace qmtrace {

namespace {

constexpr int kDefaultRasterResolution = 400;  // dots per inch
constexpr char kFallbackName[] = "test";

int g_progressInterval = 1000;  // milliseconds before progress starts
const RasterStorageRecord g_defaultStorageRecord;
constexpr bool kDefaultKeepInFile = false;

}  // namespace

// One value serves the whole process; the previous one is returned so that a caller can put it
// back.
int SetProgressInterval(int milliseconds) {
    const int old = g_progressInterval;
    g_progressInterval = milliseconds;
    return old;
}

int GetProgressInterval() {
    return g_progressInterval;
}

int GetRasterTaskCount() {
    return GetTaskCount();
}

const RasterStorageRecord& GetDefaultStorageRecord() {
    return g_defaultStorageRecord;
}

// Initialize leaves m_parent and m_processSession alone, so both also survive a Reset that
// reinitializes.
CCompressRasterMono::CCompressRasterMono(CCompressRasterMono* parent) : m_parent(parent) {
    Initialize();
}

CCompressRasterMono::~CCompressRasterMono() {
    Reset(false);
    // The shared row cache is keyed by the raster's address, so nothing may stay in it under this
    // key once the object is gone.
    g_RowBufferCache.DropKey(this);
}

// ---- Stream slots ------------------------------------------------------------------------

bool CCompressRasterMono::Write(const void*, UINT) {
    return ReportError("仮想関数 Write() がインプリメントされていません。");
}

bool CCompressRasterMono::Read(void*, UINT) {
    return ReportError("仮想関数 Read() がインプリメントされていません。");
}

bool CCompressRasterMono::Seek(UINT) {
    return ReportError("仮想関数 Seek() がインプリメントされていません。");
}

bool CCompressRasterMono::GetPosition(UINT*) {
    return ReportError("仮想関数 GetPosition() がインプリメントされていません。");
}

// ---- Lifecycle ---------------------------------------------------------------------------

void CCompressRasterMono::Initialize() {
    // Sets the state of an empty raster but does not release everything: freeing m_rows leaves the
    // codes that rows own, and dropping m_totalData leaves its buffers. Call it on a new raster or
    // after Reset has freed these.
    m_ownsBitmap = true;
    m_scratchSize = m_workRowSize = m_twoRowSize = m_editRowSize = 0;
    m_rowCount = m_rowPointerCount = m_runCapacity = 0;
    m_storePlace = StorePlace::Memory;
    m_storage = GetDefaultStorageRecord();
    m_name = kFallbackName;
    m_dataInWorkFile = m_changedSinceLoad = m_loaded = m_partialLoad = false;
    m_phaseCreated = m_workFileWritten = m_nameIsWorkFile = false;
    m_hasContent = false;
    m_compressionMethod = 1;
    m_expansionMethod = 1;
    m_rows.Free();
    m_totalData.reset();
    m_workRow.Free();
    m_twoRows.Free();
    m_editRow.Free();
    m_rowPointers.clear();
    m_hasRowPointers = false;
    m_scratch.Free();
    m_scratchRuns.Free();
    m_width = m_height = 0;
    m_formStart = 0;
    m_loadFirstRow = m_loadLastRow = -1;
    m_loadOneBuffer = m_loadSeekEnd = false;
    std::memset(m_savedHeader, 0, sizeof m_savedHeader);
    m_savedEntries.clear();
    m_resolutionX = m_resolutionY = kDefaultRasterResolution;
    m_openedForWork = false;
    m_editRowValid = false;
    m_editRowIndex = -1;
    m_openCount = -1;
    m_openFlags = 0;
    FreeRunBuffer();
    m_monoThreshold = kDefaultMonoThreshold;
    m_yStepTable = 0;
    m_yStepArgument = 0;
    m_processKind = 0;
    m_stepName = kDefaultStepName;
    FreeBitmapMember();
    m_workFile.reset();
    m_createPara = nullptr;
    m_foregroundColor = 0x000000;
    m_backgroundColor = 0xFFFFFF;
    m_foregroundIndex = m_backgroundIndex = -1;
    m_openBitmap = nullptr;
    m_openBitmapIsCopy = false;
    m_cachedThreshold = -1;
    for (BorrowedRows& slot : m_borrowed) {
        slot.firstRow = slot.lastRow = -1;
        slot.bitmap.reset();
    }
    if (IsWorkFolderSet()) {
        // Naming never fails the raster: without a work-file name it stays in memory.
        const CErrorStateGuard keepRecord;
        Guarded([&] {
            CString name;
            // Until this succeeds, the name stays the fallback and m_nameIsWorkFile stays false,
            // which keeps DeleteWorkFileByName from removing a file of that name.
            if (MakeWorkFileName(name)) {
                m_name = std::move(name);
                m_nameIsWorkFile = true;
            }
            return true;
        });
    }
    SetLockDataFile(kDefaultKeepInFile);
    m_attachCount = 0;
    FreeLinePositions(-1);
}

void CCompressRasterMono::Reset(bool reinitialize) {
    // IsColorRaster looks at m_bitmap, so this has to come before FreeBitmapMember.
    if (IsColorRaster()) DropCachedRows();
    ReleaseBorrowedRows(true);
    FreeCompressedData();
    FreeRunBuffer();
    FreeRowTable();
    m_scratch.Free();
    m_scratchRuns.Free();
    m_hasContent = false;
    m_dataInWorkFile = false;
    // Must precede Initialize, which replaces the name and clears both flags; the file on disk
    // could then no longer be found.
    DeleteWorkFileByName();
    FreeBitmapMember();
    m_workFile.reset();
    m_createPara = nullptr;
    // An opened bitmap that is not a copy is not owned through this pointer, so it is just
    // forgotten.
    if (m_openBitmapIsCopy) delete m_openBitmap;
    m_openBitmap = nullptr;
    m_openBitmapIsCopy = false;
    // Checked before Initialize sets the attach count back to 0.
    WarnAttached();
    m_rasterFile.reset();
    FreeLinePositions(-1);
    if (reinitialize) Initialize();
}

void CCompressRasterMono::DeleteWorkFileByName() {
    // Both flags are needed: the name was generated for a work file, and a file was written under
    // it. Clearing the second makes a repeated call harmless.
    if (m_nameIsWorkFile && m_workFileWritten) {
        std::remove(m_name.c_str());
        m_workFileWritten = false;
    }
}

void CCompressRasterMono::FreeCompressedData() {
    for (int y = m_rowCount - 1; y >= 0; --y) {
        RowEntry& row = m_rows[y];
        // A code the row does not own lies inside a total-data buffer and is released with that
        // buffer by FreeTotalData below; freeing it here would hand back a pointer into the middle
        // of a block.
        if (row.ownsCode) ::operator delete(row.code);
        row = RowEntry();
    }
    m_rows.Free();
    m_rowCount = 0;
    FreeTotalData();
    m_savedEntries.clear();
    m_savedEntries.shrink_to_fit();
    m_workRow.Free();
    m_twoRows.Free();
    m_editRow.Free();
    m_workRowSize = m_twoRowSize = m_editRowSize = 0;
}

bool CCompressRasterMono::Clear() {
    // A raster with a colour bitmap is left untouched and counts as success. Otherwise the rows
    // become blank while the size and the row table stay.
    if (IsColorRaster()) return true;
    if (!Open(0, -1, -1)) return false;
    for (int y = 0; y < m_rowCount; ++y) FreeRowData(y);
    m_editRowValid = false;
    m_editRowIndex = -1;
    FreeRowTable();
    return Close(true, false);
}

void CCompressRasterMono::FreeRowData(int y) {
    DropEditRowOf(y);
    RowEntry& row = m_rows[y];
    if (!row.code) return;
    if (row.ownsCode) ::operator delete(row.code);
    row.code = nullptr;
    row.ownsCode = false;
    row.length = 0;
    // A null code on an InFile row means "not yet loaded", so the freed row would be read from the
    // file again. For the in-memory kinds a null code already stands for a blank row.
    if (row.kind == RowKind::InFile) row.kind = RowKind::Blank;
    // The run cache is keyed by row number and would otherwise still answer with the runs of the
    // freed code.
    if (m_runKeyRow == y) ResetRunCacheKey();
    MarkChanged(true);
}

bool CCompressRasterMono::CheckNoData() const {
    if (!m_hasContent) return true;
    return ReportError(kTextDataExists);
}

// A row's bytes and the margin that the row coders may read past its end. A saved form may declare
// any positive width, up to the largest int.
int CCompressRasterMono::WorkRowSize() const {
    // The sum is done in 64 bits because adding 8 to the largest int overflows. A width of 100
    // gives 108 / 8 = 13 bytes plus the margin of 8, so 21. Even the largest width gives
    // 268435464, which can be doubled within an int.
    return static_cast<int>((int64_t{m_width} + 8) / 8 + 8);
}

// A buffer that exists is kept at its old size, so the buffers must be freed before the raster
// takes a greater width. After a failure the ones already made stay, and the next call adds the
// missing ones.
bool CCompressRasterMono::AllocWorkRows() {
    const int rowSize = WorkRowSize();
    if (m_workRow.IsEmpty()) {
        if (!m_workRow.Alloc(rowSize, Fill::Zero)) return false;
        m_workRowSize = rowSize;
    }
    if (m_twoRows.IsEmpty()) {
        if (!m_twoRows.Alloc(int64_t{rowSize} * 2, Fill::Zero)) return false;
        m_twoRowSize = rowSize * 2;
    }
    if (m_editRow.IsEmpty()) {
        if (!m_editRow.Alloc(rowSize, Fill::Zero)) return false;
        m_editRowSize = rowSize;
    }
    return true;
}

// Before AllocWorkRows this gives null and a size of 0. `size` may be null.
BYTE* CCompressRasterMono::GetEditRowBuffer(int* size) {
    if (size) *size = m_editRowSize;
    return m_editRow.GetData();
}

// ---- Total-data buffers ------------------------------------------------------------------

bool CCompressRasterMono::CreateTotalData() {
    // Replacing a holder here would lose the buffers it lists, so FreeTotalData has to come first.
    if (m_totalData) {
        return ReportError("既に、トータルデータが、存在しています（programming mistake）");
    }
    m_totalData = Guarded([] { return std::make_unique<CArrayEx<TotalDataBuffer>>(); });
    return m_totalData != nullptr;
}

bool CCompressRasterMono::AddTotalBuffer(UINT size) {
    // At least one byte is requested, since malloc may return null for 0 and that would look like
    // a lack of memory. The entry still records size 0.
    auto* buffer = static_cast<BYTE*>(GuardedMalloc(size == 0 ? 1 : size));
    if (!buffer) return ReportError(kTextOutOfMemory);
    // The holder takes over the buffer only when Add succeeds; until then it has to be freed here.
    if (!m_totalData || !m_totalData->Add({size, buffer})) {
        GuardedFree(buffer);
        return m_totalData ? false : ReportError(kTextOutOfMemory);
    }
    m_totalData->FreeExtra();
    return true;
}

void CCompressRasterMono::FreeTotalData() {
    if (!m_totalData) return;
    for (const TotalDataBuffer& entry : *m_totalData) GuardedFree(entry.buffer);
    m_totalData.reset();
    m_loadFillOffset = 0;
}

bool CCompressRasterMono::HasTotalData() const {
    return m_totalData && !m_totalData->IsEmpty();
}

BYTE* CCompressRasterMono::GetTotalBuffer() const {
    return HasTotalData() ? (*m_totalData)[0].buffer : nullptr;
}

// The old buffers go first because CreateTotalData refuses an existing holder, so a failed
// allocation leaves no total data at all. Row entries that point into the old buffers are not
// adjusted here.
bool CCompressRasterMono::ResetTotalData(UINT size) {
    FreeTotalData();
    return CreateTotalData() && AddTotalBuffer(size);
}

// ---- Work-file holder --------------------------------------------------------------------

bool CCompressRasterMono::CreateWorkFile() {
    // The holder stays in place when Create fails, so DeleteWorkFile is needed before another
    // attempt.
    if (m_workFile) {
        return ReportError("ラスターに関連付けされているファイル名が、まだ、セットされています。");
    }
    m_workFile = Guarded([] { return std::make_unique<CWorkFile>(true); });
    return m_workFile && m_workFile->Create();
}

void CCompressRasterMono::DeleteWorkFile() {
    m_workFile.reset();
}

// ---- Progress hooks ----------------------------------------------------------------------

CCompressRasterMono* CCompressRasterMono::GetRoot() {
    CCompressRasterMono* root = this;
    while (root->m_parent) root = root->m_parent;
    return root;
}

void CCompressRasterMono::SetStepName(const char* name) {
    // Only the pointer is kept, so the text must outlive its use as the step name.
    m_stepName = name ? name : kDefaultStepName;
}

bool CCompressRasterMono::BeginProcess() {
    CCompressRasterMono* root = GetRoot();
    // Kind and session are read from the root; values set on a child raster have no effect here.
    // Kind 0 means that no progress is wanted, and the process then begins without asking the
    // hook.
    return root->m_processKind == 0 || root->OnProcessBegin();
}

void CCompressRasterMono::EndProcess(bool success) {
    CCompressRasterMono* root = GetRoot();
    if (root->m_processKind != 0) root->OnProcessEnd(success);
}

bool CCompressRasterMono::ReportProgress(int value) {
    CCompressRasterMono* root = GetRoot();
    if (root->m_processKind == 0) return true;
    CRasterSessionLink* session = root->m_processSession;
    if (!session) return root->OnProcessProgress(value);
    // With a session, messages are let through on every call, but the hook hears of progress only
    // once the session has begun. False from either tells the caller to stop.
    if (!session->ProcessMessages()) return false;
    if (session->HasBegun() && !root->OnProcessProgress(value)) return false;
    return true;
}

bool CCompressRasterMono::CheckCancel() {
    CCompressRasterMono* root = GetRoot();
    if (root->m_processKind == 0) return false;
    CRasterSessionLink* session = root->m_processSession;
    // Until the session has begun the owner is not asked, and the answer is "not cancelled". True
    // means cancel here, the reverse of ReportProgress.
    if (!session || session->HasBegun()) return root->OnProcessCheckCancel();
    return false;
}

// ---- Attached bitmap ---------------------------------------------------------------------

bool CCompressRasterMono::AdoptBitmap(std::unique_ptr<CBitmapS> source) {
    if (!source || !CreateBitmapMember()) return false;
    // `source` is owned by this call, so the emptied bitmap object is destroyed on return whether
    // or not the takeover worked.
    return m_bitmap->TakeOver(*source, false, true);
}

bool CCompressRasterMono::BeginBitmapAccess() {
    // Without a bitmap there is nothing to lock and access is granted. A successful lock has to be
    // paired with EndBitmapAccess.
    return !m_bitmap || m_bitmap->LockRaster();
}

bool CCompressRasterMono::EndBitmapAccess() {
    if (m_bitmap) m_bitmap->UnlockRaster();
    return true;
}

void CCompressRasterMono::WarnAttached() const {
    if (m_attachCount != 0) {
        ShowFormattedMessage(
            "%s", "ラスターに、ビットマップを Attach しましたが、Detach されていません。");
    }
}

bool CCompressRasterMono::RefuseColor() const {
    return ReportError(kTextColorNotSupported);
}

}  // namespace qmtrace
