/*
 * Checks the rules of the memory blocks: when an allocation is refused, what a resize may change,
 * how reserving rounds up, and who frees the buffer. The pending error takes part in two of these,
 * since it makes Alloc refuse and makes a Release::OnError block free its buffer.
 */
#include <gmock/gmock.h>

#include "foundation/MemoryBlock.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"

namespace qmtrace {
namespace {

TEST(MemoryBlockTest, RefusesSilentlyWhileAnErrorIsPending) {
    CNewMemoryBlock<int> block;
    ReportError("first");
    EXPECT_FALSE(block.Alloc(4));
    EXPECT_EQ(TakeError(), "first");
}

TEST(MemoryBlockTest, RefusesImpossibleSizesAndTypes) {
    // Half of INT64_MAX is a valid count, but multiplied by the size of an int it no longer fits
    // in 64 bits.
    for (const int64_t count : {int64_t{-1}, INT64_MAX / 2}) {
        EXPECT_FALSE(CNewMemoryBlock<int>().Alloc(count));
        EXPECT_EQ(TakeError(), "メモリが、足りません。");
    }
    EXPECT_FALSE(CMemoryBlock<int>(MemoryType{3}).Alloc(1));
    EXPECT_EQ(TakeError(), "使用されていないメモリタイプです。");
}

TEST(MemoryBlockTest, AFailedResizeKeepsTheContents) {
    CMallocMemoryBlock<int> block;
    ASSERT_TRUE(block.Alloc(2, Fill::Zero));
    block[1] = 7;
    const auto check = [&](bool resized) {
        EXPECT_FALSE(resized);
        EXPECT_EQ(TakeError(), kTextOutOfMemory);
        EXPECT_THAT(block.Span(), testing::SizeIs(2));
    };
    EXPECT_EQ(ForEachFailingAllocation([&] { return block.ReAlloc(100); }, check), 1);
    EXPECT_EQ(block[1], 7);

    CNewMemoryBlock<int> fixed;
    ASSERT_TRUE(fixed.Alloc(2));
    EXPECT_FALSE(fixed.ReAlloc(3));
    EXPECT_EQ(TakeError(), "new したメモリのサイズを、拡張することはできません。");
}

TEST(MemoryBlockTest, ReservesInWholeStepsAndNeverShrinks) {
    CMallocMemoryBlock<BYTE> block;
    block.SetGrowth(100, 30);
    // Growth starts at 100 and goes on in steps of 30: from 130, a wish for 161 needs two steps,
    // as 160 is one short.
    for (const auto& [wanted, held] : {std::pair{1, 100}, {101, 130}, {161, 190}, {5, 190}}) {
        ASSERT_TRUE(block.Reserve(wanted));
        EXPECT_EQ(block.GetCount(), held);
    }
    EXPECT_FALSE(block.Reserve(-1));
    EXPECT_EQ(TakeError(), "負のサイズへの、メモリの拡張は、できません。");
}

// The sanitizers see the leak or the double release.
TEST(MemoryBlockTest, AHandedOnBufferIsReleasedOnlyAfterAFailure) {
    // The failing case comes last because its error stays pending, and Alloc refuses while one is.
    for (const bool fails : {false, true}) {
        int* handedOn = nullptr;
        {
            CMallocMemoryBlock<int> block(Release::OnError);
            ASSERT_TRUE(block.Alloc(1));
            handedOn = block.GetData();
            if (fails) ReportError("failed");
        }
        // Without a failure the block has let go of the buffer, so the test must free it.
        if (!fails) GuardedFree(handedOn);
    }
}

}  // namespace
}  // namespace qmtrace
