// The point stop on drawings of known geometry: a trace that starts at a stop point runs from its
// start candidates to the other stop points, and the output mode picks what is handed out.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rasterengine/RasterEngine.h"
#include "rasterengine/TracedPicture.h"
#include "rasterengine/pointstop/PointStop.h"
#include "support/Picture.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// A stop point of a known type at (x, y).
RASTER_POINT_STOP_PT_INFO StopPoint(int x, int y, int type = RE_TRACE_POINT_STOP_TYPE_LINE) {
    RASTER_POINT_STOP_PT_INFO info;
    GetDefaultPointStopPtInfo(&info);
    info.pi_Type = type;
    info.pi_X = x;
    info.pi_Y = y;
    return info;
}

struct StopTrace {
    explicit StopTrace(int mode, int kind = RE_TRACE_KIND_SEGMENT)
        : trace(Picture(300, 100).DrawLine(20, 50, 280, 50, 5), kind) {
        stops = {StopPoint(60, 50), StopPoint(200, 50)};
        RASTER_POINT_STOP_PARA& para = trace.para.at_PointStopPara;
        para.ps_OutputMode = mode;
        para.ps_PointCount = static_cast<int>(stops.size());
        para.ps_PointInfo = stops.data();
    }
    const RASTER_AUTO_TRACE_INNER_RESULT& Inner() const { return trace.result->tr_Inner; }

    Traced trace;
    std::vector<RASTER_POINT_STOP_PT_INFO> stops;
};

int MinX(const std::vector<CPoint>& points) {
    return std::min_element(points.begin(), points.end(),
                            [](CPoint a, CPoint b) { return a.x < b.x; })
        ->x;
}
int MaxX(const std::vector<CPoint>& points) {
    return std::max_element(points.begin(), points.end(),
                            [](CPoint a, CPoint b) { return a.x < b.x; })
        ->x;
}

TEST(PointStop, TheTraceThatReachesEveryStopPointRunsBetweenThem) {
    for (const int kind : {RE_TRACE_KIND_SEGMENT, RE_TRACE_KIND_LINE}) {
        StopTrace stop(RE_TRACE_POINT_STOP_OUTPUT_REACH, kind);
        ASSERT_TRUE(stop.trace.Run(60, 50)) << kind;
        const std::vector<CPoint> points = stop.trace.Points();
        ASSERT_FALSE(points.empty());
        EXPECT_NEAR(MinX(points), 60, 2) << kind;
        EXPECT_NEAR(MaxX(points), 200, 2) << kind;
        EXPECT_EQ(stop.Inner().ir_AllStopsReached, 1) << kind;
    }
}

TEST(PointStop, StopPointsOfUnknownTypeTakeTheTypeOfWhatTheySnapTo) {
    // The point in the middle of the line snaps to nothing and falls back on the line centre; the
    // one at the free end snaps to the end, which the line through intersections reaches.
    StopTrace stop(RE_TRACE_POINT_STOP_OUTPUT_REACH, RE_TRACE_KIND_LINE);
    stop.stops = {StopPoint(60, 50, RE_TRACE_POINT_STOP_TYPE_SNAP),
                  StopPoint(279, 50, RE_TRACE_POINT_STOP_TYPE_SNAP)};
    stop.trace.para.at_PointStopPara.ps_PointInfo = stop.stops.data();
    ASSERT_TRUE(stop.trace.Run(60, 50)) << CurrentError().GetMessage();
    const std::vector<CPoint> points = stop.trace.Points();
    ASSERT_FALSE(points.empty());
    EXPECT_NEAR(MinX(points), 60, 2);
    EXPECT_GT(MaxX(points), 270);
    EXPECT_EQ(stop.Inner().ir_AllStopsReached, 1);
}

