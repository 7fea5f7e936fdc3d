#include "vectorizer/fitting/ContourSmoothing.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "foundation/Numeric.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFile.h"
#include "vectorizer/fitting/VertexReduction.h"

namespace qmtrace {
namespace {

constexpr int kLeastBumpChain = 9;    // RemoveStepBumps and CutStairSteps need this many points
constexpr int kLeastCornerChain = 8;  // SmoothStairCorners needs this many

struct Point {
    int64_t x;
    int64_t y;
};

// A chain under one step: its points, which points the step deletes, and its cyclic indexing.
// Marks are kept apart from the coordinates, so that any coordinate survives a step.
class CChainStep {
public:
    CChainStep(int& n, int32_t* x, int32_t* y)
        : m_n(n), m_x(x), m_y(y), m_marks(static_cast<size_t>(n), false) {
        m_closed = IsClosedChain(n, x, y, RunChainsMayClose());
    }

    bool Closed() const { return m_closed; }
    int Start() const { return m_closed ? 0 : 1; }
    int Count() const { return m_n; }

    // Indices beyond the ends wrap over 0 .. n - 2, for open chains as well.
    int Cyclic(int i) const {
        const int period = m_n - 1;
        if (period <= 0) return 0;
        if (i < 0) i += period;
        if (i >= period) i -= period;
        return i;
    }
    int Prev(int i) const { return i <= 0 ? m_n - 2 : i - 1; }
    int Next(int i) const { return i >= m_n - 1 ? 1 : i + 1; }

    Point At(int i) const { return {m_x[i], m_y[i]}; }
    void Set(int i, int64_t x, int64_t y) {
        m_x[i] = static_cast<int32_t>(x);
        m_y[i] = static_cast<int32_t>(y);
        m_marks[i] = false;
    }
    void Mark(int i) { m_marks[i] = true; }

    // The turn at i: false when the triangle with its neighbours has no positive area.
    bool Turn(int i) const {
        if (i < 0) i = m_n - 2;
        const Point p = At(Prev(i)), c = At(i), q = At(Next(i));
        const int64_t area = p.x * (c.y - q.y) + c.x * (q.y - p.y) + q.x * (p.y - c.y);
        return area > 0;
    }

    // Keeps the unmarked points among 0 .. n - 2 and closes the chain again.
    void Pack() {
        const Point last = At(m_n - 1);
        int kept = 0;
        for (int i = 0; i <= m_n - 2; ++i) {
            if (m_marks[i]) continue;
            m_x[kept] = m_x[i];
            m_y[kept] = m_y[i];
            ++kept;
        }
        if (kept == 0) return;  // nothing of the chain would stay: leave it whole
        const Point closing = m_closed ? At(0) : last;
        m_x[kept] = static_cast<int32_t>(closing.x);
        m_y[kept] = static_cast<int32_t>(closing.y);
        m_n = kept + 1;
    }

