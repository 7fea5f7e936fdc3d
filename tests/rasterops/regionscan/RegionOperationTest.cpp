/*
 * Checks how a region operation breaks outlines into spans and hands them to the virtual methods
 * BeginLine, Span and EndLine. A recording subclass writes the calls down, so the tests can check
 * coordinates, order and framing together. Fixed figures pin the options, clip, offsets, passes
 * and step, while random rectangles and stars are checked against a second outline or a geometric
 * test of single pixels. Run returns false when a span is refused, an outline is not closed or an
 * allocation fails. The last test makes sure that a failed allocation leaves no span handed out.
 */
#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>

#include "rasterops/regionscan/RegionOperation.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

using testing::ElementsAre;

// Writes down every call, in order: "B y" for BeginLine, "E" for EndLine, "x1,y1-x2,y2" for Span.
class RecordingOperation : public CRegionOperation {
public:
    bool BeginLine(int line, void*) override {
        calls.push_back("B " + std::to_string(line));
        return true;
    }
    bool EndLine() override {
        calls.push_back("E");
        return true;
    }
    bool Span(int x1, int y1, int x2, int y2) override {
        calls.push_back(std::to_string(x1) + "," + std::to_string(y1) + "-" + std::to_string(x2) +
                        "," + std::to_string(y2));
        spans.push_back({x1, y1, x2, y2});
        // A negative stopAfter accepts all spans. Otherwise the span that reaches the number is
        // refused, but it has been recorded by then: with 3, the third span is in the list and
        // returns false.
        return stopAfter < 0 || static_cast<int>(spans.size()) < stopAfter;
    }

    std::vector<std::string> calls;
    // The spans again as numbers, with both ends inclusive, for tests that compute with them.
    std::vector<RECT> spans;
    int stopAfter = -1;
};

CRegionPolygon Outline(std::initializer_list<POINT> points) {
    return CRegionPolygon(std::span<const POINT>(points.begin(), points.size()));
}

TEST(RegionOperationTest, ARectangleComesOutRowByRowInItsFrames) {
    RecordingOperation operation;
    // The border belongs to the figure: corners at 0 and 4 give five columns, and rows 0 to 3 give
    // four rows.
    ASSERT_TRUE(operation.Run(Outline({{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}}), 39));
    EXPECT_THAT(operation.calls, ElementsAre("B 0", "0,0-4,0", "E", "B 1", "0,1-4,1", "E", "B 2",
                                             "0,2-4,2", "E", "B 3", "0,3-4,3", "E"));
}

TEST(RegionOperationTest, FullCoverageSharesAShallowEdgeBetweenRows) {
    const CRegionPolygon rightEdge = Outline({{-10, 0}, {0, 0}, {6, 1}, {-10, 1}, {-10, 0}});
    const CRegionPolygon leftEdge = Outline({{0, 0}, {20, 0}, {20, 1}, {6, 1}, {0, 0}});
    // The slanted edge runs six columns between rows 0 and 1. With 0x06 the rows share it, so row
    // 0 reaches 2 and, for the left edge, row 1 starts at 3. With 0x04 alone the spans end at the
    // corners, 0 and 6.
    for (const auto& [options, right, left] :
         {std::tuple{0x06u, "-10,0-2,0", "3,1-20,1"}, std::tuple{0x04u, "-10,0-0,0", "6,1-20,1"}}) {
        RecordingOperation a;
        ASSERT_TRUE(a.Run(rightEdge, options));
        EXPECT_THAT(a.calls, ElementsAre("B 0", right, "E", "B 1", "-10,1-6,1", "E"));
        RecordingOperation b;
        ASSERT_TRUE(b.Run(leftEdge, options));
        EXPECT_THAT(b.calls, ElementsAre("B 0", "0,0-20,0", "E", "B 1", left, "E"));
    }
}

