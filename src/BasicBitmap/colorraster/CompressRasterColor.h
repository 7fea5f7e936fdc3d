// One 256-colour or full-colour image with every row coded by one codec. A bitmap keeps up to two
// of them, its original raster and a reduced extended raster: it codes them from its pixels,
// serves their rows through a small row cache, and saves and loads them inside its own file.
// The byte stream is left to the subclasses, which bind it to the owning bitmap's stream.
#pragma once

#include <cstdint>
#include <memory>

#include "BasicBitmap/bitmap/CreatePara.h"
#include "foundation/MemoryBlock.h"
#include "foundation/io/FileS.h"
#include "platform/Text.h"
#include "platform/Types.h"

namespace qmtrace {

class CBitmapS;
class CRasterCodec;
struct CODED_ROW_RECORD;

enum class RasterColorType : BYTE { None = 0, Colors256 = 2, FullColor = 3 };

enum class RasterKind : uint16_t { Unset = 0, Original = 1, Extended = 2 };

// Where the coded rows are: in memory, in the raster file and read on each use, or in the file
// and kept once read.
enum class RasterStorageMode : int32_t { Memory = 0, File = 1, FileKept = 2 };

// How a data section is read. The bitmap fills one per raster.
struct RASTER_DATA_READ_PARA {
    class CCompressRasterColor* source;  // another raster to take the row bytes from
    int32_t takeRowsFromSource;
    int32_t rowsPresent;  // the section holds the coded rows
    // Outputs of the row index.
    int32_t rowsStayInFile;
    uint32_t rowBytes;
    int32_t rowCount;
    int32_t tailFill;
    // Inputs again.
    int32_t readSection;  // 0: skip the whole section
    int32_t loadNow;      // 0: a file-backed raster may defer its section
};

inline constexpr RASTER_DATA_READ_PARA kDefaultDataReadPara = {nullptr, 0, 1, 1, 0, 0, 0, 1, 0};

struct RASTER_DATA_WRITE_PARA {
    int32_t writeRows;
};

inline constexpr RASTER_DATA_WRITE_PARA kDefaultDataWritePara = {1};

// A heap byte block that grows from a base size by whole steps, with a write and a read position.
class CGrowingByteBlock {
public:
    static constexpr int64_t kBaseSize = 100'000;
    static constexpr int64_t kGrowthStep = 50'000;

    CGrowingByteBlock() { bytes.SetGrowth(kBaseSize, kGrowthStep); }
    virtual ~CGrowingByteBlock() = default;

    bool Append(const BYTE* data, size_t count);

    CMallocMemoryBlock<BYTE> bytes;
    int64_t writePosition = 0;
    int64_t readPosition = 0;
};

// The bytes of a data section read into memory, with the file position of the first one.
class CSectionReadBuffer : public CGrowingByteBlock {
public:
    int64_t fileOffset = 0;
};

class CCompressRasterColor {
public:
    static constexpr int kAttributeVersion = 1;
    static constexpr int kAttributeImageSize = 103;
    static constexpr uint32_t kDefaultRestartInterval = 1000;
    static constexpr int kDefaultCheckpointInterval = 200;
    static constexpr int kDefault256Codec = 102;
    static constexpr int kDefaultFullColorCodec = 205;

    CCompressRasterColor();
    CCompressRasterColor(const CCompressRasterColor&) = delete;
    CCompressRasterColor& operator=(const CCompressRasterColor&) = delete;
    virtual ~CCompressRasterColor();

    // The byte stream of the saved form.
    virtual bool Write(const void* data, UINT count) = 0;
    virtual bool Read(void* data, UINT count) = 0;
    virtual bool GetPosition(int64_t* position) = 0;
    virtual bool Seek(int64_t position) = 0;

    // --- Binding the bitmap ---
    bool SetBitmap(CBitmapS* bitmap);
    bool CheckBitmap() const;

    // --- The codec (see CodecFactory.cpp) ---
    bool CreateCodec(int typeCode);
    bool CreateCodecForBitmap(CBitmapS* bitmap, RasterRowSource rowSource, void* context);
    // Takes a codec made elsewhere, for rows that another coder has set.
    void AttachCodec(std::unique_ptr<CRasterCodec> codec);
    CRasterCodec* GetCodec() const { return m_codec.get(); }
    bool HasCodec() const { return m_codec != nullptr; }

