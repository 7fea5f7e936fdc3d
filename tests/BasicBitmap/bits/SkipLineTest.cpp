#include <gtest/gtest.h>

#include "BasicBitmap/bits/SkipLine.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

// The step for a reduction of `reduction` source columns a destination column.
int StepAt(int slot, int argument, int reduction) {
    return GetSkipLineStep(GetSkipLineSlot(slot), argument, 0, 0, 9, 99, 0, 0, 10 * reduction - 1,
                           5);
}

TEST(SkipLineSteps, InterpolateBetweenTheThresholdsOfASlot) {
    EXPECT_EQ(StepAt(1, 1, 4), 1);
    EXPECT_EQ(StepAt(1, 1, 60), 2);
    EXPECT_EQ(StepAt(1, 1, 150), 3);
    EXPECT_EQ(StepAt(1, 1, 1000), 3);
    EXPECT_EQ(StepAt(9, 1, 10), 4);
    for (const int reduction : {1, 3, 10, 1000}) {
        EXPECT_EQ(StepAt(0, 1, reduction), 1);
        EXPECT_EQ(StepAt(9, 0, reduction), 1);  // argument 0 reads every row
    }
    // Only the widths count: 800 columns into 100 is a reduction of 8 whatever the heights.
    EXPECT_EQ(GetSkipLineStep(GetSkipLineSlot(6), 1, 0, 0, 99, 0, 0, 0, 799, 5000), 2);
    EXPECT_EQ(GetSkipLineStep(GetSkipLineSlot(6), 1, 0, 0, 99, 7000, 0, 0, 799, 1), 2);
    EXPECT_EQ(GetSkipLineSlot(10), nullptr);
}

TEST(SkipLineSlots, RefuseBadTables) {
    CSkipLineSlot slot;
    double thresholds[21] = {};
    int skips[21] = {};
    thresholds[20] = -1;
    EXPECT_FALSE(slot.Set(21, thresholds, skips));
    EXPECT_EQ(TakeError(), "Ｙ方向スキップラインの設定する個数が、大きすぎます。");
    EXPECT_FALSE(slot.Set(3, thresholds, skips));
    EXPECT_EQ(TakeError(), "Ｙ方向スキップラインの倍率の最後の値が、－１では、ありません。");
    EXPECT_FALSE(SetSkipLineSlot(10, 1, thresholds + 20, skips));
    EXPECT_EQ(TakeError(), "Ｙ方向スキップラインの設定する数が、大きすぎます。");
    ASSERT_TRUE(slot.Set(1, thresholds + 20, skips));
    EXPECT_EQ(GetSkipLineStep(&slot, 1, 0, 0, 0, 0, 0, 0, 99, 0), 1);
}

}  // namespace
}  // namespace qmtrace
