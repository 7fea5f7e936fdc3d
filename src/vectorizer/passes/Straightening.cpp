// Making long segments that lie within a small angle of an axis exactly horizontal or vertical,
// by moving their free ends: scans tilt the horizontal and vertical lines of a drawing slightly.
#include <cmath>
#include <cstdlib>

#include "foundation/Numeric.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/passes/TracedLines.h"

namespace qmtrace {
namespace {

int KindAt(int index) {
    return g_PointKind[index] & kPointKindMask;
}

bool IsLineBoundary(int kind) {
    return kind == kFirstPointKind || kind == PointKind::Terminator;
}

int RoundedLength(int dx, int dy) {
    const double squared = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
    if (squared < 0.0001) return 0;
    return TruncateToInt(std::sqrt(squared) + 0.5);
}

// Straightens the segment that ends at point `i` of `line`.
void StraightenSegment(int i, int line, double tolerance) {
    const int from = i - 1;
    const int dx = g_PointX[i] - g_PointX[from];
    const int dy = g_PointY[i] - g_PointY[from];
    if (RoundedLength(dx, dy) < g_VectDerived.straightenLength) return;
    const bool startFixed = IsLineBoundary(KindAt(from)) && g_ChainStartNode[line] > 0;
    const bool endFixed = IsLineBoundary(KindAt(i + 1)) && g_ChainEndNode[line] > 0;
    const bool horizontal = std::abs(dx) >= std::abs(dy);
    const double minor = horizontal ? std::abs(dy) : std::abs(dx);
    const double major = horizontal ? std::abs(dx) : std::abs(dy);
    // The angle in radians against the tangent of the limit: nearly equal for small angles.
    if (!(std::atan(minor / major) < tolerance)) return;
    int32_t* across = horizontal ? g_PointY : g_PointX;
    if (startFixed && !endFixed) {
        across[i] = across[from];
    } else if (!startFixed && endFixed) {
        across[from] = across[i];
    } else if (!startFixed && !endFixed) {
        across[from] = across[i] = (across[from] + across[i]) / 2;
    }
}

}  // namespace

void StraightenLines() {
    ReportPassProgress(++g_nPassCounter, -1);
    const double tolerance = std::tan(g_VectDerived.straightenAngle * kPi / 180.0);
    if (QueryCancel()) {
        g_nVectError = kVectCancelled;
        return;
    }
    const int lines = g_nChainCount;
    const int last = lines >= 1 ? g_ChainStart[lines + 1] : 0;
    int line = 0;
    for (int i = 1; i <= last; ++i) {
        const int kind = KindAt(i);
        if (kind == PointKind::Terminator) break;
        if (kind == kFirstPointKind) {
            ++line;
        } else if (kind == PointKind::ChordEnd && line >= 1 && line <= lines) {
            StraightenSegment(i, line, tolerance);
        }
    }
    if (QueryCancel()) g_nVectError = kVectCancelled;
}

}  // namespace qmtrace
