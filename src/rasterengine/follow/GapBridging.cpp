// Gap bridging: where a traced line ends without a junction, or where it runs into a junction it
// must pass straight through, the fitted last element is extended beyond the end and the raster
// is probed along the extension; a line of matching width met within the allowed gap continues
// the trace. For closed figures a junction is passed by the branch that turns the chosen way.
#include <algorithm>
#include <cmath>

#include "foundation/Numeric.h"
#include "foundation/geometry/DotWalker.h"
#include "foundation/geometry/LinearMap.h"
#include "foundation/geometry/Polygon.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/follow/TraceContext.h"

namespace qmtrace {

namespace {

constexpr char kTextGapAtCrossings[] =
    "交点間で、線が切れていますが、線を延長して、もう一方の交点に接続しました。";
constexpr char kTextGapJoined[] =
    "線が、切れていますが、線を延長して、もう一方のラインに接続しました。";
constexpr char kTextBrokenBridged[] =
    "線が、切れています。線を延長しましたが、接続する線が、ありません。";
constexpr char kTextBroken[] = "線が、切れています。";
constexpr char kTextNoBranch[] = "線が切れています。";
constexpr int kCodeNoBranch = 10001;

constexpr int kMaxLandingFailures = 4;
// The snap kind of a free line end.
constexpr int kSnapKindFreeEnd = 8;
// Pixels beyond a branch's trace that its direction is taken from.
constexpr int kBranchReach = 10;

void SetNotice(RASTER_TRACE_NOTICE& notice, int count, CPoint a, CPoint b, int id,
               const char* message) {
    InitTraceNotice(notice);
    notice.tn_PointCount = count;
    notice.tn_Point1 = a;
    notice.tn_Point2 = b;
    notice.tn_Id = id;
    notice.tn_Message = message;
}

}  // namespace

bool GetTurnDegrees(double* degrees, CPoint from, CPoint vertex, CPoint to) {
    double angle = 0.0;
    if (!GetIntVertexAngle(angle, from, vertex, to, true)) return false;
    *degrees = angle * kDegreesPerRadian;
    return true;
}

CPoint CRasterEngine::ExtendBranchTip(const CPointList& branch) const {
    // A branch of a few pixels gives its direction only in steps of 45 degrees: the skeleton
    // beyond it, followed while it runs on as one line, gives the direction the line takes.
    const int count = branch.GetSize();
    CPoint previous = count >= 2 ? branch[count - 2] : branch.Last();
    CPoint current = branch.Last();
    if (!TestWorkPlanePixel(current.x, current.y)) return current;
    for (int step = 0; step < kBranchReach; ++step) {
        POINT neighbours[8];
        const int n = GetNeighborWorkPixels(neighbours, current.x, current.y);
        CPoint next = current;
        int onward = 0;
        for (int i = 0; i < n; ++i) {
            const CPoint q = neighbours[i];
            if (q == previous || std::abs(q.x - previous.x) + std::abs(q.y - previous.y) == 1) {
                continue;
            }
            if (std::find(branch.begin(), branch.end(), q) != branch.end()) continue;
            next = q;
            ++onward;
        }
        if (onward != 1) break;
        previous = current;
        current = next;
    }
    return current;
}

bool GetExtensionPoint(CDPoint* point, CDPoint* heading, const CTraceDirection& direction, double t,
                       double maxTurn) {
    const RASTER_TRACE_ELEMENT_FIT& fit = direction.fit;
    if (direction.elementKind == kElementArc) {
        const CArc& arc = fit.arc;
        const double r = arc.radius;
        const CDPoint c = arc.centre;
        const double a0 = std::atan2(fit.arcEnd.y - c.y, fit.arcEnd.x - c.x);
        const double as = std::atan2(fit.arcStart.y - c.y, fit.arcStart.x - c.x);
        // The sense of travel: from the element's first point towards its last.
        double d = a0 - as;
        while (d > kPi) d -= 2 * kPi;
        while (d < -kPi) d += 2 * kPi;
        const double sense = d >= 0 ? 1.0 : -1.0;
        const double advance = t / r;
        if (advance * kDegreesPerRadian > maxTurn) return false;
        const double a = a0 + sense * advance;
        *point = CDPoint(c.x + r * std::cos(a), c.y + r * std::sin(a));
        *heading = CDPoint(-std::sin(a) * sense, std::cos(a) * sense);
        return true;
    }
    const double dx = fit.lineEnd.x - fit.lineStart.x;
    const double dy = fit.lineEnd.y - fit.lineStart.y;
    const double length = std::hypot(dx, dy);
    if (length <= 0) return false;
    *heading = CDPoint(dx / length, dy / length);
    *point = CDPoint(fit.lineEnd.x + heading->x * t, fit.lineEnd.y + heading->y * t);
    return true;
}

namespace {

double GetElementLength(CTraceDirection& direction) {
    RASTER_TRACE_ELEMENT_FIT& fit = direction.fit;
    if (direction.elementKind == kElementArc) {
        return fit.arc.GetSweepAngle() * fit.arc.radius * kRadiansPerDegree;
    }
    return GetPointDistance(fit.lineStart.x, fit.lineStart.y, fit.lineEnd.x, fit.lineEnd.y);
}

CPoint RoundPoint(const CDPoint& p) {
    return {RoundToInt(p.x), RoundToInt(p.y)};
}

// Counts the runs of skeleton pixels that a walk across the line meets. The walk is 4-connected
// so that it cannot slip between the pixels of a diagonal skeleton; a pixel that touches the
// run's last pixel at a corner belongs to that run. A second run ends the walk: the count is only
// asked whether it is one.
class CSkeletonRunCounter : public CLineConvToDot {
public:
    explicit CSkeletonRunCounter(const CRasterEngine& engine) : m_engine(engine) {
        SetEightConnect(false);
    }

