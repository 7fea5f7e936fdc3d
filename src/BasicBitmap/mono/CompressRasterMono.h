// The central image object of the library: a 1-bit raster whose rows are held compressed, one
// row code per row. Rows are expanded only while an operation works on them; the whole content
// can be saved to a stream or file and read back, and paged out to a work file while nobody has
// the raster open. A grey or colour image is the same object with a colour bitmap attached; the
// raster then answers 1-bit questions through the shared row cache.
//
// The class is spread over files by subject, in the order of the groups below. Members that need
// a higher layer (the filters, the tiling, the fills, the transform) are declared here and
// defined in that layer's folder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BasicBitmap/bits/RowRuns.h"
#include "BasicBitmap/color/ColorEntry.h"
#include "foundation/ArrayEx.h"
#include "foundation/MemoryBlock.h"
#include "platform/Text.h"
#include "platform/Types.h"

struct RASTER_COLOR_TO_MONO_PARA;

namespace qmtrace {

class CBitmapS;
class CCompressRasterMono;
class CFileS;
class CRasterBitmapS;
class CStdioFileS;
class CWorkFile;
struct RASTER_BITMAP_CREATE_PARA;
struct RASTER_BITMAP_INFO;
using RASTER_COLOR_TO_MONO_PARA = ::RASTER_COLOR_TO_MONO_PARA;  // the host's record
struct RASTER_CONVERT_PARA;
struct RASTER_PAINT_DATA_PARA;
struct RASTER_PROGRESS_PARA;
struct RASTER_SAVE_PARA;
struct RASTER_BACKGROUND_COLOR_PARA;
struct RASTER_STORAGE_CHANGE_PARA;
struct RASTER_TRANSFORM_WARNING;
class CAffineMap;
class CCoordinateMap;
class CCopyRequest;
class CStretchScaleRecord;
class CComponentObserver;
struct RASTER_TILE_INFO;

// What a raster asks of the process session registered in it while a long command runs. The
// session itself belongs to the raster operations, which implement this.
class CRasterSessionLink {
public:
    // Lets waiting window messages through; false when an error is pending.
    virtual bool ProcessMessages() = 0;
    // Whether the session's delay has passed and the owner was told that the process began.
    virtual bool HasBegun() const = 0;

protected:
    ~CRasterSessionLink() = default;
};

// How a row is held.
enum class RowKind : uint8_t {
    Blank = 0,     // no code: all background
    RunCode = 1,   // run-length code in memory
    ByteCode = 2,  // byte code in memory
    InFile = 3,    // in the raster file, read on demand
};

inline constexpr uint8_t kNotBorrowed = 0xFF;
inline constexpr int kBorrowSlots = 4;
inline constexpr const char* kDefaultStepName = "ラスター処理";
inline constexpr int kDefaultMonoThreshold = 128;
inline constexpr int kNoRunOffset = INT32_MIN;  // the run cache holds no decode

// One row of the row table. The code either belongs to the row or lies in a total-data buffer.
struct RowEntry {
    RowKind kind = RowKind::Blank;
    bool ownsCode = false;
    uint8_t borrowedSlot = kNotBorrowed;
    BYTE* code = nullptr;  // null: a blank row (or, in the file, not yet loaded)
    uint32_t length = 0;   // bytes of the code
};

// A buffer that holds the codes of many rows at once: a loaded band, or rows read on demand.
struct TotalDataBuffer {
    uint32_t size = 0;
    BYTE* buffer = nullptr;  // from GuardedMalloc
};

// The compression statistics of a raster.
struct RasterCompressInfo {
    int32_t infoBytes = 0;  // the row table
    int32_t dataBytes = 0;  // the measured codes
    int32_t totalBytes = 0;
    int32_t uncompressedBytes = 0;
    double ratio = 0.0;  // total / uncompressed
};

// The storage record of a raster: whether it may page to a work file, and two storage settings
// of the colour bitmap.
struct RasterStorageRecord {
    int32_t workFileAllowed = 1;
    int32_t colorOriginalKind = 0;
    int32_t colorExtendedKind = 0;
};

// One band of rows borrowed into a work bitmap.
struct BorrowedRows {
    int32_t firstRow = -1;
    int32_t lastRow = -1;
    std::unique_ptr<CBitmapS> bitmap;
};

// The saved form's row table entry of one row.
struct SavedRowEntry {
    RowKind kind = RowKind::Blank;
    uint32_t offset = 0;  // from the start of the data area
};

// Where the rows of a raster are kept between operations.
enum class StorePlace : int32_t { Memory = 0, WorkFile = 1 };

// How a saved form is read or written: through a file, or through the raster's own stream.
enum class StreamMode : int32_t { Virtual = 0, File = 1 };

// Transform flags of the copies and of `Transform`.
enum TransformFlags : int32_t {
    kMoveLeavingBackground = 0x01,
    kMoveLeavingForeground = 0x02,
    kCopyInvert = 0x04,
    kCopyOr = 0x08,
    kCopyAnd = 0x10,
    kMirrorX = 0x20,
    kMirrorY = 0x40,
    kRotate90 = 0x80,
    kTurn180 = 0x100,
    kRotate270 = 0x200,
    kCopyClip = 0x2000,
    // A colour copy between images of the same depth keeps the palette indices as they are,
    // rather than look up the nearest colour of the target's palette.
    kCopyPaletteIndices = 0x20000,
};

// The record the kernels of a transformed copy share.
struct CopyRecord {
    int32_t flags = 0;
    CCompressRasterMono* source = nullptr;
    int32_t dstX = 0;
    int32_t dstY = 0;
    int32_t sx1 = 0;
    int32_t sx2 = 0;
    int32_t sy1 = 0;
    int32_t sy2 = 0;
    bool fromTemporary = false;
    int32_t offsetX = 0;  // added to source coordinates when reading the temporary
    int32_t offsetY = 0;
    bool rotated = false;
};

// A shape that `DrawShape` draws.
class CRasterShape {
public:
    virtual ~CRasterShape() = default;
    virtual bool GetBox(int* x1, int* y1, int* x2, int* y2) = 0;
    virtual bool Draw(CCompressRasterMono* raster, int value) = 0;
};

// A copy request of `CopyRowsTransformed`.
class CCopyRequest {
public:
    virtual ~CCopyRequest() = default;
    virtual bool GetRect(int* x1, int* y1, int* x2, int* y2) = 0;
    // Runs `CopyRowKernel` for every source row of the rectangle.
    virtual bool Execute(CCompressRasterMono* raster, const CopyRecord& record) = 0;
    virtual bool FillSource(CCompressRasterMono* raster, int value) = 0;
};

// A tile callback of `ProcessInTiles`: works on the tile's bitmap; false stops the processing.
using TileCallback = bool (*)(CCompressRasterMono* raster, const RASTER_TILE_INFO& tile,
                              void* userData);

class CCompressRasterMono : public CObject {
public:
    explicit CCompressRasterMono(CCompressRasterMono* parent = nullptr);
    CCompressRasterMono(const CCompressRasterMono&) = delete;
    CCompressRasterMono& operator=(const CCompressRasterMono&) = delete;
    ~CCompressRasterMono() override;

