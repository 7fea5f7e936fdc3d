// The gentle-arc piece finder of result retrieval: once per line it marks every interior point
// that lies on a gentle arc with its two neighbours, then hands the line out piece by piece; a
// piece is an arc piece when its first interior point is marked. The marks are kept beside the
// points, so the caller's coordinates are never changed.
#include "vectorizer/fitting/ArcPieces.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Numeric.h"
#include "vectorizer/VectorGeometry.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {

namespace {

constexpr double kArcCosineLimit = -0.3;
constexpr double kLeastDeterminant = 3.0;  // smaller: the three points count as collinear
constexpr double kLeastChordTolerance = 1.5;
constexpr double kNeighbourRatio = 5.0;  // longest over shortest arm, times the curve factor
constexpr double kLeastArm = 0.5;

// The marks of the line being cut.
std::vector<char> g_ArcMarks;

double Length(double dx, double dy) {
    const double l2 = dx * dx + dy * dy;
    return l2 < 0.0001 ? 0.0 : std::sqrt(l2);
}

}  // namespace

ArcPieceSettings RunArcPieceSettings() {
    return {g_VectOptions.curveFactor, g_VectDerived.curveCosine1, g_VectDerived.curveCosine2,
            g_VectDerived.chordTolerance, g_VectDerived.maxDeviation};
}

int GetArcChordTolerance(CPoint a, CPoint b, const ArcPieceSettings& s) {
    const double length = Length(double(b.x) - a.x, double(b.y) - a.y);
    const double tolerance =
        std::min(std::max(s.chordTolerance * length, kLeastChordTolerance), s.maxDeviation);
    return RoundToInt(s.curveFactor * tolerance * 1.5);
}

bool IsGentleArcPoint(CPoint p0, CPoint p1, CPoint p2, double maxCos, const ArcPieceSettings& s) {
    const double ax = double(p0.x) - p1.x;
    const double ay = double(p0.y) - p1.y;
    const double bx = double(p2.x) - p1.x;
    const double by = double(p2.y) - p1.y;
    const double d = ax * by - ay * bx;
    double h1 = 0;
    double h2 = 0;
    if (std::fabs(d) >= kLeastDeterminant) {
        const double a2 = ax * ax + ay * ay;
        const double b2 = bx * bx + by * by;
        const double mx = (by * a2 - ay * b2) / (2 * d);
        const double my = (ax * b2 - bx * a2) / (2 * d);
        const double r = Length(mx, my);
        h1 = r - Length(mx - ax / 2, my - ay / 2);
        h2 = r - Length(mx - bx / 2, my - by / 2);
    }
    if (h1 > GetArcChordTolerance(p0, p1, s) || h2 > GetArcChordTolerance(p1, p2, s)) {
        return false;
    }
    const double c = VertexCos(p1.x, p1.y, p0.x, p0.y, p2.x, p2.y).value;
    return c <= maxCos && s.curveCosine1 <= c && c <= s.curveCosine2;
}

void MarkArcPoints(int n, const int32_t* xs, const int32_t* ys, const ArcPieceSettings& s,
                   std::vector<char>& marks) {
    marks.assign(std::max(n, 0), 0);
    for (int i = 1; i <= n - 2; ++i) {
        const CPoint p0 = {xs[i - 1], ys[i - 1]};
        const CPoint p1 = {xs[i], ys[i]};
        const CPoint p2 = {xs[i + 1], ys[i + 1]};
        const double d1 = Length(double(p1.x) - p0.x, double(p1.y) - p0.y) + 0.001;
        const double d2 = Length(double(p2.x) - p1.x, double(p2.y) - p1.y) + 0.001;
        marks[i] = std::max(d1, d2) / std::min(d1, d2) <= kNeighbourRatio * s.curveFactor &&
                   (d1 >= kLeastArm || d2 >= kLeastArm) &&
                   IsGentleArcPoint(p0, p1, p2, kArcCosineLimit, s);
    }
}

LinePiece NextArcPiece(int n, int start, const int32_t* xs, const int32_t* ys,
                       const ArcPieceSettings& s, std::vector<char>& marks) {
    if (n < 4) return {n - 1, false};
    if (start == 0 || static_cast<int>(marks.size()) != n) MarkArcPoints(n, xs, ys, s, marks);
    if (start + 1 >= n - 1) return {n - 1, false};
    auto marked = [&](int i) { return i >= 0 && i < n && marks[i] != 0; };
    if (marked(start + 1)) {
        int end = start + 2;
        while (end < n - 1 && marked(end)) ++end;
        return {end, true};
    }
    for (int j = start + 2; j <= n - 1; ++j) {
        if (marked(j)) return {j - 1, false};
    }
    return {n - 1, false};
}

LinePiece NextArcOrLinePiece(int n, int start, int32_t* xs, int32_t* ys) {
    return NextArcPiece(n, start, xs, ys, RunArcPieceSettings(), g_ArcMarks);
}

}  // namespace qmtrace
