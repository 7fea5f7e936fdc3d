// The tracing engine: it holds the settings of one trace, copied from the host's parameter block,
// the trace work (work planes, thinning tables, width histogram, traced lines and notices), the
// timer that drives the host's callbacks, and the dispatch by trace kind. One engine runs one
// trace at a time on the caller's thread. A trace may build child engines for partial traces;
// the point-stop settings and stop lists belong to the first engine of such a chain.
//
// The class is spread over files by subject, in the order of the groups below:
//   RasterEngine.cpp      life cycle, parameters, dispatch, scope objects
//   TraceProgress.cpp     the automatic-trace entry, callbacks, timer, the kinds 1-3 pass
//   TraceResult.cpp       results, notices and their release
//   TracedLines.cpp       storing a given outline, emptying the traced-line lists
//   HostImage.cpp         the check of the host's bitmap, the colour bitmap behind a raster
//   PointStopTypes.cpp    the stop types of the point stop
//   segment/              the line-segment trace, work window, start search, line following
//                         and the near-centre search
//   probes/               the snap window and the edge trace
//   follow/               the kinds 1 to 3: tracing loop, follow trace, gap bridging, stop checks
//   figure/               the closed-figure search and the outer contour
//   pointstop/            the point stop
//   erase/                the erase stage
#pragma once

#include <cstdint>
#include <memory>

#include "BasicBitmap/access/ImageReference.h"
#include "BasicBitmap/access/RasterAccess.h"
#include "foundation/ArrayEx.h"
#include "foundation/ErrorRecord.h"
#include "foundation/task/IntervalTimer.h"
#include "qmtrace/RasterEngine.h"
#include "rasterengine/TraceRecords.h"
#include "rasterops/filters/LineWidth.h"

namespace qmtrace {

class CCompressRasterMono;
class CEndPointFilter;
class CRegionPolygon;
class CRasterEngine;
class CSmallDotEraser;
struct CTraceContext;
struct CPointStopState;
struct PointStopEntry;
struct RASTER_TRACE_SNAP_REQUEST;
struct SnapCacheEntry;
struct EndEraseContext;
struct EndEraseSide;
class CThinningFilter;

// ---- Follow records -------------------------------------------------------------------------

// How a follow of the skeleton ended. A junction's code is its number of line exits + 1, and
// kFollowJunction when the junction was not examined.
enum : int32_t {
    kFollowStopped = -1,    // a point limit or a stop point
    kFollowLonePixel = 0,   // no neighbour
    kFollowFreeEnd = 1,     // a free end, or closed
    kFollowUnresolved = 2,  // the pixel before is no neighbour any more
    kFollowJunction = 3,
};

// The stop code and, set when the follow ended at a junction whose area was collected, the area
// flag.
struct RASTER_FOLLOW_RESULT {
    int32_t code = kFollowStopped;
    int32_t areaFlag = 0;
};

// A pixel of a junction area and the exit pixel next to it.
struct RASTER_PIXEL_PAIR {
    CPoint area = {0, 0};
    CPoint exit = {0, 0};
};
using CPixelPairArray = CArrayEx<RASTER_PIXEL_PAIR>;

// The spur lengths by nesting depth of junction examination; none for kind 0.
struct RASTER_SPUR_RULE {
    int32_t count = 0;
    const int32_t* lengths = nullptr;
};

// A junction that is not examined reads as one with two line exits: the follow stops there.
constexpr int32_t kJunctionNotExamined = 2;

// What `ResolveJunction` is given and gives back.
struct RASTER_JUNCTION_RECORD {
    CPoint current = {0, 0};
    CPoint previous = {0, 0};
    CPixelPairArray* pairs = nullptr;  // receives the spurs found
    int32_t width = 0;
    int32_t result = kJunctionNotExamined;  // out: the number of line exits
    CPoint centroid = {0, 0};
    CPoint exit = {0, 0};
    CPoint areaPixel = {0, 0};
};

// The exits of a junction area: its pixels and its (area pixel, exit pixel) pairs.
struct RASTER_JUNCTION_EXITS {
    CPointList area;
    CPixelPairArray pairs;
};

// A start direction of a segment trace: the neighbour of the start point in which the line
// leaves it.
struct RASTER_TRACE_DIRECTION {
    int32_t valid = 0;
    CPoint pixel = {0, 0};
};

// A caller's point given with a use flag.
struct RASTER_OPTIONAL_POINT {
    int32_t use = 0;
    int32_t x = 0;
    int32_t y = 0;
};

// The work window round the point the engine works at.
struct RASTER_WORK_WINDOW {
    int32_t x = -1;
    int32_t y = -1;
    int32_t halfWidth = -1;
    int32_t halfHeight = -1;

