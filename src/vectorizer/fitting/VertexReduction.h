// Vertex reduction: thins a polyline to the vertices that matter. Points that lie almost straight
// between their neighbours and close to the chord that skips them go, points of consistent
// curvature stay, and points come back where the thinned line would stray too far from the ones
// it dropped. The contour pipelines, the smoothing pass over a run's output lines and result
// retrieval use it, each with thresholds of its own.
//
// A chain is n points in 0-based arrays. It is closed when its last point repeats its first; its
// points then run cyclically over 0 .. n - 2. The neighbours of point i are prev(i) (n - 2 for
// i = 0) and next(i) (1 for i = n - 1), for open chains as well.
#pragma once

#include <cstdint>

namespace qmtrace {

// How a marked point is put back by the reinstatement walk.
enum class Reinstatement {
    Squared,   // a point whose squared distance from the chord exceeds Dr
    TwoStage,  // a point whose distance exceeds Dr, and the one before it dropped again when the
               // chord past both comes close enough
};

struct ReductionThresholds {
    double c1 = 0;             // angle limit: -cos² of the first angle
    double c2 = 0;             // angle limit: -cos² of the second angle
    double d1 = 0;             // squared distance limit
    double d2 = 0;             // squared distance limit
    double dr = 0;             // reinstatement tolerance
    bool progressive = false;  // the progressive rule (roughpoint 1) in place of the plain one
    Reinstatement reinstatement = Reinstatement::Squared;
    bool mayClose = true;  // a chain whose last point repeats its first counts as closed
};

// Reduces the chain in place; n becomes the new count.
void ReducePoints(int& n, int32_t* x, int32_t* y, const ReductionThresholds& thresholds);

// The signed squared cosine at q between a and b: (u·w)²/(|u|²·|w|²), negated when u·w < 0; a
// straight point gives -1, a right angle 0. An arm of no length counts as straight.
double SignedSquaredCosine(int64_t qx, int64_t qy, int64_t ax, int64_t ay, int64_t bx, int64_t by);

// The squared distance of p from the line through a and b; 0 when a = b.
double LineDistance2(int64_t px, int64_t py, int64_t ax, int64_t ay, int64_t bx, int64_t by);

// Whether the chain, with its points' neighbours as above, counts as closed in a reduction run.
bool IsClosedChain(int n, const int32_t* x, const int32_t* y, bool mayClose);

// The closed-chain test of the run: nPointLineA not 1, and in a band run the traced-line set's
// closed flag.
bool RunChainsMayClose();

}  // namespace qmtrace
