// The line-segment trace on strokes drawn from known geometry: the line under a point followed to
// both ends, its end records, width and orientation; junctions, rings, limits; the work window
// sizes; and the search for the nearest line centre.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rasterengine/RasterEngine.h"
#include "rasterengine/segment/NearCentreSearch.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

// A kind-0 trace of `picture` from (x, y) in an engine of its own.
class SegmentTrace {
public:
    // The reference spans the whole bitmap by its inclusive corners, hence the -1 on both sizes.
    // The packed picture and the bitmap record are members, so they live as long as the image
    // reference set up from them. The parameters hold the defaults from here on; a test changes
    // them between construction and Run.
    explicit SegmentTrace(const Picture& picture) : m_packed(picture.Pack(1)) {
        InitAutoTraceCalcPara(&para);
        m_bitmap = m_packed.Bitmap();
        m_image.SetBitmapRecord(&m_bitmap, 0, 0, m_bitmap.bmWidth - 1, m_bitmap.bmHeight - 1,
                                false);
    }

    // Each run replaces the engine, so no list or flag of an earlier run reaches the next one,
    // while the parameters and the image stay. A reference got from Segment() belongs to the old
    // engine and dangles after another Run. A null engine, as when an allocation is made to fail,
    // counts as a failed trace.
    bool Run(int x, int y, RASTER_OPTIONAL_POINT startSide = {},
             RASTER_OPTIONAL_POINT direction = {}) {
        engine = NewObject<CRasterEngine>();
        if (!engine) return false;
        return engine->Trace(m_image, x, y, startSide, direction, &para);
    }

    // The segment: the traced line with the main flag, listed last.
    const CTracePointList& Segment() const {
        // Needs an engine whose trace has succeeded: with no engine the pointer is null, and with
        // no lines the index would be -1.
        const CTracePointList& line = engine->m_TracedLines.GetAt(LineCount() - 1);
        EXPECT_EQ(line.main, 1);
        return line;
    }
    int LineCount() const { return engine->m_TracedLines.GetCount(); }
    const CImageReference& Image() const { return m_image; }

    RASTER_AUTO_TRACE_CALC_PARA para;
    std::unique_ptr<CRasterEngine> engine;

private:
    PackedPicture m_packed;
    BITMAP m_bitmap;
    CImageReference m_image;
};

// A point is not its own neighbour, so a line that lists a pixel twice in a row fails the checks
// built on this, just as one with a gap does.
bool AreNeighbours(CPoint a, CPoint b) {
    return std::abs(a.x - b.x) <= 1 && std::abs(a.y - b.y) <= 1 && !(a == b);
}

// Every point on ink, within `tolerance` of the segment's axis, each the 8-neighbour of the next.
void ExpectFollowsAxis(const CPointList& line, const Picture& picture, double x1, double y1,
                       double x2, double y2, double tolerance) {
    // A fatal assertion in a void helper leaves only the helper; the calling test goes on with its
    // own checks.
    ASSERT_GE(line.GetSize(), 2);
    for (int i = 0; i < line.GetSize(); ++i) {
        const CPoint p = line[i];
        EXPECT_TRUE(picture.At(p.x, p.y)) << "point " << i << " (" << p.x << ", " << p.y << ")";
        EXPECT_LE(DistanceToSegment(p.x, p.y, x1, y1, x2, y2), tolerance)
            << "point " << i << " (" << p.x << ", " << p.y << ")";
        if (i > 0) {
            EXPECT_TRUE(AreNeighbours(line[i - 1], p))
                << "between points " << i - 1 << " and " << i;
        }
    }
}

double Distance(CPoint p, double x, double y) {
    return std::hypot(p.x - x, p.y - y);
}

// ---- Free lines of every width and direction ---------------------------------------------------

struct StrokeCase {
    double x1, y1, x2, y2, width;
};

class FreeStroke : public ::testing::TestWithParam<StrokeCase> {};

