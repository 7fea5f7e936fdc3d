// Where a trace starts: the skeleton pixel that a designated point means, the one or two
// directions in which the skeleton leaves it, and the small searches that the point stop asks
// of the same windows.
#include <cmath>

#include "foundation/Numeric.h"
#include "foundation/geometry/DotWalker.h"
#include "rasterengine/EngineTexts.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/segment/NearCentreSearch.h"
#include "rasterops/filters/Morphology.h"

namespace qmtrace {

namespace {

constexpr char kTextCannotTraceCentre[] =
    "ラインの中心をトレースできません。線が、太い可能性があります。混在イメージのモードで、実行"
    "して下さい。";

// The skeleton pixel search reaches this far from the line pixel found.
constexpr int kSkeletonSearchRadius = 100;

// Succeeds when every image pixel of the segment is line: the skeleton pixel found is reached
// from the designated point without crossing the background.
class CStraightRunTest : public CLineConvToDot {
public:
    explicit CStraightRunTest(CRasterEngine& engine) : m_engine(engine) {}

protected:
    // Returning false ends the walk, and the finder below reads that as not reached. A pending
    // error ends it too, so the finder has to tell the two apart. The test reads the image, not
    // the skeleton, since the way to the skeleton pixel runs through the body of the line.
    bool OnDot(int x, int y) override { return m_engine.TestPixel(x, y) && !IsErrorPending(); }

private:
    CRasterEngine& m_engine;
};

// Walks circles of growing radius round a centre and takes the first skeleton pixel of the work
// window, with the straight-run test when asked for.
class CSegmentPixelFinder : public CCircleConvToDot {
public:
    CSegmentPixelFinder(CRasterEngine& engine, bool straightRun)
        : m_engine(engine), m_straightRun(straightRun) {}

