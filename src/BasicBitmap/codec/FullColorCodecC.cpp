/*
 * Extends codec B with a remapping of residuals that is learned per channel. One idle pass counts
 * how often each residual value follows another within a row, and the end of that pass turns the
 * counts into lists, then into forward and inverse pair tables. BeginPass, EncodeRow and EndPass
 * share one test of mode and pass number, so a pass is either wholly a counting pass or is left to
 * codec B. The saved form holds the lists but not the tables, which Load rebuilds before it reads
 * codec B's own data.
 */
#include "BasicBitmap/codec/FullColorCodecC.h"

#include <cstring>
#include <vector>

#include "BasicBitmap/codec/CodecTexts.h"
#include "BasicBitmap/codec/RunLengthCoder.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

namespace {

// One bit for each of the 256 byte values.
constexpr int kValueSetBytes = 32;

}  // namespace

CCodecFullColorAutoC::CCodecFullColorAutoC() = default;

CCodecFullColorAutoC::~CCodecFullColorAutoC() = default;

// In fixed mode the counting is pass 0. Otherwise pass 0 goes to codec B and the counting follows
// as pass 1.
bool CCodecFullColorAutoC::IsStatisticsPass() const {
    return GetLastPass() == (IsFixedMode() ? 0 : 1);
}

bool CCodecFullColorAutoC::EncodeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                                     int width) {
    if (GetMode() == CoderMode::Idle && IsStatisticsPass()) {
        return GatherPairCounts(y, lastRow, previousRow, row, width);
    }
    return CCodecFullColorAutoB::EncodeRow(y, lastRow, previousRow, row, width);
}

bool CCodecFullColorAutoC::BeginPass() {
    if (GetMode() == CoderMode::Idle && IsStatisticsPass()) {
        // The residuals that are counted are those of the chosen mode, not remapped ones.
        FreeRemapTables();
        return CreatePairCountTables();
    }
    return CCodecFullColorAutoB::BeginPass();
}

// The counts are freed whether or not the tables could be built. In coding mode the remap tables
// last until codec B has finished its own end of pass.
bool CCodecFullColorAutoC::EndPass() {
    if (GetMode() == CoderMode::Idle && IsStatisticsPass()) {
        const bool built = BuildPairTables();
        FreePairCountTables();
        return built;
    }
    // Read before the base call, so that the later test sees the mode in which the pass ran.
    const bool coding = GetMode() == CoderMode::Coding;
    const bool ended = CCodecFullColorAutoB::EndPass();
    if (coding) FreeRemapTables();
    return ended;
}

bool CCodecFullColorAutoC::CreatePairCountTables() {
    for (auto& table : m_pairCounts) {
        if (!table.Alloc(kPairTableSize)) return false;
        InitPairCountTable(table.GetData());
    }
    return true;
}

void CCodecFullColorAutoC::FreePairCountTables() {
    for (auto& table : m_pairCounts) table.Free();
}

// Counts neighbours in the residual row that PrepareResidualRow delivers. BeginPass must have
// created the count tables; without them the row is refused.
bool CCodecFullColorAutoC::GatherPairCounts(int y, int lastRow, const BYTE* previousRow,
                                            const BYTE* row, int width) {
    if (m_pairCounts[0].IsEmpty()) return ReportError(kTextWrongMode);
    if (!EnsureResidualBuffer()) return false;
    RESIDUAL_ROW_INFO info = ResidualRowRequest(y, lastRow, previousRow, row, width);
    if (!PrepareResidualRow(info)) return false;
    const BYTE* cells = info.residuals;
    for (int c = 0; c < kFullColorChannels; ++c) {
        PairCountRecord* counts = m_pairCounts[c].GetData();
        // Pairs start at pixel 1, so pixel 0 is never the left value: a width of 4 counts (1,2)
        // and (2,3), and a width below 3 counts nothing.
        for (int i = 1; i + 1 < width; ++i) {
            const BYTE before = cells[static_cast<size_t>(i) * kResidualCellBytes + c];
            const BYTE after = cells[(static_cast<size_t>(i) + 1) * kResidualCellBytes + c];
            ++counts[before * kPairValues + after].count;
        }
    }
    return true;
}

