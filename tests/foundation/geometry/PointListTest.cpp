/*
 * Tests point lists and the rectangle and linear mapping helpers beside them. Lists are checked as
 * closed figures, measured for area, centroid and bounds, joined by dots, and copied under failing
 * allocations. The rectangle and span cases fix two conventions: right and bottom, or last, belong
 * to the area, and the corners of a rectangle may come in swapped order. Functions that refuse
 * their input return false and leave a message, which the tests take at once so that it does not
 * reach the next check.
 */
#include <cstdlib>
#include <random>

#include <gmock/gmock.h>

#include "foundation/geometry/LinearMap.h"
#include "foundation/geometry/PointList.h"
#include "foundation/geometry/Rect.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"

namespace qmtrace {
namespace {

using testing::ElementsAre;

std::vector<CPoint> Points(const CPointList& list) {
    return {list.begin(), list.end()};
}

CPointList List(std::initializer_list<CPoint> points) {
    return CPointList(std::span<const CPoint>(points.begin(), points.size()));
}

TEST(PointListTest, ChecksClosedFigures) {
    struct Case {
        std::vector<CPoint> points;
        const char* message;  // empty for a valid figure
    };
    // A closed figure repeats its first point at the end, so a triangle takes four points and
    // three are too few. The bow tie also has a shoelace sum of 0, but it is reported as twisted,
    // not as lacking an area.
    const Case cases[] = {
        {{{0, 0}, {4, 0}, {0, 0}}, "指定された閉図形の頂点数が、少なすぎます。"},
        {{{0, 0}, {4, 0}, {0, 4}, {1, 1}},
         "指定された閉図形の始点と終点の座標が、一致していません。"},
        {{{0, 0}, {4, 0}, {0, 4}, {0, 0}}, ""},
        {{{0, 0}, {1, 0}, {2, 0}, {0, 0}}, "指定された閉図形に、面積（領域）がありません。"},
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}, ""},
        {{{0, 0}, {10, 10}, {10, 0}, {0, 10}, {0, 0}},
         "指定された閉図形が、ねじれているか、または、重複している辺が、あります。"},
        {{{0, 0}, {0, 0}, {10, 0}, {10, 10}, {0, 0}},
         "指定された閉図形上に、重複している点があります。"},
    };
    for (const Case& test : cases) {
        const CPointList list(test.points);
        EXPECT_EQ(list.CheckClosedFigure(), *test.message == 0);
        // For a valid figure nothing is pending and the text taken is empty, which also shows that
        // no stray error was left.
        EXPECT_EQ(TakeError(), test.message);
    }
}

TEST(PointListTest, MeasuresAreaCentroidAndBounds) {
    // The shoelace sum in integers is the model for the area.
    std::mt19937 random(1);
    std::uniform_int_distribution<int> coordinate(-1000, 1000);
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<CPoint> points(6);
        // Random corners often make sides cross. The model still holds, because the area is
        // defined as half the absolute shoelace sum, whatever the shape.
        for (CPoint& p : points) p = {coordinate(random), coordinate(random)};
        points.push_back(points.front());
        int64_t twice = 0;
        for (size_t i = 0; i + 1 < points.size(); ++i) {
            twice +=
                int64_t{points[i].x} * points[i + 1].y - int64_t{points[i].y} * points[i + 1].x;
        }
        double area = -1;
        ASSERT_TRUE(CPointList(points).GetClosedFigureArea(area));
        EXPECT_EQ(area, std::llabs(twice) / 2.0);
    }
    double area = 0;
    EXPECT_FALSE(List({{0, 0}, {1, 0}}).GetClosedFigureArea(area));
    EXPECT_EQ(TakeError(), "閉図形が、閉じていません。");

    // Sums beyond 32 bits.
    CPoint centroid{};
    List({{2'000'000'000, -2'000'000'000}, {2'000'000'000, -2'000'000'001}}).GetCentroid(centroid);
    // The x values add up to 4,000,000,000, too much for 32 bits. The mean y is -2,000,000,000.5,
    // and the half is dropped toward zero.
    EXPECT_EQ(centroid, (CPoint{2'000'000'000, -2'000'000'000}));

    const CPointList list = List({{3, 4}, {-1, 9}, {5, 0}, {2, 2}});
    RECT rect{};
    ASSERT_TRUE(list.GetBoundingRect(rect));
    EXPECT_EQ(rect, (RECT{-1, 0, 5, 9}));
    // Both indices are included, so 2 to 3 covers (5, 0) and (2, 2). A reversed pair and an index
    // past the last point are refused with different messages.
    ASSERT_TRUE(list.GetBoundingRect(rect, 2, 3));
    EXPECT_EQ(rect, (RECT{2, 0, 5, 2}));
    EXPECT_FALSE(list.GetBoundingRect(rect, 3, 2));
    EXPECT_EQ(TakeError(), "領域を計算するのに、インデックスの値の指定に、誤りがあります。");
    EXPECT_FALSE(list.GetBoundingRect(rect, 0, 4));
    EXPECT_EQ(TakeError(), "領域を計算するのに、指定されたインデックスの値が、範囲外です。");
    EXPECT_FALSE(CPointList().GetBoundingRect(rect));
    EXPECT_EQ(TakeError(), "領域を計算するのに、ポリラインの頂点が、ありません。");
}

