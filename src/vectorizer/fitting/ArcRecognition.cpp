// Arc recognition over the points of one output line.
#include "vectorizer/fitting/ArcRecognition.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/geometry/PointList.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {

namespace {

// Table 1 (nCircleTable 0) and table 2, rows for circle_accuracy 0-6.
constexpr CirclePreset kFirstTable[] = {
    {0.8, 0.8, 2, 5, 2.5, 90, 2, 120, 160}, {1, 1, 2, 6, 1, 120, 2.5, 120, 160},
    {2, 2, 2, 6, 0.6, 120, 3, 120, 160},    {3, 3, 2, 6, 0.6, 120, 5, 120, 160},
    {4, 4, 2, 6, 0.6, 120, 6, 120, 160},    {5, 5, 2, 6, 0.6, 120, 7, 120, 160},
    {0.8, 0.8, 2, 5, 2.5, 90, 3, 120, 160},
};
constexpr CirclePreset kSecondTable[] = {
    {0.8, 0.8, 2, 5, 2.5, 90, 2, 120, 160},
    {0.25, 10, 2, 0.001, 0.001, 180, 10000, 100, 180},
    {0.5, 10, 2, 0.001, 0.001, 180, 10000, 100, 180},
    {0.75, 10, 2, 0.001, 0.001, 180, 10000, 100, 180},
    {1, 10, 2, 0.001, 0.001, 180, 10000, 100, 180},
    {1.25, 10, 2, 0.001, 0.001, 180, 10000, 100, 180},
    {0.8, 0.8, 2, 5, 2.5, 90, 3, 120, 160},
};

// The angle fields are turned into cosine limits by this factor, the product taken as radians:
// the presets were tuned with these values, so the three-point test of table 1 never passes.
constexpr double kAngleFieldFactor = 57.29577951308232;

constexpr double kLeastMinArcAngle = 0.000001;
constexpr double kLeastMinArcLength = 0.1;
constexpr double kFrozenSpan = 280.0;  // an arc this wide keeps its end and middle point
constexpr double kFullCircleGap = 0.1;
constexpr int kNoError = 2147483647;

CircleThresholds g_CircleThresholds;

struct Point {
    double x;
    double y;
};

Point At(const int32_t* xs, const int32_t* ys, int i) {
    return {static_cast<double>(xs[i]), static_cast<double>(ys[i])};
}

int64_t DoubledArea(const int32_t* xs, const int32_t* ys, int i, int j, int k) {
    return (int64_t{xs[j]} - xs[i]) * (int64_t{ys[k]} - ys[i]) -
           (int64_t{ys[j]} - ys[i]) * (int64_t{xs[k]} - xs[i]);
}

int64_t SegmentLength2(const int32_t* xs, const int32_t* ys, int i, int j) {
    const int64_t dx = int64_t{xs[j]} - xs[i];
    const int64_t dy = int64_t{ys[j]} - ys[i];
    return dx * dx + dy * dy;
}

// ((A − Q)·(B − Q))² / (|A − Q|²·|B − Q|²), negated when the product is negative; 1 (folded) when
// an arm has no length.
double SignedSquaredCosine(const int32_t* xs, const int32_t* ys, int q, int a, int b) {
    const int64_t ux = int64_t{xs[a]} - xs[q];
    const int64_t uy = int64_t{ys[a]} - ys[q];
    const int64_t wx = int64_t{xs[b]} - xs[q];
    const int64_t wy = int64_t{ys[b]} - ys[q];
    const double u2 = static_cast<double>(ux * ux + uy * uy);
    const double w2 = static_cast<double>(wx * wx + wy * wy);
    if (u2 == 0 || w2 == 0) return 1.0;
    const double dot = static_cast<double>(ux * wx + uy * wy);
    const double value = dot * dot / (u2 * w2);
    return dot < 0 ? -value : value;
}

double ArcSpan(const VECT_ARC& arc) {
    double span = arc.dEndAngle - arc.dStartAngle;
    if (arc.dStartAngle > arc.dEndAngle) span += 360.0;
    return span;
}

// The tests that a stretch of points must pass whatever circle is tried; they only get harder as
// the stretch grows, so a failure ends the growth.
class StretchTests {
public:
    StretchTests(const int32_t* xs, const int32_t* ys, int start, const CircleThresholds& t)
        : m_xs(xs), m_ys(ys), m_start(start), m_t(t) {}

