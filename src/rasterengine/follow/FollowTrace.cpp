// The follow trace: how far back from the end of a trace path the points still form one straight
// line or one circular arc. Also the extension of a path by a point, the stops at limits, the
// extent of the traced paths and the stepping through an intersection.
#include <algorithm>
#include <cmath>

#include "foundation/Numeric.h"
#include "foundation/geometry/LinearMap.h"
#include "foundation/geometry/Polygon.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/follow/TraceContext.h"

namespace qmtrace {

namespace {

constexpr char kTextFollowFault[] = "追従トレース programming error 003";
constexpr char kTextNoLineEquation[] = "直線の式を求めることができません。";
constexpr char kTextCannotTrace[] =
    "パターンが、複雑，太すぎる，指定された線が短い等で、トレースすることができません。";
constexpr char kTextBadPrecision[] = "交点を進む精度の値が、正しくありません（範囲外です）。";
constexpr char kTextNoExtentPoints[] = "領域を計算するのに、ポリラインの頂点が、ありません。";
constexpr char kTextPointLimit[] =
    "トレースするラインの総トレース長が、長すぎるため、途中で、トレースを中止しました。";
constexpr char kTextLineLimit[] =
    "トレースするラインの本数のトータルが、多すぎるため、トレースを途中で、中止しました。";
constexpr char kTextValidLineLimit[] =
    "トレースするラインの内、実際に有効なラインの本数が、多すぎるため、トレースを途中で、中止しま"
    "した。";

// The look-back is capped so that a long path costs bounded work: no window reaches further than
// 999 points behind the last one.
constexpr int kMaxFollowPoints = 1000;
// Eight points also keep FollowLine clear of its own lower bound of six, which it reports as an
// error.
constexpr int kMinElementPoints = 8;

CDPoint ToD(CPoint p) {
    return CDPoint(p.x, p.y);
}

// The sampling of one window of n points.
struct FollowWindow {
    double tolerance;
    int sampleCount;
    double sampleStep;
    bool cornerTest;
    int lo;
    int hi;
};

// Here n is how many points the window reaches back from the last point, and count is how many
// points may be used. For n = 200 the tolerance is held at its floor of 3 and m is 6, so 199 / 6
// gives 33 samples about 6.03 points apart. For n = 5 all 4 inner points are sampled.
FollowWindow GetFollowWindow(int n, int count) {
    FollowWindow w;
    w.tolerance = std::clamp(0.01 * n, 3.0, 10.0);
    const double m = std::clamp(0.03 * n, 1.0, 20.0);
    w.sampleCount = RoundToInt((n - 1) / m);
    if (w.sampleCount <= 0) w.sampleCount = 1;
    w.sampleStep = static_cast<double>(n - 1) / w.sampleCount;
    w.lo = std::max(n - 8, 0);
    w.hi = std::min(n + 8, count - 1);
    // The corner test needs four points on both sides of the window's far point. Near the oldest
    // usable point hi is cut off by count - 1, and the test is left out.
    w.cornerTest = n - w.lo >= 4 && w.hi - n >= 4;
    return w;
}

CFollowHistory NewHistory() {
    CFollowHistory history;
    for (int i = 0; i < 5; ++i) history.Add(FollowHistoryEntry{});
    return history;
}

// The vertex angle at v in degrees, 0 … 180.
bool GetVertexDegrees(double* degrees, CPoint a, CPoint v, CPoint b) {
    double angle = 0.0;
    if (!GetIntVertexAngle(angle, a, v, b, false)) return false;
    *degrees = angle * kDegreesPerRadian;
    return true;
}

}  // namespace

// Windows grow by 3 percent, by at least one point, and the last one lands exactly on maxIndex.
// With maxIndex 999 the steps run 5 to 6, 100 to 103 and 990 to 999. From maxIndex the result is
// maxIndex + 1, which tells the callers that no window is left.
int NextFollowWindow(int n, int maxIndex) {
    if (n >= maxIndex) return maxIndex + 1;
    return std::min(maxIndex, n + std::max(1, static_cast<int>(std::floor(0.03 * n))));
}

// Searches from large windows to small ones for the first whose deviation is under half a pixel or
// has stopped growing. That window's size gives the oldest point of the element. The newest point
// of the element is the caller's lastIndex in either outcome.
bool FindElementCut(const CFollowHistory& history, int lastIndex, int* kind, int* lastIdx,
                    int* firstIdx) {
    const int c = history.GetSize();
    const auto meanAround = [&](int centre) {
        double sum = 0.0;
        int counted = 0;
        for (int j = centre - 1; j <= centre + 1; ++j) {
            // A deviation of -1 marks a window that gave no measurement, while measured ones are
            // zero or more. The -0.5 limit separates the two without comparing doubles for
            // equality.
            if (j < 0 || j >= c || history[j].maxDeviation < -0.5) continue;
            sum += history[j].maxDeviation;
            ++counted;
        }
        return counted ? sum / counted : -1.0;
    };
    // The newest entry is not a candidate, because it belongs to the window at which the search
    // stopped. It still counts as a neighbour in the mean around the entry before it.
    for (int i = c - 2; i >= 1; --i) {
        const FollowHistoryEntry& entry = history[i];
        bool cut = entry.maxDeviation > -0.5 && entry.maxDeviation < 0.5;
        if (!cut) {
            // The comparison reaches further back for large radii: radius 1000 compares with 20
            // entries earlier. Line entries store radius -1 and so use the minimum of 3.
            const int m = std::max(3, RoundToInt(entry.radius * 0.02));
            const double a1 = meanAround(i);
            const double a2 = meanAround(i - m);
            // Growth of less than 0.05 between the two means counts as level. Means of 1.17 and
            // then 1.20 make a cut, while 1.10 and then 1.20 do not. If either mean has no
            // measured entry there is no cut.
            cut = a1 > -0.5 && a2 > -0.5 && a2 + 0.05 > a1;
        }
        if (cut) {
            *kind = kElementArc;
            *lastIdx = lastIndex;
            *firstIdx = lastIndex - entry.windowSize;
            return true;
        }
    }
    *kind = kElementLine;
    *lastIdx = *firstIdx = lastIndex;
    return false;
}

// Draws a line from the last point to a point n back and widens n until a sample lies beyond the
// tolerance, a corner shows at the far point, or the usable points run out. The recorded
// deviations then decide how much of that stretch is the element. A false result means an error,
// not that the path is no line.
bool CRasterEngine::FollowLine(const CPointList& path, int lastIndex, bool closedFigure,
                               int* lastIdx, int* firstIdx) {
    const int count = std::min(lastIndex + 1, kMaxFollowPoints);
    // The first window already reads the point five places before the last, so six points are the
    // least that can be indexed.
    if (count < 6) return ReportError(kTextFollowFault);
    const CPoint last = path[lastIndex];
    CFollowHistory history = NewHistory();
    int n = 5;
    for (;;) {
        const FollowWindow w = GetFollowWindow(n, count);
        const CPoint far = path[lastIndex - n];
        bool stopped = false;
        // A closed figure can come back to its last point, and two equal points define no line.
        // Such a window is passed over without a history entry.
        if (!(closedFigure && far == last)) {
            CStraightLine line;
            if (!line.SetFromTwoPoints(ToD(far), ToD(last))) return false;
            bool corner = false;
            if (w.cornerTest) {
                const CPoint a = path[lastIndex - w.lo];
                const CPoint v = path[lastIndex - n];
                const CPoint b = path[lastIndex - w.hi];
                // In a closed figure the path may turn back over its own pixels, which leaves no
                // angle to measure. That is taken as a corner, while in an open path it is an
                // error.
                if (v == a || v == b) {
                    if (!closedFigure) return ReportError(kTextNoLineEquation);
                    corner = true;
                } else {
                    double angle = 180.0;
                    if (!GetVertexDegrees(&angle, a, v, b)) {
                        // An angle that cannot be computed counts as no corner. The error is
                        // cleared so that it does not stay pending after a successful fit.
                        ResetError();
                    } else if (angle < 130.0) {
                        corner = true;
                    }
                }
            }
            double deviation = 0.0;
            bool passed = true;
            for (int i = 0; i < w.sampleCount; ++i) {
                // The offset of 1 leaves out the last point, which lies on the line by
                // construction. The far point at n is not sampled for the same reason.
                const int index = lastIndex - (RoundToInt(i * w.sampleStep) + 1);
                double d = 0.0;
                if (!line.GetDistance(d, ToD(path[index]))) return false;
                if (d > deviation) deviation = d;
                if (d > w.tolerance) {
                    passed = false;
                    stopped = true;
                    break;
                }
                // At a corner the loop ends after the first sample that is within tolerance. The
                // window then enters the history with that one deviation, and no larger window is
                // tried.
                if ((n == count - 1 && i == w.sampleCount - 1) || corner) {
                    stopped = true;
                    break;
                }
            }
            if (passed && !history.Add(FollowHistoryEntry{deviation, -1.0, n})) return false;
        }
        if (stopped) break;
        n = NextFollowWindow(n, count - 1);
        if (n >= count) return ReportError(kTextFollowFault);
    }
    int kind = 0;
    // When no cut is found, the element reaches back to the stopping window. From n = 13 on it
    // gives up the two oldest points, which lie nearest to where the fit ended: with lastIndex 100
    // and n = 40 the first index is 62.
    if (!FindElementCut(history, lastIndex, &kind, lastIdx, firstIdx)) {
        *lastIdx = lastIndex;
        *firstIdx = n >= 13 ? lastIndex - n + 2 : lastIndex - n;
    }
    return true;
}

// Works as FollowLine does, but with a circle through the last, middle and far points of each
// window. False means either that the stretch is no arc or that an error occurred, and
// FitLastElement tells them apart by the pending error. Geometry failures that only mean "no arc"
// must therefore be reset before returning.
bool CRasterEngine::FollowArc(const CPointList& path, int lastIndex, bool closedFigure,
                              int* lastIdx, int* firstIdx) {
    const int count = std::min(lastIndex + 1, kMaxFollowPoints);
    if (count <= 5) return false;
    const CPoint last = path[lastIndex];
    CFollowHistory history = NewHistory();
    int n = 5;
    CArc arc;
    for (;;) {
        const FollowWindow w = GetFollowWindow(n, count);
        bool built =
            arc.SetThreePoints(ToD(last), ToD(path[lastIndex - n]), ToD(path[lastIndex - n / 2]));
        if (!built) ResetError();
        // Points that are in line, or nearly so, give no usable circle. The window is recorded as
        // unmeasured and the search goes on, since a longer window may show the curvature.
        if (!built || arc.radius > 1e8) {
            if (!history.Add(FollowHistoryEntry{-1.0, -1.0, n})) return false;
            if (n == count - 1) return false;
            n = NextFollowWindow(n, count - 1);
            if (n >= count) return false;
            continue;
        }
        bool corner = false;
        if (w.cornerTest) {
            const CPoint a = path[lastIndex - w.lo];
            const CPoint v = path[lastIndex - n];
            const CPoint b = path[lastIndex - w.hi];
            double angle = 0.0;
            bool known = true;
            if (v == a || v == b) {
                if (!closedFigure) return ReportError(kTextCannotTrace);
                angle = 0.0;
            } else if (!GetVertexDegrees(&angle, a, v, b)) {
                ResetError();
                known = false;
            }
            if (known) {
                // On a circle of radius r, a chord of length c meets the radius at acos(c / 2r),
                // so the two chords at v should enclose the sum of two such angles. With r = 100
                // and chords of 8 that is about 175 degrees, and an angle below about 125 is a
                // corner. The threshold does not fall below 120.
                const double r = arc.radius;
                const double ca = GetPointDistance(v.x, v.y, a.x, a.y) / (2.0 * r);
                const double cb = GetPointDistance(v.x, v.y, b.x, b.y) / (2.0 * r);
                double expected = -1.0;
                // A chord as long as the diameter or longer has no valid arc cosine. The expected
                // angle then stays at -1 and the corner test is skipped.
                if (std::fabs(ca) < 0.9999999999 && std::fabs(cb) < 0.9999999999) {
                    expected = (std::acos(ca) + std::acos(cb)) * kDegreesPerRadian;
                }
                const double threshold = std::max(expected - 50.0, 120.0);
                if (expected > -0.5 && angle < threshold) corner = true;
            }
        }
        const double sweep = arc.GetSweepAngle();
        double deviation = 0.0;
        bool passed = true;
        bool stopped = false;
        for (int i = 0; i < w.sampleCount; ++i) {
            const CPoint p = path[lastIndex - (RoundToInt(i * w.sampleStep) + 1)];
            const double d =
                std::fabs(GetPointDistance(p.x, p.y, arc.centre.x, arc.centre.y) - arc.radius);
            if (d > deviation) deviation = d;
            // The search also ends once the arc covers about a half turn. Such a window is still
            // recorded if its first sample is within tolerance.
            if (d > w.tolerance || sweep > 179.0) {
                passed = d <= w.tolerance;
                stopped = true;
                break;
            }
            if ((n == count - 1 && i == w.sampleCount - 1) || corner) {
                stopped = true;
                break;
            }
        }
        if (passed && !history.Add(FollowHistoryEntry{deviation, arc.radius, n})) return false;
        if (stopped) break;
        n = NextFollowWindow(n, count - 1);
        if (n >= count) return false;
    }

    if (arc.radius > 100000.0) return false;
    const double sweep = arc.GetSweepAngle();
    // The bulge of the arc over its chord must reach one pixel, otherwise it cannot be told from a
    // line. With radius 1000, a sweep of 4 degrees bulges 0.6 and is refused, while 6 degrees
    // bulges 1.4 and passes. The arc tested is that of the last window tried, not the range chosen
    // below.
    if (arc.radius * (1.0 - std::cos(sweep * kRadiansPerDegree / 2.0)) < 1.0) return false;
    int kind = 0;
    if (!FindElementCut(history, lastIndex, &kind, lastIdx, firstIdx)) return false;
    const int span = std::abs(*lastIdx - *firstIdx) + 1;
    // A short element is accepted only if it covers at least half of the usable points. With 40
    // points a span of 18 is refused and 25 goes on; with 200 points it takes 30.
    if (span < 30 && span < 0.5 * count) return false;
    CArc fitted;
    // The cut may have shortened the range, so the circle is built again from the chosen points
    // before its sweep is judged.
    if (!fitted.SetThreePoints(ToD(path[*lastIdx]), ToD(path[*firstIdx]),
                               ToD(path[(*firstIdx + *lastIdx) / 2]))) {
        ResetError();
        return false;
    }
    const double fittedSweep = fitted.GetSweepAngle();
    const double length = fittedSweep * fitted.radius * kRadiansPerDegree;
    // The sweep required falls with the arc's length, from 10 degrees at 100 pixels to 5 degrees
    // at 500. An arc of length 300 needs 7.5 degrees.
    CLinearMap minimum;
    minimum.bClamp = true;
    minimum.Set(100.0, 10.0, 500.0, 5.0);
    return fittedSweep >= minimum.Evaluate(length);
}

// The arc is tried first because a gentle arc can also stay within the tolerance of a line. The
// line is the fallback once FollowArc declines without an error.
bool CRasterEngine::FitLastElement(const CPointList& path, int lastIndex, bool closedFigure,
                                   int* lastIdx, int* firstIdx, int* kind) {
    if (FollowArc(path, lastIndex, closedFigure, lastIdx, firstIdx)) {
        *kind = kElementArc;
        return true;
    }
    if (IsErrorPending()) return false;
    if (!FollowLine(path, lastIndex, closedFigure, lastIdx, firstIdx)) return false;
    *kind = kElementLine;
    return true;
}

// Fits the end of the path and stores the element with its start at the older point and its end at
// the newer one. GetExtensionPoint takes the direction of travel from that order. A lastIndex of
// -1 stands for the end of the path. Too few points give kElementNone and still return true.
bool CRasterEngine::RecognizeLastElement(const CPointList& path, int lastIndex, bool closedFigure,
                                         CTraceDirection& direction) {
    if (lastIndex == -1) lastIndex = path.GetSize() - 1;
    if (lastIndex + 1 < kMinElementPoints) {
        direction.elementKind = kElementNone;
        return true;
    }
    int lastIdx = lastIndex;
    int firstIdx = lastIndex;
    int kind = kElementNone;
    if (!FitLastElement(path, lastIndex, closedFigure, &lastIdx, &firstIdx, &kind)) return false;
    firstIdx = std::clamp(firstIdx, 0, lastIndex);
    RASTER_TRACE_ELEMENT_FIT& fit = direction.fit;
    const CDPoint last = ToD(path[lastIdx]);
    const CDPoint first = ToD(path[firstIdx]);
    if (kind == kElementArc) {
        const CDPoint middle = ToD(path[(firstIdx + lastIdx) / 2]);
        if (fit.arc.SetThreePoints(first, last, middle)) {
            fit.arcStart = first;
            fit.arcEnd = last;
            direction.elementKind = kElementArc;
            return true;
        }
        ResetError();
        // Both follow methods leave lastIdx at lastIndex, so the point taken as last above stays
        // valid after this second fit.
        if (!FollowLine(path, lastIndex, closedFigure, &lastIdx, &firstIdx)) return false;
        firstIdx = std::clamp(firstIdx, 0, lastIndex);
    }
    const CDPoint lineFirst = ToD(path[firstIdx]);
    // Coinciding ends give no direction to extend, so no element is reported instead of an error.
    if (lineFirst.x == last.x && lineFirst.y == last.y) {
        direction.elementKind = kElementNone;
        return true;
    }
    if (!fit.line.SetFromTwoPoints(lineFirst, last)) return false;
    fit.lineStart = lineFirst;
    fit.lineEnd = last;
    direction.elementKind = kElementLine;
    return true;
}

bool CRasterEngine::RecognizeCurrentElement(const CPointList& path, CTraceContext& context) {
    CTraceDirection& direction = *context.current;
    if (!RecognizeLastElement(path, -1, false, direction)) return false;
    if (direction.elementKind == kElementNone) {
        direction.foundFlag = 0;
        direction.found = {0, 0};
    }
    return true;
}

// Segments and lines need their last element before stepping on. For closed figures the kind stays
// kElementNone here, and BridgeClosedFigureGap fits the element only when a line ends without a
// junction.
bool CRasterEngine::EndTraceStep(const CPointList& path, CTraceContext& context) {
    CTraceDirection& direction = *context.current;
    direction.elementKind = kElementNone;
    const int kind = m_Para.at_TraceKind;
    if (kind == RE_TRACE_KIND_SEGMENT || kind == RE_TRACE_KIND_LINE) {
        if (!RecognizeCurrentElement(path, context)) return false;
        // A path too short to be a line has no continuation and no end to erase.
        if (direction.elementKind == kElementNone) {
            direction.foundFlag = 0;
            InitEndEraseInfo(direction.endErase);
            return true;
        }
    }
    return StepThroughIntersection(path, context) &&
           PrepareEndErase(direction.endErase, path, path.GetSize(), context);
}

// Tries to continue the trace with ever fewer matching samples and stops at the first success, so
// the strictest evidence is used first. A precision of 1 allows all five tries and 5 only the
// first. Closed figures and outer contours always get five.
bool CRasterEngine::StepThroughIntersection(const CPointList& path, CTraceContext& context) {
    static constexpr int kSamplesAtLength[5] = {15, 12, 9, 6, 3};
    const int kind = m_Para.at_TraceKind;
    int steps = 5;
    if (kind != RE_TRACE_KIND_CLOSED_FIGURE && kind != RE_TRACE_KIND_OUTER_CONTOUR) {
        const int level = m_Para.at_TracePara.at_CrossPrecision;
        if (level < 1 || level > 5) return ReportError(kTextBadPrecision);
        steps = 6 - level;
    }
    CTraceDirection& direction = *context.current;
    const int before = context.connections.GetSize();
    for (int i = 0; i < steps; ++i) {
        // ExtendBrokenLine reads these as two points of a scale: 3 samples for an element of
        // length 10, and kSamplesAtLength[i] for one of length 80. An element of length 45 needs 9
        // matching samples on the first try and 3 on the fifth.
        const int32_t step[4] = {3, 10, kSamplesAtLength[i], 80};
        if (!BridgeGapStep(step, path, i, steps, context)) return false;
        if (direction.foundFlag) break;
    }
    // A line through crossings that ends short of any other line says so.
    if (kind == RE_TRACE_KIND_LINE && !direction.foundFlag && !IsBetweenIntersections(direction) &&
        !path.IsEmpty()) {
        SetBrokenLineNotice(direction, path.Last(), m_Para.at_TracePara.at_GapBridging != 0);
    }
    const int added = context.connections.GetSize() - before;
    // The difference can be negative, because CloseThroughConnection removes a connection when it
    // closes the figure.
    direction.gapConnectionCount = std::max(added, 0);
    if (added == 1) {
        const GapConnection& c = context.connections[context.connections.GetSize() - 1];
        direction.lastGapConnection.words[0] = c.end.x;
        direction.lastGapConnection.words[1] = c.end.y;
        direction.lastGapConnection.words[2] = c.before.x;
        direction.lastGapConnection.words[3] = c.before.y;
        direction.lastGapConnection.words[4] = c.landing.x;
        direction.lastGapConnection.words[5] = c.landing.y;
        direction.lastGapConnection.words[6] = c.used;
    }
    return true;
}

bool CRasterEngine::BridgeGapStep(const int32_t (&step)[4], const CPointList& path, int stepIndex,
                                  int stepCount, CTraceContext& context) {
    CTraceDirection& direction = *context.current;
    // Each try starts without a notice, so a message from an earlier try cannot stay with the
    // direction.
    DirectionNotice(direction).tn_Id = 0;
    const int kind = m_Para.at_TraceKind;
    if (kind == RE_TRACE_KIND_LINE) {
        // PrepareGapBridging replaces the last three values in each of its branches. Only the 300
        // is kept, which bounds how far the extension is walked.
        int32_t control[4] = {300, 3, 5, 50};
        PrepareGapBridging(control);
        return ExtendBrokenLine(step, path, stepIndex, stepCount, control, context);
    }
    if (kind == RE_TRACE_KIND_CLOSED_FIGURE || kind == RE_TRACE_KIND_OUTER_CONTOUR) {
        if (!BridgeClosedFigureGap(step, path, stepIndex, stepCount, context)) return false;
        if (direction.foundFlag && !IsBetweenIntersections(direction)) {
            direction.connectedToTracedLine =
                direction.connection[kMarkNotBetween] && direction.connection[kMarkRejoined];
            direction.connected = direction.connectedToTracedLine ? 0 : 1;
        }
    }
    return true;
}

// Before adding the point, removes the tail of the path that the new point folds back over. The
// angle at each tail point, between the new point and the point three places earlier, decides: up
// to 90 degrees the tail point goes and the walk continues. The first wider angle ends the walk
// and may take one or two more points to smooth the bend.
bool AppendTracePoint(CPointList& path, CPoint point, int maxDrop) {
    const int count = path.GetSize();
    if (count > 0 && path.Last() == point) return true;
    static const double kCos90 = std::cos(90.0 * kRadiansPerDegree);
    static const double kCos120 = std::cos(120.0 * kRadiansPerDegree);
    static const double kCos150 = std::cos(150.0 * kRadiansPerDegree);
    int drop = 0;
    int j = count - 1;
    bool walkedOut = true;
    for (; j >= 4; --j) {
        double cosine = 1.0;
        const CPoint v = path[j];
        const CPoint back = path[j - 3];
        // An angle that cannot be computed is treated as a full fold, so the tail point is
        // dropped.
        if (!GetAngleCos(cosine, point.x, point.y, v.x, v.y, back.x, back.y)) {
            ResetError();
            cosine = 1.0;
        }
        if (cosine >= kCos90) {
            ++drop;
            continue;
        }
        walkedOut = false;
        int extra = 0;
        if (cosine >= kCos120) {
            extra = 2;
        } else if (cosine > kCos150) {
            extra = 1;
        }
        // For a path from (0,0) to (9,0) and the new point (10,1), the angle at (9,0) is 135
        // degrees, so one extra point goes and the path is joined from (8,0). The extra is left
        // out if more than half of the path would be lost.
        if (drop + extra <= count / 2) drop += extra;
        break;
    }
    // If the walk used up the tail without finding a wide angle, the remaining four points are too
    // few to judge. Only the first point of the path is then kept.
    if (walkedOut && count > 0 && j < 4 && drop > 0) drop = count - 1;
    if (drop == count && count > 0) --drop;
    // When only the first point would remain and it equals the new point, one more point is kept.
    // Otherwise a path returning to its start would shrink to that single point.
    if (drop >= count - 1 && count - drop - 1 >= 0 && count - drop - 1 < count &&
        path[count - drop - 1] == point && drop > 0) {
        --drop;
    }
    if (maxDrop != -1) drop = std::min(drop, maxDrop);
    drop = std::clamp(drop, 0, count);
    if (drop > 0) path.RemoveAt(count - drop, drop);
    if (path.IsEmpty()) return path.Add(point);
    return path.AddConnectedPoint(point);
}

// Stops four points short of the limit: with 1000, a path of 996 points passes and 997 stops. The
// stop is a notice and m_bStopped, not an error, so a false result here has no error of its own. A
// limit of -1 switches the check off.
bool CRasterEngine::CheckPointLimit(const CPointList& path) {
    const int limit = m_Para.at_PointLimit;
    if (limit == -1 || path.GetSize() <= limit - 4) return true;
    m_bStopped = true;
    AddNotice(0, nullptr, 1, kTextPointLimit, true);
    return false;
}

// The second list of the known lines is counted as the total and the first as the valid lines.
// Reaching a limit is allowed and only exceeding it stops the trace. If both are exceeded, only
// the notice for the total is given.
bool CRasterEngine::CheckLineCountLimits() {
    if (!m_pKnownLines) return true;
    const int total = m_pKnownLines->second.GetSize();
    const int valid = m_pKnownLines->first.GetSize();
    const int maxLines = m_Para.at_TracePara.at_MaxLineCount;
    const int maxValid = m_Para.at_TracePara.at_MaxValidLineCount;
    if (maxLines != -1 && total > maxLines) {
        m_bStopped = true;
        AddNotice(0, nullptr, 2, kTextLineLimit, true);
        return false;
    }
    if (maxValid != -1 && valid > maxValid) {
        m_bStopped = true;
        AddNotice(0, nullptr, 3, kTextValidLineLimit, true);
        return false;
    }
    return true;
}

bool CRasterEngine::AccumulateTraceExtent(const CPointList& path) {
    const RASTER_AUTO_TRACE_CALC_PARA* block = m_pCalcPara ? m_pCalcPara : &m_Para;
    if (!block->at_TracePara.at_ExtentRecording) return true;
    if (path.IsEmpty()) return ReportError(kTextNoExtentPoints);
    int32_t box[4] = {path[0].x, path[0].y, path[0].x, path[0].y};
    const int column = block->at_TracePara.at_ExtentColumnX;
    for (const CPoint& p : path) {
        box[0] = std::min(box[0], p.x);
        box[1] = std::min(box[1], p.y);
        box[2] = std::max(box[2], p.x);
        box[3] = std::max(box[3], p.y);
        // Records the largest y at which a path touches the chosen column. The value carries over
        // from path to path, as the extent does.
        if (p.x == column) m_nExtentTop = std::max(m_nExtentTop, p.y);
    }
    // The first path sets the extent outright, so values left in m_TraceExtent before it do not
    // widen the box.
    if (!m_bExtentValid) {
        std::copy(box, box + 4, m_TraceExtent);
        m_bExtentValid = true;
    } else {
        m_TraceExtent[0] = std::min(m_TraceExtent[0], box[0]);
        m_TraceExtent[1] = std::min(m_TraceExtent[1], box[1]);
        m_TraceExtent[2] = std::max(m_TraceExtent[2], box[2]);
        m_TraceExtent[3] = std::max(m_TraceExtent[3], box[3]);
    }
    return true;
}

// If adding fails, the notices already copied stay in the list.
bool CRasterEngine::AppendNotices(const CRasterEngine& other) {
    for (const RASTER_TRACE_NOTICE& notice : other.m_Notices) {
        if (!m_Notices.Add(notice)) return false;
    }
    return true;
}

// Tells a real line from a speck. A pixel with a single neighbour may be the end of a line, so the
// neighbour is looked at too: if its only neighbour is this pixel, the two form an isolated pair
// and the result is false.
bool CRasterEngine::IsLineContinuing(int x, int y) const {
    POINT neighbours[8];
    const int count = GetNeighborWorkPixels(neighbours, x, y);
    if (count >= 2) return true;
    if (count == 0) return false;
    POINT onward[8];
    return GetNeighborWorkPixels(onward, neighbours[0].x, neighbours[0].y) != 1;
}

}  // namespace qmtrace