TEST(PointListTest, ConnectsPointsByDots) {
    CPointList list = List({{0, 0}});
    ASSERT_TRUE(list.AddConnectedPoint({3, 1}));
    // The list already ends at (3, 1), so asking for it again adds nothing.
    ASSERT_TRUE(list.AddConnectedPoint({3, 1}));
    EXPECT_THAT(Points(list), ElementsAre(CPoint{0, 0}, CPoint{1, 0}, CPoint{2, 1}, CPoint{3, 1}));

    CPointList other = List({{9, 9}});
    ASSERT_TRUE(other.Append(list));
    // Append takes over the four points as they are and does not fill the gap between (9, 9) and
    // (0, 0).
    EXPECT_EQ(other.GetSize(), 5);
}

TEST(PointListTest, CopiesListsCompactlyOrSaysWhyNot) {
    CPointListList source;
    CPointList* first = source.AddTail(NewPointList());
    for (int i = 0; i < 7; ++i) ASSERT_TRUE(first->Add({i, -i}));
    first->SetFlags(5);

    CPointListList copy;
    copy.bCompactCopies = true;
    const auto check = [&](bool copied) {
        EXPECT_FALSE(copied);
        EXPECT_EQ(TakeError(), kTextMemoryException);
        // Lists copied before the failure are dropped, so that the next attempt does not add to
        // them.
        copy.DeleteAll();
    };
    EXPECT_GT(ForEachFailingAllocation([&] { return copy.CopyFrom(source); }, check), 0);
    ASSERT_EQ(copy.GetCount(), 1);
    EXPECT_EQ(Points(copy.GetAt(0)), Points(source.GetAt(0)));
    // The compact copy has room for exactly its seven points and none to spare.
    EXPECT_EQ(copy.GetAt(0).GetCapacity(), 7);
    EXPECT_EQ(copy.GetAt(0).GetFlags(), 5);
}

TEST(RectTest, IntersectsChecksAndUnites) {
    EXPECT_TRUE(CheckRectInside({0, 0, 10, 10}, {0, 0, 10, 10}, true));
    EXPECT_FALSE(CheckRectInside({0, 0, 11, 10}, {10, 10, 0, 0}, true));
    EXPECT_EQ(TakeError(), "範囲外です。");
    EXPECT_FALSE(IsRectOverlap({0, 0, 5, 5}, {5, 5, 9, 9}, false));
    // The last argument decides whether rectangles that share only an edge or corner count as
    // overlapping.
    EXPECT_TRUE(IsRectOverlap({0, 0, 5, 5}, {5, 5, 9, 9}, true));
    // With limits at INT32_MAX, adding one to reach an exclusive edge would overflow.
    EXPECT_TRUE(IsRectOverlap({INT32_MAX, 0, 0, INT32_MAX}, {INT32_MAX, 5, 9, 9}, true));

    bool nonEmpty = false;
    RECT overlap{-1, -1, -1, -1};
    // The first rectangle is sorted to (2, 1, 8, 9) before it is cut, and the result comes out in
    // sorted order.
    ASSERT_TRUE(IntersectRectChecked(nonEmpty, overlap, {8, 9, 2, 1}, {5, 0, 20, 4}, false, true));
    EXPECT_TRUE(nonEmpty);
    EXPECT_EQ(overlap, (RECT{5, 1, 8, 4}));

    RECT united{};
    UnionRect(united, {5, 5, 0, 0}, {7, -2, 6, 1});
    EXPECT_EQ(united, (RECT{0, -2, 7, 5}));
    // Both edges count as dots: 5 - 2 + 1 = 4 across and 3 - 1 + 1 = 3 down.
    EXPECT_EQ(GetRectDotSize({5, 1, 2, 3}), (CSize{4, 3}));
    EXPECT_FALSE(CheckPointInRect({0, 0, 4, 4}, {5, 1}));
    EXPECT_EQ(TakeError(), "点が、領域外です。");
    CPoint rounded{};
    RoundToPoint(rounded, -2.5, 2.5);
    // Halves round away from zero on both sides.
    EXPECT_EQ(rounded, (CPoint{-3, 3}));
}