    // Forwarded to the codec, which must exist.
    int GetCodecPassCount();
    bool BeginCodec(int pass);
    int GetCodecType() const;
    bool IsRowDependent() const;
    const char* GetCodecName() const;
    bool ResetCodecBits();
    BYTE* FinishCodecToBuffer();
    BYTE* FinishCodecToBlock();
    BYTE* AllocFromCodecBlock(int bytes);
    bool BuildCodecCodes();
    int GetCodecBytesWritten() const;
    int SetCodecParam1(int value);
    int GetCodecParam1() const;
    void SetCodecParam2(int value);
    void SetCodecParam3(int value);
    void SetCodecParam4(int value);
    int GetCodecParam4() const;
    int GetCodecMode() const;
    bool IsCodecUnfilled() const;
    int GetCodecMaxCodeLength() const;
    bool NotifyCodecStorageOpen();
    bool NotifyCodecStorageClose();
    bool BeginCodecPass();
    bool EndCodecPass();
    int64_t GetCodecCodedSize(int yFirst, int yLast) const;
    bool AllocCodecRowRecords(int y0, int y1, int x0, int x1);
    bool SetCodecRowRecord(const CODED_ROW_RECORD* record, int y);
    bool PrepareCodecDecode();
    bool BuildCodecDecodeTables();
    int GetCodecState() const;
    bool EncodeRowWithCodec(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                            int width);
    bool DecodeRowWithCodec(BYTE* out, CODED_ROW_RECORD* record, int bitsPerPixel,
                            const BYTE* previousRow, int width);
    bool TrimCodecBlock(bool flag);
    void SetCodecSampleBits(int bits);

    // The record of row y; with `useOrientation` the bottom-up field decides the order. Null,
    // with the error recorded, for a row outside the raster or a raster without codec.
    CODED_ROW_RECORD* GetRowRecord(int y, bool useOrientation) const;
    // Null for a restart row, whose code does not refer to the row above.
    const BYTE* GetPreviousRowFor(const BYTE* previousRow, int y) const;

    // --- Palette (blue, green, red, 0) ---
    bool SetPalette(int count, const uint32_t* entries);
    int GetPaletteCount() const;
    const uint32_t* GetPaletteEntries() const;

    // --- Queries of the information report ---
    uint64_t GetTotalCodedSize() const;
    bool IsFileBacked() const { return m_storageMode != RasterStorageMode::Memory; }
    int GetStorageKindCode() const;
    int GetRasterTypeCode() const;
    const char* GetColorTypeName() const;

    // --- Coding the rows (RowCoding.cpp) ---
    bool CompressRect(int sampleBits, int precisionBits, bool restoreSource, int settingsKind,
                      const RASTER_CODEC_PARA* settings, int x0, int y0, int x1, int y1);

    // --- Decoding rows and the raster file (RowDecoding.cpp) ---
    BYTE* DecodeRow(int y, const CODED_ROW_RECORD* record, int bitsPerPixel,
                    const BYTE* previousRow, int width);
    bool HasCheckpoint(int y) const;
    bool SaveCheckpoint(const BYTE* row, int size, int y);
    const BYTE* FetchRowData(CODED_ROW_RECORD* record);
    bool OpenStorageFile(CBitmapS* owner);
    void CloseStorageFile();
    int GetOpenCount() const { return m_openCount; }

    // --- The byte stream as the raster and its codec use it (RasterByteStream.cpp) ---
    bool StreamWrite(const BYTE* data, UINT count);
    bool StreamRead(BYTE* data, UINT count);
    bool StreamGetPosition(int64_t* position);
    bool StreamSeek(int64_t position);
    bool LoadDeferredData(CBitmapS* owner);
    bool HasDeferredData() const { return m_deferredPosition >= 0; }
    int GetTailFillBytes() const;

    // --- Saved form (SavedForm.cpp) ---
    bool WriteAttributes();
    bool ReadAttributes();
    bool WriteData(const RASTER_DATA_WRITE_PARA* para);
    bool ReadData(RASTER_DATA_READ_PARA* para);

    // --- Fields the bitmap reads and sets ---
    int32_t width = 0;
    int32_t height = 0;
    int32_t resolutionX = 200;  // dots per inch
    int32_t resolutionY = 200;
    uint16_t bitsPerPixel = 8;
    uint16_t codecType = 0;
    RasterColorType colorType = RasterColorType::None;
    int32_t originalWidth = 0;  // of the image before a reduction; -1 after coding
    int32_t originalHeight = 0;
    uint16_t originalBitsPerPixel = 8;  // 0xFFFF after coding
    uint32_t savedCodedSize = 0;
    // Rows whose number is a multiple of it are coded without the row above; 0: only row 0.
    uint32_t restartInterval = kDefaultRestartInterval;
    BYTE sampleBits = 8;
    BYTE codec256SettingLow = 0;
    BYTE fullColorSettingLow = 0;
    int32_t bottomUp = 0;  // row y is kept in record (last row - y)
    RasterKind rasterKind = RasterKind::Unset;
    int16_t reductionX = 1;
    int16_t reductionY = -1;  // -1: as x
    uint32_t statusFlags = 0;
    uint32_t codedSize = 0;
    RASTER_CODEC_PARA settings;

