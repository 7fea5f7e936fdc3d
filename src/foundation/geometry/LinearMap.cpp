/*
 * Maps numbers along a straight line and cuts a source and a target span together to fit the
 * target to given limits. The rectangle version runs the span version once per axis, which uses
 * the linear map only to refine an enlargement. Results are built in copies and written back at
 * the end, so a failure leaves source and target as they were. Target and limits must run upward,
 * since the range test takes first as the lower end.
 */
#include "foundation/geometry/LinearMap.h"

#include <cmath>
#include <cstdlib>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"

namespace qmtrace {
namespace {

// The refinement looks at most this many source dots at each end.
constexpr int kMostRefinements = 8;

// The cut source end for a target end moved to `limit`, in proportion along the target.
int CutSourceEnd(int64_t kept, int64_t cut, int64_t keptSource, int64_t cutSource, int64_t n,
                 bool inclusive) {
    // The weights add up to the divisor in both cases, because kept + cut = n. keptSource is the
    // source end on the side being cut, cutSource the opposite one. With source and target 0 to 9
    // and a lower limit of 2, the inclusive form gives (8 * 0 + 2 * 9) / 10 = 1.8, rounded to 2.
    if (inclusive) {
        return RoundToInt(static_cast<double>((kept + 1) * keptSource + cut * cutSource) /
                          static_cast<double>(n + 1));
    }
    return TruncateToInt(
        static_cast<double>(cut * cutSource + kept * keptSource) / static_cast<double>(n) + 0.5);
}

}  // namespace

bool CLinearMap::Set(double fromX0, double fromY0, double fromX1, double fromY1) {
    x0 = fromX0;
    y0 = fromY0;
    x1 = fromX1;
    y1 = fromY1;
    // Guards the division below. On failure the end points are already stored, while slope and
    // intercept keep their previous values.
    if (std::fabs(x0 - x1) < 1e-38) return ReportError("比例計算が、できません。");
    slope = (y0 - y1) / (x0 - x1);
    intercept = y0 - slope * x0;
    return true;
}

double CLinearMap::Evaluate(double x) const {
    if (bClamp) {
        // x0 may lie above x1, so the side on which y0 applies depends on the order of the two.
        const bool rising = x1 > x0;
        if (rising ? x < x0 : x > x0) return y0;
        if (rising ? x > x1 : x < x1) return y1;
    }
    return slope * x + intercept;
}

bool FitSpanIntoRange(CSpan& source, CSpan& target, CSpan limits, bool inclusive, bool refine,
                      bool* clipped) {
    if (clipped) *clipped = false;
    const int64_t s0 = source.first;
    const int64_t s1 = source.last;
    const int64_t t0 = target.first;
    const int64_t t1 = target.last;
    const int64_t tmin = limits.first;
    const int64_t tmax = limits.last;
    if (t0 > tmax || t1 < tmin) {
        return ReportError("範囲外の領域を、範囲内に置き換えることはできません。");
    }
    const int64_t n = t1 - t0;
    // A single-value target that passed the range test lies inside the limits, and leaving here
    // avoids dividing by zero.
    if (n == 0) return true;

    CSpan fittedSource = source;
    CSpan fittedTarget = target;
    if (t0 < tmin) {
        fittedTarget.first = limits.first;
        fittedSource.first = CutSourceEnd(t1 - tmin, tmin - t0, s0, s1, n, inclusive);
    }
    if (t1 > tmax) {
        fittedTarget.last = limits.last;
        fittedSource.last = CutSourceEnd(tmax - t0, t1 - tmax, s1, s0, n, inclusive);
    }

    // Refining places the target ends on edges of whole source dots, so they may pass the limits.
    // With source 0 to 9, target 0 to 99, inclusive, and a lower limit of 28, the source starts at
    // 3 and the target at 30; one step outward gives 2 and 20.
    if (refine && std::llabs(s1 - s0 + 1) < std::llabs(n + 1)) {
        CLinearMap map;
        if (!map.Set(s0 - 0.5, t0, s1 + 0.5, t1)) return false;
        const auto targetOf = [&](double sourceEdge) {
            return RoundToInt(map.Evaluate(sourceEdge));
        };
        fittedTarget.first = targetOf(fittedSource.first - 0.5);
        // The evaluation above counts as the first, so the source end moves outward by at most 7
        // dots and not beyond its original end.
        for (int computed = 1;
             computed < kMostRefinements && fittedTarget.first > tmin && fittedSource.first > s0;
             ++computed) {
            --fittedSource.first;
            fittedTarget.first = targetOf(fittedSource.first - 0.5);
        }
        fittedTarget.last = targetOf(fittedSource.last + 0.5);
        for (int computed = 1;
             computed < kMostRefinements && fittedTarget.last < tmax && fittedSource.last < s1;
             ++computed) {
            ++fittedSource.last;
            fittedTarget.last = targetOf(fittedSource.last + 0.5);
        }
    }

    if (clipped) *clipped = !(fittedSource == source) || !(fittedTarget == target);
    source = fittedSource;
    target = fittedTarget;
    return true;
}

bool FitRegionIntoRange(RECT& source, RECT& target, const RECT& limits, bool inclusive, bool refine,
                        bool* clipped) {
    CSpan sourceX{source.left, source.right};
    CSpan targetX{target.left, target.right};
    CSpan sourceY{source.top, source.bottom};
    CSpan targetY{target.top, target.bottom};
    bool clippedX = false;
    bool clippedY = false;
    // Both axes must succeed before anything is written; on failure `clipped` is left unset too.
    if (!FitSpanIntoRange(sourceX, targetX, {limits.left, limits.right}, inclusive, refine,
                          &clippedX) ||
        !FitSpanIntoRange(sourceY, targetY, {limits.top, limits.bottom}, inclusive, refine,
                          &clippedY)) {
        return false;
    }
    source = {sourceX.first, sourceY.first, sourceX.last, sourceY.last};
    target = {targetX.first, targetY.first, targetX.last, targetY.last};
    if (clipped) *clipped = clippedX || clippedY;
    return true;
}

}  // namespace qmtrace
