// The trace through intersections and of closed figures: the first segment is traced by the
// line-segment trace in a child engine; the result line then grows from the segment's ends,
// segment by segment, through the junctions where the end evaluation finds a continuation.
#include <algorithm>
#include <cmath>

#include "foundation/Numeric.h"
#include "foundation/geometry/Arc.h"
#include "foundation/geometry/Polygon.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/follow/TraceContext.h"
#include "rasterengine/follow/TraceSnap.h"
#include "rasterengine/pointstop/PointStop.h"
#include "rasterengine/segment/TraceEnds.h"

namespace qmtrace {

namespace {

constexpr char kTextColourErase[] = "カラーのラスターに対しては、線を消すことはできません。";
constexpr char kTextAreaErase[] = "面になっているため、線を消すことができません。";
constexpr char kTextNoSegment[] = "線分が、ありません。";
constexpr char kTextTooComplex[] =
    "離れているラインが無関係のラインに結合されたか、または、図形が複雑すぎて、トレースができませ"
    "ん。";
constexpr char kTextCannotTrace[] =
    "パターンが、複雑，太すぎる，指定された線が短い等で、トレースすることができません。";
constexpr char kTextReturned[] = "トレース中に、元のラインに、戻って来ました。";

constexpr int kMaxVisits = 5;
// How near (Chebyshev) a continuation must come to a traced point to count as on it.
constexpr int kOnLineDistance = 1;
// How near the skeleton beyond a continuation must stay to a traced line to run along it.
constexpr int kAlongLineDistance = 2;

// The width meter of the thick-end trimming: the engine's width across a point of the line.
class CTraceEndTrimmer : public CLineEndWidthTrimmer {
public:
    explicit CTraceEndTrimmer(CRasterEngine& engine) : m_engine(engine) {}

    int GetMaxWidth() override { return 1000; }
    bool MeasureWidthAt(int* width, const CPointArray& points, int index) override {
        const int count = points.GetSize();
        const int chord = m_engine.Para().at_WidthChordPoints;
        const int from = index - chord;
        if (from >= 0)
            return m_engine.MeasureWidthAcross(width, points[index], points[index], points[from]);
        return m_engine.MeasureWidthAcross(width, points[index], points[0],
                                           points[std::clamp(chord, 0, count - 1)]);
    }

private:
    CRasterEngine& m_engine;
};

bool IsClosedFigureKind(int kind) {
    return kind == RE_TRACE_KIND_CLOSED_FIGURE || kind == RE_TRACE_KIND_OUTER_CONTOUR;
}

bool IsNear(CPoint a, CPoint b, int distance) {
    return std::abs(a.x - b.x) <= distance && std::abs(a.y - b.y) <= distance;
}

// The direction pixels of a segment of `count` points starting at `first` in `points`.
void SetDirectionPixels(RASTER_TRACE_LINE& line, const CPointList& points, int first, int last) {
    const int count = last - first + 1;
    if (count <= 0) return;
    if (count <= 2) {
        line.first = line.second = line.last = line.secondLast = points[first];
        return;
    }
    line.first = points[first];
    line.second = points[first + 1];
    line.last = points[last];
    line.secondLast = points[last - 1];
}

// The end record of a segment end with the junction state of its trace direction; the end
// state flags follow with CopyEndStateFlags.
void SetLineEnd(RASTER_TRACE_LINE_END& end, CPoint point, const CTraceDirection& direction) {
    InitTraceLineEnd(end);
    end.point = point;
    end.junction = direction.branches.junction;
    end.junction.notice = direction.branches.junction.notice;
}

// Whether a landing on the line's point `index` lies at the line's start: on it, or within the
// junction at it, which reaches about a line width and a half from the start.
constexpr double kStartJunctionReach = 1.5;
bool IsBackAtStart(const CTracePointList& line, int index) {
    if (index == 0) return true;
    if (line.width <= 0) return false;
    const double reach = kStartJunctionReach * line.width;
    return index <= RoundToInt(reach) + 1 &&
           static_cast<double>(SquaredDistance(line.First(), line[index])) <= reach * reach;
}

// Index of the traced point of `line` within `distance` of p, -1 none.
int FindPointNear(const CPointList& line, int first, int last, CPoint p, int distance) {
    for (int i = std::max(first, 0); i <= last && i < line.GetSize(); ++i) {
        if (IsNear(line[i], p, distance)) return i;
    }
    return -1;
}

// The engine whose timer serves this one: up the chain and through the cancel source.
CRasterEngine* GetTimerEngine(CRasterEngine* engine) {
    for (int guard = 0; guard < 64; ++guard) {
        if (engine->GetParentEngine()) {
            engine = engine->GetParentEngine();
        } else if (engine->Callback().cb_CancelSource &&
                   engine->Callback().cb_CancelSource != engine) {
            engine = static_cast<CRasterEngine*>(engine->Callback().cb_CancelSource);
        } else {
            break;
        }
    }
    return engine;
}

// The points of an arc join: drawn on the circle of the element's radius through both ends.
class CArcJoin : public CArc {
public:
    explicit CArcJoin(CPointList& points) : m_points(points) {}

