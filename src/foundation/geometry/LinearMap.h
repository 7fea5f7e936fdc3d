// The straight map through two points, and the fitting of a copy's source span onto a target span
// that is cut to the target's limits.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace qmtrace {

class CLinearMap {
public:
    bool bClamp = false;  // beyond either defining point the map keeps that point's value
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    double slope = 0;
    double intercept = 0;

    // Fails when x0 and x1 lie closer than 1e-38, leaving slope and intercept.
    bool Set(double fromX0, double fromY0, double fromX1, double fromY1);

    double Evaluate(double x) const;
};

// A run of dots along one axis, both ends included.
struct CSpan {
    int32_t first = 0;
    int32_t last = 0;
    bool operator==(const CSpan&) const = default;
};

// One axis of a copy from `source` onto `target`, with `target` cut to `limits` and `source` cut
// in proportion. With `refine`, a source shorter than its target gets back the source dots whose
// target dots the cut would lose. Fails, changing nothing, when the target misses the limits.
bool FitSpanIntoRange(CSpan& source, CSpan& target, CSpan limits, bool inclusive, bool refine,
                      bool* clipped = nullptr);

// Both axes: left and right are the x span, top and bottom the y span of each rectangle.
bool FitRegionIntoRange(RECT& source, RECT& target, const RECT& limits, bool inclusive, bool refine,
                        bool* clipped = nullptr);

}  // namespace qmtrace
