// The mode words and derived values that every run computes afresh from its block and the options.
#include <algorithm>
#include <cmath>

#include "foundation/Numeric.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorRun.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {

namespace {

enum TraceMethod { kCentreLine = 0, kContour = 1, kMixed = 2 };

// Lengths in the block are millimetres; the passes take 0.04 pixels per millimetre per dpi.
double PixelsPerMillimetre(const Vect_P& para) {
    return para.nDpi * 8.0 * 0.005;
}

// The sharpening base of nSharpLevel 1-5; every other level gets the weakest.
double SharpeningBase(int level) {
    constexpr double kBases[] = {0.35, 0.6, 0.9, 1.2, 1.5};
    constexpr double kOtherLevels = 0.1;
    return level >= 1 && level <= 5 ? kBases[level - 1] : kOtherLevels;
}

// The longest chord span in points, by nChordSpanClass.
constexpr int kChordSpans[] = {500, 500, 1200, 2400, 5000, 32000, 32000, 32000};

struct FittingPresetRow {
    double g;
    double h;
    double i;
};
constexpr FittingPresetRow kFittingRows[] = {{0.5, 1.5, 1.5}, {0.3, 0.6, 0.3}, {0.4, 0.9, 0.45},
                                             {0.6, 1.8, 0.9}, {0.8, 2.4, 1.2}, {1.1, 2.4, 1.2},
                                             {0.3, 0.6, 0.3}};
constexpr double kFittingAngle1 = 160.0;
constexpr double kFittingAngle2 = 140.0;

// Rows and classes come from the host and from parameter files: out of range, the nearest.
template <class Table>
int ClampedRow(int row, const Table& table) {
    return std::clamp(row, 0, static_cast<int>(std::size(table)) - 1);
}

void SetFittingPresets() {
    const FittingPresetRow& row =
        kFittingRows[ClampedRow(g_VectOptions.rasterAccuracy, kFittingRows)];
    const double cos1 = std::cos(kFittingAngle1 * kRadiansPerDegree);
    const double cos2 = std::cos(kFittingAngle2 * kRadiansPerDegree);
    g_FittingPresets = {
        .integers = {32000, 10, 2, 10},
        .negCos2First = -(cos1 * cos1),
        .negCos2Second = -(cos2 * cos2),
        .g2 = row.g * row.g,
        .h2 = row.h * row.h,
        .i = row.i,
    };
}

// Where the front end keeps the input image while it works on the planes.
void SetStorageMode(const Vect_P& para) {
    const VectOptions& o = g_VectOptions;
    if (o.workImage && para.nScanOptions == 0 && para.nCloseCount == 0 && o.whiteNoiseN == 0 &&
        o.blackNoiseN == 0 && !g_bPixelSearch) {
        g_nStorageMode = StorageMode::HostRoutine;
        g_bStorageSwap = false;
    } else if (!g_bPixelSearch && o.memoryModel == 0) {
        g_nStorageMode = StorageMode::SparePlane;
        g_bStorageSwap = true;
    } else {
        // Model 1 needs the host's routine, and other models keep no copy at all: both would lose
        // the image, so they use the work file.
        g_nStorageMode = StorageMode::WorkFile;
        g_bStorageSwap = false;
    }
}

}  // namespace

void SetVectorRunMode(const Vect_P& para) {
    const VectOptions& o = g_VectOptions;
    g_nCompression = o.compression;
    g_bDetailedProgress = o.briefDisp == 0;
    if (para.nTraceMethod == kCentreLine || para.nTraceMethod == kContour) {
        g_bPixelSearch = false;
        g_bDividedLayer = o.dividedLayer != 0 && para.nTraceMethod == kContour;
    } else {
        g_bPixelSearch = o.getWidthFlag == 1 || o.dividedLayer != 0;
        g_bDividedLayer = false;
    }
    SetStorageMode(para);
    g_bRasterMode = o.rasterType != 0 && para.nTraceMethod == kContour;
    SetFittingPresets();
    ApplyCirclePresets();
}

void DeriveVectorValues(const Vect_P& para) {
    VectDerived& d = g_VectDerived;
    g_fpWork1 = para.fpWork1;
    g_fpWork2 = para.fpWork2;
    d.dpi = para.nDpi;
    d.arcPieceMode = para.nArcPieceMode;
    d.chordSpanClass = para.nChordSpanClass;
    d.sharpLevel = para.nSharpLevel;
    d.chordTolerance = para.dChordTolerance;
    d.straightenAngle = para.dStraightenAngle;

    const double scale = PixelsPerMillimetre(para);
    constexpr double kLeastDeviation = 1.1;
    d.maxDeviation = std::max(scale * para.dMaxDeviation, kLeastDeviation);
    d.spurRatio = para.dSpurRatio;
    d.spurLength = RoundToInt(scale * para.dSpurLength);
    constexpr double kMixedSpurRatio = 0.5;
    if (para.nTraceMethod == kMixed && para.nSharpLevel >= 1 && para.nSharpLevel <= 5)
        d.spurRatio = kMixedSpurRatio;
    d.sharpening = g_VectOptions.sharpMag * SharpeningBase(para.nSharpLevel);
    SetDerivedThresholds(para);
}

void SetDerivedThresholds(const Vect_P& para) {
    VectDerived& d = g_VectDerived;
    const double r = para.ParaPart.dResolutionFactor + 0.00001;
    const double s = d.sharpening;
    d.endAngleArm = std::max(1, RoundToInt(4 * r));
    d.trimLength = std::max(1, RoundToInt(4 * s * r));
    d.cornerArm = std::max(RoundToInt(4 * s * r), RoundToInt(4 * r));
    d.straightArm = std::max(1, RoundToInt(4 * r));
    d.cornerWindow = std::max(3, RoundToInt(2.5 * s * r));
    d.untrimmedLength = RoundToInt(16 * r);
    d.sharpenCorners = para.nSharpLevel != 0;
    d.maxChordSpan = kChordSpans[ClampedRow(para.nChordSpanClass, kChordSpans)];
    d.sharpenDistance = 12 * s * r + d.trimLength;
    d.minNodeDistance = std::max(0, RoundToInt(1.5 * s * r));
    d.endSnapDistance = std::max(1.3 * s * r, 0.5);
    d.straightenLength = RoundToInt(20 * r);
    d.collapseLength = 8 * s * r;
    d.curveCosine1 = std::cos(g_VectOptions.curveAngle1 * kRadiansPerDegree);
    d.curveCosine2 = std::cos(g_VectOptions.curveAngle2 * kRadiansPerDegree);
    d.frontCountPlus4[0] = d.frontCountPlus4[1] = g_nFrontOutputCount + 4;
}

}  // namespace qmtrace