TEST(PointStop, ATargetAtACrossingEndsTheLineThroughIt) {
    Picture picture(300, 120);
    picture.DrawLine(20, 50, 280, 50, 5).DrawLine(150, 10, 150, 110, 5);
    Traced trace(picture, RE_TRACE_KIND_LINE);
    std::vector<RASTER_POINT_STOP_PT_INFO> stops = {
        StopPoint(60, 50), StopPoint(150, 50, RE_TRACE_POINT_STOP_TYPE_TARGET)};
    RASTER_POINT_STOP_PARA& para = trace.para.at_PointStopPara;
    para.ps_OutputMode = RE_TRACE_POINT_STOP_OUTPUT_REACH;
    para.ps_PointCount = static_cast<int>(stops.size());
    para.ps_PointInfo = stops.data();
    ASSERT_TRUE(trace.Run(60, 50));
    const std::vector<CPoint> points = trace.Points();
    ASSERT_FALSE(points.empty());
    EXPECT_NEAR(MinX(points), 60, 2);
    EXPECT_NEAR(MaxX(points), 150, 4);
    EXPECT_EQ(trace.result->tr_Inner.ir_AllStopsReached, 1);
}

TEST(PointStop, EveryCandidateIsTracedAndReported) {
    StopTrace stop(RE_TRACE_POINT_STOP_OUTPUT_ALL);
    ASSERT_TRUE(stop.trace.Run(60, 50));
    // The line leaves the start point to both sides; the candidate nearer the reference point
    // (0, 0) comes first.
    const RASTER_AUTO_TRACE_INNER_RESULT& inner = stop.Inner();
    ASSERT_EQ(inner.ir_CandidateCount, 2);
    EXPECT_LT(inner.ir_Candidates[0].sc_StartX, 60);
    EXPECT_GT(inner.ir_Candidates[1].sc_StartX, 60);
    EXPECT_EQ(stop.trace.result->tr_RecordCount, 2);
    EXPECT_EQ(inner.ir_ThirdIndex, 1);
}

// A candidate's trace stops at the stops and targets prepared by the engine that found the
// candidates, and the stop it starts at counts as reached from the start.
TEST(PointStop, ACandidateTraceStartsWithTheFindersStopsAndItsStartReached) {
    CPointStopState records;
    for (int i = 0; i < 3; ++i) {
        PointStopEntry entry;
        entry.index = i;
        entry.position = CPoint{10 * i, 5};
        ASSERT_TRUE(i < 2 ? records.stops.Add(entry) : records.targets.Add(entry));
    }
    for (const int start : {1, 2, -1}) {
        CRasterEngine child;
        ASSERT_TRUE(child.StartAtStopPoint(records, start)) << start;
        const CPointStopState* state = child.GetStopState();
        ASSERT_NE(state, nullptr);
        EXPECT_TRUE(state->prepared);
        ASSERT_EQ(state->stops.GetSize(), 2);
        ASSERT_EQ(state->targets.GetSize(), 1);
        EXPECT_EQ(state->stops[1].position, (CPoint{10, 5}));
        if (start < 0) {
            EXPECT_TRUE(state->reached.IsEmpty());
        } else {
            ASSERT_EQ(state->reached.GetSize(), 1) << start;
            EXPECT_EQ(state->reached[0].index, start);
        }
    }
}

TEST(PointStop, TheCandidatesAloneAreReported) {
    StopTrace stop(RE_TRACE_POINT_STOP_OUTPUT_CANDIDATES);
    ASSERT_TRUE(stop.trace.Run(60, 50));
    EXPECT_EQ(stop.Inner().ir_CandidateCount, 2);
    EXPECT_EQ(stop.trace.result->tr_LineCount, 0);
}

TEST(PointStop, ATraceAwayFromTheStopPointsIsAnOrdinaryOne) {
    StopTrace stop(RE_TRACE_POINT_STOP_OUTPUT_REACH);
    ASSERT_TRUE(stop.trace.Run(120, 50));
    const std::vector<CPoint> points = stop.trace.Points();
    ASSERT_FALSE(points.empty());
    // The line stops at both stop points.
    EXPECT_NEAR(MinX(points), 60, 2);
    EXPECT_NEAR(MaxX(points), 200, 2);
    EXPECT_EQ(stop.Inner().ir_CandidateCount, 0);
}

