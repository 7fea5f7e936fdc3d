#include "vectorizer/frontend/RulePass.h"

#include <algorithm>
#include <array>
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

// Eight bytes of a row as 64 pixels, the leftmost in the top bit, with what their neighbours
// on the left and on the right are.
struct RowWord {
    uint64_t pixels;
    uint64_t left;   // bit b: the pixel left of pixel b
    uint64_t right;  // bit b: the pixel right of pixel b
    // Bits b to b + 2 are the pixels b - 1 to b + 1, in `right` for the pixels 0 to 31 and
    // here, shifted by 32, for the others.
    uint64_t upperHalf;

    RowWord(const BYTE* bytes) {
        uint64_t word;
        std::memcpy(&word, bytes, sizeof word);
        pixels = __builtin_bswap64(word);
        const uint64_t before = bytes[-1] & 1u, after = bytes[8] >> 7;
        left = pixels >> 1 | before << 63;
        right = pixels << 1 | after;
        upperHalf = pixels >> 31 | before << 33;
    }
};

class RuleScanner {
public:
    // Flags in `changedBlocks`, when given, the blocks in which a byte changed.
    RuleScanner(const BYTE* source, BYTE* destination, int64_t size, int bytesPerRow,
                const RuleTable& table, BYTE* changedBlocks)
        : m_source(source),
          m_destination(destination),
          m_size(size),
          m_bytesPerRow(bytesPerRow),
          m_table(table),
          m_pairs(PairTable(table)),
          m_diagram(table),
          m_allAtOnceFrom(m_diagram.NodeCount() / 4),
          m_conjunction(m_diagram.AsConjunction()),
          m_solidResult(table[511] & 1 ? 0xFF : 0x00),
          m_changedBlocks(changedBlocks) {
        const int words = m_conjunction ? m_conjunction->words : 0;
        for (int word = 0; word < CRuleDiagram::kWords; ++word) {
            m_ignored[word] = words >> word & 1 ? 0 : ~uint64_t{0};
        }
    }

    // Writes every byte of [begin, end) of the destination, some of them only by Finish.
    void Scan(int64_t begin, int64_t end) {
        const BYTE* const source = m_source;
        BYTE* const destination = m_destination;
        int64_t offset = begin;
        for (; offset < end && (offset & 7); ++offset) EvaluateByte(offset);
        for (; offset + 8 <= end; offset += 8) {
            // Words of white pixels are the bulk of a drawing and give white.
            uint64_t word;
            std::memcpy(&word, source + offset, sizeof word);
            if (word == 0) {
                std::memcpy(destination + offset, &word, sizeof word);
            } else {
                ScanInkWord(offset, word);
            }
        }
        for (; offset < end; ++offset) EvaluateByte(offset);
    }

    // Writes what waits for the diagram; returns whether a byte scanned differs from its source.
    bool Finish() {
        FinishBatch();
        return m_changed;
    }

private:
    void ScanInkWord(int64_t offset, uint64_t word) {
        if (offset - m_bytesPerRow - 1 < 0 || offset + m_bytesPerRow + 8 >= m_size) {
            for (int64_t byte = offset; byte < offset + 8; ++byte) EvaluateByte(byte);
            return;
        }
        if (word == ~uint64_t{0} && IsSolidWord(offset)) {
            const uint64_t solid = m_solidResult ? ~uint64_t{0} : 0;
            std::memcpy(m_destination + offset, &solid, sizeof solid);
            if (m_solidResult != 0xFF) MarkChanged(offset);
            return;
        }
        EvaluateWord(offset);
    }