    bool operator==(const RASTER_WORK_WINDOW&) const = default;
};

// A range of the points of traced line `line`.
struct RASTER_LINE_RANGE {
    int32_t line = 0;
    int32_t first = 0;
    int32_t last = 0;
};

// The progress task of a trace on a grey or colour image: the data word of the default callbacks.
struct RASTER_TASK_PROGRESS;

// ---- Scope objects of a trace -----------------------------------------------------------------

// Keeps the image open for a scope through a raster access of its own. Ending the access never
// changes the error state.
class CTraceImageAccess {
public:
    explicit CTraceImageAccess(const CImageReference& reference);
    CTraceImageAccess(const CTraceImageAccess&) = delete;
    CTraceImageAccess& operator=(const CTraceImageAccess&) = delete;
    virtual ~CTraceImageAccess();

private:
    CRasterAccess m_access;
    bool m_begun = false;
};

// Stops the engine's timer when armed, leaving the error record as it was.
class CTraceTimerGuard {
public:
    explicit CTraceTimerGuard(CRasterEngine* engine) : m_engine(engine) {}
    CTraceTimerGuard(const CTraceTimerGuard&) = delete;
    CTraceTimerGuard& operator=(const CTraceTimerGuard&) = delete;
    virtual ~CTraceTimerGuard();

    bool armed = false;

private:
    CRasterEngine* m_engine;
};

// Releases the memory that the vectoriser keeps between the snaps of one trace.
class CVectorizeMemoryGuard {
public:
    CVectorizeMemoryGuard() = default;
    CVectorizeMemoryGuard(const CVectorizeMemoryGuard&) = delete;
    CVectorizeMemoryGuard& operator=(const CVectorizeMemoryGuard&) = delete;
    virtual ~CVectorizeMemoryGuard();

    bool armed = false;
};

// Puts the engine's work window back as it was when the guard was armed.
class CWorkWindowGuard {
public:
    explicit CWorkWindowGuard(CRasterEngine* engine) : m_engine(engine) {}
    CWorkWindowGuard(const CWorkWindowGuard&) = delete;
    CWorkWindowGuard& operator=(const CWorkWindowGuard&) = delete;
    virtual ~CWorkWindowGuard();

    // Remembers the current window and arms the guard.
    void Arm();

    RASTER_WORK_WINDOW saved;
    bool armed = false;

private:
    CRasterEngine* m_engine;
};

// Keeps a stage's result and, when it failed, its error, until the result is asked for.
class CTraceResultKeeper {
public:
    CTraceResultKeeper() = default;
    explicit CTraceResultKeeper(bool result) { Keep(result); }

    void Keep(bool result);
    // The kept result; a kept failure puts its error back.
    bool GetResult();

private:
    bool m_result = true;
    CErrorRecord m_error;
};

// ---- The engine -----------------------------------------------------------------------------

// Engine modes.
enum RasterEngineMode : int32_t {
    kEnginePlain = 0,
    kEngineNearCentre = 2,
};

class CRasterEngine : public CRasterAccess, public CIntervalTimer {
public:
    explicit CRasterEngine(CRasterEngine* parent = nullptr);
    CRasterEngine(const CRasterEngine&) = delete;
    CRasterEngine& operator=(const CRasterEngine&) = delete;
    ~CRasterEngine() override;

    // ---- Life cycle, parameters and dispatch (RasterEngine.cpp) ---------------------------

    void Init();
    // Loads a parameter block; null loads the defaults but keeps the engine's callback block.
    bool LoadCalcPara(const RASTER_AUTO_TRACE_CALC_PARA* block);
    bool AllocTraceWork();
    void FreeTraceWork();
    void DeleteSubEngines();
    // Cleans a work bitmap after it has been refilled: small dots and holes.
    bool PrepareWorkBitmap(int index) override;

    // The block must not be null here.
    bool Trace(const CImageReference& image, int x, int y, const RASTER_OPTIONAL_POINT& startSide,
               const RASTER_OPTIONAL_POINT& direction, RASTER_AUTO_TRACE_CALC_PARA* block);
    // Trace, then StoreResult. Whatever fails after the erase stage, the erased pixels go back.
    bool TraceAndStoreResult(RASTER_AUTO_TRACE_RESULT** result, const CImageReference& image, int x,
                             int y, const RASTER_OPTIONAL_POINT& startSide,
                             const RASTER_OPTIONAL_POINT& direction,
                             RASTER_AUTO_TRACE_CALC_PARA* block);
    bool RunTrace(const CImageReference& image, int x, int y,
                  const RASTER_OPTIONAL_POINT& startSide, const RASTER_OPTIONAL_POINT& direction,
                  RASTER_AUTO_TRACE_CALC_PARA* block);
    bool TraceWithPointStop(const CImageReference& image, int x, int y,
                            const RASTER_OPTIONAL_POINT& startSide,
                            const RASTER_OPTIONAL_POINT& direction,
                            RASTER_AUTO_TRACE_CALC_PARA* block);
    bool TraceByKind(const CImageReference& image, int x, int y,
                     const RASTER_OPTIONAL_POINT& startSide, const RASTER_OPTIONAL_POINT& direction,
                     RASTER_AUTO_TRACE_CALC_PARA* block);
    // Kind 0 with the caller's seed block, or an empty one when it is null.
    bool TraceSegment(const CImageReference& image, int x, int y,
                      const RASTER_OPTIONAL_POINT& startSide,
                      const RASTER_OPTIONAL_POINT& direction, RASTER_AUTO_TRACE_CALC_PARA* block,
                      RASTER_TRACE_SEED* seed);

    // ---- Callbacks, timer and the kinds 1-3 pass (TraceProgress.cpp) ------------------------

