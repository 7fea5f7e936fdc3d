// The junction outline of a line end: a short chain of straight segments from one side of the line
// to the other, along the edge of what the line runs into. Its pixels, 4-connected so that no
// 8-connected fill crosses them, cut the line off from the junction; the end's erase record then
// says which of them belong to this end, where the path runs into them and whether the line
// reaches its path's end.
#include <algorithm>
#include <cmath>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/geometry/DotWalker.h"
#include "foundation/geometry/Polygon.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/erase/EndErase.h"
#include "rasterengine/erase/EraseLists.h"
#include "rasterengine/follow/TraceContext.h"

namespace qmtrace {
namespace {

constexpr char kTextCannotCompute[] = "計算できません。";

// Two edges meet at a corner within these angles, in degrees.
constexpr double kStraightCorner = 10.0;
constexpr double kBehindCorners = 150.0;
constexpr double kOneStraightEdge = 160.0;
constexpr double kOnLine = 1.5;
constexpr double kNearPointsApart = 3.5;
constexpr double kLeastCornerDistance = 0.2;
// Two arcs meet behind their cut corners at a crossing seen from it at more than this angle.
constexpr double kArcsMeetCorner = 90.0;
// A tangent arc joins a side whose figure passes this near the other cut point, when it turns
// onto the other figure by at most the rest of this angle.
constexpr double kNearOtherFigure = 2.5;
constexpr double kSmoothJoint = 150.0;
// An arc too curved to follow across the line's end joins the nearest pixel of the other edge
// within this distance of its circle, unless the joint meets that edge at this angle or more.
constexpr double kNearestEdgeOfArc = 10.0;
constexpr double kSteepJoint = 80.0;
constexpr int kEdgeDirectionPixels = 2;
// The end is examined this far back along the line, and its reach this far beyond the junction.
constexpr double kBehindEnd = -2.5;
constexpr double kReachFactor = 1.5;
constexpr double kLeastReach = 5.0;
constexpr double kReachStep = 0.5;
constexpr int kLeastCutSearch = 5;
// An edge is followed across the line's end this far; the other side's edge must stay this near
// the line, in line widths or at least in pixels.
constexpr double kCrossingWalk = 100.0;
constexpr double kEdgeLimitFactor = 2.5;
constexpr double kLeastEdgeLimit = 15.0;

CDPoint ToDouble(CPoint p) {
    return CDPoint(p.x, p.y);
}

CPoint Round(const CDPoint& p) {
    CPoint point;
    RoundToPoint(point, p);
    return point;
}

// The angle at `vertex` from `a` to `b` in degrees; 0 when it cannot be measured.
double CornerAngle(const CDPoint& a, const CDPoint& vertex, const CDPoint& b) {
    double radians = 0.0;
    if (!GetVertexAngle(radians, a, vertex, b, false)) {
        ResetError();
        return 0.0;
    }
    return radians * kDegreesPerRadian;
}

bool IsFitted(const CTraceDirection& element) {
    return element.elementKind == kElementLine || element.elementKind == kElementArc;
}

// The two points of a side's element: at the cut, and farther along the edge.
CDPoint ElementFirst(const EndEraseSide& side) {
    return side.element.elementKind == kElementArc ? side.element.fit.arcEnd
                                                   : side.element.fit.lineEnd;
}
CDPoint ElementSecond(const EndEraseSide& side) {
    return side.element.elementKind == kElementArc ? side.element.fit.arcStart
                                                   : side.element.fit.lineStart;
}

// The dots of a segment, 4-connected and clipped, into the junction pixels.
class CJunctionSegmentWalker : public CLineConvToDot {
public:
    bool OnDot(int x, int y) override { return AppendErasePoint(g_ErasePixels, {x, y}); }
};

// The walk on past a segment's end over ink, up to the first background dot. It stops before
// that dot and after kSealDots dots at most.
class CSealWalker : public CLineConvToDot {
public:
    CSealWalker(CRasterAccess& access, CPoint from) : m_access(access), m_from(from) {}

