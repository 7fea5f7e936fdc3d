// Closed figures (kind 2) and outer contours (kind 3) on drawings of known geometry: the room
// round the designated point, the outline round everything, the search past small figures and
// the assembly of the outline into result lines.
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "rasterengine/RasterEngine.h"
#include "rasterengine/TracedPicture.h"
#include "support/Picture.h"

namespace qmtrace {

int FindStraightestPoint(const CPointList& points, int first, int last);

namespace {

// Two rooms side by side, sharing the wall at x = 150, with a stub hanging into the left one.
Picture TwoRooms() {
    Picture picture(280, 180);
    picture.DrawRect(30, 30, 250, 150, 4).DrawLine(150, 30, 150, 150, 4);
    picture.DrawLine(90, 30, 90, 80, 4);
    return picture;
}

TEST(ClosedFigure, TheRoomRoundThePointIsTraced) {
    const Picture picture = TwoRooms();
    for (const bool left : {true, false}) {
        Traced trace(picture, RE_TRACE_KIND_CLOSED_FIGURE);
        ASSERT_TRUE(trace.Run(left ? 60 : 200, 110));
        EXPECT_NEAR(trace.Area(), (left ? 120.0 : 100.0) * 120.0, 400.0);
        for (const CPoint& p : trace.Points()) {
            EXPECT_TRUE(left ? p.x <= 152 : p.x >= 148) << p.x << ", " << p.y;
            EXPECT_TRUE(picture.At(p.x, p.y)) << p.x << ", " << p.y;
        }
    }
}

TEST(ClosedFigure, ARingAroundThePointIsOneClosedLine) {
    Picture picture(200, 200);
    picture.DrawCircle(100, 100, 60, 5);
    Traced trace(picture, RE_TRACE_KIND_CLOSED_FIGURE);
    ASSERT_TRUE(trace.Run(100, 100));
    for (const CPoint& p : trace.Points()) {
        EXPECT_NEAR(std::hypot(p.x - 100.0, p.y - 100.0), 60.0, 2.0);
    }
    EXPECT_NEAR(trace.Area(), 3.14159 * 60 * 60, 600.0);
}

// A ring broken by a short gap is closed across it by both kinds, wherever on the ring the
// trace starts.
TEST(ClosedFigure, ARingBrokenByAShortGapClosesAcrossIt) {
    Picture picture(200, 200);
    picture.DrawArc(100, 100, 60, 4.5, 355.5, 4);
    for (const int kind : {RE_TRACE_KIND_CLOSED_FIGURE, RE_TRACE_KIND_OUTER_CONTOUR}) {
        Traced trace(picture, kind);
        ASSERT_TRUE(trace.Run(kind == RE_TRACE_KIND_CLOSED_FIGURE ? 100 : 40, 100)) << kind;
        EXPECT_NEAR(trace.Area(), 3.14159 * 60 * 60, 900.0) << kind;
        for (const CPoint& p : trace.Points()) {
            EXPECT_NEAR(std::hypot(p.x - 100.0, p.y - 100.0), 60.0, 3.0) << kind;
        }
    }
}

TEST(ClosedFigure, AFigureSmallerThanTheSizeLimitIsPassedOnTheWayDown) {
    Picture picture(200, 200);
    picture.DrawCircle(100, 100, 80, 4).DrawCircle(100, 60, 8, 3);
    Traced trace(picture, RE_TRACE_KIND_CLOSED_FIGURE);
    ASSERT_TRUE(trace.Run(100, 30));
    EXPECT_NEAR(trace.Area(), 3.14159 * 80 * 80, 800.0);
}

TEST(ClosedFigure, APointOnTheFigureOrOutsideEveryFigureFails) {
    const Picture picture = TwoRooms();
    Traced onFigure(picture, RE_TRACE_KIND_CLOSED_FIGURE);
    EXPECT_FALSE(onFigure.Run(30, 100));
    ResetError();
    Traced outside(picture, RE_TRACE_KIND_CLOSED_FIGURE);
    EXPECT_FALSE(outside.Run(10, 10));
    ResetError();
}

TEST(OuterContour, TheOutlineRoundBothRoomsComesFirst) {
    const Picture picture = TwoRooms();
    Traced trace(picture, RE_TRACE_KIND_OUTER_CONTOUR);
    ASSERT_TRUE(trace.Run(250, 100));
    EXPECT_NEAR(trace.Area(), 220.0 * 120.0, 800.0);
    for (const CPoint& p : trace.Points()) {
        const bool onOutside = p.x <= 32 || p.x >= 248 || p.y <= 32 || p.y >= 148;
        EXPECT_TRUE(onOutside) << p.x << ", " << p.y;
    }

    // The second result is the smaller outline.
    Traced second(picture, RE_TRACE_KIND_OUTER_CONTOUR);
    second.para.at_OuterContourIndex = 1;
    ASSERT_TRUE(second.Run(250, 100));
    EXPECT_LT(second.Area(), trace.Area());
    Traced beyond(picture, RE_TRACE_KIND_OUTER_CONTOUR);
    beyond.para.at_OuterContourIndex = 5;
    ASSERT_TRUE(beyond.Run(250, 100));
    EXPECT_NEAR(beyond.Area(), second.Area(), 1.0);
}

TEST(OuterContour, ARingGivesNoWarning) {
    Picture picture(200, 200);
    picture.DrawCircle(100, 100, 60, 5);
    Traced trace(picture, RE_TRACE_KIND_OUTER_CONTOUR);
    ASSERT_TRUE(trace.Run(160, 100));
    EXPECT_FALSE(trace.HasNotice(10));
    EXPECT_NEAR(trace.Area(), 3.14159 * 60 * 60, 600.0);
}

// A ring with four stubs outside: the outer contour runs out and back along every stub and
// round the ring, wherever on the figure it starts. A start at a stub's free end comes back to
// the ring's junction beside its own first segment: only the stub itself closes the outline.
TEST(OuterContour, StubsOutsideARingArePartOfTheOutline) {
    Picture picture(300, 300);
    picture.DrawCircle(150, 150, 80, 4);
    for (const double a : {45.0, 135.0, 225.0, 315.0}) {
        const double c = std::cos(a * 3.14159265 / 180.0);
        const double s = std::sin(a * 3.14159265 / 180.0);
        picture.DrawLine(150 + 80 * c, 150 + 80 * s, 150 + 130 * c, 150 + 130 * s, 4);
    }
    const int tip = static_cast<int>(150 + 128 * std::cos(3.14159265 / 4));
    for (const CPoint start : {CPoint{150, 70}, CPoint{tip, tip}}) {
        Traced trace(picture, RE_TRACE_KIND_OUTER_CONTOUR);
        ASSERT_TRUE(trace.Run(start.x, start.y)) << start.x;
        EXPECT_NEAR(trace.Area(), 3.14159 * 80 * 80, 900.0) << start.x;
        double farthest = 0.0;
        for (const CPoint& p : trace.Points()) {
            farthest = std::max(farthest, std::hypot(p.x - 150.0, p.y - 150.0));
        }
        EXPECT_GT(farthest, 120.0) << start.x;
    }
}

// One line wound into a frame round a smaller one, its two ends hanging free below: the outer
// contour walks down and up each end. Coming back to the junction it grew from does not close
// it, so no closing stroke cuts across the paper: every point of the outline lies on the line.
TEST(OuterContour, AWoundLineIsWalkedRoundWithoutShortCuts) {
    Picture picture(440, 620);
    const double corners[][2] = {{98, 586},  {101, 307}, {32, 307},  {32, 100},
                                 {312, 100}, {311, 240}, {32, 237},  {34, 28},
                                 {383, 32},  {380, 311}, {240, 309}, {238, 588}};
    for (size_t i = 0; i + 1 < std::size(corners); ++i) {
        picture.DrawLine(corners[i][0], corners[i][1], corners[i + 1][0], corners[i + 1][1], 5);
    }
    for (const CPoint start : {CPoint{34, 26}, CPoint{200, 30}}) {
        Traced trace(picture, RE_TRACE_KIND_OUTER_CONTOUR);
        ASSERT_TRUE(trace.Run(start.x, start.y)) << start.x;
        const std::vector<CPoint> points = trace.Points();
        ASSERT_FALSE(points.empty());
        int off = 0;
        for (const CPoint& p : points) {
            bool near = false;
            for (int dy = -2; dy <= 2 && !near; ++dy) {
                for (int dx = -2; dx <= 2 && !near; ++dx) near = picture.At(p.x + dx, p.y + dy);
            }
            off += near ? 0 : 1;
        }
        EXPECT_EQ(off, 0) << start.x;
    }
}

TEST(OutlineAssembly, TheStraightestPointIsFoundOnLongOutlinesAndTheMiddleOnShortOnes) {
    CPointList points;
    for (int i = 0; i < 42; ++i) points.Add(CPoint{i, i * i % 7});
    EXPECT_EQ(FindStraightestPoint(points, 0, 41), 20);
    // A bent line whose straight stretch lies at its end.
    CPointList bent;
    for (int i = 0; i < 60; ++i) bent.Add(CPoint{i, 0});
    for (int i = 1; i < 60; ++i) bent.Add(CPoint{59, i});
    for (int i = 1; i < 60; ++i) bent.Add(CPoint{59 - i, 59});
    const int j = FindStraightestPoint(bent, 0, bent.GetSize() - 1);
    EXPECT_TRUE(std::abs(j - 89) > 20) << j;
    EXPECT_GE(j, 20);
}

}  // namespace
}  // namespace qmtrace
