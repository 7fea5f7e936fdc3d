/*
 * Checks a list that files records under numbered buckets and walks them by index, with optional
 * sorting by key and dropping of duplicates. The list holds the position of the walk itself: a
 * Start call picks the range, and Next is then called until it gives kNone.
 */
#include <vector>

#include <gmock/gmock.h>

#include "rasterops/regionscan/BucketList.h"

namespace qmtrace {
namespace {

using testing::ElementsAre;

// Only x is the sort key, so y tells records with equal keys apart, while equality compares both.
struct Cell {
    int32_t x;
    int32_t y;
    int32_t Key() const { return x; }
    bool operator==(const Cell&) const = default;
};

std::vector<int> Walk(CBucketList<Cell>& list, int bucket) {
    std::vector<int> ys;
    list.StartBucket(bucket);
    for (int i = list.Next(); i != CBucketList<Cell>::kNone; i = list.Next())
        ys.push_back(list.At(i).y);
    return ys;
}

TEST(BucketListTest, SortedBucketsKeepEqualKeysInArrivalOrderAndDropDuplicates) {
    CBucketList<Cell> list;
    ASSERT_TRUE(list.Create(2, kBucketSorted | kBucketUnique));
    for (const Cell cell : {Cell{3, 1}, Cell{1, 2}, Cell{3, 1}, Cell{3, 3}, Cell{2, 4}, Cell{9, 5}})
        ASSERT_TRUE(list.Insert(1, cell));
    // The second {3, 1} is dropped as a duplicate, and {3, 3} stays behind {3, 1} because it came
    // later.
    EXPECT_THAT(Walk(list, 1), ElementsAre(2, 4, 1, 3, 5));
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_TRUE(list.IsEmpty(0));

    ASSERT_TRUE(list.InsertBefore(0, CBucketList<Cell>::kNone, {7, 6}));
    // The given position decides, not the key: 8 goes ahead of 7 although the buckets are sorted.
    ASSERT_TRUE(list.InsertBefore(0, list.GetHead(0), {8, 7}));
    list.StartAll();
    std::vector<int> all;
    for (int i = list.Next(); i != CBucketList<Cell>::kNone; i = list.Next())
        all.push_back(list.At(i).y);
    EXPECT_THAT(all, ElementsAre(7, 6, 2, 4, 1, 3, 5));
}

TEST(BucketListTest, AMatchingWalkGivesTheEqualRecordsOfItsBucket) {
    CBucketList<Cell> list;
    ASSERT_TRUE(list.Create(2, 0));
    for (const Cell cell : {Cell{1, 1}, Cell{2, 2}, Cell{1, 1}, Cell{1, 3}})
        ASSERT_TRUE(list.Insert(0, cell));
    ASSERT_TRUE(list.Insert(1, {1, 1}));
    list.StartMatching(0, {1, 1});
    EXPECT_EQ(list.Next(), 0);
    // Indices follow arrival: {1, 3} shares the key but is not equal, and index 4 lies in bucket
    // 1.
    EXPECT_EQ(list.Next(), 2);
    EXPECT_EQ(list.Next(), CBucketList<Cell>::kNone);
}

TEST(BucketListTest, WalkingEmptyBucketsEndsAtOnce) {
    CBucketList<Cell> list;
    ASSERT_TRUE(list.Create(5, 0));
    list.StartAll();
    EXPECT_EQ(list.Next(), CBucketList<Cell>::kNone);
    ASSERT_TRUE(list.Insert(4, {1, 1}));
    list.Reset();
    list.StartAll();
    EXPECT_EQ(list.Next(), CBucketList<Cell>::kNone);
}

}  // namespace
}  // namespace qmtrace
