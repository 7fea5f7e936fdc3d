// Corners and chords: the corner search over a trimmed line, the fit of each stretch between two
// corners with as few chords as the tolerance band allows, and corner sharpening. Distances are
// integer-rounded squared values with a coordinate cap and a value cap, so that long chords on
// big images neither overflow nor need a square root in the hot loop.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/Numeric.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorGeometry.h"
#include "vectorizer/fitting/LineApproximation.h"

namespace qmtrace {

namespace {

constexpr int64_t kDistanceCap = 3200001;  // squared distances and tolerances stop here
constexpr int64_t kCoordinateCap = 1788;   // coordinate differences stop here
constexpr int64_t kMinTolerance2 = 2;      // the smallest squared tolerance, round(1.5²)
constexpr double kNoMeeting = 1e6;         // the distance of a sharpened corner without one
constexpr double kExtraVertexDistance2 = 0.25;
constexpr int kSegmentSampleDivisor = 20;  // the first test of a segment samples every S-th
constexpr int kMaxSampleStep = 4;          // point, S growing by one per 20 points up to 4
constexpr int kForcedSplitMargin = 20;     // points that must remain for a forced split

int64_t CappedSquaredDistance(CPoint p, CPoint q) {
    const int64_t dx = std::clamp<int64_t>(int64_t{p.x} - q.x, -kCoordinateCap, kCoordinateCap);
    const int64_t dy = std::clamp<int64_t>(int64_t{p.y} - q.y, -kCoordinateCap, kCoordinateCap);
    return dx * dx + dy * dy;
}

// A chord and its tolerance band.
class Chord {
public:
    Chord(CPoint start, CPoint end, const FitThresholds& t) : m_s0(start), m_s1(end) {
        m_dx = int64_t{end.x} - start.x;
        m_dy = int64_t{end.y} - start.y;
        const double scaled =
            t.chordTolerance * t.chordTolerance * static_cast<double>(m_dx * m_dx + m_dy * m_dy);
        const int64_t v = scaled > kDistanceCap ? kDistanceCap : RoundToInt(scaled);
        m_tolerance2 = std::min(std::max(v, kMinTolerance2), t.maxTolerance2);
        m_sloped = std::abs(m_dx) > 1;
        if (m_sloped) {
            m_slope = -static_cast<double>(m_dy) / static_cast<double>(m_dx);
            m_intercept = -m_slope * start.x - start.y;
        }
    }

    // Whether p lies outside the band.
    bool Leaves(CPoint p) const {
        const int64_t d = Distance2(p);
        return d >= m_tolerance2 && d >= kMinTolerance2;
    }

    // The squared distance of p: to the chord's line where p projects onto the chord, else to
    // the nearer end; rounded and capped.
    int64_t Distance2(CPoint p) const {
        double unrounded;
        return Distance2(p, unrounded);
    }

    // The same, unrounded where it is computed from the line.
    double Distance2D(CPoint p) const {
        double unrounded;
        Distance2(p, unrounded);
        return unrounded;
    }

private:
    int64_t Distance2(CPoint p, double& unrounded) const {
        int64_t d;
        if (m_dx == 0 && m_dy == 0) {
            const int64_t dx = int64_t{p.x} - m_s0.x;
            const int64_t dy = int64_t{p.y} - m_s0.y;
            d = std::min(dx * dx + dy * dy, kDistanceCap);
        } else if ((int64_t{p.x} - m_s0.x) * m_dx + (int64_t{p.y} - m_s0.y) * m_dy < 0) {
            d = CappedSquaredDistance(p, m_s0);
        } else if ((int64_t{p.x} - m_s1.x) * -m_dx + (int64_t{p.y} - m_s1.y) * -m_dy < 0) {
            d = CappedSquaredDistance(p, m_s1);
        } else if (m_sloped) {
            const double offset = m_slope * p.x + p.y + m_intercept;
            const double v = offset * offset / (m_slope * m_slope + 1);
            if (v > kDistanceCap) {
                unrounded = static_cast<double>(kDistanceCap);
                return kDistanceCap;
            }
            unrounded = v;
            return RoundToInt(v);
        } else {
            const int64_t dx = std::min<int64_t>(std::abs(int64_t{p.x} - m_s0.x), kCoordinateCap);
            d = dx * dx;
        }
        unrounded = static_cast<double>(d);
        return d;
    }

