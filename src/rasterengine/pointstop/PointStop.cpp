// The point stop: the host gives stop points; a trace that starts at one of them looks for the
// lines that leave it, traces from a start candidate on each and stops where it reaches the other
// stop points. The output mode decides which of these traces make the result.
#include "rasterengine/pointstop/PointStop.h"

#include <algorithm>
#include <cstdio>

#include "foundation/MemoryBlock.h"
#include "platform/MessageBox.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/follow/TraceContext.h"
#include "rasterengine/follow/TraceSnap.h"
#include "rasterops/fill/RasterPaintData.h"

namespace qmtrace {

namespace {

constexpr char kTextNoPointInfo[] =
    "構造体 RASTER_AUTO_TRACE_CALC_PARA のメンバ at_PointStopPara.ps_PointInfo "
    "に、各点で止まるための各点の情報が、セットされていません。";
constexpr char kTextNoStart[] = "トレースの開始点が、見つかりません。";
constexpr char kTextNotInitialised[] = "ストップ点の情報が、初期化されていません。";
constexpr char kTextNoLineNear[] = "近くに、線分が、ありません。";
constexpr char kTextBadStopType[] =
    "ラスターエンジン内部エラー：ストップ点の属性が、正しくありません。";
constexpr char kTextStopNotFound[] =
    "ラスターエンジンエラー：指定されたストップ点が、見つかりませんでした。";
constexpr char kTextNoRasterLineNear[] = "近くに、ラスターの線分が、見つかりません。";
constexpr char kTextBadStartType[] = "開始点の属性が、正しくありません。";
constexpr char kTextCannotStartHere[] = "指定された位置では、トレースの開始点が、計算できません。";
constexpr char kTextEraseModes[] =
    "ポイントストップで、線を消す場合には、RE_TRACE_POINT_STOP_OUTPUT_SPECIFIC と "
    "RE_TRACE_POINT_STOP_OUTPUT_TARGET 以外のモードには、まだ、対応していません。";
constexpr char kTextEraseNeedsFile[] =
    "ポイントストップで、ラスターを削除する場合には、ワークファイル名（at_EraseRasterResultFileName"
    "）の指定が必要です。";
constexpr char kTextStartOutOfRange[] = "指定された開始点の番号が、範囲外です。";
constexpr char kTextLineOutOfRange[] =
    "指定されたライン番号が、トレースできる本数を、超えています。";
constexpr char kTextBadOutputMode[] = "ステップ点の出力モードが、範囲外です。";
constexpr char kTextNoFileName[] =
    "ワークファイル名（at_EraseRasterResultFileName）が、設定されていません。";
constexpr char kTextNoMemory[] = "メモリが、足りません。";
constexpr char kTextNoOutput[] = "トレースの開始点が、見つからないか、計算できません。";

// The snap kinds asked for by the stop types.
constexpr int kSnapCorners = 2;
// The kinds are bits that add up: with 2 for corners and 8 for free ends, kSnapCrossingsAndEnds
// (12) is 8 + 4, the 4 standing for crossings, and kSnapCornersCrossingsEnds (14) adds the 2.
constexpr int kSnapFreeEnds = 8;
// How deep the candidate search follows the lines through junctions.
constexpr int kMaxJunctionDepth = 10;

// Tests one flag, whatever other bits are set. The branches on LINE, LINE_END, CORNER and TARGET
// compare the whole value instead, so a type carrying an extra bit matches none of them.
constexpr bool HasType(int type, int bit) {
    return (type & bit) != 0;
}

// Frees the result records of the point-stop output unless they were handed on.
class CStopOutputHolder {
public:
    explicit CStopOutputHolder(CRasterEngine& engine) : m_engine(engine) {}
    CStopOutputHolder(const CStopOutputHolder&) = delete;
    CStopOutputHolder& operator=(const CStopOutputHolder&) = delete;
    ~CStopOutputHolder() {
        if (armed) m_engine.FreeStopOutput();
    }

