// Solid areas taken whole bytes at a time, for the fills that clear a region pixel by pixel: the
// flood fill and the component scanner. A block is one byte column over many rows, every byte
// full of the region's colour, and beside each of its rows (and of the two rows that end it) the
// neighbouring pixel is of the region's colour too or already taken in a block. Those end rows
// stay out of the block; the fill pushes their first pixel, and the side pixels are reached along
// their own column. So the filled set is the same as pixel by pixel, and every pixel is taken
// once.
#pragma once

#include "foundation/PagedBitArray.h"
#include "platform/Types.h"

namespace qmtrace {

// Where blocks may lie. A block column must have its two side bytes inside the rows.
struct ByteBlockLimits {
    int firstColumn;  // byte columns that may hold a block
    int lastColumn;
    int firstReadRow;  // rows whose bytes may be read
    int lastReadRow;
    int firstEndRow;  // how far a block may grow: its end rows lie in here
    int lastEndRow;
};

// `Rows` gives row y through `BYTE* Row(int y)`; a null row counts as holding nothing of the
// region, and the caller looks at the error record afterwards.
template <class Rows>
class CByteBlockSweep {
public:
    // `flip` is 0xFF when the region is of clear pixels. Taking a block turns its bytes into the
    // other colour and marks it in `mask`.
    CByteBlockSweep(Rows& rows, BYTE flip, CPagedBitArray& mask, const ByteBlockLimits& limits)
        : m_rows(rows), m_flip(flip), m_mask(mask), m_limits(limits) {}

    // Called for a pixel (x, y) just taken. When it opens or closes a byte whose other pixels are
    // still of the region, takes the blocks that grow below and above it and beside it, in the
    // direction away from the pixel's side. `onBlock` (column, first row, last row) → bool is
    // called after each block is taken; the caller reports it and pushes (8 × column, first − 1)
    // and (8 × column, last + 1). False from `onBlock`, or a failed mask row, stops with false.
    template <class OnBlock>
    bool Sweep(int x, int y, OnBlock&& onBlock) {
        const int column = x >> 3;
        const BYTE byte = Target(y, column);
        int direction;
        if ((x & 7) == 0 && byte == 0x7F) {
            direction = 1;
        } else if ((x & 7) == 7 && byte == 0xFE) {
            direction = -1;
        } else {
            return true;
        }
        if (!ColumnAllowed(column)) return true;
        if (IsFull(y + 1, column) && IsFull(y + 2, column) &&
            TryBlock(column, y + 2, onBlock) == Outcome::Failed)
            return false;
        if (IsFull(y - 1, column) && IsFull(y - 2, column) &&
            TryBlock(column, y - 2, onBlock) == Outcome::Failed)
            return false;
        // The sweep ends at the first column that gives no block, so that a long thin stroke
        // costs each of its pixels a few byte tests only.
        for (int next = column + direction; ColumnAllowed(next) && IsFull(y, next);
             next += direction) {
            const Outcome outcome = TryBlock(next, y, onBlock);
            if (outcome == Outcome::Failed) return false;
            if (outcome == Outcome::NoBlock) break;
        }
        return true;
    }

private:
    enum class Outcome { Taken, NoBlock, Failed };

    bool ColumnAllowed(int column) const {
        return column >= m_limits.firstColumn && column <= m_limits.lastColumn;
    }
    bool Readable(int y) const { return y >= m_limits.firstReadRow && y <= m_limits.lastReadRow; }
    BYTE Target(int y, int column) const {
        const BYTE* row = m_rows.Row(y);
        return row ? row[column] ^ m_flip : 0;
    }
    bool IsFull(int y, int column) const { return Readable(y) && Target(y, column) == 0xFF; }

    bool InBlock(int column, int y) const {
        const BYTE* row = m_mask.GetRow(y);
        return row && (row[column >> 3] & (0x80 >> (column & 7)));
    }

    // The byte is full and each side pixel is of the region or in a block of that row.
    bool Passes(int y, int column) const {
        if (!IsFull(y, column)) return false;
        const bool leftOk = (Target(y, column - 1) & 0x01) || InBlock(column - 1, y);
        const bool rightOk = (Target(y, column + 1) & 0x80) || InBlock(column + 1, y);
        return leftOk && rightOk;
    }

    template <class OnBlock>
    Outcome TryBlock(int column, int middle, OnBlock& onBlock) {
        if (!Passes(middle - 1, column) || !Passes(middle, column) || !Passes(middle + 1, column))
            return Outcome::NoBlock;
        int top = middle - 1;
        while (top - 1 >= m_limits.firstEndRow && Passes(top - 1, column)) --top;
        int bottom = middle + 1;
        while (bottom + 1 <= m_limits.lastEndRow && Passes(bottom + 1, column)) ++bottom;
        const int first = top + 1;
        const int last = bottom - 1;
        for (int y = first; y <= last; ++y) {
            if (!m_mask.EnsureRow(y)) return Outcome::Failed;
            m_rows.Row(y)[column] ^= 0xFF;
            m_mask.SetBit(column, y);
        }
        return onBlock(column, first, last) ? Outcome::Taken : Outcome::Failed;
    }

    Rows& m_rows;
    BYTE m_flip;
    CPagedBitArray& m_mask;
    ByteBlockLimits m_limits;
};

}  // namespace qmtrace