    // Takes in point e, the stretch being start .. e with e >= start + 2.
    bool Extend(int e) {
        const int64_t area = DoubledArea(m_xs, m_ys, e - 2, e - 1, e);
        if (e == m_start + 2) m_convexClass = area >= 0;
        if ((area >= 0) != m_convexClass) return false;
        if (SignedSquaredCosine(m_xs, m_ys, e - 1, e - 2, e) > m_t.innerCosine) return false;
        for (int i = e == m_start + 2 ? m_start + 1 : e; i <= e; ++i) {
            const int64_t l2 = SegmentLength2(m_xs, m_ys, i - 1, i);
            if (l2 == 0) return false;
            m_longest2 = std::max(m_longest2, l2);
            m_shortest2 = m_shortest2 == 0 ? l2 : std::min(m_shortest2, l2);
        }
        return std::sqrt(static_cast<double>(m_longest2)) /
                   std::sqrt(static_cast<double>(m_shortest2)) <=
               m_t.maxRatio;
    }

private:
    const int32_t* m_xs;
    const int32_t* m_ys;
    int m_start;
    const CircleThresholds& m_t;
    bool m_convexClass = true;
    int64_t m_longest2 = 0;
    int64_t m_shortest2 = 0;
};

// How far a plain square root of the squared distance may stray from hypot's value, relative to
// the lengths involved: a few units in the last place, taken a thousand times over.
constexpr double kRootEstimateMargin = 1e-12;

// The largest distance from the circle of the points start + 1 .. e and of the rounded segment
// midpoints, or -1 when one lies beyond its tolerance or the largest reaches `rejected`, where the
// fit is of no use. A point closer than both the largest so far and its tolerance changes
// nothing, so its distance need not be exact.
double FitError(const int32_t* xs, const int32_t* ys, int start, int e, double cx, double cy,
                double r, const CircleThresholds& t, double rejected) {
    double error = 0;
    for (int i = start + 1; i <= e; ++i) {
        const double d =
            DistanceFromCircle(xs[i] - cx, ys[i] - cy, r, std::min(error, t.pointTolerance));
        if (d > t.pointTolerance || d >= rejected) return -1;
        error = std::max(error, d);
    }
    for (int i = start; i < e; ++i) {
        const double mx = RoundToInt((xs[i] + static_cast<double>(xs[i + 1])) / 2);
        const double my = RoundToInt((ys[i] + static_cast<double>(ys[i + 1])) / 2);
        const double d =
            DistanceFromCircle(mx - cx, my - cy, r, std::min(error, t.midpointTolerance));
        if (d > t.midpointTolerance || d >= rejected) return -1;
        error = std::max(error, d);
    }
    return error;
}

}  // namespace

double DistanceFromCircle(double dx, double dy, double r, double least) {
    // The plain square root shows most points closer than `least`, at a fraction of hypot's
    // cost; a NaN estimate takes hypot.
    const double estimate = std::sqrt(dx * dx + dy * dy);
    if (std::fabs(estimate - r) + kRootEstimateMargin * (estimate + r) < least) return least;
    return std::fabs(std::hypot(dx, dy) - r);
}

CircleThresholds CircleThresholdsFor(int row, const Vect_P* para) {
    const bool second = para && para->ParaPart.nCircleTable != 0;
    // Rows outside the table take its nearest row.
    const int last = static_cast<int>(std::size(kFirstTable)) - 1;
    const int index = row < 0 ? 0 : row > last ? last : row;
    const CirclePreset& p = second ? kSecondTable[index] : kFirstTable[index];
    CircleThresholds t;
    t.pointTolerance = p.pointTolerance;
    t.midpointTolerance = p.midpointTolerance;
    t.minPoints = p.minPoints;
    t.minAngle = p.minAngle;
    if (para && para->ParaPart.dMinArcAngle > kLeastMinArcAngle) {
        t.minAngle = para->ParaPart.dMinArcAngle;
    }
    t.minBulge = p.minBulge;
    t.maxRatio = p.maxRatio;
    t.innerCosine = std::cos(kAngleFieldFactor * p.innerAngle);
    t.threePointHigh = std::cos(kAngleFieldFactor * p.threePointHigh);
    t.threePointLow = std::cos(kAngleFieldFactor * p.threePointLow);
    const bool loose =
        !para || para->ParaPart.nCircleTable == 1 || para->ParaPart.nExtraVertex >= 1;
    t.collinearLimit = loose ? 0.2 : 3.0;
    t.minArcLength = para ? para->ParaPart.dMinArcLength : 0.0;
    return t;
}