    bool Found() const { return m_found; }
    CPoint GetFound() const { return m_pixel; }

protected:
    bool OnDot(int x, int y) override {
        // True means go on to the next pixel of the circle. Pixels outside the work window test as
        // unset, so circles that reach past the window find nothing there.
        if (!m_engine.TestWorkPlanePixel(x, y)) return true;
        if (m_straightRun) {
            CStraightRunTest run(m_engine);
            // Eight-connected steps pass diagonally from pixel to pixel. Four-connected ones would
            // also visit a corner pixel, such as (1, 0) between (0, 0) and (1, 1), and fail on a
            // thin slanting line.
            run.SetEightConnect(true);
            run.SetPoints(x, y, m_cx, m_cy);
            const bool reached = run.ConvToDot(1);
            if (IsErrorPending()) return false;
            if (!reached) return true;
        }
        m_pixel = {x, y};
        m_found = true;
        return false;
    }

private:
    CRasterEngine& m_engine;
    bool m_straightRun;
    bool m_found = false;
    CPoint m_pixel = {0, 0};
};

double Distance(CPoint a, CPoint b) {
    return GetPointDistance(a.x, a.y, b.x, b.y);
}

}  // namespace

// Needs a prepared work window, as the skeleton is read from there. The walk ends early both on a
// find and on an error, so its result is ignored and the error state and Found() are asked
// instead. On failure neither `out` nor m_LastFoundPixel changes.
bool CRasterEngine::FindSegmentPixelNear(CPoint* out, int x, int y, int radius, bool straightRun) {
    if (IsErrorPending()) return false;
    CSegmentPixelFinder finder(*this, straightRun);
    finder.ConvToDot(x, y, 0, radius);
    if (IsErrorPending()) return false;
    if (!finder.Found()) return ReportNoLineToFollow(kTextNoLineNearPoint);
    m_LastFoundPixel = finder.GetFound();
    *out = m_LastFoundPixel;
    return true;
}

// Goes from the point to a line pixel, measures the line there, prepares a window to suit that
// width and looks for the skeleton in it. A mode other than 0 stops at the line pixel and prepares
// no window. With mode 0 the measured width stays in m_nMeasuredWidth, which FindSegmentDirections
// needs.
bool CRasterEngine::FindSegmentNear(CPoint* out, int x, int y, int mode) {
    if (IsErrorPending()) return false;
    CPoint line;
    // The line centre starts from the point itself when it is on the line; the nearest line pixel
    // is looked for round it.
    const int takePoint = mode == 0 ? 1 : 0;
    if (!FindNearestForeground(&line.x, &line.y, x, y, takePoint, m_Para.at_SearchRadius)) {
        return false;
    }
    if (mode != 0) {
        if (out) *out = line;
        return true;
    }
    int width = 0;
    const int limit = RoundToInt(m_Para.at_MaxLineWidth * m_Para.at_WidthSearchFactor);
    if (!GetStartLineWidth(&width, line.x, line.y, limit)) return false;
    m_nMeasuredWidth = width;
    int half = 0;
    int effective = 0;
    GetWindowHalfSize(width, &half, &effective);
    if (!PrepareWorkWindowAt(line.x, line.y, RoundToInt(half * m_Para.at_StartWindowFactor))) {
        return false;
    }
    // A null `out` is allowed: the caller then gets just the measured width and the prepared
    // window.
    if (!out) return true;
    // The straight-run test keeps the search from jumping over background to the skeleton of a
    // neighbouring line. If nothing is reached, m_bNoSegment tells TraceLineSegment not to try
    // again on a branch.
    if (!FindSegmentPixelNear(out, line.x, line.y, kSkeletonSearchRadius, true)) {
        m_bNoSegment = true;
        return false;
    }
    return true;
}

// Both members must move together: m_StartPoint is checked against the skeleton and begins both
// halves, while m_SnappedPoint later tells the orientation where the designated point lies on the
// line.
void CRasterEngine::SetStartPoint(int x, int y) {
    m_StartPoint = {x, y};
    m_SnappedPoint = {x, y};
}

bool CRasterEngine::ReportCannotTraceCentre() {
    m_bNoSegment = true;
    return ReportNoLineToFollow(kTextCannotTraceCentre);
}

bool CRasterEngine::ReportNoLineToFollow(const char* text) {
    m_bNoLineToFollow = true;
    return ReportError(text);
}

// For closed figures and outer contours a free end may move the start by one pixel, and the
// directions are then looked for again in a window round the new pixel. That second pass gets no
// `moved`, so the start moves at most once. Other trace kinds take a free end as it is, with one
// direction.
bool CRasterEngine::FindSegmentStart(int x, int y, int refX, int refY) {
    CPoint start;
    if (!FindSegmentNear(&start, x, y, 0)) return false;
    SetStartPoint(start.x, start.y);
    const int kind = m_Para.at_TraceKind;
    if (kind != RE_TRACE_KIND_CLOSED_FIGURE && kind != RE_TRACE_KIND_OUTER_CONTOUR) {
        return FindSegmentDirections(start.x, start.y, false, refX, refY, nullptr, nullptr);
    }
    bool moved = false;
    CPoint movedTo;
    if (!FindSegmentDirections(start.x, start.y, true, refX, refY, &moved, &movedTo)) return false;
    if (!moved) return true;
    SetStartPoint(movedTo.x, movedTo.y);
    return FindSegmentDirections(movedTo.x, movedTo.y, true, refX, refY, nullptr, nullptr);
}

// Fills m_Direction in the order in which the halves will be followed. FindSegmentNear and
// SetStartPoint must have run before, since the window size comes from m_nMeasuredWidth and the
// check below from m_StartPoint. With a direction preference TraceLineSegment follows slot 0
// alone, so the order then decides which side is returned.
bool CRasterEngine::FindSegmentDirections(int x, int y, bool closedStart, int refX, int refY,
                                          bool* moved, CPoint* movedTo) {
    if (moved) *moved = false;
    int half = 0;
    GetWindowHalfSize(m_nMeasuredWidth, &half, &m_nEffectiveWidth);
    if (!PrepareWorkWindowAt(x, y, half)) return false;
    // This window can differ in size and position from the one the pixel was found in, and
    // thinning can then give another skeleton. The start pixel is therefore tested again before
    // its neighbours are counted.
    if (!TestWorkPlanePixel(m_StartPoint.x, m_StartPoint.y)) return ReportCannotTraceCentre();

    POINT neighbours[8];
    const int count = GetNeighborWorkPixels(neighbours, x, y);
    m_Direction[0] = {};
    m_Direction[1] = {};
    if (count == 0) {
        m_bIsolatedPoint = true;
        m_bNoSegment = true;
        return ReportNoLineToFollow(kTextNoLineNearby);
    }
    // A junction pixel is an error, but m_bNoSegment stays unset, which lets TraceLineSegment look
    // for a start on a branch when a closed figure or outer contour is traced.
    if (count >= 3) return ReportNoLineToFollow(kTextNoLineNearby);
    m_Direction[0] = {1, neighbours[0]};
    if (count == 1) {
        if (moved) {
            // A closed figure cannot start at a free end: one step inwards, or nothing to trace.
            const int onward = CountNeighborWorkPixels(neighbours[0].x, neighbours[0].y);
            // The count at the neighbour includes the start pixel itself. So 2 means that the line
            // goes on by one pixel, 1 that the line is just these two pixels, and more that the
            // neighbour is a junction, which is reported without m_bNoSegment.
            if (onward == 2) {
                *moved = true;
                *movedTo = neighbours[0];
                return true;
            }
            if (onward == 1) {
                m_bIsolatedPoint = true;
                m_bNoSegment = true;
            }
            return ReportNoLineToFollow(kTextNoLineNearby);
        }
    } else {
        m_Direction[1] = {1, neighbours[1]};
        const CPoint first = m_Direction[0].pixel;
        const CPoint second = m_Direction[1].pixel;
        const POINT* reference = m_Para.at_DirectionReferencePoint;
        const bool byReference = m_Para.at_DirectionPreference != 0 && reference;
        bool exchange = false;
        if (closedStart && m_Para.at_TraceKind == RE_TRACE_KIND_CLOSED_FIGURE && !byReference) {
            // Compares on which side of the line from the reference to the start each neighbour
            // lies; the smaller signed area goes first. If the reference is the start pixel
            // itself, both areas are 0 and the neighbours keep their order.
            const double area1 = GetSignedArea2(refX, refY, x, y, first.x, first.y);
            const double area2 = GetSignedArea2(refX, refY, x, y, second.x, second.y);
            exchange = area2 < area1;
        } else {
            // By default the line is followed first towards the right, or downwards.
            exchange = first.x < second.x || (first.x == second.x && first.y < second.y);
        }
        if (m_Para.at_TracePara.at_ReverseDirections) exchange = !exchange;
        if (exchange) std::swap(m_Direction[0], m_Direction[1]);
        if (byReference) {
            const CPoint point = {reference->x, reference->y};
            const double d1 = Distance(m_Direction[0].pixel, point);
            const double d2 = Distance(m_Direction[1].pixel, point);
            const int preference = m_Para.at_DirectionPreference;
            // Preference 1 puts the neighbour nearer to the reference point first, preference 2
            // the farther one. Distances 5 and 3 are exchanged under 1 and kept under 2. This
            // comes after at_ReverseDirections, which therefore matters just when the distances
            // are equal; then 1 exchanges and 2 does not.
            if ((preference == 1 && d2 <= d1) || (preference == 2 && d2 > d1)) {
                std::swap(m_Direction[0], m_Direction[1]);
            }
        }
    }
    // The seed has the last word over every rule above. With one direction there is no exchange,
    // as it would leave slot 0 invalid and the first half unfollowed.
    if (m_pSeed && m_pSeed->swapDirections && m_Direction[1].valid) {
        std::swap(m_Direction[0], m_Direction[1]);
    }
    return true;
}

// Puts m_LastFoundPixel back, so that a snap does not disturb what an earlier search recorded. No
// straight run is asked for, so the pixel may lie across background. A failed snap still raises
// m_bNoLineToFollow and reports its error.
bool CRasterEngine::SnapToSegmentPixel(CPoint* out, int x, int y, int radius) {
    const CPoint kept = m_LastFoundPixel;
    const bool found = FindSegmentPixelNear(out, x, y, radius, false);
    m_LastFoundPixel = kept;
    return found;
}

// The defaults go in first because just some of the fields are set here; without m_pCalcPara the
// colour settings keep theirs. Mode 1 asks for the nearest line pixel, from which
// SearchNearCentreForStop finds the centre in its own window.
void CRasterEngine::FillNearCentrePara(RASTER_SEARCH_NEAR_CENTER_POINT_PARA& para) const {
    InitSearchNearCenterPointPara(&para);
    para.nc_MaxLineWidth = m_Para.at_MaxLineWidth;
    para.nc_MaxWindowSize = m_Para.at_SearchRadius;
    para.nc_SearchRadius = m_Para.at_SearchRadius;
    para.nc_Mode = 1;
    para.nc_SmallHoleSize = m_Para.at_SmallHoleSize;
    para.nc_SmallDotSize = m_Para.at_SmallDotSize;
    para.nc_MixedImageMode = m_Para.at_MixedImageMode;
    para.nc_AreaFrameWidth = m_Para.at_AreaFrameWidth;
    if (m_pCalcPara) para.nc_ColorToMonoPara = m_pCalcPara->at_ColorToMonoPara;
}

bool CRasterEngine::SearchNearCentreForStop(CPoint* out, int x, int y) {
    if (IsErrorPending()) return false;
    RASTER_SEARCH_NEAR_CENTER_POINT_PARA para;
    FillNearCentrePara(para);
    CPoint found;
    {
        // A second engine does the search, so its settings do not touch those of the running
        // trace. The block ends its life before this engine prepares a window of its own.
        CSearchNearCenterPoint search;
        if (!search.Run(m_ImageRef, &found.x, &found.y, x, y, &para)) return false;
    }
    int half = 0;
    int effective = 0;
    GetWindowHalfSize(m_Para.at_MaxLineWidth, &half, &effective);
    if (!PrepareWorkWindowAt(found.x, found.y, half)) return false;
    BITMAP skeleton;
    GetWorkPlaneBitmap(&skeleton);
    const RECT window = GetPlaneWindow();
    CPoint centre;
    // The search works in bitmap coordinates. With the window's corner at (440, 240), the pixel
    // (500, 300) goes in as (60, 60), and a centre found at (62, 60) comes back as (502, 300).
    if (!SearchNearBitmapCenterPoint(&centre.x, &centre.y, &skeleton, 0, found.x - window.left,
                                     found.y - window.top, nullptr)) {
        return false;
    }
    *out = {centre.x + window.left, centre.y + window.top};
    return true;
}

bool CRasterEngine::CollectJunctionExits(RASTER_JUNCTION_EXITS& exits, int x, int y, bool snap,
                                         int maxNeighbours, bool* simple, int* neighbourCount) {
    if (IsErrorPending()) return false;
    if (simple) *simple = false;
    if (neighbourCount) *neighbourCount = -1;
    const int side = snap ? m_Para.at_SearchRadius : m_Para.at_JunctionWindowSize;
    int half = 0;
    int widths[2];
    GetJunctionWindowHalfSize(side, &half, &widths[0], &widths[1]);
    if (!PrepareWorkWindowAt(x, y, half)) return false;
    if (maxNeighbours >= 0 || neighbourCount) {
        const int count = CountNeighborWorkPixels(x, y);
        if (neighbourCount) *neighbourCount = count;
        // A negative maxNeighbours turns this test off. With 2, a pixel inside a plain line has
        // two neighbours and ends the call with `simple` set. The result is then true but `exits`
        // is untouched, so the caller must look at `simple` before it reads them.
        if (maxNeighbours >= 0 && count <= maxNeighbours) {
            if (simple) *simple = true;
            return true;
        }
    }
    // What survives the filter are the pixels of junctions: a snap lands on one of them.
    BITMAP skeleton;
    GetWorkPlaneBitmap(&skeleton);
    CDotRemoveFilter filter;
    if (!filter.AttachBitmap(skeleton, 0, 0, skeleton.bmWidth - 1, skeleton.bmHeight - 1) ||
        !filter.RemoveDots()) {
        return false;
    }
    CPoint point = {x, y};
    if (snap && !SnapToSegmentPixel(&point, x, y, m_Para.at_SearchRadius)) return false;
    GetJunctionWindowHalfSize(m_Para.at_JunctionWindowSize, &half, &widths[0], &widths[1]);
    // The filter worked on the plane itself and left no whole skeleton there. The window is
    // therefore prepared anew, round the snapped point and at the junction size, before the area
    // is collected.
    if (!PrepareWorkWindowAt(point.x, point.y, half)) return false;

    // The area is collected into locals, so a failed collection leaves the caller's `exits` as
    // they were; they are emptied and filled after it has succeeded.
    CTracePointListEx area;
    CPixelPairArray pairs;
    int flag = 0;
    if (!CollectJunctionArea(&flag, area, point, nullptr, pairs, true)) return false;
    exits.area.RemoveAll();
    if (!exits.area.Append(area)) return false;
    exits.pairs.RemoveAll();
    for (int i = 0; i < pairs.GetSize(); ++i) {
        if (!exits.pairs.Add(pairs[i])) return false;
    }
    return true;
}

}  // namespace qmtrace
