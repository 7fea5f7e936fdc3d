// The records in which the engine keeps what it has traced: the traced lines with their end
// records, the junction areas, and, for the traces through intersections, the segments of the
// growing result line, their ends and erase ranges, the branch sets of junctions and the state of
// each trace direction.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/ArrayEx.h"
#include "foundation/geometry/Arc.h"
#include "foundation/geometry/PointList.h"
#include "foundation/geometry/StraightLine.h"
#include "qmtrace/RasterEngine.h"
#include "rasterops/filters/LineWidth.h"

namespace qmtrace {

// ---- Traced lines and junction areas ------------------------------------------------------

// Kinds of a traced line's end.
enum TraceEndKind : int32_t {
    kTraceEndNone = 0,
    kTraceEndJunction = 1,  // at a junction whose area was collected
    kTraceEndOpen = 2,      // subkind 2: ended; 1: at a junction that was not resolved
    kTraceEndClosed = 3,    // both ends of a closed line
};

// One end of a traced line.
struct RASTER_TRACE_END {
    int32_t kind = kTraceEndNone;
    int32_t subKind = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t info = -1;  // kind 1: index of the junction area; 0 for a given outline
    int32_t reserved = -1;
};

struct RASTER_TRACE_LINE;
class CTraceLineList;

// What the tracers know of a junction or of the state at a segment's end.
struct RASTER_TRACE_JUNCTION {
    int32_t active = 1;           // word 0
    int32_t hasPoint = 0;         // word 1: `point` holds a point (a junction area: its centroid)
    CPoint point = {0, 0};        // words 2, 3
    int32_t endKind = -1;         // word 4: 2 = stopped at a stop point; for an area the number of
                                  // branch traces added, -1 until known
    int32_t crossed = 0;          // word 5
    int32_t word6 = 0;            // word 6
    int32_t snapType = 12;        // word 7: a snap or stop type
    int32_t word8 = 0;            // word 8
    CPoint secondPoint = {0, 0};  // words 9, 10: where the end was snapped or stopped
    RASTER_TRACE_NOTICE notice = {};  // the notice raised at this end
};

void InitTraceNotice(RASTER_TRACE_NOTICE& notice);
// The junction state as a segment's end starts it.
void InitTraceLineEndTail(RASTER_TRACE_JUNCTION& junction);

// One traced line: its pixels in trace order, its two end records, width and main flag.
class CTracePointList : public CPointList {
public:
    CTracePointList() = default;
    CTracePointList(const CTracePointList&) = default;

    RASTER_TRACE_END start;
    RASTER_TRACE_END end;
    double width = -999.0;  // the trimmed mean width; -999.0 while not measured
    int32_t main = 0;       // 1 for a traced segment or a given outline, 0 for a branch
    CTraceLineList* segments = nullptr;  // the segments of a result line (kinds 1 to 3)
};

// One junction area: its pixels and what is known of it.
class CTracePointListEx : public CPointList {
public:
    CTracePointListEx();
    CTracePointListEx(const CTracePointListEx&) = default;