// Replaces all lists with new ones sized by the current counts, so both counts must be set first.
bool CCodecFullColorAutoC::CreatePairListObjects() {
    for (auto& list : m_lists) {
        list = Guarded([&] { return std::make_unique<CPairRemapList>(this); });
        if (!list || !list->Create(m_contextCount, m_transpositionCount)) return false;
    }
    return true;
}

bool CCodecFullColorAutoC::BuildPairTables() {
    if (!AllocRemapTables() || !CreatePairListObjects()) return false;
    for (int c = 0; c < kFullColorChannels; ++c) {
        BuildPairList(m_pairCounts[c].GetData(), *m_lists[c], GetForwardPairTable(c));
    }
    return BuildInversePairTables();
}

// The counterpart of BuildPairTables for loading: the forward tables come from the stored lists,
// with no pair counts needed.
bool CCodecFullColorAutoC::RebuildPairTables() {
    for (int c = 0; c < kFullColorChannels; ++c) {
        RebuildPairTable(*m_lists[c], GetForwardPairTable(c));
    }
    return true;
}

// Derived from the forward tables, which must be filled by then.
bool CCodecFullColorAutoC::BuildInversePairTables() {
    if (!AllocInversePairTables()) return false;
    for (int c = 0; c < kFullColorChannels; ++c) {
        BuildInversePairTable(GetForwardPairTable(c), GetInversePairTable(c));
    }
    return true;
}

// ---- Saved form ----

bool CCodecFullColorAutoC::Save() {
    // Without a counting pass or a load there are no lists yet, so new ones are created to give
    // the writers below something to store.
    if (!m_lists[0] && !CreatePairListObjects()) return false;
    // One byte per count, so neither may exceed 255.
    const BYTE counts[2] = {static_cast<BYTE>(m_contextCount),
                            static_cast<BYTE>(m_transpositionCount)};
    return SaveBlockVersion() && WriteBytes(counts, 2) && SaveContextLists() &&
           SaveTranspositionLists() && CCodecFullColorAutoB::Save();
}

bool CCodecFullColorAutoC::Load() {
    BYTE counts[2];
    if (!LoadBlockVersion() || !ReadBytes(counts, 2)) return false;
    m_contextCount = counts[0];
    m_transpositionCount = counts[1];
    // The lists need the counts just read for their size, and the tables need the lists. The
    // reading order must match Save.
    return AllocRemapTables() && CreatePairListObjects() && LoadContextLists() &&
           LoadTranspositionLists() && RebuildPairTables() && BuildInversePairTables() &&
           CCodecFullColorAutoB::Load();
}

bool CCodecFullColorAutoC::SaveContextLists() {
    const int n = m_contextCount;
    CMallocMemoryBlock<BYTE> buffer;
    // The extra byte keeps the request above zero when there are no contexts.
    if (!buffer.Alloc(int64_t{3} * n + 1)) return false;
    if (n == 0) return true;
    for (int c = 0; c < kFullColorChannels; ++c) {
        std::memcpy(buffer.GetData() + c * n, m_lists[c]->GetContexts(), static_cast<size_t>(n));
    }
    return WriteBytes(buffer.GetData(), static_cast<uint32_t>(3 * n));
}

bool CCodecFullColorAutoC::LoadContextLists() {
    const int n = m_contextCount;
    CMallocMemoryBlock<BYTE> buffer;
    if (!buffer.Alloc(int64_t{3} * n + 1)) return false;
    if (n == 0) return true;
    if (!ReadBytes(buffer.GetData(), static_cast<uint32_t>(3 * n))) return false;
    for (int c = 0; c < kFullColorChannels; ++c) {
        std::memcpy(m_lists[c]->GetContexts(), buffer.GetData() + c * n, static_cast<size_t>(n));
    }
    return true;
}

