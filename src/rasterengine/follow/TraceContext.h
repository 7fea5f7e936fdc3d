// The working record of one pass of the trace through intersections: the two ends of the growing
// result line, the known traced lines and the gap connections made on the way.
#pragma once

#include <cstdint>

#include "foundation/ArrayEx.h"
#include "foundation/geometry/PointList.h"
#include "rasterengine/TraceRecords.h"

namespace qmtrace {

class CRasterEngine;

// A gap that the trace bridged: the end that was extended, the point before it and where the
// extension landed.
struct GapConnection {
    CPoint end = {0, 0};
    CPoint before = {0, 0};
    CPoint landing = {0, 0};
    int32_t used = 0;
};

// Marks of a trace direction, kept in its spare words.
inline constexpr int kMarkBroken = 0;            // words2[0]: the line ends without continuation
inline constexpr int kMarkClosedThroughGap = 1;  // words2[1]: the figure closes across a gap
inline constexpr int kMarkNotBetween = 0;        // connection[0]: landed, not between intersections
inline constexpr int kMarkRejoined = 1;          // connection[1]: the landing rejoined the own line

struct CTraceContext {
    CTraceDirection directions[2];
    CTraceDirection* current = nullptr;
    CRasterEngine* engine = nullptr;
    CTraceLineListPair* known = nullptr;
    CTracePointList* result = nullptr;  // the result line, when one is being grown
    CPoint start = {0, 0};              // the current direction's end point
    CPoint next = {0, 0};               // and the point before it on the line
    CArrayEx<GapConnection> connections;
    CPointList brokenEnds;
    // The first segment as traced, before its ends were trimmed: a continuation onto it closes
    // the result.
    CPointList firstSegment;
    // Closed figures: the branch the figure started on. A gap connection that lands on it
    // brings the figure back to its start across that gap.
    CPointList pendingStartBranch;
    bool reverseRequest = false;
    // A stop target of the point stop that ends the first segment's end 0 or 1; -1 none.
    CPoint stopTarget = {0, 0};
    int stopTargetEnd = -1;
};

// The squared distance of two pixels, wide enough for any two points of an image.
inline int64_t SquaredDistance(CPoint a, CPoint b) {
    const int64_t dx = int64_t{a.x} - b.x;
    const int64_t dy = int64_t{a.y} - b.y;
    return dx * dx + dy * dy;
}

// The turn at `vertex` from `from` to `to` in degrees, 0 … 360, by the sign of the signed area.
bool GetTurnDegrees(double* degrees, CPoint from, CPoint vertex, CPoint to);

// The direction's notice (the notice of its junction state).
inline RASTER_TRACE_NOTICE& DirectionNotice(CTraceDirection& direction) {
    return direction.branches.junction.notice;
}

// Whether the direction's end lies at a junction whose branches are known.
inline bool IsBetweenIntersections(const CTraceDirection& direction) {
    return !direction.branches.lists.IsEmpty();
}

// The notice of a line that ends without a continuation at `end`.
void SetBrokenLineNotice(CTraceDirection& direction, CPoint end, bool bridging);

// Removes `count` points of `line` from index `first` and keeps the segment records of the line
// in step with its points: a record that lies wholly in the removed part goes.
bool RemoveTracePoints(CTracePointList& line, int first, int count);
bool RemoveLastTracePoints(CTracePointList& line, int count);
// Cuts `line` back to the middle of its segment record `index`, for a trace that has come back
// along that segment to its far end: the stretch it went round again goes, and the record that
// holds the new end ends there, at an open end; `shortened` is that record, -1 when none.
bool TrimReturnedLine(CTracePointList& line, int index, int* shortened);
// Copies the points and the fields of a traced line; the segment records stay with their owner.
bool CopyTracePointList(CTracePointList& to, const CTracePointList& from);

// Indices into an array of segment records, -1 where there is none.
struct TraceLineLookup {
    int containing = -1;  // the last record whose point range holds the index
    int lowest = -1;      // the record that starts first
    int highest = -1;     // the record that starts last
};
// Looks `index` (-1: none) up among the point ranges of `lines`.
TraceLineLookup FindTraceLineByIndex(const CTraceLineList& lines, int index);

// Copies the end state of the direction that evaluated end `end` (0 the first, 1 the last) of a
// segment into that end's record: whether the end lies at a junction.
void CopyEndStateFlags(RASTER_TRACE_LINE& line, const CTraceDirection& direction, int end);

// The join across a junction when the direction's last element is an arc: the points of the
// element's circle between `from` and `to`.
bool AddArcJoin(CPointList& joint, const CTraceDirection& direction, CPoint from, CPoint to);
// The stretch that leads from the result line to the point a closed figure jumped to across a
// gap: the back trace from `p`, reversed, when it comes back to the line through p and
// `reference`.
bool AddConnectingStretch(CPointList& joint, const CTracePointList& back, CPoint p,
                          CPoint reference, const RASTER_AUTO_TRACE_CALC_PARA& para);

// Extends `path` by `point`, dropping a hook that turns back on it; `maxDrop` -1 means no limit.
bool AppendTracePoint(CPointList& path, CPoint point, int maxDrop);

// Where the extension of the direction's element lies t pixels beyond its end (t < 0: back along
// it), and the direction of travel there. False when an arc would turn further than `maxTurn`
// degrees.
bool GetExtensionPoint(CDPoint* point, CDPoint* heading, const CTraceDirection& direction, double t,
                       double maxTurn);

// The window sizes of the follow traces.
int NextFollowWindow(int n, int maxIndex);

struct FollowHistoryEntry {
    double maxDeviation = -1.0;
    double radius = -1.0;
    int32_t windowSize = 0;
};
using CFollowHistory = CArrayEx<FollowHistoryEntry>;

// The place where the fitted element starts, from the deviations of the windows tried.
bool FindElementCut(const CFollowHistory& history, int lastIndex, int* kind, int* lastIdx,
                    int* firstIdx);

}  // namespace qmtrace
