// qm_VectOnlyLine: the line approximation over a caller's point list.
#include "vectorizer/fitting/VectOnlyLine.h"

#include <span>

#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorRun.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/fitting/LineSources.h"

namespace qmtrace {

namespace {

enum WorkBuffer { kCornerValues = 0, kSplitStack = 1, kPointKinds = 2 };

bool CoordinatesFit(int points, const int* xs, const int* ys) {
    for (int i = 0; i < points; ++i) {
        if (!IsHostCoordinate(xs[i]) || !IsHostCoordinate(ys[i])) return false;
    }
    return true;
}

// The thresholds of the block, derived as a run derives them, with the run's own values kept.
FitThresholds ThresholdsOf(const Vect_P& para) {
    const VectDerived runDerived = g_VectDerived;
    FILE* const runWork1 = g_fpWork1;
    FILE* const runWork2 = g_fpWork2;
    DeriveVectorValues(para);
    const FitThresholds thresholds = DeriveFitThresholds(
        FitSettingsOf(para, g_VectDerived.sharpening, g_VectDerived.maxDeviation));
    g_VectDerived = runDerived;
    g_fpWork1 = runWork1;
    g_fpWork2 = runWork2;
    return thresholds;
}

}  // namespace

int VectOnlyLine(int* count, int* xs, int* ys, int points, const int* sourceXs, const int* sourceYs,
                 Vect_P* para, void** work) {
    if (count) *count = 0;
    if (points < 1) return kVectOk;
    if (!count || !xs || !ys || !sourceXs || !sourceYs || !para || !work || !work[kCornerValues] ||
        !work[kSplitStack] || !work[kPointKinds]) {
        return kVectNotInitialised;
    }
    if (!CoordinatesFit(points, sourceXs, sourceYs)) return kVectOversize;

    // One line, no nodes: its chain tables need only a few entries.
    int32_t chainStart[4] = {};
    int32_t startNodes[4] = {};
    int32_t endNodes[4] = {};
    ApproximationOutput output;
    output.x = xs;
    output.y = ys;
    output.pointOrigin = -1;  // output point i is element i - 1
    output.kind = static_cast<BYTE*>(work[kPointKinds]);
    output.chainStart = chainStart;
    output.chainStartNode = startNodes;
    output.chainEndNode = endNodes;
    output.pointLimit = g_nArgPoints6 - 10;
    output.chainLimit = g_nArgPoints2 - 10;
    output.storedPoints = points + 1;

    CLineApproximator approximator(ThresholdsOf(*para), output,
                                   std::span<int32_t>(static_cast<int32_t*>(work[kSplitStack]),
                                                      static_cast<size_t>(points) + 1));
    int error = approximator.Error();
    if (error == kVectOk) {
        CPointListLineSource source(sourceXs, sourceYs, points,
                                    static_cast<int16_t*>(work[kCornerValues]), g_nArgChainPoints);
        error = ApproximateSource(source, approximator, false);
    }
    // The terminator is not counted; the ends are the caller's own points.
    const int emitted = output.pointCount - (error == kVectOk ? 1 : 0);
    if (emitted < 1) return error;
    *count = emitted;
    xs[0] = sourceXs[0];
    ys[0] = sourceYs[0];
    xs[emitted - 1] = sourceXs[points - 1];
    ys[emitted - 1] = sourceYs[points - 1];
    return error;
}

}  // namespace qmtrace
