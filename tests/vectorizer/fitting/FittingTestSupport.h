// Pixel chains drawn from known shapes, and the line approximation run on one of them.
#pragma once

#include <cmath>
#include <cstdlib>
#include <vector>

#include "foundation/Numeric.h"
#include "vectorizer/fitting/LineApproximation.h"

namespace qmtrace {

// The 8-connected pixels of the polyline through `vertices`, from the first vertex on.
inline std::vector<CPoint> PixelChain(const std::vector<CPoint>& vertices) {
    // At least one vertex is required. A single vertex gives a chain of one pixel.
    std::vector<CPoint> chain{vertices.front()};
    for (size_t v = 1; v < vertices.size(); ++v) {
        const CPoint a = vertices[v - 1];
        const CPoint b = vertices[v];
        // Steps follow the longer axis, so that coordinate moves by exactly one each time and the
        // other by at most one. From (60, 0) to (90, 52) there are 52 steps. Counting from 1
        // avoids storing a shared vertex twice, and a repeated vertex gives no steps, so the
        // division by zero is never reached.
        const int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
        for (int k = 1; k <= steps; ++k) {
            chain.push_back({a.x + RoundToInt(double(k) * (b.x - a.x) / steps),
                             a.y + RoundToInt(double(k) * (b.y - a.y) / steps)});
        }
    }
    return chain;
}

// The pixels of an arc, `from` to `to` degrees, 8-connected.
inline std::vector<CPoint> ArcChain(double cx, double cy, double radius, double from, double to) {
    std::vector<CPoint> corners;
    // One sample for every 20 / radius degrees is about a third of a pixel along the arc. Radius
    // 150 over 90 degrees gives 675 samples.
    const int samples = std::max(8, static_cast<int>(std::fabs(to - from) * radius / 20));
    for (int k = 0; k <= samples; ++k) {
        const double a = (from + (to - from) * k / samples) * kRadiansPerDegree;
        const CPoint p = {RoundToInt(cx + radius * std::cos(a)),
                          RoundToInt(cy + radius * std::sin(a))};
        // Samples this dense often round to the same pixel, which is kept once.
        if (corners.empty() || !(corners.back() == p)) corners.push_back(p);
    }
    return PixelChain(corners);
}

// Distance from p to the polyline.
inline double DistanceToPolyline(CPoint p, const std::vector<CPoint>& polyline) {
    double best = 1e300;
    for (size_t i = 0; i + 1 < polyline.size(); ++i) {
        const double ax = polyline[i].x, ay = polyline[i].y;
        const double dx = polyline[i + 1].x - ax, dy = polyline[i + 1].y - ay;
        const double l2 = dx * dx + dy * dy;
        // This is the position of the nearest point along the segment, 0 to 1 after clamping. A
        // segment of no length uses its start point.
        double t = l2 > 0 ? ((p.x - ax) * dx + (p.y - ay) * dy) / l2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        best = std::min(best, std::hypot(p.x - (ax + t * dx), p.y - (ay + t * dy)));
    }
    // One point makes no segment, so the loop has measured nothing. An empty polyline leaves the
    // huge start value.
    if (polyline.size() == 1) best = std::hypot(p.x - polyline[0].x, p.y - polyline[0].y);
    return best;
}

// The two vectors run in parallel: kinds[i] belongs to points[i].
struct Approximation {
    std::vector<CPoint> points;
    std::vector<BYTE> kinds;
    int error = 0;
};

inline FitThresholds DefaultThresholds() {
    return DeriveFitThresholds(FitSettings{});
}

// Approximates one chain as a line of its own, the terminator left out of the result.
inline Approximation Approximate(const std::vector<CPoint>& chain, const LineRecord& line,
                                 const FitThresholds& thresholds = DefaultThresholds()) {
    const int n = static_cast<int>(chain.size());
    // Chain and output are both numbered from 1, hence the extra entry. The output arrays are two
    // entries longer than the limit of 2n + 6 set below.
    std::vector<int32_t> xs(n + 1), ys(n + 1), split(n + 1), outX(2 * n + 8), outY(2 * n + 8);
    std::vector<int16_t> corner(n + 1);
    std::vector<BYTE> kinds(2 * n + 8);
    std::vector<int32_t> starts(8), startNodes(8), endNodes(8);
    for (int i = 1; i <= n; ++i) {
        xs[i] = chain[i - 1].x;
        ys[i] = chain[i - 1].y;
    }
    ApproximationOutput output;
    output.x = outX.data();
    output.y = outY.data();
    output.kind = kinds.data();
    output.chainStart = starts.data();
    output.chainStartNode = startNodes.data();
    output.chainEndNode = endNodes.data();
    output.pointLimit = 2 * n + 6;
    output.chainLimit = 5;
    output.storedPoints = 2 * n + 6;
    CLineApproximator approximator(thresholds, output, split);
    approximator.ApproximateLine(line, ChainView{xs.data(), ys.data(), 0, corner.data(), 0, n});
    approximator.EmitTerminator();
    Approximation result;
    result.error = approximator.Error();
    // The approximator keeps its count in the caller's struct. After the terminator is emitted
    // that count is the terminator's own index, so stopping before it leaves the terminator out.
    for (int o = 1; o < output.pointCount; ++o) {
        result.points.push_back({outX[o], outY[o]});
        result.kinds.push_back(kinds[o]);
    }
    return result;
}

inline LineRecord FreeLine() {
    LineRecord line;
    line.flags = LineFlag::BothFree;
    return line;
}

}  // namespace qmtrace
