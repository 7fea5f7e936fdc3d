#include "vectorizer/passes/LineWidthProbe.h"

#include <algorithm>
#include <vector>

#include "BasicBitmap/access/ImageReference.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "rasterops/filters/RasterLineWidthMeter.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/VectorRun.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkMemory.h"
#include "vectorizer/passes/LineFlags.h"

namespace qmtrace {

double* g_LineWidth = nullptr;
int g_nLineWidthCount = 0;

namespace {

constexpr double kNoWidth = -1.0;
constexpr int kWidthArraySlack = 16;
constexpr int kMeterReachBeyond = 100;   // the meter walks this far beyond the widest stroke
constexpr int kMeterSearchLength = 100;  // steps of the search for a line off the polyline
constexpr int kHistogramBeyond = 116;    // bins beyond the widest stroke
constexpr int kWidestExpected = INT32_MAX - 256;

enum { kCentreLine = 0, kContour = 1, kMixed = 2 };

// The widest stroke the front end can have left, in pixels: what the method thins at most.
int MaxExpectedWidth(const Vect_P& para) {
    const double scale = para.nDpi * 8.0 * 0.005;
    double width = 0.0;
    if (para.nTraceMethod == kCentreLine) width = 2 * scale * g_VectOptions.limitWidth;
    if (para.nTraceMethod == kMixed) width = 2 * scale * para.dOpenWidth;
    return std::clamp(TruncateToInt(width), 0, kWidestExpected);
}

// Fails the run: its memory goes, and the code says why.
void FailOutOfMemory() {
    ResetError();
    VectFree();
    g_nVectError = kVectOutOfMemory;
}

void MeasureLines(const Vect_P& para) {
    const FrontImage& source = g_FrontImage;
    BITMAP bitmap{0, source.widthPixels, source.rows, source.bytesPerLine, 1, 1, source.image};
    CImageReference reference;
    reference.SetBitmapRecord(&bitmap, 0, 0, -1, -1, false);
    const int widest = MaxExpectedWidth(para);
    RASTER_LINE_WIDTH_PARA settings;
    GetLineWidthDefaultPara(&settings);
    settings.lw_MaxWidth = widest + kMeterReachBeyond;
    settings.lw_SearchLine = 1;
    settings.lw_SearchLength = kMeterSearchLength;
    CRasterLineWidthMeter meter;
    CLineWidthHistogram histogram;
    if (!histogram.SetMaxWidth(widest + kHistogramBeyond)) {
        FailOutOfMemory();
        return;
    }
    std::vector<POINT> points;
    const int count = g_nOutputLineCount;
    ++g_nPassCounter;
    int last = -1;
    for (int k = 0; k < count; ++k) {
        if (QueryCancel()) {
            g_nVectError = kVectCancelled;
            return;
        }
        const int percent = static_cast<int>(int64_t{100} * k / count);
        if (percent != last) {
            last = percent;
            ReportPassProgress(g_nPassCounter, percent);
        }
        if (para.nTraceMethod == kMixed && (g_LineFlag[k] & OutputLineFlag::Thick)) continue;
        const bool listed = Guarded([&] {
            points.clear();
            for (int i = g_LineStart[k]; i <= g_LineEnd[k]; ++i) {
                points.push_back({g_PointX[i], g_PointY[i]});
            }
            return true;
        });
        if (!listed) {
            FailOutOfMemory();
            return;
        }
        histogram.Clear();
        if (!meter.MeasurePolylineWidth(reference, histogram, static_cast<int>(points.size()),
                                        points.data(), 1, &settings)) {
            // One stroke the meter cannot read is no failure of the run.
            ResetError();
            continue;
        }
        g_LineWidth[k] = histogram.GetTrimmedMeanWidth();
    }
    ReportPassProgress(g_nPassCounter, 100);
}

}  // namespace

void FreeLineWidths() {
    FreeWorkBuffer(g_LineWidth);
    g_nLineWidthCount = 0;
}

void ProbeLineWidths() {
    FreeLineWidths();
    const int count = std::max(g_nOutputLineCount, 0);
    g_LineWidth = static_cast<double*>(AllocWorkBuffer(int64_t{count} + kWidthArraySlack, 8));
    if (!g_LineWidth) {
        FailOutOfMemory();
        return;
    }
    g_nLineWidthCount = count;
    std::fill(g_LineWidth, g_LineWidth + count, kNoWidth);
    const Vect_P& para = *g_pVectPara;
    // Widths are measured only where the front end published the image for them.
    if (para.nTraceMethod == kContour || g_VectOptions.getWidthFlag != 1) return;
    if (!g_FrontImage.image || count == 0) return;
    MeasureLines(para);
}

}  // namespace qmtrace
