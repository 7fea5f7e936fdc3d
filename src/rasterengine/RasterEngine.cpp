/*
 * Sets up, loads and frees the state of a tracing engine, and passes a trace on to the stage for
 * its kind. A call goes from Trace through RunTrace, TraceWithPointStop and TraceByKind to the
 * segment trace or the pass for the other kinds; outer contours and closed figures branch off
 * earlier. LoadCalcPara copies the caller's block into the engine before TraceByKind picks a
 * stage, so the stages work from m_Para and reach the remaining words through the kept block
 * pointer. Small guard objects undo the image access, timer, vectoriser memory and work window on
 * every way out, and a keeper carries a stage's error past the cleanup.
 */
#include "rasterengine/RasterEngine.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "rasterengine/EngineTexts.h"
#include "rasterengine/VectorTransfer.h"
#include "rasterengine/follow/TraceSnap.h"
#include "rasterengine/pointstop/PointStop.h"
#include "rasterops/filters/EndPointFilter.h"
#include "rasterops/filters/SmallDotEraser.h"
#include "rasterops/filters/Thinning.h"

namespace qmtrace {

namespace {

constexpr char kTextEraseNeedsMixedMode[] =
    "線を消す場合には、ミックスモード（線と面の混在モード）になっていないと、実行できません。";
constexpr char kTextUndefinedReturnMode[] =
    "ラスタエンジン内部エラーです。戻るためのモードが、未定義です。エラーコード：541380128";

constexpr int kNoticeReserve = 10;

// Whether a block holds values that a trace can use: every factor and distance a finite number
// and a largest line width of at least one pixel. Anything else no stage could answer sensibly,
// so it is refused with the block's own message.
bool HasUsableValues(const RASTER_AUTO_TRACE_CALC_PARA& b) {
    const double values[] = {
        b.at_WidthGrowFactor,
        b.at_WidthSearchFactor,
        b.at_MeterWidthFactor,
        b.at_StartWindowFactor,
        b.at_WindowWidthRatio,
        b.at_WindowMarginRatio,
        b.at_WidthTrimLow,
        b.at_WidthTrimHigh,
        b.at_EraseWidthFactor,
        b.at_EraseFrameFactor,
        b.at_TracePara.at_LandingPosition,
        b.at_TracePara.at_ConnectLineDistance,
        b.at_PointStopPara.ps_StopRadius,
        b.at_PointStopPara.ps_SnapDistance,
    };
    // Only finiteness is tested, so a factor of zero or below passes. A width of 0 fails before
    // the list is looked at.
    return b.at_MaxLineWidth >= 1 && std::all_of(std::begin(values), std::end(values),
                                                 [](double value) { return std::isfinite(value); });
}

}  // namespace

// ---- Parameter defaults -----------------------------------------------------------------------

void InitColorToMonoPara(::RASTER_COLOR_TO_MONO_PARA* para) {
    CCompressRasterMono::GetDefaultColorToMonoPara(para);
}

void InitRasterSnapPara(RASTER_SNAP_PARA* para) {
    para->rs_WindowSize = 200;
    InitColorToMonoPara(&para->rs_ColorToMonoPara);
    para->rs_WorkMemorySize = 10000;
    para->rs_Version = 1;
}

// The vectoriser snaps are the one part that may stay unset, so a caller without the vectoriser
// has to give a block whose memory is already initialised if it reads them.
void InitTraceSnapPara(RASTER_TRACE_PARA* para) {
    InitRasterSnapPara(&para->at_RasterSnapPara1);
    InitRasterSnapPara(&para->at_RasterSnapPara2);
    para->at_CrossPrecision = 3;
    para->at_NoBridgeAtCrossings = 0;
    para->at_CrossGapLimit = -1;
    para->at_EndGapLimit = 3;
    para->at_WidthTolerance = 3;
    para->at_LandingPosition = 0.5;
    para->at_CloseOnReturn = 1;
    para->at_ContinueFigureSearch = 1;
    para->at_TurnPreference = 0;
    para->at_JoinMode = 2;
    para->at_FigureSizeCheck = 1;
    para->at_FigureMaxWidth = 20;
    para->at_FigureMaxHeight = 30;
    para->at_FigureSkipMode = 1;
    para->at_ConnectLineDistance = 1.2;
    para->at_JoinClosedFigure = 0;
    para->at_JoinOuterContour = 1;
    para->at_GapBridging = 1;
    para->at_MaxGap = 10;
    para->at_MaxLineCount = -1;
    para->at_MaxValidLineCount = -1;
    para->at_SpurLength = 5;
    para->at_ExtentRecording = 0;
    para->at_ExtentColumnX = INT32_MIN;
    para->at_ReverseDirections = 0;
    // Without the vectoriser the two vectoriser snaps keep what they held.
    if (IsVectorTransferInformationSet()) {
        BoundInitVectorizeSnapPara(&para->at_VectSnapPara1);
        BoundInitVectorizeSnapPara(&para->at_VectSnapPara2);
    }
}

void InitAutoTraceCallback(RASTER_AUTO_TRACE_CALLBACK* callback) {
    *callback = {};
    callback->cb_Step = -1;
    callback->cb_Period = 200;
    callback->cb_Delay = 2000;
}

// The clearing leaves ps_PointCount at 0, which CopyLoadedWords reads as no point stop. The
// defaults below take effect once a caller fills in stop points.
void InitPointStopPara(RASTER_POINT_STOP_PARA* para) {
    *para = {};
    para->ps_OutputMode = RE_TRACE_POINT_STOP_OUTPUT_ALL;
    para->ps_CandidateOffset = 15;
    para->ps_StopRadius = 10.0;
    para->ps_SnapKind = 14;
    para->ps_SnapDistance = 30.0;
    para->ps_CentreFallback = 1;
    para->ps_DirectionOffset = 15;
}

// The block is not cleared first: each field is set by name, so a field added to the record keeps
// its old content until it gets a line here.
void InitAutoTraceCalcPara(RASTER_AUTO_TRACE_CALC_PARA* p) {
    p->at_TraceKind = RE_TRACE_KIND_SEGMENT;
    p->at_MaxLineWidth = 60;
    p->at_MaxWindowSize = 120;
    p->at_JunctionWindowSize = 150;
    p->at_BranchPointLimit = 30;
    p->at_TraceJunctionBranches = 1;
    p->at_SearchRadius = 100;
    p->at_DirectionPointDistance = 200;
    p->at_SmallHoleSize = 0;
    p->at_SmallDotSize = 0;
    p->at_WidthMode = 0;
    p->at_FollowWidthMode = 0;
    p->at_WidthGrowFactor = 2.0;
    p->at_WidthSearchFactor = 5.0;
    p->at_MeterWidthFactor = 2.0;
    p->at_StartWindowFactor = 2.0;
    p->at_MinLineWidth = 4;
    p->at_WindowWidthRatio = 2.0;
    p->at_WindowMarginRatio = 3.0;
    p->at_WidthChordPoints = 3;
    p->at_WidthTrimLow = 0.333;
    p->at_WidthTrimHigh = 0.667;
    p->at_ThinUnlimited = 1;
    p->at_SampleWidth = 1;
    p->at_AreaEndIsError = 0;
    p->at_WidthSampleInterval = 2;
    p->at_ShortLineLength = 30;
    p->at_PointLimit = -1;
    p->at_OuterContourIndex = 0;
    p->at_DirectionPreference = 0;
    p->at_DirectionReferencePoint = nullptr;
    p->at_MixedImageMode = 0;
    p->at_AreaFrameWidth = 10;
    p->at_EndTrimLimitOn = 0;
    p->at_EndTrimLimit = 5;
    p->at_EraseLines = 0;
    p->at_RepaintErasedPixels = 0;
    p->at_EraseRasterResultFileName = nullptr;
    p->at_EraseResultOriginX = 0;
    p->at_EraseResultOriginY = 0;
    p->at_MeasureErasedWidths = 0;
    p->at_StopSnapDistance = 0;
    p->at_EraseWidthFactor = 5.0;
    p->at_EraseFrameFactor = 3.0;
    p->at_RecordLineColor = 0;
    InitColorToMonoPara(&p->at_ColorToMonoPara);
    p->at_ListCapacity = 1000;
    p->at_WorkMemorySize = 2000;
    p->at_AreaPixelLimit = 100;
    p->at_NoReturnCheck = 0;
    // LoadCalcPara refuses a block with another version, so a block filled by hand needs this
    // value too.
    p->at_Version = RE_AUTO_TRACE_PARA_VERSION;
    InitTraceSnapPara(&p->at_TracePara);
    InitPointStopPara(&p->at_PointStopPara);
    InitAutoTraceCallback(&p->at_Callback);
    p->at_SkipStartSearch = 0;
}

void GetAutoTraceDefaultPara(RASTER_AUTO_TRACE_CALC_PARA* para) {
    if (para) InitAutoTraceCalcPara(para);
}

// ---- Scope objects ----------------------------------------------------------------------------

CTraceImageAccess::CTraceImageAccess(const CImageReference& reference) {
    m_access.AttachImage(reference);
    // When the begin fails the flag stays false and the destructor ends nothing. The flag is
    // private, so RunTrace learns of the failure from the pending error.
    m_begun = m_access.BeginAccess();
}

CTraceImageAccess::~CTraceImageAccess() {
    if (!m_begun) return;
    CErrorStateGuard keep;
    m_access.EndAccess();
}

// Acts only while armed. RunTrace disarms it before its own StopTimer call, so this covers the
// ways out before that. The error is copied aside because StopTimer may replace it, and the caller
// needs the error that ended the trace.
CTraceTimerGuard::~CTraceTimerGuard() {
    if (!armed) return;
    CErrorRecord saved;
    saved.Copy(CurrentError());
    m_engine->StopTimer();
    CurrentError().Copy(saved);
}

// The vectoriser is checked again here because its functions are reached through a binding that
// exists only once the transfer information is set.
CVectorizeMemoryGuard::~CVectorizeMemoryGuard() {
    if (armed && IsVectorTransferInformationSet()) BoundVectorizeMemoryLastFree();
}

void CWorkWindowGuard::Arm() {
    saved = m_engine->m_WorkWindow;
    armed = true;
}

// Preparing a window is skipped when all four words still match the saved ones. A destructor
// cannot report a failure, so the result is dropped and the error state is kept as it was.
CWorkWindowGuard::~CWorkWindowGuard() {
    if (!armed || m_engine->m_WorkWindow == saved) return;
    CErrorStateGuard keep;
    m_engine->PrepareWorkWindow(saved.x, saved.y, saved.halfWidth, saved.halfHeight);
}

// The error is copied at once, since cleanup between Keep and GetResult, such as stopping the
// timer, may overwrite the current one.
void CTraceResultKeeper::Keep(bool result) {
    m_result = result;
    if (!result) m_error.Copy(CurrentError());
}

// A kept success leaves the current error alone; only a failure writes it.
bool CTraceResultKeeper::GetResult() {
    if (!m_result) CurrentError().Copy(m_error);
    return m_result;
}

// ---- Life cycle -------------------------------------------------------------------------------

CRasterEngine::CRasterEngine(CRasterEngine* parent) : m_pParentEngine(parent) {
    // Both blocks are filled before Init, because Init loads the defaults and puts m_Callback into
    // them. With m_Callback still zeroed, the default period of 200 would be replaced by 0.
    InitAutoTraceCalcPara(&m_DefaultPara);
    InitAutoTraceCallback(&m_Callback);
    Init();
}

// The window guard is a member, so its destructor runs after this body and would call
// PrepareWorkWindow on an engine already emptied; that is why it is disarmed first. The error
// state is held over the whole cleanup.
CRasterEngine::~CRasterEngine() {
    CErrorStateGuard keep;
    // The work window cannot be prepared once the trace work is gone.
    m_WindowGuard.armed = false;
    FreeTraceWork();
    StopTimer();
    FreeLaterStageWork();
    // FreeTraceWork has already called this and set the count to 0; a repeated call has nothing to
    // delete.
    DeleteSubEngines();
}

// Without a parent the new engine is the head of its own chain, so GetChainHead returns the engine
// itself.
std::unique_ptr<CRasterEngine> NewRasterEngine() {
    return NewObject<CRasterEngine>(nullptr);
}

// Returns the engine to its state before a trace. The settings fall back to the defaults, which
// also turns the point stop off, so a block has to be loaded again afterwards. The callback block,
// the sub-engines and the filters are kept.
void CRasterEngine::Init() {
    LoadCalcPara(nullptr);
    m_TracedLines.DeleteAll();
    m_JunctionAreas.DeleteAll();
    m_StartPoint = {-1, -1};
    m_SnappedPoint = {0, 0};
    m_DesignatedPoint = {0, 0};
    m_StartSide = {};
    m_DirectionPoint = {};
    m_nDirectionPreference = 0;
    m_pDirectionReferencePoint = nullptr;
    m_Direction[0] = {};
    m_Direction[1] = {};
    m_nMeasuredWidth = 0;
    m_nEffectiveWidth = 0;
    m_bNoSegment = false;
    m_bIsolatedPoint = false;
    m_bClosed = false;
    m_bReturnedToOrigin = false;
    m_bStopped = false;
    m_bStopPointReached = false;
    m_nReturnMode = 0;
    // The seed belongs to the caller of a segment trace, so the pointer is dropped and nothing is
    // freed.
    m_pSeed = nullptr;
    m_bErasePending = false;
    m_bFigureClosed = true;
    for (int32_t& word : m_WorkRect) word = -1;
    m_Notices.RemoveAll();
    m_Notices.SetSize(kNoticeReserve);
    m_Notices.SetSize(0);
}

bool CRasterEngine::LoadCalcPara(const RASTER_AUTO_TRACE_CALC_PARA* block) {
    if (!block) {
        // Refilled at each null load, because CalcPara hands this block out as writable and a
        // stage may have changed it. The refill also resets the callback, so the engine's own is
        // put back on the next line.
        InitAutoTraceCalcPara(&m_DefaultPara);
        m_DefaultPara.at_Callback = m_Callback;
        block = &m_DefaultPara;
    }
    // The check comes before any copying: a refused block leaves m_Para and m_pCalcPara as they
    // were. The version is compared first, so the factors are examined only in a block of the
    // expected version.
    if (block->at_Version != RE_AUTO_TRACE_PARA_VERSION || !HasUsableValues(*block)) {
        return ReportError(kTextParaVersion);
    }
    CopyLoadedWords(*block);
    // The engine keeps the caller's pointer and not a copy, so the block has to outlive the trace.
    // The const is cast away because CalcPara returns a writable pointer.
    m_pCalcPara = const_cast<RASTER_AUTO_TRACE_CALC_PARA*>(block);
    m_dHalf = 0.5;
    m_nPointStopWork = 0;
    return true;
}

// Copies word by word and leaves some out: at_EraseLines and at_EraseWidthFactor, for example, are
// not written to m_Para, so the default of 5.0 for the latter is found only through CalcPara. A
// new field that stages read from m_Para needs a line here.
void CRasterEngine::CopyLoadedWords(const RASTER_AUTO_TRACE_CALC_PARA& b) {
    RASTER_AUTO_TRACE_CALC_PARA& p = m_Para;
    p.at_TraceKind = b.at_TraceKind;
    p.at_MaxLineWidth = b.at_MaxLineWidth;
    p.at_MaxWindowSize = b.at_MaxWindowSize;
    p.at_JunctionWindowSize = b.at_JunctionWindowSize;
    p.at_BranchPointLimit = b.at_BranchPointLimit;
    p.at_TraceJunctionBranches = b.at_TraceJunctionBranches;
    p.at_SearchRadius = b.at_SearchRadius;
    p.at_DirectionPointDistance = b.at_DirectionPointDistance;
    p.at_SmallHoleSize = b.at_SmallHoleSize;
    p.at_SmallDotSize = b.at_SmallDotSize;
    p.at_WidthMode = b.at_WidthMode;
    p.at_FollowWidthMode = b.at_FollowWidthMode;
    p.at_WidthGrowFactor = b.at_WidthGrowFactor;
    p.at_WidthSearchFactor = b.at_WidthSearchFactor;
    p.at_MeterWidthFactor = b.at_MeterWidthFactor;
    p.at_StartWindowFactor = b.at_StartWindowFactor;
    p.at_MinLineWidth = b.at_MinLineWidth;
    p.at_WindowWidthRatio = b.at_WindowWidthRatio;
    p.at_WindowMarginRatio = b.at_WindowMarginRatio;
    p.at_WidthChordPoints = b.at_WidthChordPoints;
    p.at_WidthTrimLow = b.at_WidthTrimLow;
    p.at_WidthTrimHigh = b.at_WidthTrimHigh;
    p.at_ThinUnlimited = b.at_ThinUnlimited;
    p.at_SampleWidth = b.at_SampleWidth;
    p.at_AreaEndIsError = b.at_AreaEndIsError;
    p.at_WidthSampleInterval = b.at_WidthSampleInterval;
    p.at_ShortLineLength = b.at_ShortLineLength;
    p.at_PointLimit = b.at_PointLimit;
    p.at_DirectionPreference = b.at_DirectionPreference;
    // Only the address is copied; the caller's point has to stay valid as long as the engine may
    // read it.
    p.at_DirectionReferencePoint = b.at_DirectionReferencePoint;
    p.at_MixedImageMode = b.at_MixedImageMode;
    p.at_AreaFrameWidth = b.at_AreaFrameWidth;
    p.at_RecordLineColor = b.at_RecordLineColor;
    p.at_ListCapacity = b.at_ListCapacity;
    p.at_WorkMemorySize = b.at_WorkMemorySize;
    p.at_AreaPixelLimit = b.at_AreaPixelLimit;
    p.at_NoReturnCheck = b.at_NoReturnCheck;
    p.at_TracePara = b.at_TracePara;
    p.at_PointStopPara = b.at_PointStopPara;
    p.at_Callback = b.at_Callback;
    m_PointStopPara = b.at_PointStopPara;
    m_bPointStop = b.at_PointStopPara.ps_PointCount != 0;
    // This callback also survives a later null load, which takes it over into the defaults.
    m_Callback = b.at_Callback;
}

// Creates only what is missing, so repeated calls reuse the work. On false, a filter already made
// stays and is used by the next call.
bool CRasterEngine::AllocTraceWork() {
    if (!m_pThinningFilter) {
        m_pThinningFilter = NewThinningFilter();
        if (!m_pThinningFilter) return false;
    }
    if (!m_pWidthHistogram) {
        m_pWidthHistogram = NewObject<CLineWidthHistogram>();
        if (!m_pWidthHistogram) return false;
    }
    // Set on each call, also for a reused histogram, because another block with other trims may
    // have been loaded since.
    m_pWidthHistogram->lowTrim = m_Para.at_WidthTrimLow;
    m_pWidthHistogram->highTrim = m_Para.at_WidthTrimHigh;
    return true;
}

// Drops the working objects and sub-engines but leaves the traced lines, junction areas and
// notices in place. AllocTraceWork can build the filter and histogram again afterwards.
void CRasterEngine::FreeTraceWork() {
    m_pThinningFilter.reset();
    m_pWidthHistogram.reset();
    m_pSmallDotEraser.reset();
    m_pEndPointFilter.reset();
    m_pKnownLines.reset();
    m_pVisits.reset();
    m_PointList.RemoveAll();
    DeleteSubEngines();
}

// The engine owns its sub-engines through raw pointers, so they must come from new. The second
// loop bound keeps a count above kMaxSubEngines from reading past the array. The selected result
// is reset as well, since it could name an engine just deleted.
void CRasterEngine::DeleteSubEngines() {
    for (int i = 0; i < m_nSubEngineCount && i < kMaxSubEngines; ++i) {
        delete m_SubEngines[i];
        m_SubEngines[i] = nullptr;
    }
    m_nSubEngineCount = 0;
    m_nSelectedResult = -1;
}

CRasterEngine* CRasterEngine::GetChainHead() {
    CRasterEngine* head = this;
    while (head->m_pParentEngine) head = head->m_pParentEngine;
    return head;
}

bool CRasterEngine::PrepareWorkBitmap(int index) {
    const CWorkBitmapSlot& slot = GetWorkBitmapSlot(index);
    // An empty slot has nothing to clean and counts as success, as do sizes of 0 for both dots and
    // holes, which are the defaults.
    if (!slot.bitmap) return true;
    const int dots = m_Para.at_SmallDotSize;
    const int holes = m_Para.at_SmallHoleSize;
    if (dots <= 0 && holes <= 0) return true;
    BITMAP record = slot.bitmap->GetBitmapRecord();
    CImageReference view;
    // The corners are inclusive: a bitmap 100 pixels wide is covered from 0 to 99.
    view.SetBitmapRecord(&record, 0, 0, record.bmWidth - 1, record.bmHeight - 1, false);
    if (!PrepareSmallDotEraser()) return false;
    if (dots > 0 && !m_pSmallDotEraser->EraseSmallDots(view, dots)) return false;
    if (holes > 0) {
        // Inverted, a small hole becomes a small dot, so the same eraser fills it. The bits are
        // inverted back before the result is tested; otherwise a failed pass would leave the
        // bitmap with its colours swapped.
        InvertBitmapBits(&record);
        const bool ok = m_pSmallDotEraser->EraseSmallDots(view, holes);
        InvertBitmapBits(&record);
        if (!ok) return false;
    }
    return true;
}

// ---- Dispatch ---------------------------------------------------------------------------------

bool CRasterEngine::Trace(const CImageReference& image, int x, int y,
                          const RASTER_OPTIONAL_POINT& startSide,
                          const RASTER_OPTIONAL_POINT& direction,
                          RASTER_AUTO_TRACE_CALC_PARA* block) {
    // This kind leaves before RunTrace, so no image access, timer or guard is set up for it here.
    // RunTrace accepts the kind too when it is called directly.
    if (block->at_TraceKind == RE_TRACE_KIND_OUTER_CONTOUR) {
        return TraceOuterContour(image, x, y, startSide, direction, block);
    }
    return RunTrace(image, x, y, startSide, direction, block);
}

bool CRasterEngine::RunTrace(const CImageReference& image, int x, int y,
                             const RASTER_OPTIONAL_POINT& startSide,
                             const RASTER_OPTIONAL_POINT& direction,
                             RASTER_AUTO_TRACE_CALC_PARA* block) {
    m_DesignatedPoint = {x, y};
    // The guards are destroyed in reverse order on every return: first the timer, then the
    // vectoriser memory, and the image access last, so the image stays open until the others are
    // done.
    CTraceImageAccess access(image);
    if (IsErrorPending()) return false;
    CVectorizeMemoryGuard vectorizeMemory;
    vectorizeMemory.armed = true;
    CTraceTimerGuard timer(this);
    const int kind = block->at_TraceKind;
    if (kind != RE_TRACE_KIND_SEGMENT) {
        // LoadCalcPara runs only later, in TraceByKind, so the callback is taken from the block
        // now for the timer to use.
        m_Callback = block->at_Callback;
        // Armed before the start, so that a start that fails is followed by a stop.
        timer.armed = true;
        if (!StartTimer()) return false;
    }
    m_DesignatedPoint2 = {x, y};
    CTraceResultKeeper keeper;
    if (kind == RE_TRACE_KIND_CLOSED_FIGURE || kind == RE_TRACE_KIND_OUTER_CONTOUR) {
        keeper.Keep(SearchClosedFigure(image, x, y, startSide, direction, block));
    } else {
        keeper.Keep(TraceWithPointStop(image, x, y, startSide, direction, block));
    }
    // Disarmed so that the guard does not stop the timer a second time and a failing stop can be
    // reported. That failure takes precedence over the stage's result. The stop is also called for
    // a segment trace, for which no timer was started here.
    timer.armed = false;
    if (!StopTimer()) return false;
    return keeper.GetResult();
}

// Adds the point-stop output to a plain trace. A trace that met no stop point is finished when
// TraceByKind returns; one that did goes on to PointStopOutput if the return mode is 0, and any
// other mode is an error.
bool CRasterEngine::TraceWithPointStop(const CImageReference& image, int x, int y,
                                       const RASTER_OPTIONAL_POINT& startSide,
                                       const RASTER_OPTIONAL_POINT& direction,
                                       RASTER_AUTO_TRACE_CALC_PARA* block) {
    m_bStopPointReached = false;
    if (!TraceByKind(image, x, y, startSide, direction, block)) return false;
    if (!m_bStopPointReached) return true;
    if (m_nReturnMode == 0) return PointStopOutput(image, x, y, startSide, direction, block);
    return ReportError(kTextUndefinedReturnMode);
}

bool CRasterEngine::TraceByKind(const CImageReference& image, int x, int y,
                                const RASTER_OPTIONAL_POINT& startSide,
                                const RASTER_OPTIONAL_POINT& direction,
                                RASTER_AUTO_TRACE_CALC_PARA* block) {
    m_ImageRef = image;
    m_bStopPointReached = false;
    if (!LoadCalcPara(block)) return false;
    // Tested after the load, because only then does m_Para hold this block's mixed mode. The
    // default mode is 0, so a caller who asks for erasing has to set it as well.
    if (IsEraseLinesRequested() && m_Para.at_MixedImageMode == 0) {
        return ReportError(kTextEraseNeedsMixedMode);
    }
    switch (m_Para.at_TraceKind) {
        case RE_TRACE_KIND_SEGMENT:
            return TraceSegment(image, x, y, startSide, direction, block, nullptr);
        case RE_TRACE_KIND_LINE:
        case RE_TRACE_KIND_CLOSED_FIGURE:
        case RE_TRACE_KIND_OUTER_CONTOUR:
            if (!TraceLines(image, x, y, startSide, direction, block)) return false;
            return true;
        default:
            // Nothing is traced; storing the result then says so.
            return true;
    }
}

// Runs the segment trace with the caller's seed or a local empty one. After a success m_pSeed
// stays set only if a stop point was reached and the seed is the caller's; in the other cases it
// is cleared.
bool CRasterEngine::TraceSegment(const CImageReference& image, int x, int y,
                                 const RASTER_OPTIONAL_POINT& startSide,
                                 const RASTER_OPTIONAL_POINT& direction,
                                 RASTER_AUTO_TRACE_CALC_PARA* block, RASTER_TRACE_SEED* seed) {
    m_bStopPointReached = false;
    RASTER_TRACE_SEED empty;
    RASTER_FOLLOW_RESULT follow;
    if (!TraceLineSegment(image, x, y, startSide, direction, block, seed ? seed : &empty,
                          &follow)) {
        // The local seed ends with this call, so a pointer to it would dangle. A caller's seed
        // stays in m_pSeed after a failure.
        if (m_pSeed == &empty) m_pSeed = nullptr;
        return false;
    }
    // The engine never keeps a pointer to the empty block of this frame.
    if (!m_bStopPointReached || m_pSeed == &empty) m_pSeed = nullptr;
    return true;
}

}  // namespace qmtrace