TEST(RegionOperationTest, OverlapsFollowTheEvenOddRuleAndTouchingSpansMerge) {
    const CRegionPolygon two = Outline({{0, 0},
                                        {10, 0},
                                        {10, 10},
                                        {0, 10},
                                        {0, 0},
                                        {kOutlineSeparator, 0},
                                        {5, 5},
                                        {15, 5},
                                        {15, 15},
                                        {5, 15},
                                        {5, 5}});
    RecordingOperation operation;
    ASSERT_TRUE(operation.Run(two, 39));
    std::vector<std::string> row7;
    std::vector<std::string> row12;
    for (const RECT& s : operation.spans) {
        const std::string text = std::to_string(s.left) + "-" + std::to_string(s.right);
        if (s.top == 7) row7.push_back(text);
        if (s.top == 12) row12.push_back(text);
    }
    // Row 7 lies in both squares, at 0 to 10 and 5 to 15. The overlap from 6 to 9 is counted twice
    // and drops out, while the edges at 5 and 10 stay. Row 12 meets the second square alone.
    EXPECT_THAT(row7, ElementsAre("0-5", "10-15"));
    EXPECT_THAT(row12, ElementsAre("5-15"));

    // Two squares side by side: their rows merge into one span.
    RecordingOperation touching;
    // The squares end at column 3 and begin at column 4, so no pixel lies between them. The
    // separator is known by its x; here its y holds the same value, elsewhere it is 0.
    ASSERT_TRUE(touching.Run(Outline({{0, 0},
                                      {3, 0},
                                      {3, 2},
                                      {0, 2},
                                      {0, 0},
                                      {kOutlineSeparator, kOutlineSeparator},
                                      {4, 0},
                                      {8, 0},
                                      {8, 2},
                                      {4, 2},
                                      {4, 0}}),
                             39));
    EXPECT_THAT(touching.calls,
                ElementsAre("B 0", "0,0-8,0", "E", "B 1", "0,1-8,1", "E", "B 2", "0,2-8,2", "E"));
}

TEST(RegionOperationTest, WithoutLineOrderSpansComeBandByBandAndColumnsRunAlongY) {
    const CRegionPolygon rectangle = Outline({{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}});
    RecordingOperation rows;
    ASSERT_TRUE(rows.Run(rectangle, 3));
    // The band's rows, then the flat top and bottom edges as extra spans.
    EXPECT_THAT(rows.calls,
                ElementsAre("0,0-4,0", "0,1-4,1", "0,2-4,2", "0,3-4,3", "0,0-4,0", "0,3-4,3"));
    RecordingOperation columns;
    // The options are those above with 0x08 added, which swaps the axes. Columns 0 to 4 come
    // first, each over rows 0 to 3, and then the flat left and right edges as extra spans.
    ASSERT_TRUE(columns.Run(rectangle, 11));
    EXPECT_THAT(columns.calls, ElementsAre("0,0-0,3", "1,0-1,3", "2,0-2,3", "3,0-3,3", "4,0-4,3",
                                           "0,0-0,3", "4,0-4,3"));
}

TEST(RegionOperationTest, FlatOutlinesNeedNoFrames) {
    RecordingOperation point;
    point.SetCheckOutlines(false);
    ASSERT_TRUE(point.Run(Outline({{7, 3}}), 3));
    // With options 3 the point comes twice, like the flat edges of the rectangle above. With 39,
    // below, each line comes once.
    EXPECT_THAT(point.calls, ElementsAre("7,3-7,3", "7,3-7,3"));

    RecordingOperation lines;
    lines.SetCheckOutlines(false);
    ASSERT_TRUE(lines.Run(
        Outline({{2, 5}, {9, 5}, {2, 5}, {kOutlineSeparator, 0}, {1, 8}, {3, 8}, {1, 8}}), 39));
    // No "B" or "E" appears although options 39 otherwise frame the rows, so a derived class must
    // not count on BeginLine before a Span from flat outlines.
    EXPECT_THAT(lines.calls, ElementsAre("2,5-9,5", "1,8-3,8"));
}

TEST(RegionOperationTest, NothingOrOutsideTheClipGivesNoSpans) {
    RecordingOperation empty;
    EXPECT_TRUE(empty.Run(CRegionPolygon(), 39));
    EXPECT_TRUE(empty.Run(Outline({{kOutlineSeparator, 0}, {kOutlineSeparator, 0}}), 39));
    EXPECT_TRUE(
        empty.Run(Outline({{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}}), 39, 1, 0, 0, 10, 10, 20, 20));
    // Three ways to draw nothing: no points, separators alone, and a clip from 10 to 20 that
    // misses the figure. Run succeeds in each case and does not even open a row.
    EXPECT_TRUE(empty.calls.empty());
}