    // Eight bytes at once: a few black pixels one by one, more of them with the next batch.
    void EvaluateWord(int64_t offset) {
        const RowWord up(m_source + offset - m_bytesPerRow);
        const RowWord middle(m_source + offset);
        const RowWord down(m_source + offset + m_bytesPerRow);
        const uint64_t centre = middle.pixels;
        if (m_conjunction) {
            const uint64_t* ignored = m_ignored;
            const uint64_t allBlack = (up.left | ignored[CRuleDiagram::UpperLeft]) &
                                      (up.pixels | ignored[CRuleDiagram::Up]) &
                                      (up.right | ignored[CRuleDiagram::UpperRight]) &
                                      (middle.left | ignored[CRuleDiagram::Left]) &
                                      (middle.right | ignored[CRuleDiagram::Right]) &
                                      (down.left | ignored[CRuleDiagram::LowerLeft]) &
                                      (down.pixels | ignored[CRuleDiagram::Down]) &
                                      (down.right | ignored[CRuleDiagram::LowerRight]);
            Store(offset, centre, centre & (m_conjunction->negated ? ~allBlack : allBlack));
            return;
        }
        // Bit 2k stands for the pixels 2k and 2k + 1 when either is black.
        const uint64_t pairs = (centre | centre >> 1) & 0x5555555555555555;
        if (InkCount(pairs) < m_allAtOnceFrom) {
            const uint64_t result =
                LookUpPairs(pairs & 0xFFFFFFFF, 0, up.right, middle.right, down.right) |
                LookUpPairs(pairs & ~uint64_t{0xFFFFFFFF}, 32, up.upperHalf, middle.upperHalf,
                            down.upperHalf);
            Store(offset, centre, result);
            return;
        }
        const int k = m_batchSize++;
        m_batch[CRuleDiagram::UpperLeft][k] = up.left;
        m_batch[CRuleDiagram::Up][k] = up.pixels;
        m_batch[CRuleDiagram::UpperRight][k] = up.right;
        m_batch[CRuleDiagram::Left][k] = middle.left;
        m_batch[CRuleDiagram::Right][k] = middle.right;
        m_batch[CRuleDiagram::LowerLeft][k] = down.left;
        m_batch[CRuleDiagram::Down][k] = down.pixels;
        m_batch[CRuleDiagram::LowerRight][k] = down.right;
        m_batchCentre[k] = centre;
        m_batchOffset[k] = offset;
        if (m_batchSize == CRuleDiagram::kBatch) FinishBatch();
    }

    // The table for two neighbouring pixels at once, indexed by the four pixels of each row
    // that their neighbourhoods span, leftmost first, a row in four bits: bit 1 is the entry of
    // the left pixel, bit 0 that of the right one, each white where the pixel is.
    static std::array<BYTE, 4096> PairTable(const RuleTable& table) {
        std::array<BYTE, 4096> pairs;
        for (unsigned index = 0; index < pairs.size(); ++index) {
            const unsigned up = index >> 8, middle = index >> 4 & 15, down = index & 15;
            const unsigned left = (up >> 1) << 6 | (middle >> 1) << 3 | down >> 1;
            const unsigned right = (up & 7) << 6 | (middle & 7) << 3 | (down & 7);
            pairs[index] = static_cast<BYTE>((middle >> 2 & table[left] & 1u) << 1 |
                                             (middle >> 1 & table[right] & 1u));
        }
        return pairs;
    }

    // The table's entries for the pixels 2k and 2k + 1 of each bit 2k of `pairs`, whose
    // neighbourhoods in the three rows are bits 2k - `from` to 2k - `from` + 3 of up, middle
    // and down.
    uint64_t LookUpPairs(uint64_t pairs, int from, uint64_t up, uint64_t middle,
                         uint64_t down) const {
        uint64_t result = 0;
        for (; pairs != 0; pairs &= pairs - 1) {
            const int pixel = std::countr_zero(pairs);
            const int shift = pixel - from;
            const unsigned index = static_cast<unsigned>(up >> shift & 15) << 8 |
                                   static_cast<unsigned>(middle >> shift & 15) << 4 |
                                   static_cast<unsigned>(down >> shift & 15);
            result |= uint64_t{m_pairs[index]} << pixel;
        }
        return result;
    }

    void FinishBatch() {
        if (m_batchSize == 0) return;
        CRuleDiagram::Batch results;
        m_diagram.Evaluate(m_batch, results);
        for (int k = 0; k < m_batchSize; ++k) {
            Store(m_batchOffset[k], m_batchCentre[k], m_batchCentre[k] & results[k]);
        }
        m_batchSize = 0;
    }