TEST(PointStop, BadSettingsAreRefused) {
    struct Case {
        const char* name;
        int mode;
        int startIndex;
        bool uninitialised;
        const char* message;
    };
    const Case cases[] = {
        {"negative start", RE_TRACE_POINT_STOP_OUTPUT_SPECIFIC, -1, false,
         "指定された開始点の番号が、範囲外です。"},
        {"start past the candidates", RE_TRACE_POINT_STOP_OUTPUT_SPECIFIC, 2, false,
         "指定された開始点の番号が、範囲外です。"},
        {"target mode, negative start", RE_TRACE_POINT_STOP_OUTPUT_TARGET, -1, false,
         "指定された開始点の番号が、範囲外です。"},
        {"target mode, start past the candidates", RE_TRACE_POINT_STOP_OUTPUT_TARGET, 2, false,
         "指定されたライン番号が、トレースできる本数を、超えています。"},
        {"unknown mode", 6, 0, false, "ステップ点の出力モードが、範囲外です。"},
        {"record not initialised", RE_TRACE_POINT_STOP_OUTPUT_ALL, 0, true,
         "ストップ点の情報が、初期化されていません。"},
    };
    for (const Case& c : cases) {
        StopTrace stop(c.mode);
        stop.trace.para.at_PointStopPara.ps_StartIndex = c.startIndex;
        if (c.uninitialised) stop.stops[1].pi_InitMark = 0;
        ResetError();
        EXPECT_FALSE(stop.trace.Run(60, 50)) << c.name;
        EXPECT_EQ(CurrentError().GetMessage(), c.message) << c.name;
    }
}

// A candidate whose trace fails fails the point stop with its own message, not with the message
// that no start could be traced.
TEST(PointStop, ACandidateThatCannotBeTracedGivesItsOwnMessage) {
    StopTrace stop(RE_TRACE_POINT_STOP_OUTPUT_SPECIFIC, RE_TRACE_KIND_LINE);
    stop.trace.para.at_TracePara.at_CrossPrecision = 9;
    ResetError();
    EXPECT_FALSE(stop.trace.Run(60, 50));
    EXPECT_EQ(CurrentError().GetMessage(),
              "交点を進む精度の値が、正しくありません（範囲外です）。");
    ResetError();
}

TEST(PointStop, ErasingTakesOnlyTheSpecificAndTargetModes) {
    const TempFolder folder;
    const std::string snapFile = folder.File("snap");
    StopTrace stop(RE_TRACE_POINT_STOP_OUTPUT_ALL);
    stop.trace.para.at_TracePara.at_VectSnapPara2.vs_lpszWorkFileName = snapFile.c_str();
    stop.trace.para.at_EraseLines = 1;
    stop.trace.para.at_MixedImageMode = 1;
    EXPECT_FALSE(stop.trace.Run(60, 50));
    EXPECT_EQ(CurrentError().GetMessage(),
              "ポイントストップで、線を消す場合には、RE_TRACE_POINT_STOP_OUTPUT_SPECIFIC と "
              "RE_TRACE_POINT_STOP_OUTPUT_TARGET 以外のモードには、まだ、対応していません。");
}

// The point stop erases in the trace of its candidate; a failure after that, here the host's End
// callback refusing, leaves the host's image as it was.
TEST(PointStop, AFailureAfterTheCandidatesEraseLeavesTheImageWhole) {
    const TempFolder folder;
    const std::string erased = folder.File("erased.pnt");
    StopTrace stop(RE_TRACE_POINT_STOP_OUTPUT_SPECIFIC, RE_TRACE_KIND_LINE);
    RASTER_AUTO_TRACE_CALC_PARA& para = stop.trace.para;
    para.at_EraseLines = 1;
    para.at_MixedImageMode = 1;
    para.at_EraseRasterResultFileName = erased.c_str();
    const Picture before = stop.trace.Image();
    ASSERT_TRUE(stop.trace.Run(60, 50)) << CurrentError().GetMessage();
    ASSERT_NE(stop.trace.Image(), before);

    StopTrace refused(RE_TRACE_POINT_STOP_OUTPUT_SPECIFIC, RE_TRACE_KIND_LINE);
    refused.trace.para = para;
    refused.trace.para.at_PointStopPara.ps_PointInfo = refused.stops.data();
    refused.trace.para.at_Callback.cb_Delay = 0;
    refused.trace.para.at_Callback.cb_Period = 1;
    refused.trace.para.at_Callback.cb_Begin = [](void*) { return 1; };
    refused.trace.para.at_Callback.cb_End = [](void*) { return 0; };
    EXPECT_FALSE(refused.trace.Run(60, 50));
    EXPECT_EQ(CurrentError().GetMessage(), "CALLBACK 関数が、処理の中止を返しました。");
    ResetError();
    EXPECT_EQ(refused.trace.Image(), before);
}

}  // namespace
}  // namespace qmtrace
