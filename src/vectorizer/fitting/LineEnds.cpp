// The line approximation around the fitting itself: the thresholds, the corner values, the
// trimming of junction ends before the fit, the emission of output points and the removal of
// one-pixel hooks after it.
#include <algorithm>
#include <cmath>

#include "foundation/Numeric.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorGeometry.h"
#include "vectorizer/fitting/LineApproximation.h"
#include "vectorizer/postprocess/PolylineSmoother.h"

namespace qmtrace {

namespace {

// The longest chord span of each nChordSpanClass, in points.
constexpr int kChordSpans[] = {500, 500, 1200, 2400, 5000, 32000, 32000, 32000};

// A line end whose last chords meet at a cosine above this is bent: it is trimmed by one point.
constexpr double kBentEndCosine = -0.62;

// A first or last segment this long or shorter, bent by more than this cosine, is a hook.
constexpr int64_t kHookLength2 = 1;
// The cosine is taken at the vertex next to the end, so -0.1 means an angle below about 96
// degrees: a square turn (0) qualifies, a 135 degree one (-0.71) does not.
constexpr double kHookCosine = -0.1;

// Widening to 64 bits before subtracting matters: coordinates up to 2^29 either way give
// differences up to 2^30, whose squares no longer fit an int.
int64_t SquaredLength(CPoint a, CPoint b) {
    const int64_t dx = int64_t{a.x} - b.x;
    const int64_t dy = int64_t{a.y} - b.y;
    return dx * dx + dy * dy;
}

}  // namespace

FitSettings FitSettingsOf(const Vect_P& para, double sharpening, double maxDeviationPixels) {
    FitSettings settings;
    settings.dpi = para.nDpi;
    settings.sharpLevel = para.nSharpLevel;
    settings.sharpening = sharpening;
    settings.chordSpanClass = para.nChordSpanClass;
    settings.chordTolerance = para.dChordTolerance;
    settings.maxDeviation = maxDeviationPixels;
    settings.resolutionFactor = para.ParaPart.dResolutionFactor;
    settings.extraVertex = para.ParaPart.nExtraVertex;
    settings.smoothPolyline = para.ParaPart.nSmoothPolyline == 1;
    settings.smoothKeepEnds = para.ParaPart.nSmoothKeepEnds;
    return settings;
}

// The host's resolution factor and sharpening scale every window of the fit. However large or
// negative they are, a window stays within these bounds, so that index sums cannot overflow and
// no window reaches back before a chain's first point.
constexpr int kLongestArm = 1 << 24;

int ArmLength(double length, int least) {
    return std::clamp(RoundToInt(length), least, kLongestArm);
}

// With the defaults (factor 1, sharpening 0.9) 4sr is 3.6, so baseTrim is 4, cornerArm 4,
// endChordOffset 8, and cornerWindow rises from 2 to its floor of 3. TrimEnds then leaves lines of
// up to 16 points whole.
FitThresholds DeriveFitThresholds(const FitSettings& settings) {
    // The small addition lifts products that would land exactly on a half: a factor of 0.625 gives
    // 4r = 2.50004, which rounds to 3.
    const double r = settings.resolutionFactor + 0.00001;
    const double sr = settings.sharpening * r;
    FitThresholds t;
    t.baseTrim = ArmLength(4 * sr, 1);
    t.junctionTrim = settings.sharpLevel != 0 ? t.baseTrim : 1;
    t.closedTrim = 1;
    t.endArm = ArmLength(4 * r, 1);
    t.cornerArm = std::max(ArmLength(4 * sr, 0), ArmLength(4 * r, 0));
    t.endChordOffset = t.baseTrim + t.cornerArm;
    t.cornerWindow = ArmLength(2.5 * sr, 3);
    t.straightArm = ArmLength(4 * r, 1);
    t.untrimmedLength = ArmLength(16 * r, 0);
    t.sharpenReach = 12 * sr + t.baseTrim;
    // Classes outside the table take its nearest row.
    const int spanClass = std::clamp(settings.chordSpanClass, 0, 7);
    t.maxChordSpan = kChordSpans[spanClass];
    t.chordTolerance = settings.chordTolerance;
    const double maxDeviation = std::max(1.1, settings.maxDeviation);
    // The square is rounded before the floor applies: 1.1 gives 1.21, then 1, then 2, while 1.6
    // gives 2.56 and so 3.
    t.maxTolerance2 = std::max<int64_t>(RoundToInt(maxDeviation * maxDeviation), 2);
    t.extraVertex = settings.extraVertex >= 1;
    t.smoothPolyline = settings.smoothPolyline;
    t.smoothKeepEnds = std::max(0, settings.smoothKeepEnds);
    return t;
}

// Needs no square root, and its sign tells blunt from sharp. Arms (-4,0) and (4,0) give -20000, a
// straight line; (-4,0) and (4,4) give 256 / (16 * 32) = 0.5, so -10000; a right angle gives 0.
// The size stays within 20000, which lets callers store it in 16 bits.
int CornerValue(CPoint p, CPoint a, CPoint b) {
    const int64_t ux = int64_t{a.x} - p.x;
    const int64_t uy = int64_t{a.y} - p.y;
    const int64_t wx = int64_t{b.x} - p.x;
    const int64_t wy = int64_t{b.y} - p.y;
    const int64_t u2 = ux * ux + uy * uy;
    const int64_t w2 = wx * wx + wy * wy;
    // An arm of no length has no direction; 0 avoids the division and ranks like a right angle,
    // above every CornerLimit.
    if (u2 == 0 || w2 == 0) return 0;
    const int64_t dot = ux * wx + uy * wy;
    // The square is formed in double because a large dot product squared would overflow 64 bits.
    const double dot2 = static_cast<double>(dot) * static_cast<double>(dot);
    const int value =
        RoundToInt(20000.0 * dot2 / (static_cast<double>(u2) * static_cast<double>(w2)));
    return dot < 0 ? -value : value;
}

CLineApproximator::CLineApproximator(const FitThresholds& thresholds, ApproximationOutput& output,
                                     std::span<int32_t> splitStack)
    : m_t(thresholds), m_out(output), m_splitStack(splitStack) {
    // If the smoother cannot be allocated the object still exists, but the error set here makes
    // ApproximateLine and Emit return at once, so m_smoother is not used while null.
    if (m_t.smoothPolyline) {
        m_smoother = NewObject<CPolylineSmoother>(nullptr);
        if (!m_smoother) m_error = kVectOutOfMemory;
    }
}

CLineApproximator::~CLineApproximator() = default;

// Corner values come first, over the whole chain, because the trimming reads them; m_chain is set
// only afterwards, so the fit sees just the kept points. The chain view is a copy, so moving its
// origin leaves the caller's view alone.
void CLineApproximator::ApproximateLine(const LineRecord& line, ChainView chain) {
    if (m_error != 0) return;
    m_line = line;
    m_lineFirstPoint = 0;
    m_firstSegment = true;
    m_sharpeningDone = false;
    if (chain.count < 1) return;

    ComputeCornerValues(chain);
    TrimEnds(line, chain);
    m_chain = chain;
    if (m_t.smoothPolyline) {
        FitSmoothedPath();
    } else {
        FitCornersAndSegments();
    }
    if (m_out.chainCount > m_out.chainLimit && m_error == 0) m_error = kVectManyData;
    // Without an emitted point no chain was opened, and chainCount still names the previous line's
    // chain, whose nodes the next lines would overwrite.
    if (m_lineFirstPoint == 0) return;
    m_out.chainStartNode[m_out.chainCount] = line.startNode;
    m_out.chainEndNode[m_out.chainCount] = line.endNode;
    if (m_out.chainSource) m_out.chainSource[m_out.chainCount] = line.source;
    RemoveEndHooks();
}

// The blank line record keeps the last line's special mark off the terminator.
void CLineApproximator::EmitTerminator() {
    m_line = LineRecord();
    Emit({-1, -1}, PointKind::Terminator);
}

// Arms are cut short at the chain's ends, so points near an end compare a shorter arm with a full
// one.
void CLineApproximator::ComputeCornerValues(const ChainView& chain) const {
    const int n = chain.count;
    const int k = m_t.cornerArm;
    for (int i = 2; i <= n - 2; ++i) {
        const int back = std::max(i - k, 1);
        const int ahead = std::min(i + k, n);
        chain.C(i) = static_cast<int16_t>(CornerValue(chain.P(i), chain.P(back), chain.P(ahead)));
    }
    // Points 1, n - 1 and n get -1, which lies above every CornerLimit and so reads as a corner in
    // any search that reaches them.
    chain.C(1) = -1;
    if (n >= 2) chain.C(n - 1) = -1;
    chain.C(n) = -1;
}

bool CLineApproximator::AnyCornerAbove(const ChainView& chain, int from, int to, int limit) const {
    // Indices outside the chain (a wide window on a short line) are left out.
    for (int i = std::max(from, 1); i <= std::min(to, chain.count); ++i) {
        if (chain.C(i) > limit) return true;
    }
    return false;
}

// The cosine at the meeting point of the line's last chords, or -1 (straight) without one.
static double EndBendCosine(CPoint nearEnd, CPoint end, CPoint chordStart, CPoint chordEnd) {
    const LineIntersection meeting = IntersectLines(
        nearEnd.x, nearEnd.y, end.x, end.y, chordStart.x, chordStart.y, chordEnd.x, chordEnd.y);
    if (!meeting.found) return -1.0;
    return VertexCos(meeting.point.x, meeting.point.y, end.x, end.y, chordEnd.x, chordEnd.y).value;
}

// Returns the first point to keep, counted from 1. With the default thresholds it is 5 at a plain
// junction, but 2 when the line is closed, when a value among points 4 to 6 exceeds NearEnd, or
// when one among 7 to 11 exceeds Straight; the longer trim would eat into such a corner.
int CLineApproximator::TrimmedStart(const LineRecord& line, const ChainView& chain) const {
    const int n = chain.count;
    const int w = m_t.cornerWindow;
    const int k = m_t.cornerArm;
    const int a = m_t.straightArm;
    int first;
    if (line.closed) {
        first = m_t.closedTrim + 1;
    } else if (AnyCornerAbove(chain, 4, w + k - 1, CornerLimit::NearEnd) ||
               AnyCornerAbove(chain, w + k, a + w + k, CornerLimit::Straight)) {
        first = m_t.closedTrim + 1;
    } else {
        first = m_t.junctionTrim + 1;
    }
    // Overrides the choice above when trimming both ends would use up the line: with baseTrim 8, a
    // chain of 17 points is under 18 and loses one point here.
    if (n < 2 * m_t.baseTrim + 2) first = n >= 4 ? 2 : 1;

    const int e = std::min(m_t.endArm + 1, n);
    const int b = std::min(m_t.endChordOffset, n);
    const int c = std::min(m_t.endArm + m_t.endChordOffset, n);
    // This test comes last and wins over the earlier choices. By default it compares the line
    // through points 5 and 1 with the one through 8 and 12.
    if (EndBendCosine(chain.P(e), chain.P(1), chain.P(b), chain.P(c)) > kBentEndCosine) {
        first = m_t.closedTrim + 1;
    }
    return first;
}

// Returns the last point to keep, with windows counted back from n. For 100 points and default
// thresholds they are 94 to 96 and 89 to 93, and the result is 96 or 99.
int CLineApproximator::TrimmedEnd(const LineRecord& line, const ChainView& chain) const {
    const int n = chain.count;
    const int w = m_t.cornerWindow;
    const int k = m_t.cornerArm;
    const int a = m_t.straightArm;
    int last;
    if (line.closed) {
        last = n - m_t.closedTrim;
    } else if (AnyCornerAbove(chain, n - w - k + 1, n - 4, CornerLimit::NearEnd) ||
               AnyCornerAbove(chain, n - a - w - k, n - w - k, CornerLimit::Straight)) {
        last = n - m_t.closedTrim;
    } else {
        last = n - m_t.junctionTrim;
    }
    if (n < 2 * m_t.baseTrim + 2) last = n >= 4 ? n - 1 : n;

    const int e = std::max(n - m_t.endArm, 1);
    const int b = std::max(n - m_t.endChordOffset, 1);
    const int c = std::max(n - m_t.endChordOffset - m_t.endArm, 1);
    if (EndBendCosine(chain.P(e), chain.P(n), chain.P(b), chain.P(c)) > kBentEndCosine) {
        last = n - m_t.closedTrim;
    }
    return last;
}

void CLineApproximator::TrimEnds(const LineRecord& line, ChainView& chain) const {
    if (chain.count <= m_t.untrimmedLength) return;
    // Both ends must be judged on the untrimmed view, before the origin moves. A free end keeps
    // all its points.
    const int first = (line.flags & LineFlag::FreeStart) ? 1 : TrimmedStart(line, chain);
    int last = (line.flags & LineFlag::FreeEnd) ? chain.count : TrimmedEnd(line, chain);
    // Trims that cross still leave one point, so count never falls below 1.
    last = std::max(last, first);
    // The kept points become 1 .. last - first + 1, their corner values with them.
    chain.origin += first - 1;
    // Both origins must move by the same amount, or P(i) and C(i) would describe different points.
    // Keeping 5 to 96 adds 4 to each and sets count to 92.
    chain.cornerOrigin += first - 1;
    chain.count = last - first + 1;
}

CPoint CLineApproximator::OutputPoint(int o) const {
    if (o > m_out.storedPoints) return {-1, -1};
    return {m_out.x[o + m_out.pointOrigin], m_out.y[o + m_out.pointOrigin]};
}

void CLineApproximator::SetOutputPoint(int o, CPoint p) {
    if (o < 1 || o > m_out.storedPoints) return;
    m_out.x[o + m_out.pointOrigin] = p.x;
    m_out.y[o + m_out.pointOrigin] = p.y;
}

// Kind 0 opens a new chain and is replaced by the line's flags; other kinds add to the open chain.
// The limits are tested before anything changes, so a refused point leaves the tables as they
// were.
void CLineApproximator::Emit(CPoint p, BYTE kind) {
    if (m_error != 0) return;
    if (m_out.pointCount >= m_out.pointLimit || m_out.chainCount >= m_out.chainLimit) {
        m_error = kVectManyData;
        return;
    }
    const int o = m_out.pointCount + 1;
    // A caller's list has room for its own points; only the terminator may fall outside it.
    if (o > m_out.storedPoints && kind != PointKind::Terminator) {
        m_error = kVectManyData;
        return;
    }
    m_out.pointCount = o;
    BYTE stored = kind;
    if (kind == 0) {
        ++m_out.chainCount;
        m_out.chainStart[m_out.chainCount] = o;
        m_lineFirstPoint = o;
        stored = static_cast<BYTE>(m_line.flags);
    } else if (kind == PointKind::Terminator) {
        // This closing entry lets the last chain end like the others, one before the next start.
        // It fits because chainCount is below chainLimit here.
        m_out.chainStart[m_out.chainCount + 1] = o;
    }
    if (m_afterSplitPending) {
        stored |= PointKind::AfterSplit;
        m_afterSplitPending = false;
    }
    if (m_line.special) stored |= PointKind::SpecialLine;
    // Only a terminator gets this far without room: it is counted but not written.
    if (o > m_out.storedPoints) return;
    SetOutputPoint(o, p);
    m_out.kind[o] = stored;
}

// Works only while the line is the newest in the tables: it shortens the line by lowering
// pointCount, and the next emission reuses the slot.
void CLineApproximator::RemoveEndHooks() {
    if (m_line.flags == LineFlag::BothFree) return;
    const int first = m_lineFirstPoint;
    auto isHook = [](CPoint end, CPoint next, CPoint after) {
        return SquaredLength(end, next) <= kHookLength2 &&
               VertexCos(next.x, next.y, end.x, end.y, after.x, after.y).value > kHookCosine;
    };
    if (m_out.pointCount - first + 1 < 3) return;
    if (!(m_line.flags & LineFlag::FreeStart) &&
        isHook(OutputPoint(first), OutputPoint(first + 1), OutputPoint(first + 2))) {
        // The later points move down; the first keeps its kind byte, the line's flags.
        for (int o = first; o < m_out.pointCount; ++o) {
            SetOutputPoint(o, OutputPoint(o + 1));
            if (o > first) m_out.kind[o] = m_out.kind[o + 1];
        }
        --m_out.pointCount;
    }
    const int last = m_out.pointCount;
    // Counted again because the start may just have lost a point: a line of three points with
    // hooks at both ends keeps two.
    if (last - first + 1 < 3) return;
    if (!(m_line.flags & LineFlag::FreeEnd) &&
        isHook(OutputPoint(last), OutputPoint(last - 1), OutputPoint(last - 2))) {
        --m_out.pointCount;
    }
}

void CLineApproximator::FitSmoothedPath() {
    const int n = m_chain.count;
    int keep = m_t.smoothKeepEnds;
    // Leaving out the ends must leave at least three points: with keep 5, a line of 12 points is
    // used whole, while one of 13 passes on points 6 to 8.
    if (n <= 2 * keep + 2) keep = 0;
    CArrayEx<CVectPointItem> input;
    for (int i = keep + 1; i <= n - keep; ++i) {
        const CPoint p = m_chain.P(i);
        if (!input.Add(CVectPointItem(p.x, p.y))) {
            m_error = kVectOutOfMemory;
            return;
        }
    }
    if (!m_smoother->Smooth(input, true)) {
        m_error = kVectComplexPattern;
        return;
    }
    CPoint previous = {-999, -999};
    bool first = true;
    for (const CVectPointItem& point : m_smoother->GetOutput()) {
        const CPoint p = {RoundToInt(point.x), RoundToInt(point.y)};
        // Rounding can put neighbouring smoothed points on the same pixel; skipping them avoids
        // segments of no length.
        if (p == previous) continue;
        Emit(p, first ? 0 : PointKind::ChordEnd);
        first = false;
        previous = p;
    }
}

}  // namespace qmtrace