    // The result of the word at `offset` of the source, whose pixels are `centre`, leftmost
    // pixel in the top bit.
    void Store(int64_t offset, uint64_t centre, uint64_t result) {
        if (result != centre) MarkChanged(offset);
        result = __builtin_bswap64(result);
        std::memcpy(m_destination + offset, &result, sizeof result);
    }

    // Whether the eight bytes from `offset`, black themselves, have black all round: the
    // neighbouring rows' words and the pixels just before and after in all three rows.
    bool IsSolidWord(int64_t offset) const {
        const BYTE* above = m_source + offset - m_bytesPerRow;
        const BYTE* here = m_source + offset;
        const BYTE* below = m_source + offset + m_bytesPerRow;
        uint64_t up, down;
        std::memcpy(&up, above, sizeof up);
        std::memcpy(&down, below, sizeof down);
        const unsigned before = above[-1] & here[-1] & below[-1];
        const unsigned after = above[8] & here[8] & below[8];
        return (up & down) == ~uint64_t{0} && (before & 1) && (after & 0x80);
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
        if (result != centre) MarkChanged(offset);
        m_destination[offset] = result;
    }

    // Words never straddle blocks: both start at multiples of 8.
    void MarkChanged(int64_t offset) {
        m_changed = true;
        if (m_changedBlocks) m_changedBlocks[offset / kRuleBlockBytes] = 1;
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
    std::array<BYTE, 4096> m_pairs;
    CRuleDiagram m_diagram;
    // The pairs of pixels with black in a word from which the diagram costs less than a look-up
    // for each: it costs about four nodes a look-up.
    int m_allAtOnceFrom;
    // The table as a conjunction of some neighbours, when it is one, and for each neighbour
    // that it leaves out a word that drops out of it.
    std::optional<CRuleDiagram::Conjunction> m_conjunction;
    uint64_t m_ignored[CRuleDiagram::kWords];
    BYTE m_solidResult;
    BYTE* m_changedBlocks;
    bool m_changed = false;
    // The words waiting for the diagram: their neighbours, pixels and places.
    CRuleDiagram::Batch m_batch[CRuleDiagram::kWords] = {};
    CRuleDiagram::Batch m_batchCentre = {};
    int64_t m_batchOffset[CRuleDiagram::kBatch] = {};
    int m_batchSize = 0;
};

// Calls `visit` with the index of each of the `count` places where `flags` or `more` is
// nonzero, skipping eight zero flags at a time: few blocks change in a pass.
template <class Visit>
void ForEachFlagged(const BYTE* flags, const BYTE* more, int64_t count, Visit visit) {
    int64_t i = 0;
    for (; i + 8 <= count; i += 8) {
        uint64_t some, others;
        std::memcpy(&some, flags + i, sizeof some);
        std::memcpy(&others, more + i, sizeof others);
        if ((some | others) == 0) continue;
        for (int64_t k = i; k < i + 8; ++k) {
            if (flags[k] | more[k]) visit(k);
        }
    }
    for (; i < count; ++i) {
        if (flags[i] | more[i]) visit(i);
    }
}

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
    if (changedBlocks) std::memset(changedBlocks, 0, static_cast<size_t>(RuleBlockCount(size)));
    RuleScanner scanner(source, destination, size, bytesPerRow, table, changedBlocks);
    if (!blocksToEvaluate) {
        scanner.Scan(begin, end);
        return scanner.Finish();
    }
    const int64_t firstBlock = begin / kRuleBlockBytes;
    const int64_t endBlock = (end + kRuleBlockBytes - 1) / kRuleBlockBytes;
    const BYTE* flags = blocksToEvaluate + firstBlock;
    // Runs of neighbouring blocks are scanned at once.
    int64_t runBegin = 0, runEnd = 0;
    auto scanRun = [&] {
        if (runBegin == runEnd) return;
        scanner.Scan(std::max(begin, (firstBlock + runBegin) * kRuleBlockBytes),
                     std::min(end, (firstBlock + runEnd) * kRuleBlockBytes));
    };
    ForEachFlagged(flags, flags, endBlock - firstBlock, [&](int64_t index) {
        if (index != runEnd) {
            scanRun();
            runBegin = index;
        }
        runEnd = index + 1;
    });
    scanRun();
    return scanner.Finish();
}