    bool StartTimer();
    bool StopTimer();
    bool StepProgress();
    bool TraceLines(const CImageReference& image, int x, int y,
                    const RASTER_OPTIONAL_POINT& startSide, const RASTER_OPTIONAL_POINT& direction,
                    RASTER_AUTO_TRACE_CALC_PARA* block);
    bool IsEraseLinesRequested() const;
    bool ResetForNextPass(const CImageReference* image, const RASTER_AUTO_TRACE_CALC_PARA* block);

    // ---- Results and notices (TraceResult.cpp) ----------------------------------------------

    bool StoreResult(RASTER_AUTO_TRACE_RESULT** result);
    static void FreeResult(RASTER_AUTO_TRACE_RESULT** result);
    bool BuildResult(RASTER_AUTO_TRACE_RESULT** result);
    bool BuildResultRecord(RASTER_AUTO_TRACE_RESULT** result);
    bool FillResultRecord(RASTER_AUTO_TRACE_RESULT& result);
    bool FillResultAreas(RASTER_AUTO_TRACE_RESULT& result);
    bool FillResultLines(RASTER_AUTO_TRACE_RESULT& result);
    bool FillTracedLines(RASTER_AUTO_TRACE_RESULT& result);
    bool FillFigureLines(RASTER_AUTO_TRACE_RESULT& result);
    RASTER_AUTO_TRACE_LINE* AllocateResultLines(RASTER_AUTO_TRACE_RESULT& result, int count);
    bool BuildInnerResult(RASTER_AUTO_TRACE_INNER_RESULT& inner);
    bool CopyStopPointRecords(RASTER_AUTO_TRACE_INNER_RESULT& inner);
    bool MeasureResultWidths(RASTER_AUTO_TRACE_RESULT& result);
    bool MeasureLineWidth(const CPoint* points, int count, CLineWidthHistogram& histogram,
                          double* weight);
    bool AddNotice(int pointCount, const CPoint* points, int id, const char* message, bool once);
    // Whether the result lines are parts of a figure's outline.
    bool IsFigureMode() const;

    // ---- Line-segment trace (segment/) ------------------------------------------------------

    bool TraceLineSegment(const CImageReference& image, int x, int y,
                          const RASTER_OPTIONAL_POINT& startSide,
                          const RASTER_OPTIONAL_POINT& direction,
                          RASTER_AUTO_TRACE_CALC_PARA* block, RASTER_TRACE_SEED* seed,
                          RASTER_FOLLOW_RESULT* follow);
    bool AssembleSegment(CTracePointList& result, const CTracePointList& first,
                         const CTracePointList& second, CLineWidthHistogram* histogram);
    bool BuildWidthHistogram(CLineWidthHistogram& histogram, const CTracePointList& line);
    bool OrientSegment(CTracePointList& line);
    void OrientFromStartSide(CTracePointList& line);
    bool OrientTowardsDirectionPoint(CTracePointList& line);
    void ReverseTracePointList(CTracePointList& line);
    // Makes `line` the engine's only traced line, with both ends of `kind` (TracedLines.cpp).
    bool SetTracedOutline(std::unique_ptr<CTracePointList> line, int kind, double width);
    bool ExtractBranchLists(CPointListList& out, CTraceBranchSet* info, CPoint areaPoint,
                            CPoint arrival);
    int FindBranchListOfPoint(CPoint point) const;
    bool BranchListHoldsTrace(const RASTER_HALF_TRACE& half, const CTracePointListEx& area) const;
    void DeleteTraceLists();  // TracedLines.cpp

    // Work window and start search.
    void GetWindowHalfSize(int width, int* half, int* effectiveWidth) const;
    void GetJunctionWindowHalfSize(int side, int* half, int* width1, int* width2) const;
    bool GetStartLineWidth(int* width, int x, int y, int limit);
    bool PrepareWorkWindow(int x, int y, int halfWidth, int halfHeight);
    bool PrepareWorkWindowAt(int x, int y, int half) { return PrepareWorkWindow(x, y, half, half); }
    bool FindSegmentPixelNear(CPoint* out, int x, int y, int radius, bool straightRun);
    // Mode 0 the skeleton pixel, other modes the nearest line pixel; `out` may be null.
    bool FindSegmentNear(CPoint* out, int x, int y, int mode);
    bool FindSegmentStart(int x, int y, int refX, int refY);
    bool FindSegmentDirections(int x, int y, bool closedStart, int refX, int refY, bool* moved,
                               CPoint* movedTo);
    void SetStartPoint(int x, int y);
    bool ReportCannotTraceCentre();
    // Records that the start search found no line to trace at its point (see m_bNoLineToFollow).
    bool ReportNoLineToFollow(const char* text);
    bool SnapToSegmentPixel(CPoint* out, int x, int y, int radius);
    bool SearchNearCentreForStop(CPoint* out, int x, int y);
    void FillNearCentrePara(RASTER_SEARCH_NEAR_CENTER_POINT_PARA& para) const;
    bool CollectJunctionExits(RASTER_JUNCTION_EXITS& exits, int x, int y, bool snap,
                              int maxNeighbours, bool* simple, int* neighbourCount);
    bool PrepareSmallDotEraser();
    void FreeSmallDotEraser();
    bool PrepareSpurFilter();
    // Keeps the work memory of a trace: a block already held stays.
    bool EnsureWorkMemory(int bytes);
    // Whether image point (x, y) lies in the work window and is set in the current plane.
    bool TestWorkPlanePixel(int x, int y) const;
    bool IsInWorkWindow(int x, int y) const;
    bool ThinWorkWindow();
    bool RemoveWorkWindowSpurs();

