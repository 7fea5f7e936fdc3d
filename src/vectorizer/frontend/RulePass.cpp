#include "vectorizer/frontend/RulePass.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qmtrace {
namespace {

// A byte with one pixel of its neighbours on each side: bit 9 is the last pixel of the byte
// before, bits 8..1 the byte, bit 0 the first pixel of the byte after.
inline uint32_t Widen(BYTE before, BYTE byte, BYTE after) {
    return uint32_t{before & 1u} << 9 | uint32_t{byte} << 1 | uint32_t{after} >> 7;
}

class RuleScanner {
public:
    RuleScanner(const BYTE* source, BYTE* destination, int64_t size, int bytesPerRow,
                const RuleTable& table)
        : m_source(source),
          m_destination(destination),
          m_size(size),
          m_bytesPerRow(bytesPerRow),
          m_table(table),
          m_solidResult(table[511] & 1 ? 0xFF : 0x00) {}

    // Writes every byte of [begin, end) of the destination.
    bool Scan(int64_t begin, int64_t end) {
        // Words of white pixels are the bulk of a drawing and give white.
        int64_t offset = begin;
        for (; offset < end && (offset & 7); ++offset) EvaluateByte(offset);
        for (; offset + 8 <= end; offset += 8) {
            uint64_t word;
            std::memcpy(&word, m_source + offset, sizeof word);
            if (word == 0) {
                std::memcpy(m_destination + offset, &word, sizeof word);
                continue;
            }
            for (int64_t byte = offset; byte < offset + 8; ++byte) EvaluateByte(byte);
        }
        for (; offset < end; ++offset) EvaluateByte(offset);
        return m_changed;
    }

private:
    void EvaluateByte(int64_t offset) {
        const BYTE centre = m_source[offset];
        if (centre == 0) {
            m_destination[offset] = 0;
            return;
        }
        uint32_t up, middle, down;
        if (offset - m_bytesPerRow - 1 >= 0 && offset + m_bytesPerRow + 1 < m_size) {
            const BYTE* above = m_source + offset - m_bytesPerRow;
            const BYTE* here = m_source + offset;
            const BYTE* below = m_source + offset + m_bytesPerRow;
            up = Widen(above[-1], above[0], above[1]);
            middle = Widen(here[-1], here[0], here[1]);
            down = Widen(below[-1], below[0], below[1]);
        } else {
            up = WidenClipped(offset - m_bytesPerRow);
            middle = WidenClipped(offset);
            down = WidenClipped(offset + m_bytesPerRow);
        }
        BYTE result;
        if ((up & middle & down) == 0x3FF) {
            result = m_solidResult;  // a solid interior needs no look-ups
        } else {
            result = 0;
            for (unsigned pixels = centre; pixels != 0; pixels &= pixels - 1) {
                const int shift = std::countr_zero(pixels);  // 7 is the leftmost pixel
                const unsigned index =
                    (up >> shift & 7) << 6 | (middle >> shift & 7) << 3 | (down >> shift & 7);
                result |= static_cast<BYTE>((m_table[index] & 1u) << shift);
            }
        }
        if (result != centre) m_changed = true;
        m_destination[offset] = result;
    }

    BYTE SourceAt(int64_t offset) const {
        return offset >= 0 && offset < m_size ? m_source[offset] : 0;
    }

    uint32_t WidenClipped(int64_t offset) const {
        return Widen(SourceAt(offset - 1), SourceAt(offset), SourceAt(offset + 1));
    }

    const BYTE* m_source;
    BYTE* m_destination;
    int64_t m_size;
    int64_t m_bytesPerRow;
    const RuleTable& m_table;
    BYTE m_solidResult;
    bool m_changed = false;
};

int64_t TruncateToWord(int64_t bytes) {
    return bytes & ~int64_t{3};
}

}  // namespace

RuleScanRange GetRuleScanRange(int bytesPerRow, int rows) {
    const int64_t bpr = bytesPerRow;
    const int64_t start = TruncateToWord(2 * bpr - 8) + 4;
    const int64_t words = (TruncateToWord((int64_t{rows} - 3) * bpr + 8) - start) / 4 + 1;
    const int64_t clearedBegin = start - bpr - 4;
    const int64_t clearedWords = words + 2 * (bpr / 4 + 1) + 1;
    return {start, start + 4 * words, clearedBegin, clearedBegin + 4 * clearedWords};
}

bool ApplyRule(const BYTE* source, BYTE* destination, int bytesPerRow, int rows,
               const RuleTable& table) {
    if (bytesPerRow < 1 || rows < 1) return false;
    const int64_t size = int64_t{bytesPerRow} * rows;
    const RuleScanRange range = GetRuleScanRange(bytesPerRow, rows);
    const int64_t clearedBegin = std::clamp<int64_t>(range.clearedBegin, 0, size);
    const int64_t clearedEnd = std::clamp<int64_t>(range.clearedEnd, clearedBegin, size);
    const int64_t begin = std::clamp<int64_t>(range.evaluatedBegin, clearedBegin, clearedEnd);
    const int64_t end = std::clamp<int64_t>(range.evaluatedEnd, begin, clearedEnd);
    // The scan writes the evaluated bytes; only the margins around them need clearing.
    std::memset(destination + clearedBegin, 0, static_cast<size_t>(begin - clearedBegin));
    std::memset(destination + end, 0, static_cast<size_t>(clearedEnd - end));
    return RuleScanner(source, destination, size, bytesPerRow, table).Scan(begin, end);
}

}  // namespace qmtrace
