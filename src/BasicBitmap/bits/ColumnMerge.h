// The column-merge kernels with which a compressed raster expands a row into fewer or more
// columns. A reduction decides each destination column from its masked source bytes, so the
// masks are computed once per expansion in a `CColumnMergeTable` and then used for every row.
#pragma once

#include <cstdint>

#include "foundation/MemoryBlock.h"
#include "platform/Types.h"

namespace qmtrace {

// Under the reversed polarity clear source bits are the foreground.
enum class Polarity { SetIsForeground, ClearIsForeground };

// The source bytes of one destination column.
struct ColumnMergeEntry {
    int32_t firstByte;    // the byte of the column's first source pixel
    int32_t middleBytes;  // whole source bytes between the first and the last
    int32_t lastByte;     // -1 when the column's source pixels lie in one byte
    BYTE firstMask;
    BYTE lastMask;
};

// Which destination columns read one source byte, under which masks.
struct ColumnMergeByteSlot {
    static constexpr int kMaxMasks = 10;
    int32_t firstColumn;  // -1 when none reads the byte
    BYTE masks[kMaxMasks];
    BYTE maskCount;
};

class CColumnMergeTable {
public:
    CColumnMergeTable() = default;
    CColumnMergeTable(const CColumnMergeTable&) = delete;
    CColumnMergeTable& operator=(const CColumnMergeTable&) = delete;
    virtual ~CColumnMergeTable() = default;

    int GetEntryCount() const { return m_entryCount; }
    const ColumnMergeEntry& GetEntry(int column) const { return m_entries[column]; }
    int GetFirstByte() const { return m_firstByte; }
    int GetLastByte() const { return m_lastByte; }
    // The slot of source byte `byte`, GetFirstByte() <= byte <= GetLastByte().
    const ColumnMergeByteSlot& GetByteSlot(int byte) const {
        return m_byteIndex[byte - m_firstByte];
    }

private:
    friend bool BuildColumnMergeTable(CColumnMergeTable& table, int dstX1, int dstX2, int srcX1,
                                      int srcX2, const int* columnMap, Polarity polarity);

    CNewMemoryBlock<ColumnMergeEntry> m_entries;
    int m_firstByte = 0;
    int m_lastByte = -1;
    int m_entryCount = 0;
    CNewMemoryBlock<ColumnMergeByteSlot> m_byteIndex;
};

// The merge table of a reduction of source columns srcX1..srcX2 onto dstX1..dstX2:
// `columnMap[x - srcX1]` is the destination column of source column x, non-decreasing from dstX1.
// A destination span larger than the source span builds nothing and succeeds.
bool BuildColumnMergeTable(CColumnMergeTable& table, int dstX1, int dstX2, int srcX1, int srcX2,
                           const int* columnMap, Polarity polarity);

// Writes one source row onto destination columns dstX1..dstX2: sets the destination bits of
// foreground source pixels (clears them with `invert`) and leaves every other bit alone. An
// enlargement writes source pixel x onto startMap[x - srcX1]..endMap[x - srcX1]; a reduction
// needs the merge table.
bool ScaleMonoRow(BYTE* dst, int dstX1, int dstX2, int srcX1, int srcX2, const BYTE* src,
                  const int* startMap, const int* endMap, bool invert,
                  const CColumnMergeTable* table, Polarity polarity);

}  // namespace qmtrace