    // The follower and its junction handling (segment/).
    bool FollowSkeleton(CTracePointList& line, int* closed, CPoint direction, CPoint start,
                        int pointLimit, bool traceBranches, bool freshWindow, int junctionIndex,
                        CLineWidthHistogram* histogram, int startWidth, int windowInterval,
                        RASTER_FOLLOW_RESULT* follow, int depth);
    bool ResolveJunction(RASTER_JUNCTION_RECORD& record, int depth);
    bool TraceJunctionArea(int* flag, CPoint current, CPoint previous, CPixelPairArray& pairs);
    // `previous` may be null; `collectExits` lists the exits into `pairs` instead of tracing.
    bool CollectJunctionArea(int* flag, CTracePointListEx& area, CPoint current,
                             const CPoint* previous, CPixelPairArray& pairs, bool collectExits);
    bool TraceJunctionBranches(CTracePointListEx& area, const CPoint* previous, int index,
                               CPixelPairArray& pairs, bool collectExits);
    enum class ReturnCheck { AreaStays, Returned, DropArea };
    ReturnCheck CheckReturnToOrigin(CPoint current, CPoint previous);
    // A point on a branch of the junction at (x, y) and a background pixel beside it, where a
    // closed-figure trace retries its start (figure/).
    bool FindIntersectionNear(int* outX, int* outY, int* outRefX, int* outRefY, int reserved1,
                              int reserved2, int x, int y);
    // The stop points and stop targets of the point stop (pointstop/).
    bool IsStopPoint(CPoint point);
    bool IsNearStopTarget(CPoint point);
    // Records the stop point at `point` as reached by the current trace.
    bool MarkStopPointReached(CPoint point);

    // Line following and junction areas.
    bool TraceTowardsEnd(CTracePointList& line, int* closed, CPoint direction, CPoint start,
                         int pointLimit, bool traceBranches, bool freshWindow, int junctionIndex,
                         CLineWidthHistogram* histogram, int startWidth, int windowInterval,
                         RASTER_FOLLOW_RESULT* follow, RASTER_HALF_TRACE* half);
    bool TraceTowardsEndWithSeed(CTracePointList& line, int* closed, CPoint direction, CPoint start,
                                 int pointLimit, bool traceBranches, bool freshWindow,
                                 int junctionIndex, CLineWidthHistogram* histogram, int startWidth,
                                 int windowInterval, RASTER_FOLLOW_RESULT* follow,
                                 RASTER_HALF_TRACE* half);
    bool MeasureWidthAtListPoint(int* width, const CPointList& line, int index);
    bool MeasureWidthAcross(int* width, CPoint p, CPoint a, CPoint b);

    // ---- The later trace kinds (follow/, figure/, pointstop/, erase/) ------------------------

    bool TraceOuterContour(const CImageReference& image, int x, int y,
                           const RASTER_OPTIONAL_POINT& startSide,
                           const RASTER_OPTIONAL_POINT& direction,
                           RASTER_AUTO_TRACE_CALC_PARA* block);
    bool SearchClosedFigure(const CImageReference& image, int x, int y,
                            const RASTER_OPTIONAL_POINT& startSide,
                            const RASTER_OPTIONAL_POINT& direction,
                            RASTER_AUTO_TRACE_CALC_PARA* block);
    // One pass of the kinds 1 to 3; for kinds 2 and 3 `retry` asks for a second pass.
    bool TraceKinds123(const CImageReference& image, int x, int y,
                       const RASTER_OPTIONAL_POINT& startSide,
                       const RASTER_OPTIONAL_POINT& direction, RASTER_AUTO_TRACE_CALC_PARA* block,
                       int pass, int* retry);
    bool PrepareEraseStage();
    bool RunEraseStage();
    bool PointStopAtStart(bool* reached, CRasterEngine* tracing, int x, int y,
                          RASTER_AUTO_TRACE_CALC_PARA* block);
    bool PointStopOutput(const CImageReference& image, int x, int y,
                         const RASTER_OPTIONAL_POINT& startSide,
                         const RASTER_OPTIONAL_POINT& direction,
                         RASTER_AUTO_TRACE_CALC_PARA* block);
    bool AllStopPointsReached() const;
    bool ApplyErasedPixels(int paintMode);

    // ---- The point stop (pointstop/) ---------------------------------------------------------

