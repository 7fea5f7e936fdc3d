#include "vectorizer/frontend/RulePass.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/ErrorRecord.h"
#include "vectorizer/frontend/RuleDiagram.h"

namespace qmtrace {
namespace {

// A byte with one pixel of its neighbours on each side: bit 9 is the last pixel of the byte
// before, bits 8..1 the byte, bit 0 the first pixel of the byte after.
inline uint32_t Widen(BYTE before, BYTE byte, BYTE after) {
    return uint32_t{before & 1u} << 9 | uint32_t{byte} << 1 | uint32_t{after} >> 7;
}

// The black pixels of a word, by bitwise sums: the target need not have a population count.
inline int InkCount(uint64_t word) {
    word -= word >> 1 & 0x5555555555555555;
    word = (word & 0x3333333333333333) + (word >> 2 & 0x3333333333333333);
    word = (word + (word >> 4)) & 0x0F0F0F0F0F0F0F0F;
    return static_cast<int>(word * 0x0101010101010101 >> 56);
}

// A look-up per black pixel costs about as much as two nodes of the diagram for all 64.
int AllAtOnceFrom(const CRuleDiagram& diagram) {
    return diagram.NodeCount() / 2;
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
          m_diagram(table),
          m_allAtOnceFrom(AllAtOnceFrom(m_diagram)),
          m_solidResult(table[511] & 1 ? 0xFF : 0x00) {}

    // Writes every byte of [begin, end) of the destination; returns whether one of them differs
    // from its source byte.
    bool Scan(int64_t begin, int64_t end) {
        m_changed = false;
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
            if (word == ~uint64_t{0} && IsSolidWord(offset)) {
                const uint64_t solid = m_solidResult ? ~uint64_t{0} : 0;
                std::memcpy(m_destination + offset, &solid, sizeof solid);
                if (m_solidResult != 0xFF) m_changed = true;
                continue;
            }
            if (offset - m_bytesPerRow - 1 >= 0 && offset + m_bytesPerRow + 8 < m_size) {
                EvaluateWord(offset);
                continue;
            }
            for (int64_t byte = offset; byte < offset + 8; ++byte) EvaluateByte(byte);
        }
        for (; offset < end; ++offset) EvaluateByte(offset);
        return m_changed;
    }

private:
    // The 64 pixels of a row from `offset` with one more on each side: bit b + 1 of the result
    // is the pixel b places from the right end of the word, bit 0 the pixel after the word.
    unsigned __int128 WidenWord(int64_t offset) const {
        uint64_t word;
        std::memcpy(&word, m_source + offset, sizeof word);
        word = __builtin_bswap64(word);  // the leftmost pixel to the top bit
        return static_cast<unsigned __int128>(m_source[offset - 1] & 1u) << 65 |
               static_cast<unsigned __int128>(word) << 1 | m_source[offset + 8] >> 7;
    }

    // Eight bytes at once: a few black pixels one by one, more of them all together.
    void EvaluateWord(int64_t offset) {
        const unsigned __int128 up = WidenWord(offset - m_bytesPerRow);
        const unsigned __int128 middle = WidenWord(offset);
        const unsigned __int128 down = WidenWord(offset + m_bytesPerRow);
        const uint64_t centre = static_cast<uint64_t>(middle >> 1);
        uint64_t result = 0;
        if (InkCount(centre) >= m_allAtOnceFrom) {
            const uint64_t neighbours[CRuleDiagram::kWords] = {
                static_cast<uint64_t>(up >> 2),   static_cast<uint64_t>(up >> 1),
                static_cast<uint64_t>(up),        static_cast<uint64_t>(middle >> 2),
                static_cast<uint64_t>(middle),    static_cast<uint64_t>(down >> 2),
                static_cast<uint64_t>(down >> 1), static_cast<uint64_t>(down),
            };
            result = centre & m_diagram.Evaluate(neighbours);
        } else {
            for (uint64_t pixels = centre; pixels != 0; pixels &= pixels - 1) {
                const int shift = std::countr_zero(pixels);
                const unsigned index = static_cast<unsigned>(up >> shift & 7) << 6 |
                                       static_cast<unsigned>(middle >> shift & 7) << 3 |
                                       static_cast<unsigned>(down >> shift & 7);
                result |= uint64_t{m_table[index] & 1u} << shift;
            }
        }
        if (result != centre) m_changed = true;
        result = __builtin_bswap64(result);
        std::memcpy(m_destination + offset, &result, sizeof result);
    }