    bool OnDrawPoint(double x, double y) override { return Append(x, y); }
    bool OnDrawVertex(double x, double y) override { return Append(x, y); }

private:
    bool Append(double x, double y) {
        CPoint point;
        RoundToPoint(point, x, y);
        return m_points.Add(point);
    }

    CPointList& m_points;
};

}  // namespace

bool AddArcJoin(CPointList& joint, const CTraceDirection& direction, CPoint from, CPoint to) {
    if (from == to) return true;
    const CArc& element = direction.fit.arc;
    const CDPoint a(from.x, from.y);
    const CDPoint b(to.x, to.y);
    const double chord = std::hypot(b.x - a.x, b.y - a.y);
    const double radius = std::max(element.radius, chord / 2.0 + 1e-10);
    CDPoint first;
    CDPoint second;
    CArcJoin arc(joint);
    if (!GetCircleCentersByRadius(first, second, a, b, radius)) {
        ResetError();
        return true;
    }
    // The centre on the side of the element's own.
    const CDPoint& c = element.centre;
    const bool nearer =
        std::hypot(first.x - c.x, first.y - c.y) <= std::hypot(second.x - c.x, second.y - c.y);
    if (!arc.SetCenterAndEndsBySweep(nearer ? first : second, a, b, true)) {
        ResetError();
        return true;
    }
    const int steps = std::max(3, RoundToInt(2.0 * kPi * radius));
    if (!arc.Draw(steps) && IsErrorPending()) return false;
    return true;
}

bool AddConnectingStretch(CPointList& joint, const CTracePointList& back, CPoint p,
                          CPoint reference, const RASTER_AUTO_TRACE_CALC_PARA& para) {
    CStraightLine line;
    if (!line.SetFromTwoPoints(CDPoint(p.x, p.y), CDPoint(reference.x, reference.y))) {
        ResetError();
        return true;
    }
    double distance = 0.0;
    const CPoint last = back.Last();
    if (!line.GetDistance(distance, CDPoint(last.x, last.y))) {
        ResetError();
        return true;
    }
    if (distance >= para.at_TracePara.at_ConnectLineDistance) return true;
    for (int i = back.GetSize() - 1; i >= 1; --i) {
        if (!joint.Add(back[i])) return false;
    }
    return true;
}

namespace {}  // namespace

const CPoint* CRasterEngine::GetFirstStopTarget() {
    if (!GetChainHead()->IsPointStop()) return nullptr;
    const CPointStopState* state = GetStopState();
    if (!state || state->targets.IsEmpty()) return nullptr;
    return &state->targets[0].position;
}

int CRasterEngine::GetImageBitsPerPixel() const {
    const int bits = m_ImageRef.GetBitCount();
    return bits <= 0 ? 1 : bits;
}

bool CRasterEngine::TraceSegmentInChild(CRasterEngine& child, int preference,
                                        RASTER_AUTO_TRACE_CALC_PARA& para, RASTER_TRACE_SEED* seed,
                                        CPoint point, CPoint reference, CTracePointList** segment) {
    *segment = nullptr;
    POINT referencePoint = reference;
    para.at_DirectionPreference = preference;
    para.at_DirectionReferencePoint = &referencePoint;
    RASTER_TRACE_SEED own;
    if (!seed) seed = &own;
    if (m_pKnownLines) seed->knownLines = &m_pKnownLines->first;
    const RASTER_OPTIONAL_POINT none;
    const bool traced = child.TraceSegment(m_ImageRef, point.x, point.y, none, none, &para, seed);
    para.at_DirectionPreference = 0;
    para.at_DirectionReferencePoint = nullptr;
    child.m_pSeed = nullptr;
    if (!traced) {
        m_bNoSegment = child.m_bNoSegment;
        m_bIsolatedPoint = child.m_bIsolatedPoint;
        m_bNoLineToFollow = child.m_bNoLineToFollow;
        return false;
    }
    if (child.m_TracedLines.IsEmpty()) return ReportError(kTextNoSegment);
    *segment = &child.m_TracedLines.GetAt(child.m_TracedLines.GetCount() - 1);
    return true;
}

bool CRasterEngine::TrimLineEnd(CTracePointList& line, int limit, bool extract,
                                CTraceContext& context) {
    CTraceDirection& direction = *context.current;
    if (line.IsEmpty()) return true;
    const CPoint arrival = line.GetSize() >= 2 ? line[line.GetSize() - 2] : line.Last();
    if (extract) {
        const CPoint areaPoint = {line.end.x, line.end.y};
        if (!ExtractBranchLists(direction.branches.lists, &direction.branches, areaPoint,
                                arrival)) {
            return false;
        }
        if (direction.branches.lists.IsEmpty()) {
            direction.endIndex = 0;
            return true;
        }
    }
    int k = limit;
    if (m_Para.at_MixedImageMode && m_Para.at_EndTrimLimitOn) {
        const int bound = std::max(m_Para.at_EndTrimLimit, 2);
        if (!(k >= 0 && k < bound)) k = bound;
    }
    CTraceEndTrimmer trimmer(*this);
    if (!trimmer.TrimThickEnd(line, k, true)) return false;
    direction.endIndex = trimmer.GetRemovedCount();
    return true;
}

bool CRasterEngine::EvaluateSegmentEnd(CTracePointList& segment, int removalLimit, bool trim,
                                       bool step, bool snap, CTraceContext& context) {
    CTraceDirection& direction = *context.current;
    direction.branches.junction.snapType = 12;
    direction.branches.junction.word8 = 0;
    direction.connected = 0;
    direction.connectedToTracedLine = 0;
    direction.foundFlag = 0;
    direction.branches.lists.DeleteAll();
    if (segment.IsEmpty()) return true;
    // An end at a stop point of the point stop, or one that snaps onto a stop target, ends there.
    const bool pointStop = GetChainHead()->IsPointStop() && GetStopState();
    if (pointStop) {
        bool ended = false;
        const int end = context.current == &context.directions[0] ? 0 : 1;
        // The target ends the trace where the segment stopped at it, not from afar.
        const double radius = GetChainHead()->m_PointStopPara.ps_StopRadius;
        if (context.stopTargetEnd == end &&
            static_cast<double>(SquaredDistance(segment.Last(), context.stopTarget)) <
                radius * radius &&
            !EndAtStopOfPoint(&ended, context.stopTarget, context)) {
            return false;
        }
        if (!ended && !EndAtStopOfPoint(&ended, segment.Last(), context)) return false;
        if (ended && !IsPointStopErasing()) return true;
    }
    if (trim && !TrimLineEnd(segment, removalLimit, true, context)) return false;
    direction.end = segment.Last();
    context.start = segment.Last();
    context.next = segment.GetSize() >= 2 ? segment[segment.GetSize() - 2] : segment.Last();
    if (step && !EndTraceStep(segment, context)) return false;
    if (pointStop) {
        bool hit = false;
        if (direction.foundFlag) {
            if (!SnapEndToStopTarget(&hit, direction.found, context)) return false;
            if (!hit && !CheckElementNearStopPoints(&hit, context)) return false;
        } else if (!m_bStopped && !CheckPointNearStopPoints(&hit, segment.Last(), context)) {
            return false;
        }
        if (hit) return true;
    }
    // A closed figure's end at a junction moves onto the junction's snapped point.
    const RASTER_TRACE_JUNCTION& junction = direction.branches.junction;
    if (snap && IsClosedFigureKind(m_Para.at_TraceKind) && m_Para.at_TraceJunctionBranches &&
        junction.endKind != -1 && !segment.IsEmpty()) {
        const CPoint point = junction.hasPoint ? junction.point : direction.end;
        RASTER_TRACE_SNAP_REQUEST request;
        BuildSnapRequest(request, kSnapCrossingsAndEnds);
        bool found = false;
        CPoint snapped;
        if (!SnapTracePoint(&found, &snapped, point, request, 0)) return false;
        const int maxDrop = removalLimit < 0 ? -1 : std::max(removalLimit, 0);
        if (!AppendTracePoint(segment, found ? snapped : point, maxDrop)) return false;
    }
    return true;
}

bool CRasterEngine::EvaluateSegmentEnds(CTracePointList& segment, bool startEnd, bool lastEnd,
                                        int removalLimit, bool step, CTraceContext& context) {
    const auto evaluateLast = [&](CTraceDirection* direction) {
        context.current = direction;
        return EvaluateSegmentEnd(segment, removalLimit, true, step, false, context);
    };
    const auto evaluateStart = [&](CTraceDirection* direction) {
        ReverseTracePointList(segment);
        context.current = direction;
        const bool ok = EvaluateSegmentEnd(segment, removalLimit, true, step, false, context);
        ReverseTracePointList(segment);
        return ok;
    };
    if (startEnd && lastEnd) {
        bool startFirst = false;
        if (IsClosedFigureKind(m_Para.at_TraceKind) && m_Para.at_TraceJunctionBranches &&
            !segment.IsEmpty()) {
            const CPoint a = segment.First();
            const CPoint b = segment.Last();
            if (a.x != b.x) {
                startFirst = a.x < b.x;
            } else if (a.y != b.y) {
                startFirst = a.y < b.y;
            } else {
                int64_t sum = 0;
                for (int i = 0; i + 1 < segment.GetSize(); ++i) {
                    sum += int64_t{segment[i].x} * segment[i + 1].y -
                           int64_t{segment[i + 1].x} * segment[i].y;
                }
                startFirst = segment.GetSize() == 1 || sum < 0;
            }
        }
        if (startFirst) {
            return evaluateStart(&context.directions[0]) && evaluateLast(&context.directions[1]);
        }
        return evaluateLast(&context.directions[1]) && evaluateStart(&context.directions[0]);
    }
    CTraceDirection* current = context.current;
    if (lastEnd && !evaluateLast(current)) return false;
    if (startEnd && !evaluateStart(current)) return false;
    return true;
}

bool CRasterEngine::EvaluateNearEnd(CTracePointList& segment, CTraceContext& context) {
    // The near end lies at the junction that the last far-end evaluation stepped through, and its
    // continuation is the way the trace came. The segment trace starts past that junction and does
    // not know it: a step from here would take the end for a broken one and bridge a gap back onto
    // the traced line, and the figure would later close across that false gap. So the thick end
    // is trimmed and the point stop checked, without a step.
    CTraceDirection nearEnd;
    InitTraceDirection(nearEnd);
    // The grown direction keeps the far end's state, and the context the far end's points.
    CTraceDirection* const grown = context.current;
    const CPoint start = context.start;
    const CPoint next = context.next;
    context.current = &nearEnd;
    const bool evaluated = EvaluateSegmentEnds(segment, true, false, -1, false, context);
    context.current = grown;
    context.start = start;
    context.next = next;
    return evaluated;
}

int CRasterEngine::IsReturnOnTracedLine(const CTracePointList& segment, CTraceContext& context,
                                        int* line) {
    *line = -1;
    if (!context.known || segment.IsEmpty()) return 0;
    const CPoint last = segment.Last();
    const CPoint before = segment.GetSize() >= 2 ? segment[segment.GetSize() - 2] : last;
    const CTraceLineList& lines = context.known->first;
    for (int i = 0; i < lines.GetSize(); ++i) {
        const int end = MatchTraceLineEnd(lines[i], last, before);
        if (end == 0) continue;
        *line = i;
        return end;
    }
    return 0;
}

bool TrimReturnedLine(CTracePointList& line, int index, int* shortened) {
    *shortened = -1;
    if (!line.segments || index < 0 || index >= line.segments->GetSize()) return true;
    const RASTER_TRACE_LINE& returned = (*line.segments)[index];
    const int middle = (returned.firstIndex + returned.lastIndex) / 2;
    if (middle < 0 || middle + 1 >= line.GetSize()) return true;
    if (!RemoveLastTracePoints(line, line.GetSize() - middle - 1)) return false;
    for (int i = 0; i < line.segments->GetSize(); ++i) {
        RASTER_TRACE_LINE& record = (*line.segments)[i];
        if (record.firstIndex <= middle && record.lastIndex > middle) {
            record.lastIndex = middle;
            SetDirectionPixels(record, line, record.firstIndex, middle);
            // The record ends in the middle of its line now, at no junction: its far end and
            // the polygon over its whole body belong to the part cut off.
            InitTraceLineEnd(record.endB);
            record.endB.point = line[middle];
            record.polygon = RASTER_TRACE_LINE_POLYGON();
            *shortened = i;
        }
    }
    SetEndOpen(line.end, line.Last());
    return true;
}

bool CRasterEngine::TraceLoop(CTracePointList& result, bool* closed, int directionIndex,
                              const CImageReference& /*image*/, CPoint* point,
                              RASTER_AUTO_TRACE_CALC_PARA& para, CTraceContext& context) {
    *closed = false;
    CTraceDirection& direction = context.directions[directionIndex];
    context.current = &direction;
    const int kind = m_Para.at_TraceKind;
    const bool figure = IsClosedFigureKind(kind);
    // The connection the direction made across a gap at its first end stays pending: a figure
    // that comes round to where it landed closes across that gap.
    context.connections.RemoveAll();
    if (direction.gapConnectionCount == 1) {
        const int32_t(&w)[7] = direction.lastGapConnection.words;
        if (!context.connections.Add(GapConnection{{w[0], w[1]}, {w[2], w[3]}, {w[4], w[5]}, w[6]}))
            return false;
    }
    // A figure whose start cannot be left this way is grown from its other end; one that
    // stopped here at a stop point or a limit ends here.
    const CTraceDirection& other = context.directions[1 - directionIndex];
    if (figure && !direction.foundFlag && other.foundFlag && !m_bStopped &&
        direction.branches.junction.endKind < 2) {
        context.reverseRequest = true;
        return true;
    }
    if (!m_pVisits) {
        m_pVisits = NewRec12ArrayEx();
        if (!m_pVisits) return false;
    }
    m_pVisits->RemoveAll();
    // The points of the first segment: meeting them again closes the figure.
    const int firstLast = m_pKnownLines && !m_pKnownLines->first.IsEmpty()
                              ? m_pKnownLines->first[0].lastIndex
                              : result.GetSize() - 1;

    for (;;) {
        CRasterEngine* timer = GetTimerEngine(this);
        if (!timer->ProcessMessages() || !timer->StepProgress()) return false;
        if (m_bCancelRequested || timer->m_bCancelRequested ||
            (m_pParentEngine && m_pParentEngine->m_bCancelRequested)) {
            return ReportCancel();
        }
        if (!CheckPointLimit(result) || !CheckLineCountLimits()) return true;
        if (!direction.foundFlag) break;
        const CPoint p = direction.found;
        *point = p;
        m_LastContinuation = p;

        // Every point is left at most a few times: a knot of lines cannot hold the trace.
        REC12* visit = nullptr;
        for (REC12& record : *m_pVisits) {
            if (record.x == p.x && record.y == p.y) visit = &record;
        }
        if (!visit) {
            if (!m_pVisits->Add(REC12{p.x, p.y, 1})) return false;
        } else if (++visit->count >= kMaxVisits) {
            if (figure && (m_Para.at_TracePara.at_ContinueFigureSearch ||
                           m_Para.at_TracePara.at_FigureSizeCheck)) {
                m_bNoSegment = true;
                return ReportError(kTextTooComplex);
            }
            const POINT points[1] = {p};
            if (!AddNotice(1, points, 9, kTextTooComplex, false)) return false;
            return true;
        }
        if (result.IsEmpty()) return ReportError(kTextNoSegment);
        const bool hasStart = !(direction.start.x == 0 && direction.start.y == 0);
        m_StartPoint = hasStart ? direction.start : p;
        const CPoint reference = hasStart ? direction.start : result.Last();

        // A continuation onto the traced line: the figure closes on its first segment, or
        // the trace has come back onto itself.
        // A continuation onto the first segment closes the figure. A closed figure walks both
        // sides of a line that hangs into it, so it may come back along other traced lines;
        // the line through crossings ends when it comes back onto itself.
        const bool turnedBack = direction.words2[kMarkBroken] != 0;
        direction.words2[kMarkBroken] = 0;
        int onFirst = turnedBack
                          ? -1
                          : FindPointNear(context.firstSegment, 0,
                                          context.firstSegment.GetSize() - 1, p, kOnLineDistance);
        // A junction at an end of the first segment offers branches beside it too: only a branch
        // that runs on along the first segment closes the figure.
        if (onFirst >= 0 && figure && hasStart) {
            CPointList branch;
            if (!branch.Add(direction.start) || !branch.Add(p)) return false;
            int half = 0;
            int widths[2];
            GetJunctionWindowHalfSize(m_Para.at_JunctionWindowSize, &half, &widths[0], &widths[1]);
            if (!PrepareWorkWindowAt(p.x, p.y, half)) return false;
            const CPoint tip = ExtendBranchTip(branch);
            if (FindPointNear(context.firstSegment, 0, context.firstSegment.GetSize() - 1, tip,
                              kAlongLineDistance) < 0) {
                onFirst = -1;
            }
        }
        const int onAny =
            figure ? -1 : FindPointNear(result, 0, result.GetSize() - 1, p, kOnLineDistance);
        if (onFirst >= 0 && figure && !para.at_TracePara.at_CloseOnReturn) {
            const POINT points[1] = {p};
            return AddNotice(1, points, 4, kTextReturned, true);
        }
        // The figure closes where the first segment starts; back at the end it grew from, the
        // trace has come round onto its own line without closing. A closed figure round the
        // designated point that the trace reached along a line hanging into it closes there too,
        // without the line that led to it.
        if (onFirst >= 0 && figure && onFirst > context.firstSegment.GetSize() / 2) {
            const int back = kind == RE_TRACE_KIND_CLOSED_FIGURE
                                 ? FindPointNear(result, 0, firstLast, p, kOnLineDistance)
                                 : -1;
            if (back >= 0 && result.GetSize() - back >= 3 &&
                IsPointInPolygon(result, back, result.GetSize() - 1, m_DesignatedPoint2.x,
                                 m_DesignatedPoint2.y)) {
                if (back > 0 && !RemoveTracePoints(result, 0, back)) return false;
                *closed = true;
                return true;
            }
            const POINT points[1] = {p};
            return AddNotice(1, points, 4, kTextReturned, true);
        }
        if (onFirst >= 0) {
            if (kind == RE_TRACE_KIND_CLOSED_FIGURE &&
                !IsPointInPolygon(result, 0, result.GetSize() - 1, m_DesignatedPoint2.x,
                                  m_DesignatedPoint2.y)) {
                context.reverseRequest = true;
                return true;
            }
            *closed = true;
            return true;
        }
        // Back on its own line: the line runs on to where it landed, across what was bridged
        // to get there. Back at its start it is closed, without the stub of its start that lies
        // before the landing in the junction the line started from; elsewhere it ends there.
        if (onAny >= 0) {
            if (!(result.Last() == p) && !result.Add(p)) return false;
            if (IsBackAtStart(result, onAny)) {
                if (onAny > 0 && !RemoveTracePoints(result, 0, onAny)) return false;
                *closed = true;
                return true;
            }
            const POINT points[1] = {p};
            return AddNotice(1, points, 4, kTextReturned, true);
        }

        CRasterEngine child(this);
        RASTER_TRACE_SEED seed;
        CTracePointList* traced = nullptr;
        if (!TraceSegmentInChild(child, 2, para, &seed, p, reference, &traced)) {
            // No line to follow there: this end of the result line ends. Any other failure is
            // the trace's.
            if (!m_bNoLineToFollow) return false;
            m_bNoLineToFollow = false;
            if (!ClearRecoverableError()) return false;
            break;
        }
        CTracePointList segment;
        if (!CopyTracePointList(segment, *traced)) return false;
        if (!AccumulateTraceExtent(segment)) return false;
        if (!child.EvaluateNearEnd(segment, context) &&
            (kind == RE_TRACE_KIND_LINE || !ClearRecoverableError())) {
            return false;
        }

        // What joins the result line to the new segment: the stretch back towards the line when
        // a closed figure crossed a gap, or an arc across the junction when the line ends in one.
        CPointList joint;
        const bool crossedGap = direction.connected || direction.connectedToTracedLine;
        if (figure && crossedGap && !(p == reference)) {
            CRasterEngine towards(this);
            CTracePointList* back = nullptr;
            if (!TraceSegmentInChild(towards, 1, para, nullptr, p, reference, &back)) {
                if (!m_bNoLineToFollow) return false;
                m_bNoLineToFollow = false;
                if (!ClearRecoverableError()) return false;
            } else if (back && back->GetSize() >= 2 &&
                       !AddConnectingStretch(joint, *back, p, reference, para)) {
                return false;
            }
        }
        if (joint.IsEmpty() && direction.elementKind == kElementArc && !result.IsEmpty() &&
            !segment.IsEmpty() && !AddArcJoin(joint, direction, result.Last(), segment.First())) {
            return false;
        }

        const int first = result.GetSize();
        for (const CPoint& q : joint) {
            if (!result.IsEmpty() && result.Last() == q) continue;
            if (!result.Add(q)) return false;
        }
        for (int i = 0; i < segment.GetSize(); ++i) {
            if (!result.IsEmpty() && result.Last() == segment[i]) continue;
            if (!result.Add(segment[i])) return false;
        }
        if (result.GetSize() == first) continue;
        result.end = segment.end;

        // The far end decides the next continuation; the follow trace there sees the whole
        // result line, so that short segments between crossings keep their direction.
        context.current = &direction;
        const int added = result.GetSize() - first;
        if (!child.EvaluateSegmentEnds(result, false, true, std::max(added - 2, 0), true,
                                       context)) {
            if (!ClearRecoverableError()) return false;
            if (kind == RE_TRACE_KIND_LINE) return ReportError(kTextCannotTrace);
            direction.foundFlag = 0;
        }
        if (!AppendNotices(child)) return false;
        // The new segment ran back onto where the figure's first gap landed: the figure closes
        // across that gap, without the stretch it just went round again.
        if (direction.words2[kMarkClosedThroughGap]) {
            direction.words2[kMarkClosedThroughGap] = 0;
            if (!RemoveLastTracePoints(result, result.GetSize() - first)) return false;
            *closed = true;
            return true;
        }
        const int last = result.GetSize() - 1;
        if (last < first) continue;
        // The segment's near end is its first point, past any joint across the junction.
        int nearIndex = first;
        while (nearIndex < last && !(result[nearIndex] == segment.First())) ++nearIndex;
        if (nearIndex == last) nearIndex = first;
        TraceEndEraseInfo nearEnd;
        if (!child.PrepareEndEraseAt(nearEnd, result, last - nearIndex + 1, nearIndex, true,
                                     nullptr, false))
            return false;

        RASTER_TRACE_LINE line;
        InitTraceLine(line);
        line.firstIndex = first;
        line.lastIndex = last;
        SetDirectionPixels(line, result, first, last);
        CTraceDirection arrival;
        InitTraceDirection(arrival);
        arrival.branches.lists.DeleteAll();
        SetLineEnd(line.endA, result[first], arrival);
        line.endA.crossing = 1;
        SetLineEnd(line.endB, result[last], direction);
        CopyEndStateFlags(line, direction, 1);
        int returnedTo = -1;
        const int returnedEnd =
            kind == RE_TRACE_KIND_LINE ? IsReturnOnTracedLine(segment, context, &returnedTo) : 0;
        if (!child.RecordSegmentErase(line, result, nearEnd, direction.endErase, direction))
            return false;
        if (!AddTraceLineToPair(*m_pKnownLines, line)) return false;
        if (returnedEnd != 0) {
            *closed = FindPointNear(result, 0, firstLast, result[last], kOnLineDistance) >= 0;
            // Back at a line's far end the way it ran there first: the trace went round again,
            // and what it went round is no longer part of the line.
            if (returnedEnd == 2) {
                int shortened = -1;
                if (!TrimReturnedLine(result, returnedTo, &shortened)) return false;
                if (shortened >= 0 &&
                    !EndEraseInLine(m_pKnownLines->first[shortened], result, result.GetSize() - 1))
                    return false;
                if (result.GetSize() <= last) *closed = false;
            }
            return true;
        }
    }
    // A closed figure that ended at a stop keeps the point it stopped at.
    const RASTER_TRACE_JUNCTION& junction = direction.branches.junction;
    if (figure && junction.endKind >= 2 && !result.IsEmpty()) {
        const CPoint end = junction.hasPoint ? junction.point : direction.end;
        RASTER_TRACE_SNAP_REQUEST request;
        BuildSnapRequest(request, kSnapCrossingsAndEnds);
        bool found = false;
        CPoint snapped;
        if (!SnapTracePoint(&found, &snapped, end, request, 0)) return false;
        // The point is appended to a copy first: the hook it drops goes through the removal that
        // keeps the segment records in step.
        CPointList extended;
        if (!extended.Append(result) || !AppendTracePoint(extended, found ? snapped : end, -1)) {
            return false;
        }
        int kept = 0;
        while (kept < result.GetSize() && kept < extended.GetSize() &&
               result[kept] == extended[kept]) {
            ++kept;
        }
        if (!RemoveLastTracePoints(result, result.GetSize() - kept)) return false;
        for (int i = kept; i < extended.GetSize(); ++i) {
            if (!result.Add(extended[i])) return false;
        }
    }
    return true;
}

bool CRasterEngine::TraceKinds123(const CImageReference& image, int x, int y,
                                  const RASTER_OPTIONAL_POINT& startSide,
                                  const RASTER_OPTIONAL_POINT& direction,
                                  RASTER_AUTO_TRACE_CALC_PARA* block, int pass, int* retry) {
    m_StartSide = startSide;
    m_DirectionPoint = direction;
    m_bDoneByPointStop = false;
    m_PointList.RemoveAll();
    std::fill(m_TraceExtent, m_TraceExtent + 4, 0);
    m_bExtentValid = false;
    m_nExtentTop = INT32_MIN;
    if (retry) *retry = 0;

    m_ImageRef = image;
    AttachImage(image);
    if (IsEraseLinesRequested() && GetImageBitsPerPixel() > 1) {
        return ReportError(kTextColourErase);
    }
    if (!LoadCalcPara(block) || !AllocTraceWork()) return false;
    if (!m_DesignatedPoint2.x && !m_DesignatedPoint2.y) m_DesignatedPoint2 = {x, y};
    DeleteTraceLists();
    const int kind = m_Para.at_TraceKind;
    const bool figure = IsClosedFigureKind(kind);

    CTracePointList* result = m_TracedLines.AddTail(NewTracePointList());
    m_pKnownLines = NewTraceLineListPair();
    if (!result || !m_pKnownLines) return false;
    result->main = 1;
    result->segments = &m_pKnownLines->first;
    CTraceContext context;
    context.engine = this;
    context.known = m_pKnownLines.get();
    context.result = result;
    InitTraceDirection(context.directions[0]);
    InitTraceDirection(context.directions[1]);

    RASTER_AUTO_TRACE_CALC_PARA copy = *block;
    copy.at_BranchPointLimit = 3;
    copy.at_TraceJunctionBranches = 1;
    copy.at_NoReturnCheck = 1;
    m_bErasePending = false;

    CRasterEngine child(this);
    RASTER_TRACE_SEED seed;
    seed.swapDirections = (pass != 0) != (copy.at_TracePara.at_TurnPreference != 0) ? 1 : 0;
    if (!child.TraceSegment(image, x, y, startSide, direction, &copy, &seed)) {
        m_bNoSegment = child.m_bNoSegment;
        m_bIsolatedPoint = child.m_bIsolatedPoint;
        child.m_pSeed = nullptr;
        return false;
    }
    child.m_pSeed = nullptr;
    m_StartPoint = child.m_StartPoint;
    if (child.m_bStopPointReached) {
        m_bDoneByPointStop = true;
        m_bStopPointReached = true;
        m_nReturnMode = child.m_nReturnMode;
        return true;
    }
    m_SnappedPoint = child.m_SnappedPoint;
    if (child.m_TracedLines.IsEmpty()) return ReportError(kTextNoSegment);
    CTracePointList& first = child.m_TracedLines.GetAt(child.m_TracedLines.GetCount() - 1);
    CheckPointLimit(first);
    if (!AccumulateTraceExtent(first)) return false;

    RASTER_TRACE_LINE line;
    InitTraceLine(line);
    bool closed = child.m_bClosed;
    if (closed) {
        if (!result->Append(first)) return false;
        result->width = first.width;
        m_bErasePending = true;
        if (IsEraseLinesRequested()) {
            if (first.width < -0.5 ||
                (m_Para.at_MixedImageMode && first.width > m_Para.at_AreaFrameWidth)) {
                return ReportError(kTextAreaErase);
            }
        }
        line.firstIndex = 0;
        line.lastIndex = result->GetSize() - 1;
        SetDirectionPixels(line, *result, 0, line.lastIndex);
        line.endA.point = result->First();
        line.endB.point = result->Last();
        if (!RecordRingErase(line, *result)) return false;
        if (!AddTraceLineToPair(*m_pKnownLines, line)) return false;
    } else {
        if (!context.firstSegment.Append(first)) return false;
        // A stop target of the point stop ends the first segment's end nearer to it.
        const CPoint* target = GetFirstStopTarget();
        if (target && !first.IsEmpty()) {
            context.stopTarget = *target;
            context.stopTargetEnd =
                SquaredDistance(first.First(), *target) < SquaredDistance(first.Last(), *target)
                    ? 0
                    : 1;
        }
        const bool evaluated = child.EvaluateSegmentEnds(first, true, true, -1, true, context);
        context.stopTargetEnd = -1;
        if (!evaluated && (kind == RE_TRACE_KIND_LINE || !ClearRecoverableError())) return false;
        if (!AppendNotices(child)) return false;
        if (!result->Append(first)) return false;
        result->width = first.width;
        result->start = first.start;
        result->end = first.end;
        line.firstIndex = 0;
        line.lastIndex = result->GetSize() - 1;
        SetDirectionPixels(line, *result, 0, line.lastIndex);
        SetLineEnd(line.endA, result->First(), context.directions[0]);
        SetLineEnd(line.endB, result->Last(), context.directions[1]);
        CopyEndStateFlags(line, context.directions[0], 0);
        CopyEndStateFlags(line, context.directions[1], 1);
        if (figure) line.endA.junction.notice.tn_Id = 0;
        if (!child.RecordSegmentErase(line, *result, context.directions[0].endErase,
                                      context.directions[1].endErase, context.directions[1]))
            return false;
        if (!AddTraceLineToPair(*m_pKnownLines, line)) return false;
    }

    if (figure && !closed && !context.pendingStartBranch.Append(context.firstSegment)) return false;
    m_bFigureClosed = true;
    if (!closed) {
        CPoint point = context.directions[1].found;
        if (!TraceLoop(*result, &closed, 1, image, &point, copy, context)) return false;
        if (figure && retry && context.reverseRequest) {
            *retry = 1;
            return true;
        }
        ReverseTracePointList(*result);
        if (figure) {
            if (!closed) m_bFigureClosed = false;
        } else if (!closed && !m_bStopped) {
            point = context.directions[0].found;
            if (!TraceLoop(*result, &closed, 0, image, &point, copy, context)) return false;
        }
    }
    if (result->IsEmpty()) return ReportError(kTextNoSegment);

    if (kind == RE_TRACE_KIND_LINE && closed && result->GetSize() >= 2) {
        const CPoint a = result->First();
        const CPoint b = result->Last();
        const CPoint middle = {(a.x + b.x) / 2, (a.y + b.y) / 2};
        (*result)[0] = middle;
        (*result)[result->GetSize() - 1] = middle;
    }
    result->start.x = result->First().x;
    result->start.y = result->First().y;
    result->end.x = result->Last().x;
    result->end.y = result->Last().y;
    for (const CPoint end : {result->First(), result->Last()}) {
        CTracePointListEx* area = m_JunctionAreas.AddTail(NewTracePointListEx());
        if (!area || !area->Add(end)) return false;
    }
    m_bClosed = closed;
    m_bReturnedToOrigin = false;
    if (kind == RE_TRACE_KIND_LINE && m_Para.at_TracePara.at_NoBridgeAtCrossings &&
        (startSide.use || direction.use) && !OrientSegment(*result)) {
        return false;
    }
    // With a stop target the result runs from it or to it, as the point stop asks.
    const CPoint* target = GetFirstStopTarget();
    if (target && result->GetSize() >= 2) {
        const bool towardsLast =
            SquaredDistance(result->Last(), *target) < SquaredDistance(result->First(), *target);
        if (towardsLast != (GetChainHead()->m_PointStopPara.ps_EndAtTarget != 0)) {
            ReverseTracePointList(*result);
        }
    }
    result->FreeExtra();
    return true;
}

}  // namespace qmtrace
