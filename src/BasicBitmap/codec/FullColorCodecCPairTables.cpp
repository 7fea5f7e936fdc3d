/*
 * Turns pair counts into one byte permutation per preceding residual and applies those
 * permutations to rows. When coding, BuildPairList ranks the counts, records the swaps it makes
 * and leaves a finished forward table; when loading, RebuildPairTable replays the recorded swaps.
 * Both start from the identity and swap in the same order, which is what makes the two tables
 * equal. BuildInversePairTable then derives the decoding table from a forward one. Nothing is kept
 * between calls: the caller owns the tables, each 256 x 256 entries for one channel.
 */
#include "BasicBitmap/codec/FullColorCodecCPairTables.h"

#include <array>
#include <span>
#include <utility>

#include "BasicBitmap/codec/FullColorPredictor.h"
#include "BasicBitmap/huffman/ElementSort.h"

namespace qmtrace {

namespace {

using PairRow = std::array<PairCountRecord, kPairValues>;

// Largest count first. The counts compare as signed 64-bit values, and the sort's handling of
// equal counts decides which contexts are chosen.
bool MoreFrequent(const PairCountRecord& a, const PairCountRecord& b) {
    return static_cast<int64_t>(a.count) > static_cast<int64_t>(b.count);
}

void SortByCount(PairRow& records) {
    PairRow scratch;
    ElementSort(std::span<PairCountRecord>(records), std::span<PairCountRecord>(scratch),
                MoreFrequent);
}

// A context without a list keeps this row, so residuals that follow it pass through unchanged.
void SetIdentity(BYTE* forward) {
    for (int a = 0; a < kPairValues; ++a) {
        for (int v = 0; v < kPairValues; ++v) forward[a * kPairValues + v] = static_cast<BYTE>(v);
    }
}

// Builds the permutation of one context from its followers ranked by count; writes the
// transpositions that build it and returns the permutation in `permutation`.
void BuildContextPermutation(const PairRow& ranked, int transpositionCount, BYTE* transpositions,
                             BYTE* permutation) {
    // The followers must hold each value 0 to 255 once, or entries of rankOfValue stay unset.
    // Throughout the loop below, permutation[ZigzagCode(r)] is the code owed to valueAtRank[r],
    // because both arrays are swapped together.
    std::array<BYTE, kPairValues> valueAtRank;
    std::array<int, kPairValues> rankOfValue;
    for (int u = 0; u < kPairValues; ++u) {
        valueAtRank[u] = static_cast<BYTE>(ranked[u].value);
        rankOfValue[valueAtRank[u]] = u;
        permutation[u] = static_cast<BYTE>(u);
    }
    // Step j brings the value ZigzagCode(j) to rank j and its code with it, so that value ends
    // with the zigzag code of its original rank. Later steps never disturb it, since u is at least
    // j. Followers ranked 255, 0, 1 give the swaps 1, 2, 2 for the first three steps and the codes
    // 255 to 0, 0 to 1 and 1 to 255. Values beyond the first transpositionCount in zigzag order
    // get whatever code the swaps leave them.
    for (int j = 0; j < transpositionCount; ++j) {
        const BYTE wanted = ZigzagCode(j);
        const int u = rankOfValue[wanted];
        std::swap(valueAtRank[j], valueAtRank[u]);
        rankOfValue[valueAtRank[j]] = j;
        rankOfValue[valueAtRank[u]] = u;
        std::swap(permutation[ZigzagCode(j)], permutation[ZigzagCode(u)]);
        // The rank is stored, not the code; RebuildPairTable applies ZigzagCode to it again.
        transpositions[j] = static_cast<BYTE>(u);
    }
}

}  // namespace

void InitPairCountTable(PairCountRecord* table) {
    for (int a = 0; a < kPairValues; ++a) {
        for (int b = 0; b < kPairValues; ++b) {
            // The value is stored although it equals the column, because sorting moves records
            // away from their column.
            table[a * kPairValues + b] = {static_cast<uint32_t>(b), 0, 0};
        }
    }
}

bool CPairRemapList::Create(int contexts, int transpositions) {
    // The counts stay zero until both blocks exist, so after a failure the loops over contexts do
    // nothing.
    m_contextCount = 0;
    m_transpositionCount = 0;
    if (!m_contexts.Alloc(contexts, Fill::Zero)) return false;
    // Widened before multiplying, so that the product cannot overflow an int.
    if (!m_transpositions.Alloc(int64_t{contexts} * transpositions, Fill::Zero)) return false;
    m_contextCount = contexts;
    m_transpositionCount = transpositions;
    return true;
}

// The list must already be created, with at most 256 contexts and 256 transpositions, since its
// counts decide how much is chosen here. The counts are read but not reordered: each chosen row is
// copied before it is sorted.
void BuildPairList(const PairCountRecord* counts, CPairRemapList& list, BYTE* forward) {
    PairRow contexts;
    for (int a = 0; a < kPairValues; ++a) {
        uint64_t total = 0;
        for (int b = 0; b < kPairValues; ++b) total += counts[a * kPairValues + b].count;
        // The row number travels as the value, so that it can be recovered after the sort by
        // total.
        contexts[a] = {static_cast<uint32_t>(a), 0, total};
    }
    SortByCount(contexts);
    SetIdentity(forward);

    const int transpositionCount = list.GetTranspositionCount();
    for (int k = 0; k < list.GetContextCount(); ++k) {
        const int a = static_cast<int>(contexts[k].value);
        list.GetContexts()[k] = static_cast<BYTE>(a);
        PairRow followers;
        for (int b = 0; b < kPairValues; ++b) followers[b] = counts[a * kPairValues + b];
        SortByCount(followers);
        BuildContextPermutation(followers, transpositionCount,
                                list.GetTranspositions() + k * transpositionCount,
                                forward + a * kPairValues);
    }
}

// Swaps within a context do not commute, so they must run in list order: a later one may move a
// code that an earlier one placed.
void RebuildPairTable(const CPairRemapList& list, BYTE* forward) {
    SetIdentity(forward);
    const int transpositionCount = list.GetTranspositionCount();
    for (int k = 0; k < list.GetContextCount(); ++k) {
        BYTE* row = forward + list.GetContexts()[k] * kPairValues;
        const BYTE* transpositions = list.GetTranspositions() + k * transpositionCount;
        for (int j = 0; j < transpositionCount; ++j) {
            std::swap(row[ZigzagCode(j)], row[ZigzagCode(transpositions[j])]);
        }
    }
}

// Each forward row must be a permutation, otherwise some inverse entries are never written. Rows
// made by swaps from the identity always are.
void BuildInversePairTable(const BYTE* forward, BYTE* inverse) {
    for (int a = 0; a < kPairValues; ++a) {
        const BYTE* row = forward + a * kPairValues;
        BYTE* inverseRow = inverse + a * kPairValues;
        for (int v = 0; v < kPairValues; ++v) inverseRow[row[v]] = static_cast<BYTE>(v);
    }
}

void RemapPairResiduals(BYTE* cells, int width, const BYTE* const forward[3]) {
    if (width < 3) return;
    // The three channels are independent chains; walking them side by side lets their lookups
    // overlap. Locals keep the tables and the chains out of reach of the byte stores.
    const BYTE* const table0 = forward[0];
    const BYTE* const table1 = forward[1];
    const BYTE* const table2 = forward[2];
    BYTE* __restrict cell = cells + 2 * kResidualCellBytes;
    // Pixel 1 is the first context and stays raw, so that a decoder has a known value to start
    // from.
    unsigned previous0 = cells[kResidualCellBytes];
    unsigned previous1 = cells[kResidualCellBytes + 1];
    unsigned previous2 = cells[kResidualCellBytes + 2];
    for (int i = 2; i < width; ++i, cell += kResidualCellBytes) {
        const unsigned value0 = cell[0], value1 = cell[1], value2 = cell[2];
        cell[0] = table0[previous0 * kPairValues + value0];
        cell[1] = table1[previous1 * kPairValues + value1];
        cell[2] = table2[previous2 * kPairValues + value2];
        // The context is the value read before the store, not its code. With residuals 3, 3 in
        // pixels 1 and 2 and code 0 for 3 after 3, the cells become 3, 0; UnmapRow looks up 0 in
        // row 3 and gets 3 back.
        previous0 = value0;
        previous1 = value1;
        previous2 = value2;
    }
}

// Undoes RemapPairResiduals on packed pixels. Each lookup needs the value decoded just before it,
// so the row can run only from left to right. The width must be at least 2, as pixel 1 is read
// before the loop; a fourth byte per pixel is left alone.
template <int Bpp>
void UnmapRow(BYTE* row, int width, const BYTE* const inverse[3]) {
    const BYTE* const table0 = inverse[0];
    const BYTE* const table1 = inverse[1];
    const BYTE* const table2 = inverse[2];
    unsigned previous0 = row[Bpp], previous1 = row[Bpp + 1], previous2 = row[Bpp + 2];
    BYTE* __restrict pixel = row + 2 * Bpp;
    for (int i = 2; i < width; ++i, pixel += Bpp) {
        previous0 = table0[previous0 * kPairValues + pixel[0]];
        previous1 = table1[previous1 * kPairValues + pixel[1]];
        previous2 = table2[previous2 * kPairValues + pixel[2]];
        pixel[0] = static_cast<BYTE>(previous0);
        pixel[1] = static_cast<BYTE>(previous1);
        pixel[2] = static_cast<BYTE>(previous2);
    }
}

// A row of fewer than three pixels was never remapped, and a pixel size other than 3 or 4 leaves
// the row as it is.
void UnmapPairResiduals(BYTE* row, int width, int bytesPerPixel, const BYTE* const inverse[3]) {
    if (width < 3) return;
    if (bytesPerPixel == 4) {
        UnmapRow<4>(row, width, inverse);
    } else if (bytesPerPixel == 3) {
        UnmapRow<3>(row, width, inverse);
    }
}

}  // namespace qmtrace
