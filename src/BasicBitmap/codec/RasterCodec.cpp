/*
 * Keeps a raster's coded data as a table of one record per row, and moves bit positions between a
 * shared buffer and the row coders. A coder brackets its work with CRowOutput's Begin and End,
 * calling Grow in between when room runs out. Records are reached through GetRowRecord, which
 * checks the row against the rectangle given to AllocRowRecords, and OpenRowReader turns a record
 * into a bit reader.
 */
#include "BasicBitmap/codec/RasterCodec.h"

#include <algorithm>
#include <cstdlib>

#include "BasicBitmap/codec/CodecTexts.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

bool CRowOutput::Begin(CBitOutputBuffer& buffer, int64_t expectedBytes) {
    m_buffer = &buffer;
    m_limit = std::max<int64_t>(2 * expectedBytes, kMinimumLimit);
    if (!buffer.Reserve(m_limit)) return false;
    // Coding continues where the buffer stands, which may be in the middle of a byte.
    cursor.base = buffer.bytes.GetData();
    cursor.byteIndex = buffer.byteCount;
    cursor.bitPosition = buffer.bitPosition;
    return true;
}

bool CRowOutput::Grow() {
    m_limit += kGrowthStep;
    if (m_limit > INT32_MAX || !m_buffer->Reserve(m_limit)) {
        return m_limit > INT32_MAX ? ReportError(kTextOutOfMemory) : false;
    }
    // Reserve may have moved the bytes, so the base is read again; the byte index and bit position
    // are offsets and stay valid.
    cursor.base = m_buffer->bytes.GetData();
    return Ensure();
}

// Until this runs, the buffer still shows the count and position it had at Begin.
void CRowOutput::End() {
    m_buffer->byteCount = cursor.byteIndex;
    m_buffer->bitPosition = cursor.bitPosition;
}

CRasterCodec::~CRasterCodec() {
    FreeRowRecords();
}

bool CRasterCodec::EndPass() {
    // If trimming fails, the bit buffer is kept.
    if (!TrimBlock()) return false;
    ReleaseOwnBitBuffer();
    return true;
}

void CRasterCodec::ReleaseOwnBitBuffer() {
    ReleaseOwnBitBufferObject();
}

void CRasterCodec::FreeRowRecords() {
    for (int i = 0; i < m_rowRecordCount; ++i) {
        CODED_ROW_RECORD& record = m_rowRecords[i];
        // Memory is freed just for rows the table owns, so such data must come from malloc.
        // Unfilled rows hold null, which free ignores.
        if (record.flags & kRowOwnedByTable) std::free(record.data);
        record.data = nullptr;
        record.byteCount = 0;
    }
    m_rowRecordBlock.Free();
    m_rowRecords = nullptr;
    m_rowRecordCount = 0;
}

// Both bounds are inclusive: rows 10 to 19 give 10 records. Existing records and the data they own
// are released first.
bool CRasterCodec::AllocRowRecords(int y0, int y1, int x0, int x1) {
    if (m_rowRecords) FreeRowRecords();
    m_rectangle = {y0, y1, x0, x1, y1 - y0 + 1, x1 - x0 + 1};
    const int64_t count = int64_t{y1} - y0 + 1;
    if (count < 0) return ReportError(kTextBadFormat);
    if (!m_rowRecordBlock.Alloc(count, Fill::Zero)) return false;
    m_rowRecords = m_rowRecordBlock.GetData();
    m_rowRecordCount = static_cast<int>(count);
    for (int i = 0; i < m_rowRecordCount; ++i) m_rowRecords[i].flags = kRowOwnedByTable;
    return true;
}

// Top-down, y is a row of the rectangle; bottom-up, it is the distance from the last row. For rows
// 10 to 19, y = 12 top-down is record 2, and y = 0 bottom-up is record 9.
CODED_ROW_RECORD* CRasterCodec::GetRowRecord(int y, bool bottomUp) {
    const int64_t number = bottomUp ? int64_t{m_rectangle.lastRow} - m_rectangle.firstRow - y
                                    : int64_t{y} - m_rectangle.firstRow;
    if (!m_rowRecords || number < 0 || number >= m_rowRecordCount) {
        ReportError(kTextBadFormat);
        return nullptr;
    }
    return &m_rowRecords[number];
}

bool CRasterCodec::SetRowRecord(const CODED_ROW_RECORD* record, int y) {
    // The flags are copied with the record, so they decide whether the table later frees the data.
    CODED_ROW_RECORD* target = GetRowRecord(y, false);
    if (!target) return false;
    *target = *record;
    return true;
}

int64_t CRasterCodec::GetCodedSize(int yFirst, int yLast) const {
    if (yFirst == -1) yFirst = m_rectangle.firstRow;
    if (yLast == -1) yLast = m_rectangle.lastRow;
    if (yFirst > yLast || !m_rowRecords) return 0;
    // The range is clamped to the table: for rows 10 to 19, asking for 5 to 12 sums records 0 to
    // 2.
    const int64_t first = std::max<int64_t>(int64_t{yFirst} - m_rectangle.firstRow, 0);
    const int64_t last =
        std::min<int64_t>(int64_t{yLast} - m_rectangle.firstRow, m_rowRecordCount - 1);
    int64_t sum = 0;
    for (int64_t i = first; i <= last; ++i) sum += m_rowRecords[i].byteCount;
    return sum;
}

// Null is returned both for an error and for an empty row without data, so the caller has to look
// at the error state to tell them apart.
const BYTE* CRasterCodec::FetchRowData(CODED_ROW_RECORD* record) {
    if (!record) {
        ReportError(kTextBadFormat);
        return nullptr;
    }
    if (!record->data && record->byteCount > 0) {
        ReportError(kTextDataShort);
        return nullptr;
    }
    return record->data;
}

bool CRasterCodec::OpenRowReader(CODED_ROW_RECORD* record, CBitReader& reader) {
    // When rows do not start at their records, reading resumes at the saved position and the
    // record is not looked at.
    if (!GetStartAtRecord()) {
        reader = m_savedPosition;
        return true;
    }
    const BYTE* data = FetchRowData(record);
    // This must come before the record is used, because a null record has been reported by
    // FetchRowData.
    if (IsErrorPending()) return false;
    if (!data && record->byteCount > 0) return ReportError(kTextDataShort);
    reader = CBitReader(data, GetReadableSize(*record));
    return true;
}

}  // namespace qmtrace
