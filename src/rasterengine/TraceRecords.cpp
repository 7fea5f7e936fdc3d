/*
 * Puts the trace records into their starting state, creates the list objects on the heap and
 * copies the state of a trace direction. The initialisers nest: a direction resets its branch set,
 * which resets a junction state, which resets a notice, so a change to an inner one reaches all
 * records built on it. Most of them can also be called on a record already in use, since they
 * overwrite its old contents.
 */
#include "rasterengine/TraceRecords.h"

namespace qmtrace {

namespace {
constexpr char kEmptyText[] = "";
}

void InitTraceNotice(RASTER_TRACE_NOTICE& notice) {
    notice = {};
    // The text has static storage, so the message needs no release and copies of the notice can
    // share the pointer.
    notice.tn_Message = kEmptyText;
}

void InitTraceLineEndTail(RASTER_TRACE_JUNCTION& junction) {
    junction = RASTER_TRACE_JUNCTION();
    InitTraceNotice(junction.notice);
}

CTracePointListEx::CTracePointListEx() {
    InitTraceLineEndTail(info);
}

std::unique_ptr<CTracePointList> NewTracePointList() {
    return NewObject<CTracePointList>();
}

std::unique_ptr<CTracePointListEx> NewTracePointListEx() {
    return NewObject<CTracePointListEx>();
}

void InitDirectionTraceInfo(RASTER_HALF_TRACE& record) {
    record = RASTER_HALF_TRACE();
}

void InitTraceLineEnd(RASTER_TRACE_LINE_END& end) {
    end.point = {0, 0};
    end.crossing = 0;
    InitTraceLineEndTail(end.junction);
}

void InitTraceEraseRange(RASTER_TRACE_ERASE_RANGE& range) {
    range = RASTER_TRACE_ERASE_RANGE();
}

void InitTraceLine(RASTER_TRACE_LINE& line) {
    line = RASTER_TRACE_LINE();
    // The two ends are set up after the whole-record assignment, which would otherwise overwrite
    // them.
    InitTraceLineEnd(line.endA);
    InitTraceLineEnd(line.endB);
}

void InitTraceElement(RASTER_TRACE_ELEMENT& element) {
    element = RASTER_TRACE_ELEMENT();
}

std::unique_ptr<CTraceLineListPair> NewTraceLineListPair() {
    return NewObject<CTraceLineListPair>();
}

bool AddTraceLineToPair(CTraceLineListPair& pair, const RASTER_TRACE_LINE& line) {
    return pair.first.Add(line) && pair.second.Add(line);
}

// Each pair is read from the tip inwards. With first (5,5) and second (6,5), a = (5,5) and b =
// (6,5) give 1, the same points swapped do not. The first end wins if both would match.
int MatchTraceLineEnd(const RASTER_TRACE_LINE& line, CPoint a, CPoint b) {
    auto same = [](CPoint p, CPoint q) { return p.x == q.x && p.y == q.y; };
    if (same(line.first, a) && same(line.second, b)) return 1;
    if (same(line.last, a) && same(line.secondLast, b)) return 2;
    return 0;
}

void InitTraceBranchSet(CTraceBranchSet& set) {
    set.lists.DeleteAll();
    set.flag1 = 1;
    set.flag2 = 1;
    InitTraceLineEndTail(set.junction);
}

void InitEndEraseInfo(TraceEndEraseInfo& info) {
    info = TraceEndEraseInfo();
}

void InitConnectionRecord(int32_t (&record)[19]) {
    // Words 0 to 4 become 0 and the other 14 become -1, which makes seven pairs.
    for (int i = 0; i < 19; ++i) record[i] = i < 5 ? 0 : -1;
}

void InitTraceDirection(CTraceDirection& direction) {
    direction.found = {0, 0};
    direction.foundFlag = 0;
    direction.elementKind = kElementNone;
    direction.start = {0, 0};
    direction.words[0] = direction.words[1] = 0;
    direction.fit = RASTER_TRACE_ELEMENT_FIT();
    direction.endIndex = 0;
    direction.end = {0, 0};
    direction.words2[0] = direction.words2[1] = 0;
    direction.gapConnectionCount = 0;
    direction.lastGapConnection = RASTER_TRACE_GAP_CONNECTION();
    direction.connected = 0;
    direction.connectedToTracedLine = 0;
    InitConnectionRecord(direction.connection);
    InitEndEraseInfo(direction.endErase);
    InitTraceBranchSet(direction.branches);
}

// Copies everything except the branch set, which CopyTraceDirection adds. A new field of the
// direction must be added here by hand.
void CopyTraceDirectionState(CTraceDirection& to, const CTraceDirection& from) {
    to.found = from.found;
    to.foundFlag = from.foundFlag;
    to.elementKind = from.elementKind;
    to.start = from.start;
    to.words[0] = from.words[0];
    to.words[1] = from.words[1];
    to.fit = from.fit;
    to.endIndex = from.endIndex;
    to.end = from.end;
    to.words2[0] = from.words2[0];
    to.words2[1] = from.words2[1];
    to.gapConnectionCount = from.gapConnectionCount;
    to.lastGapConnection = from.lastGapConnection;
    to.connected = from.connected;
    to.connectedToTracedLine = from.connectedToTracedLine;
    for (int i = 0; i < 19; ++i) to.connection[i] = from.connection[i];
    to.endErase = from.endErase;
}

void CopyTraceDirection(CTraceDirection& to, const CTraceDirection& from) {
    CopyTraceDirectionState(to, from);
    // The two directions must be different objects, because this delete would also empty the
    // source of the copy below.
    to.branches.lists.DeleteAll();
    to.branches.lists.CopyFrom(from.branches.lists);
    to.branches.flag1 = from.branches.flag1;
    to.branches.flag2 = from.branches.flag2;
    to.branches.junction = from.branches.junction;
}

std::unique_ptr<CRec12ArrayEx> NewRec12ArrayEx() {
    return NewObject<CRec12ArrayEx>();
}

}  // namespace qmtrace
