// What a notch is and how one pass finds them: every vertex is classified as the possible start
// of a candidate, then each run of candidates is searched for a notch that passes every size and
// angle limit of the pass; a notch found is described by a result line and offered for veto.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/ErrorRecord.h"
#include "foundation/MemoryBlock.h"
#include "foundation/Numeric.h"
#include "foundation/geometry/PointList.h"
#include "vectorizer/postprocess/EraseNotch.h"

namespace qmtrace {

namespace {

constexpr double kNoDistance = 1e20;
constexpr double kHeightStep = 0.01;    // a candidate higher by more than this replaces the best
constexpr double kLeastWidth = 0.5;     // narrower notches skip the width and aspect tests
constexpr double kTrimWalk = 5.0;       // walked outward from a range end for the trim test
constexpr double kTrimDistance = 2.5;   // a trimmed vertex lies this far from the outline
constexpr double kSidePointWalk = 5.0;  // walked outward from a foot for the side points
constexpr double kMaxCosine = 0.9999999999;
constexpr double kTinySum = 1e-20;

double DistanceToLine(const CDPoint& p, const CDPoint& a, const CDPoint& b) {
    CStraightLine line;
    double d = 0;
    if (!line.SetFromTwoPoints(a, b) || !line.GetDistance(d, p)) {
        ResetError();
        return 0;
    }
    return d;
}

double DistanceToSegment(const CDPoint& p, const CDPoint& a, const CDPoint& b) {
    CStraightLine line;
    double d = 0;
    if (!line.SetFromTwoPoints(a, b) || !line.GetSegmentDistance(d, p)) {
        ResetError();
        return GetPointDistance(p, a);
    }
    return d;
}

// The angle at `vertex` between the rays to p1 and p2, degrees; 180 when it cannot be taken.
double AngleAt(const CDPoint& vertex, const CDPoint& p1, const CDPoint& p2) {
    double cosine = 0;
    if (!GetAngleCos(cosine, p1, vertex, p2)) {
        ResetError();
        return 180.0;
    }
    return std::acos(std::clamp(cosine, -kMaxCosine, kMaxCosine)) * kDegreesPerRadian;
}

double VectorAngle(const CDPoint& a, const CDPoint& b, const CDPoint& c, const CDPoint& d) {
    double degrees = 0;
    if (!GetVectorAngle(degrees, a, b, c, d)) {
        ResetError();
        return 0;
    }
    return degrees;
}

}  // namespace

CDPoint CEraseNotch::PointAlongPolyline(int start, double length, int direction) {
    m_nWalked = 0;
    int j = start;
    double remaining = length;
    CDPoint current = P(j);
    for (int steps = 0; steps < m_n; ++steps) {
        const int next = j + direction;
        if (!m_bClosed && (next < 0 || next > m_n - 1)) return current;
        const CDPoint to = P(next);
        const double edge = GetPointDistance(current, to);
        ++m_nWalked;
        if (edge >= remaining) {
            if (edge <= 0) return current;
            const double t = remaining / edge;
            return CDPoint(current.x + (to.x - current.x) * t, current.y + (to.y - current.y) * t);
        }
        remaining -= edge;
        current = to;
        j = next;
    }
    return current;
}

// The window of vertex i: the following vertices within reach, cut back to the largest width.
// 0 when there is no window of at least two.
int CEraseNotch::CandidateWindow(int i) {
    const double maxWidth = m_each.de_dMaxWidth;
    const double maxHeight = m_each.de_dMaxHeight;
    const double overhangWidth = maxWidth + (m_each.de_bAllowOverhang ? m_each.de_dMaxOverhang : 0);
    const double radius = std::sqrt(maxHeight * maxHeight + overhangWidth * overhangWidth);
    const CDPoint start = P(i);
    int k = 0;
    for (int j = i + 1;; ++j) {
        if (!m_bClosed && j >= m_n - 1) break;
        if (GetPointDistance(start, P(j)) > radius) break;
        if (++k >= m_n) return 0;
    }
    while (k >= 2 && GetPointDistance(start, P(i + k)) >= maxWidth) --k;
    return k >= 2 ? k : 0;
}

// The outline beyond the candidate's ends: false when it turns too sharply or steps too far;
// otherwise whether its two directions meet in a corner behind both ends.
bool CEraseNotch::CandidateSurroundings(const CDPoint& start, const CDPoint& end,
                                        const CDPoint& before, const CDPoint& after, bool& corner,
                                        CDPoint& cornerPoint) {
    corner = false;
    if (IsSamePoint(before, start) || IsSamePoint(after, end)) return true;  // an open end
    if (VectorAngle(start, before, end, after) < m_each.de_dCornerAngle) return false;
    bool behind = false;
    if (!IntersectSegments(behind, cornerPoint, start, before, end, after)) {
        ResetError();
        return true;
    }
    if (behind) {
        corner = true;
        return true;
    }
    const double step =
        std::min(DistanceToLine(end, start, before), DistanceToLine(start, end, after));
    return step <= m_each.de_dRiseStep;
}

bool CEraseNotch::ClassifyVertex(int i) {
    RASTER_DELETE_NOTCH_POINT& vertex = m_work[WrapIndex(i)];
    vertex.dp_nWindow = -1;
    vertex.dp_dHeight = 0;
    vertex.dp_dHeight2 = 0;

    const int k = CandidateWindow(i);
    if (k == 0) return true;
    const CDPoint start = P(i);
    const CDPoint end = P(i + k);
    if (IsSamePoint(start, end)) return true;
    const CDPoint before = PointAlongPolyline(i, m_each.de_dReferenceLength, -1);
    const CDPoint after = PointAlongPolyline(i + k, m_each.de_dReferenceLength, 1);
    bool corner = false;
    CDPoint cornerPoint;
    if (!CandidateSurroundings(start, end, before, after, corner, cornerPoint)) return true;

    // The heights on either side of the chord, from the base: the chord, or with a corner the
    // triangle it closes, whose inside is left out.
    double positive = -1;
    double other = -1;
    int positiveVertex = -1;
    int otherVertex = -1;
    for (int j = i + 1; j <= i + k; ++j) {
        const CDPoint p = P(j);
        if (corner) {
            const double s1 = GetSignedArea2(start, end, p);
            const double s2 = GetSignedArea2(end, cornerPoint, p);
            const double s3 = GetSignedArea2(cornerPoint, start, p);
            if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 < 0 && s2 < 0 && s3 < 0)) continue;
        }
        auto distance = [&](const CDPoint& a, const CDPoint& b) {
            return m_each.de_bAllowOverhang ? DistanceToSegment(p, a, b) : DistanceToLine(p, a, b);
        };
        double d = std::min(kNoDistance, distance(start, end));
        if (corner) d = std::min({d, distance(end, cornerPoint), distance(cornerPoint, start)});
        int side = 0;
        if (!GetSideOfPoint(side, p, start, end)) ResetError();
        if (side == 1) {
            if (d > positive) {
                positive = d;
                positiveVertex = j;
            }
        } else if (d > other) {
            other = d;
            otherVertex = j;
        }
    }
    const bool positiveWins = positive > other;
    const int apex = positiveWins ? positiveVertex : otherVertex;
    if (apex < 0) return true;

    // A candidate's apex lies beyond the outline on both sides.
    int s1 = 0;
    int s2 = 0;
    if (!GetSideOfPoint(s1, P(apex), start, before) || !GetSideOfPoint(s2, P(apex), end, after)) {
        ResetError();
        return true;
    }
    if ((s1 == 1 && s2 == -1) || (s1 == -1 && s2 == 1)) {
        vertex.dp_nWindow = k;
        vertex.dp_dHeight = positiveWins ? positive : other;
        vertex.dp_dHeight2 = std::max(positiveWins ? other : positive, 0.0);
    }
    return true;
}

