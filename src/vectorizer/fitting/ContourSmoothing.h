// The smoothing of traced outlines in raster mode, by the pipeline that raster_type selects, and
// the contour records that result retrieval reads back. A chain is n points in 0-based arrays; a
// closed chain repeats its first point at its end. Every step keeps the first point and either
// keeps the last one or closes the chain again with a copy of its new first point.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qmtrace {

// The integer thresholds of the raster-accuracy row: longest leg of a notch (P0), longest leg of
// a two-pixel notch (P1), whether two-pixel notches count (P2 = 2), longest bump (P3).
struct StairThresholds {
    int p0 = 32000;
    int p1 = 10;
    int p2 = 2;
    int p3 = 10;
};

// The thresholds of the running conversion.
StairThresholds RunStairThresholds();

// Smooths the chain by the pipeline of `type` (1 to 5; others leave it alone), then writes it to
// `file` as a contour record: the orientation byte, the points and the end mark (-1, -1). The
// arrays need room for at least 2 points.
void WriteSmoothedContour(FILE* file, int& n, int32_t* x, int32_t* y);
void SmoothChain(int type, int& n, int32_t* x, int32_t* y);

// The steps of the pipelines.
void RemoveMidpoints(int& n, int32_t* x, int32_t* y);
void RemoveCollinearPoints(int& n, int32_t* x, int32_t* y);
void RemoveStairNotches(int& n, int32_t* x, int32_t* y, const StairThresholds& t);
void RemoveStepBumps(int& n, int32_t* x, int32_t* y, const StairThresholds& t);
void CutStairSteps(int& n, int32_t* x, int32_t* y);
void SmoothStairCorners(int& n, int32_t* x, int32_t* y);
// The contour form of vertex reduction, with the raster-accuracy row's limits.
void ReduceContourPoints(int& n, int32_t* x, int32_t* y);

// Twice the signed area over the points 0 .. n - 1 (each to the next, without closing).
int64_t SignedArea2(int n, const int32_t* x, const int32_t* y);

// The point at coordinate `value` of the line through p and q: mode 0 takes it as y and gives x,
// mode 1 takes it as x and gives y.
double LineAtCoordinate(int mode, double value, double px, double py, double qx, double qy);

}  // namespace qmtrace
