/*
 * Checks that counts of byte pairs, a value and its follower, turn into remap tables that give
 * frequent followers the codes smallest in magnitude. A fixture allocates counts, lists and the
 * forward table; each test fills or leaves the counts, calls BuildPairList, then reads the lists
 * and table it wrote. A table row holds 256 entries at context * 256. The lists must suffice to
 * rebuild the forward table, and the inverse table must undo a remapped row of residuals.
 */
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/codec/FullColorCodecCPairTables.h"

namespace qmtrace {
namespace {

struct PairTables {
    std::vector<PairCountRecord> counts = std::vector<PairCountRecord>(kPairTableSize);
    std::vector<BYTE> forward = std::vector<BYTE>(kPairTableSize);
    CPairRemapList list;

    PairTables() {
        InitPairCountTable(counts.data());
        // EXPECT is used because ASSERT macros return from the function, which a constructor does
        // not allow.
        EXPECT_TRUE(list.Create(kDefaultPairContexts, kDefaultPairTranspositions));
    }
    // Gives context a the largest total, with its followers ranked in `order`.
    void RankFollowers(int a, const std::vector<int>& order) {
        uint64_t count = 1'000'000;
        // The counts are distinct, from 1,000,000 down to 999,745 for 256 followers, so no tie can
        // blur the ranking.
        for (const int value : order) counts[a * 256 + value].count = count--;
    }
};

std::vector<int> ZigzagOrder() {
    std::vector<int> order;
    for (int k = 0; k < 256; ++k) order.push_back(ZigzagCode(k));
    return order;
}

bool IsPermutation(const BYTE* row) {
    std::vector<bool> seen(256);
    for (int v = 0; v < 256; ++v) seen[row[v]] = true;
    // With 256 entries, seeing all 256 values also proves that none occurs twice.
    return std::all_of(seen.begin(), seen.end(), [](bool s) { return s; });
}

TEST(PairTablesTest, ZigzagCodeGrowsInMagnitude) {
    const std::vector<int> expected = {0, 1, 255, 2, 254, 3, 253};
    for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(ZigzagCode(int(k)), expected[k]);
    // Codes are signed bytes modulo 256: 129 stands for -127 and 128 for -128, the end of the
    // sequence.
    EXPECT_EQ(ZigzagCode(254), 129);
    EXPECT_EQ(ZigzagCode(255), 128);
}

TEST(PairTablesTest, FollowersInMagnitudeOrderKeepTheIdentity) {
    PairTables tables;
    tables.RankFollowers(7, ZigzagOrder());
    BuildPairList(tables.counts.data(), tables.list, tables.forward.data());
    EXPECT_EQ(tables.list.GetContexts()[0], 7);
    // An entry equal to its own position means that nothing is exchanged there.
    for (int j = 0; j < 31; ++j) EXPECT_EQ(tables.list.GetTranspositions()[j], j);
    for (int v = 0; v < 256; ++v) EXPECT_EQ(tables.forward[7 * 256 + v], v);
}

TEST(PairTablesTest, AFrequentFiveTakesCodeZero) {
    PairTables tables;
    std::vector<int> order = {5};
    for (const int value : ZigzagOrder()) {
        if (value != 5) order.push_back(value);
    }
    tables.RankFollowers(200, order);
    BuildPairList(tables.counts.data(), tables.list, tables.forward.data());
    const BYTE* row = &tables.forward[200 * 256];
    // Value 5 has zigzag position 9. Moving it to the front pushes the nine values before it back
    // one place, so 252, at position 8, gets code 5. Later positions are untouched.
    const std::vector<std::pair<int, int>> moved = {{5, 0},   {0, 1},   {1, 255}, {255, 2},
                                                    {2, 254}, {254, 3}, {3, 253}, {253, 4},
                                                    {4, 252}, {252, 5}};
    for (const auto& [from, to] : moved) EXPECT_EQ(row[from], to) << from;
    for (int v = 6; v < 252; ++v) EXPECT_EQ(row[v], v);
    const BYTE* transpositions = tables.list.GetTranspositions();
    // Exchanging 0 with 1, then 1 with 2, up to 8 with 9 amounts to that cycle of ten.
    for (int j = 0; j < 31; ++j) EXPECT_EQ(transpositions[j], j < 9 ? j + 1 : j) << j;
}

TEST(PairTablesTest, ListsRebuildTheTablesAndTheRemapIsUndone) {
    PairTables tables;
    std::mt19937 random(4);
    // Just 50 distinct counts over 256 followers force ties in every context, so the result must
    // hold whatever way ties fall.
    for (auto& record : tables.counts) record.count = random() % 50;
    BuildPairList(tables.counts.data(), tables.list, tables.forward.data());

    std::vector<BYTE> rebuilt(kPairTableSize);
    RebuildPairTable(tables.list, rebuilt.data());
    EXPECT_EQ(rebuilt, tables.forward);
    std::vector<BYTE> inverse(kPairTableSize);
    BuildInversePairTable(tables.forward.data(), inverse.data());
    for (int a = 0; a < 256; ++a) {
        ASSERT_TRUE(IsPermutation(&tables.forward[a * 256]));
        for (int v = 0; v < 256; ++v) ASSERT_EQ(inverse[a * 256 + tables.forward[a * 256 + v]], v);
    }

    const int width = 50;
    std::vector<BYTE> cells(width * 4, 0);
    for (int i = 0; i < width; ++i) {
        // The cast wraps modulo 256, so the residuals are -3 to 3 stored as 253 to 255 and 0 to 3.
        // The fourth byte of each cell stays 0.
        for (int c = 0; c < 3; ++c) cells[i * 4 + c] = static_cast<BYTE>(random() % 7 - 3);
    }
    const std::vector<BYTE> original = cells;
    const BYTE* forward[3] = {tables.forward.data(), tables.forward.data(), tables.forward.data()};
    RemapPairResiduals(cells.data(), width, forward);
    EXPECT_EQ(0, std::memcmp(cells.data(), original.data(), 8)) << "pixels 0 and 1 stay";
    std::vector<BYTE> row(width * 3);
    // The remap works on cells of four bytes, while the undo here runs on packed pixels of three.
    for (int i = 0; i < width; ++i) std::memcpy(&row[i * 3], &cells[i * 4], 3);
    const BYTE* inverses[3] = {inverse.data(), inverse.data(), inverse.data()};
    UnmapPairResiduals(row.data(), width, 3, inverses);
    for (int i = 0; i < width; ++i) {
        for (int c = 0; c < 3; ++c) ASSERT_EQ(row[i * 3 + c], original[i * 4 + c]) << i;
    }
}

TEST(PairTablesTest, NoCountsStillGivePermutations) {
    PairTables tables;
    BuildPairList(tables.counts.data(), tables.list, tables.forward.data());
    for (int k = 0; k < 31; ++k) {
        EXPECT_TRUE(IsPermutation(&tables.forward[tables.list.GetContexts()[k] * 256]));
    }
}

}  // namespace
}  // namespace qmtrace
