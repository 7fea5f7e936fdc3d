/*
 * Decides for each traced line with two nodes whether the stroke beneath it is thick, and keeps
 * the answer as one bit in g_ChainPixelFlag. Samples along a segment are probed across in the
 * bitmap, the samples vote for the segment, and the segments vote for the line by length. Thick
 * ends are then counted at the nodes, and the counts drive two corrections: thin links between
 * thick lines are set, then lone thick lines are cleared. Bits and counts must change together,
 * since both corrections read them.
 */
#include "vectorizer/passes/LineWidthClass.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "foundation/Numeric.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/WorkMemory.h"
#include "vectorizer/passes/TracedLines.h"

namespace qmtrace {
namespace {

constexpr int kWidthTolerance = 2;       // pixels around W where the sides decide
constexpr double kSideRatioLimit = 0.5;  // below it a run is one-sided: a stroke beside a stroke
constexpr int kReachBeyondWidth = 4;     // R = W + 4
constexpr double kThickShare = 0.5;      // of a line's length on wide segments
constexpr int kCounterLimit = 127;

void ClearThickLine(int line) {
    if (g_ChainPixelFlag) g_ChainPixelFlag[line >> 3] &= static_cast<BYTE>(~(0x80 >> (line & 7)));
}

bool HasBothNodes(int line) {
    return g_ChainStartNode[line] >= 0 && g_ChainEndNode[line] >= 0;
}

// Samples of a segment of this length.
int SampleCount(double length) {
    if (length <= 5) return 1;
    if (length <= 10) return 3;
    if (length <= 30) return 5;
    if (length <= 70) return 7;
    // The count falls from 20 at length 200 to 10 just above it, then grows by one for every 20
    // pixels.
    if (length <= 200) return RoundToInt(0.1 * length);
    return std::max(10, RoundToInt(0.05 * length));
}

// The thick ends at each node, one byte a node.
class CNodeCounters {
public:
    bool Allocate() {
        m_size = 3 * int64_t{g_nArgPoints} + 128;
        m_counts = static_cast<BYTE*>(AllocWorkBuffer(m_size, 1));
        return m_counts != nullptr;
    }
    ~CNodeCounters() { FreeWorkBuffer(m_counts); }

    int At(int node) const { return Inside(node) ? m_counts[node] : 0; }
    void Raise(int node) {
        // Stopping at the limit keeps a crowded node from wrapping its byte to 0 and looking
        // empty.
        if (Inside(node) && m_counts[node] < kCounterLimit) ++m_counts[node];
    }
    void Lower(int node) {
        if (Inside(node) && m_counts[node] > 0) --m_counts[node];
    }

private:
    bool Inside(int node) const { return node >= 0 && node < m_size; }