    // ---- Stream and progress slots, for subclasses ----------------------------------------
    // The stream of the saved form when no file is given. Here each records that it is missing.
    virtual bool Write(const void* data, UINT size);
    virtual bool Read(void* data, UINT size);
    virtual bool Seek(UINT position);
    virtual bool GetPosition(UINT* position);
    // Progress of long operations; only the root raster of a parent chain is asked.
    virtual bool OnProcessBegin() { return true; }
    virtual void OnProcessEnd(bool /*success*/) {}
    virtual bool OnProcessProgress(int /*value*/) { return true; }
    virtual bool OnProcessCheckCancel() { return false; }

    // ---- Lifecycle (CompressRasterMono.cpp) -------------------------------------------------
    void Initialize();
    void Reset(bool reinitialize);
    void FreeCompressedData();
    bool Clear();
    void FreeRowData(int y);
    bool CheckNoData() const;
    bool AllocWorkRows();
    int WorkRowSize() const;
    BYTE* GetEditRowBuffer(int* size);

    // Total-data buffers.
    bool CreateTotalData();
    bool AddTotalBuffer(UINT size);
    void FreeTotalData();
    bool HasTotalData() const;
    BYTE* GetTotalBuffer() const;
    bool ResetTotalData(UINT size);

    // Work-file holder.
    bool CreateWorkFile();
    void DeleteWorkFile();
    CWorkFile* GetWorkFile() const { return m_workFile.get(); }

    // Progress hooks: each reaches the root of the parent chain.
    bool BeginProcess();
    void EndProcess(bool success);
    bool ReportProgress(int value);
    bool CheckCancel();
    CCompressRasterMono* GetRoot();
    CCompressRasterMono* GetParent() const { return m_parent; }
    void SetProcessSession(CRasterSessionLink* session) { m_processSession = session; }
    CRasterSessionLink* GetProcessSession() const { return m_processSession; }
    void SetProcessKind(int kind) { m_processKind = kind; }
    int GetProcessKind() const { return m_processKind; }
    void SetStepName(const char* name);
    const char* GetStepName() const { return m_stepName; }