    CPoint m_s0;
    CPoint m_s1;
    int64_t m_dx = 0;
    int64_t m_dy = 0;
    int64_t m_tolerance2 = kMinTolerance2;
    bool m_sloped = false;
    double m_slope = 0;
    double m_intercept = 0;
};

}  // namespace

void CLineApproximator::FitCornersAndSegments() {
    const int n = m_chain.count;
    const int k = m_t.cornerArm;
    EmitChainPoint(1, 0);
    int previousCorner = 1;
    bool inCorner = false;
    int peak = 0;
    int peakValue = 0;
    for (int i = k + 1; i <= n - k; ++i) {
        const int value = m_chain.C(i);
        if (!inCorner) {
            if (value <= CornerLimit::Start) continue;
            inCorner = true;
            peak = i;
            peakValue = value;
        } else if (value > peakValue) {
            peakValue = value;
            peak = i;
        }
        if (value < CornerLimit::End) {
            const int corner = CornerOfRegion(peak);
            inCorner = false;
            FitSegmentBetween(previousCorner, corner, false);
            previousCorner = corner;
        }
    }
    // A corner region still open at the line's end gives no corner.
    FitSegmentBetween(previousCorner, n, true);
}

int CLineApproximator::CornerOfRegion(int peak) const {
    // The sharpest point near the region's peak by the mean of three corner values; comparing
    // the sums compares the means exactly.
    int corner = peak;
    int bestSum = 0;
    bool any = false;
    const int from = std::max(peak - 2, 2);
    const int to = std::min(peak + 2, m_chain.count - 1);
    for (int j = from; j <= to; ++j) {
        const int sum = m_chain.C(j - 1) + m_chain.C(j) + m_chain.C(j + 1);
        if (!any || sum > bestSum) {
            bestSum = sum;
            corner = j;
            any = true;
        }
    }
    return corner;
}

bool CLineApproximator::PassesArmTest(int corner) const {
    const int reach = m_t.cornerWindow + m_t.cornerArm;
    const int before = corner - m_t.straightArm - reach;
    const int after = corner + reach + m_t.straightArm;
    if (before < 1 || after > m_chain.count) return false;
    for (int i = before; i <= corner - reach; ++i) {
        if (m_chain.C(i) > CornerLimit::Straight) return false;
    }
    for (int i = corner + reach; i <= after; ++i) {
        if (m_chain.C(i) > CornerLimit::Straight) return false;
    }
    return true;
}

void CLineApproximator::FitSegmentBetween(int fromCorner, int toCorner, bool last) {
    // Between two straight arms the vertices next to a corner give way to the sharpened corner.
    int s = 1;
    if (fromCorner != 1) {
        s = PassesArmTest(fromCorner) ? fromCorner + m_t.junctionTrim : fromCorner + 1;
    }
    int e = m_chain.count;
    if (!last) e = PassesArmTest(toCorner) ? toCorner - m_t.junctionTrim : toCorner - 1;
    FitSegment(s, e);
    m_firstSegment = false;
}

void CLineApproximator::FitSegment(int s, int e) {
    if (m_error != 0) return;
    const int step = std::min((e - s) / kSegmentSampleDivisor + 1, kMaxSampleStep);
    m_sharpeningDone = false;
    const Chord chord(m_chain.P(s), m_chain.P(e), m_t);
    for (int i = s + 1; i <= e - 1; i += step) {
        if (chord.Leaves(m_chain.P(i))) {
            SplitSegment(s, e, step);
            return;
        }
    }
    SharpenCorner(m_chain.P(s), m_chain.P(e));
    EmitChainPoint(e, PointKind::ChordEnd);
    m_prevChordStart = m_chain.P(s);
    m_prevChordEnd = m_chain.P(e);
}

// Grows a chord from the anchor in fine and then coarse steps, splits at the first point that
// leaves the band and walks back from the split to place the vertices in between.
void CLineApproximator::SplitSegment(int s, int e, int step) {
    m_afterSplitPending = true;
    const int fineSteps = step + 1;
    int anchor = s;
    int candidate = s + 1;
    int lastCandidate = candidate;
    int extensions = 0;
    bool confirm = false;
    int lastSplit = s;
    bool split = false;

    while (candidate <= e) {
        if (m_error != 0) return;
        const bool coarse = extensions >= fineSteps;
        int found = -1;
        if (candidate - anchor > m_t.maxChordSpan && e - candidate > kForcedSplitMargin) {
            found = candidate;
        } else {
            const Chord chord(m_chain.P(anchor), m_chain.P(candidate), m_t);
            // A coarse scan only decides whether to look again point by point, so its first
            // failing sample is enough.
            const int scanStep = confirm || !coarse ? 1 : step;
            for (int i = anchor + 1; i <= candidate - 1; i += scanStep) {
                if (chord.Leaves(m_chain.P(i))) {
                    found = i;
                    break;
                }
            }
        }
        if (found > 0 && coarse && !confirm) {
            confirm = true;
            candidate = lastCandidate;
        } else if (found > 0) {
            confirm = false;
            lastSplit = found;
            split = true;
            const int pushed = SplitBackwards(anchor, found, step);
            CPoint chordStart = m_chain.P(anchor);
            for (int k = pushed - 1; k >= 0; --k) {
                const int vertex = m_splitStack[k];
                SharpenCorner(chordStart, m_chain.P(vertex));
                EmitChainPoint(vertex, PointKind::SplitVertex);
                chordStart = m_chain.P(vertex);
            }
            anchor = found;
            extensions = 0;
            candidate = found;
        }
        lastCandidate = candidate;
        if (extensions < fineSteps) {
            ++extensions;
            ++candidate;
        } else {
            candidate += confirm ? 1 : step;
        }
    }

    if (m_t.extraVertex && e - lastSplit >= 4) EmitExtraVertex(anchor, lastCandidate, lastSplit, e);
    SharpenCorner(m_chain.P(anchor), m_chain.P(e));
    EmitChainPoint(e, split ? PointKind::SplitVertex : PointKind::ChordEnd);
    m_prevChordStart = m_chain.P(anchor);
    m_prevChordEnd = m_chain.P(e);
}

// Walks back from a split towards the anchor and stacks the vertices found on the way, the split
// first. Returns how many were stacked.
int CLineApproximator::SplitBackwards(int anchor, int split, int step) {
    int pushed = 0;
    auto push = [&](int vertex) {
        if (pushed < static_cast<int>(m_splitStack.size())) m_splitStack[pushed++] = vertex;
    };
    const int lowerBound = RoundToInt(split - (split - anchor) * 0.5);
    push(split);
    int backAnchor = split;
    int candidate = split - 1;
    while (candidate >= lowerBound) {
        int found = -1;
        if (std::abs(candidate - backAnchor) > m_t.maxChordSpan &&
            anchor - candidate > kForcedSplitMargin) {
            found = candidate;
        } else {
            const Chord chord(m_chain.P(backAnchor), m_chain.P(candidate), m_t);
            int i = backAnchor - 1;
            int scanStep = 1;
            while (i > candidate) {
                if (chord.Leaves(m_chain.P(i))) {
                    found = i;
                    // A coarse sample that fails is refined to the first failing point it skipped.
                    for (int j = i + scanStep - 1; j >= i + 1; --j) {
                        if (chord.Leaves(m_chain.P(j))) {
                            found = j;
                            break;
                        }
                    }
                    break;
                }
                scanStep = backAnchor - i - 1 > step + 1 ? step : 1;
                i -= scanStep;
            }
        }
        if (found > 0) {
            push(found);
            backAnchor = found;
            candidate = found - step;
        } else {
            candidate -= step;
        }
    }
    return pushed;
}

void CLineApproximator::EmitExtraVertex(int anchor, int lastCandidate, int lastSplit, int e) {
    const Chord chord(m_chain.P(anchor), m_chain.P(lastCandidate), m_t);
    int farthest = -1;
    double farthestDistance = 0;
    for (int i = lastSplit + 2; i <= e - 2; ++i) {
        const double d = chord.Distance2D(m_chain.P(i));
        if (farthest < 0 || d >= farthestDistance) {
            farthest = i;
            farthestDistance = d;
        }
    }
    if (farthest < 0 || farthestDistance <= kExtraVertexDistance2) return;
    // Sharpening moves the last output point, so it runs before this vertex is added.
    SharpenCorner(m_chain.P(anchor), m_chain.P(farthest));
    EmitChainPoint(farthest, PointKind::SplitVertex);
}

// Joins the first chord of a segment to the last chord of the previous segment at their meeting
// point, when that lies close to the gap; otherwise the chord's start becomes a vertex.
void CLineApproximator::SharpenCorner(CPoint chordStart, CPoint chordEnd) {
    if (m_sharpeningDone || m_firstSegment || m_error != 0) return;
    m_sharpeningDone = true;
    const CPoint r0 = m_prevChordStart;
    const CPoint r1 = m_prevChordEnd;
    const LineIntersection meeting =
        IntersectLines(chordStart.x, chordStart.y, chordEnd.x, chordEnd.y, r1.x, r1.y, r0.x, r0.y);
    double distance = kNoMeeting;
    if (meeting.found) {
        const int mx = (chordStart.x + r1.x) / 2;
        const int my = (chordStart.y + r1.y) / 2;
        const double dx = static_cast<double>(meeting.point.x - mx);
        const double dy = static_cast<double>(meeting.point.y - my);
        const double d2 = dx * dx + dy * dy;
        distance = d2 < 0.0001 ? 0.0 : std::sqrt(d2);
    }
    if (distance <= m_t.sharpenReach) {
        SetOutputPoint(m_out.pointCount, meeting.point);
    } else {
        Emit(chordStart, PointKind::ChordEnd);
    }
}

}  // namespace qmtrace
