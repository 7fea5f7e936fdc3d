// What the erase stage will need of a traced segment, recorded as soon as the segment is
// complete: its erase range (the junction pixels of its two ends, the part of the path that is its
// own and a point in its middle) and a polygon over its body between the cross-sections of its
// two ends, a band for a straight line and a curved band for an arc.
#include "rasterengine/erase/EraseRanges.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "foundation/ErrorRecord.h"
#include "foundation/geometry/Arc.h"
#include "foundation/geometry/StraightLine.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/erase/EraseLists.h"

namespace qmtrace {
namespace {

// The band reaches this far beyond the cross-sections, on every side.
constexpr double kBandMargin = 5.0;
// Below this the two side points of an arc's chord are taken as this far from the middle.
constexpr double kLeastSquaredHeight = 0.25;
constexpr double kLeastHeight = 0.5;
constexpr double kFullTurnRadians = 6.283185307179586;
constexpr char kTextCannotCompute[] = "計算できません。";

CDPoint ToDouble(CPoint p) {
    return CDPoint(p.x, p.y);
}

double PolygonArea(const CDPoint (&p)[4]) {
    double sum = 0.0;
    for (int i = 0; i < 4; ++i) {
        const CDPoint& a = p[i];
        const CDPoint& b = p[(i + 1) % 4];
        sum += a.x * b.y - b.x * a.y;
    }
    return std::fabs(sum) / 2.0;
}

// The segment from `from` to `to`, lengthened at both ends.
bool Lengthen(CStraightLine& out, const CDPoint& from, const CDPoint& to) {
    CStraightLine segment;
    return segment.SetFromTwoPoints(from, to) &&
           out.SetExtendedSegment(segment, kBandMargin, kBandMargin);
}

// An arc whose drawing appends its dots to the polygon points.
class CPolygonArc : public CArc {
public:
    bool OnDrawLine(double x1, double y1, double x2, double y2) override {
        return Add(x1, y1) && Add(x2, y2);
    }
    bool OnDrawPoint(double x, double y) override { return Add(x, y); }

private:
    static bool Add(double x, double y) {
        CPoint point;
        RoundToPoint(point, x, y);
        return AddPolygonPoint(point);
    }
};

// Enough steps a turn for a dot to every pixel of the arc.
int StepsPerTurn(double radius) {
    return static_cast<int>(std::ceil(kFullTurnRadians * std::max(radius, 1.0)));
}

}  // namespace

// ---- The erase range --------------------------------------------------------------------------

bool CRasterEngine::FillEraseRange(RASTER_TRACE_ERASE_RANGE& range, const TraceEndEraseInfo& endA,
                                   int firstIndex, const TraceEndEraseInfo& endB, int lastIndex,
                                   const CTracePointList& path) {
    InitTraceEraseRange(range);
    if (!IsEraseLinesRequested() || !endA.valid || !endB.valid) return true;
    if (path.GetSize() == 0) return true;
    firstIndex = std::clamp(firstIndex, 0, path.GetSize() - 1);
    lastIndex = std::clamp(lastIndex, 0, path.GetSize() - 1);

    int first = -1;
    if (endA.freeEnd) {
        first = firstIndex;
    } else if (endA.cut) {
        // The line's own part begins after its cut into the junction.
        for (int i = firstIndex; i <= lastIndex && first < 0; ++i) {
            if (path[i] == endA.cutPoint) first = i + 1;
        }
    } else if (endA.endAtPath) {
        first = firstIndex;
    }
    int last = -1;
    if (endB.freeEnd) {
        last = lastIndex;
    } else if (endB.cut) {
        for (int i = lastIndex; i >= firstIndex && last < 0; --i) {
            if (path[i] == endB.cutPoint) last = i - 1;
        }
    } else if (endB.endAtPath) {
        last = lastIndex;
    }
    if (first < 0 || last < 0 || first > last) return true;

    range.used = 1;
    range.firstA = endA.firstPixel;
    range.lastA = endA.lastPixel;
    range.firstB = endB.firstPixel;
    range.lastB = endB.lastPixel;
    range.testPoint = path[(first + last) / 2];
    range.ownFirst = first;
    range.ownLast = last;
    range.widthFactor = path.width;
    return true;
}

// ---- The line polygons ------------------------------------------------------------------------

namespace {

// The side points of two ends in outline order A1, A2, B1, B2, so that the sides of the band run
// A2 - B1 and A1 - B2: of the two orders of end B, the one that does not cross itself has the
// larger area.
std::array<CDPoint, 4> BandOutline(const TraceEndEraseInfo& endA, const TraceEndEraseInfo& endB) {
    const CDPoint a1 = ToDouble(endA.sideA);
    const CDPoint a2 = ToDouble(endA.sideB);
    const CDPoint b1 = ToDouble(endB.sideA);
    const CDPoint b2 = ToDouble(endB.sideB);
    const CDPoint straight[4] = {a1, a2, b1, b2};
    const CDPoint swapped[4] = {a1, a2, b2, b1};
    if (PolygonArea(swapped) > PolygonArea(straight)) return {a1, a2, b2, b1};
    return {a1, a2, b1, b2};
}

}  // namespace

// Fails, with the error cleared, on a degenerate edge.
bool CRasterEngine::GetBandQuadrilateral(CPoint (&corners)[4], const TraceEndEraseInfo& endA,
                                         const TraceEndEraseInfo& endB) {
    const auto [a1, a2, b1, b2] = BandOutline(endA, endB);
    CStraightLine sideFromA1;
    CStraightLine sideFromA2;
    CStraightLine endAtA;
    CStraightLine endAtB;
    const bool built = Lengthen(sideFromA1, a1, b2) && Lengthen(sideFromA2, a2, b1) &&
                       Lengthen(endAtA, sideFromA1.pt1, sideFromA2.pt1) &&
                       Lengthen(endAtB, sideFromA2.pt2, sideFromA1.pt2);
    if (!built) {
        ResetError();
        return false;
    }
    RoundToPoint(corners[0], endAtA.pt1);
    RoundToPoint(corners[1], endAtA.pt2);
    RoundToPoint(corners[2], endAtB.pt1);
    RoundToPoint(corners[3], endAtB.pt2);
    return true;
}

bool CRasterEngine::BuildLinePolygon(RASTER_TRACE_LINE_POLYGON& polygon,
                                     const TraceEndEraseInfo& endA, const TraceEndEraseInfo& endB) {
    if (!IsEraseLinesRequested() || !endA.valid || !endB.valid) return true;
    CPoint corners[4];
    if (!GetBandQuadrilateral(corners, endA, endB)) return true;
    StartNewPolygon();
    const int first = GetPolygonPointCount();
    for (const CPoint corner : {corners[0], corners[1], corners[2], corners[3], corners[0]}) {
        if (!AddPolygonPoint(corner)) return false;
    }
    polygon.used = 1;
    polygon.first = first;
    polygon.last = GetPolygonPointCount() - 1;
    return true;
}

bool GetSideArc(CArc& arc, const CDPoint& p, const CDPoint& q, const CArc& element) {
    const double r = element.radius;
    const CDPoint m((p.x + q.x) / 2, (p.y + q.y) / 2);
    const double halfChord = GetPointDistance(m, p);
    if (halfChord == 0) return ReportError(kTextCannotCompute);
    const double squared = r * r - halfChord * halfChord;
    const double h = squared < kLeastSquaredHeight ? kLeastHeight : std::sqrt(squared);
    // The unit normal of the chord.
    const double nx = -(q.y - p.y) / (2 * halfChord);
    const double ny = (q.x - p.x) / (2 * halfChord);
    const CDPoint c1(m.x + h * nx, m.y + h * ny);
    const CDPoint c2(m.x - h * nx, m.y - h * ny);
    const CDPoint& c =
        GetPointDistance(c1, element.centre) <= GetPointDistance(c2, element.centre) ? c1 : c2;
    const double toMiddle = GetPointDistance(c, m);
    const double radius = GetPointDistance(c, p);
    const CDPoint through(c.x + (m.x - c.x) / toMiddle * radius,
                          c.y + (m.y - c.y) / toMiddle * radius);
    return arc.SetThreePoints(p, q, through) || ReportError(kTextCannotCompute);
}

bool CRasterEngine::BuildArcLinePolygon(RASTER_TRACE_LINE_POLYGON& polygon,
                                        const TraceEndEraseInfo& endA,
                                        const TraceEndEraseInfo& endB, const CArc& element) {
    if (!IsEraseLinesRequested() || !endA.valid || !endB.valid) return true;
    CPoint corners[4];
    if (!GetBandQuadrilateral(corners, endA, endB)) return true;
    // The outline tells which side point of end B lies on A1's side.
    const auto [a1, a2, b1, b2] = BandOutline(endA, endB);
    CPolygonArc sideFromA1;
    CPolygonArc sideFromA2;
    if (!GetSideArc(sideFromA1, a1, b2, element) || !GetSideArc(sideFromA2, b1, a2, element)) {
        ResetError();
        return true;
    }
    StartNewPolygon();
    const int first = GetPolygonPointCount();
    // Out along one side, back along the other, and closed at the start.
    if (!sideFromA1.Draw(StepsPerTurn(sideFromA1.radius)) ||
        !sideFromA2.Draw(StepsPerTurn(sideFromA2.radius)))
        return false;
    if (GetPolygonPointCount() <= first) return true;
    if (!AddPolygonPoint(g_ErasePolygonPoints[first])) return false;
    polygon.used = 1;
    polygon.first = first;
    polygon.last = GetPolygonPointCount() - 1;
    return true;
}

}  // namespace qmtrace