double CEraseNotch::SearchRise(int v, int direction, int window, int apex, double threshold,
                               bool withFoot, int& foot, int& rangeEnd, bool& found) {
    found = false;
    const CDPoint base = P(v);
    const CDPoint outward = PointAlongPolyline(v, m_each.de_dReferenceLength, -direction);
    const CDPoint apexPoint = P(apex);
    double smallest = 180.0;
    for (int t = 0; t < window; ++t) {
        const int q = v + t * direction;
        const CDPoint qp = P(q);
        if (IsSamePoint(qp, apexPoint)) break;
        const CDPoint ahead = PointAlongPolyline(q, m_each.de_dRiseProbeLength, direction);
        const double alpha = VectorAngle(base, outward, qp, ahead);
        smallest = std::min(smallest, alpha);
        if (withFoot && alpha < 180.0 - threshold) {
            foot = q;
            rangeEnd = v;
            double sum = 0;
            for (int back = q; back != v; back -= direction) {
                sum += GetPointDistance(P(back), P(back - direction));
                if (sum > m_each.de_dRiseSpanLength) {
                    rangeEnd = back - direction;
                    break;
                }
            }
            found = true;
            return smallest;
        }
    }
    return smallest;
}

bool CEraseNotch::GetRiseAngle(int v, int direction, int window, int apex, double& angle, int& foot,
                               int& rangeEnd) {
    bool found = false;
    angle = 180.0 - SearchRise(v, direction, window, apex, 0, false, foot, rangeEnd, found);
    foot = rangeEnd = v;
    if (angle < m_each.de_dMinRiseAngle) return false;
    double threshold = m_each.de_dMinRiseAngle;
    if (m_each.de_bAutoRiseAngle) {
        threshold = std::max(angle * m_each.de_dAutoRiseRatio, m_each.de_dMinRiseAngle);
    }
    SearchRise(v, direction, window, apex, threshold, true, foot, rangeEnd, found);
    return found;
}