// Each value is stored less its position in its context's list, so that lists near the identity
// give few distinct values; the values are then numbered and the numbers run-length coded.
bool CCodecFullColorAutoC::SaveTranspositionLists() {
    // With m = 4, the list 5 6 7 9 becomes 5 5 5 6 after the positions 0 1 2 3 are subtracted, and
    // is numbered 0 0 0 1.
    const int m = m_transpositionCount;
    const int perChannel = m_contextCount * m;
    const int total = 3 * perChannel;
    CMallocMemoryBlock<BYTE> values;
    if (!values.Alloc(int64_t{total} + 1)) return false;
    BYTE* v = values.GetData();
    for (int c = 0; c < kFullColorChannels; ++c) {
        const BYTE* list = m_lists[c]->GetTranspositions();
        for (int e = 0; e < perChannel; ++e) {
            // The difference wraps modulo 256: value 1 at position 3 is stored as 254, and loading
            // adds 3 to get 1 again. With m = 0 the loop does not run, so there is no division by
            // zero.
            v[c * perChannel + e] = static_cast<BYTE>(list[e] - e % m);
        }
    }
    BYTE valueSet[kValueSetBytes] = {};
    // The highest bit of a byte stands for its lowest value: 10 sets 0x20 in byte 1.
    for (int i = 0; i < total; ++i) valueSet[v[i] / 8] |= static_cast<BYTE>(0x80 >> (v[i] % 8));
    BYTE rank[256] = {};
    int next = 0;
    for (int value = 0; value < 256; ++value) {
        if (valueSet[value / 8] & (0x80 >> (value % 8))) rank[value] = static_cast<BYTE>(next++);
    }
    for (int i = 0; i < total; ++i) v[i] = rank[v[i]];
    // Written even when there are no values, because loading reads it unconditionally.
    if (!WriteBytes(valueSet, kValueSetBytes)) return false;
    if (total == 0) return true;

    CRunLengthCoderIO runs(this);
    if (!runs.EncodeArray(total, v)) return false;
    const BYTE maxValue = static_cast<BYTE>(runs.GetMaxValue());
    const uint32_t coded = static_cast<uint32_t>(runs.GetCodedByteCount());
    return WriteBytes(&maxValue, 1) && runs.WriteCodeLengthTable(1) && WriteUInt7(*this, coded) &&
           (coded == 0 || WriteBytes(runs.GetCodedBytes(), coded));
}

bool CCodecFullColorAutoC::LoadTranspositionLists() {
    const int m = m_transpositionCount;
    const int perChannel = m_contextCount * m;
    const int total = 3 * perChannel;
    BYTE valueSet[kValueSetBytes];
    if (!ReadBytes(valueSet, kValueSetBytes)) return false;
    BYTE listed[256];
    int listedCount = 0;
    // Collects the values in ascending order, as they were numbered on saving, so that
    // listed[number] undoes rank[value].
    for (int value = 0; value < 256; ++value) {
        if (valueSet[value / 8] & (0x80 >> (value % 8)))
            listed[listedCount++] = static_cast<BYTE>(value);
    }
    CMallocMemoryBlock<BYTE> values;
    if (!values.Alloc(int64_t{total} + 1, Fill::Zero)) return false;
    BYTE* v = values.GetData();
    if (total > 0 && !ReadRunLengthArray(total, v, this)) return false;
    for (int i = 0; i < total; ++i) {
        // Numbers from listedCount on have no value in the set, and their entries in listed were
        // never filled.
        if (v[i] >= listedCount) return ReportError(kTextBadFormat);
        v[i] = listed[v[i]];
    }
    for (int c = 0; c < kFullColorChannels; ++c) {
        BYTE* list = m_lists[c]->GetTranspositions();
        for (int e = 0; e < perChannel; ++e) {
            list[e] = static_cast<BYTE>(v[c * perChannel + e] + e % m);
        }
    }
    return true;
}

}  // namespace qmtrace