    // After Pack: drops each point equal to the one kept before it.
    void DropRepeats() {
        const int end = m_closed ? m_n - 1 : m_n;
        int kept = 0;
        for (int i = 0; i < end; ++i) {
            if (kept > 0 && m_x[i] == m_x[kept - 1] && m_y[i] == m_y[kept - 1]) continue;
            m_x[kept] = m_x[i];
            m_y[kept] = m_y[i];
            ++kept;
        }
        if (m_closed) {
            m_x[kept] = m_x[0];
            m_y[kept] = m_y[0];
            ++kept;
        }
        m_n = kept;
    }

private:
    int& m_n;
    int32_t* m_x;
    int32_t* m_y;
    std::vector<bool> m_marks;
    bool m_closed = false;
};

// A chain of one or two points leaves with exactly two: a single point doubles.
bool MakeShortChainTwoPoints(int& n, int32_t* x, int32_t* y) {
    if (n > 2) return false;
    if (n == 1) {
        x[1] = x[0];
        y[1] = y[0];
        n = 2;
    }
    return true;
}

// Drops every inner point for which `drop`(previous, point, next) holds, judged against the
// input neighbours.
template <class Drop>
void DropInnerPoints(int& n, int32_t* x, int32_t* y, Drop drop) {
    if (MakeShortChainTwoPoints(n, x, y)) return;
    Point previous{x[0], y[0]};
    int kept = 1;
    for (int i = 1; i <= n - 2; ++i) {
        const Point here{x[i], y[i]}, next{x[i + 1], y[i + 1]};
        if (!drop(previous, here, next)) {
            x[kept] = x[i];
            y[kept] = y[i];
            ++kept;
        }
        previous = here;
    }
    x[kept] = x[n - 1];
    y[kept] = y[n - 1];
    n = kept + 1;
}

// The two legs of the corner at a point, from the step into it and the step out of it; false
// when the corner is not one the notch removal looks at.
bool CornerLegs(Point d1, Point d2, int64_t& shorter, int64_t& longer) {
    int64_t a = 0, b = 0;
    if (d1.y > 0 && d2.x > 0) {
        a = d1.y;
        b = d2.x;
    } else if (d1.x > 0 && d2.y < 0) {
        a = d1.x;
        b = d2.y;
    } else if (d1.y >= 0 || d2.x >= 0) {
        if (!(d1.x < 0 && d2.y > 0)) return false;
        a = d1.x;
        b = d2.y;
    } else {
        a = d1.y;
        b = d2.x;
    }
    a = std::abs(a);
    b = std::abs(b);
    shorter = std::min(a, b);
    longer = std::max(a, b);
    return true;
}

double SignedSquaredCosineOf(Point u, Point w) {
    return SignedSquaredCosine(0, 0, u.x, u.y, w.x, w.y);
}

// Where one end of a run lands when it moves onto the neighbouring segment's line. `from` is the
// run's end that moves, `to` its other end, `length` the run's length; invalid ends are false.
// `towards` is +1 when the run rises from `from` to `to`, else -1.
bool PlaceRunEnd(double& v, double from, double to, double length, bool moveFromStart) {
    const bool forward = from < to;
    const double lo = forward ? from : to, hi = forward ? to : from;
    if (moveFromStart) {
        // The start end: it may move along the run, or beyond its far end by up to 2L.
        if (forward ? v < from : v > from) return false;
        if (v >= lo && v <= hi) {
            v = forward ? std::max(v - 0.5, from) : std::min(v + 0.5, from);
            return true;
        }
        if (std::abs(v - to) > 2 * length) return false;
        v = to;
        return true;
    }
    if (forward ? v > to : v < to) return false;
    if (v >= lo && v <= hi) {
        v = forward ? std::min(v + 0.5, to) : std::max(v - 0.5, to);
        return true;
    }
    if (std::abs(from - v) > 2 * length) return false;
    v = from;
    return true;
}

// One run of SmoothStairCorners along one axis. `along` reads the run's coordinate and `across`
// the other one.
template <class Along, class Across, class Make>
void SmoothRun(CChainStep& chain, int i, const Point (&p)[6], int mode, Along along, Across across,
               Make make) {
    // p: pm, p0, p1, p2, p3, p4.
    const Point &pm = p[0], &p0 = p[1], &p1 = p[2], &p2 = p[3], &p3 = p[4], &p4 = p[5];
    const double length = std::abs(static_cast<double>(along(p2) - along(p1)));
    double startEnd = 0.0, endEnd = 0.0;
    bool startValid = false, endValid = false;
    if (along(p0) == along(p1) && std::abs(across(p0) - across(p1)) <= 1 &&
        across(p0) != across(pm)) {
        startEnd = mode == 0 ? LineAtCoordinate(0, double(p1.y), double(p0.x), double(p0.y),
                                                double(pm.x), double(pm.y))
                             : LineAtCoordinate(1, double(p1.x), double(p0.x), double(p0.y),
                                                double(pm.x), double(pm.y));
        startValid = PlaceRunEnd(startEnd, double(along(p1)), double(along(p2)), length, true);
    }
    if (along(p2) == along(p3) && std::abs(across(p3) - across(p2)) <= 1 &&
        across(p3) != across(p4)) {
        endEnd = mode == 0 ? LineAtCoordinate(0, double(p1.y), double(p3.x), double(p3.y),
                                              double(p4.x), double(p4.y))
                           : LineAtCoordinate(1, double(p1.x), double(p3.x), double(p3.y),
                                              double(p4.x), double(p4.y));
        endValid = PlaceRunEnd(endEnd, double(along(p1)), double(along(p2)), length, false);
    }
    const int i0 = chain.Cyclic(i - 1), i2 = chain.Cyclic(i + 1), i3 = chain.Cyclic(i + 2);
    if (startValid && endValid &&
        length - 0.5 < std::abs(endEnd - along(p2)) + std::abs(startEnd - along(p1))) {
        // The moved ends overlap: the run collapses into its middle.
        chain.Mark(i0);
        chain.Mark(i2);
        chain.Mark(i3);
        make(i, RoundToInt((startEnd + endEnd) / 2), across(p1));
        return;
    }
    if (startValid) {
        chain.Mark(i0);
        make(i, RoundToInt(startEnd), across(p1));
    }
    if (endValid) {
        chain.Mark(i3);
        make(i2, RoundToInt(endEnd), across(p2));
    }
}

}  // namespace

StairThresholds RunStairThresholds() {
    const FittingPresets& f = g_FittingPresets;
    return {f.integers[0], f.integers[1], f.integers[2], f.integers[3]};
}

double LineAtCoordinate(int mode, double value, double px, double py, double qx, double qy) {
    const double a = qy - py, b = px - qx, c = py * qx - px * qy;
    if (mode == 0) return -(c + b * value) / a;
    return -(c + a * value) / b;
}

int64_t SignedArea2(int n, const int32_t* x, const int32_t* y) {
    int64_t sum = 0;
    for (int i = 0; i + 1 < n; ++i) {
        sum += int64_t{x[i]} * y[i + 1] - int64_t{x[i + 1]} * y[i];
    }
    return sum;
}

void RemoveMidpoints(int& n, int32_t* x, int32_t* y) {
    DropInnerPoints(n, x, y, [](Point a, Point p, Point b) {
        return 2 * p.x == a.x + b.x && 2 * p.y == a.y + b.y;
    });
}

void RemoveCollinearPoints(int& n, int32_t* x, int32_t* y) {
    DropInnerPoints(n, x, y, [](Point a, Point p, Point b) {
        return (b.x - p.x) * (p.y - a.y) == (p.x - a.x) * (b.y - p.y);
    });
}

void RemoveStairNotches(int& n, int32_t* x, int32_t* y, const StairThresholds& t) {
    if (n < 3) return;
    CChainStep chain(n, x, y);
    for (int i = chain.Start(); i <= n - 2; ++i) {
        const Point before = chain.At(i == 0 ? n - 2 : i - 1), here = chain.At(i),
                    after = chain.At(i + 1);
        int64_t shorter = 0, longer = 0;
        if (!CornerLegs({here.x - before.x, here.y - before.y},
                        {after.x - here.x, after.y - here.y}, shorter, longer)) {
            continue;
        }
        const bool candidate =
            (shorter == 1 && longer < t.p0) || (t.p2 == 2 && shorter == 2 && longer < t.p1);
        if (!candidate) continue;
        const bool turn = chain.Turn(i);
        if (turn != chain.Turn(chain.Cyclic(i - 1)) && turn != chain.Turn(chain.Cyclic(i + 1))) {
            chain.Mark(i);
        }
    }
    chain.Pack();
}

void RemoveStepBumps(int& n, int32_t* x, int32_t* y, const StairThresholds& t) {
    if (n < kLeastBumpChain) return;
    CChainStep chain(n, x, y);
    for (int i = chain.Start(); i <= n - 2; ++i) {
        const Point a = chain.At(chain.Cyclic(i - 1)), b = chain.At(i),
                    c = chain.At(chain.Cyclic(i + 1)), d = chain.At(chain.Cyclic(i + 2)),
                    e = chain.At(chain.Cyclic(i - 2)), f = chain.At(chain.Cyclic(i + 3));
        bool remove = false;
        if (b.x == c.x && std::abs(b.y - c.y) <= t.p3 && std::abs(a.x - b.x) == 1 && a.y == b.y &&
            std::abs(c.x - d.x) == 1 && c.y == d.y && a.x - b.x == d.x - c.x) {
            remove = b.y < c.y ? e.y <= a.y && f.y >= d.y : e.y >= a.y && f.y <= d.y;
        } else if (std::abs(b.x - c.x) <= t.p3 && b.y == c.y && std::abs(a.y - b.y) == 1 &&
                   a.x == b.x && std::abs(c.y - d.y) == 1 && c.x == d.x && a.y - b.y == d.y - c.y) {
            remove = b.x >= c.x ? e.x >= a.x && f.x <= d.x : e.x <= a.x && f.x >= d.x;
        }
        if (remove) {
            chain.Mark(i);
            chain.Mark(chain.Cyclic(i + 1));
        }
    }
    chain.Pack();
}

void CutStairSteps(int& n, int32_t* x, int32_t* y) {
    if (n < kLeastBumpChain) return;
    CChainStep chain(n, x, y);
    for (int i = chain.Start(); i <= n - 2; ++i) {
        const int ia = chain.Cyclic(i - 1);
        const Point a = chain.At(ia), b = chain.At(i);
        const int64_t dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
        if (!((dx == 0 && dy == 1) || (dx == 1 && dy == 0))) continue;
        const Point p = chain.At(chain.Cyclic(i - 2)), q = chain.At(chain.Cyclic(i + 1));
        const Point u{p.x - a.x, p.y - a.y}, w{q.x - b.x, q.y - b.y};
        if ((u.x == 0 && u.y == 0) || (w.x == 0 && w.y == 0)) continue;  // no direction
        if (SignedSquaredCosineOf(u, w) >= 0) continue;
        const double ca = SignedSquaredCosine(a.x, a.y, b.x, b.y, p.x, p.y);
        const double cb = SignedSquaredCosine(b.x, b.y, a.x, a.y, q.x, q.y);
        chain.Mark(cb <= ca ? i : ia);
    }
    chain.Pack();
}

void SmoothStairCorners(int& n, int32_t* x, int32_t* y) {
    if (n < kLeastCornerChain) return;
    CChainStep chain(n, x, y);
    auto setPoint = [&](int index, int64_t px, int64_t py) { chain.Set(index, px, py); };
    for (int i = chain.Start(); i <= n - 2; ++i) {
        const Point p[6] = {chain.At(chain.Cyclic(i - 2)),
                            chain.At(chain.Cyclic(i - 1)),
                            chain.At(i),
                            chain.At(chain.Cyclic(i + 1)),
                            chain.At(chain.Cyclic(i + 2)),
                            chain.At(chain.Cyclic(i + 3))};
        const Point &p1 = p[2], &p2 = p[3];
        if (p1.y == p2.y) {
            SmoothRun(
                chain, i, p, 0, [](const Point& q) { return q.x; },
                [](const Point& q) { return q.y; }, setPoint);
        }
        if (p1.x == p2.x) {
            SmoothRun(
                chain, i, p, 1, [](const Point& q) { return q.y; },
                [](const Point& q) { return q.x; },
                [&](int index, int64_t py, int64_t px) { chain.Set(index, px, py); });
        }
    }
    chain.Pack();
    chain.DropRepeats();
}

void ReduceContourPoints(int& n, int32_t* x, int32_t* y) {
    // A chain has at least two points after its first step; it keeps them.
    if (n <= 2) return;
    const FittingPresets& f = g_FittingPresets;
    ReductionThresholds t;
    t.c1 = f.negCos2First;
    t.c2 = f.negCos2Second;
    t.d1 = f.g2;
    t.d2 = f.h2;
    t.dr = f.i;
    t.progressive = g_VectOptions.roughPoint == 1;
    t.mayClose = RunChainsMayClose();
    ReducePoints(n, x, y, t);
}

void SmoothChain(int type, int& n, int32_t* x, int32_t* y) {
    if (type < 1 || type > 5) return;
    RemoveMidpoints(n, x, y);
    if (type == 1) return;
    const StairThresholds t = RunStairThresholds();
    RemoveStairNotches(n, x, y, t);
    RemoveCollinearPoints(n, x, y);
    SmoothStairCorners(n, x, y);
    if (type >= 4) RemoveStepBumps(n, x, y, t);
    if (type == 5) CutStairSteps(n, x, y);
    if (type >= 3) ReduceContourPoints(n, x, y);
}

void WriteSmoothedContour(FILE* file, int& n, int32_t* x, int32_t* y) {
    SmoothChain(g_VectOptions.rasterType, n, x, y);
    const int orientation = SignedArea2(n, x, y) <= 0 ? 1 : 0;
    WriteWorkByte(orientation, file);
    for (int i = 0; i < n; ++i) {
        WriteWorkInt(x[i], file);
        WriteWorkInt(y[i], file);
    }
    WriteWorkInt(-1, file);
    WriteWorkInt(-1, file);
}

}  // namespace qmtrace
