// The band vectorisations as the raster engine calls them: a snap in a window of the image, and
// the vectorisation of lines that the engine traced.
#include <climits>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "qmtrace/qmtrace.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"
#include "support/TempFolder.h"
#include "vectorizer/BandVectorize.h"
#include "vectorizer/VectorTestSupport.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {
namespace {

// Far from zero, so a result left in window coordinates cannot pass for one in image coordinates.
constexpr POINT kWindowOffset{1000, 2000};

// Holds what a snap needs over several calls: a folder for the work file, the parameter block,
// which also brings back the kind and distance found, and the packed picture.
class SnapTest : public VectorizerOptionsTest {
protected:
    SnapTest() {
        qm_InitVectorizeSnapPara(&m_para);
        // The parameter block keeps a pointer into m_name, so the string is a member and must not
        // change while the block is in use.
        m_name = m_folder.File("snap.tmp");
        m_para.vs_lpszWorkFileName = m_name.c_str();
    }

    // Snaps to the kinds of `flags` near `point`, given in window coordinates.
    int Snap(const Picture& picture, POINT point, int flags, POINT& result,
             POINT offset = kWindowOffset) {
        m_image = picture.Pack();
        RASTER_SNAP_RESULT window{};
        window.sr_Valid = 1;
        window.sr_Bitmap = m_image.Bitmap();
        // The engine works in image coordinates, so the click and the window's edges are moved by
        // the offset on the way in, and the result is moved back below.
        window.sr_Point = {point.x + offset.x, point.y + offset.y};
        window.sr_Left = offset.x;
        window.sr_Top = offset.y;
        // Summed in 64 bits because a window may reach past INT_MAX: an offset of INT_MAX - 80 and
        // a width of 120 give INT_MAX + 39, which an int sum could not hold.
        window.sr_Right = static_cast<int32_t>(int64_t{offset.x} + picture.Width() - 1);
        window.sr_Bottom = static_cast<int32_t>(int64_t{offset.y} + picture.Height() - 1);
        // A copy, compared after the run to show that the pixels were not written to.
        const std::vector<BYTE> before = m_image.bits;
        const int r = qm_VectorizeSnap(&result.x, &result.y, &window, flags, &m_para);
        EXPECT_EQ(m_image.bits, before) << "the engine's window is left alone";
        result.x -= offset.x;
        result.y -= offset.y;
        return r;
    }

