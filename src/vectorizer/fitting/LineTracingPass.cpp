// The line tracing pass: the first pass of a run outside raster mode. It provides the chain
// buffers and runs the line approximation over the line stream of work file 1, which fills the
// run's point, chain and node tables for every later pass.
#include <climits>

#include "foundation/ErrorRecord.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkMemory.h"
#include "vectorizer/fitting/LineSources.h"

namespace qmtrace {

int g_nChainCount = 0;
int g_nPointCount = 0;
int g_nNodeCount = 0;
int g_nNodeMemberCount = 0;
BandSpecialLine g_BandSpecialLine;

namespace {

// The pass's buffers of b elements each; they may survive a run that retains memory.
struct LineTraceBuffers {
    int32_t* chainX = nullptr;
    int32_t* chainY = nullptr;
    int16_t* corner = nullptr;
    int32_t* splitStack = nullptr;
};
LineTraceBuffers g_LineTrace;

// Band runs hand their lines over in memory and have no extent of their own.
constexpr int kBandExtent = 3200001;

bool ObtainLineTraceBuffers() {
    const int64_t b = g_nArgChainPoints;
    return RetainOrAllocate(g_LineTrace.chainX, b * 4) &&
           RetainOrAllocate(g_LineTrace.chainY, b * 4) &&
           RetainOrAllocate(g_LineTrace.corner, b * 2) &&
           RetainOrAllocate(g_LineTrace.splitStack, b * 4);
}

void ReleaseLineTraceBuffers() {
    ReleaseUnlessRetained(g_LineTrace.chainX);
    ReleaseUnlessRetained(g_LineTrace.chainY);
    ReleaseUnlessRetained(g_LineTrace.corner);
    ReleaseUnlessRetained(g_LineTrace.splitStack);
}

// The run's output tables, empty.
ApproximationOutput RunOutput() {
    ApproximationOutput output;
    output.x = g_PointX;
    output.y = g_PointY;
    output.kind = g_PointKind;
    output.chainStart = g_ChainStart;
    output.chainStartNode = g_ChainStartNode;
    output.chainEndNode = g_ChainEndNode;
    output.pointLimit = g_nArgPoints6 - 10;
    output.chainLimit = g_nArgPoints2 - 10;
    output.storedPoints = INT_MAX;
    return output;
}

// Which record of the traced-line set each chain comes from, for the band words of the result.
bool KeepChainRecords(ApproximationOutput& output) {
    const bool kept = Guarded([&] {
        g_BandChainRecord.assign(static_cast<size_t>(output.chainLimit) + 2, -1);
        return true;
    });
    if (!kept) {
        ResetError();
        return false;
    }
    output.chainSource = g_BandChainRecord.data();
    return true;
}

FitThresholds RunThresholds() {
    return DeriveFitThresholds(
        FitSettingsOf(*g_pVectPara, g_VectDerived.sharpening, g_VectDerived.maxDeviation));
}

}  // namespace

int ApproximateLines() {
    g_nChainCount = 0;
    g_nPointCount = 0;
    g_nNodeCount = 0;
    g_nNodeMemberCount = 0;
    ApproximationOutput output = RunOutput();
    const ChainBuffers buffers{g_LineTrace.chainX, g_LineTrace.chainY, g_LineTrace.corner,
                               g_nArgChainPoints};
    CLineApproximator approximator(
        RunThresholds(), output,
        std::span<int32_t>(g_LineTrace.splitStack, static_cast<size_t>(g_nArgChainPoints)));
    int error = approximator.Error();
    g_BandChainRecord.clear();
    g_BandLineRecord.clear();
    if (error == kVectOk && g_bBandMode && g_pBandTraceContext) {
        // A band run reads the traced-line set that the raster engine holds.
        g_nChainExtentX = g_nChainExtentY = kBandExtent;
        if (!KeepChainRecords(output)) return kVectOutOfMemory;
        CBandLineSource source(*static_cast<const RASTER_AUTO_TRACE_RESULT*>(g_pBandTraceContext),
                               buffers);
        error = source.Open();
        if (error == kVectOk) error = ApproximateSource(source, approximator, true);
    } else if (error == kVectOk) {
        CWorkFileLineSource source(g_fpWork1, buffers);
        error = source.Open(g_WorkFilePositions.frontSections[0].start,
                            g_WorkFilePositions.frontSections[1].start);
        g_nChainExtentX = source.ExtentX();
        g_nChainExtentY = source.ExtentY();
        if (error == kVectOk) error = ApproximateSource(source, approximator, true);
    }
    g_nPointCount = output.pointCount;
    g_nChainCount = output.chainCount;
    return error;
}

void TraceLineChains() {
    if (!ObtainLineTraceBuffers()) {
        ReleaseLineTraceBuffers();
        g_nVectError = kVectOutOfMemory;
        return;
    }
    const int error = ApproximateLines();
    if (g_nVectError == kVectOk) g_nVectError = error;
    ReleaseLineTraceBuffers();
}

void FreeLineTraceBuffers() {
    FreeWorkBuffer(g_LineTrace.chainX);
    FreeWorkBuffer(g_LineTrace.chainY);
    FreeWorkBuffer(g_LineTrace.corner);
    FreeWorkBuffer(g_LineTrace.splitStack);
}

}  // namespace qmtrace
