/*
 * Checks the scaling of a monochrome row through a column merge table. The parameterised test
 * builds a table for a pair of column ranges, scales a random row onto random old contents and
 * compares the result with a model that writes one pixel at a time, for both polarities and with
 * and without inversion. Foreground pixels overwrite the destination and background pixels leave
 * it alone, so reduced columns gather the ink of all their source columns. A last test reads the
 * table's masks directly.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bits/ColumnMerge.h"

namespace qmtrace {
namespace {

bool Bit(const std::vector<BYTE>& row, int x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

void WriteBit(std::vector<BYTE>& row, int x, bool value) {
    const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
    row[x >> 3] = value ? (row[x >> 3] | mask) : (row[x >> 3] & ~mask);
}

// Both ranges include their ends: {0, 99, 0, 9} takes 100 columns to 10.
struct Scaling {
    int srcX1, srcX2, dstX1, dstX2;
};

class ColumnMergeTest : public testing::TestWithParam<Scaling> {};

// Source column x maps onto destination column dstX1 + (x - srcX1) * dstSpan / srcSpan.
std::vector<int> ColumnMap(const Scaling& s) {
    const int srcSpan = s.srcX2 - s.srcX1 + 1;
    const int dstSpan = s.dstX2 - s.dstX1 + 1;
    std::vector<int> map;
    for (int x = s.srcX1; x <= s.srcX2; ++x) {
        // With {0, 99, 0, 9}, column 37 goes to 37 * 10 / 100 = 3. The product is formed in 64
        // bits so that wide spans can't overflow it.
        map.push_back(s.dstX1 + static_cast<int>(int64_t(x - s.srcX1) * dstSpan / srcSpan));
    }
    return map;
}

TEST_P(ColumnMergeTest, EqualsAPerPixelModel) {
    const Scaling s = GetParam();
    // Equal spans count as reducing, so {0, 63, 0, 63} takes the path through the map.
    const bool reducing = s.srcX2 - s.srcX1 >= s.dstX2 - s.dstX1;
    std::mt19937 random(s.srcX1 * 7 + s.dstX2);
    std::vector<BYTE> src((s.srcX2 >> 3) + 1);
    // Combining two draws leaves about a quarter of the bits set.
    for (BYTE& byte : src) byte = static_cast<BYTE>(random() & random());

    // Enlargements write each source pixel onto the destination columns that map back to it.
    std::vector<int> startMap, endMap;
    const std::vector<int> map = ColumnMap(s);
    if (!reducing) {
        const int srcSpan = s.srcX2 - s.srcX1 + 1;
        const int dstSpan = s.dstX2 - s.dstX1 + 1;
        for (int i = 0; i < srcSpan; ++i) {
            startMap.push_back(s.dstX1 + static_cast<int>(int64_t(i) * dstSpan / srcSpan));
            // Each piece ends just before the next one starts, leaving no gap or overlap. With {0,
            // 9, 0, 99}, source column 3 covers 30..39.
            endMap.push_back(s.dstX1 + static_cast<int>(int64_t(i + 1) * dstSpan / srcSpan) - 1);
        }
    }
    for (const Polarity polarity : {Polarity::SetIsForeground, Polarity::ClearIsForeground}) {
        for (const bool invert : {false, true}) {
            const auto foreground = [&](int x) {
                return Bit(src, x) == (polarity == Polarity::SetIsForeground);
            };
            // One byte more than the range touches, so that a write just past it is seen.
            std::vector<BYTE> dst((s.dstX2 >> 3) + 2);
            for (BYTE& byte : dst) byte = static_cast<BYTE>(random());
            std::vector<BYTE> expected = dst;
            for (int x = s.srcX1; x <= s.srcX2; ++x) {
                // Background pixels write nothing; the old destination bit stays, whatever invert
                // says.
                if (!foreground(x)) continue;
                const int from = reducing ? map[x - s.srcX1] : startMap[x - s.srcX1];
                const int to = reducing ? map[x - s.srcX1] : endMap[x - s.srcX1];
                for (int d = from; d <= to; ++d) WriteBit(expected, d, !invert);
            }
            CColumnMergeTable table;
            ASSERT_TRUE(BuildColumnMergeTable(table, s.dstX1, s.dstX2, s.srcX1, s.srcX2, map.data(),
                                              polarity));
            ASSERT_TRUE(ScaleMonoRow(dst.data(), s.dstX1, s.dstX2, s.srcX1, s.srcX2, src.data(),
                                     startMap.data(), endMap.data(), invert, &table, polarity));
            EXPECT_EQ(dst, expected) << (invert ? "inverted " : "")
                                     << (polarity == Polarity::SetIsForeground ? "" : "reversed");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Spans, ColumnMergeTest,
                         testing::Values(Scaling{0, 99, 0, 9}, Scaling{3, 200, 5, 60},
                                         Scaling{7, 8, 1, 1}, Scaling{0, 63, 0, 63},
                                         Scaling{5, 1000, 2, 3}, Scaling{0, 9, 0, 99},
                                         Scaling{3, 12, 9, 40}, Scaling{1, 1, 4, 20}));

TEST(ColumnMergeTable, IndexesEverySourceByteItsColumnsRead) {
    // Twenty source columns onto two: each destination column reads ten.
    std::vector<int> map(20);
    // Columns 0..9 go to 0 and 10..19 to 1.
    for (int x = 0; x < 20; ++x) map[x] = x / 10;
    CColumnMergeTable table;
    ASSERT_TRUE(BuildColumnMergeTable(table, 0, 1, 0, 19, map.data(), Polarity::SetIsForeground));
    ASSERT_EQ(table.GetEntryCount(), 2);
    EXPECT_EQ(table.GetEntry(0).firstByte, 0);
    EXPECT_EQ(table.GetEntry(0).lastByte, 1);
    // Column 0 reads source columns 8 and 9 from byte 1, its top two bits.
    EXPECT_EQ(table.GetEntry(0).lastMask, 0xC0);
    // Column 1 starts at source column 10, bit 2 of byte 1, and ends at 19, bit 3 of byte 2.
    EXPECT_EQ(table.GetEntry(1).firstMask, 0x3F);
    EXPECT_EQ(table.GetEntry(1).lastMask, 0xF0);
    EXPECT_EQ(table.GetFirstByte(), 0);
    EXPECT_EQ(table.GetLastByte(), 2);
    const ColumnMergeByteSlot& second = table.GetByteSlot(1);
    EXPECT_EQ(second.firstColumn, 0);  // the first column that reads it
    // Byte 1 is shared by both destination columns, and its masks stand in column order from
    // firstColumn on: 0xC0 and 0x3F together cover the byte.
    EXPECT_EQ(second.maskCount, 2);
    EXPECT_EQ(second.masks[0], 0xC0);
    EXPECT_EQ(second.masks[1], 0x3F);
}

}  // namespace
}  // namespace qmtrace