// From the range end `end`, walking into the range: the vertex that bends most sharply away from
// the outline beyond the end, as a count of vertices.
bool CEraseNotch::CountSideTrim(int end, int direction, int rangeEdges, int apex, int& count) {
    count = 0;
    const CDPoint e = P(end);
    const CDPoint f = PointAlongPolyline(end, kTrimWalk, -direction);
    const int walked = m_nWalked;
    // Where the walk cannot leave the end (a repeated vertex at an open end) nothing is trimmed;
    // only a failed allocation fails the search.
    if (IsSamePoint(e, f)) return true;
    CStraightLine outline;
    if (!outline.SetFromTwoPoints(e, f)) return false;
    int apexSide = 0;
    if (!GetSideOfPoint(apexSide, P(apex), e, f)) return false;
    double best = 200.0;
    for (int k = 1; k <= rangeEdges - walked; ++k) {
        const CDPoint q = P(end + k * direction);
        const double alpha = AngleAt(e, q, f);
        if (alpha >= best) continue;
        double distance = 0;
        if (!outline.GetDistance(distance, q)) return false;
        int side = 0;
        if (!GetSideOfPoint(side, q, e, f)) return false;
        if (distance >= kTrimDistance && side == apexSide) {
            best = alpha;
            count = k;
        }
    }
    return true;
}

// What the search has found out about the notch at one index.
struct CEraseNotch::NotchFrame {
    int b = -1;    // the highest candidate of the run
    int k = 0;     // its window
    int apex = 0;  // the vertex farthest from its chord
    int s = 0;     // the range
    int e = 0;
    int r0 = 0;  // the feet
    int r1 = 0;
    int riseStart = 0;  // the range ends of the rise analysis
    int riseEnd = 0;
    int heightVertex = -1;
    double width = 0;
    double height = 0;
    bool corner = false;
    CDPoint cornerPoint;
    CDPoint outStart;  // the outline beyond the range's ends
    CDPoint outEnd;
};

bool CEraseNotch::FindHighestCandidate(int i, NotchFrame& f) {
    // A run of candidates is searched from its first vertex only.
    if ((m_bClosed || i != 0) && m_work[WrapIndex(i - 1)].dp_nWindow >= 0) return false;
    double bestHeight = -1.01;
    for (int j = i; j < i + m_n; ++j) {
        if (!m_bClosed && j > m_n - 1) break;
        const RASTER_DELETE_NOTCH_POINT& v = m_work[WrapIndex(j)];
        if (v.dp_nWindow < 0) break;
        if (v.dp_dHeight > bestHeight + kHeightStep) {
            bestHeight = v.dp_dHeight;
            f.b = j;
        }
    }
    if (f.b < 0 || bestHeight < m_each.de_dMinHeight) return false;
    f.k = m_work[WrapIndex(f.b)].dp_nWindow;
    f.apex = f.b + 1;
    double farthest = -1;
    for (int j = f.b + 1; j <= f.b + f.k - 1; ++j) {
        const double d = DistanceToLine(P(j), P(f.b), P(f.b + f.k));
        if (d > farthest) {
            farthest = d;
            f.apex = j;
        }
    }
    return true;
}

bool CEraseNotch::MeasureRises(NotchFrame& f) {
    double a0 = 0;
    double a1 = 0;
    if (!GetRiseAngle(f.b, 1, f.k, f.apex, a0, f.r0, f.s)) return false;
    if (!GetRiseAngle(f.b + f.k, -1, f.k, f.apex, a1, f.r1, f.e)) return false;
    if (a0 + a1 < m_each.de_dMinRiseAngleSum) return false;

    f.width = GetPointDistance(P(f.r0), P(f.r1));
    for (int j = f.s + 1; j <= f.e - 1; ++j) {
        const double d = DistanceToLine(P(j), P(f.s), P(f.e));
        if (d > f.height) {
            f.height = d;
            f.heightVertex = j;
        }
    }
    // Feet that nearly meet leave width and aspect open.
    if (f.width >= kLeastWidth) {
        if (f.width < m_each.de_dMinWidth) return false;
        if (f.height >= kLeastWidth) {
            const double aspect = f.height / f.width;
            if (aspect < m_each.de_dMinAspect || aspect > m_each.de_dMaxAspect) return false;
        }
    }
    f.riseStart = f.s;
    f.riseEnd = f.e;
    if (f.e - f.s < 2) {
        f.s = f.b;
        f.e = f.b + f.k;
    }
    return true;
}