const CircleThresholds& ActiveCircleThresholds() {
    return g_CircleThresholds;
}

void SetActiveCircleThresholds(const CircleThresholds& thresholds) {
    g_CircleThresholds = thresholds;
}

void ApplyCirclePresets() {
    g_CircleThresholds = CircleThresholdsFor(g_VectOptions.circleAccuracy, g_pVectPara);
}

bool CircleThroughPoints(double& cx, double& cy, double& r, const CDPoint& p0, const CDPoint& m,
                         const CDPoint& p1, double collinearLimit) {
    const double ux = p0.x - m.x;
    const double uy = p0.y - m.y;
    const double wx = p1.x - m.x;
    const double wy = p1.y - m.y;
    const double k = wy * ux - wx * uy;
    if (std::fabs(k) < collinearLimit) return false;
    const double a = ux * ux + uy * uy;
    const double b = wx * wx + wy * wy;
    const double dy = (ux * b - a * wx) * 0.5 / k;
    const double dx = (b * uy - a * wy) * (-0.5) / k;
    cx = m.x + dx;
    cy = m.y + dy;
    r = std::sqrt(dx * dx + dy * dy);
    return true;
}

void BuildArcRecord(VECT_ARC& arc, double cx, double cy, double r, const CDPoint& p0,
                    const CDPoint& p1, const CDPoint& pm) {
    const CDPoint centre(cx, cy);
    arc = VECT_ARC{};
    arc.dCenterX = cx;
    arc.dCenterY = cy;
    arc.dRadius = r;
    CDPoint a;
    CDPoint m;
    CDPoint b;
    if (std::fabs(p0.x - p1.x) < kFullCircleGap && std::fabs(p0.y - p1.y) < kFullCircleGap) {
        arc.nKind = 0;
        arc.dStartAngle = 0.0;
        arc.dEndAngle = 360.0;
        arc.nDirection = 0;
        SetPolarPoint(a, centre, r, 0.0);
        SetPolarPoint(m, centre, r, 180.0);
        SetPolarPoint(b, centre, r, 360.0);
    } else {
        arc.nKind = 1;
        const double a0 = std::atan2(p0.y - cy, p0.x - cx) * kDegreesPerRadian;
        const double a1 = std::atan2(p1.y - cy, p1.x - cx) * kDegreesPerRadian;
        const double area = p0.x * (p1.y - pm.y) + p1.x * (pm.y - p0.y) + pm.x * (p0.y - p1.y);
        const bool reversed = area > 0;
        arc.dStartAngle = reversed ? a1 : a0;
        arc.dEndAngle = reversed ? a0 : a1;
        arc.nDirection = reversed ? 1 : 0;
        // The middle of an arc that runs through 180 degrees lies half a turn from the plain mean.
        double middle = (arc.dStartAngle + arc.dEndAngle) / 2;
        if (arc.dStartAngle > arc.dEndAngle) middle += 180.0;
        SetPolarPoint(a, centre, r, a0);
        SetPolarPoint(m, centre, r, middle);
        SetPolarPoint(b, centre, r, a1);
    }
    arc.dAX = a.x;
    arc.dAY = a.y;
    arc.dMX = m.x;
    arc.dMY = m.y;
    arc.dBX = b.x;
    arc.dBY = b.y;
}