namespace {

int64_t FloorDivide(int64_t value, int64_t divisor) {
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

uint64_t LoadFlags(const BYTE* flags) {
    uint64_t word;
    std::memcpy(&word, flags, sizeof word);
    return word;
}

}  // namespace

CAlternatingRulePasses::Reach CAlternatingRulePasses::ReachOfAChange(int bytesPerRow) {
    // A byte's neighbours lie within one byte of it, in its own row and one row either way; a
    // change in a block thus reaches from its first byte less one to its last byte plus one,
    // a row up, in place and a row down.
    Reach reach;
    for (const int64_t row : {-int64_t{bytesPerRow}, int64_t{0}, int64_t{bytesPerRow}}) {
        const int64_t first = FloorDivide(row - 1, kRuleBlockBytes);
        const int64_t last = FloorDivide(row + kRuleBlockBytes, kRuleBlockBytes);
        for (int64_t blocks = first; blocks <= last; ++blocks) reach.blocks[reach.count++] = blocks;
    }
    return reach;
}

bool CAlternatingRulePasses::Apply(const BYTE* source, BYTE* destination, int bytesPerRow, int rows,
                                   const RuleTable& table) {
    const int64_t size = int64_t{bytesPerRow} * rows;
    const int64_t blocks = RuleBlockCount(size);
    // The flags of the changes are read up to a row of blocks and a word beyond either end.
    const int64_t margin = bytesPerRow / kRuleBlockBytes + 16;
    const int64_t words = (blocks + 7) / 8 * 8;
    if (!Guarded([&] {
            if (m_size != size || m_bytesPerRow != bytesPerRow) {
                m_size = size;
                m_bytesPerRow = bytesPerRow;
                m_passes = 0;
                m_reach = ReachOfAChange(bytesPerRow);
                m_margin = margin;
                for (std::vector<BYTE>* flags : {&m_changedBefore, &m_changedLast, &m_changed}) {
                    flags->assign(static_cast<size_t>(words + 2 * margin), 0);
                }
                m_evaluate.assign(static_cast<size_t>(words), 0);
            }
            return true;
        })) {
        // Without the flags every block is evaluated, which gives the same.
        ResetError();
        m_size = -1;
        return ApplyRule(source, destination, bytesPerRow, rows, table);
    }
    // The destination still holds what the same table made of the plane two passes ago; only
    // blocks that a change of the last two passes reaches can come out differently.
    const bool selective = m_passes >= 2;
    if (selective) {
        // The changes of either pass, margins included, in the flags that this pass clears
        // and fills with its own.
        BYTE* either = m_changed.data();
        const BYTE* before = m_changedBefore.data();
        const BYTE* last = m_changedLast.data();
        const size_t flagCount = m_changed.size();
        size_t i = 0;
        for (; i + 8 <= flagCount; i += 8) {
            const uint64_t flags = LoadFlags(before + i) | LoadFlags(last + i);
            std::memcpy(either + i, &flags, sizeof flags);
        }
        for (; i < flagCount; ++i) either[i] = before[i] | last[i];
        either += m_margin;
        for (int64_t block = 0; block < words; block += 8) {
            uint64_t reached = 0;
            for (int i = 0; i < m_reach.count; ++i) {
                reached |= LoadFlags(either + block - m_reach.blocks[i]);
            }
            std::memcpy(m_evaluate.data() + block, &reached, sizeof reached);
        }
    }
    const bool changed =
        ApplyRuleToBlocks(source, destination, bytesPerRow, rows, table,
                          selective ? m_evaluate.data() : nullptr, m_changed.data() + m_margin);
    std::swap(m_changedBefore, m_changedLast);
    std::swap(m_changedLast, m_changed);
    ++m_passes;
    return changed;
}

}  // namespace qmtrace