    bool OnDot(int x, int y) override {
        if (x == m_from.x && y == m_from.y) return true;
        if (!m_access.TestPixel(x, y)) {
            bStop = true;
            return !IsErrorPending();
        }
        return AppendErasePoint(g_ErasePixels, {x, y});
    }

private:
    CRasterAccess& m_access;
    CPoint m_from;
};

// A segment that ends on an ink pixel of the line's edge whose background lies only diagonally
// beyond it leaves the ink on its two sides touching diagonally round its end, and an 8-connected
// fill passes there. So such an end is carried on in the segment's direction until the walk meets
// the background 4-connectedly. An end with background beside it is sealed already, and an end
// inside the ink (no background round it) stays as it is.
constexpr int kSealDots = 3;

bool HasBackgroundBeside(CRasterAccess& access, CPoint p) {
    return !access.TestPixel(p.x - 1, p.y) || !access.TestPixel(p.x + 1, p.y) ||
           !access.TestPixel(p.x, p.y - 1) || !access.TestPixel(p.x, p.y + 1);
}

bool SealSegmentEnd(CRasterAccess& access, CPoint end, CPoint towards, const RECT& clip) {
    if (!access.TestPixel(end.x, end.y) || HasBackgroundBeside(access, end) ||
        access.CountNeighborPixels(end.x, end.y, false) == 0)
        return !IsErrorPending();
    const double dx = end.x - towards.x;
    const double dy = end.y - towards.y;
    const double length = std::hypot(dx, dy);
    if (length <= 0) return true;
    CPoint beyond;
    RoundToPoint(beyond, CDPoint(end.x + dx / length * kSealDots, end.y + dy / length * kSealDots));
    CSealWalker walker(access, end);
    walker.SetEightConnect(false);
    walker.SetClipRect(clip.left, clip.top, clip.right, clip.bottom);
    walker.SetPoints(end.x, end.y, beyond.x, beyond.y);
    return walker.ConvToDot(1);
}

bool IsEndPixel(const EndEraseContext& context, CPoint p) {
    for (int i = context.firstPixel; i >= 0 && i <= context.lastPixel; ++i)
        if (g_ErasePixels[i] == p) return true;
    return false;
}

}  // namespace

// ---- Intersections of elements -----------------------------------------------------------------

// The crossing of two elements; of two crossings the one nearer the reference's end point, or
// with the smaller sum of distances to both end points.
bool IntersectElements(const CTraceDirection& a, CDPoint* crossing, const CTraceDirection& b,
                       const CTraceDirection* reference) {
    if (!IsFitted(a) || !IsFitted(b)) return ReportError(kTextCannotCompute);
    bool found = false;
    CDPoint first;
    CDPoint second;
    bool two = true;
    if (a.elementKind == kElementLine && b.elementKind == kElementLine) {
        two = false;
        found = a.fit.line.GetIntersectionXY(first, b.fit.line);
        if (!found) ResetError();
    } else if (a.elementKind == kElementArc && b.elementKind == kElementArc) {
        a.fit.arc.IntersectArc(found, first, second, b.fit.arc);
    } else {
        const CArc& arc = a.elementKind == kElementArc ? a.fit.arc : b.fit.arc;
        const CStraightLine& line = a.elementKind == kElementLine ? a.fit.line : b.fit.line;
        arc.IntersectLine(found, first, second, line);
    }
    if (!found) return ReportError(kTextCannotCompute);
    if (!two) {
        *crossing = first;
        return true;
    }
    const bool arcs = a.elementKind == kElementArc && b.elementKind == kElementArc;
    double toFirst = 0.0;
    double toSecond = 0.0;
    CDPoint endA;
    CDPoint endB;
    GetElementEndPoint(&endA, a);
    GetElementEndPoint(&endB, b);
    if (reference) {
        CDPoint end;
        GetElementEndPoint(&end, *reference);
        toFirst = GetPointDistance(first, end);
        toSecond = GetPointDistance(second, end);
    } else {
        toFirst = GetPointDistance(first, endA) + GetPointDistance(first, endB);
        toSecond = GetPointDistance(second, endA) + GetPointDistance(second, endB);
    }
    // Ties: the first for two arcs, the second otherwise.
    const bool takeFirst = arcs ? toFirst <= toSecond : toFirst < toSecond;
    *crossing = takeFirst ? first : second;
    return true;
}

// Drops the side whose edge meets the line's element farther from the line's end.
bool DropFartherSide(bool* rerun, EndEraseContext& context) {
    *rerun = false;
    CDPoint end;
    GetElementEndPoint(&end, context.element);
    CDPoint xA;
    CDPoint xB;
    const bool hasA = IntersectElements(context.element, &xA, context.sides[0].element,
                                        &context.sides[0].element);
    if (!hasA) ResetError();
    const bool hasB = IntersectElements(context.element, &xB, context.sides[1].element,
                                        &context.sides[1].element);
    if (!hasB) ResetError();
    int dropped = 0;
    if (!hasA && !hasB) {
        dropped = 0;
    } else if (!hasA) {
        dropped = 0;
        *rerun = true;
    } else if (!hasB) {
        dropped = 1;
        *rerun = true;
    } else {
        dropped = GetPointDistance(xB, end) <= GetPointDistance(xA, end) ? 0 : 1;
        *rerun = true;
    }
    EndEraseSide& side = context.sides[dropped];
    side.cut = 0;
    side.element.elementKind = kElementNone;
    return true;
}

namespace {

// Across the gap between the two edges, by their points nearest the middle m; from and to are
// where the chain leaves side A and side B. Edges too far apart there drop a side instead.
bool CloseAcrossMiddle(bool& added, bool& rerun, CRasterEngine& engine, EndEraseContext& context,
                       const CDPoint& m, CPoint from, CPoint to) {
    const EndEraseSide& a = context.sides[0];
    const EndEraseSide& b = context.sides[1];
    CDPoint nA;
    CDPoint nB;
    if (!GetElementFigure(a.element).GetNearestPoint(nA, m) ||
        !GetElementFigure(b.element).GetNearestPoint(nB, m)) {
        ResetError();
        return true;
    }
    if (GetPointDistance(nA, nB) > kNearPointsApart) return DropFartherSide(&rerun, context);
    added = true;
    return engine.AddJunctionSegment(from, Round(nA)) &&
           engine.AddJunctionSegment(Round(nA), Round(nB)) &&
           engine.AddJunctionSegment(to, Round(nB));
}

// Both sides run into straight edges.
bool CloseBetweenStraightEdges(bool& added, bool& rerun, CRasterEngine& engine,
                               EndEraseContext& context) {
    const EndEraseSide& a = context.sides[0];
    const EndEraseSide& b = context.sides[1];
    const CDPoint a1 = ElementFirst(a);
    const CDPoint a2 = ElementSecond(a);
    const CDPoint b1 = ElementFirst(b);
    const CDPoint b2 = ElementSecond(b);
    CDPoint x;
    if (IntersectElements(a.element, &x, b.element, nullptr)) {
        const double angleA =
            GetPointDistance(x, a1) >= kLeastCornerDistance ? CornerAngle(a2, a1, x) : 0.0;
        const double angleB =
            GetPointDistance(x, b1) >= kLeastCornerDistance ? CornerAngle(b2, b1, x) : 0.0;
        if (std::max(angleA, angleB) < kStraightCorner) {
            added = true;
            return engine.AddJunctionSegment(a.sidePoint, b.sidePoint);
        }
        if (std::min(angleA, angleB) > kBehindCorners) {
            // The edges meet behind both cut corners, inside the junction.
            added = true;
            return engine.AddJunctionSegment(Round(x), a.cutPoint) &&
                   engine.AddJunctionSegment(Round(x), b.cutPoint);
        }
    } else {
        ResetError();
    }
    double dB = 0.0;
    double dA = 0.0;
    const bool measured = GetElementFigure(a.element).GetNearestPointDistance(dB, b1) &&
                          GetElementFigure(b.element).GetNearestPointDistance(dA, a1);
    if (!measured) ResetError();
    if ((measured && dB < kOnLine && dA < kOnLine) ||
        (CornerAngle(a2, a1, b1) > kOneStraightEdge &&
         CornerAngle(b2, b1, a1) > kOneStraightEdge)) {
        // The two edges are one straight edge.
        added = true;
        return engine.AddJunctionSegment(a.cutPoint, b.cutPoint);
    }
    return CloseAcrossMiddle(added, rerun, engine, context,
                             CDPoint((a1.x + b1.x) / 2, (a1.y + b1.y) / 2), Round(a1), Round(b1));
}

// The tangent of an element at p: the line itself, or the perpendicular to an arc's radius.
bool GetElementTangent(CStraightLine& tangent, const CTraceDirection& element, const CDPoint& p) {
    if (element.elementKind != kElementArc) {
        tangent = element.fit.line;
        return true;
    }
    const CDPoint& c = element.fit.arc.centre;
    return tangent.SetFromTwoPoints(p, CDPoint(p.x - (p.y - c.y), p.y + (p.x - c.x)));
}

// 180 degrees less the angle between two lines; 180 when it cannot be measured (parallels).
double GetTurnBetween(const CStraightLine& first, const CStraightLine& second) {
    double radians = 0.0;
    if (!first.GetAngleTo(radians, second)) {
        ResetError();
        return 180.0;
    }
    return 180.0 - radians * kDegreesPerRadian;
}

// The arc that touches `tangent` at p and runs through q, and its point halfway between them.
bool GetTangentArcMiddle(CDPoint* middle, const CStraightLine& tangent, const CDPoint& p,
                         const CDPoint& q, CArc* arc) {
    CDPoint inner;
    if (!arc->SetTangentToLine(inner, tangent, p, q)) return false;
    const CDPoint m((p.x + q.x) / 2, (p.y + q.y) / 2);
    const double d = GetPointDistance(arc->centre, m);
    if (d <= 0) return false;
    *middle = CDPoint(arc->centre.x + (m.x - arc->centre.x) / d * arc->radius,
                      arc->centre.y + (m.y - arc->centre.y) / d * arc->radius);
    return true;
}

// The crossing of the two sides' figures with the smaller sum of distances to the cut points.
bool IntersectNearCuts(CDPoint* x, const EndEraseSide& a, const EndEraseSide& b) {
    bool found = false;
    CDPoint first;
    CDPoint second;
    if (a.element.elementKind == kElementArc && b.element.elementKind == kElementArc) {
        a.element.fit.arc.IntersectArc(found, first, second, b.element.fit.arc);
    } else {
        const EndEraseSide& arcSide = a.element.elementKind == kElementArc ? a : b;
        const EndEraseSide& lineSide = a.element.elementKind == kElementArc ? b : a;
        arcSide.element.fit.arc.IntersectLine(found, first, second, lineSide.element.fit.line);
    }
    if (!found) return false;
    const CDPoint cA = ToDouble(a.cutPoint);
    const CDPoint cB = ToDouble(b.cutPoint);
    const double toFirst = GetPointDistance(first, cA) + GetPointDistance(first, cB);
    const double toSecond = GetPointDistance(second, cA) + GetPointDistance(second, cB);
    *x = toFirst < toSecond ? first : second;
    return true;
}

// At least one side runs into an arc: the crossing of the two figures, else a tangent arc from
// one cut point to the other, else the way across the middle.
bool CloseBetweenCurvedEdges(bool& added, bool& rerun, CRasterEngine& engine,
                             EndEraseContext& context) {
    const EndEraseSide& a = context.sides[0];
    const EndEraseSide& b = context.sides[1];
    const CDPoint cA = ToDouble(a.cutPoint);
    const CDPoint cB = ToDouble(b.cutPoint);
    const bool arcs = a.element.elementKind == kElementArc && b.element.elementKind == kElementArc;

    CDPoint x;
    if (IntersectNearCuts(&x, a, b)) {
        bool behind = false;
        if (arcs) {
            behind = GetPointDistance(x, cA) >= kLeastCornerDistance &&
                     GetPointDistance(x, cB) >= kLeastCornerDistance &&
                     CornerAngle(cA, x, cB) > kArcsMeetCorner;
        } else {
            // The line's corner as with two lines, the arc's corner by its chord.
            const EndEraseSide& line = a.element.elementKind == kElementLine ? a : b;
            const EndEraseSide& arc = a.element.elementKind == kElementLine ? b : a;
            const auto corner = [&](const EndEraseSide& side) {
                const CDPoint p1 = ElementFirst(side);
                return GetPointDistance(x, p1) >= kLeastCornerDistance
                           ? CornerAngle(ElementSecond(side), p1, x)
                           : 0.0;
            };
            behind = corner(line) > kBehindCorners && corner(arc) > kArcsMeetCorner;
        }
        if (behind) {
            added = true;
            return engine.AddJunctionSegment(Round(x), a.cutPoint) &&
                   engine.AddJunctionSegment(Round(x), b.cutPoint);
        }
    }

    // A tangent arc from the cut point that lies farther from the other side's figure.
    double dA = 0.0;
    double dB = 0.0;
    if (GetElementDistance(&dA, a.element, cB) && GetElementDistance(&dB, b.element, cA)) {
        const bool firstIsA = dB >= dA;
        const EndEraseSide& s1 = firstIsA ? a : b;
        const EndEraseSide& s2 = firstIsA ? b : a;
        const CDPoint c1 = ToDouble(s1.cutPoint);
        const CDPoint c2 = ToDouble(s2.cutPoint);
        if ((firstIsA ? dA : dB) < kNearOtherFigure) {
            CStraightLine tangent1;
            CStraightLine tangent2;
            if (s1.element.elementKind == kElementArc) {
                CArc joint;
                CDPoint middle;
                CStraightLine jointTangent;
                if (GetElementTangent(tangent1, s1.element, c1) &&
                    GetTangentArcMiddle(&middle, tangent1, c1, c2, &joint)) {
                    CTraceDirection jointElement;
                    InitTraceDirection(jointElement);
                    jointElement.elementKind = kElementArc;
                    jointElement.fit.arc = joint;
                    if (GetElementTangent(jointTangent, jointElement, c2) &&
                        GetElementTangent(tangent2, s2.element, c2) &&
                        GetTurnBetween(jointTangent, tangent2) > kSmoothJoint) {
                        added = true;
                        return engine.AddJunctionSegment(s1.cutPoint, Round(middle)) &&
                               engine.AddJunctionSegment(Round(middle), s2.cutPoint);
                    }
                }
                ResetError();
            } else if (GetElementTangent(tangent2, s2.element, c2)) {
                // A line and an arc whose cut point lies next to the line: one straight step when
                // the arc runs on along the line.
                const double corner = std::max(CornerAngle(ElementSecond(s1), c1, c2),
                                               CornerAngle(ElementSecond(s2), c2, c1));
                if (GetTurnBetween(tangent2, s1.element.fit.line) > kSmoothJoint &&
                    corner > kSmoothJoint) {
                    added = true;
                    return engine.AddJunctionSegment(a.cutPoint, b.cutPoint);
                }
            } else {
                ResetError();
            }
        }
    } else {
        ResetError();
    }
    return CloseAcrossMiddle(added, rerun, engine, context,
                             CDPoint((cA.x + cB.x) / 2, (cA.y + cB.y) / 2), a.cutPoint, b.cutPoint);
}

}  // namespace

// ---- The outline --------------------------------------------------------------------------------

bool CRasterEngine::AddJunctionSegment(CPoint a, CPoint b) {
    if (!Guarded([&] {
            g_JunctionSegments.push_back({a, b});
            return true;
        }))
        return false;
    CJunctionSegmentWalker walker;
    walker.SetEightConnect(false);
    const RECT clip = GetClip();
    walker.SetClipRect(clip.left, clip.top, clip.right, clip.bottom);
    walker.SetPoints(a.x, a.y, b.x, b.y);
    return walker.ConvToDot(1) && SealSegmentEnd(*this, a, b, clip) &&
           SealSegmentEnd(*this, b, a, clip);
}

// One side (K) is cut by the edge it runs into, the other (O) is not: K's edge is followed on
// across the line's end until it meets O's edge where that edge stays along the line.
namespace {

// The edge beyond K's cut is an arc that turns too far to be followed across the line's end: the
// pixel of O's edge nearest its circle is joined by an arc that touches K's arc at the cut, unless
// that arc meets O's edge too steeply.
bool CloseAlongCrossingArc(bool& added, CRasterEngine& engine, EndEraseContext& context,
                           const EndEraseSide& k, const EndEraseSide& o) {
    const CArc& circle = k.element.fit.arc;
    int nearest = -1;
    double least = kNearestEdgeOfArc;
    for (int i = 0; i <= o.part1Last && i < o.edge.GetSize(); ++i) {
        const double d =
            std::fabs(GetPointDistance(ToDouble(o.edge[i]), circle.centre) - circle.radius);
        if (d < least) {
            least = d;
            nearest = i;
        }
    }
    if (nearest < 0) return true;
    const CDPoint c = ToDouble(k.cutPoint);
    const CDPoint q = ToDouble(o.edge[nearest]);
    CStraightLine tangent;
    CArc joint;
    CDPoint middle;
    if (!GetElementTangent(tangent, k.element, c) ||
        !GetTangentArcMiddle(&middle, tangent, c, q, &joint)) {
        ResetError();
        return true;
    }
    // The direction of O's edge at q, over a few of its pixels.
    const CPoint before = o.edge[std::max(nearest - kEdgeDirectionPixels, 0)];
    const CPoint after = o.edge[std::min(nearest + kEdgeDirectionPixels, o.part1Last)];
    CTraceDirection jointElement;
    InitTraceDirection(jointElement);
    jointElement.elementKind = kElementArc;
    jointElement.fit.arc = joint;
    CStraightLine edge;
    CStraightLine jointTangent;
    double radians = 0.0;
    if (!edge.SetFromTwoPoints(ToDouble(before), ToDouble(after)) ||
        !GetElementTangent(jointTangent, jointElement, q) ||
        !jointTangent.GetAngleTo(radians, edge)) {
        ResetError();
        return true;
    }
    double degrees = radians * kDegreesPerRadian;
    degrees = std::min(degrees, 180.0 - degrees);
    if (degrees >= kSteepJoint) return true;
    added = true;
    context.reachesPathEnd = true;
    return engine.AddJunctionSegment(k.cutPoint, Round(middle)) &&
           engine.AddJunctionSegment(Round(middle), o.edge[nearest]);
}

}  // namespace

// How far an arc's extension may turn: as in the gap bridging of the trace kinds.
double CRasterEngine::GetArcTurnLimit() const {
    const int kind = m_Para.at_TraceKind;
    return kind == RE_TRACE_KIND_CLOSED_FIGURE || kind == RE_TRACE_KIND_OUTER_CONTOUR ? 60.0
                                                                                      : 120.0;
}

bool CRasterEngine::CloseAlongCrossingEdge(bool& added, EndEraseContext& context,
                                           const EndEraseSide& k, const EndEraseSide& o) {
    int width = 0;
    if (!MeasureWidthAtListPoint(&width, *context.path, -1)) {
        if (!ClearRecoverableError()) return false;
        width = 0;
    }
    const double limit = std::max(kEdgeLimitFactor * width, kLeastEdgeLimit);
    CPoint previous = {INT32_MIN, INT32_MIN};
    for (double d = 0.0; d < kCrossingWalk; d += kReachStep) {
        CDPoint exact;
        CDPoint heading;
        if (!GetExtensionPoint(&exact, &heading, k.element, d, GetArcTurnLimit())) {
            ResetError();
            if (k.element.elementKind != kElementArc) return true;
            return CloseAlongCrossingArc(added, *this, context, k, o);
        }
        const CPoint w = Round(exact);
        if (w == previous) continue;
        previous = w;
        if (TestPixel(w.x, w.y)) continue;
        if (IsErrorPending()) return false;
        // W lies beside O's edge, at its pixel `index`.
        int index = -1;
        for (int i = 0; i <= o.part1Last && index < 0; ++i) {
            if (std::abs(o.edge[i].x - w.x) <= 1 && std::abs(o.edge[i].y - w.y) <= 1) index = i;
        }
        if (index < 0) continue;
        bool alongLine = true;
        for (int i = index; i <= o.part1Last && alongLine; ++i) {
            double distance = 0.0;
            if (!GetElementDistance(&distance, context.element, ToDouble(o.edge[i]))) {
                ResetError();
                alongLine = false;
            } else {
                alongLine = distance <= limit;
            }
        }
        if (!alongLine) continue;
        added = true;
        context.reachesPathEnd = true;
        return AddJunctionSegment(w, k.cutPoint);
    }
    return true;
}

bool CRasterEngine::BuildJunctionOutline(EndEraseContext& context) {
    const int segmentsBefore = static_cast<int>(g_JunctionSegments.size());
    const int pixelsBefore = static_cast<int>(g_ErasePixels.size());
    EndEraseSide& a = context.sides[0];
    EndEraseSide& b = context.sides[1];
    const CPoint sA = a.sidePoint;
    const CPoint sB = b.sidePoint;
    const auto closeSides = [&] { return AddJunctionSegment(sA, sB); };

    bool added = false;
    const auto add = [&](bool ok) {
        added = true;
        return ok;
    };
    if (context.simpleClose) {
        if (!add(closeSides())) return false;
    } else if (a.cut && b.cut && IsFitted(a.element) && IsFitted(b.element)) {
        const bool lines =
            a.element.elementKind == kElementLine && b.element.elementKind == kElementLine;
        bool rerun = false;
        if (!(lines ? CloseBetweenStraightEdges(added, rerun, *this, context)
                    : CloseBetweenCurvedEdges(added, rerun, *this, context)))
            return false;
        // A side was dropped before anything was added: the outline starts again.
        if (rerun) return BuildJunctionOutline(context);
    } else if ((a.cut && IsFitted(a.element) && !b.cut) ||
               (b.cut && IsFitted(b.element) && !a.cut)) {
        if (!CloseAlongCrossingEdge(added, context, a.cut ? a : b, a.cut ? b : a)) return false;
    }
    // Every other case, and every failed construction, closes across the line's cross-section.
    if (!added && !closeSides()) return false;

    context.firstSegment = segmentsBefore;
    context.lastSegment = static_cast<int>(g_JunctionSegments.size()) - 1;
    context.firstPixel = pixelsBefore;
    context.lastPixel = static_cast<int>(g_ErasePixels.size()) - 1;
    return FinishEndErase(context);
}

// ---- The end's record ---------------------------------------------------------------------------

bool CRasterEngine::FinishEndErase(EndEraseContext& context) {
    TraceEndEraseInfo& info = context.info;
    InitEndEraseInfo(info);
    const CTraceDirection& element = context.element;
    CDPoint behind;
    CDPoint heading;
    CStraightLine cross;
    if (!GetExtensionPoint(&behind, &heading, element, kBehindEnd, 360.0) ||
        !cross.SetFromTwoPoints(ToDouble(context.sides[0].sidePoint),
                                ToDouble(context.sides[1].sidePoint))) {
        ResetError();
        return true;
    }
    CDPoint end;
    GetElementEndPoint(&end, element);

    // How far the segments reach along the line, on the body's side and on the junction's.
    double eBody = -1.0;
    double eJunction = -1.0;
    for (int s = context.firstSegment; s >= 0 && s <= context.lastSegment; ++s) {
        for (const CPoint z : {g_JunctionSegments[s].a, g_JunctionSegments[s].b}) {
            CDPoint nearest;
            if (!GetElementFigure(element).GetNearestPoint(nearest, ToDouble(z))) {
                ResetError();
                continue;
            }
            double extent = GetPointDistance(nearest, end);
            if (element.elementKind == kElementArc)
                extent = element.fit.arc.GetArcLengthOfChord(extent);
            bool bodySide = false;
            if (!cross.IsSameSide(bodySide, behind, ToDouble(z))) {
                ResetError();
                continue;
            }
            double& tracked = bodySide ? eBody : eJunction;
            tracked = std::max(tracked, extent);
        }
    }

    // Whether the line itself runs on into its junction pixels.
    const double reach = std::max(std::max(eJunction, 0.0) * kReachFactor, kLeastReach);
    for (double d = 0.0; d < reach; d += kReachStep) {
        CDPoint p;
        if (!GetExtensionPoint(&p, &heading, element, d, 360.0)) {
            ResetError();
            return true;
        }
        if (IsEndPixel(context, Round(p))) {
            info.endAtPath = 1;
            break;
        }
    }

    // The first of the last points of the path that lies among the junction pixels.
    const CPointList& path = *context.path;
    int k = RoundToInt(std::max(eBody, 0.0) * kReachFactor) + context.skip + 1;
    k = std::max(k, context.skip + kLeastCutSearch);
    if (context.requestedCount > 0) k = std::min(k, context.requestedCount);
    k = std::min(k, path.GetSize());
    info.cutPoint = {-1, -1};
    for (int i = path.GetSize() - std::max(k, 0); i < path.GetSize(); ++i) {
        if (IsEndPixel(context, path[i])) {
            info.cut = 1;
            info.cutPoint = path[i];
            break;
        }
    }
    if (context.reachesPathEnd) info.endAtPath = 1;
    info.valid = 1;
    info.simpleClose = 0;
    info.firstPixel = context.firstPixel;
    info.lastPixel = context.lastPixel;
    return true;
}

}  // namespace qmtrace