    // Whether the eight bytes from `offset`, black themselves, have black all round: the
    // neighbouring rows' words and the pixels just before and after in all three rows.
    bool IsSolidWord(int64_t offset) const {
        if (offset - m_bytesPerRow - 1 < 0 || offset + m_bytesPerRow + 8 >= m_size) return false;
        for (int64_t row : {offset - m_bytesPerRow, offset, offset + m_bytesPerRow}) {
            uint64_t word;
            std::memcpy(&word, m_source + row, sizeof word);
            if (word != ~uint64_t{0}) return false;
            if (!(m_source[row - 1] & 1) || !(m_source[row + 8] & 0x80)) return false;
        }
        return true;
    }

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
    CRuleDiagram m_diagram;
    // The black pixels of a word from which the diagram is cheaper than one look-up each.
    int m_allAtOnceFrom;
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
    return ApplyRuleToBlocks(source, destination, bytesPerRow, rows, table, nullptr, nullptr);
}

bool ApplyRuleToBlocks(const BYTE* source, BYTE* destination, int bytesPerRow, int rows,
                       const RuleTable& table, const BYTE* blocksToEvaluate, BYTE* changedBlocks) {
    if (bytesPerRow < 1 || rows < 1) return false;
    const int64_t size = int64_t{bytesPerRow} * rows;
    const RuleScanRange range = GetRuleScanRange(bytesPerRow, rows);
    const int64_t clearedBegin = std::clamp<int64_t>(range.clearedBegin, 0, size);
    const int64_t clearedEnd = std::clamp<int64_t>(range.clearedEnd, clearedBegin, size);
    const int64_t begin = std::clamp<int64_t>(range.evaluatedBegin, clearedBegin, clearedEnd);
    const int64_t end = std::clamp<int64_t>(range.evaluatedEnd, begin, clearedEnd);
    if (!blocksToEvaluate) {
        // The scan writes the evaluated bytes; only the margins around them need clearing.
        std::memset(destination + clearedBegin, 0, static_cast<size_t>(begin - clearedBegin));
        std::memset(destination + end, 0, static_cast<size_t>(clearedEnd - end));
    }
    RuleScanner scanner(source, destination, size, bytesPerRow, table);
    if (!changedBlocks && !blocksToEvaluate) return scanner.Scan(begin, end);
    if (changedBlocks) std::memset(changedBlocks, 0, static_cast<size_t>(RuleBlockCount(size)));
    bool changed = false;
    for (int64_t block = begin / kRuleBlockBytes; block * kRuleBlockBytes < end; ++block) {
        if (blocksToEvaluate && !blocksToEvaluate[block]) continue;
        const int64_t from = std::max(begin, block * kRuleBlockBytes);
        const int64_t to = std::min(end, (block + 1) * kRuleBlockBytes);
        if (scanner.Scan(from, to)) {
            changed = true;
            if (changedBlocks) changedBlocks[block] = 1;
        }
    }
    return changed;
}

bool CAlternatingRulePasses::Apply(const BYTE* source, BYTE* destination, int bytesPerRow, int rows,
                                   const RuleTable& table) {
    const int64_t size = int64_t{bytesPerRow} * rows;
    const int64_t blocks = RuleBlockCount(size);
    if (!Guarded([&] {
            if (m_size != size) {
                m_size = size;
                m_passes = 0;
                m_changedBefore.assign(static_cast<size_t>(blocks), 1);
                m_changedLast.assign(static_cast<size_t>(blocks), 1);
                m_evaluate.assign(static_cast<size_t>(blocks), 1);
                m_changed.assign(static_cast<size_t>(blocks), 0);
            }
            return true;
        })) {
        // Without the flags every block is evaluated, which gives the same.
        ResetError();
        m_size = -1;
        return ApplyRule(source, destination, bytesPerRow, rows, table);
    }
    // The destination still holds what the same table made of the plane two passes ago; only
    // bytes whose neighbourhood changed since can come out differently: those within one byte
    // of a changed byte, in its own row and in the rows above and below.
    const bool selective = m_passes >= 2;
    if (selective) {
        std::fill(m_evaluate.begin(), m_evaluate.end(), BYTE{0});
        auto mark = [&](int64_t first, int64_t last) {
            first = std::max<int64_t>(first, 0);
            last = std::min<int64_t>(last, size - 1);
            for (int64_t block = first / kRuleBlockBytes;
                 block <= last / kRuleBlockBytes && first <= last; ++block) {
                m_evaluate[block] = 1;
            }
        };
        for (int64_t block = 0; block < blocks; ++block) {
            if (!m_changedBefore[block] && !m_changedLast[block]) continue;
            const int64_t first = block * kRuleBlockBytes, last = first + kRuleBlockBytes - 1;
            for (const int64_t shift : {-int64_t{bytesPerRow}, int64_t{0}, int64_t{bytesPerRow}}) {
                mark(first + shift - 1, last + shift + 1);
            }
        }
    }
    const bool changed =
        ApplyRuleToBlocks(source, destination, bytesPerRow, rows, table,
                          selective ? m_evaluate.data() : nullptr, m_changed.data());
    std::swap(m_changedBefore, m_changedLast);
    std::swap(m_changedLast, m_changed);
    ++m_passes;
    return changed;
}

}  // namespace qmtrace
