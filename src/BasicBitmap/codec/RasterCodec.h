// The row codec base: every codec codes an image row by row through these operations. A counting
// pass over all rows, the code, a coding pass that keeps each row's code apart, and later the
// expansion of single rows on demand.
#pragma once

#include <cstdint>

#include "BasicBitmap/huffman/HuffmanCodeBase.h"
#include "foundation/MemoryBlock.h"
#include "platform/Types.h"

namespace qmtrace {

class CBitmapS;
class CCompressRasterColor;

// Flags of a coded row record.
enum : uint32_t {
    kRowOwnedByTable = 1u << 0,  // the data is freed with the record table
    kRowLoaded = 1u << 1,        // the data pointer holds the row's bytes
};

// One coded row.
struct CODED_ROW_RECORD {
    BYTE* data = nullptr;  // the row's coded bytes, null when none
    int32_t byteCount = 0;
    uint32_t fileOffset = 0;  // from the row data offset of the raster file
    uint32_t flags = 0;
};

// A Huffman code with the image whose rows it codes.
class CHuffmanCoder : public CHuffmanCodeBase {
public:
    void SetSourceImage(const CBitmapS* image) { m_sourceImage = image; }
    const CBitmapS* GetSourceImage() const { return m_sourceImage; }

private:
    const CBitmapS* m_sourceImage = nullptr;
};

// Grows a coding pass's bit buffer while a row is written: the rule every row encoder shares.
class CRowOutput {
public:
    static constexpr int kMinimumLimit = 2000;
    static constexpr int kHeadroom = 1000;
    static constexpr int kGrowthStep = 20000;

    // Takes the buffer's position and makes room for about `expectedBytes` bytes.
    bool Begin(CBitOutputBuffer& buffer, int64_t expectedBytes);

    // Makes room before the next symbol or pixel. Hot: the test is inline.
    bool Ensure() {
        return cursor.byteIndex + kHeadroom < static_cast<uint64_t>(m_limit) || Grow();
    }

    // Stores the position back into the buffer.
    void End();

    BitCursor cursor;

private:
    bool Grow();

    CBitOutputBuffer* m_buffer = nullptr;
    int64_t m_limit = 0;
};

class CRasterCodec : public CHuffmanCoder {
public:
    ~CRasterCodec() override;

    // Counting pass: counts the row's symbols; coding pass: appends its code to the current bit
    // buffer.
    virtual bool EncodeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                           int width) = 0;
    // Expands one row into `out`, at most `width` pixels.
    virtual bool DecodeRow(int bitsPerPixel, const BYTE* previousRow, BYTE* out,
                           CODED_ROW_RECORD* record, int width) = 0;
    virtual bool BeginPass() { return true; }
    virtual bool EndPass();
    virtual int64_t GetCodedSize(int yFirst, int yLast) const;
    virtual bool AllocRowRecords(int y0, int y1, int x0, int x1);
    virtual bool SetRowRecord(const CODED_ROW_RECORD* record, int y);
    // The record of row y, null (with the error recorded) outside the rectangle.
    virtual CODED_ROW_RECORD* GetRowRecord(int y, bool bottomUp);
    // Whether a table decoder can go on where the previous DecodeRow stopped.
    virtual bool KeepsDecodePosition() const { return false; }
    virtual CCompressRasterColor* GetOwner() const { return nullptr; }
    virtual bool PrepareDecode() = 0;

    // The coded bytes of a row, followed by the tail fill. A codec that an owning raster serves
    // asks the raster; a free-standing codec reads the record's own bytes. Null with the error
    // recorded when the row cannot be had.
    virtual const BYTE* FetchRowData(CODED_ROW_RECORD* record);
    // The readable size of what FetchRowData gave: the coded bytes; a decoder must not read past.
    static size_t GetReadableSize(const CODED_ROW_RECORD& record) {
        return static_cast<size_t>(record.byteCount > 0 ? record.byteCount : 0);
    }

    void FreeRowRecords();
    void ReleaseOwnBitBuffer();
    int GetRowRecordCount() const { return m_rowRecordCount; }

    // Where a decoder starts: at the data of the record it is given, or where the previous
    // DecodeRow stopped (the planes of a steep codec share one row code).
    void SetStartAtRecord(bool startAtRecord) { m_startAtRecord = startAtRecord; }
    bool GetStartAtRecord() const { return m_startAtRecord; }
    const CBitReader& GetSavedPosition() const { return m_savedPosition; }
    void SetSavedPosition(const CBitReader& reader) { m_savedPosition = reader; }

protected:
    // Sets up `reader` for a row: the fetched record, or the saved position.
    bool OpenRowReader(CODED_ROW_RECORD* record, CBitReader& reader);

private:
    CMallocMemoryBlock<CODED_ROW_RECORD> m_rowRecordBlock;
    CODED_ROW_RECORD* m_rowRecords = nullptr;
    int m_rowRecordCount = 0;
    bool m_startAtRecord = true;
    CBitReader m_savedPosition;
};

}  // namespace qmtrace
