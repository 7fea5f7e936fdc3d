/*
 * Tests a table of bits whose rows are made either together by Create or one at a time by
 * EnsureRow. Create takes the highest x and y, not counts, and a lazy row stays null until it is
 * ensured. Bits fill a byte from the top down.
 */
#include <gmock/gmock.h>

#include "foundation/PagedBitArray.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"

namespace qmtrace {
namespace {

TEST(PagedBitArrayTest, MakesEagerRowsInOneBlock) {
    CPagedBitArray table;
    ASSERT_TRUE(table.Create(9, 4, true, false));
    // The highest x of 9 means ten bits, which take two bytes.
    EXPECT_EQ(table.GetRowBytes(), 2);
    EXPECT_EQ(table.GetRow(1), table.GetRow(0) + 2);
    for (int y = 0; y <= 4; ++y) {
        EXPECT_EQ(table.GetRow(y)[0], 0xFF);
        EXPECT_EQ(table.GetRow(y)[1], 0xFF);
    }
    table.ClearBit(8, 3);
    // Column 8 is the top bit of the second byte, so clearing it turns 0xFF into 0x7F.
    EXPECT_EQ(table.GetRow(3)[1], 0x7F);
    EXPECT_FALSE(table.TestBit(8, 3));
    EXPECT_TRUE(table.EnsureRow(3));
}

TEST(PagedBitArrayTest, MakesLazyRowsOnFirstUse) {
    CPagedBitArray table;
    ASSERT_TRUE(table.Create(99, 9, false, true));
    for (int y = 0; y <= 9; ++y) EXPECT_EQ(table.GetRow(y), nullptr);
    ASSERT_TRUE(table.EnsureRow(7));
    table.SetBit(42, 7);
    BYTE* row = table.GetRow(7);
    ASSERT_TRUE(table.EnsureRow(7));
    EXPECT_EQ(table.GetRow(7), row);
    EXPECT_TRUE(table.TestBit(42, 7));
    // Column 42 is 5 * 8 + 2: byte 5, and 0x80 shifted right by two gives 0x20.
    EXPECT_EQ(row[5], 0x20);
    EXPECT_EQ(table.GetRow(6), nullptr);

    table.Free();
    table.Free();
    ASSERT_TRUE(table.Create(7, 0, false, false));
    EXPECT_EQ(table.GetRow(0)[0], 0);
}

// The sanitizers see a leak or a double release.
TEST(PagedBitArrayTest, FailsCleanlyWhenMemoryRunsOut) {
    for (const bool lazy : {false, true}) {
        CPagedBitArray table;
        const auto check = [&](bool created) {
            EXPECT_FALSE(created);
            EXPECT_EQ(TakeError(), kTextMemoryException);
        };
        // Each attempt calls Create on the same table, so one that failed halfway must not spoil
        // the next.
        ForEachFailingAllocation(
            [&] { return table.Create(1000, 1000, true, lazy) && table.EnsureRow(500); }, check);
        EXPECT_TRUE(table.TestBit(3, 500));
    }
    CPagedBitArray table;
    EXPECT_FALSE(table.Create(-5, 10, false, false));
    EXPECT_EQ(TakeError(), kTextOutOfMemory);
    EXPECT_FALSE(table.Create(INT32_MAX, INT32_MAX, false, false));
    EXPECT_EQ(TakeError(), kTextMemoryException);
}

}  // namespace
}  // namespace qmtrace
