// The trace through intersections (kind 1) on drawings of known geometry: a line is followed
// through crossings and short gaps and stops at a long gap; the follow trace recognises lines and
// arcs; limits stop the trace with a notice; every trace ends on noise and halftone.
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/Numeric.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/TracedPicture.h"
#include "rasterengine/follow/TraceContext.h"
#include "rasterengine/segment/TraceEnds.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/FakeClock.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

double DistanceToSegment(CPoint p, double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double t =
        std::clamp(((p.x - x1) * dx + (p.y - y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(p.x - (x1 + t * dx), p.y - (y1 + t * dy));
}

// The share of the axis from (x1, y1) to (x2, y2), its ends left out, that the points cover
// within 2 pixels, and the largest distance of a point from the axis.
struct Cover {
    double share;
    double worst;
};
Cover Measure(const std::vector<CPoint>& points, double x1, double y1, double x2, double y2,
              double margin) {
    const double length = std::hypot(x2 - x1, y2 - y1);
    int samples = 0;
    int covered = 0;
    for (double s = margin; s <= length - margin; s += 1.0) {
        const double x = x1 + (x2 - x1) * s / length;
        const double y = y1 + (y2 - y1) * s / length;
        ++samples;
        for (const CPoint& p : points) {
            if (std::hypot(p.x - x, p.y - y) <= 2.0) {
                ++covered;
                break;
            }
        }
    }
    double worst = 0.0;
    for (const CPoint& p : points) worst = std::max(worst, DistanceToSegment(p, x1, y1, x2, y2));
    return {samples ? static_cast<double>(covered) / samples : 0.0, worst};
}

struct CrossingCase {
    const char* name;
    double angle;  // of the crossing lines against the traced one
    int crossings;
    double width;
};

class ThroughCrossings : public testing::TestWithParam<CrossingCase> {};

TEST_P(ThroughCrossings, TheClickedLineIsFollowedToBothEnds) {
    const CrossingCase& c = GetParam();
    Picture picture(420, 240);
    picture.DrawLine(20, 120, 400, 120, c.width);
    for (int i = 0; i < c.crossings; ++i) {
        const double x = 110.0 + i * 100.0;
        const double dx = 90.0 * std::cos(c.angle * kRadiansPerDegree);
        const double dy = 90.0 * std::sin(c.angle * kRadiansPerDegree);
        picture.DrawLine(x - dx, 120 - dy, x + dx, 120 + dy, c.width);
    }
    Traced trace(picture, RE_TRACE_KIND_LINE);
    ASSERT_TRUE(trace.Run(60, 120));
    const Cover cover = Measure(trace.Points(), 20, 120, 400, 120, c.width + 2);
    EXPECT_GE(cover.share, 0.97);
    EXPECT_LE(cover.worst, 2.0) << "the trace turned into a crossing line";
}

INSTANTIATE_TEST_SUITE_P(Kind1, ThroughCrossings,
                         testing::Values(CrossingCase{"Plus", 90, 1, 5},
                                         CrossingCase{"X", 45, 1, 5},
                                         CrossingCase{"ThreeCrossings", 70, 3, 4},
                                         CrossingCase{"Thin", 60, 2, 2},
                                         CrossingCase{"Thick", 90, 2, 9}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThroughGaps, AShortGapIsBridgedWithANoticeAndALongOneStopsTheTrace) {
    Picture shortGap(300, 60);
    shortGap.DrawLine(10, 30, 140, 30, 4).DrawLine(147, 30, 290, 30, 4);
    Traced bridged(shortGap, RE_TRACE_KIND_LINE);
    ASSERT_TRUE(bridged.Run(60, 30));
    EXPECT_GE(Measure(bridged.Points(), 10, 30, 290, 30, 6).share, 0.9);
    EXPECT_TRUE(bridged.HasNotice(5));

    Picture longGap(300, 60);
    longGap.DrawLine(10, 30, 130, 30, 4).DrawLine(158, 30, 290, 30, 4);
    Traced stopped(longGap, RE_TRACE_KIND_LINE);
    ASSERT_TRUE(stopped.Run(60, 30));
    for (const CPoint& p : stopped.Points()) EXPECT_LT(p.x, 140);

    // Without bridging the break is only reported.
    Traced unbridged(shortGap, RE_TRACE_KIND_LINE);
    unbridged.para.at_TracePara.at_GapBridging = 0;
    ASSERT_TRUE(unbridged.Run(60, 30));
    for (const CPoint& p : unbridged.Points()) EXPECT_LT(p.x, 145);
    EXPECT_TRUE(unbridged.HasNotice(6));
}

// A stroke that meets a thick upright one in a sharp corner: thinning ends the skeleton short of
// the corner's round end, where the stroke's ink runs on. The line is still followed all the way
// into the corner.
TEST(ThroughGaps, ALineEndingInASharpCornerIsFollowedIntoTheCorner) {
    Picture picture(160, 200);
    picture.DrawLine(74.53, 112.48, 118.28, 59.98, 9).DrawLine(118.28, 59.98, 118.28, 164.98, 9);
    Traced trace(picture, RE_TRACE_KIND_LINE);
    ASSERT_TRUE(trace.Run(85, 99));
    const std::vector<CPoint> points = trace.Points();
    const Cover cover = Measure(points, 74.53, 112.48, 118.28, 59.98, 2.0);
    EXPECT_GE(cover.share, 0.95);
    EXPECT_LE(cover.worst, 2.0);
    double nearest = 1e9;
    for (const CPoint& p : points) {
        nearest = std::min(nearest, std::hypot(p.x - 118.28, p.y - 59.98));
    }
    EXPECT_LE(nearest, 2.0);
}

// A circle touched at a shallow angle by a larger one that holds it: where their strokes merge,
// the trace must not run off along the larger circle but close round the one it started on.
TEST(ThroughGaps, ACircleTouchedByALargerOneIsTracedRoundItself) {
    for (const CDPoint outer : {CDPoint(125, 103), CDPoint(125, 105), CDPoint(127, 106)}) {
        SCOPED_TRACE(testing::Message()
                     << "larger circle round (" << outer.x << ", " << outer.y << ")");
        Picture picture(300, 260);
        picture.DrawCircle(100, 110, 74.5, 6).DrawCircle(outer.x, outer.y, 103.5, 6);
        Traced trace(picture, RE_TRACE_KIND_LINE);
        ASSERT_TRUE(trace.Run(95, 36));
        ASSERT_EQ(trace.result->tr_LineCount, 1);
        EXPECT_EQ(trace.result->tr_Lines[0].tl_Start.ae_Kind, RE_TRACE_END_CLOSED);
        double farthest = 0.0;
        for (const CPoint& p : trace.Points()) {
            farthest = std::max(farthest, std::abs(std::hypot(p.x - 100.0, p.y - 110.0) - 74.5));
        }
        // Within the merged strokes, not along the larger circle.
        EXPECT_LE(farthest, 4.0);
    }
}

TEST(ThroughCrossings, ARingCrossedByALineClosesAndEndsOnce) {
    Picture picture(300, 300);
    picture.DrawCircle(150, 150, 90, 4).DrawLine(20, 150, 280, 150, 4);
    Traced trace(picture, RE_TRACE_KIND_LINE);
    ASSERT_TRUE(trace.Run(150, 60));
    const std::vector<CPoint> points = trace.Points();
    ASSERT_FALSE(points.empty());
    int onRing = 0;
    for (const CPoint& p : points) {
        EXPECT_NEAR(std::hypot(p.x - 150.0, p.y - 150.0), 90.0, 2.0);
        onRing += 1;
    }
    // The whole ring once, not twice.
    EXPECT_GT(onRing, 400);
    EXPECT_LT(onRing, 700);
}

// A pentagon of separate strokes, a square with a triangle below it: a kind 1 trace clicked on the
// triangle passes each corner of the square where three strokes meet and comes back round onto
// the line it started with, across the junction beside its own start. The line is closed there,
// not left short of it; where it lands a few pixels along its start (strokes of 6 and 7 pixels),
// the stub of the start before the landing goes.
TEST(ThroughCrossings, ALineThatComesBackRoundOntoItsStartIsClosed) {
    for (const double width : {5.0, 6.0, 7.0, 8.0}) {
        Picture picture(220, 220);
        const double left = 40.3, right = 133.6, top = 40.5, bottom = 133.8, tip = 180.5;
        const double middle = (left + right) / 2;
        picture.DrawLine(left, top, right, top, width).DrawLine(right, top, right, bottom, width);
        picture.DrawLine(right, bottom, left, bottom, width)
            .DrawLine(left, bottom, left, top, width);
        picture.DrawLine(left, bottom, middle, tip, width)
            .DrawLine(middle, tip, right, bottom, width);
        Traced trace(picture, RE_TRACE_KIND_LINE);
        ASSERT_TRUE(trace.Run(110, 158)) << TakeError();
        ASSERT_EQ(trace.result->tr_LineCount, 1) << width;
        EXPECT_EQ(trace.result->tr_Closed, 1) << width;
        EXPECT_FALSE(trace.HasNotice(RE_TRACE_NOTICE_NO_CONTINUATION)) << width;
        const std::vector<CPoint> points = trace.Points();
        ASSERT_FALSE(points.empty());
        EXPECT_EQ(points.front(), points.back()) << width;
        // The stroke that leads back to the start is covered up to the junction.
        const Cover back = Measure(points, middle, tip, right, bottom, width);
        EXPECT_GT(back.share, 0.97) << width;
    }
}

FakeClock* g_clock = nullptr;

TEST(ThroughCrossings, TheTraceCanBeCancelled) {
    FakeClock clock;
    g_clock = &clock;
    Picture picture(400, 100);
    picture.DrawLine(10, 50, 390, 50, 4);
    for (const int x : {100, 180, 260, 340}) picture.DrawLine(x, 5, x, 95, 4);
    Traced trace(picture, RE_TRACE_KIND_LINE);
    RASTER_AUTO_TRACE_CALLBACK& callback = trace.para.at_Callback;
    callback.cb_Delay = 0;
    callback.cb_Period = 10;
    callback.cb_Begin = [](void*) { return 1; };
    // Time runs on only while the trace reports progress.
    callback.cb_Progress = [](int, void*) {
        g_clock->Advance(50);
        return 1;
    };
    callback.cb_CheckCancel = [](void*) { return 1; };
    EXPECT_FALSE(trace.Run(40, 50));
    EXPECT_TRUE(IsErrorCancel());
    ResetError();
    g_clock = nullptr;
}

// ---- Every failure of a trace is a failure ----------------------------------------------------

// A line through four crossings: a failure anywhere in its trace cuts it short.
Picture FourCrossings() {
    Picture picture(400, 100);
    picture.DrawLine(10, 50, 390, 50, 4);
    for (const int x : {100, 180, 260, 340}) picture.DrawLine(x, 5, x, 95, 4);
    return picture;
}

Picture TwoRooms() {
    Picture picture(280, 180);
    picture.DrawRect(30, 30, 250, 150, 4).DrawLine(150, 30, 150, 150, 4);
    return picture;
}

// Two rooms, the left one's outer wall broken by a short gap, which a closed figure bridges.
Picture RoomsWithAGap() {
    Picture picture = TwoRooms();
    picture.FillRect(25, 88, 35, 92, false);
    return picture;
}

Picture StopLine() {
    Picture picture(300, 100);
    picture.DrawLine(20, 50, 280, 50, 5);
    return picture;
}

struct FailureCase {
    const char* name;
    Picture (*draw)();
    int kind;
    CPoint click;
    bool pointStop;  // two stop points on the line, the trace from the first to the second
};

class TraceFailures : public testing::TestWithParam<FailureCase> {
protected:
    void SetUp() override {
        const FailureCase& c = GetParam();
        m_picture = c.draw();
        m_stops.resize(2);
        for (int i = 0; i < 2; ++i) {
            GetDefaultPointStopPtInfo(&m_stops[i]);
            m_stops[i].pi_Type = RE_TRACE_POINT_STOP_TYPE_LINE;
            m_stops[i].pi_X = i == 0 ? 60 : 200;
            m_stops[i].pi_Y = 50;
        }
    }
    std::unique_ptr<Traced> NewTrace() {
        auto trace = std::make_unique<Traced>(m_picture, GetParam().kind);
        if (GetParam().pointStop) {
            RASTER_POINT_STOP_PARA& para = trace->para.at_PointStopPara;
            para.ps_OutputMode = RE_TRACE_POINT_STOP_OUTPUT_SPECIFIC;
            para.ps_PointCount = 2;
            para.ps_PointInfo = m_stops.data();
        }
        return trace;
    }
    bool Run(Traced& trace) { return trace.RunAsHost(GetParam().click.x, GetParam().click.y); }

private:
    Picture m_picture{1, 1};
    std::vector<RASTER_POINT_STOP_PT_INFO> m_stops;
};

TEST_P(TraceFailures, AFailedAllocationFailsTheTraceWithItsMessageOrLeavesItWhole) {
    const std::unique_ptr<Traced> reference = NewTrace();
    ASSERT_TRUE(Run(*reference)) << TakeError();
    const std::vector<CPoint> whole = reference->Points();
    int failedRuns = 0;
    for (int64_t number = 0;; ++number) {
        const std::unique_ptr<Traced> trace = NewTrace();
        bool ok = false;
        bool happened = false;
        {
            const FailingAllocation failure(number);
            ok = Run(*trace);
            happened = failure.Happened();
        }
        if (!happened) break;
        if (ok) {
            ASSERT_FALSE(IsErrorPending()) << "allocation " << number << ": " << TakeError();
            ASSERT_EQ(trace->Points().size(), whole.size()) << "allocation " << number;
        } else {
            ++failedRuns;
            ASSERT_FALSE(TakeError().empty()) << "allocation " << number;
        }
    }
    EXPECT_GT(failedRuns, 0);
}

// A host whose cancel check answers yes from its k-th question on; time runs on only while the
// trace reports progress, so that the polls fall at the same steps in every run.
struct CancellingHost {
    FakeClock* clock = nullptr;
    int questions = 0;
    int cancelAt = 0;
};

TEST_P(TraceFailures, ACancelAtAnyPollEndsTheTraceAsCancelledOrLeavesItWhole) {
    const std::unique_ptr<Traced> reference = NewTrace();
    ASSERT_TRUE(Run(*reference)) << TakeError();
    const std::vector<CPoint> whole = reference->Points();
    FakeClock clock;
    int cancelled = 0;
    for (int poll = 0; poll < 400; ++poll) {
        CancellingHost host{&clock, 0, poll};
        const std::unique_ptr<Traced> trace = NewTrace();
        RASTER_AUTO_TRACE_CALLBACK& callback = trace->para.at_Callback;
        callback.cb_Data = &host;
        callback.cb_CheckCancel = [](void* data) {
            auto* h = static_cast<CancellingHost*>(data);
            return ++h->questions > h->cancelAt ? 1 : 0;
        };
        callback.cb_Progress = [](int, void* data) {
            static_cast<CancellingHost*>(data)->clock->Advance(50);
            return 1;
        };
        callback.cb_Begin = [](void*) { return 1; };
        callback.cb_End = [](void*) { return 1; };
        callback.cb_Period = 10;
        callback.cb_Delay = 0;
        const bool ok = Run(*trace);
        if (host.questions <= poll) break;  // the trace ended before this poll
        if (ok) {
            ASSERT_EQ(trace->Points().size(), whole.size()) << "poll " << poll;
            continue;
        }
        ++cancelled;
        ASSERT_TRUE(IsErrorCancel()) << "poll " << poll << ": " << CurrentError().GetMessage();
        ResetError();
    }
    EXPECT_GT(cancelled, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, TraceFailures,
    testing::Values(FailureCase{"ThroughCrossings", FourCrossings, RE_TRACE_KIND_LINE, {40, 50}},
                    FailureCase{"ClosedFigure", TwoRooms, RE_TRACE_KIND_CLOSED_FIGURE, {90, 90}},
                    FailureCase{"AcrossAGap", RoomsWithAGap, RE_TRACE_KIND_CLOSED_FIGURE, {90, 90}},
                    FailureCase{"OuterContour", TwoRooms, RE_TRACE_KIND_OUTER_CONTOUR, {30, 90}},
                    FailureCase{"PointStop", StopLine, RE_TRACE_KIND_LINE, {60, 50}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TraceCallbacks, ABeginCallbackThatRefusesMidTraceFailsTheTrace) {
    const Picture picture = FourCrossings();
    FakeClock clock;
    clock.AdvanceOnEveryRead(5);
    Traced trace(picture, RE_TRACE_KIND_LINE);
    RASTER_AUTO_TRACE_CALLBACK& callback = trace.para.at_Callback;
    callback.cb_Delay = 10;
    callback.cb_Period = 10;
    callback.cb_Begin = [](void*) { return 0; };
    EXPECT_FALSE(trace.Run(40, 50));
    EXPECT_EQ(TakeError(), "CALLBACK 関数が、処理の中止を返しました。");
}

// A callback that answers 0 ends the trace of every kind as a cancel does: the outer contour
// tries no second pass after it, and the host hears nothing more from the trace.
int g_progressCalls = 0;

TEST(TraceCallbacks, ACallbackThatAnswersZeroEndsEveryKindAsACancelDoes) {
    const Picture picture = TwoRooms();
    for (const bool refuseBegin : {false, true}) {
        for (const auto& [kind, x, y] : {std::tuple{RE_TRACE_KIND_LINE, 150, 100},
                                         std::tuple{RE_TRACE_KIND_CLOSED_FIGURE, 60, 110},
                                         std::tuple{RE_TRACE_KIND_OUTER_CONTOUR, 250, 100}}) {
            FakeClock clock;
            clock.AdvanceOnEveryRead(5);
            g_progressCalls = 0;
            Traced trace(picture, kind);
            RASTER_AUTO_TRACE_CALLBACK& callback = trace.para.at_Callback;
            callback.cb_Delay = 10;
            if (refuseBegin) {
                callback.cb_Period = 1000000;
                callback.cb_Begin = [](void*) { return 0; };
            } else {
                callback.cb_Begin = [](void*) { return 1; };
            }
            callback.cb_Progress = [](int, void*) { return g_progressCalls++ == 0 ? 0 : 1; };
            EXPECT_FALSE(trace.Run(x, y)) << kind << (refuseBegin ? " Begin" : " Progress");
            EXPECT_EQ(TakeError(), "CALLBACK 関数が、処理の中止を返しました。") << kind;
            EXPECT_EQ(g_progressCalls, refuseBegin ? 0 : 1) << kind;
        }
    }
}

TEST(TraceLimits, APointLimitStopsTheTraceWithOneNotice) {
    Picture picture(400, 100);
    picture.DrawLine(10, 50, 390, 50, 4).DrawLine(100, 5, 100, 95, 4).DrawLine(250, 5, 250, 95, 4);
    Traced trace(picture, RE_TRACE_KIND_LINE);
    trace.para.at_PointLimit = 100;
    ASSERT_TRUE(trace.Run(60, 50));
    EXPECT_TRUE(trace.HasNotice(1));
    int count = 0;
    for (int i = 0; i < trace.result->tr_Inner.ir_NoticeCount; ++i) {
        count += trace.result->tr_Inner.ir_Notices[i].tn_Id == 1;
    }
    EXPECT_EQ(count, 1);
}

// ---- The follow trace --------------------------------------------------------------------------

class FollowTrace : public testing::Test {
protected:
    CRasterEngine engine;
    CTraceDirection direction;
    void SetUp() override { InitTraceDirection(direction); }
};

TEST_F(FollowTrace, SevenPointsAreTooFewAndEightMakeALine) {
    CPointList path;
    for (int i = 0; i < 7; ++i) path.Add(CPoint{i, 0});
    ASSERT_TRUE(engine.RecognizeLastElement(path, -1, false, direction));
    EXPECT_EQ(direction.elementKind, kElementNone);
    path.Add(CPoint{7, 0});
    ASSERT_TRUE(engine.RecognizeLastElement(path, -1, false, direction));
    EXPECT_EQ(direction.elementKind, kElementLine);
}

// A path too short to be a line ends the step before anything is prepared for erasing its end.
TEST_F(FollowTrace, APathTooShortForALineEndsWithoutAnEndToErase) {
    PackedPicture packed = Picture(40, 40).DrawLine(10, 20, 16, 20, 3).Pack(1);
    BITMAP bitmap = packed.Bitmap();
    CImageReference image;
    image.SetBitmapRecord(&bitmap, 0, 0, bitmap.bmWidth - 1, bitmap.bmHeight - 1, false);
    RASTER_AUTO_TRACE_CALC_PARA para;
    InitAutoTraceCalcPara(&para);
    para.at_TraceKind = RE_TRACE_KIND_LINE;
    para.at_EraseLines = 1;
    para.at_MixedImageMode = 1;
    ASSERT_TRUE(engine.LoadCalcPara(&para));
    engine.AttachImage(image);
    CPointList path;
    for (int x = 10; x <= 16; ++x) path.Add(CPoint{x, 20});
    CTraceContext context;
    InitTraceDirection(context.directions[0]);
    context.current = &context.directions[0];
    context.directions[0].foundFlag = 1;
    ASSERT_TRUE(engine.EndTraceStep(path, context)) << TakeError();
    EXPECT_EQ(context.directions[0].elementKind, kElementNone);
    EXPECT_EQ(context.directions[0].foundFlag, 0);
    EXPECT_EQ(context.directions[0].endErase.valid, 0);
}

TEST_F(FollowTrace, AQuarterCircleIsAnArcAndAShallowOneALine) {
    CPointList arc;
    for (double a = 0; a <= 90.0; a += 0.5) {
        const CPoint p = {RoundToInt(100 * std::cos(a * kRadiansPerDegree)),
                          RoundToInt(100 * std::sin(a * kRadiansPerDegree))};
        if (arc.IsEmpty() || !(arc.Last() == p)) arc.AddConnectedPoint(p);
    }
    ASSERT_TRUE(engine.RecognizeLastElement(arc, -1, false, direction));
    EXPECT_EQ(direction.elementKind, kElementArc);
    EXPECT_NEAR(direction.fit.arc.radius, 100.0, 3.0);

    // A sagitta below one pixel.
    CPointList shallow;
    for (int x = 0; x <= 40; ++x) {
        shallow.AddConnectedPoint(CPoint{x, RoundToInt(0.0003 * (x - 20) * (x - 20))});
    }
    ASSERT_TRUE(engine.RecognizeLastElement(shallow, -1, false, direction));
    EXPECT_EQ(direction.elementKind, kElementLine);
}

TEST(AppendTracePoint, AHookThatTurnsBackIsDroppedAndThePathStaysConnected) {
    CPointList path;
    for (int x = 0; x <= 20; ++x) path.Add(CPoint{x, 0});
    // A point back over the line at a right angle or sharper drops the end that overshot.
    ASSERT_TRUE(AppendTracePoint(path, CPoint{16, 1}, -1));
    EXPECT_EQ(path.Last(), (CPoint{16, 1}));
    EXPECT_LE(path.GetSize(), 18);
    for (int i = 1; i < path.GetSize(); ++i) {
        EXPECT_LE(std::abs(path[i].x - path[i - 1].x), 1);
        EXPECT_LE(std::abs(path[i].y - path[i - 1].y), 1);
    }
    // The same point again changes nothing; a limit caps the drop.
    const int size = path.GetSize();
    ASSERT_TRUE(AppendTracePoint(path, CPoint{16, 1}, -1));
    EXPECT_EQ(path.GetSize(), size);
    CPointList capped;
    for (int x = 0; x <= 20; ++x) capped.Add(CPoint{x, 0});
    ASSERT_TRUE(AppendTracePoint(capped, CPoint{10, 1}, 2));
    EXPECT_GE(capped.GetSize(), 19);
}

TEST(FindTraceLineByIndex, GivesTheLastLineHoldingTheIndexAndTheFirstAndLastStarts) {
    CTraceLineList lines;
    EXPECT_EQ(FindTraceLineByIndex(lines, 3).containing, -1);
    EXPECT_EQ(FindTraceLineByIndex(lines, 3).lowest, -1);
    EXPECT_EQ(FindTraceLineByIndex(lines, 3).highest, -1);
    for (const auto& [first, last] : {std::pair{10, 20}, std::pair{0, 10}, std::pair{20, 35}}) {
        RASTER_TRACE_LINE line;
        InitTraceLine(line);
        line.firstIndex = first;
        line.lastIndex = last;
        ASSERT_TRUE(lines.Add(line));
    }
    struct Case {
        int index, containing;
    };
    for (const Case c :
         {Case{5, 1}, Case{10, 1}, Case{20, 2}, Case{35, 2}, Case{36, -1}, Case{-1, -1}}) {
        const TraceLineLookup found = FindTraceLineByIndex(lines, c.index);
        EXPECT_EQ(found.containing, c.containing) << c.index;
        EXPECT_EQ(found.lowest, 1) << c.index;
        EXPECT_EQ(found.highest, 2) << c.index;
    }
}

// A result line of three segments along a bend, and a new segment that comes back along the
// middle one to its far end: the line went round again and is cut back to that segment's middle.
TEST(ReturnOnTracedLine, BackAtALinesFarEndTheResultIsCutBackToItsMiddle) {
    CTraceLineListPair known;
    CTracePointList result;
    result.segments = &known.first;
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(result.Add(CPoint{i < 20 ? i : 19, i < 20 ? 0 : i - 19}));
    for (const auto& [first, last] : {std::pair{0, 9}, std::pair{10, 24}, std::pair{25, 39}}) {
        RASTER_TRACE_LINE line;
        InitTraceLine(line);
        line.firstIndex = first;
        line.lastIndex = last;
        line.first = result[first];
        line.second = result[first + 1];
        line.secondLast = result[last - 1];
        line.last = result[last];
        ASSERT_TRUE(AddTraceLineToPair(known, line));
    }
    CRasterEngine engine;
    CTraceContext context;
    context.known = &known;
    context.result = &result;
    struct Case {
        std::vector<CPoint> segment;
        int end, line;
    };
    for (const Case& c : {Case{{result[20], result[23], result[24]}, 2, 1},
                          Case{{result[2], result[1], result[0]}, 1, 0}, Case{{result[39]}, 0, -1},
                          Case{{result[24], result[23]}, 0, -1}}) {
        CTracePointList segment;
        for (const CPoint p : c.segment) ASSERT_TRUE(segment.Add(p));
        int line = -2;
        EXPECT_EQ(engine.IsReturnOnTracedLine(segment, context, &line), c.end);
        EXPECT_EQ(line, c.line);
    }

    // The middle segment ran to a junction and had a polygon; the line ran on beyond it.
    known.first[1].endB.crossing = 1;
    known.first[1].endB.point = result[24];
    known.first[1].polygon = {1, 0, 9};
    SetEndAtJunction(result.end, result.Last(), 0);
    int shortened = -2;
    ASSERT_TRUE(TrimReturnedLine(result, 1, &shortened));
    ASSERT_EQ(result.GetSize(), 18);
    EXPECT_EQ(result.Last(), (CPoint{17, 0}));
    ASSERT_EQ(known.first.GetSize(), 2);
    EXPECT_EQ(shortened, 1);
    EXPECT_EQ(known.first[0].lastIndex, 9);
    EXPECT_EQ(known.first[1].firstIndex, 10);
    EXPECT_EQ(known.first[1].lastIndex, 17);
    EXPECT_EQ(known.first[1].last, (CPoint{17, 0}));
    EXPECT_EQ(known.first[1].secondLast, (CPoint{16, 0}));
    // What held for the part cut off holds no more: the line and its segment end open there.
    EXPECT_EQ(known.first[1].endB.crossing, 0);
    EXPECT_EQ(known.first[1].endB.point, (CPoint{17, 0}));
    EXPECT_EQ(known.first[1].polygon.first, -1);
    EXPECT_EQ(result.end.kind, kTraceEndOpen);
    EXPECT_EQ(result.end.x, 17);
    EXPECT_EQ(result.end.y, 0);
}

TEST(StepThroughIntersection, APrecisionOutsideOneToFiveFailsForKindOne) {
    Picture picture(200, 100);
    picture.DrawLine(10, 50, 190, 50, 4).DrawLine(100, 5, 100, 95, 4);
    for (const int level : {0, 6}) {
        Traced trace(picture, RE_TRACE_KIND_LINE);
        trace.para.at_TracePara.at_CrossPrecision = level;
        EXPECT_FALSE(trace.Run(40, 50));
        ResetError();
    }
}

// A closed figure that comes round to where a gap connection landed goes back across that gap,
// but only when the landing lies on the branch the figure started on, past its first point, and
// a connection seen the first time on a branch of under four points is only spent.
TEST(CloseThroughConnection, ALandingOnTheStartBranchClosesAcrossTheGap) {
    struct Case {
        int branchPoints;
        int used;
        int landingIndex;
        bool closes;
    };
    const Case cases[] = {
        {6, 0, 3, true}, {6, 1, 5, true},  {6, 0, 0, false}, {3, 0, 1, false},
        {3, 1, 1, true}, {3, 1, 0, false}, {2, 1, 0, true},  {6, 0, -1, false},
    };
    for (const Case& c : cases) {
        CRasterEngine engine;
        CTraceContext context;
        InitTraceDirection(context.directions[1]);
        context.current = &context.directions[1];
        for (int i = 0; i < c.branchPoints; ++i) context.pendingStartBranch.Add(CPoint{10 + i, 20});
        const CPoint landing =
            c.landingIndex >= 0 ? context.pendingStartBranch[c.landingIndex] : CPoint{50, 50};
        ASSERT_TRUE(context.connections.Add(GapConnection{{40, 30}, {39, 30}, landing, c.used}));
        EXPECT_EQ(engine.CloseThroughConnection(context), c.closes)
            << c.branchPoints << " " << c.used << " " << c.landingIndex;
        const CTraceDirection& direction = context.directions[1];
        if (c.closes) {
            EXPECT_TRUE(context.connections.IsEmpty());
            EXPECT_EQ(direction.found, (CPoint{39, 30}));
            EXPECT_EQ(direction.start, (CPoint{40, 30}));
            EXPECT_EQ(direction.foundFlag, 1);
            EXPECT_EQ(direction.words2[kMarkClosedThroughGap], 1);
        } else {
            ASSERT_EQ(context.connections.GetSize(), 1);
            EXPECT_EQ(context.connections[0].used, 1);
            EXPECT_EQ(direction.foundFlag, 0);
        }
    }
    // Without a start branch, or without a connection, nothing is looked at.
    CRasterEngine engine;
    CTraceContext context;
    InitTraceDirection(context.directions[1]);
    context.current = &context.directions[1];
    ASSERT_TRUE(context.connections.Add(GapConnection{{1, 1}, {0, 1}, {5, 5}, 0}));
    EXPECT_FALSE(engine.CloseThroughConnection(context));
    EXPECT_EQ(context.connections[0].used, 0);
}

// A broken end or a gap connection that cannot be recorded fails the step at once.
TEST(GapBridging, ABrokenEndOrConnectionThatCannotBeRecordedFailsTheStep) {
    CRasterEngine engine;
    CTraceContext context;
    InitTraceDirection(context.directions[1]);
    context.current = &context.directions[1];
    context.start = {40, 30};
    context.next = {39, 30};
    const auto failing = [&](auto record) {
        bool recorded = true;
        {
            const FailingAllocation failure(0);
            recorded = record();
        }
        const bool outOfMemory = CurrentError().IsOutOfMemory();
        ResetError();
        return !recorded && outOfMemory;
    };
    EXPECT_TRUE(failing([&] { return engine.MarkLineBroken(*context.current, context); }));
    EXPECT_TRUE(failing([&] { return engine.AddGapConnection(context); }));
    EXPECT_TRUE(context.connections.IsEmpty());

    ASSERT_TRUE(engine.MarkLineBroken(*context.current, context));
    EXPECT_EQ(context.brokenEnds.GetSize(), 1);
    EXPECT_EQ(context.current->words2[kMarkBroken], 1);
    ASSERT_TRUE(engine.AddGapConnection(context));
    EXPECT_EQ(context.connections.GetSize(), 1);
}

// ---- Every loop ends ---------------------------------------------------------------------------

TEST(TraceEnds, NoiseAndHalftoneEndEveryKind) {
    Picture noise = Picture::Random(160, 160, 0.45, 11);
    Picture halftone(160, 160);
    for (int y = 0; y < 160; ++y) {
        for (int x = 0; x < 160; ++x) halftone.Set(x, y, (x + y) % 2 == 0 || (x % 4 == 0));
    }
    for (const Picture* picture : {&noise, &halftone}) {
        for (const int kind :
             {RE_TRACE_KIND_LINE, RE_TRACE_KIND_CLOSED_FIGURE, RE_TRACE_KIND_OUTER_CONTOUR}) {
            for (const CPoint p : {CPoint{80, 80}, CPoint{5, 5}, CPoint{150, 20}}) {
                // Each trace ends: it fails with a message, or it gives lines inside the picture.
                Traced trace(*picture, kind);
                if (!trace.Run(p.x, p.y)) {
                    EXPECT_FALSE(TakeError().empty()) << kind << " at " << p.x << ", " << p.y;
                    continue;
                }
                const std::vector<CPoint> points = trace.Points();
                EXPECT_FALSE(points.empty()) << kind << " at " << p.x << ", " << p.y;
                for (const CPoint& q : points) {
                    ASSERT_TRUE(q.x >= 0 && q.x < 160 && q.y >= 0 && q.y < 160)
                        << kind << " at " << p.x << ", " << p.y << ": " << q.x << ", " << q.y;
                }
            }
        }
    }
}

}  // namespace
}  // namespace qmtrace