    BYTE* m_counts = nullptr;
    int64_t m_size = 0;
};

bool MarkThickLines(const CLineWidthClassifier& classifier) {
    ++g_nPassCounter;
    const int n = g_nChainCount;
    int last = -1;
    for (int line = 1; line <= n; ++line) {
        if (QueryCancel()) {
            g_nVectError = kVectCancelled;
            return false;
        }
        const int percent = static_cast<int>(std::min<int64_t>(int64_t{100} * line / n, 100));
        if (percent != last) {
            last = percent;
            ReportPassProgress(g_nPassCounter, percent);
        }
        if (!HasBothNodes(line)) continue;
        const int first = FirstPointOf(line);
        if (classifier.IsThickLine(PointCountOf(line), g_PointX + first, g_PointY + first)) {
            SetThickLine(line);
        }
    }
    // Line n itself gives 100 percent, so this call serves a run without lines.
    if (last != 100) ReportPassProgress(g_nPassCounter, 100);
    return true;
}

// A thick line that starts and ends at the same node raises it twice, so its count of 2 keeps it
// from being cleared as a lone piece.
void CountThickEnds(CNodeCounters& counters) {
    for (int line = 1; line <= g_nChainCount; ++line) {
        if (!IsThickLine(line)) continue;
        counters.Raise(g_ChainStartNode[line]);
        counters.Raise(g_ChainEndNode[line]);
    }
}

// Lines whose two nodes each end exactly one thick line.
template <class Change>
void ForEachLinkBetweenSingleThickEnds(const CNodeCounters& counters, bool thick, Change change) {
    ReportPassProgress(++g_nPassCounter, -1);
    for (int line = 1; line <= g_nChainCount; ++line) {
        if (!HasBothNodes(line)) continue;
        const int start = g_ChainStartNode[line], end = g_ChainEndNode[line];
        // The counts are read afresh for each line because `change` alters them during the walk,
        // so an earlier line can decide a later one.
        if (counters.At(start) != 1 || counters.At(end) != 1) continue;
        if (IsThickLine(line) == thick) change(line, start, end);
    }
}

// A thin link between two thick runs belongs to them.
void BridgeThinLinks(CNodeCounters& counters) {
    // With A-B thick, B-C thin and C-D thick, B and C count 1 each, so B-C is set and both rise to
    // 2. Two thin links in a row stay thin, because the node between them counts 0.
    ForEachLinkBetweenSingleThickEnds(counters, false, [&](int line, int start, int end) {
        SetThickLine(line);
        counters.Raise(start);
        counters.Raise(end);
    });
}

// A thick piece with no thick neighbour is a blot on a thin line.
void ClearIsolatedThickLines(CNodeCounters& counters) {
    // A thick line already counts at its own nodes, so 1 at both means that no other thick line
    // ends there.
    ForEachLinkBetweenSingleThickEnds(counters, true, [&](int line, int start, int end) {
        ClearThickLine(line);
        counters.Lower(start);
        counters.Lower(end);
    });
}

}  // namespace

// Pixels outside the image read as paper, so a probe may walk over the border and its run ends
// there.
bool CLineWidthClassifier::IsInk(int x, int y) const {
    if (x < 0 || y < 0 || x >= m_image.widthPixels || y >= m_image.rows) return false;
    return m_image.image[int64_t{y} * m_image.bytesPerLine + (x >> 3)] & (0x80 >> (x & 7));
}

// With W = 10, a run of 12 or more is wide and one of 7 or less is not. From 8 to 11 the sides
// decide: 8 and 3 give 0.375 and count as wide, 6 and 5 do not.
bool CLineWidthClassifier::IsWideSample(int w, int larger, int smaller) const {
    const int width = m_image.probeWidth;
    if (w >= width + kWidthTolerance) return true;
    if (w < width - kWidthTolerance) return false;
    return larger > 0 && static_cast<double>(smaller) / larger < kSideRatioLimit;
}

// Needs a or b nonzero, as the larger one is the divisor. The width counts steps, not distance, so
// a diagonal run is longer than its number says.
ProbeRun CLineWidthClassifier::ProbeWidth(int x, int y, int a, int b) const {
    const int reach = m_image.probeWidth + kReachBeyondWidth;
    // The probe runs along the segment's normal (a, b), one pixel a step in its main direction.
    const bool stepInY = std::abs(a) < std::abs(b);
    auto at = [&](int t) {
        if (stepInY) return POINT{RoundToInt(x + static_cast<double>(a) * t / b), y + t};
        return POINT{x + t, RoundToInt(y + static_cast<double>(b) * t / a)};
    };
    auto ink = [&](int t) {
        const POINT p = at(t);
        return IsInk(p.x, p.y);
    };
    int start = 0;
    bool found = IsInk(x, y);
    // A sample may lie just off the stroke, so the nearest ink on either side becomes the start;
    // at equal distance the positive side wins.
    for (int t = 0; !found && t < reach; ++t) {
        if (ink(t)) {
            start = t;
            found = true;
        } else if (ink(-t)) {
            start = -t;
            found = true;
        }
    }
    if (!found) return {};
    auto run = [&](int direction) {
        int w = 1;
        while (w < reach && ink(start + direction * w)) ++w;
        return w;
    };
    // Both runs count the start pixel, hence the minus 1. Each stops at the reach, so W = 10 gives
    // at most 14 + 14 - 1 = 27.
    const int forward = run(1), backward = run(-1);
    return {true, forward + backward - 1, std::max(forward, backward), std::min(forward, backward)};
}

bool CLineWidthClassifier::IsWideSegment(int x0, int y0, int x1, int y1) const {
    const int a = y1 - y0, b = x0 - x1;
    if (a == 0 && b == 0) return false;  // no direction, no probe line
    const double length = std::sqrt(static_cast<double>(a) * a + static_cast<double>(b) * b);
    const int k = SampleCount(length);
    int wide = 0;
    // Dividing by k + 1 keeps the samples off the segment's ends: three samples lie at 1/4, 1/2
    // and 3/4.
    for (int j = k; j >= 1; --j) {
        const int sx = RoundToInt(
            (static_cast<double>(j) * x1 + (k + 1 - j) * static_cast<double>(x0)) / (k + 1));
        const int sy = RoundToInt(
            (static_cast<double>(j) * y1 + (k + 1 - j) * static_cast<double>(y0)) / (k + 1));
        const ProbeRun probe = ProbeWidth(sx, sy, a, b);
        if (probe.found && IsWideSample(probe.width, probe.larger, probe.smaller)) ++wide;
    }
    // A tie counts as wide, and a sample without ink counts against: 2 of 3 or 5 of 10 are enough.
    return 2 * wide >= k;
}

bool CLineWidthClassifier::IsThickLine(int count, const int32_t* xs, const int32_t* ys) const {
    // The small start value avoids 0 / 0 for a line without length, which comes out thin. It also
    // tips an exact half to thin: 10 / 20.0001 is below 0.5.
    double total = 0.0001, wide = 0.0;
    for (int i = 0; i + 1 < count; ++i) {
        const double dx = static_cast<double>(xs[i + 1]) - xs[i],
                     dy = static_cast<double>(ys[i + 1]) - ys[i];
        const double length = std::sqrt(dx * dx + dy * dy);
        total += length;
        if (IsWideSegment(xs[i], ys[i], xs[i + 1], ys[i + 1])) wide += length;
    }
    return wide / total >= kThickShare;
}

void SearchChainPixels() {
    if (!g_ChainPixelFlag || !g_FrontImage.image) return;
    const CLineWidthClassifier classifier(g_FrontImage);
    // After a cancel the bits set so far remain, without the smoothing.
    if (!MarkThickLines(classifier)) return;
    CNodeCounters counters;
    if (!counters.Allocate()) {
        g_nVectError = kVectOutOfMemory;
        return;
    }
    CountThickEnds(counters);
    // Bridging must come first: in a thick, thin, thick chain both thick pieces would otherwise be
    // cleared as lone ones.
    BridgeThinLinks(counters);
    ClearIsolatedThickLines(counters);
}

}  // namespace qmtrace