    RASTER_TRACE_JUNCTION info;  // hasPoint = centroid valid, point = centroid, endKind = the
                                 // number of branch traces added
};

std::unique_ptr<CTracePointList> NewTracePointList();
std::unique_ptr<CTracePointListEx> NewTracePointListEx();

// The owning lists of the engine.
class CTracePointListList : public CObListEx<CTracePointList> {};
class CTraceAreaList : public CObListEx<CTracePointListEx> {};

// What one half of a segment trace added: the index of the first traced line added, their
// number, and the last and second-last point of the followed line (the largest int when absent).
struct RASTER_HALF_TRACE {
    int32_t firstLine = 0;
    int32_t lineCount = 0;
    CPoint last = {INT32_MAX, INT32_MAX};
    CPoint secondLast = {INT32_MAX, INT32_MAX};
};
void InitDirectionTraceInfo(RASTER_HALF_TRACE& record);

// The caller's seed of a segment trace.
struct RASTER_TRACE_SEED {
    int32_t pointCount = 0;
    const CPoint* points = nullptr;              // appended to the first half before it is followed
    int32_t swapDirections = 0;                  // exchanges the two start directions
    const CTraceLineList* knownLines = nullptr;  // traced lines a junction may belong to
};

// ---- Segments of a result line (kinds 1 to 3) ---------------------------------------------

// One end of a segment.
struct RASTER_TRACE_LINE_END {
    CPoint point = {0, 0};
    int32_t crossing = 0;  // the end lies at a junction
    RASTER_TRACE_JUNCTION junction;
};
void InitTraceLineEnd(RASTER_TRACE_LINE_END& end);

// What the erase stage clears for a segment.
struct RASTER_TRACE_ERASE_RANGE {
    int32_t used = 0;
    int32_t firstA = -1;  // pixel range of end A in the erase stage's pixel list
    int32_t lastA = -1;
    int32_t firstB = -1;  // and of end B
    int32_t lastB = -1;
    CPoint testPoint = {-1, -1};
    int32_t ownFirst = -1;  // the segment's own part of the result line
    int32_t ownLast = -1;
    int32_t word9 = 0;
    double widthFactor = -1.0;
};
void InitTraceEraseRange(RASTER_TRACE_ERASE_RANGE& range);

// The polygon over a segment's body that the erase stage clears: a range of its polygon points.
struct RASTER_TRACE_LINE_POLYGON {
    int32_t used = 0;
    int32_t first = -1;
    int32_t last = -1;
};

// One segment of the result line.
struct RASTER_TRACE_LINE {
    int32_t firstIndex = -1;  // point range in the result line, -1 none
    int32_t lastIndex = -1;
    CPoint first = {0, 0};   // the pixels that give the direction at each end; a segment of two
    CPoint second = {0, 0};  // points has its first point in all four
    CPoint last = {0, 0};
    CPoint secondLast = {0, 0};
    RASTER_TRACE_LINE_END endA;  // at the first point
    RASTER_TRACE_LINE_END endB;  // at the last point
    RASTER_TRACE_ERASE_RANGE erase;
    RASTER_TRACE_LINE_POLYGON polygon;
};
void InitTraceLine(RASTER_TRACE_LINE& line);

// One extension sample of the gap bridging.
struct RASTER_TRACE_ELEMENT {
    LineWidthCrossSection section;  // the engine's last width measurement
    bool noForeground = true;       // no line pixel was met
    int32_t width = -1;             // -1 none
    int32_t word23 = 0;
};
void InitTraceElement(RASTER_TRACE_ELEMENT& element);

class CTraceLineList : public CArrayEx<RASTER_TRACE_LINE> {
public:
    int32_t words[3] = {-1, -1, -1};
};

// The known traced lines: the first list is attached to the result line; every segment goes
// into both.
class CTraceLineListPair {
public:
    CTraceLineList first;
    CTraceLineList second;
};
std::unique_ptr<CTraceLineListPair> NewTraceLineListPair();
bool AddTraceLineToPair(CTraceLineListPair& pair, const RASTER_TRACE_LINE& line);
// 1 when the segment's first two direction pixels are (a, b), 2 when its last two are, else 0.
int MatchTraceLineEnd(const RASTER_TRACE_LINE& line, CPoint a, CPoint b);

// The branch traces of a junction.
class CTraceBranchSet {
public:
    CPointListList lists;
    int32_t flag1 = 1;
    int32_t flag2 = 1;
    RASTER_TRACE_JUNCTION junction;
};
void InitTraceBranchSet(CTraceBranchSet& set);

// Element kinds of the last fit of a trace direction.
enum TraceElementKind : int32_t {
    kElementNone = 1,
    kElementLine = 10,
    kElementArc = 11,
};

// The element that the follow trace last fitted to a direction.
struct RASTER_TRACE_ELEMENT_FIT {
    CStraightLine line;
    CArc arc;
    CDPoint lineStart;
    CDPoint lineEnd;
    CDPoint arcStart;
    CDPoint arcEnd;
};

// The erase record of one end of a traced line: how the line is cut off where the end meets a
// junction, or the cross-section of a free end.
struct TraceEndEraseInfo {
    int32_t valid = 0;
    int32_t simpleClose = 0;  // input: close the end by the segment between the two side points
    int32_t freeEnd = 0;      // the end does not lie in a junction
    int32_t endAtPath = 0;    // the line's own part reaches the last point of the path
    int32_t cut = 0;          // a point of the path lies in the end's junction pixels
    int32_t firstPixel = -1;  // the end's pixels in the erase stage's junction pixel list
    int32_t lastPixel = -1;
    CPoint cutPoint = {0, 0};  // the first path point among those pixels
    CPoint endPoint = {-1, -1};
    CPoint outerA = {-1, -1};  // the end's cross-section: first background pixel beyond side A
    CPoint sideA = {-1, -1};   // and the last line pixel on side A
    CPoint outerB = {-1, -1};
    CPoint sideB = {-1, -1};
};
void InitEndEraseInfo(TraceEndEraseInfo& info);

// One gap connection of the gap bridging (seven words).
struct RASTER_TRACE_GAP_CONNECTION {
    int32_t words[7] = {};
};

// The state of one trace direction: one end of the growing result line.
class CTraceDirection {
public:
    CPoint found = {0, 0};  // where tracing continues
    int32_t foundFlag = 0;
    int32_t elementKind = kElementNone;
    CPoint start = {0, 0};
    int32_t words[2] = {};
    RASTER_TRACE_ELEMENT_FIT fit;
    int32_t endIndex = 0;  // index of the end in the result line
    CPoint end = {0, 0};
    int32_t words2[2] = {};
    int32_t gapConnectionCount = 0;
    RASTER_TRACE_GAP_CONNECTION lastGapConnection;
    int32_t connected = 0;
    int32_t connectedToTracedLine = 0;
    int32_t connection[19] = {};  // first five 0, then -1 pairs
    // The erase record of the direction's end. Kept apart from the connection record, whose
    // first words the gap bridging uses as its marks.
    TraceEndEraseInfo endErase;
    CTraceBranchSet branches;
};
void InitConnectionRecord(int32_t (&record)[19]);
void InitTraceDirection(CTraceDirection& direction);
void CopyTraceDirection(CTraceDirection& to, const CTraceDirection& from);
void CopyTraceDirectionState(CTraceDirection& to, const CTraceDirection& from);

// A junction point that the tracing loop continued from, and how often.
struct REC12 {
    int32_t x = 0;
    int32_t y = 0;
    int32_t count = 0;
};
using CRec12ArrayEx = CArrayEx<REC12>;
std::unique_ptr<CRec12ArrayEx> NewRec12ArrayEx();

}  // namespace qmtrace