    // ---- Row codes (RasterRows.cpp) ---------------------------------------------------------
    bool CompressRow(BYTE* scratch, const BYTE* bits, int x1, int x2, int y, int offset,
                     int runCount, const RASTER_RUN* runs, int scratchSize, int limit);
    bool EncodeRunRow(BYTE* scratch, const BYTE* bits, int x1, int x2, int y, int offset,
                      int runCount, const RASTER_RUN* runs, int scratchSize, int limit);
    bool EncodeByteRow(BYTE* scratch, const BYTE* bits, int x1, int x2, int y, int offset,
                       int runCount, const RASTER_RUN* runs, int scratchSize, int limit);
    bool CompressRowFromBits(int y, const BYTE* bits, bool invert, int runCount,
                             const RASTER_RUN* runs, int x1, int x2, int limit);
    bool ExpandRow(BYTE* dest, int y, bool invert, bool clear);
    bool OrRowIntoWorkRow(int x1, int x2, int y);
    void ClearWorkRow(int x1, int x2, bool whole);
    int GetRowCodeSize(int y) const;
    bool GetCompressInfo(RasterCompressInfo* info, bool show);
    bool BeginCompressRows(int width, int height);
    bool EndCompressRows(bool ok);
    bool PrepareRows(int width, int height);
    bool FinishRows(bool ok);
    bool CompressFromBits(int bmpWidth, int bmpHeight, int rowBytes, const BYTE* bits, bool invert,
                          bool bottomUp, int x1, int y1, int x2, int y2);
    bool GetLineRuns(int* count, RASTER_RUN** runs, int x1, int x2, int y, int offset,
                     int* capacity);

    // ---- Saved form (RasterSavedForm.cpp) ---------------------------------------------------
    bool Save(StreamMode mode, CFileS* file, bool loadAll);
    bool BuildHeader(int32_t header[6]);
    bool WriteBytes(StreamMode mode, CFileS* file, const void* data, UINT size);
    bool ReadBytes(StreamMode mode, CFileS* file, void* data, UINT size);
    bool SeekTo(StreamMode mode, CFileS* file, UINT offset);
    bool GetStreamPosition(StreamMode mode, CFileS* file, UINT* position);
    bool Load(StreamMode mode, CFileS* file, int y1, int y2, bool oneBuffer, bool seekEnd,
              const RASTER_BITMAP_CREATE_PARA* params);
    bool SaveToFile(const char* name, bool loadAll);
    bool SaveFile(const char* name, const RASTER_SAVE_PARA* para = nullptr);
    bool LoadFromFile(const char* name, int y1, int y2, bool oneBuffer,
                      const RASTER_BITMAP_CREATE_PARA* params, CFileS* file);
    bool LoadFile(const char* name, const RASTER_BITMAP_CREATE_PARA* params);

    // ---- Open, close and edit (RasterOpen.cpp) ----------------------------------------------
    static bool CheckRasterSize(int width, int height);
    bool Open(UINT flags, int y1, int y2);
    bool Close(bool ok, bool invert);
    bool CloseOnError(bool invert);
    bool IsOpen() const { return m_openCount > 0; }
    bool GetRowForEdit(BYTE** row, int y, bool invert, bool clear, int* size, bool decode);
    bool FlushEditRow(bool invert);
    bool GetWritableRow(BYTE** row, int y, int* size);
    bool CreateRowTable();
    // Whether an edit's row-pointer table is present (not the compressed rows' table).
    bool HasRowPointerTable() const { return m_hasRowPointers; }
    bool GetRowPointer(int y, int* size);
    BYTE* GetRowTableRow(int y) const;
    void FreeRowTable();
    bool CompressRowTable();
    bool CommitRowTable();
    bool BeginEdit(bool* created);
    bool EndEdit(bool created, bool ok);
    bool EndEditCommit(bool created, bool ok);
    bool BorrowRows(int* slot, int y1, int y2, bool invert);
    BYTE* GetBorrowedRowPointer(int y, int* rowBytes);
    CBitmapS* GetBorrowedBitmap(int slot) const {
        return slot >= 0 && slot < kBorrowSlots ? m_borrowed[slot].bitmap.get() : nullptr;
    }
    bool ReturnRows(bool keepMarks, bool invert);
    bool WriteBackBorrowedRows(bool invert);
    bool WriteBackBorrowedSlot(int slot, bool invert);
    void ReleaseBorrowedRows(bool keepMarks);