bool CEraseNotch::IsTrimmedAway(const NotchFrame& f, bool& trimmed) {
    const int edges = f.e - f.s;
    int fromStart = 0;
    int fromEnd = 0;
    if (!CountSideTrim(f.s, 1, edges, f.apex, fromStart) ||
        !CountSideTrim(f.e, -1, edges, f.apex, fromEnd)) {
        return false;
    }
    trimmed = fromStart + fromEnd > edges;
    return true;
}

void CEraseNotch::FindCorner(NotchFrame& f) {
    f.outStart = PointAlongPolyline(f.s, m_each.de_dReferenceLength, -1);
    f.outEnd = PointAlongPolyline(f.e, m_each.de_dReferenceLength, 1);
    if (!IntersectSegments(f.corner, f.cornerPoint, P(f.s), f.outStart, P(f.e), f.outEnd)) {
        ResetError();
        f.corner = false;
    }
}

void CEraseNotch::DescribeNotch(const NotchFrame& f, DELETE_NOTCH_ITEM& item) {
    RASTER_DELETE_NOTCH_RESULT_LINE& line = item.ni_Line;
    item.ni_nStart = WrapIndex(f.s);
    item.ni_nCount = f.e - f.s;
    item.ni_bCorner = f.corner;
    if (f.corner) item.ni_ptCorner = f.cornerPoint;

    // Area and centre of the notch polygon.
    std::vector<CDPoint> polygon;
    for (int j = f.s; j <= f.e; ++j) polygon.push_back(P(j));
    if (m_each.de_bRestore && f.corner) polygon.push_back(f.cornerPoint);
    polygon.push_back(P(f.s));
    double area2 = 0, sx = 0, sy = 0, wx = 0, wy = 0;
    for (size_t j = 0; j + 1 < polygon.size(); ++j) {
        const CDPoint& p = polygon[j];
        const CDPoint& q = polygon[j + 1];
        area2 += p.x * q.y - p.y * q.x;
        const double dx = std::fabs(q.x - p.x);
        const double dy = std::fabs(q.y - p.y);
        sx += dx * (p.x + q.x) / 2;
        wx += dx;
        sy += dy * (p.y + q.y) / 2;
        wy += dy;
    }
    line.dl_dArea = std::fabs(area2) / 2;
    line.dl_ptCentre.x = std::fabs(wx) < kTinySum ? polygon.back().x : sx / wx;
    line.dl_ptCentre.y = std::fabs(wy) < kTinySum ? polygon.back().y : sy / wy;

    // Side angles: each side's direction against the outline beyond it.
    const CDPoint inStart = PointAlongPolyline(f.s, m_each.de_dSideProbeLength, 1);
    const CDPoint inEnd = PointAlongPolyline(f.e, m_each.de_dSideProbeLength, -1);
    line.dl_dSideAngle0 = VectorAngle(P(f.s), f.outStart, P(f.s), inStart);
    line.dl_dSideAngle1 = VectorAngle(P(f.e), f.outEnd, P(f.e), inEnd);
    const double wider = std::max(line.dl_dSideAngle0, line.dl_dSideAngle1);
    const double narrower = std::min(line.dl_dSideAngle0, line.dl_dSideAngle1);
    line.dl_dMeanAngle = ((180 - wider) + narrower) / 2;

    line.dl_nKind = KindOf(f);
    line.dl_dWidth = f.width;
    line.dl_dHeight = f.height;
    line.dl_dValue = m_work[WrapIndex(f.b)].dp_dHeight2;
    line.dl_ptCorner.x = f.corner ? f.cornerPoint.x : kUnsetCoordinate;
    line.dl_ptCorner.y = f.corner ? f.cornerPoint.y : kUnsetCoordinate;
    line.dl_nLineIndex = m_nLineIndex;
    const int ends[4] = {f.s, f.e, f.r0, f.r1};
    for (int j = 0; j < 4; ++j) RoundToPoint(line.dl_ptInt[j], P(ends[j]));
}

