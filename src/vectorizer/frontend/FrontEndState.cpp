/*
 * The settings and the step control shared by the raster passes. DeriveFrontEndSettings turns
 * millimetre parameters into pixel counts. Each pass first goes through BeginFrontStep, which
 * counts the step and polls for cancelling, and then reads one plane of g_RasterFront and writes
 * the other. The RulePassFromCurrent forms choose the direction from `current` and flip it
 * afterwards, so passes can be chained without naming planes.
 */
#include "vectorizer/frontend/FrontEndState.h"

#include <algorithm>

#include "foundation/Numeric.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/frontend/RulePass.h"

namespace qmtrace {

RasterFrontState g_RasterFront;

FrontEndSettings DeriveFrontEndSettings(const Vect_P& para) {
    // Pixels per millimetre, as the passes count them: 0.04 a dot per inch.
    const double scale = para.nDpi * 8.0 * 0.005;
    // Curve measures are taken at 200 dpi or more, so coarse scans do not shrink them. At 100 dpi
    // curvatureStep is still 6 and minClosedLength 50.
    const int curveDpi = std::max(200, para.nDpi);
    FrontEndSettings settings;
    // At 400 dpi the scale is 16, so a dOpenWidth of 0.3 gives 4.8, rounded to 5 and then raised
    // to 6. Zero or negative widths give 2.
    int openWidth = std::max(2, RoundToInt(scale * para.dOpenWidth));
    // Even, rounding up; a saturated width (an absurd dOpenWidth) rounds down instead.
    if (openWidth % 2 != 0) openWidth += openWidth < INT32_MAX ? 1 : -1;
    settings.openWidth = openWidth;
    settings.minFreeChain = std::max(1, RoundToInt(scale * para.dMinFreeChain));
    settings.minEndChain = std::max(1, RoundToInt(scale * para.dMinEndChain));
    // Unlike the chain lengths above, this has no lower bound and can be 0.
    settings.thinningLimit = RoundToInt(scale * g_VectOptions.limitWidth);
    settings.curvatureStep = RoundToInt(curveDpi * 0.03);
    settings.minClosedLength = RoundToInt(curveDpi * 0.08 * kPi);
    settings.traceMethod = static_cast<TraceMethod>(para.nTraceMethod);
    settings.scanOptions = para.nScanOptions;
    settings.closeCount = para.nCloseCount;
    settings.thinningOptions = para.nThinningOptions;
    settings.smallFigureMode = para.ParaPart.nSmallFigureMode;
    settings.otherConnectivity = g_VectOptions.contourType == 1;
    return settings;
}

bool BeginFrontStep() {
    RasterFrontState& front = g_RasterFront;
    // Counted before the cancel query, so a cancelled step has also advanced the counter.
    ++front.passCounter;
    ReportFrontProgress(front.passCounter, -1);
    if (QueryCancel()) {
        front.error = kVectCancelled;
        return false;
    }
    return true;
}

bool RulePass(RuleDirection direction, const RuleTable& table) {
    RasterFrontState& front = g_RasterFront;
    // A cancelled pass returns true without touching either plane. A loop that runs until nothing
    // changes must therefore check front.error as well.
    if (!BeginFrontStep()) return true;
    const bool toWork = direction == RuleDirection::ImageToWork;
    const BYTE* source = toWork ? front.image : front.work;
    BYTE* destination = toWork ? front.work : front.image;
    return ApplyRule(source, destination, front.geometry.bytesPerRow, front.geometry.rows, table);
}

bool ThinningSubPass(RuleDirection direction, const RuleTable& table,
                     CAlternatingRulePasses& passes) {
    RasterFrontState& front = g_RasterFront;
    if (!BeginFrontStep()) return true;
    const bool toWork = direction == RuleDirection::ImageToWork;
    const BYTE* source = toWork ? front.image : front.work;
    BYTE* destination = toWork ? front.work : front.image;
    return passes.Apply(source, destination, front.geometry.bytesPerRow, front.geometry.rows,
                        table);
}

namespace {

// The current plane is the one to read from.
RuleDirection FromCurrent() {
    return g_RasterFront.current == PlaneId::Image ? RuleDirection::ImageToWork
                                                   : RuleDirection::WorkToImage;
}

}  // namespace

bool RulePassFromCurrent(const RuleTable& table) {
    const bool changed = RulePass(FromCurrent(), table);
    // The result lies in the other plane, so `current` must follow before the next pass picks its
    // source. This also happens after a cancel, when nothing was written.
    g_RasterFront.Flip();
    return changed;
}

bool RulePassFromCurrent(const RuleTable& table, CAlternatingRulePasses& passes) {
    const bool changed = ThinningSubPass(FromCurrent(), table, passes);
    g_RasterFront.Flip();
    return changed;
}

}  // namespace qmtrace
