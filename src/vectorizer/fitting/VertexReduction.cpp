// Vertex reduction: the per-point rule, the progressive rule and the reinstatement walk.
#include "vectorizer/fitting/VertexReduction.h"

#include <cmath>
#include <new>
#include <vector>

#include "vectorizer/VectorizerState.h"

namespace qmtrace {

namespace {

// -cos²(125°): below it a point of the progressive rule bends too little to stay by its angle.
constexpr double kProgressiveAngle = -0.32898992833716567;
constexpr double kProgressiveReach = 5.0;  // a point this far from its next one stays
// Chords join whole-number coordinates, so only a chord of length 0 falls below this limit; the
// next shortest is 1.
constexpr double kShortChord = 1e-5;

// Reduces one chain in the caller's arrays. Marking and reinstating only set flags, so neighbour
// and turn tests keep seeing the original points; coordinates move only in Pack, once the
// decisions are made.
class ChainReduction {
public:
    ChainReduction(int n, int32_t* x, int32_t* y, const ReductionThresholds& t,
                   std::vector<char>& marks)
        : m_n(n), m_x(x), m_y(y), m_t(t), m_mark(marks) {
        // Every point starts as kept, so the ends of an open chain, which the marking loops skip,
        // stay.
        m_mark.assign(n, 0);
        m_closed = IsClosedChain(n, x, y, t.mayClose);
    }

    // Marks, reinstates and packs; the new count.
    int Run() {
        // The progressive rule measures the points dropped since the last kept one while it marks,
        // so no walk follows it. The plain rule compares a point with its direct neighbours only
        // and could mark a whole gentle arc, so Reinstate has to limit the drift.
        if (m_t.progressive) {
            MarkProgressively();
        } else {
            MarkByRule();
            Reinstate();
        }
        return Pack();
    }

private:
    int Prev(int i) const { return i <= 0 ? m_n - 2 : i - 1; }
    int Next(int i) const { return i >= m_n - 1 ? 1 : i + 1; }
    // Along the chain: cyclic over 0 .. n - 2 when closed, plain when open.
    int WalkNext(int i) const { return m_closed && i + 1 > m_n - 2 ? 0 : i + 1; }
    // Gives -1 before point 0 of an open chain; the backward loops stop on that value.
    int WalkPrev(int i) const { return m_closed && i - 1 < 0 ? m_n - 2 : i - 1; }
    // Point 0 of a closed chain is a vertex like the others and may be dropped; in an open chain
    // it is an end and is not judged.
    int First() const { return m_closed ? 0 : 1; }

    // The sign of twice the area of the triangle prev, i, next. For (0,0), (1,0), (1,1) the sum is
    // 1, so the turn is positive; a straight point gives 0 and counts as not positive. An index of
    // -1, passed for the point before 0, wraps to n - 2.
    bool TurnsPositive(int i) const {
        if (i < 0) i = m_n - 2;
        const int p = Prev(i);
        const int q = Next(i);
        const int64_t area = int64_t{m_x[p]} * (int64_t{m_y[i]} - m_y[q]) +
                             int64_t{m_x[i]} * (int64_t{m_y[q]} - m_y[p]) +
                             int64_t{m_x[q]} * (int64_t{m_y[p]} - m_y[i]);
        return area > 0;
    }

    double Cosine(int q, int a, int b) const {
        return SignedSquaredCosine(m_x[q], m_y[q], m_x[a], m_y[a], m_x[b], m_y[b]);
    }
    double Distance2(int p, int a, int b) const {
        return LineDistance2(m_x[p], m_y[p], m_x[a], m_y[a], m_x[b], m_y[b]);
    }

    // For (0,0), (10,1), (20,0) the middle point has a = -0.96 and d = 1. With d1 = 0.25 it is
    // notable by distance even if the angle is too flat; with d2 = 0.64 it stays whichever way its
    // neighbours turn.
    void MarkByRule() {
        for (int i = First(); i <= m_n - 2; ++i) {
            const double a = Cosine(i, Prev(i), Next(i));
            const double d = Distance2(i, Prev(i), Next(i));
            const bool notable = a >= m_t.c1 || d >= m_t.d1;
            const bool turn = TurnsPositive(i);
            const bool consistent = turn == TurnsPositive(i - 1) || turn == TurnsPositive(i + 1);
            const bool stays = notable && (consistent || a >= m_t.c2 || d >= m_t.d2);
            m_mark[i] = !stays;
        }
    }