    int GetRunCount() const { return m_runs; }
    CPoint GetFirstPixel() const { return m_first; }

protected:
    bool OnDot(int x, int y) override {
        if (!m_engine.TestWorkPlanePixel(x, y)) return true;
        const bool sameRun =
            m_runs > 0 && std::abs(x - m_last.x) <= 1 && std::abs(y - m_last.y) <= 1;
        if (!sameRun && ++m_runs == 1) m_first = {x, y};
        m_last = {x, y};
        bStop = m_runs > 1;
        return true;
    }

private:
    const CRasterEngine& m_engine;
    int m_runs = 0;
    CPoint m_first = {0, 0};
    CPoint m_last = {0, 0};
};

}  // namespace

void CRasterEngine::PrepareGapBridging(int32_t (&control)[4]) const {
    const RASTER_TRACE_PARA& t = m_Para.at_TracePara;
    const auto atLeastOne = [](int v) { return v < 1 ? 1 : v; };
    if (!t.at_GapBridging) {
        control[1] = control[2] = control[3] = 1;
        return;
    }
    control[3] = atLeastOne(t.at_MaxGap + 1);
    if (t.at_NoBridgeAtCrossings) {
        control[1] = control[2] = 1;
        return;
    }
    control[1] = t.at_EndGapLimit <= 0 ? 1 : std::max(1, t.at_EndGapLimit + 1);
    control[2] = atLeastOne((t.at_CrossGapLimit != -1 ? t.at_CrossGapLimit : t.at_MaxGap) + 1);
}

bool CRasterEngine::TestLanding(CPoint* landing, bool* rejoined, CPoint sample,
                                const LineWidthCrossSection& section, CTraceContext& context) {
    *rejoined = false;
    int half = 0;
    int effective = 0;
    const int width = std::max(RoundToInt(m_pWidthHistogram->GetTrimmedMeanWidth()), 1);
    const int snapRadius = std::max(3, width);
    GetWindowHalfSize(width, &half, &effective);
    if (!PrepareWorkWindowAt(sample.x, sample.y, half)) return false;
    CPoint pixel;
    if (!SnapToSegmentPixel(&pixel, sample.x, sample.y, snapRadius)) {
        ResetError();
        return true;
    }
    // The cross-section must meet one line: two runs of skeleton on it mean the sample lies where
    // lines touch (hatching, the next loop of a coil), and which one continues is not known.
    CSkeletonRunCounter runs(*this);
    runs.SetPoints(section.stop[0].x, section.stop[0].y, section.stop[1].x, section.stop[1].y);
    if (!runs.ConvToDot(1)) return false;
    if (runs.GetRunCount() > 1) return true;
    // With no run the sample stays snapped as it is: thinning leaves the skeleton short of the
    // ink of a sharp corner or an arrow tip, so a cross-section there crosses the line and meets
    // no skeleton, and refusing it would stop the line short of its corner.
    if (runs.GetRunCount() == 1) {
        const CPoint first = runs.GetFirstPixel();
        if (!SnapToSegmentPixel(&pixel, first.x, first.y, snapRadius)) {
            ResetError();
            return true;
        }
    }
    if (!IsLineContinuing(pixel.x, pixel.y)) return true;
    POINT neighbours[8];
    if (GetNeighborWorkPixels(neighbours, pixel.x, pixel.y) != 2) return true;
    for (int i = 0; i < 2; ++i) {
        POINT onward[8];
        if (GetNeighborWorkPixels(onward, neighbours[i].x, neighbours[i].y) >= 3) return true;
    }
    // Follow the line found from its side nearer the end: coming back to the end means the
    // landing is on the traced line itself.
    const CPoint end = context.start;
    const double d0 = GetPointDistance(neighbours[0].x, neighbours[0].y, end.x, end.y);
    const double d1 = GetPointDistance(neighbours[1].x, neighbours[1].y, end.x, end.y);
    CPoint previous = pixel;
    CPoint current = d0 <= d1 ? CPoint(neighbours[0]) : CPoint(neighbours[1]);
    const int reach = std::max(3, RoundToInt(std::min(d0, d1)) + 2);
    for (int step = 0; step < reach + 10; ++step) {
        if (std::abs(current.x - end.x) <= 1 && std::abs(current.y - end.y) <= 1) {
            *rejoined = step <= reach;
            break;
        }
        POINT next[8];
        const int count = GetNeighborWorkPixels(next, current.x, current.y);
        if (count != 2) break;
        const CPoint follow = CPoint(next[0]) == previous ? CPoint(next[1]) : CPoint(next[0]);
        previous = current;
        current = follow;
    }
    *landing = pixel;
    return true;
}

bool CRasterEngine::ExtendBrokenLine(const int32_t (&step)[4], const CPointList& path,
                                     int /*stepIndex*/, int /*stepCount*/,
                                     const int32_t (&control)[4], CTraceContext& context) {
    CTraceDirection& direction = *context.current;
    direction.foundFlag = 0;
    direction.found = {0, 0};
    direction.start = {0, 0};
    direction.connection[kMarkNotBetween] = 0;
    direction.connection[kMarkRejoined] = 0;
    const bool between = IsBetweenIntersections(direction);
    const int kind = m_Para.at_TraceKind;
    if (between && m_Para.at_TracePara.at_NoBridgeAtCrossings) return true;
    if (direction.elementKind != kElementLine && direction.elementKind != kElementArc) return true;
    if (path.IsEmpty()) return true;

    const double w = m_pWidthHistogram ? m_pWidthHistogram->GetTrimmedMeanWidth() : 1.0;
    const double allowed = m_Para.at_TracePara.at_WidthTolerance + std::max(w, 0.0);
    const int giveUp = std::max({control[1], control[2], control[3]});
    const double maxTurn =
        kind == RE_TRACE_KIND_CLOSED_FIGURE || kind == RE_TRACE_KIND_OUTER_CONTOUR ? 60.0 : 120.0;
    CLinearMap samples;
    samples.bClamp = true;
    samples.Set(step[1], step[0], step[3], step[2]);
    const int needed = std::max(RoundToInt(samples.Evaluate(GetElementLength(direction))), 1);
    const int skip = between ? std::max(direction.endIndex, 0) : 0;
    const double landingPosition = m_Para.at_TracePara.at_LandingPosition;
    const CPoint end = path.Last();
    context.start = end;

    CArrayEx<RASTER_TRACE_ELEMENT> elements;
    RASTER_TRACE_ELEMENT blank;
    InitTraceElement(blank);
    for (int i = 0; i <= skip; ++i) {
        if (!elements.Add(blank)) return false;
    }
    CArrayEx<CPoint> points;
    for (int i = 0; i <= skip; ++i) {
        if (!points.Add(end)) return false;
    }
    int failures = 0;
    int emptyRun = 0;
    for (int t = skip + 1; t < control[0]; ++t) {
        CDPoint exact;
        CDPoint heading;
        if (!GetExtensionPoint(&exact, &heading, direction, t, maxTurn)) return true;
        const CPoint p = RoundPoint(exact);
        const CPoint back = RoundPoint(CDPoint(exact.x - heading.x * 4, exact.y - heading.y * 4));
        RASTER_TRACE_ELEMENT element = blank;
        int width = -1;
        if (!(p == back)) {
            if (!MeasureWidthAcross(&width, p, p, back)) return false;
            element.section = m_LastWidthSection;
        }
        element.width = width;
        element.noForeground = width < 0;
        if (!elements.Add(element) || !points.Add(p)) return false;
        emptyRun = element.noForeground ? emptyRun + 1 : 0;
        if (emptyRun >= giveUp) return true;
        const int count = elements.GetSize();
        if (count < needed) continue;
        double sum = 0.0;
        bool fits = true;
        for (int k = count - needed; k < count && fits; ++k) {
            const int wk = elements[k].width;
            fits = wk >= 0 && wk <= allowed;
            sum += wk;
        }
        if (!fits || sum / needed > allowed) continue;

        const int first = count - needed;
        const int from =
            std::clamp(RoundToInt(first + landingPosition * (count - 2 - first)), first, count - 1);
        CPoint landing = {0, 0};
        bool rejoined = false;
        bool landed = false;
        for (int j = from; j < count && !landed; ++j) {
            CPoint found = {-1, -1};
            if (!TestLanding(&found, &rejoined, points[j], elements[j].section, context)) {
                return false;
            }
            landed = found.x != -1;
            if (landed) landing = found;
        }
        if (!landed) {
            if (++failures >= kMaxLandingFailures) return true;
            continue;
        }
        int foreground = 0;
        int background = 0;
        if (!CountLinePixels(&foreground, &background, &landing, &end)) return false;
        int limit = 0;
        if (!between) {
            limit = rejoined ? control[3] : control[2];
        } else {
            limit = rejoined ? control[2] : control[1];
        }
        const bool strict = between && !rejoined && kind == RE_TRACE_KIND_LINE &&
                            !m_Para.at_TracePara.at_NoBridgeAtCrossings;
        if (limit == 1 || background > limit || (strict && background >= limit)) return true;

        direction.found = landing;
        direction.foundFlag = 1;
        direction.connection[kMarkNotBetween] = between ? 0 : 1;
        direction.connection[kMarkRejoined] = rejoined ? 1 : 0;
        RASTER_TRACE_NOTICE& notice = DirectionNotice(direction);
        if (between && !rejoined && background >= 1 && control[2] >= 1) {
            SetNotice(notice, 2, end, landing, 5, kTextGapAtCrossings);
        } else if ((!between || rejoined) && background >= 1) {
            SetNotice(notice, 2, end, landing, 5, kTextGapJoined);
        }
        return true;
    }
    return true;
}

void SetBrokenLineNotice(CTraceDirection& direction, CPoint end, bool bridging) {
    SetNotice(DirectionNotice(direction), 1, end, end, 6,
              bridging ? kTextBrokenBridged : kTextBroken);
}

bool CRasterEngine::MarkLineBroken(CTraceDirection& direction, CTraceContext& context) {
    const CPoint end = context.start;
    direction.found = context.next;
    direction.start = end;
    direction.elementKind = kElementNone;
    direction.words2[kMarkBroken] = 1;
    // A closed figure walks round the end of a line that stops short: it turns back on it.
    const int kind = m_Para.at_TraceKind;
    direction.foundFlag =
        kind == RE_TRACE_KIND_CLOSED_FIGURE || kind == RE_TRACE_KIND_OUTER_CONTOUR ? 1 : 0;
    if (std::find(context.brokenEnds.begin(), context.brokenEnds.end(), end) ==
            context.brokenEnds.end() &&
        !context.brokenEnds.Add(end)) {
        return false;
    }
    SetBrokenLineNotice(direction, end, m_Para.at_TracePara.at_GapBridging != 0);
    return true;
}

bool CRasterEngine::CloseThroughConnection(CTraceContext& context) {
    const CPointList& branch = context.pendingStartBranch;
    const int count = context.connections.GetSize();
    if (branch.IsEmpty() || count == 0) return false;
    GapConnection& connection = context.connections[count - 1];
    // A short branch cannot tell a landing on it from one beside it: the connection is only
    // spent.
    if (!connection.used && branch.GetSize() < 4) {
        connection.used = 1;
        return false;
    }
    connection.used = 1;
    const int from = branch.GetSize() >= 3 ? 1 : 0;
    if (std::find(branch.begin() + from, branch.end(), connection.landing) == branch.end()) {
        return false;
    }
    CTraceDirection& direction = *context.current;
    direction.found = connection.before;
    direction.start = connection.end;
    direction.foundFlag = 1;
    direction.words2[kMarkClosedThroughGap] = 1;
    context.connections.RemoveAt(count - 1);
    return true;
}

bool CRasterEngine::BridgeClosedFigureGap(const int32_t (&step)[4], const CPointList& path,
                                          int stepIndex, int stepCount, CTraceContext& context) {
    CTraceDirection& direction = *context.current;
    if (path.IsEmpty()) return true;
    context.start = path.Last();
    context.next = path.GetSize() >= 2 ? path[path.GetSize() - 2] : path.Last();
    if (stepIndex == 0 && CloseThroughConnection(context)) return true;

    if (!IsBetweenIntersections(direction)) {
        const int lastStep = stepCount - 1;
        if (!m_Para.at_TracePara.at_GapBridging) {
            return stepIndex != lastStep || MarkLineBroken(direction, context);
        }
        const int32_t control[4] = {300, 3, 5, m_Para.at_TracePara.at_MaxGap};
        if (direction.elementKind != kElementLine && direction.elementKind != kElementArc) {
            if (!RecognizeLastElement(path, -1, false, direction)) {
                if (!ClearRecoverableError()) return false;
                direction.elementKind = kElementNone;
            }
        }
        if (direction.elementKind == kElementNone) return MarkLineBroken(direction, context);
        if (!ExtendBrokenLine(step, path, stepIndex, stepCount, control, context)) return false;
        if (direction.foundFlag && !direction.connection[kMarkRejoined]) direction.foundFlag = 0;
        if (direction.foundFlag || stepIndex != lastStep) return true;
        // The last step: walk across the gap, else snap onto what lies beyond it.
        context.start = path.Last();
        context.next = path.GetSize() >= 2 ? path[path.GetSize() - 2] : path.Last();
        bool found = false;
        if (!WalkAcrossGap(&found, path, context)) return false;
        if (found) return AddGapConnection(context);
        bool fail = true;
        int snapKind = 0;
        if (!SnapAcrossGap(&fail, &snapKind, path, context)) return false;
        if (!fail) {
            if (!AddGapConnection(context)) return false;
            if (snapKind == kSnapKindFreeEnd) {
                direction.connection[kMarkNotBetween] = 1;
                direction.connection[kMarkRejoined] = 1;
            }
            return true;
        }
        context.start = path.Last();
        context.next = path.GetSize() >= 2 ? path[path.GetSize() - 2] : path.Last();
        return MarkLineBroken(direction, context);
    }

    // At a junction: the branch whose first step turns most the chosen way continues the figure,
    // by its turn from the point before the end to the branch's second point. The turn is
    // measured at the junction's own point, round which the end and the branches start. The same
    // turn at every junction keeps the figure on one side of its way: a figure that comes round
    // on the other side of the designated point is traced again the other way.
    const bool largest = m_Para.at_TracePara.at_TurnPreference != 0;
    const CPoint end = context.start;
    const RASTER_TRACE_JUNCTION& junction = direction.branches.junction;
    const CPoint vertex = junction.hasPoint ? junction.point : end;
    const CPointList* chosen = nullptr;
    double best = 0.0;
    for (const auto& branch : direction.branches.lists) {
        if (branch->GetSize() < 2) continue;
        double angle = 0.0;
        if (!GetTurnDegrees(&angle, context.next, vertex, (*branch)[1])) {
            ResetError();
            continue;
        }
        if (!chosen || (largest ? angle > best : angle < best)) {
            chosen = branch.get();
            best = angle;
        }
    }
    if (!chosen) {
        const POINT points[1] = {end};
        return ReportErrorWithPoints(kTextNoBranch, kCodeNoBranch, points);
    }
    direction.found = (*chosen)[1];
    direction.start = (*chosen)[0];
    direction.foundFlag = 1;
    return true;
}

}  // namespace qmtrace
