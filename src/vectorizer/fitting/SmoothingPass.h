// The smoothing pass of a run: every output line reduced by the row of the smooth_mode option,
// with the rough-point variants, before notch deletion.
#pragma once

namespace qmtrace {

// Three pixel distances, the shortest line smoothed in millimetres, and a factor per pixel of
// length for short lines.
struct SmoothingPassRow {
    double d0;
    double d1;
    double d2;
    double d3;
    double d4;
};

// The row of smooth_mode `mode` (1-6, or -1 with the two millimetre values s1 and s2), for the
// rough-point mode. False when the mode switches smoothing off (0, or below -1).
bool SmoothingRowFor(int mode, int roughPoint, double s1, double s2, SmoothingPassRow& row);

}  // namespace qmtrace
