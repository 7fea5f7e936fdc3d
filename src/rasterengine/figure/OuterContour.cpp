// The outer contour: the closed-figure trace run twice, once in each start direction, in two
// sub-engines. The pass whose figure encloses the larger area comes first; when both turned the
// same way the outline may not be the outer one, and a notice says so.
#include <cmath>

#include "rasterengine/RasterEngine.h"

namespace qmtrace {

namespace {

constexpr char kTextMaybeNotOuter[] = "外周になっていない可能性が、あります。";

// Twice the signed area of the engine's traced figure, the closing edge included.
double GetTracedArea(const CRasterEngine& engine) {
    if (engine.m_TracedLines.IsEmpty()) return 0.0;
    const CTracePointList& figure = engine.m_TracedLines.GetAt(0);
    const int count = figure.GetSize();
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const CPoint p = figure[i];
        const CPoint q = figure[(i + 1) % count];
        sum += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
    }
    return sum;
}

}  // namespace

bool CRasterEngine::TraceOuterContour(const CImageReference& image, int x, int y,
                                      const RASTER_OPTIONAL_POINT& startSide,
                                      const RASTER_OPTIONAL_POINT& direction,
                                      RASTER_AUTO_TRACE_CALC_PARA* block) {
    DeleteSubEngines();
    for (int i = 0; i < kMaxSubEngines; ++i) {
        std::unique_ptr<CRasterEngine> engine = NewRasterEngine();
        if (!engine) return false;
        m_SubEngines[i] = engine.release();
        m_nSubEngineCount = i + 1;
    }
    m_Callback = block->at_Callback;
    CTraceTimerGuard timer(this);
    timer.armed = true;
    if (!StartTimer()) return false;
    CErrorRecord failure;

    bool succeeded[2] = {false, false};
    double area[2] = {0.0, 0.0};
    for (int pass = 0; pass < 2; ++pass) {
        CRasterEngine& engine = *m_SubEngines[pass];
        RASTER_AUTO_TRACE_CALC_PARA copy = *block;
        copy.at_TracePara.at_ReverseDirections = pass;
        // The sub-engine has no timer of its own: it sees this engine's cancel flag, and its
        // tracing loop steps this engine's progress counter, so both passes count on one.
        copy.at_Callback.cb_CancelSource = this;
        engine.m_bNoTimer = true;
        const bool traced = engine.RunTrace(image, x, y, startSide, direction, &copy);
        if (!traced) {
            failure.Copy(CurrentError());
            if (!ClearRecoverableError()) return false;
            continue;
        }
        succeeded[pass] = true;
        area[pass] = GetTracedArea(engine);
    }
    timer.armed = false;
    if (!StopTimer()) return false;
    if (!succeeded[0] && !succeeded[1]) {
        CurrentError().Copy(failure);
        return false;
    }

    // A failed pass counts as area 0 and never wins a tie.
    const auto score = [&](int pass) { return succeeded[pass] ? std::fabs(area[pass]) : -1.0; };
    if (score(0) > score(1)) {
        // Pass 0 first: the order stands.
    } else if (score(1) > score(0) || succeeded[1]) {
        std::swap(m_SubEngines[0], m_SubEngines[1]);
        std::swap(succeeded[0], succeeded[1]);
        std::swap(area[0], area[1]);
    }
    const int successes = (succeeded[0] ? 1 : 0) + (succeeded[1] ? 1 : 0);
    int index = std::max(block->at_OuterContourIndex, 0);
    if (index >= successes) index = successes - 1;
    m_nSelectedResult = index;
    if (successes == 2 && ((area[0] > 0 && area[1] > 0) || (area[0] < 0 && area[1] < 0))) {
        if (!m_SubEngines[index]->AddNotice(0, nullptr, 10, kTextMaybeNotOuter, true)) {
            return false;
        }
    }
    return true;
}

}  // namespace qmtrace
