#include "BasicBitmap/bits/ColumnMerge.h"

#include <algorithm>
#include <cstring>

#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/bits/BitScan.h"

namespace qmtrace {

namespace {

bool IsReversed(Polarity polarity) {
    return polarity == Polarity::ClearIsForeground;
}

// Under the reversed polarity the masks are complements: they hold the bits outside the range,
// and a byte holds a foreground bit when it is not all ones under them.
BYTE FirstMask(int x, Polarity polarity) {
    const BYTE mask = kFirstByteMask[x & 7];
    return IsReversed(polarity) ? static_cast<BYTE>(~mask) : mask;
}

BYTE LastMask(int x, Polarity polarity) {
    const BYTE mask = kLastByteMask[x & 7];
    return IsReversed(polarity) ? static_cast<BYTE>(~mask) : mask;
}

BYTE NeutralMask(Polarity polarity) {
    return IsReversed(polarity) ? 0xFF : 0x00;
}

BYTE CombineMasks(BYTE a, BYTE b, Polarity polarity) {
    return IsReversed(polarity) ? static_cast<BYTE>(a | b) : static_cast<BYTE>(a & b);
}

template <Polarity kPolarity>
bool HasForeground(BYTE value, BYTE mask) {
    if constexpr (kPolarity == Polarity::ClearIsForeground) {
        return static_cast<BYTE>(value | mask) != 0xFF;
    } else {
        return (value & mask) != 0;
    }
}

template <Polarity kPolarity>
bool MiddleHasForeground(const BYTE* bytes, int count) {
    constexpr uint32_t kBackground = kPolarity == Polarity::ClearIsForeground ? 0xFFFFFFFF : 0;
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        uint32_t word;
        std::memcpy(&word, bytes + i, sizeof word);
        if (word != kBackground) return true;
    }
    for (; i < count; ++i) {
        if (bytes[i] != static_cast<BYTE>(kBackground)) return true;
    }
    return false;
}

void WriteColumns(BYTE* dst, int x1, int x2, bool invert) {
    if (x1 > x2) return;
    if (invert) {
        ClearRowBits(dst, x1, x2);
    } else {
        SetRowBits(dst, x1, x2);
    }
}

template <Polarity kPolarity>
void Reduce(BYTE* dst, int dstX1, int dstX2, const BYTE* src, bool invert,
            const CColumnMergeTable& table) {
    const int columns = std::min(dstX2 - dstX1 + 1, table.GetEntryCount());
    for (int column = 0; column < columns; ++column) {
        const ColumnMergeEntry& entry = table.GetEntry(column);
        const bool foreground =
            HasForeground<kPolarity>(src[entry.firstByte], entry.firstMask) ||
            MiddleHasForeground<kPolarity>(src + entry.firstByte + 1, entry.middleBytes) ||
            (entry.lastByte >= 0 && HasForeground<kPolarity>(src[entry.lastByte], entry.lastMask));
        if (foreground) WriteColumns(dst, dstX1 + column, dstX1 + column, invert);
    }
}

// Each foreground source pixel x covers startMap[x - srcX1]..endMap[x - srcX1]; spans of
// neighbouring pixels that touch are written at once.
void Enlarge(BYTE* dst, int srcX1, int srcX2, const BYTE* src, const int* startMap,
             const int* endMap, bool invert, Polarity polarity) {
    const int64_t end = static_cast<int64_t>(srcX2) + 1;
    const int64_t readable = (end + 7) >> 3;
    const bool set = !IsReversed(polarity);
    int64_t x = srcX1;
    while (x < end) {
        x = FindNextBit(src, readable, x, end, set);
        if (x >= end) break;
        const int64_t stop = FindNextBit(src, readable, x, end, !set);
        int spanStart = startMap[x - srcX1];
        int spanEnd = endMap[x - srcX1];
        for (int64_t pixel = x + 1; pixel < stop; ++pixel) {
            const int start = startMap[pixel - srcX1];
            if (start > spanEnd + 1) {
                WriteColumns(dst, spanStart, spanEnd, invert);
                spanStart = start;
            }
            spanEnd = std::max(spanEnd, endMap[pixel - srcX1]);
        }
        if (spanStart <= spanEnd) WriteColumns(dst, spanStart, spanEnd, invert);
        x = stop;
    }
}

}  // namespace

