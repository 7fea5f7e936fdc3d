// The pair remap of the automatic full-colour codec C: in each channel a residual is re-coded by
// the residual before it, so that the most frequent followers of the most frequent residuals get
// the codes of smallest magnitude. The tables are built from pair counts when coding, and rebuilt
// from short transposition lists when loading; these functions work on plain tables.
#pragma once

#include <cstdint>

#include "foundation/MemoryBlock.h"
#include "platform/Types.h"

namespace qmtrace {

class CCodecFullColor;

inline constexpr int kPairValues = 256;
inline constexpr int kPairTableSize = kPairValues * kPairValues;
inline constexpr int kDefaultPairContexts = 31;
inline constexpr int kDefaultPairTranspositions = 31;

// The residual values in order of growing magnitude: 0, +1, -1, +2, -2, ..., +127, -127, -128.
constexpr BYTE ZigzagCode(int k) {
    if (k == 0) return 0;
    return static_cast<BYTE>(k & 1 ? (k >> 1) + 1 : 256 - (k >> 1));
}

// How often residual `value` followed residual a, in row a of a pair-count table.
struct PairCountRecord {
    uint32_t value = 0;
    uint32_t unused = 0;
    uint64_t count = 0;
};
static_assert(sizeof(PairCountRecord) == 16);

// Sets every record [a][b] of a 256 x 256 table to {b, -, 0}.
void InitPairCountTable(PairCountRecord* table);

// The lists that define one channel's remap: the preceding residuals that have a permutation, and
// for each of them the transpositions that build it.
class CPairRemapList {
public:
    explicit CPairRemapList(const CCodecFullColor* owner = nullptr) : m_owner(owner) {}

    // Zeroed lists of `contexts` and `contexts` x `transpositions` bytes; false with the error
    // recorded.
    bool Create(int contexts, int transpositions);

    int GetContextCount() const { return m_contextCount; }
    int GetTranspositionCount() const { return m_transpositionCount; }
    BYTE* GetContexts() { return m_contexts.GetData(); }
    const BYTE* GetContexts() const { return m_contexts.GetData(); }
    BYTE* GetTranspositions() { return m_transpositions.GetData(); }
    const BYTE* GetTranspositions() const { return m_transpositions.GetData(); }
    const CCodecFullColor* GetOwner() const { return m_owner; }

private:
    const CCodecFullColor* m_owner;
    int m_contextCount = 0;
    int m_transpositionCount = 0;
    CMallocMemoryBlock<BYTE> m_contexts;
    CMallocMemoryBlock<BYTE> m_transpositions;
};

// From one channel's pair counts: chooses the contexts with the largest totals and fills `list`
// and the forward table (`forward`[a x 256 + v] = the code of v after a; other rows the identity).
void BuildPairList(const PairCountRecord* counts, CPairRemapList& list, BYTE* forward);

// The forward table that `list` defines.
void RebuildPairTable(const CPairRemapList& list, BYTE* forward);

// `inverse`[a x 256 + forward[a x 256 + v]] = v.
void BuildInversePairTable(const BYTE* forward, BYTE* inverse);

// Residual cells of 4 bytes: per channel, pixels 2 ... width - 1 left to right, each re-coded by
// the value its left neighbour had before it was re-coded itself.
void RemapPairResiduals(BYTE* cells, int width, const BYTE* const forward[3]);

// The inverse on a row of `bytesPerPixel`-byte pixels: each pixel is decoded by its left
// neighbour's decoded value. Pixels 0 and 1 stay.
void UnmapPairResiduals(BYTE* row, int width, int bytesPerPixel, const BYTE* const inverse[3]);

}  // namespace qmtrace