    bool PrepareStopPoint(const RASTER_POINT_STOP_PT_INFO& info, int index);
    // The engine's stop and target lists, made when missing and emptied; null when out of memory.
    CPointStopState* EmptyStopState();
    bool SearchStartCandidates(int stopIndex, int type, CPoint point);
    bool SearchCandidatesFromPoint(int stopIndex, CPoint point);
    bool SearchCandidatesFromJunction(int stopIndex, CPoint point);
    // Follows each (point, neighbour) pair to a start candidate.
    bool FollowToCandidates(int stopIndex, const CPixelPairArray& pairs, const CPointList& excluded,
                            int depth);
    bool FollowJunctionExits(int stopIndex, CPoint point, const CPointList& excluded, int depth);
    void SortStartCandidates();
    // Sets this engine up to trace from a start candidate round stop `index` of `records`: it
    // stops at the stops and targets prepared there and counts the stop it starts at as reached.
    bool StartAtStopPoint(const CPointStopState& records, int index);
    bool TraceFromCandidate(int candidate, const CImageReference& image,
                            const RASTER_OPTIONAL_POINT& startSide,
                            const RASTER_OPTIONAL_POINT& direction,
                            const RASTER_AUTO_TRACE_CALC_PARA& block);
    // The index in ps_PointInfo of the stop point at exactly `point`, -1 none.
    int FindStopPointAt(CPoint point) const;
    bool GetStopPointType(int* type, int index) const;
    // Records that the current trace has reached `entry`.
    bool AddReachedPoint(const PointStopEntry& entry);
    void FreeStopLists();
    void FreeStopOutput();
    // The point-stop state of the chain, kept by its first engine.
    CPointStopState* GetStopState();
    const CPointStopState* GetStopState() const;
    bool IsPointStopErasing();
    // The ranges of a figure's outline between the places where other lines cross it.
    bool AssembleTraceLines(CArrayEx<RASTER_LINE_RANGE>& ranges, int* closed);
    // Releases the work of the point stop, the follow trace and the gap bridging.
    void FreeLaterStageWork();

    // ---- The trace through intersections (follow/) -------------------------------------------

    bool TraceLoop(CTracePointList& result, bool* closed, int direction,
                   const CImageReference& image, CPoint* point, RASTER_AUTO_TRACE_CALC_PARA& para,
                   CTraceContext& context);
    // Traces one segment from `point` in `child`; `segment` gets its traced line.
    bool TraceSegmentInChild(CRasterEngine& child, int preference,
                             RASTER_AUTO_TRACE_CALC_PARA& para, RASTER_TRACE_SEED* seed,
                             CPoint point, CPoint reference, CTracePointList** segment);
    // Evaluates the enabled ends of a segment; `step` looks for the continuation beyond them.
    bool EvaluateSegmentEnds(CTracePointList& segment, bool startEnd, bool lastEnd,
                             int removalLimit, bool step, CTraceContext& context);
    // Evaluates the near end of a segment that continues the result line, in a state of its own.
    bool EvaluateNearEnd(CTracePointList& segment, CTraceContext& context);
    bool EvaluateSegmentEnd(CTracePointList& segment, int removalLimit, bool trim, bool step,
                            bool snap, CTraceContext& context);
    bool TrimLineEnd(CTracePointList& line, int limit, bool extract, CTraceContext& context);
    // Whether the segment ends on a known traced line's end, arriving as that line did: 1 its
    // first end, 2 its last end, 0 none; `line` gets the line's index in the known lines.
    int IsReturnOnTracedLine(const CTracePointList& segment, CTraceContext& context, int* line);
    // Ends the current direction at a stop point or a stop target of the point stop.
    bool EndAtStopPoint(int entry, CTraceContext& context);
    bool EndAtStopTarget(int entry, CTraceContext& context);
    // Ends the current direction when `point` is a stop point or a stop target.
    bool EndAtStopOfPoint(bool* ended, CPoint point, CTraceContext& context);
    // Ends the current direction when `point` snaps onto a stop target.
    bool SnapEndToStopTarget(bool* hit, CPoint point, CTraceContext& context);
    bool CheckElementNearStopPoints(bool* hit, CTraceContext& context);
    // The first stop target of the chain's point stop, null without one.
    const CPoint* GetFirstStopTarget();
    bool CheckPointNearStopPoints(bool* hit, CPoint point, CTraceContext& context);
    int GetImageBitsPerPixel() const;

    // The follow trace and the limit stops.
    bool EndTraceStep(const CPointList& path, CTraceContext& context);
    bool RecognizeCurrentElement(const CPointList& path, CTraceContext& context);
    bool RecognizeLastElement(const CPointList& path, int lastIndex, bool closedFigure,
                              CTraceDirection& direction);
    bool FitLastElement(const CPointList& path, int lastIndex, bool closedFigure, int* lastIdx,
                        int* firstIdx, int* kind);
    bool FollowArc(const CPointList& path, int lastIndex, bool closedFigure, int* lastIdx,
                   int* firstIdx);
    bool FollowLine(const CPointList& path, int lastIndex, bool closedFigure, int* lastIdx,
                    int* firstIdx);
    bool CheckPointLimit(const CPointList& path);
    bool CheckLineCountLimits();
    bool AccumulateTraceExtent(const CPointList& path);
    bool StepThroughIntersection(const CPointList& path, CTraceContext& context);
    bool BridgeGapStep(const int32_t (&step)[4], const CPointList& path, int stepIndex,
                       int stepCount, CTraceContext& context);
    bool AppendNotices(const CRasterEngine& other);
    bool IsLineContinuing(int x, int y) const;