bool BuildColumnMergeTable(CColumnMergeTable& table, int dstX1, int dstX2, int srcX1, int srcX2,
                           const int* columnMap, Polarity polarity) {
    const int64_t dstSpan = static_cast<int64_t>(dstX2) - dstX1;
    if (dstSpan > static_cast<int64_t>(srcX2) - srcX1) return true;
    if (!table.m_entries.Alloc(dstSpan + 9)) return false;

    // A destination column that no source column maps onto reads nothing.
    const int columns = static_cast<int>(dstSpan + 1);
    const int firstSourceByte = srcX1 >> 3;
    for (int column = 0; column < columns; ++column) {
        table.m_entries[column] = {firstSourceByte, 0, -1, NeutralMask(polarity), 0};
    }
    int smallest = firstSourceByte;
    int largest = firstSourceByte;
    for (int x = srcX1; x <= srcX2;) {
        const int column = columnMap[x - srcX1];
        int last = x;
        while (last < srcX2 && columnMap[last + 1 - srcX1] == column) ++last;
        const int index = column - dstX1;
        if (index >= 0 && index < columns) {
            ColumnMergeEntry& entry = table.m_entries[index];
            entry.firstByte = x >> 3;
            const int lastByte = last >> 3;
            if (lastByte == entry.firstByte) {
                entry.firstMask =
                    CombineMasks(FirstMask(x, polarity), LastMask(last, polarity), polarity);
                entry.middleBytes = 0;
                entry.lastByte = -1;
                entry.lastMask = NeutralMask(polarity);
            } else {
                entry.firstMask = FirstMask(x, polarity);
                entry.middleBytes = lastByte - entry.firstByte - 1;
                entry.lastByte = lastByte;
                entry.lastMask = LastMask(last, polarity);
            }
            smallest = std::min(smallest, entry.firstByte);
            largest = std::max(largest, std::max(entry.firstByte, lastByte));
        }
        x = last + 1;
    }
    table.m_firstByte = smallest;
    table.m_lastByte = largest;
    table.m_entryCount = columns;

    // Which destination columns read each source byte, under which masks.
    const int slotCount = largest - smallest + 1 + 2;
    if (!table.m_byteIndex.Alloc(slotCount)) return false;
    const BYTE neutral = NeutralMask(polarity);
    for (int i = 0; i < slotCount; ++i) {
        ColumnMergeByteSlot& slot = table.m_byteIndex[i];
        slot.firstColumn = -1;
        std::fill(std::begin(slot.masks), std::end(slot.masks), neutral);
        slot.maskCount = 0;
    }
    const BYTE whole = IsReversed(polarity) ? 0x00 : 0xFF;
    for (int column = 0; column < columns; ++column) {
        const ColumnMergeEntry& entry = table.m_entries[column];
        ColumnMergeByteSlot& first = table.m_byteIndex[entry.firstByte - smallest];
        if (first.maskCount == 0) first.firstColumn = column;
        if (first.maskCount < ColumnMergeByteSlot::kMaxMasks) {
            first.masks[first.maskCount++] = entry.firstMask;
        }
        for (int middle = 1; middle <= entry.middleBytes; ++middle) {
            ColumnMergeByteSlot& slot = table.m_byteIndex[entry.firstByte + middle - smallest];
            slot.firstColumn = column;
            slot.masks[0] = whole;
            slot.maskCount = 1;
        }
        if (entry.lastByte >= 0 && entry.lastMask != neutral) {
            ColumnMergeByteSlot& slot = table.m_byteIndex[entry.lastByte - smallest];
            slot.firstColumn = column;
            slot.masks[0] = entry.lastMask;
            slot.maskCount = 1;
        }
    }
    return true;
}

bool ScaleMonoRow(BYTE* dst, int dstX1, int dstX2, int srcX1, int srcX2, const BYTE* src,
                  const int* startMap, const int* endMap, bool invert,
                  const CColumnMergeTable* table, Polarity polarity) {
    if (srcX2 - srcX1 < dstX2 - dstX1) {
        Enlarge(dst, srcX1, srcX2, src, startMap, endMap, invert, polarity);
        return true;
    }
    if (table == nullptr) return false;
    if (IsReversed(polarity)) {
        Reduce<Polarity::ClearIsForeground>(dst, dstX1, dstX2, src, invert, *table);
    } else {
        Reduce<Polarity::SetIsForeground>(dst, dstX1, dstX2, src, invert, *table);
    }
    return true;
}

}  // namespace qmtrace