    // The nearest unmarked point before i, or 0 when there is none.
    int KeptBefore(int i) const {
        // Points after i are not judged yet and count as kept, so for point 0 of a closed chain
        // this finds n - 2.
        for (int p = WalkPrev(i); p >= 0 && p != i; p = WalkPrev(p)) {
            if (!m_mark[p]) return p;
            if (!m_closed && p == 0) break;
        }
        return 0;
    }

    // Must run in ascending order: the chord for i starts at the last kept point, which depends on
    // the marks already set.
    void MarkProgressively() {
        for (int i = First(); i <= m_n - 2; ++i) {
            const int p = KeptBefore(i);
            const int q = Next(i);
            const double a = Cosine(i, p, q);
            double farthest = -999;
            // Covers the points dropped since p as well as i itself, so small deviations cannot
            // add up unnoticed over a run of drops.
            for (int t = WalkNext(p); t != WalkNext(i); t = WalkNext(t)) {
                farthest = std::max(farthest, Distance2(t, p, q));
                if (t == i) break;
            }
            const bool turn = TurnsPositive(i);
            const bool turnsLikeNext = turn == TurnsPositive(q);
            bool mark;
            // The order of the cases matters. Flat and close points go first; then a point that
            // starts a new turn direction stays, while one that turns unlike both p and q goes if
            // it is under the second limits.
            if (a < m_t.c1 && farthest < m_t.d1) {
                mark = true;
            } else if (turn != TurnsPositive(p) && turnsLikeNext) {
                mark = false;
            } else if (turn != TurnsPositive(p) && a < m_t.c2 && farthest < m_t.d2) {
                mark = true;
            } else if (turnsLikeNext || a >= kProgressiveAngle || farthest >= m_t.d2) {
                mark = false;
            } else {
                // A neighbour offset by (3,4) is exactly 5 away, so the point stays; one offset by
                // (3,3) is about 4.24 away, so it goes.
                const double dx = double(m_x[i]) - m_x[q];
                const double dy = double(m_y[i]) - m_y[q];
                mark = std::sqrt(dx * dx + dy * dy) < kProgressiveReach;
            }
            m_mark[i] = mark;
        }
    }

    // Whether point t strays too far from the chord from the anchor to k.
    bool Exceeds(int t, int anchor, int k) const {
        const double cx = double(m_x[k]) - m_x[anchor];
        const double cy = double(m_y[k]) - m_y[anchor];
        const double chord = std::sqrt(cx * cx + cy * cy);
        // The unit of dr depends on the mode: here it is compared with a squared distance, in the
        // two-stage mode with a plain one.
        if (m_t.reinstatement == Reinstatement::Squared) {
            if (chord == 0) return false;
            return Distance2(t, anchor, k) > m_t.dr;
        }
        // LineDistance2 returns 0 when both ends coincide, which would hide a loop that comes back
        // to its anchor, so the distance to that point is used instead.
        if (chord < kShortChord) {
            const double dx = double(m_x[t]) - m_x[k];
            const double dy = double(m_y[t]) - m_y[k];
            return std::sqrt(dx * dx + dy * dy) > m_t.dr;
        }
        return std::sqrt(Distance2(t, anchor, k)) > m_t.dr;
    }

    // Walks the chain from anchor to anchor and puts marked points back where the chord that
    // skips them would stray too far.
    void Reinstate() {
        int start = -1;
        for (int i = 0; i <= m_n - 2; ++i) {
            if (!m_mark[i]) {
                start = i;
                break;
            }
        }
        // With every point of a closed chain marked, the walk would have no anchor and no end, so
        // point 0 is kept.
        if (start < 0) {
            m_mark[0] = 0;
            start = 0;
        }
        auto ended = [&](int j) { return m_closed ? j == start : j >= m_n - 1; };
        int anchor = start;
        int reinstated = -1;  // the last point put back in the current run of marked points
        int j = WalkNext(start);
        while (!ended(j)) {
            if (!m_mark[j]) {
                anchor = j;
                reinstated = -1;
                j = WalkNext(j);
                continue;
            }
            // Lengthens the chord from the anchor one point at a time and tests all the points it
            // would skip, until one strays or an unmarked point ends the run.
            for (int k = WalkNext(j);; k = WalkNext(k)) {
                int stray = -1;
                for (int t = j; t != k; t = WalkNext(t)) {
                    if (Exceeds(t, anchor, k)) {
                        stray = t;
                        break;
                    }
                }
                if (stray >= 0) {
                    // The point before the stray one comes back, as the chord had not yet failed
                    // there. With j = 4 and a stray at 6, point 5 returns and the walk resumes at
                    // 6. The result is never before j, so the walk advances.
                    const int back = stray == j ? j : WalkPrev(stray);
                    m_mark[back] = 0;
                    if (m_t.reinstatement == Reinstatement::TwoStage) {
                        DropAgain(reinstated, back, start);
                    }
                    reinstated = back;
                    anchor = back;
                    j = WalkNext(back);
                    break;
                }
                if (!m_mark[k]) {
                    anchor = k;
                    reinstated = -1;
                    j = k;
                    break;
                }
                if (ended(k)) {  // cannot happen: the walk's end is never marked
                    j = k;
                    break;
                }
            }
        }
    }

