/*
 * Pins down how the array grows and what both containers hold after memory runs out. The
 * allocation tests run an operation under failing allocations and hand its result to a check
 * lambda, which takes the pending error and inspects what is left.
 */
#include <set>

#include <gmock/gmock.h>

#include "foundation/ArrayEx.h"
#include "foundation/ObListEx.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"

namespace qmtrace {
namespace {

TEST(ArrayExTest, GrowsInSmallStepsAndStartsAgainWhenEmptied) {
    CPointArray points;
    std::set<int> capacities;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(points.Add({i, 1}));
        capacities.insert(points.GetCapacity());
    }
    // The first add makes room for one element; a full array then gains four, at the 2nd, 6th and
    // 10th add.
    EXPECT_THAT(capacities, testing::ElementsAre(1, 5, 9, 13));
    EXPECT_EQ(points.GetLastIndex(), 9);
    EXPECT_EQ(std::span<const POINT>(points).size(), 10u);

    ASSERT_TRUE(points.SetSize(0));
    EXPECT_EQ(points.GetCapacity(), 0);
    ASSERT_TRUE(points.SetSize(2));
    EXPECT_EQ(points.Last(), (POINT{0, 0}));
}

TEST(ArrayExTest, AFailedAddLeavesTheArrayAsItWas) {
    CArrayEx<int> values{7};
    const auto check = [&](bool added) {
        EXPECT_FALSE(added);
        EXPECT_EQ(TakeError(), kTextMemoryException);
        EXPECT_EQ(values.GetSize(), 1);
    };
    // The value added is itself an element of the array, so growth must not lose it before it is
    // stored.
    EXPECT_EQ(ForEachFailingAllocation([&] { return values.Add(values[0]); }, check), 1);
    EXPECT_EQ(values.Last(), 7);
}

TEST(ObListExTest, CopiesItsObjectsOrSaysWhyNot) {
    CObListEx<int> source;
    for (const int value : {1, 2, 3}) ASSERT_TRUE(source.AddTail(NewObject<int>(value)));

    CObListEx<int> copy;
    const auto check = [&](bool copied) {
        EXPECT_FALSE(copied);
        EXPECT_EQ(TakeError(), kTextMemoryException);
        // A failed copy may leave some objects behind, and the next attempt has to start from an
        // empty list.
        copy = {};
    };
    EXPECT_GT(ForEachFailingAllocation([&] { return copy.CopyFrom(source); }, check), 0);
    ASSERT_EQ(copy.GetCount(), 3);
    EXPECT_EQ(copy.GetAt(2), 3);
    EXPECT_NE(&copy.GetAt(2), &source.GetAt(2));
}

}  // namespace
}  // namespace qmtrace
