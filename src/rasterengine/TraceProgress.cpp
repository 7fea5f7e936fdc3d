// The automatic trace from the host's call to the result, the host's callbacks and the timer that
// drives them, and the pass of the trace kinds 1 to 3.
#include <algorithm>

#include "rasterengine/EngineTexts.h"
#include "rasterengine/HostImage.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/TraceProgressTask.h"

namespace qmtrace {

namespace {

constexpr char kTextCallbackCombination[] =
    "AutoTrace() の CALLBACK 関数の指定が、間違っています。\n\n"
    "CALLBACK 関数を使用しない場合は、全てが、NULL でないといけません。";
constexpr char kTextCallbackFailed[] = "CALLBACK 関数が、処理の中止を返しました。";

// A callback that answers 0 fails the trace; without a message of its own it gets this one. The
// host asked to stop, so the refusal ends the trace as a cancel does: no stage may take it for a
// failure to answer with a fallback.
bool CallbackFailed() {
    if (!IsErrorPending()) ReportError(kTextCallbackFailed, {.cancel = true});
    return false;
}

// Either all callbacks and the data word are null, or Begin is set: Begin is what starts the
// others, and the library's own progress task takes the place of a set left all null.
bool IsCallbackSetAllowed(const RASTER_AUTO_TRACE_CALLBACK& callback) {
    return callback.cb_Begin || !(callback.cb_End || callback.cb_Progress ||
                                  callback.cb_CheckCancel || callback.cb_Data);
}

// The library's own progress task reports into the trace's error record; the host's callbacks
// may not touch it.
template <class Callback, class... Args>
auto CallBack(const RASTER_AUTO_TRACE_CALLBACK& block, Callback callback, Args... args) {
    if (block.cb_Begin == RasterTaskBegin) return callback(args...);
    return CallHost(callback, args...);
}

}  // namespace

// ---- The entry ------------------------------------------------------------------------------

bool AutoBitmapTrace(RASTER_AUTO_TRACE_RESULT** result, BITMAP* bitmap, int invert, int x, int y,
                     const RASTER_OPTIONAL_POINT& startSide, const RASTER_OPTIONAL_POINT& direction,
                     RASTER_AUTO_TRACE_CALC_PARA* para) {
    if (!result) return ReportError(kTextNullArgument);
    *result = nullptr;
    if (!CheckHostBitmap(bitmap)) return false;
    RASTER_AUTO_TRACE_CALC_PARA defaults;
    if (!para) {
        InitAutoTraceCalcPara(&defaults);
        para = &defaults;
    }
    if (!IsCallbackSetAllowed(para->at_Callback)) return ReportError(kTextCallbackCombination);
    if (bitmap->bmBitsPixel < 2) {
        auto engine = NewRasterEngine();
        if (!engine) return false;
        CImageReference image;
        image.SetBitmapRecord(bitmap, 0, 0, bitmap->bmWidth - 1, bitmap->bmHeight - 1, invert != 0);
        return engine->TraceAndStoreResult(result, image, x, y, startSide, direction, para);
    }
    if (!IsEveryPixelInPalette(*bitmap, para->at_ColorToMonoPara)) {
        return ReportError(kTextParaVersion);
    }
    return RunOnColorBitmap(bitmap, para->at_ColorToMonoPara, [&](CCompressRasterMono* raster) {
        return AutoTraceColorRaster(raster, result, x, y, startSide, direction, para);
    });
}

bool AutoTraceColorRaster(CCompressRasterMono* raster, RASTER_AUTO_TRACE_RESULT** result, int x,
                          int y, const RASTER_OPTIONAL_POINT& startSide,
                          const RASTER_OPTIONAL_POINT& direction,
                          RASTER_AUTO_TRACE_CALC_PARA* para) {
    auto task = Guarded([] { return std::make_unique<RASTER_TASK_PROGRESS>(); });
    if (!task) return false;
    SetupTraceProgressTask(*task, raster, para->at_TraceKind);
    auto engine = NewRasterEngine();
    if (!engine) return false;
    CImageReference image;

    bool ok = false;
    {
        CColorRasterScope scope(raster);
        {
            // The host's callback block leaves as it came, however the trace ends: it must not
            // keep the progress task, which is gone when this returns.
            struct CCallbackBlockKeeper {
                RASTER_AUTO_TRACE_CALLBACK& block;
                const RASTER_AUTO_TRACE_CALLBACK saved = block;
                ~CCallbackBlockKeeper() { block = saved; }
            } keeper{para->at_Callback};
            if (scope.Open()) {
                scope.MakeReference(image);
                ok = CheckAutoTraceCallback(&para->at_Callback, task.get()) &&
                     engine->TraceAndStoreResult(result, image, x, y, startSide, direction, para);
            }
        }
        ok = scope.Close(ok);
    }
    if (!ok && *result) CRasterEngine::FreeResult(result);
    return ok;
}

bool CRasterEngine::TraceAndStoreResult(RASTER_AUTO_TRACE_RESULT** result,
                                        const CImageReference& image, int x, int y,
                                        const RASTER_OPTIONAL_POINT& startSide,
                                        const RASTER_OPTIONAL_POINT& direction,
                                        RASTER_AUTO_TRACE_CALC_PARA* block) {
    // The host gets its image back whole whenever it gets no result: a failure after the erase
    // stage, while the result is stored or when the End callback refuses, undoes the erase.
    struct CRestoreOnFailure {
        CRasterEngine& engine;
        bool stored = false;
        ~CRestoreOnFailure() {
            if (!stored) engine.RestoreErasedPixels();
            engine.m_bImageErased = false;
        }
    } restore{*this};
    restore.stored = Trace(image, x, y, startSide, direction, block) && StoreResult(result);
    return restore.stored;
}

bool CheckAutoTraceCallback(RASTER_AUTO_TRACE_CALLBACK* callback, RASTER_TASK_PROGRESS* task) {
    if (!IsCallbackSetAllowed(*callback)) return ReportError(kTextCallbackCombination);
    if (!callback->cb_Begin) {
        // The task's functions take the task as their data word, so they go in only together.
        callback->cb_Begin = RasterTaskBegin;
        callback->cb_End = RasterTaskEnd;
        callback->cb_Progress = RasterTaskProgress;
        callback->cb_CheckCancel = RasterTaskCheckCancel;
        callback->cb_Data = task;
    }
    callback->cb_Step = 100;
    return true;
}

// ---- Timer and callbacks ----------------------------------------------------------------------

bool CRasterEngine::StartTimer() {
    if (m_bNoTimer) {
        m_bCallbacksStarted = true;
        return true;
    }
    // The timer reads the period as unsigned: -1 is a tick that never comes, so that only
    // cb_Begin, cb_Progress and cb_End are called, and 0 starts no timer, so that none is.
    const auto period = static_cast<uint32_t>(m_Callback.cb_Period);
    const auto delay = static_cast<uint32_t>(std::max(m_Callback.cb_Delay, 0));
    return Start(period, delay);
}

bool CRasterEngine::OnTimerStart() {
    if (!m_Callback.cb_Begin) return true;
    if (!CallBack(m_Callback, m_Callback.cb_Begin, m_Callback.cb_Data)) return CallbackFailed();
    m_bCallbacksStarted = true;
    return true;
}

bool CRasterEngine::OnTimer() {
    if (m_Callback.cb_CheckCancel &&
        CallBack(m_Callback, m_Callback.cb_CheckCancel, m_Callback.cb_Data)) {
        m_bCancelRequested = true;
    }
    return true;
}

bool CRasterEngine::StepProgress() {
    if (!m_bCallbacksStarted || !m_Callback.cb_Progress) return true;
    if (!CallBack(m_Callback, m_Callback.cb_Progress, m_nProgressStep, m_Callback.cb_Data))
        return CallbackFailed();
    if (m_Callback.cb_Step != -1 && m_nProgressStep >= m_Callback.cb_Step) {
        m_nProgressStep = 1;
    } else {
        ++m_nProgressStep;
    }
    return true;
}

bool CRasterEngine::StopTimer() {
    if (m_bNoTimer) {
        m_bCallbacksStarted = false;
        return true;
    }
    return Stop();
}

bool CRasterEngine::OnTimerStop() {
    if (!m_bCallbacksStarted) return true;
    bool progressed = true;
    CErrorRecord progressError;
    if (m_Callback.cb_Step != -1) {
        m_nProgressStep = m_Callback.cb_Step;
        progressed = StepProgress();
        if (!progressed) progressError.Copy(CurrentError());
    }
    if (m_Callback.cb_End) {
        m_bCallbacksStarted = false;
        if (!CallBack(m_Callback, m_Callback.cb_End, m_Callback.cb_Data)) return CallbackFailed();
    }
    if (!progressed) {
        CurrentError().Copy(progressError);
        return false;
    }
    return !IsErrorPending();
}

// ---- The kinds 1 to 3 -------------------------------------------------------------------------

bool CRasterEngine::IsEraseLinesRequested() const {
    const int kind = m_Para.at_TraceKind;
    if (kind == RE_TRACE_KIND_CLOSED_FIGURE || kind == RE_TRACE_KIND_OUTER_CONTOUR) return false;
    return m_pCalcPara && m_pCalcPara->at_EraseLines != 0;
}

bool CRasterEngine::TraceLines(const CImageReference& image, int x, int y,
                               const RASTER_OPTIONAL_POINT& startSide,
                               const RASTER_OPTIONAL_POINT& direction,
                               RASTER_AUTO_TRACE_CALC_PARA* block) {
    const bool erase = IsEraseLinesRequested();
    if (erase && !PrepareEraseStage()) return false;
    m_bStopPointReached = false;
    const int kind = m_Para.at_TraceKind;
    const bool figure = kind == RE_TRACE_KIND_CLOSED_FIGURE || kind == RE_TRACE_KIND_OUTER_CONTOUR;
    int retry = 0;
    if (!TraceKinds123(image, x, y, startSide, direction, block, 0, figure ? &retry : nullptr)) {
        return false;
    }
    if (m_bStopPointReached) return true;
    if (figure && retry) {
        if (!ResetForNextPass(&image, block)) return false;
        if (!TraceKinds123(image, x, y, startSide, direction, block, 1, nullptr)) return false;
    }
    return erase ? RunEraseStage() : true;
}

bool CRasterEngine::ResetForNextPass(const CImageReference* image,
                                     const RASTER_AUTO_TRACE_CALC_PARA* block) {
    FreeTraceWork();
    Init();
    if (image) m_ImageRef = *image;
    return block ? LoadCalcPara(block) : !IsErrorPending();
}

}  // namespace qmtrace