TEST(RegionOperationTest, TheClipCutsSpansAndRows) {
    RecordingOperation operation;
    // After the options come the step, the offsets of the left and right ends, and the clip as x1,
    // y1, x2, y2. Here columns below 3 and rows above 8 are cut away, and rows 0 to 7 are not
    // opened at all.
    ASSERT_TRUE(operation.Run(Outline({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}), 39, 1, 0, 0, 3,
                              8, 20, 20));
    EXPECT_THAT(operation.calls, ElementsAre("B 8", "3,8-10,8", "E", "B 9", "3,9-10,9", "E", "B 10",
                                             "3,10-10,10", "E"));
}

// Lines four thousand million apart: their difference does not fit 32 bits.
TEST(RegionOperationTest, AnOutlineTallerThanThirtyTwoBitsKeepsItsChains) {
    const CRegionPolygon triangle = Outline(
        {{0, -2'000'000'000}, {1000, 2'000'000'000}, {-1000, 2'000'000'000}, {0, -2'000'000'000}});
    for (const UINT options : {3u, 39u}) {
        RecordingOperation operation;
        ASSERT_TRUE(operation.Run(triangle, options, 1, 0, 0, -5000, -2, 5000, 2));
        ASSERT_EQ(operation.spans.size(), 5u) << options;
        // Row 0 is halfway down, where the sides stand at half of 1000 to either side. One row
        // changes them by 1000 / 4,000,000,000 of a pixel, so the five rows look the same.
        for (int y = -2; y <= 2; ++y) EXPECT_EQ(operation.spans[y + 2], (RECT{-500, y, 500, y}));
    }
}

TEST(RegionOperationTest, OffsetsAndPassesShapeTheHandedSpans) {
    RecordingOperation operation;
    operation.SetPassCount(2);
    // The offsets -1 and 1 widen 0 to 2 into -1 to 3. Two passes hand out each row twice before
    // the next one, and each pass has its own BeginLine and EndLine.
    ASSERT_TRUE(operation.Run(Outline({{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}}), 39, 1, -1, 1,
                              kRegionClipLow, kRegionClipLow, kRegionClipHigh, kRegionClipHigh));
    EXPECT_THAT(operation.calls, ElementsAre("B 0", "-1,0-3,0", "E", "B 0", "-1,0-3,0", "E", "B 1",
                                             "-1,1-3,1", "E", "B 1", "-1,1-3,1", "E"));
}