    TempFolder m_folder;
    std::string m_name;
    VECT_SNAP_PARA m_para;
    PackedPicture m_image;
};

// One crossing at (60, 30) and three free ends, at (20, 30), (100, 30) and (60, 80). The tests
// below rely on these positions.
Picture TShape() {
    Picture picture(120, 100);
    picture.DrawLine(20, 30, 100, 30, 3);
    picture.DrawLine(60, 30, 60, 80, 3);
    return picture;
}

// One right-angled corner at (20, 80), with free ends at (20, 20) and (90, 80).
Picture LShape() {
    Picture picture(120, 100);
    picture.DrawLine(20, 20, 20, 80, 3);
    picture.DrawLine(20, 80, 90, 80, 3);
    return picture;
}

double Distance(POINT a, POINT b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

TEST_F(SnapTest, FindsCrossingsCornersAndLineEndsInImageCoordinates) {
    struct Case {
        const char* name;
        Picture picture;
        POINT near;
        int flags;
        POINT expected;
    };
    // Each click lies a few pixels off its target: (63, 34) is exactly 5 from the crossing at (60,
    // 30).
    const Case cases[] = {
        {"T junction", TShape(), {63, 34}, SnapKind::Crossing, {60, 30}},
        {"L corner", LShape(), {25, 76}, SnapKind::Corner, {20, 80}},
        {"free end", TShape(), {60, 86}, SnapKind::FreeEnd, {60, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        POINT found{};
        ASSERT_EQ(Snap(c.picture, c.near, c.flags, found), 0);
        // The lines are 3 pixels thick, so the point found may differ a little from the one drawn.
        EXPECT_LE(Distance(found, c.expected), 3.0);
        EXPECT_EQ(m_para.vs_nResultKind, c.flags);
        // Measured from the point really found, not from the expected one, as the two may be up to
        // 3 apart.
        EXPECT_NEAR(m_para.vs_dResultDistance, Distance(found, c.near), 1e-9);
    }
}

TEST_F(SnapTest, FindsDotsAndIsolatedPoints) {
    Picture picture = TShape();
    // The same spot holds a disc of radius 3 here and a block of 3 by 3 pixels below; the first is
    // sought as a dot, the second as an isolated point.
    picture.FillDisc(30, 70, 3);
    POINT found{};
    ASSERT_EQ(Snap(picture, {32, 72}, SnapKind::Dot, found), 0);
    EXPECT_EQ(found.x, 30);
    EXPECT_EQ(found.y, 70);
    Picture speck = TShape();
    speck.FillRect(29, 69, 31, 71);
    ASSERT_EQ(Snap(speck, {32, 72}, SnapKind::IsolatedPoint, found), 0);
    EXPECT_LE(Distance(found, {30, 70}), 1.5);
    EXPECT_EQ(m_para.vs_nResultKind, SnapKind::IsolatedPoint);
}

TEST_F(SnapTest, AFailedAllocationGivesOutOfMemoryAndTheNextSnapIsWhole) {
    const Picture picture = TShape();
    POINT reference{};
    ASSERT_EQ(Snap(picture, {63, 34}, SnapKind::Crossing | SnapKind::IsolatedPoint, reference), 0);
    m_image = picture.Pack();
    // The picture is packed and the window filled outside the lambda, so the allocations made to
    // fail are those of the snap itself. The window sits at offset 0, which needs no conversion.
    RASTER_SNAP_RESULT window{};
    window.sr_Bitmap = m_image.Bitmap();
    window.sr_Point = {63, 34};
    const int64_t failures = ForEachFailingAllocation(
        [&] {
            int x = 0, y = 0;
            return qm_VectorizeSnap(&x, &y, &window, SnapKind::Crossing | SnapKind::IsolatedPoint,
                                    &m_para);
        },
        [](int code) { EXPECT_TRUE(code == 0 || code == 1) << code; });
    // Guards against a run in which hardly any allocation was made to fail, which would prove
    // nothing.
    EXPECT_GT(failures, 5);
    POINT again{};
    // State left half built by one of the failed runs would show up as a different point here.
    ASSERT_EQ(Snap(picture, {63, 34}, SnapKind::Crossing | SnapKind::IsolatedPoint, again), 0);
    EXPECT_EQ(again.x, reference.x);
    EXPECT_EQ(again.y, reference.y);
}

TEST_F(SnapTest, NothingToSnapToGivesEighteen) {
    POINT found{};
    EXPECT_EQ(Snap(TShape(), {60, 30}, 0, found), 18) << "no kind searched";
    EXPECT_EQ(Snap(Picture(120, 100), {60, 30}, SnapKind::FreeEnd, found), 18) << "no line";
    m_para.vs_nSnapDistance = 5;
    // The free end nearest to (5, 90) is (60, 80), about 56 away, far over the limit of 5.
    EXPECT_EQ(Snap(TShape(), {5, 90}, SnapKind::FreeEnd, found), 18) << "too far";
    // A search without a result leaves -1 as the distance, which no real distance can be.
    EXPECT_EQ(m_para.vs_dResultDistance, -1.0);
    m_para.vs_lpszWorkFileName = nullptr;
    EXPECT_EQ(Snap(TShape(), {60, 30}, SnapKind::FreeEnd, found), 17);
}

// A host may place its window at the end of the int range: the free end at the right of the T
// would lie beyond it, and the nearest end that can be named is chosen.
TEST_F(SnapTest, CandidatesBeyondTheIntRangeAreNoCandidates) {
    // The right end at x = 100 would be at INT_MAX + 20. Of the other two, (60, 80) is about 54
    // from the click and (20, 30) is 60, so the lower end wins. Vertically the window's last row
    // is exactly INT_MAX.
    const POINT offset{INT_MAX - 80, INT_MAX - 99};
    POINT found{};
    ASSERT_EQ(Snap(TShape(), {80, 30}, SnapKind::FreeEnd, found, offset), 0);
    EXPECT_LE(Distance(found, {60, 80}), 3.0);
}

// Where the window that the raster snap cuts around a click crosses a line, the line does not
// end: free ends are only where the drawing's lines end, whatever their width and slope.
TEST_F(SnapTest, AFreeEndIsNeverWhereTheWindowCutsALine) {
    // Unlike Snap, this test lets qm_BitmapSnap cut the window out of a larger picture, so lines
    // run off its edges as they do in real use.
    struct Case {
        const char* name;
        Picture picture;
        POINT click;
        int windowSize;
        POINT end;  // {-1, -1}: none near enough
    };
    // With a window of 200 around x = 600, a line from 100 to 1100 is cut at both sides and has no
    // end inside. Around x = 160 the window reaches back to about 60 and takes in the real end.
    // The expected ends lie 2 pixels inside the drawn ones, about half the line's thickness.
    const Case cases[] = {
        {"4 px wide, cut at both sides",
         Picture(1200, 400).FillRect(100, 198, 1100, 201),
         {600, 199},
         200,
         {-1, -1}},
        {"80 px window", Picture(400, 400).FillRect(20, 198, 380, 201), {100, 199}, 80, {-1, -1}},
        {"20 px wide", Picture(1200, 400).FillRect(100, 190, 1100, 209), {600, 199}, 200, {-1, -1}},
        {"1 px wide at 45 degrees",
         Picture(600, 600).DrawLine(50, 50, 550, 550, 1),
         {300, 300},
         200,
         {-1, -1}},
        {"a circle, cut aslant",
         Picture(600, 600).DrawCircle(300, 300, 130, 4),
         {300, 170},
         200,
         {-1, -1}},
        {"the line's own left end",
         Picture(1200, 400).FillRect(100, 198, 1100, 201),
         {160, 199},
         200,
         {102, 199}},
        {"its right end",
         Picture(1200, 400).FillRect(100, 198, 1100, 201),
         {1050, 199},
         200,
         {1098, 199}},
    };
    // The corners of a 200 pixel window are about 141 from its middle, so distance rules nothing
    // out and a false end at the cut would be found.
    m_para.vs_nSnapDistance = 300;  // every candidate in the window
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackedPicture packed = c.picture.Pack();
        BITMAP bitmap = packed.Bitmap();
        RASTER_SNAP_PARA window;
        qm_GetRasterSnapDefaultPara(&window);
        window.rs_WindowSize = c.windowSize;
        RASTER_SNAP_RESULT* snap = nullptr;
        // Success is 1 for this call, whereas qm_VectorizeSnap returns 0.
        ASSERT_EQ(qm_BitmapSnap(&snap, &bitmap, 0, c.click.x, c.click.y, &window), 1);
        POINT found{};
        const int r = qm_VectorizeSnap(&found.x, &found.y, snap, SnapKind::FreeEnd, &m_para);
        // Released before the checks, so a failing assertion below cannot leave it allocated.
        qm_FreeRasterSnapResult(&snap);
        if (c.end.x < 0) {
            EXPECT_EQ(r, 18) << "at (" << found.x << ", " << found.y << ")";
        } else {
            ASSERT_EQ(r, 0);
            EXPECT_LE(Distance(found, c.end), 2.0);
        }
    }
}

// The doubles of the block that no run checks, since they go to the options or to the search,
// refuse a NaN or an infinity with 21 as the run does its own.
TEST_F(SnapTest, ANonFiniteAngleOrMagnificationIsRefused) {
    POINT found{};
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        // Starting from the defaults again removes the bad magnification of the previous turn.
        qm_InitVectorizeSnapPara(&m_para);
        m_para.vs_lpszWorkFileName = m_name.c_str();
        m_para.vs_dCornerAngle = bad;
        EXPECT_EQ(Snap(LShape(), {25, 76}, SnapKind::Corner, found), 21) << bad;
        // Back to a usable angle, so that the second refusal can come only from the magnification.
        m_para.vs_dCornerAngle = 120.0;
        m_para.vs_dSharpMag = bad;
        EXPECT_EQ(Snap(LShape(), {25, 76}, SnapKind::Corner, found), 21) << bad;
    }
}

TEST_F(SnapTest, PutsBackThePerRunOptionsAndKeepsTheBandOnes) {
    // These values stand for a host's own settings. A snap needs its own work file and
    // magnification while it runs, and the host must find its values again afterwards.
    qm_Vectparaset_sharp_mag(2.5);
    qm_Vectparaset_getwidth_flag(1);
    const char* names[2] = {"a", "b"};
    qm_Vectparaset_work_filename(names[0], names[1]);
    POINT found{};
    ASSERT_EQ(Snap(TShape(), {63, 34}, SnapKind::Crossing, found), 0);
    EXPECT_EQ(g_VectOptions.sharpMag, 2.5);
    EXPECT_EQ(g_VectOptions.getWidthFlag, 1);
    EXPECT_EQ(g_VectOptions.workFileName1, names[0]);
    EXPECT_EQ(g_VectOptions.workFileName2, names[1]);
    // The test sets neither of these two: they are the options that keep the value of the band
    // run.
    EXPECT_EQ(g_VectOptions.limitWidth, 32000.0);
    EXPECT_EQ(g_VectOptions.memoryModel, 2);
}

// A filter accepts with a nonzero result. `data` is the lowest x accepted, so with 5 a point at x
// = 0 is turned down and one at x = 10 passes.
int RejectLeftHalf(int x, int, int, intptr_t data) {
    return x >= static_cast<int>(data);
}

TEST(SnapChoiceTest, TiesGoToTheLowerKindThenTheEarlierEntryAndTheFilterDecides) {
    // 120 degrees divides corners from gentle vertices: the straight line's 180 is above it, the
    // bent line's 90 below.
    CSnapCandidates candidates(120.0);
    ASSERT_TRUE(candidates.Reserve(16));
    // A straight line through (10, 0) gives a gentle vertex, an L through (0, 10) a corner; both
    // lie 10 from the origin, and so do both free ends at (0, -10) and (-10, 0).
    const int32_t straightX[] = {0, 10, 20}, straightY[] = {-10, 0, 10};
    const int32_t bentX[] = {-10, 0, 10}, bentY[] = {0, 10, 0};
    candidates.AddPolyline(3, straightX, straightY);
    candidates.AddPolyline(3, bentX, bentY);
    // Line ends can be judged only when every polyline is in, because an end that meets another
    // one is not free.
    candidates.SortLineEnds();
    SnapRules rules;
    // Both vertices are 10 away, so the distance cannot decide and the order of the kinds does.
    rules.flags = SnapKind::GentleVertex | SnapKind::Corner;
    SnapChoice choice = ChooseSnapPoint(candidates, rules);
    ASSERT_TRUE(choice.found);
    EXPECT_EQ(choice.kind, SnapKind::GentleVertex);
    EXPECT_EQ(choice.x, 10);
    rules.flags = SnapKind::FreeEnd;
    choice = ChooseSnapPoint(candidates, rules);
    EXPECT_EQ(choice.x, 0);
    EXPECT_EQ(choice.y, -10) << "the earlier entry wins";
    // With (0, -10) and (-10, 0) turned down, the bent line's other end at (10, 0) is the nearest
    // left; the straight line's end at (20, 10) is about 22 away.
    rules.filter = RejectLeftHalf;
    rules.filterData = 5;
    choice = ChooseSnapPoint(candidates, rules);
    EXPECT_EQ(choice.x, 10) << "the ends left of x = 5 are rejected";
    EXPECT_EQ(choice.y, 0);
}

TEST(SnapChoiceTest, TwoLinesEndingAtOnePointMakeAVertexNotACrossing) {
    CSnapCandidates candidates(120.0);
    ASSERT_TRUE(candidates.Reserve(16));
    // The two lines share (10, 0) and meet there at 90 degrees. Of their four ends two go into
    // that corner, which leaves (0, 0) and (10, 10) free.
    const int32_t aX[] = {0, 10}, aY[] = {0, 0};
    const int32_t bX[] = {10, 10}, bY[] = {0, 10};
    candidates.AddPolyline(2, aX, aY);
    candidates.AddPolyline(2, bX, bY);
    candidates.SortLineEnds();
    EXPECT_TRUE(candidates.List(kCrossings).empty());
    ASSERT_EQ(candidates.List(kCorners).size(), 1u);
    EXPECT_EQ(candidates.List(kCorners)[0].x, 10);
    EXPECT_EQ(candidates.List(kFreeEnds).size(), 2u);
}

// Set by the filter below, so a test can see which kind the corner was offered as.
int g_lastCornerFlag = 0;

// Rejects corner (10, 10) when asked about it with `data` as the kind flag.
int RejectCornerAsKind(int x, int y, int kind, intptr_t data) {
    if (x != 10 || y != 10) return 1;
    g_lastCornerFlag = kind;
    return kind != static_cast<int>(data);
}

// Only free ends are searched, but they are also among the kinds that a corner pushes away, so an
// end within 8 of an accepted corner is lost.
SnapRules AvoidingRules() {
    SnapRules rules;
    rules.flags = SnapKind::FreeEnd;
    rules.avoidCorners = true;
    rules.avoidKinds = SnapKind::GentleVertex | SnapKind::Corner | SnapKind::FreeEnd;
    rules.avoidDistance = 8;
    return rules;
}

// The corner of an L avoids its two free ends, both within 8 of it: no candidate is left. A
// corner that the filter rejects avoids nothing.
TEST(SnapChoiceTest, AvoidsCandidatesNearACornerThatTheFilterAccepts) {
    CSnapCandidates candidates(120.0);
    ASSERT_TRUE(candidates.Reserve(16));
    // The ends (4, 10) and (10, 4) are each 6 from the corner at (10, 10), inside the distance of
    // 8.
    const int32_t xs[] = {4, 10, 10}, ys[] = {10, 10, 4};
    candidates.AddPolyline(3, xs, ys);
    candidates.SortLineEnds();
    ASSERT_EQ(candidates.List(kCorners).size(), 1u);
    SnapRules rules = AvoidingRules();
    rules.point = {4, 11};
    EXPECT_FALSE(ChooseSnapPoint(candidates, rules).found);
    rules.filter = RejectCornerAsKind;
    // If the corner were offered as SnapKind::Corner, the filter would accept it and both ends
    // would still be avoided. A result therefore depends on the corner being offered as a
    // crossing.
    rules.filterData = SnapKind::Crossing;
    const SnapChoice choice = ChooseSnapPoint(candidates, rules);
    EXPECT_EQ(g_lastCornerFlag, SnapKind::Crossing) << "the filter is asked with 4";
    ASSERT_TRUE(choice.found) << "a rejected corner avoids nothing";
    EXPECT_EQ(choice.x, 4);
    EXPECT_EQ(choice.y, 10);
}

// Three lines meeting at the origin: a crossing, no corner; its nearby free end stays.
TEST(SnapChoiceTest, ACrossingAvoidsNothing) {
    CSnapCandidates candidates(120.0);
    ASSERT_TRUE(candidates.Reserve(16));
    // The first line ends at (0, 5), only 5 from the crossing and so within the distance of 8 that
    // a corner would clear; the other two end 10 away.
    const int32_t xs[3][2] = {{0, 0}, {0, 10}, {0, -10}};
    const int32_t ys[3][2] = {{0, 5}, {0, 0}, {0, 0}};
    for (int i = 0; i < 3; ++i) candidates.AddPolyline(2, xs[i], ys[i]);
    candidates.SortLineEnds();
    ASSERT_EQ(candidates.List(kCrossings).size(), 1u);
    SnapRules rules = AvoidingRules();
    rules.point = {0, 0};
    const SnapChoice choice = ChooseSnapPoint(candidates, rules);
    ASSERT_TRUE(choice.found);
    EXPECT_EQ(choice.y, 5);
}

// The same L as in the corner test above, now drawn and taken through the whole run. The two
// halves differ only in vs_bAvoidCorners, so the free end at (4, 10) is lost to the corner and
// nothing else.
TEST_F(SnapTest, AnLWithItsEndsNearTheCornerHasNothingToSnapToWhenCornersAreAvoided) {
    Picture picture(40, 40);
    picture.DrawLine(4, 10, 10, 10, 1);
    picture.DrawLine(10, 10, 10, 4, 1);
    m_para.vs_bAvoidCorners = 1;
    POINT found{};
    EXPECT_EQ(Snap(picture, {4, 11}, SnapKind::FreeEnd, found), 18);
    m_para.vs_bAvoidCorners = 0;
    ASSERT_EQ(Snap(picture, {4, 11}, SnapKind::FreeEnd, found), 0);
    EXPECT_LE(Distance(found, {4, 10}), 1.5);
}

// Builds the engine's trace results by hand and vectorises them. A run keeps its elements until
// they are freed, so they can be read through qm_StartGetVectorData and qm_GetVectorData after it
// returns.
class AutoTraceTest : public VectorizerOptionsTest {
protected:
    AutoTraceTest() {
        qm_InitVectorizeAutoTracePara(&m_para);
        m_name = m_folder.File("trace.tmp");
        m_para.va_lpszWorkFileName = m_name.c_str();
    }
    // Frees the elements of the last run even if a test stops at a failed assertion.
    ~AutoTraceTest() override { qm_VectFree(); }

    // Vectorises one traced line from the junction area, or free at both ends without one; the
    // set may be spoilt before the run.
    int TraceOneLine(std::vector<POINT>& points, RASTER_AUTO_TRACE_AREA* junction,
                     void (*spoil)(RASTER_AUTO_TRACE_RESULT&) = nullptr) {
        RASTER_AUTO_TRACE_LINE line{};
        // ae_Info stays 0 from the initialisation, which names the one area passed in.
        line.tl_Start.ae_Kind = junction ? RE_TRACE_END_JUNCTION : RE_TRACE_END_OPEN;
        line.tl_End.ae_Kind = RE_TRACE_END_OPEN;
        line.tl_Main = 1;
        line.tl_PointCount = static_cast<int32_t>(points.size());
        line.tl_Points = points.data();
        RASTER_AUTO_TRACE_RESULT set{};
        set.tr_PlainLines = 1;
        set.tr_AreaCount = junction ? 1 : 0;
        set.tr_Areas = junction;
        set.tr_LineCount = 1;
        set.tr_Lines = &line;
        if (spoil) spoil(set);
        return qm_VectorizeAutoTrace(&set, &m_para);
    }

    TempFolder m_folder;
    std::string m_name;
    VECT_AUTO_TRACE_PARA m_para;
};

TEST_F(AutoTraceTest, VectorisesATracedLineAndHandsBackItsEndValues) {
    std::vector<POINT> points;
    for (int x = 10; x <= 90; ++x) points.push_back({x, 50});
    RASTER_AUTO_TRACE_LINE line{};
    line.tl_Start.ae_Kind = RE_TRACE_END_OPEN;
    // Different values at the two ends, so that a mix-up of start and end would show in the modes
    // read below.
    line.tl_Start.ae_SubKind = 2;
    line.tl_End.ae_Kind = RE_TRACE_END_OPEN;
    line.tl_End.ae_SubKind = 1;
    line.tl_Width = 3.0;
    line.tl_MeanWidth = 3.5;
    line.tl_Main = 1;
    line.tl_PointCount = static_cast<int32_t>(points.size());
    line.tl_Points = points.data();
    line.tl_HasColor = 7;
    line.tl_Color = 9;
    RASTER_AUTO_TRACE_RESULT set{};
    set.tr_Valid = 1;
    set.tr_PlainLines = 1;
    set.tr_LineCount = 1;
    set.tr_Lines = &line;
    // A host's setting, which must be back in place after the run although the block has a
    // magnification of its own.
    qm_Vectparaset_sharp_mag(1.7);

    ASSERT_EQ(qm_VectorizeAutoTrace(&set, &m_para), 0);
    EXPECT_EQ(m_para.va_dEndValue, 3.5);
    EXPECT_EQ(m_para.va_nEndWordA, 7);
    EXPECT_EQ(m_para.va_nEndWordB, 9);
    EXPECT_EQ(m_para.va_nStartMode, 2);
    EXPECT_EQ(m_para.va_nEndMode, 1);
    EXPECT_EQ(g_VectOptions.limitWidth, 32000.0);
    EXPECT_EQ(g_VectOptions.sharpMag, 1.7);

    ASSERT_EQ(qm_StartGetVectorData(), 0);
    int count = 0;
    VECT_DATA* element = nullptr;
    int *xs = nullptr, *ys = nullptr;
    ASSERT_EQ(qm_GetVectorData(&count, &element, &xs, &ys), 0);
    // The 81 traced points lie on one straight line and shrink to its two ends.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(ys[0], 50);
    EXPECT_EQ(ys[1], 50);
    // The test does not depend on the direction in which the line is handed out.
    EXPECT_EQ(std::min(xs[0], xs[1]), 10);
    EXPECT_EQ(std::max(xs[0], xs[1]), 90);
    // The element carries the widths and end words of the traced line it came from.
    EXPECT_EQ(element->dWidth, 3.0);
    EXPECT_EQ(element->dWidth2, 3.5);
    EXPECT_EQ(element->nBandWordA, 7);
    EXPECT_EQ(element->nBandWordB, 9);
    EXPECT_EQ(element->nReverse, 0);
    // The single element has been read, and -2 marks the end of the data.
    EXPECT_EQ(qm_GetVectorData(&count, &element, &xs, &ys), -2);
}

// A junction area and a straight line of 50 points from it to a free end, as the engine hands
// them over; each case spoils one number of it.
TEST_F(AutoTraceTest, RefusesASetWhoseNumbersReachBeyondIt) {
    // The area lies around (10, 50), where the line starts. The line has 50 points, so index 49,
    // used below, is its last.
    std::vector<POINT> points, area = {{9, 50}, {10, 50}, {10, 51}};
    for (int x = 10; x < 60; ++x) points.push_back({x, 50});
    struct Case {
        const char* name;
        void (*spoil)(RASTER_AUTO_TRACE_RESULT&);
    };
    const Case cases[] = {
        {"junction 5000 at both ends",
         [](RASTER_AUTO_TRACE_RESULT& s) {
             // ae_Info is an index into the areas. With one area only 0 is valid, so 5000,
             // 50000000, -1 and 1 all point outside.
             s.tr_Lines->tl_Start.ae_Info = s.tr_Lines->tl_End.ae_Info = 5000;
             s.tr_Lines->tl_End.ae_Kind = RE_TRACE_END_JUNCTION;
         }},
        {"junction 50000000", [](auto& s) { s.tr_Lines->tl_Start.ae_Info = 50000000; }},
        {"junction -1", [](auto& s) { s.tr_Lines->tl_Start.ae_Info = -1; }},
        {"junction 1 of one area", [](auto& s) { s.tr_Lines->tl_Start.ae_Info = 1; }},
        {"end kind 9", [](auto& s) { s.tr_Lines->tl_End.ae_Kind = 9; }},
        {"negative line count", [](auto& s) { s.tr_LineCount = -1; }},
        {"lines missing", [](auto& s) { s.tr_Lines = nullptr; }},
        {"negative area count", [](auto& s) { s.tr_AreaCount = -2; }},
        {"areas missing", [](auto& s) { s.tr_Areas = nullptr; }},
        {"area number 7", [](auto& s) { s.tr_Areas->ta_Index = 7; }},
        {"negative area point count", [](auto& s) { s.tr_Areas->ta_PointCount = -1; }},
        {"area points missing", [](auto& s) { s.tr_Areas->ta_Points = nullptr; }},
        {"negative point count", [](auto& s) { s.tr_Lines->tl_PointCount = -5; }},
        {"points missing", [](auto& s) { s.tr_Lines->tl_Points = nullptr; }},
        {"a point at the edge of the int range",
         [](auto& s) { s.tr_Lines->tl_Points[30].x = INT_MIN; }},
        {"a point beyond 2^29", [](auto& s) { s.tr_Lines->tl_Points[49].y = (1 << 29) + 1; }},
        {"an area point beyond -2^29",
         [](auto& s) { s.tr_Areas->ta_Points[2].x = -(1 << 29) - 1; }},
    };
    const auto run = [&](void (*spoil)(RASTER_AUTO_TRACE_RESULT&)) {
        // Built anew for each run, since several cases change its index, count or pointer.
        RASTER_AUTO_TRACE_AREA junction{0, static_cast<int32_t>(area.size()), area.data()};
        return TraceOneLine(points, &junction, spoil);
    };
    // The untouched set succeeds, so each refusal below comes from the number that was spoilt.
    EXPECT_EQ(run(nullptr), 0);
    for (const Case& c : cases) {
        // Some cases write into the points themselves, for example INT_MIN at index 30. Without
        // these copies the next case would start from spoilt data and be refused for the wrong
        // reason.
        const std::vector<POINT> kept = points, keptArea = area;
        EXPECT_EQ(run(c.spoil), 11) << c.name;
        points = kept;
        area = keptArea;
    }
}

// A free line whose second half jumps to the far left of the int range, and the same line at the
// edges of the range that a host may use, which the passes take without overflowing.
TEST_F(AutoTraceTest, RefusesPointsBeyondTheHostRangeAndTakesThoseAtItsEdges) {
    // The line has 50 points from x = 10 to 59 and 50 more from `jumpTo` to jumpTo + 49, all in
    // row 50.
    const auto run = [&](int jumpTo) {
        std::vector<POINT> points;
        for (int x = 10; x < 60; ++x) points.push_back({x, 50});
        for (int k = 0; k < 50; ++k) points.push_back({jumpTo + k, 50});
        const int r = TraceOneLine(points, nullptr);
        qm_VectFree();
        return r;
    };
    EXPECT_EQ(run(INT_MIN), 11);
    // One beyond the limit of 2^29 on the negative side; the next run starts exactly on it.
    EXPECT_EQ(run(-(1 << 29) - 1), 11);
    EXPECT_EQ(run(-(1 << 29)), 0);
    // The last point is 49 further on and so lands exactly on 2^29.
    EXPECT_EQ(run((1 << 29) - 49), 0);
}

// A copy of one element, so the results of one run can still be compared after the next run has
// replaced them.
struct HandedOut {
    std::vector<POINT> points;
    double width;
    int reverse;
};

// Reads from the start each time, so it can be called again for the same run. The check is an
// EXPECT because an ASSERT cannot be used in a function that returns a value.
std::vector<HandedOut> ReadElements() {
    std::vector<HandedOut> out;
    EXPECT_EQ(qm_StartGetVectorData(), 0);
    int count = 0;
    VECT_DATA* element = nullptr;
    int *xs = nullptr, *ys = nullptr;
    while (qm_GetVectorData(&count, &element, &xs, &ys) == 0) {
        HandedOut e{{}, element->dWidth, element->nReverse};
        for (int i = 0; i < count; ++i) e.points.push_back({xs[i], ys[i]});
        out.push_back(e);
    }
    return out;
}

int CountElements() {
    EXPECT_EQ(qm_StartGetVectorData(), 0);
    int count = 0, elements = 0;
    VECT_DATA* element = nullptr;
    int *xs = nullptr, *ys = nullptr;
    while (qm_GetVectorData(&count, &element, &xs, &ys) == 0) ++elements;
    return elements;
}

TEST_F(AutoTraceTest, OnlyTheTracedLineComesOutUnlessEveryLineIsAsked) {
    std::vector<POINT> main, branch;
    for (int x = 10; x <= 90; ++x) main.push_back({x, 50});
    // Starts 10 rows below the main line, so the two do not touch and cannot be joined into one
    // element.
    for (int y = 60; y <= 120; ++y) branch.push_back({40, y});
    RASTER_AUTO_TRACE_LINE lines[2] = {};
    for (RASTER_AUTO_TRACE_LINE& line : lines) {
        line.tl_Start.ae_Kind = line.tl_End.ae_Kind = RE_TRACE_END_OPEN;
    }
    lines[0].tl_Main = 1;
    lines[0].tl_PointCount = static_cast<int32_t>(main.size());
    lines[0].tl_Points = main.data();
    lines[1].tl_PointCount = static_cast<int32_t>(branch.size());
    lines[1].tl_Points = branch.data();
    RASTER_AUTO_TRACE_RESULT set{};
    set.tr_PlainLines = 1;
    set.tr_LineCount = 2;
    set.tr_Lines = lines;
    ASSERT_EQ(qm_VectorizeAutoTrace(&set, &m_para), 0);
    EXPECT_EQ(CountElements(), 1);
    // The same set is run again with only this switch changed. The second line, whose tl_Main is
    // 0, now comes out as well.
    m_para.va_bAllLines = 1;
    ASSERT_EQ(qm_VectorizeAutoTrace(&set, &m_para), 0);
    EXPECT_EQ(CountElements(), 2);
}

// Every line takes the band words of its own traced line, whatever the passes did to the order.
TEST_F(AutoTraceTest, EachLineCarriesTheWidthOfItsTracedLine) {
    std::vector<POINT> across, down;
    for (int x = 10; x <= 90; ++x) across.push_back({x, 50});
    for (int y = 70; y <= 150; ++y) down.push_back({40, y});
    RASTER_AUTO_TRACE_LINE lines[2] = {};
    for (RASTER_AUTO_TRACE_LINE& line : lines) {
        line.tl_Start.ae_Kind = line.tl_End.ae_Kind = RE_TRACE_END_OPEN;
    }
    lines[0].tl_PointCount = static_cast<int32_t>(across.size());
    lines[0].tl_Points = across.data();
    lines[0].tl_Width = 2.0;
    // The main line is second in the set and the two widths differ, so a width taken by position
    // after a reordering would be noticed.
    lines[1].tl_Main = 1;
    lines[1].tl_PointCount = static_cast<int32_t>(down.size());
    lines[1].tl_Points = down.data();
    lines[1].tl_Width = 6.0;
    RASTER_AUTO_TRACE_RESULT set{};
    set.tr_PlainLines = 1;
    set.tr_LineCount = 2;
    set.tr_Lines = lines;
    m_para.va_bAllLines = 1;
    ASSERT_EQ(qm_VectorizeAutoTrace(&set, &m_para), 0);
    const std::vector<HandedOut> elements = ReadElements();
    ASSERT_EQ(elements.size(), 2u);
    for (const HandedOut& e : elements) {
        ASSERT_FALSE(e.points.empty());
        // The lines are told apart by their shape, not by their place in the output: equal x at
        // both ends means the one traced downwards, with width 6.
        const bool vertical = e.points.front().x == e.points.back().x;
        EXPECT_EQ(e.width, vertical ? 6.0 : 2.0);
    }
}

// In a figure's outline a line that the set marks as reversed comes out backwards, piece order
// and points both; the same line unmarked comes out as traced.
TEST_F(AutoTraceTest, AFigureLineMarkedReversedComesOutBackwards) {
    // A line with a right angle at (90, 50), so that more than the two end points is compared.
    std::vector<POINT> corner;
    for (int x = 10; x <= 90; ++x) corner.push_back({x, 50});
    for (int y = 51; y <= 130; ++y) corner.push_back({90, y});
    RASTER_AUTO_TRACE_LINE line{};
    line.tl_Start.ae_Kind = line.tl_End.ae_Kind = RE_TRACE_END_OPEN;
    line.tl_Main = 1;
    line.tl_PointCount = static_cast<int32_t>(corner.size());
    line.tl_Points = corner.data();
    RASTER_AUTO_TRACE_RESULT set{};
    set.tr_PlainLines = 1;
    set.tr_LineCount = 1;
    set.tr_Lines = &line;
    set.tr_FigureMode = 1;
    ASSERT_EQ(qm_VectorizeAutoTrace(&set, &m_para), 0);
    const std::vector<HandedOut> forward = ReadElements();
    // The set still points to this line, so the second run differs only in the mark.
    line.tl_Reversed = 1;
    ASSERT_EQ(qm_VectorizeAutoTrace(&set, &m_para), 0);
    const std::vector<HandedOut> backward = ReadElements();
    ASSERT_EQ(forward.size(), backward.size());
    ASSERT_FALSE(forward.empty());
    std::vector<POINT> traced, reversed;
    for (const HandedOut& e : forward) {
        EXPECT_EQ(e.reverse, 0);
        // The pieces are strung together in the order handed out, so a wrong piece order shows up
        // as well as a wrong point order.
        for (const POINT p : e.points) traced.push_back(p);
    }
    for (const HandedOut& e : backward) {
        EXPECT_EQ(e.reverse, 1);
        for (const POINT p : e.points) reversed.push_back(p);
    }
    ASSERT_EQ(traced.size(), reversed.size());
    for (size_t i = 0; i < traced.size(); ++i) {
        // The first point forwards must be the last one backwards, and so on through the list.
        EXPECT_EQ(traced[i].x, reversed[reversed.size() - 1 - i].x) << i;
        EXPECT_EQ(traced[i].y, reversed[reversed.size() - 1 - i].y) << i;
    }
    // A second reading hands out the same again.
    const std::vector<HandedOut> again = ReadElements();
    ASSERT_EQ(again.size(), backward.size());
    // Turning the line round on each reading would bring it back to the traced direction here.
    EXPECT_EQ(again.front().points.front().x, backward.front().points.front().x);
}

TEST_F(AutoTraceTest, ANonFiniteMagnificationOrSmoothingValueIsRefused) {
    std::vector<POINT> points;
    for (int x = 10; x < 60; ++x) points.push_back({x, 50});
    // A good run first, so that the refusals below are due to the bad field and not to the line.
    ASSERT_EQ(TraceOneLine(points, nullptr), 0);
    // Goes through the fields by pointer to member, which lets one loop spoil each of the three
    // doubles in turn.
    for (double VECT_AUTO_TRACE_PARA::*field :
         {&VECT_AUTO_TRACE_PARA::va_dSharpMag, &VECT_AUTO_TRACE_PARA::va_dSmoothA,
          &VECT_AUTO_TRACE_PARA::va_dSmoothB}) {
        for (const double bad : {std::nan(""), HUGE_VAL}) {
            // Resets the field spoilt in the previous turn, so just one bad value is present at a
            // time.
            qm_InitVectorizeAutoTracePara(&m_para);
            m_para.va_lpszWorkFileName = m_name.c_str();
            m_para.*field = bad;
            EXPECT_EQ(TraceOneLine(points, nullptr), 21);
        }
    }
}

TEST_F(AutoTraceTest, NeedsAWorkFileName) {
    RASTER_AUTO_TRACE_RESULT set{};
    m_para.va_lpszWorkFileName = nullptr;
    // The same code that a snap without a work file name gives.
    EXPECT_EQ(qm_VectorizeAutoTrace(&set, &m_para), 17);
}

}  // namespace
}  // namespace qmtrace