    // The gap bridging.
    void PrepareGapBridging(int32_t (&control)[4]) const;
    bool ExtendBrokenLine(const int32_t (&step)[4], const CPointList& path, int stepIndex,
                          int stepCount, const int32_t (&control)[4], CTraceContext& context);
    // At the first step of a closed figure's end: whether the last gap connection lands on the
    // branch the figure started on, and the direction then goes back across that gap.
    bool CloseThroughConnection(CTraceContext& context);
    bool BridgeClosedFigureGap(const int32_t (&step)[4], const CPointList& path, int stepIndex,
                               int stepCount, CTraceContext& context);
    bool MarkLineBroken(CTraceDirection& direction, CTraceContext& context);
    // The pixel that gives the direction of a junction's branch.
    CPoint ExtendBranchTip(const CPointList& branch) const;
    // Tests an extension sample: writes the landing pixel when the line met there can be joined
    // and leaves it otherwise; false only on an error.
    bool TestLanding(CPoint* landing, bool* rejoined, CPoint sample,
                     const LineWidthCrossSection& section, CTraceContext& context);
    bool AddGapConnection(CTraceContext& context);
    bool WalkAcrossGap(bool* found, const CPointList& path, CTraceContext& context);
    bool LandOnFigure(bool* fail, bool* found, int x, int y, int originX, int originY,
                      CTraceContext& context);
    bool LandOnJunction(bool* fail, bool* found, CPoint p, CPoint origin, CTraceContext& context);
    bool SnapAcrossGap(bool* fail, int* kind, const CPointList& path, CTraceContext& context);
    // Of the two neighbours n1, n2 of p, the one the trace turns to when it comes from e.
    CPoint ChooseTurn(CPoint e, CPoint p, CPoint n1, CPoint n2) const;

    // The snap of trace points through the raster snap and the vectoriser's snap.
    void BuildSnapRequest(RASTER_TRACE_SNAP_REQUEST& request, int kinds) const;
    // Mode 0 reads and fills the chain's cache; mode 1 snaps afresh and leaves the cache alone.
    bool SnapTracePoint(bool* found, CPoint* snapped, CPoint point,
                        RASTER_TRACE_SNAP_REQUEST& request, int mode);
    bool RunVectorSnap(bool* found, CPoint* snapped, RASTER_SNAP_RESULT& window,
                       RASTER_TRACE_SNAP_REQUEST& request);

    // ---- Erasing the traced lines (erase/) ---------------------------------------------------

    // The erase stage after the tracing loop: true also when erasing is not requested.
    bool EraseTracedLines();
    // Clears one pixel of the attached image and records it when it was foreground.
    bool ClearPixel(int x, int y);
    bool ClearPixelRange(int first, int last);
    // The junction pixels of a line's ends, then its body from the range's test point.
    bool ClearLineBody(const RASTER_TRACE_ERASE_RANGE& range);
    bool EraseAroundPixelRange(int first, int last);
    // Clears the foreground inside `polygon` that does not touch its outline.
    bool EraseRegionPolygon(const CRegionPolygon& polygon);
    // Clears the region at (x, y), of at most `limit` pixels, recording its pixels.
    bool EraseAtCrossing(int x, int y, double limit);
    bool EraseLinePolygons();
    // Paints the recorded pixels back; unless `once`, clears them again afterwards.
    bool RepaintErasedPixels(bool once);
    // Puts back what an erase stage of this trace cleared, for a trace that fails after it.
    void RestoreErasedPixels();
    bool WriteEraseResultFile();
    // What the erase stage will need of a segment, from the erase records of its two ends.
    bool FillEraseRange(RASTER_TRACE_ERASE_RANGE& range, const TraceEndEraseInfo& endA,
                        int firstIndex, const TraceEndEraseInfo& endB, int lastIndex,
                        const CTracePointList& path);
    bool GetBandQuadrilateral(CPoint (&corners)[4], const TraceEndEraseInfo& endA,
                              const TraceEndEraseInfo& endB);
    bool BuildLinePolygon(RASTER_TRACE_LINE_POLYGON& polygon, const TraceEndEraseInfo& endA,
                          const TraceEndEraseInfo& endB);
    bool BuildArcLinePolygon(RASTER_TRACE_LINE_POLYGON& polygon, const TraceEndEraseInfo& endA,
                             const TraceEndEraseInfo& endB, const CArc& element);
    // Records what the erase stage clears of a finished segment: its erase range and its
    // polygon, an arc band when the segment's element is an arc.
    bool RecordSegmentErase(RASTER_TRACE_LINE& line, const CTracePointList& path,
                            const TraceEndEraseInfo& endA, const TraceEndEraseInfo& endB,
                            const CTraceDirection& element);
    // A ring without junctions goes by its body fill alone, from its start point.
    bool RecordRingErase(RASTER_TRACE_LINE& line, const CTracePointList& ring);
    // Ends the erase of a segment at path point `end` inside its ink, for a line cut back there.
    bool EndEraseInLine(RASTER_TRACE_LINE& line, const CTracePointList& path, int end);
    // The last ink pixels on either side of the line at path point `end`, square to the line
    // from the point a few points before it (not before `first`); `found` when both lie within
    // reach of the widest line.
    bool FindCrossSection(bool* found, CPoint (&sides)[2], const CPointList& path, int first,
                          int end);
    // The work bitmap on which the side edges are followed: peeled of small dots and holes when
    // the trace cleans its windows, else none (-1, the image itself).
    bool IsPeelRequested() const;
    int GetPeelBitmapIndex() const;
    bool PrepareEraseWorkBitmap();

