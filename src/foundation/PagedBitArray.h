// A table of bits by row and column used as a set of marks. Its rows are made all at once, or
// each on first use so that a large sparse area costs memory only for the rows touched. Users
// address the bits of a row directly, the most significant bit first.
#pragma once

#include <cstdint>

#include "foundation/MemoryBlock.h"
#include "platform/Types.h"

namespace qmtrace {

class CPagedBitArray {
public:
    CPagedBitArray() = default;
    CPagedBitArray(const CPagedBitArray&) = delete;
    CPagedBitArray& operator=(const CPagedBitArray&) = delete;
    virtual ~CPagedBitArray() { Free(); }

    // (lastColumn + 1) × (lastRow + 1) bits, all 0 or all 1. With `lazy` no row exists until
    // EnsureRow. A failure leaves the table empty.
    bool Create(int lastColumn, int lastRow, bool initialOnes, bool lazy);
    // Rows of an eager table always exist. A failure leaves the table as it was.
    bool EnsureRow(int y);
    void Free();

    // Null for a row not yet made. y is not checked.
    BYTE* GetRow(int y) const { return m_rowTable[y]; }
    int GetRowBytes() const { return m_rowBytes; }
    int GetLastColumn() const { return m_lastColumn; }
    int GetLastRow() const { return m_lastRow; }
    bool IsLazy() const { return m_lazy; }

    // For rows that exist.
    bool TestBit(int x, int y) const { return GetRow(y)[x >> 3] & (0x80 >> (x & 7)); }
    void SetBit(int x, int y) { GetRow(y)[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7)); }
    void ClearBit(int x, int y) { GetRow(y)[x >> 3] &= static_cast<BYTE>(~(0x80 >> (x & 7))); }

private:
    BYTE InitialByte() const { return m_initialOnes ? 0xFF : 0x00; }

    CNewMemoryBlock<BYTE> m_block;      // all rows, eager tables only
    CNewMemoryBlock<BYTE*> m_rowTable;  // one pointer a row
    int m_lastColumn = 0;
    int m_lastRow = 0;
    bool m_initialOnes = false;
    bool m_lazy = false;
    int64_t m_blockSize = 0;
    int m_rowCount = 0;
    int m_rowBytes = 0;
};

}  // namespace qmtrace