    // ---- Creating, copying and filling (RasterCopy.cpp) -------------------------------------
    bool Create(int width, int height, int bitCount = 1,
                const RASTER_BITMAP_CREATE_PARA* record = nullptr, int paletteCount = 0,
                const COLORREF* palette = nullptr);
    bool CreateLike(int width, int height, CCompressRasterMono* source, int bitCount);
    // A source whose bitmap is compressed is copied at bitmap level, its rasters taken over with
    // the storage kinds of `storage`.
    bool CopyRaster(CCompressRasterMono* source, bool withContent,
                    const RASTER_STORAGE_CHANGE_PARA* storage = nullptr);
    bool CopyContent(CCompressRasterMono* source);
    bool CopyRows(int dstRow, CCompressRasterMono* source, int y1, int y2);
    bool CopyRowCode(int dstRow, CCompressRasterMono* source, int srcRow);
    bool CreateFromRect(CCompressRasterMono* source, int x1, int y1, int x2, int y2);
    bool CopyRowSpan(int dstRow, CCompressRasterMono* source, int srcRow, int x1, int x2);
    void CopySettings(CCompressRasterMono* source, bool withStorage);
    void SetResolution(int x, int y);
    bool SwapContents(CCompressRasterMono* other);
    // A palette given goes with a record that is not 1-bit into the colour raster.
    bool CopyFromBitmapBits(const BITMAP* bm, bool withContent, bool invert, bool bottomUp, int x1,
                            int y1, int x2, int y2, int dpiX, int dpiY, int paletteCount,
                            const COLORREF* palette);
    bool CopyFromBitmap(CBitmapS* bmp, bool withContent, int x1, int y1, int x2, int y2, int dpiX,
                        int dpiY);
    bool CopyFromWholeBitmap(CBitmapS* bmp, const RASTER_BITMAP_CREATE_PARA* record);
    // The flags and the palette of the record concern colour rasters: see
    // `CopyColorToBitmapBits`.
    bool CopyToBitmapBits(const BITMAP* bm, bool invert, bool clearFirst, int x1, int y1, int x2,
                          int y2, int sx1, int sy1, int sx2, int sy2, int flags, int paletteCount,
                          const COLORREF* palette);
    bool CopyToBitmap(CBitmapS* bmp, bool invert, bool clear, int x1, int y1, int x2, int y2,
                      int sx1, int sy1, int sx2, int sy2);
    bool SetPixel(int x, int y, int value, bool report);
    bool FillRect(int x1, int y1, int x2, int y2, int value, bool strict);
    bool FillRows(int x1, int y1, int x2, int y2, int value);
    bool WriteRowSpanClipped(int y, int x1, int x2, int value);
    bool WriteRowSpan(int y, int x1, int x2, int value);
    bool DrawShape(CRasterShape* shape, int value, bool strict);

    // ---- Paging (RasterPaging.cpp) ----------------------------------------------------------
    bool SetLockDataFile(bool request);
    bool ChangeStorePlace(StorePlace oldPlace, StorePlace newPlace);
    bool LockData(bool ok);
    bool LockDataFile(bool ok);
    bool UnlockData(bool force, int y1, int y2, bool partial, bool loadRows);
    bool UnlockDataFile(int y1, int y2, bool partial, bool loadRows);
    void MarkChanged(bool changed) { m_changedSinceLoad = changed; }
    bool LoadRowOnDemand(int y);
    bool EnsureLoadBuffer();
    int64_t GetRowFileOffset(int y) const;
    int64_t GetFormEnd() const;
    uint32_t GetLoadedRowsSize(int y1, int y2) const;
    uint32_t GetRowSavedSize(int y) const { return GetLoadedRowsSize(y, y); }
    StorePlace GetStorePlace() const { return m_storePlace; }
    bool IsDataInWorkFile() const { return m_dataInWorkFile; }

    // ---- Row cache of colour rasters (RowBufferCache.cpp) -----------------------------------
    void DropCachedRows();
    static void DropCachedRowsOf(CCompressRasterMono* raster);
    void MarkCachedRowsStale(int y1, int y2);
    BYTE* GetMonoRow(int y, int x1, int x2);
    bool TestBitmapPixel(int x, int y);

    // ---- Scaled expansion (RasterExpand.cpp) ------------------------------------------------
    bool ExpandToBits(int x1, int y1, int x2, int y2, int bmpWidth, int bmpHeight, int rowBytes,
                      BYTE* bits, int sx1, int sy1, int sx2, int sy2, bool invert, bool clearFirst,
                      int yMode, CStretchScaleRecord* scale, bool flip);
    static void BuildPositionTables(int* start, int* end, int x1, int x2, int sx1, int sx2,
                                    int size, WORD* start16, WORD* end16);
    int GetYStep(int x1, int y1, int x2, int y2, int sx1, int sy1, int sx2, int sy2,
                 int yMode) const;
    static bool IsDenseStep(int step) { return step < 3; }
    int GetExpansionMethod() const { return m_expansionMethod; }
    void SetExpansionMethod(int method) { m_expansionMethod = method; }
    void SetYStepSelection(int table, int argument);

    // ---- Transformed copies (RasterTransform.cpp) -------------------------------------------
    bool Transform(int flags, int option);
    bool CopyRowsTransformed(CCopyRequest* request, int x, int y, int flags,
                             CCompressRasterMono* source);
    bool CopyStraight(CCopyRequest* request, int x, int y, int flags, CCompressRasterMono* source);
    bool CopyRotatedRect(CCopyRequest* request, int x, int y, int flags,
                         CCompressRasterMono* source);
    bool CopyRowKernel(int row, int x1, int x2, const CopyRecord& record);
    bool CopyRowStraight(int row, int x1, int x2, const CopyRecord& record);
    // A straight copy into a row that is held as a run code is done on the runs, at a cost in
    // proportion to the runs rather than to the row's width.
    bool CanCopyIntoRowRuns(int y, const CopyRecord& record) const;
    bool CopyRunsIntoRow(int target, int x1, int x2, const CopyRecord& record);
    // Writes a row as the run code of sorted runs that neither overlap nor touch: the code that
    // compressing the same pixels from bits gives.
    bool WriteRunRow(int y, const RASTER_RUN* runs, int count);
    bool CopyRowRotated(int row, int x1, int x2, const CopyRecord& record);
    static void MapX(int* out, int x, int dstX, int sx1, int width, int flags);
    // Write runs, mapped by the record, into a destination row, or as columns into the borrowed
    // work bitmap: value -1 writes nothing, 0 clears, 1 sets.
    bool SetHoriLineDataForContinuousToAny(int value, BYTE* row, int runCount,
                                           const RASTER_RUN* runs, const CopyRecord& record);
    bool SetVertLineDataForContinuousToAny(int value, int column, int runCount,
                                           const RASTER_RUN* runs, const CopyRecord& record);
    bool WriteRunsToRow(BYTE* row, int runCount, const RASTER_RUN* runs, const CopyRecord& record);
    bool WriteRunsAsColumns(int column, int runCount, const RASTER_RUN* runs,
                            const CopyRecord& record);