    // The per-line erase at a line's end, while the raster round it is intact: the end of the
    // current direction of `context`, or the end of `path` at `index` (its start with `reverse`).
    bool PrepareEndErase(TraceEndEraseInfo& endInfo, const CPointList& path, int count,
                         CTraceContext& context);
    bool PrepareEndEraseAt(TraceEndEraseInfo& endInfo, const CPointList& path, int count, int index,
                           bool reverse, const CTraceDirection* element, bool simpleClose);
    bool PrepareJunctionEndErase(TraceEndEraseInfo& endInfo, const CPointList& points, int count,
                                 const CTraceDirection* element, bool simpleClose);
    bool FindReferenceSection(bool* found, int* index, LineWidthCrossSection* section,
                              const CPointList& points);
    bool FollowSideEdge(CPoint sidePoint, CPoint outerPoint, EndEraseContext& context);
    bool ProbeEdgeSense(int* slot, CPoint sidePoint, CPoint outerPoint, EndEraseContext& context);
    bool TraceSideEdge(CPoint sidePoint, CPoint outerPoint, int slot, EndEraseContext& context);
    // The junction outline of a line end and the end's erase record.
    bool BuildJunctionOutline(EndEraseContext& context);
    bool CloseAlongCrossingEdge(bool& added, EndEraseContext& context, const EndEraseSide& k,
                                const EndEraseSide& o);
    double GetArcTurnLimit() const;
    bool AddJunctionSegment(CPoint a, CPoint b);
    bool FinishEndErase(EndEraseContext& context);

    // ---- Settings ------------------------------------------------------------------------------

    // The engine's copy of the loaded words of the parameter block. The words that are not
    // loaded (41-53, 55-57) are read through `CalcPara`.
    const RASTER_AUTO_TRACE_CALC_PARA& Para() const { return m_Para; }
    // The caller's block of the current trace, or the engine's own defaults.
    RASTER_AUTO_TRACE_CALC_PARA* CalcPara() const { return m_pCalcPara; }
    const RASTER_AUTO_TRACE_CALLBACK& Callback() const { return m_Callback; }
    bool IsPointStop() const { return m_bPointStop; }
    CRasterEngine* GetParentEngine() const { return m_pParentEngine; }
    // The first engine of the chain: the owner of the point-stop state.
    CRasterEngine* GetChainHead();

    // ---- State, by group (read and written by the stages) ------------------------------------

    // Settings.
    RASTER_AUTO_TRACE_CALC_PARA m_Para = {};
    RASTER_AUTO_TRACE_CALC_PARA* m_pCalcPara = nullptr;
    RASTER_AUTO_TRACE_CALC_PARA m_DefaultPara = {};  // the block used when the caller gives none
    RASTER_AUTO_TRACE_CALLBACK m_Callback = {};
    RASTER_POINT_STOP_PARA m_PointStopPara = {};
    bool m_bPointStop = false;
    double m_dHalf = 0.5;
    int32_t m_nPointStopWork = 0;

    // The call.
    CPoint m_DesignatedPoint = {0, 0};
    CPoint m_DesignatedPoint2 = {0, 0};  // kept apart: a reset in mid-trace clears the first
    RASTER_OPTIONAL_POINT m_StartSide;
    RASTER_OPTIONAL_POINT m_DirectionPoint;
    CImageReference m_ImageRef;
    int32_t m_nDirectionPreference = 0;
    POINT* m_pDirectionReferencePoint = nullptr;

    // The chain.
    CRasterEngine* m_pParentEngine = nullptr;
    static constexpr int kMaxSubEngines = 2;
    CRasterEngine* m_SubEngines[kMaxSubEngines] = {};
    int32_t m_nSubEngineCount = 0;
    int32_t m_nSelectedResult = -1;  // the sub-engine whose result is handed out, -1 this one
    int32_t m_nEngineMode = kEnginePlain;

    // Trace work.
    std::unique_ptr<CThinningFilter> m_pThinningFilter;
    std::unique_ptr<CLineWidthHistogram> m_pWidthHistogram;
    std::unique_ptr<CSmallDotEraser> m_pSmallDotEraser;
    std::unique_ptr<CEndPointFilter> m_pEndPointFilter;
    CTracePointListList m_TracedLines;  // branch traces, then the segment (main flag 1) last
    CTraceAreaList m_JunctionAreas;
    CPointList m_PointList;
    CArrayEx<RASTER_TRACE_NOTICE> m_Notices;

    // The segment trace.
    RASTER_HALF_TRACE m_HalfTrace[2];
    RASTER_TRACE_SEED* m_pSeed = nullptr;
    CPoint m_SnappedPoint = {0, 0};
    CPoint m_StartPoint = {-1, -1};
    RASTER_TRACE_DIRECTION m_Direction[2];
    int32_t m_nMeasuredWidth = 0;
    int32_t m_nEffectiveWidth = 0;
    int32_t m_JunctionWidth[2] = {0, 0};
    CPoint m_LastFoundPixel = {0, 0};
    bool m_bNoSegment = false;
    bool m_bIsolatedPoint = false;
    // The segment trace failed because its start search found no line there, and for nothing
    // else: at a continuation point of the tracing loop that is where the line ends.
    bool m_bNoLineToFollow = false;
    bool m_bClosed = false;
    bool m_bReturnedToOrigin = false;
    bool m_bFigureClosed = true;
    LineWidthCrossSection m_LastWidthSection;  // of the last width measurement
    RASTER_WORK_WINDOW m_WorkWindow;
    CWorkWindowGuard m_WindowGuard{this};
    int32_t m_WorkRect[4] = {-1, -1, -1, -1};