TEST(LinearMapTest, MapsAndClampsOnlyWhenAsked) {
    CLinearMap map;
    // The arguments are two pairs, 10 to 0 and 20 to 100, so 25 continues the line to 150 until
    // clamping holds it at 100.
    ASSERT_TRUE(map.Set(10, 0, 20, 100));
    EXPECT_DOUBLE_EQ(map.Evaluate(25), 150);
    map.bClamp = true;
    EXPECT_DOUBLE_EQ(map.Evaluate(25), 100);
    EXPECT_DOUBLE_EQ(map.Evaluate(5), 0);
    EXPECT_DOUBLE_EQ(map.Evaluate(15), 50);
    // Two equal source positions leave no slope to compute.
    EXPECT_FALSE(map.Set(3, 0, 3, 1));
    EXPECT_EQ(TakeError(), "比例計算が、できません。");
}

TEST(LinearMapTest, FitsSpansIntoTheirLimits) {
    CSpan source{0, 9};
    CSpan target{0, 9};
    bool clipped = false;
    ASSERT_TRUE(FitSpanIntoRange(source, target, {5, 20}, false, false, &clipped));
    // The target loses its first five dots, and the source, at the same scale, loses the same
    // five.
    EXPECT_EQ(target, (CSpan{5, 9}));
    EXPECT_EQ(source, (CSpan{5, 9}));
    EXPECT_TRUE(clipped);

    // Enlarging 0..4 onto 0..19 cut to 0..9 keeps the source dots 0..2, and the last of them
    // reaches the target dot 11.
    source = {0, 4};
    target = {0, 19};
    ASSERT_TRUE(FitSpanIntoRange(source, target, {0, 9}, true, true, &clipped));
    // Five source dots cover twenty target dots, four each. The limit 9 falls into source dot 2,
    // which covers 8 to 11, so keeping that dot whole carries the target past the limit.
    EXPECT_EQ(source, (CSpan{0, 2}));
    EXPECT_EQ(target.first, 0);
    EXPECT_EQ(target.last, 11);

    CSpan unchanged{3, 4};
    EXPECT_FALSE(FitSpanIntoRange(unchanged, target = {30, 40}, {0, 9}, true, false));
    EXPECT_EQ(TakeError(), "範囲外の領域を、範囲内に置き換えることはできません。");
    // When the target lies wholly outside its limits the call fails and leaves the source span
    // untouched.
    EXPECT_EQ(unchanged, (CSpan{3, 4}));

    RECT sourceRect{0, 0, 9, 9};
    RECT targetRect{-5, 0, 4, 9};
    ASSERT_TRUE(
        FitRegionIntoRange(sourceRect, targetRect, {0, 0, 100, 100}, true, false, &clipped));
    EXPECT_EQ(targetRect, (RECT{0, 0, 4, 9}));
    // Five columns are cut off on the left of the target, so the source starts at 5; the rows fit
    // and stay as they were.
    EXPECT_EQ(sourceRect, (RECT{5, 0, 9, 9}));
}

}  // namespace
}  // namespace qmtrace