TEST_P(FreeStroke, IsFollowedFromEndToEndAlongItsAxis) {
    const StrokeCase s = GetParam();
    Picture picture(420, 420);
    picture.DrawLine(s.x1, s.y1, s.x2, s.y2, s.width);
    SegmentTrace trace(picture);
    const double mx = (s.x1 + s.x2) / 2;
    const double my = (s.y1 + s.y2) / 2;
    // The midpoint of each listed stroke is a whole pixel, for example (210, 210) for 20,300 to
    // 400,120, so the cast loses nothing. A new case with an odd sum would start half a pixel off
    // the axis.
    ASSERT_TRUE(trace.Run(static_cast<int>(mx), static_cast<int>(my))) << TakeError();
    EXPECT_EQ(trace.LineCount(), 1);
    const CTracePointList& line = trace.Segment();
    ExpectFollowsAxis(line, picture, s.x1, s.y1, s.x2, s.y2, 1.5);
    // The ends stop short of the tips by about half a width, not more than a width.
    const double length = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
    // A chain of 8-neighbours has one point per step along the longer axis, so a diagonal needs
    // only about 0.71 points per unit of length. For 30,40 to 380,390 with width 2 the length is
    // 495, the bound (495 - 4) * 0.7 = 344, and the full diagonal has 351 points.
    EXPECT_GE(line.GetSize(), (length - s.width - 2) * 0.7);
    const double reach = s.width / 2 + 3;
    // Which tip comes first depends on the stroke's direction, so each end is measured to the
    // nearer tip. Two ends at the same tip would pass here; the point count above rules that out.
    const double nearFirst =
        std::min(Distance(line.First(), s.x1, s.y1), Distance(line.First(), s.x2, s.y2));
    const double nearLast =
        std::min(Distance(line.Last(), s.x1, s.y1), Distance(line.Last(), s.x2, s.y2));
    EXPECT_LE(nearFirst, reach);
    EXPECT_LE(nearLast, reach);
    EXPECT_EQ(line.start.kind, kTraceEndOpen);
    EXPECT_EQ(line.start.subKind, kTraceEndOpen);
    EXPECT_EQ(line.end.kind, kTraceEndOpen);
    EXPECT_EQ(line.end.subKind, kTraceEndOpen);
    // The measured width is an estimate from pixels, so it may be up to one pixel off the drawn
    // one.
    EXPECT_NEAR(line.width, s.width, 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    WidthsAndDirections, FreeStroke,
    ::testing::Values(StrokeCase{20, 200, 400, 200, 1}, StrokeCase{30, 40, 380, 390, 2},
                      StrokeCase{200, 15, 200, 405, 3}, StrokeCase{20, 300, 400, 120, 4},
                      StrokeCase{40, 60, 360, 300, 5}, StrokeCase{380, 30, 60, 400, 7},
                      StrokeCase{30, 210, 390, 190, 9}));

// The order of the points matters to callers that read First and Last as start and end. With no
// start side or direction given, the right or the lower end comes first, and the reverse flag
// swaps the two.
TEST(SegmentTrace, ByDefaultRunsFromRightToLeftOrFromBottomToTop) {
    Picture across(300, 60);
    across.DrawLine(20, 30, 280, 30, 3);
    SegmentTrace horizontal(across);
    ASSERT_TRUE(horizontal.Run(150, 30)) << TakeError();
    EXPECT_GT(horizontal.Segment().First().x, horizontal.Segment().Last().x);

    Picture down(60, 300);
    down.DrawLine(30, 20, 30, 280, 3);
    SegmentTrace vertical(down);
    ASSERT_TRUE(vertical.Run(30, 150)) << TakeError();
    EXPECT_GT(vertical.Segment().First().y, vertical.Segment().Last().y);

    SegmentTrace reversed(across);
    reversed.para.at_TracePara.at_ReverseDirections = 1;
    ASSERT_TRUE(reversed.Run(150, 30)) << TakeError();
    EXPECT_LT(reversed.Segment().First().x, reversed.Segment().Last().x);
}

TEST(SegmentTrace, OrientsTowardsTheDirectionPointOrAwayFromTheStartSide) {
    Picture picture(400, 400);
    picture.DrawLine(50, 100, 350, 100, 3);
    SegmentTrace trace(picture);
    // An optional point is a flag and its coordinates: {1, 390, 100} is given, {} is absent. A
    // direction point near the right end makes that end the last one, though the default order
    // would put it first.
    ASSERT_TRUE(trace.Run(200, 100, {}, {1, 390, 100})) << TakeError();
    EXPECT_LT(trace.Segment().First().x, 60);
    EXPECT_GT(trace.Segment().Last().x, 340);

    // The start side works the other way round: the end nearer to it becomes the first point.
    ASSERT_TRUE(trace.Run(200, 100, {1, 360, 90})) << TakeError();
    EXPECT_GT(trace.Segment().First().x, 340);

    // The direction point lies 250 rows below the line, so it picks no end. The trace fails with a
    // message of its own instead of falling back to the default order.
    EXPECT_FALSE(trace.Run(200, 100, {}, {1, 200, 350}));
    EXPECT_EQ(TakeError(), "方向を指示する点（座標値）のそばに、線分がありません。");
}

TEST(SegmentTrace, ADirectionPreferenceTracesOnlyTheNearerHalfFromTheDesignatedPoint) {
    Picture picture(400, 100);
    picture.DrawLine(20, 50, 380, 50, 3);
    SegmentTrace trace(picture);
    // The parameters keep only the address of this point, so it has to stay in scope for both runs
    // below.
    POINT reference = {30, 50};
    trace.para.at_DirectionPreference = 1;
    trace.para.at_DirectionReferencePoint = &reference;
    ASSERT_TRUE(trace.Run(200, 50)) << TakeError();
    const CTracePointList& line = trace.Segment();
    // With a preference set, only one half is followed, so the line begins at the clicked pixel
    // itself and not at a tip. Value 1 goes towards the reference point at x = 30, value 2 away
    // from it.
    EXPECT_EQ(line.First(), (CPoint{200, 50}));
    EXPECT_LT(line.Last().x, 40);

    trace.para.at_DirectionPreference = 2;
    ASSERT_TRUE(trace.Run(200, 50)) << TakeError();
    EXPECT_EQ(trace.Segment().First(), (CPoint{200, 50}));
    EXPECT_GT(trace.Segment().Last().x, 360);
}

TEST(SegmentTrace, ARingClosesOnItselfWithBothEndsClosed) {
    for (const double width : {1.0, 4.0, 8.0}) {
        Picture picture(300, 300);
        picture.DrawCircle(150, 150, 100, width);
        SegmentTrace trace(picture);
        ASSERT_TRUE(trace.Run(250, 150)) << TakeError();
        const CTracePointList& line = trace.Segment();
        // A closed line repeats its first point as its last, so code that counts distinct pixels
        // must leave one out.
        EXPECT_EQ(line.First(), line.Last()) << "width " << width;
        EXPECT_EQ(line.start.kind, kTraceEndClosed);
        EXPECT_EQ(line.end.kind, kTraceEndClosed);
        // The lower bound is about 440 points. A ring of radius 100 drawn as 8-neighbours has
        // about 566, so a trace that gave up part of the way round would fall short.
        EXPECT_GT(line.GetSize(), 2 * 3.14 * 100 * 0.7);
        for (int i = 0; i < line.GetSize(); ++i) {
            EXPECT_NEAR(Distance(line[i], 150, 150), 100, 1.5) << "width " << width;
            if (i > 0) {
                EXPECT_TRUE(AreNeighbours(line[i - 1], line[i]));
            }
        }
        EXPECT_TRUE(trace.engine->m_bClosed);
    }
}

TEST(SegmentTrace, APointLimitEndsEachHalf) {
    Picture picture(400, 60);
    picture.DrawLine(10, 30, 390, 30, 3);
    SegmentTrace trace(picture);
    trace.para.at_PointLimit = 50;
    ASSERT_TRUE(trace.Run(200, 30)) << TakeError();
    const CTracePointList& line = trace.Segment();
    // The limit counts the points of each half, and both halves include the clicked pixel. Right
    // of it the line reaches 200 + 49 = 249, left of it 200 - 49 = 151, and joined they have 50 +
    // 50 - 1 = 99 points.
    EXPECT_EQ(line.GetSize(), 99);
    EXPECT_EQ(line.First().x, 249);
    EXPECT_EQ(line.Last().x, 151);
}

// ---- Junctions ---------------------------------------------------------------------------------

TEST(SegmentTrace, StopsAtJunctionsAndTracesTheirBranches) {
    // A bar between two crossing posts.
    Picture picture(400, 300);
    picture.DrawLine(100, 40, 100, 260, 3);
    picture.DrawLine(300, 40, 300, 260, 3);
    picture.DrawLine(100, 150, 300, 150, 3);
    SegmentTrace trace(picture);
    ASSERT_TRUE(trace.Run(200, 150)) << TakeError();
    const CTracePointList& line = trace.Segment();
    // The axis is extended by two pixels beyond the centre of each post, because the ends lie
    // inside the junction areas and not at the exact crossing.
    ExpectFollowsAxis(line, picture, 98, 150, 302, 150, 1.5);
    EXPECT_EQ(line.start.kind, kTraceEndJunction);
    EXPECT_EQ(line.end.kind, kTraceEndJunction);
    // For a junction end, info is the index of its area in m_JunctionAreas. The line runs from
    // right to left by default, so area 0 is at the right post and area 1 at the left one.
    EXPECT_EQ(line.start.info, 0);
    EXPECT_EQ(line.end.info, 1);
    EXPECT_EQ(trace.engine->m_JunctionAreas.GetCount(), 2);
    // Two branches at each junction, each at most 30 points, starting in its area.
    ASSERT_EQ(trace.LineCount(), 5);
    for (int i = 0; i < 4; ++i) {
        const CTracePointList& branch = trace.engine->m_TracedLines.GetAt(i);
        EXPECT_EQ(branch.main, 0);
        EXPECT_EQ(branch.width, -999.0);
        EXPECT_LE(branch.GetSize(), 30);
        EXPECT_EQ(branch.start.kind, kTraceEndJunction);
        const int area = branch.start.info;
        ASSERT_TRUE(area == 0 || area == 1);
        EXPECT_EQ(trace.engine->FindBranchListOfPoint(branch.First()), area);
        // The posts are vertical, so a branch keeps its column up to its last point. That ties
        // area 0 to the post at x = 300 and area 1 to the one at x = 100, whichever way the branch
        // runs.
        EXPECT_NEAR(branch.Last().x, area == 0 ? 300 : 100, 2);
    }
    // The branches of one junction, copied out for the later trace kinds.
    for (int area = 0; area < 2; ++area) {
        CPointListList branches;
        CTraceBranchSet set;
        // A junction is looked up by a pixel of its area, not by its index, so the first pixel of
        // the area serves as the key.
        const CPoint inArea = trace.engine->m_JunctionAreas.GetAt(area).First();
        ASSERT_TRUE(trace.engine->ExtractBranchLists(branches, &set, inArea, {0, 0}));
        ASSERT_EQ(branches.GetCount(), 2);
        EXPECT_EQ(set.junction.endKind, 2);
        for (const auto& branch : branches) {
            EXPECT_EQ(trace.engine->FindBranchListOfPoint(branch->First()), area);
        }
    }
    CPointListList none;
    CTraceBranchSet set;
    // A point outside the junction areas is not an error: the call succeeds with an empty list and
    // end kind 0. Callers have to look at the result, not only at the return value.
    ASSERT_TRUE(trace.engine->ExtractBranchLists(none, &set, {5, 5}, {0, 0}));
    EXPECT_TRUE(none.IsEmpty());
    EXPECT_EQ(set.junction.endKind, 0);
}

TEST(SegmentTrace, WithoutBranchTracingAJunctionIsAnUnresolvedEnd) {
    Picture picture(300, 300);
    picture.DrawLine(150, 20, 150, 280, 3);
    picture.DrawLine(20, 150, 150, 150, 3);
    SegmentTrace trace(picture);
    // With branches off, the trace still stops at the crossing, but the end is only marked as
    // open, and just the sub-kind tells that a junction was the cause. Code that tests kind alone
    // can't tell it from a free tip.
    trace.para.at_TraceJunctionBranches = 0;
    ASSERT_TRUE(trace.Run(60, 150)) << TakeError();
    const CTracePointList& line = trace.Segment();
    EXPECT_EQ(trace.LineCount(), 1);
    // The click is on the left arm, so the end with the larger x is the one at the crossing, in
    // whichever order the line was listed.
    const RASTER_TRACE_END& atJunction = line.First().x > line.Last().x ? line.start : line.end;
    EXPECT_EQ(atJunction.kind, kTraceEndOpen);
    EXPECT_EQ(atJunction.subKind, kTraceEndJunction);
}

TEST(SegmentTrace, TheLaterKindsPassThroughAJunctionWithAShortWhisker) {
    Picture picture(400, 100);
    picture.DrawLine(20, 50, 380, 50, 1);
    picture.DrawLine(200, 50, 200, 47, 1);  // a whisker of 3 pixels
    SegmentTrace trace(picture);
    trace.para.at_TraceKind = RE_TRACE_KIND_LINE;
    trace.engine = std::make_unique<CRasterEngine>();
    RASTER_TRACE_SEED seed;
    RASTER_FOLLOW_RESULT follow;
    // Calls the segment step directly, as the later trace kinds need it: it also fills the seed
    // and the follow result, which Run has no place for.
    ASSERT_TRUE(
        trace.engine->TraceLineSegment(trace.Image(), 100, 50, {}, {}, &trace.para, &seed, &follow))
        << TakeError();
    const CTracePointList& line = trace.Segment();
    EXPECT_EQ(trace.LineCount(), 1);
    ExpectFollowsAxis(line, picture, 20, 50, 380, 50, 0.5);
    // The stroke covers 361 columns. A line that stopped at the whisker at x = 200 would have
    // about 181 points, so the bound shows that it went through, and the tolerance of 0.5 above
    // that it did not turn into the whisker.
    EXPECT_GT(line.GetSize(), 340);
}

TEST(SegmentTrace, AClickOnAJunctionPixelOrALonePixelFindsNoSegment) {
    Picture cross(200, 200);
    cross.DrawLine(100, 20, 100, 180, 1);
    cross.DrawLine(20, 100, 180, 100, 1);
    SegmentTrace onJunction(cross);
    // The clicked pixel has ink around it, but as the crossing itself it belongs to no single
    // line. The message is the same as for a lone pixel; for that one the engine's flags give the
    // detail.
    EXPECT_FALSE(onJunction.Run(100, 100));
    EXPECT_EQ(TakeError(), "近くに、線分がありません。");

    Picture dot(100, 100);
    dot.Set(50, 50);
    SegmentTrace onDot(dot);
    EXPECT_FALSE(onDot.Run(50, 50));
    EXPECT_EQ(TakeError(), "近くに、線分がありません。");
    EXPECT_TRUE(onDot.engine->m_bIsolatedPoint);
    EXPECT_TRUE(onDot.engine->m_bNoSegment);
}

// A closed figure's segment clicked on a crossing starts again on one of its branches. The
// first start search found no line to follow there; that is forgotten with its message, so
// that neither the segment nor a later failure of it reads as a line end.
TEST(SegmentTrace, AStartAgainFromACrossingForgetsTheFirstSearch) {
    Picture picture(160, 160);
    picture.DrawRect(20, 20, 140, 140, 2).DrawLine(80, 20, 80, 140, 2);
    picture.DrawLine(20, 80, 140, 80, 2);
    SegmentTrace trace(picture);
    trace.para.at_TraceKind = RE_TRACE_KIND_CLOSED_FIGURE;
    trace.para.at_BranchPointLimit = 3;
    trace.para.at_NoReturnCheck = 1;
    const auto run = [&] {
        // The closed-figure segment goes through TraceSegment and not through Run, but it still
        // needs a new engine each time, since the flag checked below is engine state.
        trace.engine = NewObject<CRasterEngine>();
        return trace.engine &&
               trace.engine->TraceSegment(trace.Image(), 80, 80, {}, {}, &trace.para, nullptr);
    };
    ASSERT_TRUE(run()) << TakeError();
    EXPECT_FALSE(trace.engine->m_bNoLineToFollow);
    const int64_t runs = ForEachFailingAllocation(
        [&] {
            const bool ok = run();
            // The flag and the error are both read before ResetError, which would wipe the
            // evidence. The bad case is a run that failed for lack of memory while the flag still
            // says that there was no line to follow, because a caller would then take the failure
            // for a normal line end.
            const bool lineEnd = !ok && trace.engine && trace.engine->m_bNoLineToFollow;
            const bool outOfMemory = CurrentError().IsOutOfMemory();
            ResetError();
            return lineEnd && outOfMemory;
        },
        [](bool takenForLineEnd) { EXPECT_FALSE(takenForLineEnd); });
    // Guards against an empty test: if the allocations were no longer reached through the hook,
    // the loop would end after a few runs and prove nothing.
    EXPECT_GT(runs, 10);
}

TEST(SegmentTrace, FillsSmallHolesOfTheWindowWhenAsked) {
    // A hole in a wide line splits its skeleton into a loop with two junctions.
    Picture picture(300, 100);
    picture.DrawLine(20, 50, 280, 50, 7);
    picture.Set(150, 50, false);
    picture.Set(151, 50, false);
    SegmentTrace holed(picture);
    ASSERT_TRUE(holed.Run(60, 50)) << TakeError();
    // The whole line has 261 columns. Started at x = 60 and stopped by the loop around the hole at
    // x = 150, it stays well under 200 points.
    EXPECT_LT(holed.Segment().GetSize(), 200);
    holed.para.at_SmallHoleSize = 4;
    ASSERT_TRUE(holed.Run(60, 50)) << TakeError();
    // The line runs through the filled hole.
    Picture filled = picture;
    // The trace may pass over the two pixels that are blank in the source, and the axis check
    // demands ink under every point. So the check gets a copy in which the hole is filled, while
    // the traced picture keeps it.
    filled.Set(150, 50);
    filled.Set(151, 50);
    ExpectFollowsAxis(holed.Segment(), filled, 20, 50, 280, 50, 1.5);
    EXPECT_GT(holed.Segment().GetSize(), 240);
}

TEST(SegmentTrace, TheMixedModeRemovesAreasFromTheWindow) {
    Picture picture(400, 200);
    picture.FillRect(250, 40, 380, 160);
    picture.DrawLine(20, 100, 250, 100, 3);
    SegmentTrace trace(picture);
    trace.para.at_MixedImageMode = 1;
    ASSERT_TRUE(trace.Run(100, 100)) << TakeError();
    const CTracePointList& line = trace.Segment();
    ExpectFollowsAxis(line, picture, 20, 100, 250, 100, 1.5);
    // The line joins the block at x = 250. Coming past 220 shows that removing the block from the
    // window did not eat far back into the line.
    EXPECT_GT(std::max(line.First().x, line.Last().x), 220);
}

TEST(SegmentTrace, OddSettingsStillTrace) {
    Picture picture(300, 100);
    picture.DrawLine(20, 50, 280, 50, 3);
    struct Setting {
        const char* name;
        void (*apply)(RASTER_AUTO_TRACE_CALC_PARA&);
    };
    // Lambdas without captures convert to the plain function pointers of Setting. Each one changes
    // only the fields named in it and leaves the other defaults in place.
    const Setting settings[] = {
        {"no work memory", [](RASTER_AUTO_TRACE_CALC_PARA& p) { p.at_WorkMemorySize = 0; }},
        {"width sampled at every 0th point",
         [](RASTER_AUTO_TRACE_CALC_PARA& p) { p.at_WidthSampleInterval = 0; }},
        {"no list capacity", [](RASTER_AUTO_TRACE_CALC_PARA& p) { p.at_ListCapacity = -5; }},
        {"fixed width",
         [](RASTER_AUTO_TRACE_CALC_PARA& p) {
             p.at_WidthMode = 1;
             p.at_FollowWidthMode = 1;
         }},
        {"limited thinning", [](RASTER_AUTO_TRACE_CALC_PARA& p) { p.at_ThinUnlimited = 0; }},
        {"huge sizes",
         [](RASTER_AUTO_TRACE_CALC_PARA& p) {
             // Adding to INT32_MAX or negating INT32_MIN overflows a signed int, which is
             // undefined behaviour. These values check that sizes derived from the settings still
             // give a usable window and lists.
             p.at_ListCapacity = INT32_MAX;
             p.at_AreaPixelLimit = INT32_MAX;
             p.at_BranchPointLimit = INT32_MAX;
             p.at_TracePara.at_SpurLength = INT32_MAX;
             p.at_MaxWindowSize = INT32_MAX;
             p.at_JunctionWindowSize = INT32_MIN;
         }},
    };
    for (const Setting& setting : settings) {
        // A trace of its own for each setting, since the parameters outlive a run and one odd
        // value would otherwise leak into the next case.
        SegmentTrace trace(picture);
        setting.apply(trace.para);
        ASSERT_TRUE(trace.Run(150, 50)) << setting.name << ": " << TakeError();
        ExpectFollowsAxis(trace.Segment(), picture, 20, 50, 280, 50, 1.5);
        EXPECT_GT(trace.Segment().GetSize(), 240) << setting.name;
    }
    // Dots as large as the window erase the line itself, without stacks for a larger limit.
    SegmentTrace erased(picture);
    erased.para.at_SmallDotSize = INT32_MAX;
    EXPECT_FALSE(erased.Run(150, 50));
    EXPECT_EQ(TakeError(), "指定された点のそばに、線分がありません。");
    // A chord of no points measures no width: the trace says so.
    for (const int chord : {0, -1, INT32_MIN}) {
        SegmentTrace trace(picture);
        trace.para.at_WidthChordPoints = chord;
        EXPECT_FALSE(trace.Run(150, 50));
        EXPECT_EQ(TakeError(), "幅が、計算できません。塗りつぶし図形がある可能性があります。");
    }
}

TEST(SegmentTrace, ListsTheExitsOfAJunctionAndFindsCentresForTheStops) {
    Picture picture(300, 300);
    picture.DrawLine(150, 40, 150, 260, 3);
    picture.DrawLine(40, 150, 260, 150, 3);
    SegmentTrace trace(picture);
    CRasterEngine& engine = *(trace.engine = std::make_unique<CRasterEngine>());
    // This is the setup that a trace would do itself. The inner steps below work on the loaded
    // parameters, the attached image and the work memory, so these calls have to succeed first.
    ASSERT_TRUE(engine.LoadCalcPara(&trace.para) && engine.AllocTraceWork());
    engine.m_ImageRef = trace.Image();
    engine.AttachImage(trace.Image());
    ASSERT_TRUE(engine.EnsureWorkMemory(0));

    RASTER_JUNCTION_EXITS exits;
    bool simple = true;
    int neighbours = 0;
    // The search starts two columns and three rows off the centre of the crossing, so the junction
    // has to be found from beside it. Four arms leave it, which gives four pairs and makes it not
    // simple.
    ASSERT_TRUE(engine.CollectJunctionExits(exits, 152, 153, true, -1, &simple, &neighbours))
        << TakeError();
    EXPECT_FALSE(simple);
    EXPECT_EQ(exits.pairs.GetSize(), 4);
    for (int i = 0; i < exits.pairs.GetSize(); ++i) {
        // A pair joins a pixel of the junction area to the neighbour where an arm leaves it, so
        // the two may never coincide or lie apart.
        const RASTER_PIXEL_PAIR& pair = exits.pairs[i];
        EXPECT_TRUE(AreNeighbours(pair.area, pair.exit));
        EXPECT_LE(Distance(pair.area, 150, 150), 3);
    }
    ASSERT_FALSE(exits.area.IsEmpty());

    CPoint centre;
    ASSERT_TRUE(engine.SearchNearCentreForStop(&centre, 100, 157)) << TakeError();
    // The given point is 7 rows below the bar's axis. The row must be exactly the centre, while
    // the column may shift by up to 3 pixels.
    EXPECT_EQ(centre.y, 150);
    EXPECT_NEAR(centre.x, 100, 3);
}

TEST(SegmentTrace, EndsOnNoiseAndHalftone) {
    Picture checker(120, 120);
    for (int y = 0; y < 120; ++y) {
        // Sets the pixels whose x and y are both even or both odd. They touch only at their
        // corners, so nearly every one has four diagonal neighbours and the pattern is full of
        // junctions.
        for (int x = (y % 2); x < 120; x += 2) checker.Set(x, y);
    }
    const Picture pictures[] = {Picture::Random(160, 160, 0.3, 7),
                                Picture::Random(160, 160, 0.6, 8), checker};
    for (const Picture& picture : pictures) {
        SegmentTrace trace(picture);
        for (int k = 0; k < 25; ++k) {
            // The strides 37 and 53 spread the clicks over the picture but give the same points in
            // every run, so a failure can be repeated.
            const int x = (k * 37) % picture.Width();
            const int y = (k * 53) % picture.Height();
            // On such pictures a click may well find no line. The rule is that a refusal comes
            // with a message and that a success lists only pixels with ink.
            if (!trace.Run(x, y)) {
                EXPECT_FALSE(TakeError().empty());
                continue;
            }
            const CTracePointList& line = trace.Segment();
            for (int i = 0; i < line.GetSize(); ++i) {
                ASSERT_TRUE(picture.At(line[i].x, line[i].y)) << i;
            }
        }
    }
}

TEST(SegmentTrace, AClosedFigureStartsOneStepInsideAFreeEnd) {
    Picture picture(300, 100);
    picture.DrawLine(20, 50, 280, 50, 1);
    SegmentTrace trace(picture);
    trace.para.at_TraceKind = RE_TRACE_KIND_CLOSED_FIGURE;
    trace.engine = std::make_unique<CRasterEngine>();
    RASTER_TRACE_SEED seed;
    RASTER_FOLLOW_RESULT follow;
    ASSERT_TRUE(
        trace.engine->TraceLineSegment(trace.Image(), 20, 50, {}, {}, &trace.para, &seed, &follow))
        << TakeError();
    // A click on the tip at x = 20 moves the start one pixel inwards, so there is line on both
    // sides of it. The tip isn't lost: the segment still has 280 - 20 + 1 = 261 points.
    EXPECT_EQ(trace.engine->m_StartPoint, (CPoint{21, 50}));
    ExpectFollowsAxis(trace.Segment(), picture, 20, 50, 280, 50, 0.5);
    EXPECT_EQ(trace.Segment().GetSize(), 261);

    // A piece of two pixels has no inside step.
    Picture pair(100, 100);
    pair.Set(50, 50);
    pair.Set(51, 50);
    SegmentTrace tiny(pair);
    tiny.para.at_TraceKind = RE_TRACE_KIND_CLOSED_FIGURE;
    tiny.engine = std::make_unique<CRasterEngine>();
    EXPECT_FALSE(
        tiny.engine->TraceLineSegment(tiny.Image(), 50, 50, {}, {}, &tiny.para, &seed, &follow));
    EXPECT_EQ(TakeError(), "近くに、線分がありません。");
    EXPECT_TRUE(tiny.engine->m_bIsolatedPoint);
}

// ---- The start search --------------------------------------------------------------------------

TEST(SegmentTrace, FindsALineWithinTheSearchRadiusOnly) {
    Picture picture(400, 300);
    picture.DrawLine(20, 50, 380, 50, 3);
    SegmentTrace trace(picture);
    // The click is 80 rows below the axis and still finds the line; at 110 rows, below, it
    // doesn't. The default search radius lies between the two, so changing that default can break
    // this test.
    ASSERT_TRUE(trace.Run(200, 130)) << TakeError();
    ExpectFollowsAxis(trace.Segment(), picture, 20, 50, 380, 50, 1.5);
    EXPECT_FALSE(trace.Run(200, 160));
    EXPECT_EQ(TakeError(), "指定された点のそばに、線分がありません。");
}

TEST(SegmentTrace, ABlankImageOrAPointOutsideItGivesAMessage) {
    Picture blank(100, 100);
    SegmentTrace trace(blank);
    EXPECT_FALSE(trace.Run(50, 50));
    EXPECT_EQ(TakeError(), "指定された点のそばに、線分がありません。");

    Picture picture(100, 100);
    picture.DrawLine(10, 50, 90, 50, 3);
    SegmentTrace outside(picture);
    EXPECT_FALSE(outside.Run(5000, -7000));
    EXPECT_FALSE(TakeError().empty());
}

TEST(SegmentTrace, ASolidAreaIsTooThickToTraceUnlessInTheMixedMode) {
    Picture picture(300, 300);
    picture.FillRect(40, 40, 260, 260);
    SegmentTrace trace(picture);
    trace.para.at_ThinUnlimited = 0;
    // The click is in the middle of a block over 200 pixels across. With limited thinning and a
    // maximum width of 10 it can't be reduced to a line, and the trace must refuse it with a
    // message.
    trace.para.at_MaxLineWidth = 10;
    EXPECT_FALSE(trace.Run(150, 150));
    EXPECT_FALSE(TakeError().empty());
}

TEST(WorkWindow, IsSizedFromTheLineWidth) {
    CRasterEngine engine;
    int half = 0;
    int width = 0;
    engine.GetWindowHalfSize(1, &half, &width);
    EXPECT_EQ(half, 28);
    EXPECT_EQ(width, 4);
    engine.GetWindowHalfSize(30, &half, &width);
    EXPECT_EQ(half, 59);
    EXPECT_EQ(width, 10);
    // The mixed mode widens the window by 7 pixels on each side and leaves the width value out of
    // this check. It stays on for the junction window below, which is why the 7 appears there too.
    engine.m_Para.at_MixedImageMode = 1;
    engine.GetWindowHalfSize(1, &half, &width);
    EXPECT_EQ(half, 28 + 7);
    int w1 = 0;
    int w2 = 0;
    engine.GetJunctionWindowHalfSize(150, &half, &w1, &w2);
    EXPECT_EQ(half, 74 + 7);
    EXPECT_EQ(w1, 12);
    EXPECT_EQ(w2, 12);
}

TEST(WorkWindow, HoldsTheThinnedWindowWithEightColumnsOfSlack) {
    Picture picture(200, 200);
    picture.DrawLine(20, 100, 180, 100, 5);
    SegmentTrace trace(picture);
    CRasterEngine& engine = *(trace.engine = std::make_unique<CRasterEngine>());
    ASSERT_TRUE(engine.LoadCalcPara(&trace.para) && engine.AllocTraceWork());
    engine.AttachImage(trace.Image());
    ASSERT_TRUE(engine.PrepareWorkWindowAt(100, 100, 28)) << TakeError();
    // A half size of 28 gives 28 + 1 + 28 = 57 pixels each way. The eight extra columns are added
    // to the width only, so the plane's width must not be taken for the width of the window.
    EXPECT_EQ(engine.GetPlaneWidth(), 57 + 8);
    EXPECT_EQ(engine.GetPlaneHeight(), 57);
    // One pixel wide: every set pixel away from the window's edge has two neighbours.
    int set = 0;
    // The window covers 72 to 128 in both directions, in image coordinates. The columns stop 8
    // pixels short of its sides, because the cut ends of the line there have fewer neighbours; the
    // rows are checked in full.
    for (int x = 80; x <= 120; ++x) {
        for (int y = 72; y <= 128; ++y) {
            if (!engine.TestWorkPlanePixel(x, y)) continue;
            ++set;
            EXPECT_EQ(engine.CountNeighborWorkPixels(x, y), 2) << x << ", " << y;
            EXPECT_NEAR(y, 100, 1);
        }
    }
    EXPECT_GE(set, 40);
    // Column 129 is the first one right of the window and falls into the slack, which must read as
    // blank.
    EXPECT_FALSE(engine.TestWorkPlanePixel(129, 100));
}

TEST(SegmentTrace, FailsCleanlyWhenAnyAllocationFails) {
    Picture picture(300, 300);
    picture.DrawLine(20, 150, 280, 150, 3);
    picture.DrawLine(150, 20, 150, 280, 3);
    SegmentTrace trace(picture);
    // Runs the same trace again and again, each time with another allocation failing. The picture
    // and the parameters are shared by all runs; only the engine is new.
    const int64_t runs = ForEachFailingAllocation(
        [&] {
            const bool ok = trace.Run(60, 150);
            const bool pending = IsErrorPending();
            ResetError();
            // Three outcomes: 1 for success, 0 for a failure with a message, -1 for a silent
            // failure, the only one that is wrong. The pending state has to be read before
            // ResetError clears it.
            return ok ? 1 : (pending ? 0 : -1);
        },
        [](int result) { EXPECT_NE(result, -1) << "a failure without a message"; });
    EXPECT_GT(runs, 10);
    // A last run with no allocation failing shows that the failed ones left the shared trace
    // usable.
    ASSERT_TRUE(trace.Run(60, 150)) << TakeError();
}

// ---- The near-centre search --------------------------------------------------------------------

TEST(NearCentreSearch, GivesAPixelOfTheSkeletonOrWithMode1ALinePixel) {
    Picture picture(200, 200);
    picture.DrawLine(20, 100, 180, 100, 5);
    PackedPicture packed = picture.Pack();
    BITMAP bitmap = packed.Bitmap();
    RASTER_SEARCH_NEAR_CENTER_POINT_PARA para;
    GetSearchNearCenterPointDefaultPara(&para);
    int x = 0;
    int y = 0;
    ASSERT_TRUE(SearchNearBitmapCenterPoint(&x, &y, &bitmap, 0, 90, 130, &para)) << TakeError();
    EXPECT_NEAR(x, 90, 8);
    // The stroke of width 5 covers rows 98 to 102. Seen from (90, 130), the default mode gives the
    // centre row 100, and mode 1 below gives 102, the nearest row with ink.
    EXPECT_EQ(y, 100);

    para.nc_Mode = 1;
    ASSERT_TRUE(SearchNearBitmapCenterPoint(&x, &y, &bitmap, 0, 90, 130, &para)) << TakeError();
    EXPECT_TRUE(picture.At(x, y));
    EXPECT_EQ(y, 102);

    // A null block stands for the defaults.
    ASSERT_TRUE(SearchNearBitmapCenterPoint(&x, &y, &bitmap, 0, 100, 100, nullptr)) << TakeError();
    EXPECT_EQ(y, 100);
}

TEST(NearCentreSearch, RefusesFarPointsAndOtherVersions) {
    Picture picture(400, 400);
    picture.DrawLine(20, 20, 380, 20, 3);
    PackedPicture packed = picture.Pack();
    BITMAP bitmap = packed.Bitmap();
    RASTER_SEARCH_NEAR_CENTER_POINT_PARA para;
    GetSearchNearCenterPointDefaultPara(&para);
    int x = -1;
    int y = -1;
    EXPECT_FALSE(SearchNearBitmapCenterPoint(&x, &y, &bitmap, 0, 200, 300, &para));
    EXPECT_EQ(TakeError(), "指定された点のそばに、線分がありません。");
    // A failed search leaves the caller's x as it was.
    EXPECT_EQ(x, -1);
    para.nc_Version = 2;
    // This point is only 5 rows from the line, so distance can't be the reason for the refusal:
    // the version is.
    EXPECT_FALSE(SearchNearBitmapCenterPoint(&x, &y, &bitmap, 0, 200, 25, &para));
    EXPECT_EQ(TakeError(), "自動トレースのパラメータのバージョンが、違います。");
}

TEST(NearCentreSearch, ReadsGreyImagesThroughTheThreshold) {
    Picture picture(120, 80);
    picture.DrawLine(10, 40, 110, 40, 5);
    const int rowBytes = 120;
    // One byte per pixel, starting as white. The rows have no padding, so the row length equals
    // the width of 120 and a pixel is at y * 120 + x.
    std::vector<BYTE> grey(static_cast<size_t>(rowBytes) * 80, 255);
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 120; ++x) {
            if (picture.At(x, y)) grey[static_cast<size_t>(y) * rowBytes + x] = 20;
        }
    }
    std::vector<COLORREF> palette(256);
    // Gives each index the grey of the same level by putting it in all three colour bytes: 20
    // becomes 0x141414, dark enough to count as ink, and 255 becomes white.
    for (COLORREF i = 0; i < 256; ++i) palette[i] = i | (i << 8) | (i << 16);
    BITMAP bitmap = {0, 120, 80, rowBytes, 1, 8, grey.data()};
    RASTER_SEARCH_NEAR_CENTER_POINT_PARA para;
    GetSearchNearCenterPointDefaultPara(&para);
    para.nc_ColorToMonoPara.cm_PaletteCount = 256;
    para.nc_ColorToMonoPara.cm_Palette = palette.data();
    // Kept to show that the search reads the caller's pixels through the threshold without
    // changing them.
    const std::vector<BYTE> before = grey;
    int x = 0;
    int y = 0;
    ASSERT_TRUE(SearchNearBitmapCenterPoint(&x, &y, &bitmap, 0, 60, 60, &para)) << TakeError();
    EXPECT_EQ(y, 40);
    EXPECT_EQ(grey, before);
}

}  // namespace
}  // namespace qmtrace