    // Stays set through every early return of the output, so a failure halfway frees the records
    // already built. The success paths clear it just before they return, and the records then stay
    // with the engine.
    bool armed = true;

private:
    CRasterEngine& m_engine;
};

}  // namespace

// ---- The entry arrays ------------------------------------------------------------------------

int CPointStopState::FindByPosition(const CPointStopEntryArray& entries, CPoint position) {
    for (int i = 0; i < entries.GetSize(); ++i) {
        if (entries[i].position == position) return i;
    }
    return -1;
}

// Compares the coordinates as the host gave them, whereas FindByPosition compares the place the
// stop was moved to. The two differ as soon as a stop has been snapped or centred.
int CPointStopState::FindByCallerPosition(const CPointStopEntryArray& entries, CPoint position) {
    for (int i = 0; i < entries.GetSize(); ++i) {
        if (entries[i].info.pi_X == position.x && entries[i].info.pi_Y == position.y) return i;
    }
    return -1;
}

// An entry's place in its list is not its stop number, for points can be left out and targets have
// a list of their own. If point 1 of three line stops was left out, the list holds the numbers 0
// and 2, and a search for 2 returns place 1.
int CPointStopState::FindByIndex(const CPointStopEntryArray& entries, int index) {
    for (int i = 0; i < entries.GetSize(); ++i) {
        if (entries[i].index == index) return i;
    }
    return -1;
}

// The lists belong to the engine at the head of the chain, and the engines below share them. The
// result is null until the head has prepared its stops or was given them, so callers have to check
// it.
CPointStopState* CRasterEngine::GetStopState() {
    return GetChainHead()->m_pStopState.get();
}

const CPointStopState* CRasterEngine::GetStopState() const {
    const CRasterEngine* head = this;
    while (head->m_pParentEngine) head = head->m_pParentEngine;
    return head->m_pStopState.get();
}

bool CRasterEngine::IsPointStopErasing() {
    return GetChainHead()->IsPointStop() && IsEraseLinesRequested();
}

void CRasterEngine::FreeStopLists() {
    m_pStopState.reset();
}

// The count says how many slots hold a record, so only those are freed before the array itself.
// Pointer and count are reset together, which makes a second call harmless and lets the next
// output start counting at 0.
void CRasterEngine::FreeStopOutput() {
    if (m_pStopOutput) {
        for (int i = 0; i < m_nStopOutputCount; ++i) FreeAutoTraceResultRecord(m_pStopOutput[i]);
        GuardedFree(m_pStopOutput);
    }
    m_pStopOutput = nullptr;
    m_nStopOutputCount = 0;
}

// Drops what a trace leaves behind for its later stages. With the stop lists goes their prepared
// mark, so the next start prepares the stops again, and without the snap cache the next snaps are
// worked out anew.
void CRasterEngine::FreeLaterStageWork() {
    FreeStopOutput();
    delete m_pCandidates;
    m_pCandidates = nullptr;
    FreeStopLists();
    m_pSnapCache.reset();
}

// ---- Stop points ------------------------------------------------------------------------------

int CRasterEngine::FindStopPointAt(CPoint point) const {
    // Matches the host's own coordinates exactly, without snapping. Of two stop points given at
    // the same place the first one wins; -1 means that the place is no stop point or that no
    // points were given.
    const RASTER_POINT_STOP_PARA& para = m_PointStopPara;
    if (!para.ps_PointInfo) return -1;
    for (int i = 0; i < para.ps_PointCount; ++i) {
        if (para.ps_PointInfo[i].pi_X == point.x && para.ps_PointInfo[i].pi_Y == point.y) return i;
    }
    return -1;
}

// A type given outright is returned as it is. A point given as SNAP has its real type only in the
// prepared entry, so the lists must have been prepared before this is asked; a SNAP point that was
// left out of both lists ends in the error.
bool CRasterEngine::GetStopPointType(int* type, int index) const {
    const RASTER_POINT_STOP_PARA& para = m_PointStopPara;
    if (!para.ps_PointInfo || index < 0 || index >= para.ps_PointCount) {
        return ReportError(kTextStopNotFound);
    }
    const int given = para.ps_PointInfo[index].pi_Type;
    if (!HasType(given, RE_TRACE_POINT_STOP_TYPE_SNAP)) {
        *type = given;
        return true;
    }
    const CPointStopState* state = GetStopState();
    if (state) {
        for (const CPointStopEntryArray* entries : {&state->stops, &state->targets}) {
            const int found = CPointStopState::FindByIndex(*entries, index);
            if (found >= 0) {
                *type = (*entries)[found].type;
                return true;
            }
        }
    }
    return ReportError(kTextStopNotFound);
}

// Records a stop once only, by its number, so passing the same stop again adds nothing. Without
// stop lists there is nothing to record and the call succeeds; false means that the array could
// not grow.
bool CRasterEngine::AddReachedPoint(const PointStopEntry& entry) {
    CPointStopState* state = GetStopState();
    if (!state) return true;
    for (const PointStopReached& reached : state->reached) {
        if (reached.index == entry.index) return true;
    }
    return state->reached.Add(PointStopReached{entry.index, entry.position, entry.type});
}

// Runs over the numbers of the host's points, not over the prepared lists: with three points,
// reached numbers 0 and 2 still give false until 1 is added. The order in which they were reached
// does not matter. Lists that are missing or not fully prepared give false.
bool CRasterEngine::AllStopPointsReached() const {
    const CPointStopState* state = GetStopState();
    if (!state || !state->prepared) return false;
    const RASTER_POINT_STOP_PARA& para = m_PointStopPara;
    for (int i = 0; i < para.ps_PointCount; ++i) {
        const bool reached = std::any_of(state->reached.begin(), state->reached.end(),
                                         [i](const PointStopReached& r) { return r.index == i; });
        if (!reached) return false;
    }
    return true;
}

// Turns one point of the host into an entry of the stops or of the targets. A SNAP type is settled
// first, and the settled type then decides how the position is found. A return of true does not
// promise an entry: a point with no line, corner or crossing near it is passed over, while false
// ends the preparation of all points.
bool CRasterEngine::PrepareStopPoint(const RASTER_POINT_STOP_PT_INFO& info, int index) {
    if (info.pi_InitMark != RE_TRACE_POINT_STOP_INIT_MARK) return ReportError(kTextNotInitialised);
    const RASTER_POINT_STOP_PARA& para = m_PointStopPara;
    const CPoint given = {info.pi_X, info.pi_Y};
    int type = info.pi_Type;
    RASTER_TRACE_SNAP_REQUEST request;
    bool found = false;
    CPoint snapped;

    // A point of unknown type takes the type of the feature it snaps to.
    if (HasType(type, RE_TRACE_POINT_STOP_TYPE_SNAP)) {
        BuildSnapRequest(request, para.ps_SnapKind);
        if (!SnapTracePoint(&found, &snapped, given, request, 0)) return false;
        const double limit = para.ps_SnapDistance;
        // The comparison is strict and made on squares. With a limit of 5, a feature 3 across and
        // 4 down gives 25 < 25 and is refused, while one at 3 and 3 gives 18 and is taken. A
        // refused feature leaves the centre line as the fallback, if the host allows it.
        if (found && static_cast<double>(SquaredDistance(given, snapped)) < limit * limit) {
            type = ConvPointStopTypeFromSnapType(request.vect.vs_nResultKind);
        } else {
            CPoint centre;
            if (!para.ps_CentreFallback || !SearchNearCentreForStop(&centre, given.x, given.y)) {
                if (!ClearRecoverableError()) return false;
                return ReportError(kTextNoLineNear);
            }
            type = RE_TRACE_POINT_STOP_TYPE_LINE;
        }
    }
    if (HasType(type, RE_TRACE_POINT_STOP_TYPE_SNAP)) AfxMessageBox(kTextBadStopType);

    PointStopEntry entry;
    entry.info = info;
    entry.type = type;
    std::copy(info.pi_Data, info.pi_Data + 3, entry.data);
    // The number in the host's array is kept with the entry, because the place in the list cannot
    // stand for it once points are left out or spread over two lists.
    entry.index = index;
    // Adds the entry at the place found for it and keeps the host's own point as an alternative
    // when the two differ. IsStopPoint and MarkStopPointReached accept either of them.
    const auto add = [&](CPointStopEntryArray& entries, CPoint position) {
        entry.position = position;
        entry.alternative = given;
        entry.hasAlternative = !(position == given);
        return entries.Add(entry);
    };
    CPointStopState& state = *m_pStopState;

    if (type == RE_TRACE_POINT_STOP_TYPE_LINE || type == RE_TRACE_POINT_STOP_TYPE_LINE_END) {
        CPoint centre;
        if (!SearchNearCentreForStop(&centre, given.x, given.y)) {
            // A stop point without a line near it is left out.
            return ClearRecoverableError();
        }
        // The follower's points are compared with the stop by exact equality, so the stop has to
        // sit on the centre line and not where the host happened to click.
        CPoint position = centre;
        const int reach = m_pCalcPara ? m_pCalcPara->at_StopSnapDistance : -1;
        // Only when lines are erased is a plain line stop drawn to a free end close by. A negative
        // reach, which is also the value without a calculation block, turns this off.
        if (IsPointStopErasing() && reach >= 0 && type == RE_TRACE_POINT_STOP_TYPE_LINE) {
            BuildSnapRequest(request, kSnapFreeEnds);
            if (!SnapTracePoint(&found, &snapped, given, request, 0)) return false;
            // The distance is the larger of the two axis differences, measured from the centre and
            // not from the host's point. A centre at (100, 50) and an end at (103, 48) give 3, so
            // a reach of 3 moves the stop to the end and makes it a LINE_END, and a reach of 2
            // leaves it alone.
            if (found &&
                std::max(std::abs(snapped.x - centre.x), std::abs(snapped.y - centre.y)) <= reach) {
                position = snapped;
                entry.type = RE_TRACE_POINT_STOP_TYPE_LINE_END;
            }
        }
        return add(state.stops, position);
    }
    if (type == RE_TRACE_POINT_STOP_TYPE_CORNER) {
        BuildSnapRequest(request, kSnapCorners);
        if (!SnapTracePoint(&found, &snapped, given, request, 0)) return false;
        if (!found) return true;
        CPoint centre;
        // The corner found by the vectoriser need not lie on the centre line that the follower
        // walks, so the nearest centre to it becomes the stop.
        if (!SearchNearCentreForStop(&centre, snapped.x, snapped.y)) {
            return ClearRecoverableError();
        }
        return add(state.stops, centre);
    }
    if (type == RE_TRACE_POINT_STOP_TYPE_TARGET) {
        RASTER_JUNCTION_EXITS exits;
        // The junction's area pixels are kept with the target when the exits can be listed. A
        // recoverable failure here only leaves the pixels empty, and the target can still be added
        // below.
        if (!CollectJunctionExits(exits, given.x, given.y, true, -1, nullptr, nullptr)) {
            if (!ClearRecoverableError()) return false;
        } else if (!entry.pixels.Append(exits.area)) {
            return false;
        }
        BuildSnapRequest(request, kSnapCrossingsAndEnds);
        if (!SnapTracePoint(&found, &snapped, given, request, 0)) return false;
        if (!found) return true;
        // Targets go to their own list because they are met by distance, in IsNearStopTarget, and
        // not by an exact match.
        return add(state.targets, snapped);
    }
    return true;
}

// Empties the two lists but leaves the reached stops and the prepared mark as they were. Both
// callers set these themselves, and must do so, or the answers of an earlier trace would count for
// the new lists.
CPointStopState* CRasterEngine::EmptyStopState() {
    if (!m_pStopState) {
        m_pStopState = NewObject<CPointStopState>();
        if (!m_pStopState) return nullptr;
    }
    m_pStopState->stops.RemoveAll();
    m_pStopState->targets.RemoveAll();
    return m_pStopState.get();
}

bool CRasterEngine::PointStopAtStart(bool* reached, CRasterEngine* /*tracing*/, int x, int y,
                                     RASTER_AUTO_TRACE_CALC_PARA* block) {
    *reached = false;
    // The return value tells success, and the flag tells whether the trace starts at a stop point
    // and has candidates. Without stop points, or with a start elsewhere, the call succeeds with
    // the flag false.
    const RASTER_POINT_STOP_PARA& para = m_PointStopPara;
    if (para.ps_PointCount == 0) return true;
    if (!para.ps_PointInfo) return ReportError(kTextNoPointInfo);
    // The stop points are prepared once for a chain of engines.
    if (m_pStopState && m_pStopState->prepared) return true;
    CPointStopState* const emptied = EmptyStopState();
    if (!emptied) return false;
    CPointStopState& state = *emptied;
    for (int i = 0; i < para.ps_PointCount; ++i) {
        if (!PrepareStopPoint(para.ps_PointInfo[i], i)) return false;
    }
    // Set only after every point has gone through. A failure in the loop leaves the mark unset, so
    // a later start empties the half-filled lists and prepares them again.
    state.prepared = true;
    state.reached.RemoveAll();

    // TraceFromCandidate sets this for its child engine: the child starts at a candidate already
    // chosen and must not look for candidates of its own.
    if (block && block->at_SkipStartSearch) return true;
    const int s = FindStopPointAt({x, y});
    if (s < 0) return true;
    m_nStartStopPoint = s;

    delete m_pCandidates;
    m_pCandidates = new (std::nothrow) CArrayEx<RASTER_POINT_STOP_CANDIDATE>();
    if (!m_pCandidates) return ReportError(kTextNoMemory);
    int type = 0;
    // The type lookup relies on the lists filled above, for a SNAP point gets its type there. The
    // search then fills the candidate array, so that array has to exist before.
    if (!GetStopPointType(&type, s) || !SearchStartCandidates(s, type, {x, y})) return false;
    if (m_pCandidates->IsEmpty()) return ReportError(kTextNoStart);
    SortStartCandidates();
    *reached = true;
    return true;
}

// ---- Start candidates -----------------------------------------------------------------------

bool CRasterEngine::SearchStartCandidates(int stopIndex, int type, CPoint point) {
    bool ok = false;
    // A stop on a plain line, at an end or at a corner starts from a single centre pixel, with one
    // or two ways out. A target is a junction, whose exits have to be collected instead.
    if (type == RE_TRACE_POINT_STOP_TYPE_LINE || type == RE_TRACE_POINT_STOP_TYPE_LINE_END ||
        type == RE_TRACE_POINT_STOP_TYPE_CORNER) {
        CPoint centre;
        if (!SearchNearCentreForStop(&centre, point.x, point.y)) {
            if (!ClearRecoverableError()) return false;
            return ReportError(kTextNoRasterLineNear);
        }
        ok = SearchCandidatesFromPoint(stopIndex, centre);
    } else if (type == RE_TRACE_POINT_STOP_TYPE_TARGET) {
        ok = SearchCandidatesFromJunction(stopIndex, point);
    } else {
        return ReportError(kTextBadStartType);
    }
    if (ok) m_pCandidates->FreeExtra();
    return ok;
}

bool CRasterEngine::SearchCandidatesFromPoint(int stopIndex, CPoint point) {
    int half = 0;
    int widths[2];
    GetJunctionWindowHalfSize(m_Para.at_MaxLineWidth, &half, &widths[0], &widths[1]);
    // The neighbours are read from the work window, so the window must be laid round the point
    // first.
    if (!PrepareWorkWindowAt(point.x, point.y, half)) return false;
    POINT neighbours[8];
    const int count = GetNeighborWorkPixels(neighbours, point.x, point.y);
    // One neighbour is a line end and two are a point along a line, which gives one or two paths
    // to follow. None is an isolated pixel, and three or more is a branching, which this way of
    // starting does not handle.
    if (count == 0 || count >= 3) return ReportError(kTextCannotStartHere);
    CPixelPairArray pairs;
    for (int i = 0; i < count; ++i) {
        if (!pairs.Add(RASTER_PIXEL_PAIR{point, neighbours[i]})) return false;
    }
    return FollowToCandidates(stopIndex, pairs, CPointList(), 0);
}

bool CRasterEngine::SearchCandidatesFromJunction(int stopIndex, CPoint point) {
    RASTER_JUNCTION_EXITS exits;
    if (!CollectJunctionExits(exits, point.x, point.y, true, -1, nullptr, nullptr)) return false;
    return FollowToCandidates(stopIndex, exits.pairs, CPointList(), 0);
}

bool CRasterEngine::FollowJunctionExits(int stopIndex, CPoint point, const CPointList& excluded,
                                        int depth) {
    RASTER_JUNCTION_EXITS exits;
    // The fourth argument is false here and true when the search starts at a target. The exits may
    // include the way the search came in; the excluded points make FollowToCandidates drop that
    // one.
    if (!CollectJunctionExits(exits, point.x, point.y, false, -1, nullptr, nullptr)) {
        // A junction whose exits cannot be listed gives no candidate.
        return ClearRecoverableError();
    }
    return FollowToCandidates(stopIndex, exits.pairs, excluded, depth);
}

bool CRasterEngine::FollowToCandidates(int stopIndex, const CPixelPairArray& pairs,
                                       const CPointList& excluded, int depth) {
    const RASTER_POINT_STOP_PARA& para = m_PointStopPara;
    const int offset = std::max(para.ps_CandidateOffset, 0);
    const int directionOffset = std::max(para.ps_DirectionOffset, 0);
    // The path has to be long enough for the start, which lies up to the offset along it, and for
    // the direction point beyond. With an offset of 10 and a direction offset of 5 the follower is
    // given 25.
    const int budget = 2 * offset + directionOffset;
    const CPointStopState* state = GetStopState();
    CArrayEx<RASTER_POINT_STOP_CANDIDATE>& candidates = *m_pCandidates;
    for (const RASTER_PIXEL_PAIR& pair : pairs) {
        int half = 0;
        int effective = 0;
        GetWindowHalfSize(std::max(m_nMeasuredWidth, m_Para.at_MinLineWidth), &half, &effective);
        // Each path lays its own window, since following an earlier pair through a junction has
        // moved the window elsewhere.
        if (!PrepareWorkWindowAt(pair.area.x, pair.area.y, half)) return false;
        CTracePointList path;
        RASTER_FOLLOW_RESULT follow;
        int closed = 0;
        if (!FollowSkeleton(path, &closed, pair.exit, pair.area, budget, false, true, 0, nullptr,
                            m_nMeasuredWidth, m_nEffectiveWidth, &follow, 0)) {
            return false;
        }
        const CPointArray& points = path;
        const bool passesExcluded = std::any_of(points.begin(), points.end(), [&](const CPoint& p) {
            return std::find(excluded.begin(), excluded.end(), p) != excluded.end();
        });
        // The excluded points are the last two of the path that led into this junction. A path
        // that touches one of them is running back along the line it came by.
        if (passesExcluded) continue;
        // Another stop point ends the path.
        bool dropped = false;
        for (int i = 0; state && i < path.GetSize(); ++i) {
            const int entry = CPointStopState::FindByPosition(state->stops, path[i]);
            if (entry < 0 || state->stops[entry].index == stopIndex) continue;
            // A stop met at place 0 or 1 leaves no usable path, so this exit gives no candidate.
            // Further on, the path is cut before the stop: met at place 7 of 20, it keeps places 0
            // to 6. The stop the search started from is not counted.
            if (i < 2) {
                dropped = true;
            } else {
                path.RemoveAt(i, path.GetSize() - i);
            }
            break;
        }
        if (dropped) continue;
        const int n = path.GetSize();
        // The path ended before its full length, so the search goes on through the exits of its
        // last point and this path gives no candidate itself. Depth 0 to 10 may go on; a call at
        // depth 11 makes candidates of what it has, which ends the recursion on lines that run in
        // circles.
        if (n < budget && follow.code >= 3 && depth <= kMaxJunctionDepth && n >= 2) {
            CPointList arrival;
            // The last two points mark the way back for the next level. Only these are handed on,
            // not those of earlier junctions.
            if (!arrival.Add(path[n - 1]) || !arrival.Add(path[n - 2])) return false;
            if (!FollowJunctionExits(stopIndex, path.Last(), arrival, depth + 1)) return false;
            continue;
        }
        RASTER_POINT_STOP_CANDIDATE candidate = {};
        if (n == 0) {
            candidate = {pair.area.x, pair.area.y, pair.area.x, pair.area.y, 0};
        } else {
            // Start and direction move closer on a short path and stay within it. With offsets 10
            // and 5, a path of 25 points starts at place 10 and points to place 15, distance 5. A
            // path of 6 gives k = 6, start 3 and direction min(8, 5) = 5, distance 2. A path of 1
            // uses place 0 for both.
            const int k = std::min(2 * offset, n);
            const int startIndex = std::min(k / 2, n - 1);
            const int directionIndex = std::min(startIndex + directionOffset, n - 1);
            candidate = {path[startIndex].x, path[startIndex].y, path[directionIndex].x,
                         path[directionIndex].y, directionIndex - startIndex};
        }
        const CPoint start = {candidate.sc_StartX, candidate.sc_StartY};
        if (state && CPointStopState::FindByPosition(state->stops, start) >= 0) continue;
        // Two ways through the junctions can end at the same start. The first one found is kept,
        // with its direction point, even if the later one points elsewhere.
        const bool known = std::any_of(candidates.begin(), candidates.end(), [&](const auto& c) {
            return c.sc_StartX == start.x && c.sc_StartY == start.y;
        });
        if (!known && !candidates.Add(candidate)) return false;
    }
    return true;
}

void CRasterEngine::SortStartCandidates() {
    // The nearest start to the host's reference point becomes candidate 0, and ps_StartIndex
    // counts in this order. With the reference at (0, 0), a start at (0, 5) comes before one at
    // (6, 8), for 25 < 100. Equal distances keep the order in which they were found.
    const CPoint reference = {m_PointStopPara.ps_ReferenceX, m_PointStopPara.ps_ReferenceY};
    std::stable_sort(
        m_pCandidates->begin(), m_pCandidates->end(),
        [&](const RASTER_POINT_STOP_CANDIDATE& a, const RASTER_POINT_STOP_CANDIDATE& b) {
            return SquaredDistance({a.sc_StartX, a.sc_StartY}, reference) <
                   SquaredDistance({b.sc_StartX, b.sc_StartY}, reference);
        });
}

// ---- The output -----------------------------------------------------------------------------

bool CRasterEngine::StartAtStopPoint(const CPointStopState& records, int index) {
    CPointStopState* const emptied = EmptyStopState();
    if (!emptied) return false;
    CPointStopState& state = *emptied;
    // The child's reached stops start empty, so each candidate is judged by its own trace. The
    // start stop is added below, since a trace that leaves it would otherwise never count as
    // having reached all.
    state.reached.RemoveAll();
    if (!state.stops.Append(records.stops) || !state.targets.Append(records.targets)) return false;
    // The lists are the finder's: they are not prepared again when the trace starts.
    state.prepared = true;
    m_nStartStopPoint = index;
    // The candidate's line leaves the stop it starts at: that stop is reached already.
    for (const CPointStopEntryArray* entries : {&state.stops, &state.targets}) {
        const int found = CPointStopState::FindByIndex(*entries, index);
        if (found >= 0) return AddReachedPoint((*entries)[found]);
    }
    return true;
}

bool CRasterEngine::TraceFromCandidate(int candidate, const CImageReference& image,
                                       const RASTER_OPTIONAL_POINT& startSide,
                                       const RASTER_OPTIONAL_POINT& direction,
                                       const RASTER_AUTO_TRACE_CALC_PARA& block) {
    const RASTER_POINT_STOP_CANDIDATE& start = (*m_pCandidates)[candidate];
    CRasterEngine child;
    const CPointStopState* records = GetStopState();
    // The stops have to be in the child before it traces, for its start then finds them prepared
    // and leaves them as they are.
    if (records && !child.StartAtStopPoint(*records, m_nStartStopPoint)) return false;
    // The child's tracing loop steps the progress counter of this engine, its cancel source.
    child.m_bNoTimer = true;
    // The block is copied because the cancel source and the skip mark are for the child alone; the
    // caller's block stays as it was for the next candidate.
    RASTER_AUTO_TRACE_CALC_PARA copy = block;
    copy.at_Callback.cb_CancelSource = this;
    copy.at_SkipStartSearch = 1;
    // A candidate whose trace fails fails the output with its own message. What the child's
    // erase cleared is this trace's to put back should the trace fail later.
    const bool traced =
        child.Trace(image, start.sc_StartX, start.sc_StartY, startSide, direction, &copy);
    // Taken over before the failure check, so a trace that erased pixels and then failed is still
    // known to have changed the image.
    if (child.m_bImageErased) m_bImageErased = true;
    if (!traced) return false;
    CPointStopState* own = GetStopState();
    // Replaces the reached stops instead of adding to them. AllStopPointsReached, asked after each
    // candidate, thus judges the latest trace alone and not what several traces reached together.
    if (own && child.m_pStopState) own->reached = child.m_pStopState->reached;
    RASTER_AUTO_TRACE_RESULT* record = nullptr;
    if (!child.BuildResultRecord(&record)) return false;
    // The record now belongs to the output array. The array has one slot for each candidate, and
    // no mode traces a candidate twice, so the count stays within it.
    m_pStopOutput[m_nStopOutputCount++] = record;
    return true;
}

bool CRasterEngine::PointStopOutput(const CImageReference& image, int /*x*/, int /*y*/,
                                    const RASTER_OPTIONAL_POINT& startSide,
                                    const RASTER_OPTIONAL_POINT& direction,
                                    RASTER_AUTO_TRACE_CALC_PARA* block) {
    const RASTER_POINT_STOP_PARA& para = m_PointStopPara;
    const int mode = para.ps_OutputMode;
    const bool erasing = IsPointStopErasing();
    const char* workFile = block->at_EraseRasterResultFileName;
    if (erasing) {
        if (mode != RE_TRACE_POINT_STOP_OUTPUT_SPECIFIC &&
            mode != RE_TRACE_POINT_STOP_OUTPUT_TARGET) {
            return ReportError(kTextEraseModes);
        }
        if (!workFile) return ReportError(kTextEraseNeedsFile);
        // A work file of an earlier run would mix its erased pixels with the new ones, so it goes
        // before the first trace.
        std::remove(workFile);
    }
    const int count = m_pCandidates ? m_pCandidates->GetSize() : 0;
    FreeStopOutput();
    CStopOutputHolder holder(*this);
    if (count > 0) {
        m_pStopOutput = static_cast<RASTER_AUTO_TRACE_RESULT**>(
            GuardedMalloc(sizeof(RASTER_AUTO_TRACE_RESULT*) * static_cast<size_t>(count)));
        if (!m_pStopOutput) return ReportError(kTextNoMemory);
    }
    m_nStopIndex = 0;
    const auto trace = [&](int i) {
        return TraceFromCandidate(i, image, startSide, direction, *block);
    };
    // Paints a missed candidate's erased pixels back and starts the work file afresh.
    const auto undoErase = [&]() {
        if (!ApplyErasedPixels(1)) return false;
        if (!workFile) return ReportError(kTextNoFileName);
        return CreateEmptyPaintWorkFile(workFile);
    };

    switch (mode) {
        case RE_TRACE_POINT_STOP_OUTPUT_ALL:
            for (int i = 0; i < count; ++i) {
                if (!trace(i)) return false;
            }
            m_nStopOffset = 0;
            m_nStopThirdIndex = count - 1;
            m_nReportedCandidates = count;
            break;
        case RE_TRACE_POINT_STOP_OUTPUT_FIRST:
            if (count > 0 && !trace(0)) return false;
            m_nStopOffset = 0;
            m_nStopThirdIndex = 0;
            m_nReportedCandidates = std::min(count, 1);
            break;
        case RE_TRACE_POINT_STOP_OUTPUT_SPECIFIC: {
            const int index = para.ps_StartIndex;
            if (index < 0 || index >= count) return ReportError(kTextStartOutOfRange);
            if (!trace(index)) return false;
            m_nStopOffset = index;
            m_nStopThirdIndex = index;
            m_nReportedCandidates = 1;
            break;
        }
        // Tries the candidates in order until one reaches all stop points, and gives that one
        // record. If none does, the first miss is given, so the host still gets a trace.
        case RE_TRACE_POINT_STOP_OUTPUT_REACH: {
            RASTER_AUTO_TRACE_RESULT* first = nullptr;
            bool reachedAll = false;
            for (int i = 0; i < count && !reachedAll; ++i) {
                const int before = m_nStopOutputCount;
                if (!trace(i)) {
                    FreeAutoTraceResultRecord(first);
                    return false;
                }
                if (m_nStopOutputCount == before) continue;
                if (AllStopPointsReached()) {
                    reachedAll = true;
                    break;
                }
                // A miss: the first one is kept in case none reaches, the others go.
                RASTER_AUTO_TRACE_RESULT* missed = m_pStopOutput[--m_nStopOutputCount];
                if (!first) {
                    first = missed;
                } else {
                    FreeAutoTraceResultRecord(missed);
                }
            }
            if (reachedAll) {
                FreeAutoTraceResultRecord(first);
            } else if (first) {
                m_pStopOutput[m_nStopOutputCount++] = first;
            }
            m_nStopOffset = -1;
            m_nStopThirdIndex = -1;
            m_nReportedCandidates = 0;
            break;
        }
        case RE_TRACE_POINT_STOP_OUTPUT_TARGET: {
            const int index = para.ps_StartIndex;
            if (index < 0) return ReportError(kTextStartOutOfRange);
            if (index >= count) return ReportError(kTextLineOutOfRange);
            int reached = -1;
            // Starts at the candidate asked for and goes on to later ones, never to earlier ones.
            // Misses keep their records, but when erasing, their pixels are painted back before
            // the next candidate is traced.
            for (int i = index; i < count && reached < 0; ++i) {
                const int before = m_nStopOutputCount;
                if (!trace(i)) return false;
                if (m_nStopOutputCount > before && AllStopPointsReached()) {
                    reached = i;
                } else if (erasing && !undoErase()) {
                    return false;
                }
            }
            // This counts in records, while the third index counts in candidates. Starting at
            // candidate 2 and reaching at candidate 4 leaves three records, so the values are 2
            // and 4. With no success they are 0 and the last candidate.
            m_nStopIndex = reached >= 0 ? m_nStopOutputCount - 1 : 0;
            m_nStopOffset = index;
            m_nStopThirdIndex = reached >= 0 ? reached : count - 1;
            m_nReportedCandidates = count;
            break;
        }
        // Nothing is traced: the candidates themselves are the answer. The return comes before the
        // check for an empty output, which would otherwise turn this mode into an error.
        case RE_TRACE_POINT_STOP_OUTPUT_CANDIDATES:
            m_nStopOffset = -1;
            m_nStopThirdIndex = -1;
            m_nReportedCandidates = count;
            holder.armed = false;
            return true;
        default: return ReportError(kTextBadOutputMode);
    }
    // Reached with no record when, for instance, there were no candidates in the ALL, FIRST or
    // REACH modes.
    if (m_nStopOutputCount == 0) return ReportError(kTextNoOutput);
    holder.armed = false;
    return true;
}

// ---- The stop checks of the line follower ----------------------------------------------------

bool CRasterEngine::IsStopPoint(CPoint point) {
    const CPointStopState* state = GetStopState();
    if (!state) return false;
    for (const PointStopEntry& entry : state->stops) {
        if (entry.position == point || (entry.hasAlternative && entry.alternative == point)) {
            return true;
        }
    }
    return false;
}

bool CRasterEngine::IsNearStopTarget(CPoint point) {
    const CPointStopState* state = GetStopState();
    if (!state) return false;
    // The radius is read from the head of the chain, where the targets are kept too. The test is
    // strict: with a radius of 4, a point 3 and 2 away gives 13 < 16 and counts as near, and one
    // exactly 4 away does not.
    const double radius = GetChainHead()->m_PointStopPara.ps_StopRadius;
    for (const PointStopEntry& entry : state->targets) {
        if (static_cast<double>(SquaredDistance(entry.position, point)) < radius * radius) {
            return true;
        }
    }
    return false;
}

bool CRasterEngine::MarkStopPointReached(CPoint point) {
    CPointStopState* state = GetStopState();
    if (!state) return true;
    // Looks at the stops only, by the same match as IsStopPoint, and marks the first that fits. A
    // point that is no stop is not an error and leaves the reached stops unchanged.
    for (const PointStopEntry& entry : state->stops) {
        if (entry.position == point || (entry.hasAlternative && entry.alternative == point)) {
            return AddReachedPoint(entry);
        }
    }
    return true;
}

}  // namespace qmtrace