// A rectangle of five points takes a path of its own; the same rectangle with one more point on
// its top side goes the whole way. Both must hand out the same, clipped, offset and repeated.
TEST(RegionOperationTest, ARectangleOfFivePointsScansAsItsOutlineWithAnotherPoint) {
    std::mt19937 random(21);
    const auto at = [&](int lo, int hi) {
        // The numbers of mt19937 are fixed by the standard, and the remainder is used in place of
        // a library distribution, so a trial number names the same figure everywhere. The caller
        // must keep hi at or above lo, or the divisor could become zero.
        return lo + static_cast<int>(random() % static_cast<unsigned>(hi - lo + 1));
    };
    for (int trial = 0; trial < 200; ++trial) {
        const int x1 = at(-5, 10), y1 = at(-5, 10);
        // A width of at least 2 leaves room for a middle point strictly between the corners: for a
        // width of 2 it is x1 + 1. It also keeps a span of one pixel when both ends are drawn in
        // by one.
        const int x2 = x1 + at(2, 12), y2 = y1 + at(1, 12);
        const int middle = x1 + at(1, x2 - x1 - 1);
        const bool clockwise = trial % 2 == 0;
        const CRegionPolygon rectangle =
            clockwise ? Outline({{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}})
                      : Outline({{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {x1, y1}});
        // The extra point lies on the top side in both directions of travel, so the figure is
        // unchanged and just the number of points differs.
        const CRegionPolygon sixPoints =
            clockwise ? Outline({{x1, y1}, {middle, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}})
                      : Outline({{x1, y1}, {x1, y2}, {x2, y2}, {x2, y1}, {middle, y1}, {x1, y1}});
        // The clip may cut the rectangle, hold it or miss it. When it misses, the two scans must
        // agree on that too.
        const int clipX1 = at(-8, 8), clipY1 = at(-8, 8);
        const int clipX2 = clipX1 + at(0, 14), clipY2 = clipY1 + at(0, 14);
        const int low = at(-1, 1), high = at(-1, 1), passes = at(1, 2);
        // The second value drops 0x02, the bit that shares shallow edges between rows. A rectangle
        // has upright and flat sides alone, but both paths must still agree.
        for (const UINT options : {39u, 37u}) {
            RecordingOperation direct;
            RecordingOperation general;
            direct.SetPassCount(passes);
            general.SetPassCount(passes);
            ASSERT_TRUE(
                direct.Run(rectangle, options, 1, low, high, clipX1, clipY1, clipX2, clipY2));
            ASSERT_TRUE(
                general.Run(sixPoints, options, 1, low, high, clipX1, clipY1, clipX2, clipY2));
            EXPECT_EQ(direct.calls, general.calls) << "trial " << trial << " options " << options;
        }
    }
}

TEST(RegionOperationTest, ARefusedSpanStopsAtOnce) {
    RecordingOperation operation;
    operation.stopAfter = 3;
    EXPECT_FALSE(operation.Run(Outline({{0, 0}, {4, 0}, {4, 9}, {0, 9}, {0, 0}}), 39));
    EXPECT_EQ(operation.spans.size(), 3u);
    // The refused span is the last call: EndLine does not follow, so a derived class cannot rely
    // on it for tidying up after it has refused.
    EXPECT_EQ(operation.calls.back(), "0,2-4,2");
}

TEST(RegionOperationTest, RefusesAnOutlineThatIsNotAClosedFigure) {
    RecordingOperation operation;
    // The last point does not repeat the first. The refusal leaves an error record and comes
    // before any row is opened.
    EXPECT_FALSE(operation.Run(Outline({{0, 0}, {4, 0}, {4, 3}, {0, 3}}), 39));
    EXPECT_FALSE(TakeError().empty());
    EXPECT_TRUE(operation.calls.empty());
}

TEST(RegionOperationTest, RowHullFillsConcaveRowsFromEndToEnd) {
    // A U shape: rows 3 to 8 have two crossings pairs, filled as one.
    const CRegionPolygon u =
        Outline({{0, 0}, {3, 0}, {3, 6}, {7, 6}, {7, 0}, {10, 0}, {10, 9}, {0, 9}, {0, 0}});
    RecordingOperation operation;
    // These are the options 39 with 0x40 added. Row 4 meets the arms at 0 to 3 and 7 to 10 and
    // comes out as the one span 0 to 10.
    ASSERT_TRUE(operation.Run(u, 103));
    ASSERT_EQ(operation.spans.size(), 10u);
    for (int y = 0; y <= 9; ++y) EXPECT_EQ(operation.spans[y], (RECT{0, y, 10, y}));
    EXPECT_THAT(std::vector(operation.calls.begin(), operation.calls.begin() + 3),
                ElementsAre("B 0", "0,0-10,0", "E"));
}

// The signed distance of a pixel centre from a polygon's edges, and whether it lies inside.
struct PixelPlace {
    bool inside;
    double distance;
};

// Counts the edges crossed to the right of the point, where an odd number means inside, and keeps
// the distance to the nearest edge. The polygon must repeat its first point at the end, because
// edges are taken between neighbours in the list.
PixelPlace Place(const std::vector<POINT>& polygon, double x, double y) {
    bool inside = false;
    double distance = 1e9;
    for (size_t i = 0; i + 1 < polygon.size(); ++i) {
        const POINT a = polygon[i];
        const POINT b = polygon[i + 1];
        // A corner exactly at height y counts as not above it, so two edges that pass through it
        // are counted as one crossing. Flat edges fail this test, which also keeps b.y - a.y from
        // being zero in the division.
        if ((a.y > y) != (b.y > y) &&
            x < a.x + (y - a.y) * static_cast<double>(b.x - a.x) / (b.y - a.y))
            inside = !inside;
        distance = std::min(distance, DistanceToSegment(x, y, a.x, a.y, b.x, b.y));
    }
    return {inside, distance};
}

// A star around a centre: simple, often concave.
std::vector<POINT> RandomStar(std::mt19937& random, int corners, double radius) {
    std::uniform_real_distribution<double> scale(0.3, 1.0);
    std::vector<POINT> star;
    for (int i = 0; i < corners; ++i) {
        // The corners stand at equal angles in rising order and differ in distance alone, from 0.3
        // to 1.0 of the radius, so the outline goes round the centre (50, 40) once.
        const double angle = 2 * 3.141592653589793 * i / corners;
        const double r = radius * scale(random);
        star.push_back({static_cast<int>(std::lround(50 + r * std::cos(angle))),
                        static_cast<int>(std::lround(40 + r * std::sin(angle)))});
    }
    // Closes the outline, as the scan and Place both need.
    star.push_back(star.front());
    return star;
}

TEST(RegionOperationTest, SimplePolygonsCoverTheirInteriorAndStayNearIt) {
    std::mt19937 random(11);
    for (int trial = 0; trial < 60; ++trial) {
        // Between 5 and 13 corners and a radius from 30 to 40. One trial in three is scanned with
        // a small clip that cuts into the star.
        const std::vector<POINT> star = RandomStar(random, 5 + trial % 9, 30 + trial % 11);
        const RECT clip =
            trial % 3 ? RECT{kRegionClipLow, kRegionClipLow, kRegionClipHigh, kRegionClipHigh}
                      : RECT{35, 28, 70, 60};
        RecordingOperation operation;
        operation.SetCheckOutlines(false);
        ASSERT_TRUE(operation.Run(CRegionPolygon(star), 39, 1, 0, 0, clip.left, clip.top,
                                  clip.right, clip.bottom));
        std::set<std::pair<int, int>> covered;
        int previousRow = INT_MIN;
        for (const RECT& s : operation.spans) {
            ASSERT_EQ(s.top, s.bottom);
            ASSERT_LE(s.left, s.right);
            // Rows may repeat, since a concave star has several spans in a row, but they must not
            // go back.
            ASSERT_GE(s.top, previousRow);
            previousRow = s.top;
            for (int x = s.left; x <= s.right; ++x) {
                // The insertion fails when a pixel was covered before, so overlapping spans show
                // up here.
                ASSERT_TRUE(covered.insert({x, s.top}).second) << "twice: " << x << "," << s.top;
                ASSERT_TRUE(x >= clip.left && x <= clip.right && s.top >= clip.top &&
                            s.top <= clip.bottom);
                const PixelPlace place = Place(star, x, s.top);
                // Pixels along an edge may lie just outside the exact figure; more than one pixel
                // away is an error.
                ASSERT_TRUE(place.inside || place.distance <= 1.0)
                    << "trial " << trial << " outside: " << x << "," << s.top;
            }
        }
        // With the centre at (50, 40) and a radius of at most 40, the star lies within these
        // bounds, so no interior pixel escapes the check.
        for (int y = std::max(0, clip.top); y <= std::min(100, clip.bottom); ++y) {
            for (int x = std::max(0, clip.left); x <= std::min(120, clip.right); ++x) {
                const PixelPlace place = Place(star, x, y);
                // Pixels outside and off the edge may be covered or not. Those inside, or on an
                // edge up to rounding, must be covered.
                if (!place.inside && place.distance > 1e-9) continue;
                ASSERT_TRUE(covered.count({x, y}))
                    << "trial " << trial << " missed: " << x << "," << y;
            }
        }
    }
}

TEST(RegionOperationTest, ColumnsAreTheRowsOfTheTransposedOutline) {
    std::mt19937 random(5);
    for (int trial = 0; trial < 30; ++trial) {
        const std::vector<POINT> star = RandomStar(random, 6 + trial % 7, 25 + trial % 13);
        std::vector<POINT> transposed;
        transposed.reserve(star.size());
        // Swapping x and y turns the columns of the star into the rows of the copy.
        for (const POINT p : star) transposed.push_back({p.y, p.x});
        RecordingOperation columns;
        RecordingOperation rows;
        columns.SetCheckOutlines(false);
        rows.SetCheckOutlines(false);
        ASSERT_TRUE(columns.Run(CRegionPolygon(star), 11));
        ASSERT_TRUE(rows.Run(CRegionPolygon(transposed), 3));
        std::vector<std::tuple<int, int, int>> fromColumns;
        std::vector<std::tuple<int, int, int>> fromRows;
        for (const RECT& s : columns.spans) {
            ASSERT_EQ(s.left, s.right);
            // Both lists are brought into the form line, start, end, so that a column and its
            // matching row compare equal. They are sorted because the comparison is about the
            // pixels covered and not about the order of the calls.
            fromColumns.emplace_back(s.left, s.top, s.bottom);
        }
        for (const RECT& s : rows.spans) fromRows.emplace_back(s.top, s.left, s.right);
        std::sort(fromColumns.begin(), fromColumns.end());
        std::sort(fromRows.begin(), fromRows.end());
        EXPECT_EQ(fromColumns, fromRows) << "trial " << trial;
    }
}

TEST(RegionOperationTest, AStepScansEveryOtherLineOfItsGrid) {
    const CRegionPolygon rectangle = Outline({{0, 1}, {3, 1}, {3, 6}, {0, 6}, {0, 1}});
    RecordingOperation fromZero;
    // The rectangle covers rows 1 to 6. The lines are counted from 0, so a step of 2 takes 2, 4
    // and 6 and passes over the figure's first row.
    ASSERT_TRUE(fromZero.Run(rectangle, 39, 2, 0, 0, kRegionClipLow, kRegionClipLow,
                             kRegionClipHigh, kRegionClipHigh));
    EXPECT_THAT(fromZero.calls,
                ElementsAre("B 2", "0,2-3,2", "E", "B 4", "0,4-3,4", "E", "B 6", "0,6-3,6", "E"));
    RecordingOperation fromFirst;
    // With kRegionStepFromFirst the count starts at the figure's first row and takes 1, 3 and 5.
    ASSERT_TRUE(fromFirst.Run(rectangle, 39 | kRegionStepFromFirst, 2, 0, 0, kRegionClipLow,
                              kRegionClipLow, kRegionClipHigh, kRegionClipHigh));
    EXPECT_THAT(fromFirst.calls,
                ElementsAre("B 1", "0,1-3,1", "E", "B 3", "0,3-3,3", "E", "B 5", "0,5-3,5", "E"));
}

// Counts spans without allocating, so that only the scan's own allocations fail.
class CountingOperation : public CRegionOperation {
public:
    // Takes a span as one row high and ignores its y values, which holds for the options 39 used
    // below.
    bool Span(int x1, int, int x2, int) override {
        pixels += x2 - x1 + 1;
        return true;
    }
    int64_t pixels = 0;
};

// A comb with its teeth down: the rows of the teeth hold more spans than the rows above them.
CRegionPolygon Comb(int teeth) {
    CRegionPolygon comb;
    // Tooth i covers columns 4i to 4i + 2, and a gap two columns wide parts it from the next. For
    // 9 teeth the last one covers 32 to 34, so right is 34.
    const int right = 4 * teeth - 2;
    for (const POINT p : {POINT{0, 0}, POINT{right, 0}, POINT{right, 10}}) comb.AddPoint(p.x, p.y);
    // Goes back along the lower side from right to left and cuts the gap to the left of tooth i,
    // from row 10 up to row 3 and down again. Tooth 0 needs no cut; the two points after the loop
    // close it.
    for (int i = teeth - 1; i > 0; --i) {
        for (const POINT p :
             {POINT{4 * i, 10}, POINT{4 * i, 3}, POINT{4 * i - 2, 3}, POINT{4 * i - 2, 10}})
            comb.AddPoint(p.x, p.y);
    }
    comb.AddPoint(0, 10);
    comb.AddPoint(0, 0);
    return comb;
}

TEST(RegionOperationTest, AFailedAllocationFailsTheRunBeforeAnySpan) {
    const CRegionPolygon outlines = Outline({{0, 0},
                                             {40, 0},
                                             {40, 30},
                                             {0, 30},
                                             {0, 0},
                                             {kOutlineSeparator, 0},
                                             {10, 5},
                                             {30, 5},
                                             {20, 25},
                                             {10, 5}});
    for (const CRegionPolygon& outline : {outlines, Comb(9)}) {
        CountingOperation whole;
        // The undisturbed run gives the pixel count that a run must reach if it succeeds in spite
        // of a failed allocation.
        ASSERT_TRUE(whole.Run(outline, 39));
        struct Outcome {
            bool ran;
            bool recorded;
            int64_t pixels;
        };
        const auto runs = ForEachFailingAllocation(
            [&] {
                CountingOperation operation;
                const bool ran = operation.Run(outline, 39);
                return Outcome{ran, IsErrorPending(), operation.pixels};
            },
            [&](const Outcome& outcome) {
                // A sort that cannot have its buffer sorts in place.
                if (outcome.ran) {
                    EXPECT_FALSE(outcome.recorded);
                    EXPECT_EQ(outcome.pixels, whole.pixels);
                } else {
                    EXPECT_TRUE(outcome.recorded);
                    // No span may go out before the allocations that can fail the run are done, or
                    // a derived class would be left with half a figure.
                    EXPECT_EQ(outcome.pixels, 0);
                }
                // Clears the record, so that the next run is judged by its own.
                ResetError();
            });
        EXPECT_GT(runs, 5);
    }
}

}  // namespace
}  // namespace qmtrace