    // ---- Colour bitmap: attachment and threshold (RasterAttach.cpp) -------------------------
    CBitmapS* Attach(const BITMAP* record, int reversed, int bottomUp, bool adoptSize);
    void Detach(CBitmapS* bitmap);
    bool AdoptBitmap(std::unique_ptr<CBitmapS> source);
    bool CreateBitmapMember();
    bool SetBitmapMember(std::unique_ptr<CRasterBitmapS> bitmap);
    void FreeBitmapMember();
    bool CheckBitmap() const;
    bool BeginBitmapAccess();
    bool EndBitmapAccess();
    void WarnAttached() const;
    int GetAttachCount() const { return m_attachCount; }
    CRasterBitmapS* GetBitmap() const { return m_bitmap; }
    bool HasBitmap() const { return m_bitmap != nullptr; }
    int GetBitCount() const;
    BYTE* GetBitmapLine(int y);
    bool SetColorToMonoPara(const RASTER_COLOR_TO_MONO_PARA* para);
    static void GetDefaultColorToMonoPara(RASTER_COLOR_TO_MONO_PARA* para);
    int GetMonoThreshold() const { return m_monoThreshold; }
    void SetMonoThreshold(int threshold);

    // ---- Colour bitmap: the rest, defined with the colour raster -----------------------------
    bool CreateColor(int width, int height, int bits, const RASTER_BITMAP_CREATE_PARA* para,
                     int paletteCount, const COLORREF* palette, bool fill);
    bool CopyColorBitmap(CBitmapS* source, const RASTER_BITMAP_CREATE_PARA* para);
    // Takes over the compressed colour rasters of `source`'s bitmap with the storage kinds that
    // `change` asks for (null: a fresh work file and the current kinds).
    bool ChangeColorStorage(CCompressRasterMono* source, const RASTER_STORAGE_CHANGE_PARA* change);
    bool MoveColorToStorage(const RASTER_BITMAP_CREATE_PARA* para);
    bool SaveColor(StreamMode mode, CFileS* file, const RASTER_SAVE_PARA* para);
    bool LoadColor(StreamMode mode, CFileS* file, const RASTER_BITMAP_CREATE_PARA* para);
    bool SaveColorFile(const char* fileName, const RASTER_SAVE_PARA* para);
    bool FinishColorLoad();
    bool OpenColor();
    bool CloseColor(bool commit);
    bool FillColorRowSpan(int y, int x1, int x2, int colour);
    bool SetColorPixel(int x, int y, int colour);
    bool SetPalette(int count, const COLORREF* colours);
    int GetWorkBitCount() const;
    bool IsSameWorkBitCount(const CCompressRasterMono* other) const;
    bool IsSamePalette(const CCompressRasterMono* other) const;
    // The attached bitmap's colour table, made present first: 0 and null without a bitmap or
    // when the table cannot be read (the error is then pending).
    int GetPaletteCount() const;
    const CColorEntry* GetPaletteColors() const;
    // Bits per channel that the attached bitmap's active raster keeps; 8 without a bitmap.
    int GetEffectiveBits() const;
    int GetBackgroundIndex() const;
    COLORREF GetForegroundColor() const { return m_foregroundColor; }
    COLORREF GetBackgroundColor() const { return m_backgroundColor; }
    int GetForegroundIndex() const { return m_foregroundIndex; }
    int GetPresetBackgroundIndex() const { return m_backgroundIndex; }
    bool CreateLinePositions(int side);
    void FreeLinePositions(int side);
    bool SetLinePosition(int side, int row, int a, int b);
    // Entries of a line-position table; -1 when it is freed.
    int GetLinePositionCount(int side) const;
    bool CopyPaletteFrom(const CCompressRasterMono* source);
    // The description of the raster, original first; null when it cannot be had.
    bool GetInfo(RASTER_BITMAP_INFO pair[2], bool load);
    const char* GetInfoText(bool load);
    bool IsUncompressedBitmap() const;
    // The raster's creation record, or the process-wide default one.
    const RASTER_BITMAP_CREATE_PARA* GetCreatePara() const;
    // The attached bitmap's image record; a plain 1-bit raster has none.
    const BITMAP* GetBitmapRecord() const;
    // Bytes per row of an uncompressed bitmap deeper than 1 bit; -1 for any other raster.
    int GetColorRowBytes() const;
    // The size of the bitmap's active compressed raster and the extended raster's factors;
    // 1 without a bitmap.
    int GetRasterWidth() const;
    int GetRasterHeight() const;
    int GetReductionX() const;
    int GetReductionY() const;
    bool EnsureExtendedRaster();
    // Makes the extended or the original raster active; true when the extended one was.
    bool SelectBitmapRaster(bool extended);
    bool SelectRasterForDisplay(int* outX, int* outY, int* outW, int* outH, int viewWidth,
                                int viewHeight, int x, int y, int w, int h,
                                const RASTER_CONVERT_PARA* settings);
    // The keep-in-file request followed by the storage record.
    void GetStorageState(int32_t state[4]) const;
    bool SetStorageState(const int32_t state[4]);