bool FindArcFrom(VECT_ARC& arc, int& end, int n, int start, const int32_t* xs, const int32_t* ys,
                 const CircleThresholds& t) {
    if (n - start <= t.minPoints) return false;
    const Point p0 = At(xs, ys, start);
    const CDPoint start0(p0.x, p0.y);
    StretchTests stretch(xs, ys, start, t);
    bool frozen = false;
    int endIndex = 0;
    int middle = 0;
    int best = -1;
    double bestX = 0, bestY = 0, bestR = 0;
    for (int e = start + 2; e <= n - 1; ++e) {
        if (!stretch.Extend(e)) break;
        if (!frozen) {
            endIndex = e;
            middle = (start + e) / 2;
        }
        // Middle points from these index pairs, each the mean of its two points.
        const int pairs[5][2] = {{middle, middle},
                                 {middle - 1, middle - 1},
                                 {middle + 1, middle + 1},
                                 {middle - 1, middle},
                                 {middle, middle + 1}};
        const Point pe = At(xs, ys, endIndex);
        double smallest = kNoError;
        bool found = false;
        double cx = 0, cy = 0, r = 0;
        for (int k = 0; k < 5; ++k) {
            const int i = pairs[k][0];
            const int j = pairs[k][1];
            if (k == 1 && i == start) continue;
            if (k == 2 && i == endIndex) continue;
            const CDPoint m((xs[i] + static_cast<double>(xs[j])) / 2,
                            (ys[i] + static_cast<double>(ys[j])) / 2);
            double tx, ty, tr;
            if (!CircleThroughPoints(tx, ty, tr, start0, m, CDPoint(pe.x, pe.y),
                                     t.collinearLimit)) {
                continue;
            }
            const double error = FitError(xs, ys, start, e, tx, ty, tr, t, smallest);
            if (error < 0 || !(error < smallest)) continue;
            smallest = error;
            found = true;
            cx = tx;
            cy = ty;
            r = tr;
        }
        if (!found) break;
        best = e;
        bestX = cx;
        bestY = cy;
        bestR = r;
        if (!frozen) {
            VECT_ARC trial;
            BuildArcRecord(trial, cx, cy, r, start0, CDPoint(pe.x, pe.y),
                           CDPoint(xs[middle], ys[middle]));
            if (ArcSpan(trial) > kFrozenSpan) frozen = true;
        }
    }
    if (best < 0) return false;

    const int half = (start + best) / 2;
    BuildArcRecord(arc, bestX, bestY, bestR, start0, CDPoint(xs[best], ys[best]),
                   CDPoint(xs[half], ys[half]));
    const double span = ArcSpan(arc);
    if (span < t.minAngle) return false;
    if (span < 90.0) {
        const double mx = (p0.x + xs[best]) / 2;
        const double my = (p0.y + ys[best]) / 2;
        if (std::fabs(bestR - std::hypot(mx - bestX, my - bestY)) < t.minBulge) return false;
    }
    if (best == start + 2) {
        const double c = SignedSquaredCosine(xs, ys, start + 1, start, start + 2);
        if (!(t.threePointLow <= c && c <= t.threePointHigh)) return false;
    }
    if (t.minArcLength > kLeastMinArcLength && span * bestR * kRadiansPerDegree < t.minArcLength) {
        return false;
    }
    end = best;
    return true;
}

int FindNextArc(VECT_ARC& arc, int& end, int n, int start, int32_t* xs, int32_t* ys) {
    end = n - 1;
    if (g_VectOptions.circleMode == 0) return 0;
    if (FindArcFrom(arc, end, n, start, xs, ys, g_CircleThresholds)) return 2;
    end = n - 1;
    VECT_ARC later;
    for (int s = start + 1; s < n; ++s) {
        int laterEnd = 0;
        if (FindArcFrom(later, laterEnd, n, s, xs, ys, g_CircleThresholds)) {
            end = s;
            return 0;
        }
    }
    return 0;
}

bool GetPointAtDistance(CDPoint& out, const CDPoint& p1, const CDPoint& p2, double d) {
    const double length = GetPointDistance(p1, p2);
    if (length < 1e-30) return ReportError("計算できません。");
    out = CDPoint(((length - d) * p1.x + d * p2.x) / length,
                  ((length - d) * p1.y + d * p2.y) / length);
    return true;
}

}  // namespace qmtrace