    int32_t codec256Setting = kDefault256Codec;
    int32_t fullColorSetting = kDefaultFullColorCodec;
    int32_t checkpointSwitch = 1;
    int32_t checkpointInterval = kDefaultCheckpointInterval;
    CString rasterFileName;
    RasterStorageMode GetStorageMode() const { return m_storageMode; }
    void SetStorageMode(RasterStorageMode mode) { m_storageMode = mode; }
    CBitmapS* GetSourceBitmap() const { return m_sourceBitmap; }

protected:
    // The attribute image, field by field.
    void PutAttributeImage(BYTE image[kAttributeImageSize]) const;
    void TakeAttributeImage(const BYTE image[kAttributeImageSize]);
    bool CheckAttributes() const;

private:
    struct RowBuffer {
        RowBuffer() : bytes(MemoryType::Heap) {}
        CMemoryBlock<BYTE> bytes;
        int row = -1;
    };

    // Row coding.
    const BYTE* SourceRowAddress(int y) const;
    void ShiftSourceRows(int y0, int y1, int shift, bool left);
    bool CodeOnePass(int pass, int y0, int y1, int x0, int width, int shift,
                     CMemoryBlock<BYTE>& previous);
    bool CodeOneRow(int pass, int y, int y1, int x0, int width, int shift,
                    CMemoryBlock<BYTE>& previous);
    void FillFieldsAfterCoding(int keptBits, int settingsKind, const RASTER_CODEC_PARA* source);

    // Row decoding.
    int64_t DecodedRowSize(int bits, int rowWidth) const;
    void DropCacheOnFormatChange(int bits, int rowWidth);
    bool IsRestartRow(int y) const;
    static int HeldAtOrBelow(const RowBuffer& buffer, int y);
    RowBuffer* CachedRow(int y);
    bool DecodeInto(RowBuffer& target, int y, const BYTE* reference, int bits, int rowWidth,
                    int64_t rowSize, bool keepCheckpoint);
    BYTE* DecodeRestartRow(int y, int bits, int rowWidth, int64_t rowSize);
    bool ReloadStartingPoint(int y, int bits, int rowWidth, int64_t rowSize);
    BYTE* DecodeForward(int from, int y, int bits, int rowWidth, int64_t rowSize);

    // Saved form.
    bool WriteCodecPart();
    bool WriteRowIndex();
    bool GetRowDataSize(const RASTER_DATA_WRITE_PARA* para, uint64_t* size);
    bool WriteRowData(const RASTER_DATA_WRITE_PARA* para);
    bool LoadCodec();
    bool ReadRowIndex(RASTER_DATA_READ_PARA* para);
    bool ReadRowIndexV2(RASTER_DATA_READ_PARA* para);
    bool ReadRowData(RASTER_DATA_READ_PARA* para);
    bool CheckWithinSection(int64_t bytes);
    // The row index ends the codec part: the stream stands at the end of it.
    bool CheckSectionEndsHere();
    bool CheckRowsFitSection(const RASTER_DATA_READ_PARA& para, uint32_t smallestRow) const;
    bool StreamReachesEnd(int64_t here, int64_t end);
    bool ReadDeferredSection();
    void EndSectionRead();
    friend class CSectionReadScope;

    std::unique_ptr<CRasterCodec> m_codec;
    CBitmapS* m_sourceBitmap = nullptr;
    bool m_shiftCopies = false;  // source rows are shifted in a copy while they are coded
    CMallocMemoryBlock<BYTE> m_shiftedRow;
    RasterRowSource m_rowSource = nullptr;
    void* m_rowSourceContext = nullptr;
    RowBuffer m_rowA;
    RowBuffer m_rowB;
    int m_cachedBits = 0;
    int m_cachedWidth = 0;
    int64_t m_rowDataOffset = 0;
    RasterStorageMode m_storageMode = RasterStorageMode::Memory;
    CStdioFileS m_rasterFile;
    CMallocMemoryBlock<BYTE> m_readBuffer;
    int m_openCount = 0;
    std::unique_ptr<std::unique_ptr<BYTE[]>[]> m_checkpoints;
    int m_checkpointCount = 0;
    std::unique_ptr<CGrowingByteBlock> m_writeSink;
    int64_t m_deferredPosition = -1;  // -1: none
    std::unique_ptr<RASTER_DATA_READ_PARA> m_sectionRecord;
    bool m_readFromMemory = false;
    CSectionReadBuffer* m_sectionBuffer = nullptr;
    int64_t m_sectionEnd = -1;  // the end of the codec part and row index being read
    uint32_t m_sectionRowBytes = 0;
};

// The level code of a compression setting, by the low byte of `code`; empty for others.
const char* GetCompressionLevelName(int code);

// The row bytes of another codec's raster, through the codec's owner.
const BYTE* FetchCodecRowData(CRasterCodec* codec, CODED_ROW_RECORD* record);

void ReleaseCompressRasterColor(CCompressRasterColor** holder);

}  // namespace qmtrace