    // ---- Colour copies and transforms (RasterColorCopy.cpp) ---------------------------------
    bool CopyColorContent(CCompressRasterMono* source);
    bool CopyColorFromBitmapBits(const BITMAP* bm, bool withContent, bool invert, bool bottomUp,
                                 int x1, int y1, int x2, int y2, int paletteCount,
                                 const COLORREF* palette);
    bool AdoptBitmapBits(const BITMAP* bm, bool bottomUp, int paletteCount,
                         const COLORREF* palette);
    bool CopyColorToBitmapBits(const BITMAP* bm, int x1, int y1, int x2, int y2, int sx1, int sy1,
                               int sx2, int sy2, int flags, int paletteCount,
                               const COLORREF* palette);
    bool CreateColorFromRect(CCompressRasterMono* source, int x1, int y1, int x2, int y2);
    // Copies the source rectangle to (x, y) under the transform flags; bit 0 of `option` allows
    // the whole-image rotation between uncompressed bitmaps.
    bool CopyTransformedFrom(int x, int y, int flags, CCompressRasterMono* source, int x1, int y1,
                             int x2, int y2, int option);
    static bool GetTransformMatrix(double* a, double* b, double* c, double* d, double* e, double* f,
                                   double x, double y, double x1, double y1, double x2, double y2,
                                   int flags);
    bool CanRotateDirect(int x, int y, int flags, const CCompressRasterMono* source, int x1, int y1,
                         int x2, int y2, int option) const;
    bool RotateDirect(int flags, CCompressRasterMono* source);

    // ---- Raster operations, defined in their layers ------------------------------------------
    bool Dilate(int x1, int y1, int x2, int y2, int n, int tileWidth, int tileHeight);
    bool ProcessInTiles(TileCallback callback, int callbackOffset, int x1, int y1, int x2, int y2,
                        int tileWidth, int marginX, int borderX, int tileHeight, int marginY,
                        int borderY, bool callbackWritesRaster, bool copyDirect,
                        RASTER_PROGRESS_PARA* progress, void* userData);
    bool RemoveNoiseOrFillHoles(int x1, int y1, int x2, int y2, CCompressRasterMono* target,
                                int targetOffsetX, int targetOffsetY, bool useCountLimit,
                                int countLimit, bool useSizeLimit, int widthLimit, int heightLimit,
                                bool fillHoles, int options, int tileWidth, int tileHeight,
                                CComponentObserver* observer);
    bool RemoveThickParts(int x1, int y1, int x2, int y2, int width);
    bool GetPaintData(int x, int y, int x0, int y0, bool fillClear, RASTER_PAINT_DATA_PARA* para);
    bool SetPaintData(int x, int y, RASTER_PAINT_DATA_PARA* para, int value, bool checkRange);
    bool FillPolygon(int count, const POINT* points, int value);
    bool FillPolygons(int count, const POINT* points, int colour, int flags);
    bool CopyRasterRect(int x, int y, int flags, CCompressRasterMono* source, int x1, int y1,
                        int x2, int y2, int extra);
    bool AffineTransform(CCompressRasterMono* source, int count, const POINT* points, int options,
                         double a, double b, double c, double d, double e, double f, int gridX,
                         int gridY, RASTER_TRANSFORM_WARNING* warning);
    bool AffineTransformRect(CCompressRasterMono* source, int x1, int y1, int x2, int y2,
                             int options, double a, double b, double c, double d, double e,
                             double f, int gridX, int gridY, RASTER_TRANSFORM_WARNING* warning);
    bool AffineTransformRectColor(CCompressRasterMono* source, int x1, int y1, int x2, int y2,
                                  int options, double a, double b, double c, double d, double e,
                                  double f, int gridX, int gridY, int sessionKind,
                                  const char* title);
    bool TransformByMap(CCoordinateMap* map, CCompressRasterMono* source, int count,
                        const POINT* points, int options, int kind, const char* title,
                        RASTER_TRANSFORM_WARNING* warning);
    // The colour transform engine (rasterops/transform): the region of `source` (null: this
    // raster) drawn through the map into this raster. `points` is a closed outline.
    bool TransformRasterRegion(CAffineMap* map, CCompressRasterMono* source, int count,
                               const POINT* points, uint32_t options, int processKind,
                               const char* title, RASTER_BACKGROUND_COLOR_PARA* background,
                               RASTER_TRANSFORM_WARNING* warning);
    bool AffineTransformColorByMatrix(CCompressRasterMono* source, int count, const POINT* points,
                                      uint32_t options, double a, double b, double c, double d,
                                      double e, double f, int reserved1, int reserved2,
                                      int processKind, const char* title,
                                      RASTER_BACKGROUND_COLOR_PARA* background);
    bool AffineTransformColor(CCompressRasterMono* source, int count, const POINT* points,
                              uint32_t options, double a, double b, double c, double d, double e,
                              double f, int reserved1, int reserved2,
                              RASTER_BACKGROUND_COLOR_PARA* background);

