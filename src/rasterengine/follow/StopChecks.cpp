// The point stop inside the trace through intersections: an end of the growing line that lies at
// a stop point, snaps onto a stop target, or whose next stretch passes near one, ends there.
#include <algorithm>
#include <cmath>

#include "foundation/geometry/Arc.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/follow/TraceContext.h"
#include "rasterengine/follow/TraceSnap.h"
#include "rasterengine/pointstop/PointStop.h"

namespace qmtrace {

namespace {

// The snap kind that stands for an ordinary point on a line.
constexpr int kSnapLinePoint = 4096;

CDPoint ToD(CPoint p) {
    return CDPoint(p.x, p.y);
}

// Turns the current direction into a finished end. Clearing foundFlag undoes what a landing such
// as LandOnFigure sets, and the branch lists are emptied, so no continuation is left beside the
// end. The junction then describes the stop: secondPoint takes the alternative if the entry has
// one and otherwise repeats the position, so it is filled either way.
void EndAt(CTraceDirection& direction, const PointStopEntry& entry, int snapType, int word8) {
    direction.foundFlag = 0;
    direction.end = entry.position;
    direction.branches.lists.DeleteAll();
    RASTER_TRACE_JUNCTION& junction = direction.branches.junction;
    junction.endKind = 2;
    junction.point = entry.position;
    junction.hasPoint = 1;
    junction.secondPoint = entry.hasAlternative ? entry.alternative : entry.position;
    junction.snapType = snapType;
    junction.word8 = word8;
}

// The points that stand for an entry: its position and the caller's point when that differs.
int EntryPoints(CPoint (&points)[2], const PointStopEntry& entry) {
    points[0] = entry.position;
    points[1] = entry.alternative;
    // Both slots are written, but the count keeps callers from testing an alternative that the
    // entry doesn't have.
    return entry.hasAlternative ? 2 : 1;
}

}  // namespace

// An index outside the list, or a missing stop state, changes nothing and still returns true;
// false means that the reached point could not be recorded. Recording comes first, so on that
// failure the direction is left as it was.
bool CRasterEngine::EndAtStopPoint(int entry, CTraceContext& context) {
    CPointStopState* state = GetStopState();
    if (!state || entry < 0 || entry >= state->stops.GetSize()) return true;
    const PointStopEntry& stop = state->stops[entry];
    if (!AddReachedPoint(stop)) return false;
    // A stop with neither the corner nor the line end bit is reported as an ordinary line point
    // with word8 set to 1. For the others the snap type is derived from the stop type, and word8
    // tells whether an alternative exists.
    const bool plain =
        (stop.type & (RE_TRACE_POINT_STOP_TYPE_CORNER | RE_TRACE_POINT_STOP_TYPE_LINE_END)) == 0;
    if (plain) {
        EndAt(*context.current, stop, kSnapLinePoint, 1);
    } else {
        EndAt(*context.current, stop, ConvStopTypeToSnapRequest(stop.type),
              stop.hasAlternative ? 1 : 0);
    }
    return true;
}

bool CRasterEngine::EndAtStopTarget(int entry, CTraceContext& context) {
    CPointStopState* state = GetStopState();
    if (!state || entry < 0 || entry >= state->targets.GetSize()) return true;
    const PointStopEntry& target = state->targets[entry];
    if (!AddReachedPoint(target)) return false;
    EndAt(*context.current, target, kSnapCrossingsAndEnds, 1);
    return true;
}

// Goes from the strictest test to the loosest: a stop with exactly this position or alternative,
// then a target at this position, and last a snap that may move the point onto a target. The first
// match ends the line, so a stop wins over a target at the same pixel.
bool CRasterEngine::EndAtStopOfPoint(bool* ended, CPoint point, CTraceContext& context) {
    *ended = false;
    CPointStopState* state = GetStopState();
    if (!state) return true;
    for (int i = 0; i < state->stops.GetSize(); ++i) {
        const PointStopEntry& entry = state->stops[i];
        if (entry.position == point || (entry.hasAlternative && entry.alternative == point)) {
            *ended = true;
            return EndAtStopPoint(i, context);
        }
    }
    const int target = CPointStopState::FindByPosition(state->targets, point);
    if (target >= 0) {
        *ended = true;
        return EndAtStopTarget(target, context);
    }
    return SnapEndToStopTarget(ended, point, context);
}

bool CRasterEngine::SnapEndToStopTarget(bool* hit, CPoint point, CTraceContext& context) {
    *hit = false;
    CPointStopState* state = GetStopState();
    // Without targets no snap can find one.
    if (!state || state->targets.IsEmpty()) return true;
    RASTER_TRACE_SNAP_REQUEST request;
    BuildSnapRequest(request, kSnapCrossingsAndEnds);
    bool found = false;
    CPoint snapped;
    if (!SnapTracePoint(&found, &snapped, point, request, 0)) return false;
    if (!found) return true;
    // The snap may settle on a crossing or line end that is no target. Only one listed as a target
    // ends the line; otherwise hit stays false and the caller goes on.
    const int entry = CPointStopState::FindByPosition(state->targets, snapped);
    if (entry < 0) return true;
    *hit = true;
    return EndAtStopTarget(entry, context);
}

// Tests the stretch from context.start to direction.found, not just its ends, so a stop passed
// midway is noticed too. Targets are tried before stops, and the first entry within the radius is
// taken even if a later one is nearer.
bool CRasterEngine::CheckElementNearStopPoints(bool* hit, CTraceContext& context) {
    *hit = false;
    CPointStopState* state = GetStopState();
    if (!state) return true;
    CTraceDirection& direction = *context.current;
    const CDPoint from = ToD(context.start);
    const CDPoint to = ToD(direction.found);
    // The stretch that the continuation spans, as the element it follows.
    CStraightLine line;
    CArc arc;
    CGeomFigure* figure = nullptr;
    if (direction.elementKind == kElementArc) {
        CDPoint first;
        CDPoint second;
        const double r = direction.fit.arc.radius;
        // The fitted circle need not pass exactly through both ends, so a circle of the same
        // radius is laid through them. Two centres are possible, and the one nearer the fitted
        // centre keeps the arc on its side: for ends (0,0) and (8,0) with radius 5 they are (4,3)
        // and (4,-3), and a fitted centre of (4.2,-2.8) picks the second.
        if (GetCircleCentersFromChord(first, second, from, to, r)) {
            const CDPoint& c = direction.fit.arc.centre;
            const bool nearer = std::hypot(first.x - c.x, first.y - c.y) <=
                                std::hypot(second.x - c.x, second.y - c.y);
            if (arc.SetCenterAndEnds(nearer ? first : second, from, to,
                                     direction.fit.arc.direction)) {
                figure = &arc;
            }
        }
        // With no arc through both ends there is nothing to measure against; this counts as no
        // hit, and the error is cleared so that the trace can go on.
        if (!figure) {
            ResetError();
            return true;
        }
    } else {
        if (from.x == to.x && from.y == to.y) return true;
        if (!line.SetFromTwoPoints(from, to)) {
            ResetError();
            return true;
        }
        figure = &line;
    }
    const double radius = GetChainHead()->m_PointStopPara.ps_StopRadius;
    const auto near = [&](const PointStopEntry& entry) {
        CPoint points[2];
        const int count = EntryPoints(points, entry);
        for (int i = 0; i < count; ++i) {
            double squared = 0.0;
            if (!figure->GetSegmentSquaredDistance(squared, ToD(points[i]))) {
                ResetError();
                continue;
            }
            // Squares are compared, which saves the root, and the limit itself is outside: with
            // radius 3 a squared distance of 8 hits and 9 does not. A radius of 0 therefore
            // matches nothing.
            if (squared < radius * radius) return true;
        }
        return false;
    };
    for (int i = 0; i < state->targets.GetSize(); ++i) {
        if (near(state->targets[i])) {
            *hit = true;
            return EndAtStopTarget(i, context);
        }
    }
    for (int i = 0; i < state->stops.GetSize(); ++i) {
        if (near(state->stops[i])) {
            *hit = true;
            return EndAtStopPoint(i, context);
        }
    }
    return true;
}

// Here stops come before targets, the reverse of CheckElementNearStopPoints. The positions and
// alternatives of both lists are tried before any entry's pixels, so a target whose position is
// near wins over a stop that is near only by its pixels.
bool CRasterEngine::CheckPointNearStopPoints(bool* hit, CPoint point, CTraceContext& context) {
    *hit = false;
    CPointStopState* state = GetStopState();
    if (!state) return true;
    const double radius = GetChainHead()->m_PointStopPara.ps_StopRadius;
    const auto near = [&](CPoint p) {
        const double dx = p.x - point.x;
        const double dy = p.y - point.y;
        return dx * dx + dy * dy < radius * radius;
    };
    const auto nearEntry = [&](const PointStopEntry& entry) {
        CPoint points[2];
        const int count = EntryPoints(points, entry);
        return std::any_of(points, points + count, near);
    };
    for (int i = 0; i < state->stops.GetSize(); ++i) {
        if (nearEntry(state->stops[i])) {
            *hit = true;
            return EndAtStopPoint(i, context);
        }
    }
    for (int i = 0; i < state->targets.GetSize(); ++i) {
        if (nearEntry(state->targets[i])) {
            *hit = true;
            return EndAtStopTarget(i, context);
        }
    }
    for (int pass = 0; pass < 2; ++pass) {
        const CPointStopEntryArray& entries = pass == 0 ? state->stops : state->targets;
        for (int i = 0; i < entries.GetSize(); ++i) {
            const CPointArray& pixels = entries[i].pixels;
            // An entry without pixels is passed over here, as none_of is true for an empty range.
            if (std::none_of(pixels.begin(), pixels.end(), near)) continue;
            *hit = true;
            return pass == 0 ? EndAtStopPoint(i, context) : EndAtStopTarget(i, context);
        }
    }
    return true;
}

}  // namespace qmtrace