    // The two-stage walk drops the point put back before, when the chord from its kept
    // predecessor to the newest one passes close to it.
    void DropAgain(int earlier, int newest, int start) {
        // A negative index means that nothing was put back yet in this run of marked points.
        if (earlier < 0) return;
        for (int u = WalkPrev(earlier); u >= 0 && u != earlier && u != start; u = WalkPrev(u)) {
            if (!m_mark[u]) {
                if (Distance2(earlier, u, newest) < m_t.dr) m_mark[earlier] = 1;
                return;
            }
            if (!m_closed && u == 0) return;
        }
    }

    // Packing in place works because the write index never passes the read index.
    int Pack() {
        const int last = m_closed ? m_n - 2 : m_n - 1;
        int out = 0;
        for (int i = 0; i <= last; ++i) {
            if (m_mark[i]) continue;
            m_x[out] = m_x[i];
            m_y[out] = m_y[i];
            ++out;
        }
        // The repeated last point was left out above and is rebuilt from the first kept point,
        // since the old point 0 may be gone.
        if (m_closed && out > 0) {
            m_x[out] = m_x[0];
            m_y[out] = m_y[0];
            ++out;
        }
        return out;
    }

    int m_n;
    int32_t* m_x;
    int32_t* m_y;
    const ReductionThresholds& m_t;
    std::vector<char>& m_mark;
    bool m_closed = false;
};

}  // namespace

// Grows steadily as the corner gets sharper, from -1 for straight to 1 for a full reversal, so
// callers can compare it with a limit without a root or an arc cosine.
double SignedSquaredCosine(int64_t qx, int64_t qy, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    const int64_t ux = ax - qx;
    const int64_t uy = ay - qy;
    const int64_t wx = bx - qx;
    const int64_t wy = by - qy;
    // The sums fit in 64 bits while coordinate differences stay below 2^31; the product of the two
    // lengths is formed in double because it could exceed that range.
    const double u2 = static_cast<double>(ux * ux + uy * uy);
    const double w2 = static_cast<double>(wx * wx + wy * wy);
    if (u2 == 0 || w2 == 0) return -1.0;
    const double dot = static_cast<double>(ux * wx + uy * wy);
    const double value = dot * dot / (u2 * w2);
    return dot < 0 ? -value : value;
}

// Measures to the endless line, not the segment: for a = (0,0), b = (10,0), the point (20,0) has
// distance 0.
double LineDistance2(int64_t px, int64_t py, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    const int64_t a = by - ay;
    const int64_t b = ax - bx;
    const double length2 = static_cast<double>(a * a + b * b);
    if (length2 == 0) return 0.0;
    const double offset = static_cast<double>(a * px + b * py + ay * bx - ax * by);
    return offset * offset / length2;
}

bool IsClosedChain(int n, const int32_t* x, const int32_t* y, bool mayClose) {
    return mayClose && n >= 2 && x[0] == x[n - 1] && y[0] == y[n - 1];
}

void ReducePoints(int& n, int32_t* x, int32_t* y, const ReductionThresholds& thresholds) {
    // A point equal to its successor goes; the last one stays.
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (i + 1 < n && x[i] == x[i + 1] && y[i] == y[i + 1]) continue;
        x[kept] = x[i];
        y[kept] = y[i];
        ++kept;
    }
    n = kept;
    if (n < 3) return;
    // Kept between calls to reuse its memory, so two reductions must not run at the same time.
    static std::vector<char> marks;
    try {
        // The marks are allocated in the constructor, before any coordinate moves, so a failure
        // leaves the chain as compacted above, with n matching it.
        n = ChainReduction(n, x, y, thresholds, marks).Run();
    } catch (const std::bad_alloc&) {
        // Without room for the marks the chain keeps its points.
    }
}

}  // namespace qmtrace