    // ---- Plain fields ------------------------------------------------------------------------
    int GetWidth() const { return m_width; }
    int GetHeight() const { return m_height; }
    int GetResolutionX() const { return m_resolutionX; }
    int GetResolutionY() const { return m_resolutionY; }
    bool HasContent() const { return m_hasContent; }
    int GetCompressionMethod() const { return m_compressionMethod; }
    void SetCompressionMethod(int method) { m_compressionMethod = method; }
    const RowEntry* GetRowEntries() const { return m_rows.GetData(); }
    const RowEntry& GetRowEntry(int y) const { return m_rows[y]; }
    bool HasRowTable() const { return !m_rows.IsEmpty(); }
    const CString& GetName() const { return m_name; }
    bool IsWorkFileName() const { return m_nameIsWorkFile; }
    BYTE* GetWorkRow() { return m_workRow.GetData(); }
    int GetWorkRowSize() const { return m_workRowSize; }
    const RasterStorageRecord& GetStorageRecord() const { return m_storage; }
    void SetStorageRecord(const RasterStorageRecord& record) { m_storage = record; }
    bool GetLockDataFileRequest() const { return m_keepInFile; }
    int GetOpenCount() const { return m_openCount; }
    bool IsOwningBitmap() const { return m_ownsBitmap; }
    void SetOwningBitmap(bool owns) { m_ownsBitmap = owns; }
    int GetCachedThreshold() const { return m_cachedThreshold; }
    void SetCachedThreshold(int threshold) { m_cachedThreshold = threshold; }
    // Frees the run records of the row-run cache; the next run request allocates them again.
    void FreeRunBuffer();

private:
    bool IsColorRaster() const { return m_bitmap != nullptr; }
    int PaletteValueOf(int value);
    bool RefuseColor() const;
    bool ReplaceRowCode(int y, RowKind kind, const BYTE* code, uint32_t length);
    void DropEditRowOf(int y);
    void ResetRunCacheKey();
    void DeleteWorkFileByName();
    bool ReadSavedBody(StreamMode mode, CFileS* file, const RASTER_BITMAP_CREATE_PARA* params);
    bool ReadRowCodes(StreamMode mode, CFileS* file, int y1, int y2, bool oneBuffer);
    bool FormReaches(StreamMode mode, CFileS* file, int64_t formBytes);
    bool CheckSavedEntries(int y1, int y2, uint32_t dataSize) const;
    bool ExpandByRunMapping(int x1, int y1, int x2, int y2, int rowBytes, BYTE* bits, int sx1,
                            int sy1, int sx2, int sy2, bool invert, int yMode,
                            CStretchScaleRecord* scale);
    bool ExpandByOrStretch(int x1, int y1, int x2, int y2, int rowBytes, BYTE* bits, int sx1,
                           int sy1, int sx2, int sy2, bool invert, int yMode);
    bool CopyStraightRun(CCopyRequest* request, int x, int y, int flags,
                         CCompressRasterMono* source, int sx1, int sy1, int sx2, int sy2,
                         bool fromTemp, int offsetX, int offsetY);
    bool TakeSourceRuns(int row, int x1, int x2, const CopyRecord& record);
    bool TakeKeptGaps(int x1, int x2, int flags);
    bool CopyThroughSource(CCopyRequest* request, int x, int y, int flags,
                           CCompressRasterMono* source, bool rotated);
    bool CopyRotatedRun(CCopyRequest* request, int x, int y, int flags, CCompressRasterMono* source,
                        int sx1, int sy1, int sx2, int sy2, bool fromTemp, int offsetX,
                        int offsetY);

