// Closed figures (kind 2) and outer contours (kind 3) on drawings of known geometry: the room
// round the designated point, the outline round everything, the search past small figures and
// the assembly of the outline into result lines.
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "rasterengine/RasterEngine.h"
#include "rasterengine/TracedPicture.h"
#include "rasterengine/follow/TraceContext.h"
#include "support/Errors.h"
#include "support/FakeClock.h"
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

// A square split into four rooms by a centre cross, whose crossing has four branches.
Picture CrossedSquare() {
    Picture picture(200, 200);
    picture.DrawRect(20, 20, 180, 180, 3).DrawLine(100, 20, 100, 180, 3);
    picture.DrawLine(20, 100, 180, 100, 3);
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

// Each room of the crossed square closes where the trace comes back round to where it began,
// across the crossing at the centre and the junctions on the square.
TEST(ClosedFigure, EachRoomOfACrossedSquareIsTracedRound) {
    const Picture picture = CrossedSquare();
    for (const POINT click : {POINT{60, 60}, POINT{140, 60}, POINT{60, 140}, POINT{140, 140}}) {
        Traced trace(picture, RE_TRACE_KIND_CLOSED_FIGURE);
        ASSERT_TRUE(trace.Run(click.x, click.y))
            << click.x << ", " << click.y << ": " << TakeError();
        EXPECT_EQ(trace.result->tr_FigureClosed, 1) << click.x << ", " << click.y;
        EXPECT_NEAR(trace.Area(), 80.0 * 80.0, 300.0) << click.x << ", " << click.y;
        const int left = click.x < 100 ? 20 : 100;
        const int top = click.y < 100 ? 20 : 100;
        for (const CPoint& p : trace.Points()) {
            EXPECT_TRUE(picture.At(p.x, p.y)) << p.x << ", " << p.y;
            EXPECT_TRUE(p.x >= left - 2 && p.x <= left + 82 && p.y >= top - 2 && p.y <= top + 82)
                << click.x << ", " << click.y << ": " << p.x << ", " << p.y;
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

// Straight below the point a stub rises from the room's floor, straight or bent: the search meets
// the stub first, and the trace round the room comes back to the stub's foot, where it grew from.
// The room round the point closes there, without the stub.
TEST(ClosedFigure, TheRoomClosesWhenTheSearchMeetsAStubRisingIntoIt) {
    Picture straight(280, 180);
    straight.DrawRect(30, 30, 250, 150, 4).DrawLine(140, 150, 140, 100, 4);
    Picture bent(280, 180);
    bent.DrawRect(30, 30, 250, 150, 4).DrawLine(140, 150, 140, 100, 4);
    bent.DrawLine(140, 100, 190, 100, 4);
    for (const auto& [picture, x, y] :
         {std::tuple{&straight, 140, 60}, std::tuple{&straight, 140, 90},
          std::tuple{&bent, 170, 60}}) {
        Traced trace(*picture, RE_TRACE_KIND_CLOSED_FIGURE);
        ASSERT_TRUE(trace.Run(x, y)) << x << ", " << y;
        EXPECT_EQ(trace.result->tr_FigureClosed, 1) << x << ", " << y;
        EXPECT_NEAR(trace.Area(), 220.0 * 120.0, 400.0) << x << ", " << y;
        // Where the stub meets the floor the outline may run a pixel beside the ink.
        for (const CPoint& p : trace.Points()) {
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx) near = picture->At(p.x + dx, p.y + dy);
            }
            EXPECT_TRUE(near) << p.x << ", " << p.y;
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

// Circles and centre lines that cross at shallow angles, as on a drawn flange: next to a
// junction's point the pixel steps give directions only in steps of 45 degrees, so the turn is
// measured at the junction's centre between rays long enough to give the lines' directions.
// Taken from the pixels beside the end point, the turn leaves the room between the diagonal, the
// centre line and the double circle by the wrong arc, round the whole flange.
TEST(ClosedFigure, TheRoomBetweenShallowCrossingsIsTracedRound) {
    struct Circle {
        double x, y, r;
    };
    const Circle circles[] = {{414.08, 328.27, 74.67}, {264.74, 328.27, 224.0},
                              {264.74, 141.61, 93.33}, {451.41, 328.27, 93.33},
                              {264.74, 514.94, 93.33}, {78.08, 328.27, 93.33},
                              {358.08, 234.94, 38.83}, {358.08, 421.61, 38.83},
                              {171.41, 421.61, 38.83}, {171.41, 234.94, 38.83}};
    const double lines[][4] = {{526.08, 328.27, 3.41, 328.27},
                               {264.74, 66.94, 264.74, 589.61},
                               {78.08, 141.61, 451.41, 514.94},
                               {451.41, 141.61, 78.08, 514.94}};
    Picture picture(560, 620);
    for (const Circle& c : circles) picture.DrawCircle(c.x, c.y, c.r, 3);
    for (const auto& l : lines) picture.DrawLine(l[0], l[1], l[2], l[3], 3);
    for (const POINT click : {POINT{296, 263}, POINT{296, 395}, POINT{318, 294}}) {
        const int y = click.y;
        const double room =
            static_cast<double>(picture.Inverted().Component(click, Connectivity::Four).size());
        Traced trace(picture, RE_TRACE_KIND_CLOSED_FIGURE);
        ASSERT_TRUE(trace.Run(click.x, y)) << y << ": " << TakeError();
        EXPECT_GT(trace.Area(), room) << y;
        EXPECT_LT(trace.Area(), room * 1.3) << y;
        for (const CPoint& p : trace.Points()) {
            double nearest = 1e9;
            for (const Circle& c : circles) {
                nearest = std::min(nearest, std::fabs(std::hypot(p.x - c.x, p.y - c.y) - c.r));
            }
            for (const auto& l : lines) {
                const double dx = l[2] - l[0];
                const double dy = l[3] - l[1];
                nearest = std::min(
                    nearest, std::fabs((p.x - l[0]) * dy - (p.y - l[1]) * dx) / std::hypot(dx, dy));
            }
            EXPECT_LE(nearest, 2.5) << y << ": " << p.x << ", " << p.y;
        }
    }
}

// A circle quartered by a cross whose arms end on it. Each new segment of the trace starts just
// past the junction it came through: taken for a broken end, its near end would be bridged back
// onto the line across a gap that is not there, and the trace would close across that gap and run
// off.
TEST(ClosedFigure, EachQuarterOfACrossedCircleIsTracedRound) {
    Picture picture(200, 200);
    picture.DrawCircle(100, 100, 43, 3);
    picture.DrawLine(69.6, 69.6, 130.4, 130.4, 3).DrawLine(69.6, 130.4, 130.4, 69.6, 3);
    for (const POINT click : {POINT{100, 122}, POINT{100, 78}, POINT{78, 100}, POINT{122, 100}}) {
        const double room =
            static_cast<double>(picture.Inverted().Component(click, Connectivity::Four).size());
        Traced trace(picture, RE_TRACE_KIND_CLOSED_FIGURE);
        ASSERT_TRUE(trace.Run(click.x, click.y))
            << click.x << ", " << click.y << ": " << TakeError();
        EXPECT_EQ(trace.result->tr_Inner.ir_Status, 1) << click.x << ", " << click.y;
        EXPECT_GT(trace.Area(), room) << click.x << ", " << click.y;
        EXPECT_LT(trace.Area(), room * 1.3) << click.x << ", " << click.y;
    }
}

// At a junction a closed figure goes on along the branch whose first step turns most to the
// chosen side, seen from the junction's point against the trace's last step: how far the branch
// runs on, and where the trace came from before its last step, do not count. Here the trace comes
// in from the left along y = 50 to the junction at (50, 50); one branch runs straight on, the
// other steps up and then bends down.
TEST(ClosedFigure, AJunctionIsPassedByTheFirstStepOfTheBranchThatTurnsMost) {
    const std::vector<CPoint> straightOn = {{51, 50}, {52, 50}, {53, 50}, {56, 50}, {60, 50}};
    const std::vector<CPoint> upThenDown = {{51, 49}, {52, 48}, {53, 49}, {56, 52}, {60, 56}};
    struct Case {
        int turnPreference;
        CPoint expected;  // the second point of the branch taken
    };
    // The smallest turn by default: straight on beats a first step to the left (up, y down).
    // The largest with the turn preference: the step up.
    for (const Case c : {Case{0, straightOn[1]}, Case{1, upThenDown[1]}}) {
        RASTER_AUTO_TRACE_CALC_PARA para;
        InitAutoTraceCalcPara(&para);
        para.at_TraceKind = RE_TRACE_KIND_CLOSED_FIGURE;
        para.at_TracePara.at_TurnPreference = c.turnPreference;
        CRasterEngine engine;
        ASSERT_TRUE(engine.LoadCalcPara(&para));
        CTraceContext context;
        InitTraceDirection(context.directions[1]);
        context.current = &context.directions[1];
        CTraceDirection& direction = context.directions[1];
        direction.branches.junction.point = {50, 50};
        direction.branches.junction.hasPoint = 1;
        for (const auto* branch : {&upThenDown, &straightOn}) {
            auto list = std::make_unique<CPointList>();
            for (const CPoint p : *branch) ASSERT_TRUE(list->Add(p));
            ASSERT_TRUE(direction.branches.lists.AddTail(std::move(list)));
        }
        // The path comes in from below left; only its last step runs along y = 50.
        CPointList path;
        for (int i = 0; i < 9; ++i) ASSERT_TRUE(path.Add(CPoint{38 + i, 59 - i}));
        ASSERT_TRUE(path.Add(CPoint{47, 50}));
        ASSERT_TRUE(path.Add(CPoint{48, 50}));
        const int32_t step[4] = {3, 10, 15, 80};
        ASSERT_TRUE(engine.BridgeClosedFigureGap(step, path, 0, 5, context)) << TakeError();
        EXPECT_EQ(direction.foundFlag, 1);
        EXPECT_EQ(direction.found, c.expected) << c.turnPreference;
    }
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

// Both passes report their progress on one counter, which only rises.
std::vector<int>* g_progress = nullptr;

TEST(OuterContour, TheProgressOfBothPassesOnlyRises) {
    const Picture picture = CrossedSquare();
    FakeClock clock;
    clock.AdvanceOnEveryRead(1);
    std::vector<int> progress;
    g_progress = &progress;
    Traced trace(picture, RE_TRACE_KIND_OUTER_CONTOUR);
    RASTER_AUTO_TRACE_CALLBACK& callback = trace.para.at_Callback;
    callback.cb_Delay = 1;
    callback.cb_Period = 10;
    callback.cb_Step = -1;
    callback.cb_Begin = [](void*) { return 1; };
    callback.cb_End = [](void*) { return 1; };
    callback.cb_Progress = [](int value, void*) {
        g_progress->push_back(value);
        return 1;
    };
    ASSERT_TRUE(trace.Run(20, 60));
    g_progress = nullptr;
    ASSERT_GT(progress.size(), 4u);
    for (size_t i = 1; i < progress.size(); ++i) {
        EXPECT_GT(progress[i], progress[i - 1]) << "at " << i;
    }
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

// The assembly of a result line's three segments over the points (0, 0) to (29, 0): segment k
// covers points 10k to 10k + 9, its inner ends lie at junctions, its outer ends are free.
class OutlineAssemblyTest : public testing::Test {
protected:
    void SetUp() override {
        InitAutoTraceCalcPara(&m_para);
        m_para.at_TraceKind = RE_TRACE_KIND_LINE;
        for (int k = 0; k < 3; ++k) {
            RASTER_TRACE_LINE& line = m_segments[k];
            InitTraceLine(line);
            line.firstIndex = 10 * k;
            line.lastIndex = 10 * k + 9;
            line.endA.crossing = k > 0 ? 1 : 0;
            line.endB.crossing = k < 2 ? 1 : 0;
        }
    }

    // The result lines as their points.
    std::vector<std::vector<CPoint>> Assemble(int joinMode) {
        m_para.at_TracePara.at_JoinMode = joinMode;
        engine = NewRasterEngine();
        EXPECT_TRUE(engine->LoadCalcPara(&m_para));
        engine->m_LastContinuation = m_continuation;
        engine->m_pKnownLines = NewTraceLineListPair();
        CTracePointList* result = engine->m_TracedLines.AddTail(NewTracePointList());
        result->main = 1;
        result->segments = &engine->m_pKnownLines->first;
        for (int i = 0; i < 30; ++i) EXPECT_TRUE(result->Add(CPoint{i, 0}));
        for (const RASTER_TRACE_LINE& line : m_segments) {
            EXPECT_TRUE(AddTraceLineToPair(*engine->m_pKnownLines, line));
        }
        CArrayEx<RASTER_LINE_RANGE> ranges;
        int closed = 0;
        EXPECT_TRUE(engine->AssembleTraceLines(ranges, &closed));
        std::vector<std::vector<CPoint>> lines;
        for (const RASTER_LINE_RANGE& range : ranges) {
            lines.emplace_back();
            for (int i = range.first; i <= range.last; ++i) lines.back().push_back((*result)[i]);
        }
        return lines;
    }

    // The x of the points of each line (all lie on y = 0).
    using Lines = std::vector<std::vector<int>>;
    static Lines Xs(const std::vector<std::vector<CPoint>>& lines) {
        Lines xs;
        for (const auto& line : lines) {
            xs.emplace_back();
            for (const CPoint& p : line) xs.back().push_back(p.x);
        }
        return xs;
    }
    static std::vector<int> Run(int from, int to) {
        std::vector<int> xs;
        for (int x = from; x <= to; ++x) xs.push_back(x);
        return xs;
    }

    RASTER_AUTO_TRACE_CALC_PARA m_para;
    RASTER_TRACE_LINE m_segments[3];
    CPoint m_continuation = {0, 0};
    std::unique_ptr<CRasterEngine> engine;
};

// Every junction end joins in mode 2; mode 1 needs a junction point and few branches; mode 0
// joins only where an end crossed the other line.
TEST_F(OutlineAssemblyTest, SegmentsJoinAtTheirJunctionsByTheJoinMode) {
    EXPECT_EQ(Xs(Assemble(2)), (Lines{Run(0, 29)}));

    m_segments[1].endA.junction.crossed = 1;
    EXPECT_EQ(Xs(Assemble(0)), (Lines{Run(0, 20), Run(20, 29)}));

    m_segments[1].endA.junction.crossed = 0;
    m_segments[0].endB.junction.hasPoint = 1;
    m_segments[0].endB.junction.endKind = 1;
    m_segments[1].endB.junction.hasPoint = 1;
    m_segments[1].endB.junction.endKind = 3;
    EXPECT_EQ(Xs(Assemble(1)), (Lines{Run(0, 20), Run(20, 29)}));
}

// A shifted end moves the boundary between its two lines by one point; a shifted last end makes
// the first line start at the loop's last continuation; a shifted first end takes the point
// before the last line's end.
TEST_F(OutlineAssemblyTest, ShiftedEndsMoveTheBoundaries) {
    m_segments[0].endB.junction.word6 = 1;
    m_segments[2].endA.junction.word6 = 1;
    EXPECT_EQ(Xs(Assemble(0)), (Lines{Run(0, 11), Run(11, 19), Run(19, 29)}));

    m_segments[0].endB.junction.word6 = 0;
    m_segments[2].endA.junction.word6 = 0;
    m_segments[2].endB.junction.word6 = 1;
    m_continuation = {25, 0};
    std::vector<int> first = {25};
    for (const int x : Run(0, 10)) first.push_back(x);
    EXPECT_EQ(Xs(Assemble(0)), (Lines{first, Run(10, 20), Run(20, 25)}));

    m_segments[2].endB.junction.word6 = 0;
    m_segments[0].endA.junction.word6 = 1;
    first[0] = 28;
    EXPECT_EQ(Xs(Assemble(0)), (Lines{first, Run(10, 20), Run(20, 28)}));
}

}  // namespace
}  // namespace qmtrace
