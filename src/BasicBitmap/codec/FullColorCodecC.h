// The automatic full-colour codec C: codec B with each channel's residual re-coded by the residual
// before it. A statistics pass counts the pairs of consecutive residuals; the most frequent
// followers of the most frequent residuals get the codes of smallest magnitude. The saved form
// keeps the permutations as short lists, from which the tables are rebuilt.
#pragma once

#include <array>
#include <memory>

#include "BasicBitmap/codec/FullColorCodecB.h"
#include "BasicBitmap/codec/FullColorCodecCPairTables.h"
#include "foundation/MemoryBlock.h"

namespace qmtrace {

inline constexpr int kFullColorTypeAutoC = 205;

class CCodecFullColorAutoC : public CCodecFullColorAutoB {
public:
    CCodecFullColorAutoC();
    ~CCodecFullColorAutoC() override;

    int GetCodecType() const override { return kFullColorTypeAutoC; }
    const char* GetCodecName() const override { return FormatAutoCodecName("C"); }
    bool Save() override;
    bool Load() override;
    bool EncodeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                   int width) override;
    bool BeginPass() override;
    bool EndPass() override;
    // The pair-count pass.
    int GetExtraPassCount() const override { return 1; }

    // One row of the statistics pass.
    bool GatherPairCounts(int y, int lastRow, const BYTE* previousRow, const BYTE* row, int width);
    // The forward and inverse tables and the lists, from the pair counts.
    bool BuildPairTables();
    // The forward tables from the lists.
    bool RebuildPairTables();
    bool BuildInversePairTables();
    bool CreatePairListObjects();

    int GetContextCount() const { return m_contextCount; }
    int GetTranspositionCount() const { return m_transpositionCount; }
    const CPairRemapList* GetPairList(int channel) const { return m_lists[channel].get(); }

private:
    bool IsStatisticsPass() const;
    bool CreatePairCountTables();
    void FreePairCountTables();
    bool SaveContextLists();
    bool LoadContextLists();
    bool SaveTranspositionLists();
    bool LoadTranspositionLists();

    int32_t m_contextCount = kDefaultPairContexts;
    int32_t m_transpositionCount = kDefaultPairTranspositions;
    std::array<CMallocMemoryBlock<PairCountRecord>, 3> m_pairCounts;
    std::array<std::unique_ptr<CPairRemapList>, 3> m_lists;
};

}  // namespace qmtrace