    // Kinds 1 to 3.
    std::unique_ptr<CTraceLineListPair> m_pKnownLines;
    std::unique_ptr<CRec12ArrayEx> m_pVisits;
    bool m_bErasePending = false;
    // An erase stage of this trace, or of a point stop's trace for it, cleared the pixels that
    // the erase lists record from the host's image.
    bool m_bImageErased = false;
    bool m_bDoneByPointStop = false;
    CPoint m_LastContinuation = {0, 0};  // where the tracing loop last went on
    // The extent of the traced paths: {left, top, right, bottom}, and the lowest point met at
    // the extent column.
    int32_t m_TraceExtent[4] = {0, 0, 0, 0};
    bool m_bExtentValid = false;
    int32_t m_nExtentTop = INT32_MIN;

    // Flags and counters.
    bool m_bStopped = false;
    bool m_bStopPointReached = false;
    int32_t m_nReturnMode = 0;
    bool m_bCancelRequested = false;
    bool m_bCallbacksStarted = false;
    bool m_bNoTimer = false;
    int32_t m_nProgressStep = 1;
    int32_t m_nProgressStepSaved = 1;

    // Point stop (the later trace kinds fill these).
    int32_t m_nStopIndex = -1;
    int32_t m_nStopOffset = -1;
    int32_t m_nStopThirdIndex = -1;
    int32_t m_nStopOutputCount = 0;
    RASTER_AUTO_TRACE_RESULT** m_pStopOutput = nullptr;
    int32_t m_nReportedCandidates = 0;
    CArrayEx<RASTER_POINT_STOP_CANDIDATE>* m_pCandidates = nullptr;
    std::unique_ptr<CPointStopState> m_pStopState;
    // The index in ps_PointInfo of the stop point the start candidates were found round, -1 none.
    int32_t m_nStartStopPoint = -1;

    // The snaps of trace points made in this chain (kept by its first engine).
    std::unique_ptr<CArrayEx<SnapCacheEntry>> m_pSnapCache;

protected:
    bool OnTimerStart() override;
    bool OnTimerStop() override;
    bool OnTimer() override;

private:
    void CopyLoadedWords(const RASTER_AUTO_TRACE_CALC_PARA& block);
};

std::unique_ptr<CRasterEngine> NewRasterEngine();

// ---- Parameter defaults -----------------------------------------------------------------------

void InitAutoTraceCalcPara(RASTER_AUTO_TRACE_CALC_PARA* para);
void InitTraceSnapPara(RASTER_TRACE_PARA* para);
void InitAutoTraceCallback(RASTER_AUTO_TRACE_CALLBACK* callback);
void InitPointStopPara(RASTER_POINT_STOP_PARA* para);
void InitRasterSnapPara(RASTER_SNAP_PARA* para);
// The public settings; the monochrome raster has its own record of the same name.
void InitColorToMonoPara(::RASTER_COLOR_TO_MONO_PARA* para);

// ---- Bodies of the exports ------------------------------------------------------------------

void GetAutoTraceDefaultPara(RASTER_AUTO_TRACE_CALC_PARA* para);
bool AutoBitmapTrace(RASTER_AUTO_TRACE_RESULT** result, BITMAP* bitmap, int invert, int x, int y,
                     const RASTER_OPTIONAL_POINT& startSide, const RASTER_OPTIONAL_POINT& direction,
                     RASTER_AUTO_TRACE_CALC_PARA* para);
bool AutoTraceColorRaster(CCompressRasterMono* raster, RASTER_AUTO_TRACE_RESULT** result, int x,
                          int y, const RASTER_OPTIONAL_POINT& startSide,
                          const RASTER_OPTIONAL_POINT& direction,
                          RASTER_AUTO_TRACE_CALC_PARA* para);
bool CheckAutoTraceCallback(RASTER_AUTO_TRACE_CALLBACK* callback, RASTER_TASK_PROGRESS* task);
bool GetAutoTraceInnerResult(RASTER_AUTO_TRACE_INNER_RESULT** inner,
                             RASTER_AUTO_TRACE_RESULT* result);
void FreeAutoTraceResult(RASTER_AUTO_TRACE_RESULT** result);
void FreeAutoTraceResultRecord(RASTER_AUTO_TRACE_RESULT* record);

// The stop types of the point stop (PointStopTypes.cpp).
int ConvPointStopTypeFromSnapType(int snapType);
int ConvStopTypeToSnapRequest(int stopType);
void InitPointStopPtInfo(RASTER_POINT_STOP_PT_INFO* info);
void GetDefaultPointStopPtInfo(RASTER_POINT_STOP_PT_INFO* info);

// The near-centre search.
void GetSearchNearCenterPointDefaultPara(RASTER_SEARCH_NEAR_CENTER_POINT_PARA* para);
bool SearchNearBitmapCenterPoint(int* outX, int* outY, const BITMAP* bitmap, int invert, int x,
                                 int y, const RASTER_SEARCH_NEAR_CENTER_POINT_PARA* para);

// The result counters of the process.
struct RASTER_RESULT_COUNTS {
    int32_t outstanding = 0;
    int32_t handedOut = 0;
    int32_t freed = 0;
};
RASTER_RESULT_COUNTS& GetResultCounts();

}  // namespace qmtrace