// On which side of the range's ends the notch rises: 0 or 1 on a closed polyline (1 on the
// figure's inner side), 2 or 3 on an open one.
int CEraseNotch::KindOf(const NotchFrame& f) {
    int sigma = 1;
    const CDPoint rs = P(f.riseStart);
    const CDPoint re = P(f.riseEnd);
    const double dx = rs.x - re.x;
    const double dy = rs.y - re.y;
    const bool sideOk = dx * dx + dy * dy >= 0.0001 && f.heightVertex >= 0
                            ? GetSideOfPoint(sigma, P(f.heightVertex), rs, re)
                            : GetSideOfPoint(sigma, P(f.apex), P(f.s - 1), P(f.e + 1));
    if (!sideOk) {
        ResetError();
        sigma = 1;
    }
    if (m_bClosed) return (sigma == 1) == (m_dArea2 > 0) ? 1 : 0;
    return sigma == 1 ? 3 : 2;
}

bool CEraseNotch::IsAccepted(RASTER_DELETE_NOTCH_RESULT_LINE& line) {
    if (AcceptNotch(m_nEachIndex, &line) &&
        (!m_pfnAccept || CallHost(m_pfnAccept, m_nEachIndex, &line, m_pUserData))) {
        return true;
    }
    FreeList(line.dl_pList0);
    FreeList(line.dl_pList1);
    return false;
}

bool CEraseNotch::FindNotchAt(int i, int& next) {
    next = i + 1;
    m_bRestorationLine = false;
    m_restoration[0] = m_restoration[1] = CDPoint();
    NotchFrame f;
    if (!FindHighestCandidate(i, f) || !MeasureRises(f)) return true;
    bool trimmed = false;
    if (!IsTrimmedAway(f, trimmed)) return false;
    if (trimmed) return true;
    FindCorner(f);
    DELETE_NOTCH_ITEM item;
    DescribeNotch(f, item);
    if (!BuildRestoration(item, f)) return false;
    if (!IsAccepted(item.ni_Line)) return true;
    if (!m_notches.Add(item)) return false;
    next = f.b + f.k + 1;
    return true;
}

// The rebuilt outline of a notch: its range's first vertex, the restored corner, its last vertex.
// The base point and the two side points are placed on it.
bool CEraseNotch::BuildRestoration(DELETE_NOTCH_ITEM& item, const NotchFrame& f) {
    RASTER_DELETE_NOTCH_RESULT_LINE& line = item.ni_Line;
    std::vector<CDPoint> outline{P(f.s)};
    if (m_each.de_bRestore && f.corner) outline.push_back(f.cornerPoint);
    outline.push_back(P(f.e));

    CMallocMemoryBlock<RASTER_DELETE_NOTCH_POINT> block(Release::Never);
    if (!block.Alloc(static_cast<int64_t>(outline.size()), Fill::Zero)) return false;
    RASTER_DELETE_NOTCH_POINT* list = block.Detach();
    for (size_t j = 0; j < outline.size(); ++j) {
        list[j] = MakeNotchPoint(outline[j].x, outline[j].y);
        list[j].dp_dHeight2 = -1.0;
    }
    if (!RegisterList(list)) {
        std::free(list);
        return false;
    }
    line.dl_pList0 = list;
    line.dl_pList1 = nullptr;
    line.dl_nCount = static_cast<int32_t>(outline.size());
    m_bRestorationLine = true;
    m_restoration[0] = outline.front();
    m_restoration[1] = outline.back();

    // The point of the outline nearest to p.
    auto onOutline = [&](const CDPoint& p) {
        CDPoint best = outline.front();
        double bestDistance = kNoDistance;
        for (size_t j = 0; j + 1 < outline.size(); ++j) {
            CStraightLine segment;
            CDPoint nearest;
            double distance = 0;
            if (!segment.SetFromTwoPoints(outline[j], outline[j + 1]) ||
                !segment.GetNearestPointOnSegment(&nearest, &distance, p)) {
                ResetError();
                continue;
            }
            if (distance < bestDistance) {
                bestDistance = distance;
                best = nearest;
            }
        }
        return best;
    };
    const CDPoint foot0 = P(f.r0);
    const CDPoint foot1 = P(f.r1);
    CDPoint base = foot0;
    if (!IsSamePoint(foot0, foot1)) {
        base = onOutline(CDPoint((foot0.x + foot1.x) / 2, (foot0.y + foot1.y) / 2));
    }
    const CDPoint side0 = onOutline(PointAlongPolyline(f.r0, kSidePointWalk, -1));
    const CDPoint side1 = onOutline(PointAlongPolyline(f.r1, kSidePointWalk, 1));
    line.dl_ptBase = {base.x, base.y};
    line.dl_ptSide0 = {side0.x, side0.y};
    line.dl_ptSide1 = {side1.x, side1.y};
    return true;
}

}  // namespace qmtrace
