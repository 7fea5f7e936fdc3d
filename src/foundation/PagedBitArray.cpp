/*
 * Makes and frees the rows of a bit table that is reached through one pointer a row. In an eager
 * table the pointers lead into one shared block; in a lazy one each row is an allocation of its
 * own that the table owns. `m_lazy` tells Free which of the two it has to release.
 */
#include "foundation/PagedBitArray.h"

#include "foundation/ErrorRecord.h"
#include "foundation/ErrorTexts.h"

namespace qmtrace {

bool CPagedBitArray::Create(int lastColumn, int lastRow, bool initialOnes, bool lazy) {
    // Must run before `m_lazy` changes, since that flag decides how the old rows are released.
    Free();
    const int64_t rows = int64_t{lastRow} + 1;
    const int64_t columns = int64_t{lastColumn} + 1;
    if (rows < 0 || columns < 0) return ReportError(kTextOutOfMemory);
    // Rounds up to whole bytes: a last column of 9 means 10 bits, and (10 + 7) / 8 = 2 bytes.
    const int64_t rowBytes = (columns + 7) / 8;

    m_initialOnes = initialOnes;
    if (lazy) {
        // A null pointer marks a row not yet made: EnsureRow tests for it, and Free can delete it
        // without effect.
        if (!m_rowTable.Alloc(rows, Fill::Zero)) return false;
    } else {
        const int64_t blockSize = rows * rowBytes;  // both below 2^31: no overflow
        if (!m_block.Alloc(blockSize)) return false;
        if (!m_rowTable.Alloc(rows)) {
            m_block.Free();
            return false;
        }
        m_block.FillBytes(InitialByte());
        for (int64_t y = 0; y < rows; ++y) {
            m_rowTable[y] = blockSize == 0 ? nullptr : m_block.GetData() + y * rowBytes;
        }
        m_blockSize = blockSize;
    }
    m_lastColumn = lastColumn;
    m_lastRow = lastRow;
    m_lazy = lazy;
    m_rowCount = static_cast<int>(rows);
    m_rowBytes = static_cast<int>(rowBytes);
    return true;
}

bool CPagedBitArray::EnsureRow(int y) {
    if (m_rowTable[y]) return true;
    CNewMemoryBlock<BYTE> row;
    if (!row.Alloc(m_rowBytes)) return false;
    row.FillBytes(InitialByte());
    m_rowTable[y] = row.Detach();
    return true;
}

void CPagedBitArray::Free() {
    if (m_lazy) {
        for (int64_t y = 0; y < m_rowTable.GetCount(); ++y) ::operator delete(m_rowTable[y]);
    }
    m_block.Free();
    m_rowTable.Free();
    m_blockSize = 0;
    m_rowCount = 0;
}

}  // namespace qmtrace
