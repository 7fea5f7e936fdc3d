// The smoothing pass over the output lines of a run, the smoothing of single result elements,
// and what the reduction takes from the run.
#include "vectorizer/fitting/SmoothingPass.h"

#include <algorithm>
#include <iterator>

#include "qmtrace/RasterEngine.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/VectorResults.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/fitting/VertexReduction.h"
#include "vectorizer/postprocess/NotchDeletionPass.h"

namespace qmtrace {

namespace {

// The rows of smooth_mode 1-6: three pixel distances, the shortest line smoothed (millimetres)
// and a factor per pixel of length that only short lines use.
constexpr SmoothingPassRow kPlainRows[] = {
    {0.5, 0.8, 0.65, 5, 0.1}, {0.5, 1.5, 1.25, 5, 0.1}, {0.5, 2.7, 2.25, 5, 0.1},
    {0.5, 5.25, 4.4, 5, 0.1}, {0.5, 7.5, 6.75, 5, 0.1}, {0.5, 13, 11.5, 5, 0.1},
};
constexpr SmoothingPassRow kTwoStageRows[] = {
    {1, 1, 1, 0.0001, 100000}, {2, 2, 2, 0.0001, 100000},    {4, 4, 4, 0.0001, 100000},
    {7, 7, 7, 0.0001, 100000}, {10, 10, 10, 0.0001, 100000}, {13, 13, 11.5, 0.0001, 100000},
};

// The first stage of the two-stage reduction works with these fixed limits.
constexpr double kFirstStageDistance2 = 0.64;
constexpr double kFirstStageTolerance = 0.8;

constexpr int kRoughProgressive = 1;
constexpr int kRoughTwoStage = 2;

// Drops consecutive equal points in place; the new count.
int DropRepeatedPoints(int n, int32_t* x, int32_t* y) {
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (kept > 0 && x[i] == x[kept - 1] && y[i] == y[kept - 1]) continue;
        x[kept] = x[i];
        y[kept] = y[i];
        ++kept;
    }
    return kept;
}

ReductionThresholds BaseThresholds() {
    ReductionThresholds t;
    t.c1 = g_FittingPresets.negCos2First;
    t.c2 = g_FittingPresets.negCos2Second;
    t.progressive = g_VectOptions.roughPoint == kRoughProgressive;
    t.mayClose = RunChainsMayClose();
    return t;
}

void SmoothLines(const SmoothingPassRow& row) {
    const double tolerance = std::max({row.d0, row.d1, row.d2});
    const double shortest = MillimetresToPixels(row.d3);
    const bool twoStage = g_VectOptions.roughPoint == kRoughTwoStage;
    StepProgress progress(ReportPassProgress, ++g_nPassCounter);
    const int lines = g_nOutputLineCount;
    for (int line = 0; line < lines; ++line) {
        if (!progress.Item(line, lines)) {
            g_nVectError = kVectCancelled;
            return;
        }
        const int first = g_LineStart[line];
        int32_t* x = g_PointX + first;
        int32_t* y = g_PointY + first;
        int n = DropRepeatedPoints(g_LineEnd[line] - first + 1, x, y);
        g_LineEnd[line] = first + n - 1;
        if (n <= 2 || PolylineLength(n, x, y) < shortest) continue;
        ReductionThresholds t = BaseThresholds();
        t.d1 = n == 3 ? row.d2 * row.d2 : row.d0 * row.d0;
        t.d2 = n == 3 ? row.d2 * row.d2 : row.d1 * row.d1;
        t.dr = tolerance;
        if (twoStage) {
            t.reinstatement = Reinstatement::TwoStage;
            ReductionThresholds first = t;
            first.d1 = first.d2 = kFirstStageDistance2;
            first.dr = kFirstStageTolerance;
            ReducePoints(n, x, y, first);
            ReducePoints(n, x, y, t);
        } else {
            ReducePoints(n, x, y, t);
        }
        g_LineEnd[line] = first + n - 1;
    }
    progress.Done();
}

}  // namespace

bool SmoothingRowFor(int mode, int roughPoint, double s1, double s2, SmoothingPassRow& row) {
    if (mode == 0 || mode < -1) return false;
    const bool twoStage = roughPoint == kRoughTwoStage;
    if (mode == -1) {
        if (twoStage) {
            row = {MillimetresToPixels(s1), MillimetresToPixels(s2), MillimetresToPixels(s1),
                   0.0001, 100000};
        } else {
            row = {0.5, MillimetresToPixels(s2), 0.5, 5, 0.1};
        }
        return true;
    }
    // Modes above the table take its last row.
    const int index = std::min(mode, static_cast<int>(std::size(kPlainRows))) - 1;
    row = twoStage ? kTwoStageRows[index] : kPlainRows[index];
    return true;
}

bool RunChainsMayClose() {
    const Vect_P* para = RunVectPara();
    if (!para || para->nPointLineA == 1) return false;
    // A band run's lines close only when the traced-line set says that its figure is closed.
    if (!g_bBandMode || !g_pBandTraceContext) return true;
    return static_cast<const RASTER_AUTO_TRACE_RESULT*>(g_pBandTraceContext)->tr_FigureClosed != 0;
}

void FitResultLines() {
    SmoothingPassRow row;
    const bool smooth = g_pVectPara && g_pVectPara->ParaPart.nFitOption != 1 &&
                        SmoothingRowFor(g_VectOptions.smoothMode, g_VectOptions.roughPoint,
                                        g_VectOptions.smoothA, g_VectOptions.smoothB, row);
    if (smooth) SmoothLines(row);
    // Notches go whether or not the lines were smoothed.
    if (g_nVectError == kVectOk) DeleteNotchFromResultLines();
}

void SmoothResultElement(int& n, int32_t* xs, int32_t* ys, const ResultSmoothing& smoothing) {
    if (n <= 2) return;
    ReductionThresholds t = BaseThresholds();
    t.d1 = n >= 4 ? smoothing.e0Squared : smoothing.e2Squared;
    t.d2 = n >= 4 ? smoothing.e1Squared : smoothing.e2Squared;
    t.dr = smoothing.reduceDistance;
    const double length = PolylineLength(n, xs, ys);
    if (length < smoothing.shortLineLength) {
        const double limit = length * smoothing.shortLineFactor;
        t.d1 = std::min(t.d1, limit);
        t.d2 = std::min(t.d2, limit);
        t.dr = std::min(t.dr, limit);
    }
    ReducePoints(n, xs, ys, t);
}

}  // namespace qmtrace