    // Buffer sizes.
    int32_t m_scratchSize = 0;
    int32_t m_workRowSize = 0;
    int32_t m_twoRowSize = 0;
    int32_t m_editRowSize = 0;
    int32_t m_rowCount = 0;
    int32_t m_rowPointerCount = 0;
    int32_t m_runCapacity = 0;
    // Storage.
    StorePlace m_storePlace = StorePlace::Memory;
    bool m_keepInFile = false;
    RasterStorageRecord m_storage;
    // Name.
    CString m_name;
    // Paging state.
    bool m_dataInWorkFile = false;
    bool m_changedSinceLoad = false;
    bool m_loaded = false;
    bool m_partialLoad = false;
    bool m_phaseCreated = false;
    bool m_workFileWritten = false;
    bool m_nameIsWorkFile = false;
    // Attached colour bitmap.
    CRasterBitmapS* m_bitmap = nullptr;
    // Has content.
    bool m_hasContent = false;
    // Methods.
    int32_t m_compressionMethod = 1;
    int32_t m_expansionMethod = 1;
    // Row table.
    CNewMemoryBlock<RowEntry> m_rows;
    // Total-data buffers.
    std::unique_ptr<CArrayEx<TotalDataBuffer>> m_totalData;
    // Size.
    int32_t m_width = 0;
    int32_t m_height = 0;
    // Work buffers, allocated and freed together.
    CNewMemoryBlock<BYTE> m_workRow;
    CNewMemoryBlock<BYTE> m_twoRows;
    CNewMemoryBlock<BYTE> m_editRow;
    // Row-pointer table of an edit.
    bool m_hasRowPointers = false;
    std::vector<CNewMemoryBlock<BYTE>> m_rowPointers;
    // Row-code scratch buffer.
    CNewMemoryBlock<BYTE> m_scratch;
    CNewMemoryBlock<RASTER_RUN> m_scratchRuns;  // the runs of the row being coded
    // Saved-form reading state.
    UINT m_formStart = 0;
    int32_t m_loadFirstRow = -1;
    int32_t m_loadLastRow = -1;
    bool m_loadOneBuffer = false;
    bool m_loadSeekEnd = false;
    int32_t m_savedHeader[6] = {};
    std::vector<SavedRowEntry> m_savedEntries;  // rows loadFirstRow..loadLastRow + 1
    // Resolution.
    int32_t m_resolutionX = 400;
    int32_t m_resolutionY = 400;
    // Borrowed rows.
    BorrowedRows m_borrowed[kBorrowSlots];
    // Open state.
    bool m_openedForWork = false;
    bool m_editRowValid = false;
    int32_t m_editRowIndex = -1;
    bool m_editRowInverted = false;  // the invert flag the cached row was decoded with
    int32_t m_openCount = -1;
    UINT m_openFlags = 0;
    // Run cache.
    CNewMemoryBlock<RASTER_RUN> m_runs;
    int32_t m_runCount = 0;
    int32_t m_runKeyRow = -1;
    int32_t m_runKeyX1 = -1;
    int32_t m_runKeyX2 = -1;
    int32_t m_runKeyOffset = kNoRunOffset;
    // Colour conversion: the colour-to-monochrome threshold.
    int32_t m_monoThreshold = 128;
    // Y-step selection.
    int32_t m_yStepTable = 0;
    int32_t m_yStepArgument = 0;
    // Owns the attached bitmap.
    bool m_ownsBitmap = true;
    // Work-file holder.
    std::unique_ptr<CWorkFile> m_workFile;
    // Colour settings of the attached bitmap.
    RASTER_BITMAP_CREATE_PARA* m_createPara = nullptr;
    COLORREF m_foregroundColor = 0x000000;
    COLORREF m_backgroundColor = 0xFFFFFF;
    int32_t m_foregroundIndex = -1;
    int32_t m_backgroundIndex = -1;
    CBitmapS* m_openBitmap = nullptr;
    bool m_openBitmapIsCopy = false;
    // Attach count.
    int32_t m_attachCount = 0;
    // Process session.
    CRasterSessionLink* m_processSession = nullptr;
    // Threshold of the cached rows.
    int32_t m_cachedThreshold = -1;
    // Line-position tables.
    std::vector<POINT> m_linePositions[2];
    bool m_linePositionsSet[2] = {};
    // Load-buffer fill offset.
    uint32_t m_loadFillOffset = 0;
    // Raster file, open while rows are read on demand.
    std::unique_ptr<CStdioFileS> m_rasterFile;
    // Process kind and step name.
    int32_t m_processKind = 0;
    const char* m_stepName = kDefaultStepName;
    // The runs and gaps of the source row of a transformed copy.
    std::vector<RASTER_RUN> m_copyRuns;
    std::vector<RASTER_RUN> m_copyGaps;
    std::vector<RASTER_RUN> m_copyRowRuns;   // the destination row's runs, edited
    std::vector<RASTER_RUN> m_copyMapped;    // runs in destination columns
    std::vector<RASTER_RUN> m_copyCombined;  // the result of one edit
    std::vector<BYTE*> m_copyColumnRows;     // the borrowed rows a rotated copy writes
    int32_t m_copyColumnFirst = 0;
    bool m_copyColumnsPrefilled = false;  // the whole destination was pre-filled at once
    // Parent.
    CCompressRasterMono* m_parent = nullptr;
};

// Shows each paging step of a raster in a message box when not 0. Nothing in the library sets it.
extern int g_RasterPagingTrace;

// Process-wide settings of raster work.
int SetProgressInterval(int milliseconds);
int GetProgressInterval();
int GetRasterTaskCount();
const RasterStorageRecord& GetDefaultStorageRecord();

}  // namespace qmtrace
