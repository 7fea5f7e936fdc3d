// Across a gap at the end of a closed figure's line: the walk along the extension of the line's
// last element, the snap onto a feature beyond the gap, and the landing on the figure found
// there, which picks the way the outline goes on.
#include <algorithm>
#include <cmath>
#include <deque>

#include "foundation/Numeric.h"
#include "foundation/geometry/Polygon.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/follow/TraceContext.h"
#include "rasterengine/follow/TraceSnap.h"
#include "rasterengine/segment/NearCentreSearch.h"

namespace qmtrace {

namespace {

constexpr char kTextGapOther[] = "線が、切れていますが、線を延長して、他のラインに接続しました。";
// The walk along an extension moves by less than a pixel, so that it misses no pixel.
constexpr double kWalkStep = 0.9;
// The snap across a gap takes a candidate only ahead of the line: a turn of more than this.
constexpr double kSnapLeastAngle = 120.0;
// How far the skeleton may lie from a line centre found by the near-centre search.
constexpr int kCentreReach = 2;

// The turn as GetTurnDegrees gives it; a degenerate one leaves no error behind.
bool TurnDegrees(double* degrees, CPoint from, CPoint vertex, CPoint to) {
    if (GetTurnDegrees(degrees, from, vertex, to)) return true;
    ResetError();
    return false;
}

CPoint Round(const CDPoint& p) {
    return {RoundToInt(p.x), RoundToInt(p.y)};
}

// What the candidate filter of the snap across a gap knows.
struct GapSnapFilter {
    CPoint start;
    CPoint extension;
    CDPoint back;
    CDPoint ahead;
};

// Keeps a candidate that lies ahead of the extension and is neither its start nor its point.
int AcceptGapCandidate(int x, int y, int /*kind*/, intptr_t data) {
    // The snap's filter word is pointer-sized so that it can carry the filter's own record: it
    // holds the address set below.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const auto& filter = *reinterpret_cast<const GapSnapFilter*>(data);
    const CPoint candidate = {x, y};
    if (candidate == filter.start || candidate == filter.extension) return 0;
    double cosine = 1.0;
    if (!GetAngleCos(cosine, filter.back.x, filter.back.y, filter.ahead.x, filter.ahead.y, x, y)) {
        ResetError();
        return 0;
    }
    return std::acos(std::clamp(cosine, -1.0, 1.0)) * kDegreesPerRadian > kSnapLeastAngle ? 1 : 0;
}

}  // namespace

CPoint CRasterEngine::ChooseTurn(CPoint e, CPoint p, CPoint n1, CPoint n2) const {
    double a1 = 0.0;
    double a2 = 0.0;
    if (!TurnDegrees(&a1, e, p, n1) || !TurnDegrees(&a2, e, p, n2)) return n2;
    if (m_Para.at_TracePara.at_TurnPreference) return a1 > a2 ? n2 : n1;
    return a1 < a2 ? n2 : n1;
}

bool CRasterEngine::LandOnFigure(bool* fail, bool* found, int x, int y, int originX, int originY,
                                 CTraceContext& context) {
    *fail = false;
    *found = false;
    CTraceDirection& direction = *context.current;
    const CPoint origin = {originX, originY};
    CPoint p = {x, y};
    for (int attempt = 0; attempt < 2; ++attempt) {
        POINT neighbours[8];
        const int count = GetNeighborWorkPixels(neighbours, p.x, p.y);
        if (count == 0) break;
        if (count == 2) {
            // The figure passes through p: go on the side the turn prefers.
            const CPoint away = ChooseTurn(origin, p, neighbours[0], neighbours[1]);
            direction.found = p;
            direction.start = away;
            direction.foundFlag = 1;
            *found = true;
            return true;
        }
        if (count == 1) {
            if (!IsLineContinuing(p.x, p.y)) break;
            const CPoint next = neighbours[0];
            if (CountNeighborWorkPixels(next.x, next.y) == 2) {
                direction.found = next;
                direction.start = p;
                direction.foundFlag = 1;
                *found = true;
                return true;
            }
            p = next;
            continue;
        }
        return LandOnJunction(fail, found, p, origin, context);
    }
    *fail = true;
    return true;
}

bool CRasterEngine::LandOnJunction(bool* fail, bool* found, CPoint p, CPoint origin,
                                   CTraceContext& context) {
    // The junction's pixels round p, within half the work window round its centre.
    const RASTER_WORK_WINDOW& window = m_WorkWindow;
    const int halfX = std::max(window.halfWidth / 2, 1);
    const int halfY = std::max(window.halfHeight / 2, 1);
    const auto inside = [&](CPoint q) {
        return std::abs(q.x - window.x) <= halfX && std::abs(q.y - window.y) <= halfY;
    };
    const int capacity = std::max(m_Para.at_AreaPixelLimit, 1);
    CPointList area;
    std::deque<CPoint> queue = {p};
    if (!area.Add(p)) return false;
    while (!queue.empty() && area.GetSize() < capacity) {
        const CPoint q = queue.front();
        queue.pop_front();
        POINT neighbours[8];
        const int count = GetNeighborWorkPixels(neighbours, q.x, q.y);
        for (int i = 0; i < count && area.GetSize() < capacity; ++i) {
            const CPoint n = neighbours[i];
            if (!inside(n) || CountNeighborWorkPixels(n.x, n.y) < 3) continue;
            if (std::find(area.begin(), area.end(), n) != area.end()) continue;
            if (!area.Add(n)) return false;
            queue.push_back(n);
        }
    }
    // Each line leaving the junction: the turn the figure prefers picks one.
    const bool largest = m_Para.at_TracePara.at_TurnPreference != 0;
    bool chosen = false;
    double best = 0.0;
    CPoint bestCandidate;
    CPoint bestBoundary;
    for (const CPoint& b : area) {
        if (!inside(b)) continue;
        POINT neighbours[8];
        const int count = GetNeighborWorkPixels(neighbours, b.x, b.y);
        for (int i = 0; i < count; ++i) {
            const CPoint c = neighbours[i];
            if (std::find(area.begin(), area.end(), c) != area.end()) continue;
            if (CountNeighborWorkPixels(c.x, c.y) != 2) continue;
            double angle = 0.0;
            if (!TurnDegrees(&angle, origin, p, c)) continue;
            if (!chosen || (largest ? angle > best : angle < best)) {
                chosen = true;
                best = angle;
                bestCandidate = c;
                bestBoundary = b;
            }
        }
    }
    if (!chosen) {
        *fail = true;
        return true;
    }
    CTraceDirection& direction = *context.current;
    direction.found = bestCandidate;
    direction.start = bestBoundary;
    direction.foundFlag = 1;
    *found = true;
    return true;
}

bool CRasterEngine::WalkAcrossGap(bool* found, const CPointList& path, CTraceContext& context) {
    *found = false;
    const int reach = m_Para.at_TracePara.at_MaxGap;
    if (reach < 0 || path.IsEmpty()) return true;
    CTraceDirection& direction = *context.current;
    const CPoint end = path.Last();
    CDPoint point;
    CDPoint heading;
    double t = 0.0;
    // Over the line's own pixels, then over the gap.
    for (const bool ink : {true, false}) {
        for (;;) {
            if (t > reach) return true;
            if (!GetExtensionPoint(&point, &heading, direction, t, 360.0)) return true;
            const CPoint q = Round(point);
            if (TestPixel(q.x, q.y) != ink) break;
            t += kWalkStep;
        }
    }
    const CPoint met = Round(point);
    int half = 0;
    int widths[2];
    GetJunctionWindowHalfSize(m_Para.at_JunctionWindowSize, &half, &widths[0], &widths[1]);
    if (!PrepareWorkWindowAt(met.x, met.y, half)) return false;
    for (; t <= reach; t += kWalkStep) {
        if (!GetExtensionPoint(&point, &heading, direction, t, 360.0)) return true;
        const CPoint q = Round(point);
        if (!IsInWorkWindow(q.x, q.y) || !TestWorkPlanePixel(q.x, q.y)) continue;
        bool fail = false;
        if (!LandOnFigure(&fail, found, q.x, q.y, end.x, end.y, context)) return false;
        if (*found) return true;
    }
    return true;
}

bool CRasterEngine::SnapAcrossGap(bool* fail, int* kind, const CPointList& path,
                                  CTraceContext& context) {
    *fail = true;
    *kind = 0;
    if (path.IsEmpty()) return true;
    CTraceDirection& direction = *context.current;
    const CPoint end = path.Last();
    CDPoint ahead;
    CDPoint back;
    CDPoint heading;
    if (!GetExtensionPoint(&ahead, &heading, direction, 0.0, 360.0) ||
        !GetExtensionPoint(&back, &heading, direction, -0.5, 360.0)) {
        return true;
    }
    const RASTER_TRACE_PARA& trace = m_Para.at_TracePara;
    GapSnapFilter filter = {m_StartPoint, Round(ahead), back, ahead};
    RASTER_TRACE_SNAP_REQUEST request;
    BuildSnapRequest(request, kSnapCornersCrossingsEnds);
    request.raster.rs_WindowSize = (m_Para.at_JunctionWindowSize / 2 + trace.at_MaxGap) * 2;
    request.vect.vs_lpfnFilter = AcceptGapCandidate;
    request.vect.vs_nFilterData = reinterpret_cast<intptr_t>(&filter);
    bool snapped = false;
    CPoint target;
    if (!SnapTracePoint(&snapped, &target, filter.extension, request, 1)) return false;
    if (!snapped) return true;
    *kind = request.vect.vs_nResultKind;
    // The snap reaches across the whole junction window: what lies beyond the widest gap, with
    // the ends that the trimming took off the line, is another line across the figure, not the
    // line's other end.
    const double width =
        m_pWidthHistogram ? std::max(m_pWidthHistogram->GetTrimmedMeanWidth(), 1.0) : 1.0;
    const double reach = trace.at_MaxGap + 2.0 * width;
    if (std::hypot(target.x - end.x, target.y - end.y) > reach) return true;

    RASTER_SEARCH_NEAR_CENTER_POINT_PARA para;
    InitSearchNearCenterPointPara(&para);
    para.nc_MaxWindowSize = RoundToInt(1.5 * m_Para.at_JunctionWindowSize);
    para.nc_MaxLineWidth = m_Para.at_MaxLineWidth;
    para.nc_SmallDotSize = m_Para.at_SmallDotSize;
    para.nc_SmallHoleSize = m_Para.at_SmallHoleSize;
    if (m_pCalcPara) para.nc_ColorToMonoPara = m_pCalcPara->at_ColorToMonoPara;
    CPoint centre;
    {
        CSearchNearCenterPoint search;
        if (!search.Run(m_ImageRef, &centre.x, &centre.y, target.x, target.y, &para)) {
            return ClearRecoverableError();
        }
    }
    int half = 0;
    int widths[2];
    GetJunctionWindowHalfSize(m_Para.at_JunctionWindowSize, &half, &widths[0], &widths[1]);
    if (!PrepareWorkWindowAt(centre.x, centre.y, half)) return false;
    // The search thins a window of its own: its centre may lie a pixel beside this skeleton.
    if (!TestWorkPlanePixel(centre.x, centre.y)) {
        CPoint pixel;
        if (!SnapToSegmentPixel(&pixel, centre.x, centre.y, kCentreReach)) {
            ResetError();
            return true;
        }
        centre = pixel;
    }
    bool found = false;
    if (!LandOnFigure(fail, &found, centre.x, centre.y, end.x, end.y, context)) return false;
    *fail = !found;
    return true;
}

bool CRasterEngine::AddGapConnection(CTraceContext& context) {
    CTraceDirection& direction = *context.current;
    const GapConnection connection = {context.start, context.next, direction.found, 0};
    if (!context.connections.Add(connection)) return false;
    RASTER_TRACE_NOTICE& notice = DirectionNotice(direction);
    InitTraceNotice(notice);
    notice.tn_PointCount = 2;
    notice.tn_Point1 = context.start;
    notice.tn_Point2 = direction.found;
    notice.tn_Id = 5;
    notice.tn_Message = kTextGapOther;
    return true;
}

}  // namespace qmtrace
