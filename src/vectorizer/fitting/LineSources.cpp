// The sources of the line approximation and the loop that runs it over one of them.
#include "vectorizer/fitting/LineSources.h"

#include <algorithm>

#include "foundation/ByteOrder.h"
#include "foundation/Numeric.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFile.h"
#include "vectorizer/WorkFileCodec.h"

namespace qmtrace {

namespace {

// The end node of a closed line in the stream.
constexpr int32_t kClosedLineNode = -2;

// Lines, nodes and members stop this far below their array sizes.
constexpr int kTableMargin = 10;

// Node records and member records have the same size, three 32-bit words or 12 bytes, so one byte
// buffer and one stride serve both tables.
constexpr int kRecordWords = 3;
constexpr int kRecordBytes = kRecordWords * 4;

// An error already recorded in g_nVectError wins over the general read error, so the more specific
// cause reaches the caller.
int FileError() {
    return g_nVectError != kVectOk ? g_nVectError : kVectFileRead;
}

}  // namespace

// The node table is read before the stream header because ReadLine never seeks: the file must be
// left right behind the four extent words, where the first line record starts. Nothing else may
// move the file position between this call and the last ReadLine.
int CWorkFileLineSource::Open(int64_t lineStreamPosition, int64_t nodeTablePosition) {
    if (m_file && !SeekWorkFile(m_file, lineStreamPosition)) return FileError();
    if (!SeekWorkFile(m_file, nodeTablePosition)) return FileError();
    if (const int error = ReadNodeTable(); error != kVectOk) return error;
    if (!SeekWorkFile(m_file, lineStreamPosition)) return FileError();
    for (int32_t& word : m_extent) {
        if (!ReadWorkInt(word, m_file)) return FileError();
    }
    return kVectOk;
}

// Reads in file order: line total, node count, node records, member count, member records. Each
// count is checked against its array before anything is stored, and each global count is set only
// after its records are in place.
int CWorkFileLineSource::ReadNodeTable() {
    int32_t lineTotal = 0;
    int32_t nodes = 0;
    if (!ReadWorkInt(lineTotal, m_file) || !ReadWorkInt(nodes, m_file)) return FileError();
    m_lineTotal = std::max(lineTotal, 1);
    // With g_nArgPoints at 300, 289 nodes are accepted and 290 are refused.
    if (nodes >= g_nArgPoints - kTableMargin) return kVectManyData;
    nodes = std::max(nodes, 0);
    m_bytes.resize(static_cast<size_t>(nodes) * kRecordBytes);
    // The result is compared with the number of records, not bytes, so a short read counts as a
    // failure.
    if (ReadWorkBytes(m_bytes.data(), kRecordBytes, nodes, m_file) != static_cast<size_t>(nodes)) {
        return FileError();
    }
    // Records count from 0 in the buffer and from 1 in the tables: node 3 is read from byte 24. In
    // a node record y is the third word, behind the node's own word; in a member record it is the
    // second.
    for (int k = 1; k <= nodes; ++k) {
        const BYTE* record = m_bytes.data() + (k - 1) * kRecordBytes;
        g_NodePos[k].x = LoadLittleEndian<int32_t>(record);
        g_NodeWord[k] = LoadLittleEndian<int32_t>(record + 4);
        g_NodePos[k].y = LoadLittleEndian<int32_t>(record + 8);
    }
    g_nNodeCount = nodes;

    int32_t members = 0;
    if (!ReadWorkInt(members, m_file)) return FileError();
    if (members >= g_nArgPoints3 - kTableMargin) return kVectManyData;
    members = std::max(members, 0);
    m_bytes.resize(static_cast<size_t>(members) * kRecordBytes);
    if (ReadWorkBytes(m_bytes.data(), kRecordBytes, members, m_file) !=
        static_cast<size_t>(members)) {
        return FileError();
    }
    for (int k = 1; k <= members; ++k) {
        const BYTE* record = m_bytes.data() + (k - 1) * kRecordBytes;
        g_NodeMemberX[k] = LoadLittleEndian<int32_t>(record);
        g_NodeMemberY[k] = LoadLittleEndian<int32_t>(record + 4);
        g_NodeMemberNode[k] = LoadLittleEndian<int32_t>(record + 8);
    }
    g_nNodeMemberCount = members;
    return kVectOk;
}

// A record is the point count, the flags, the two end nodes and then the chain steps. A negative
// count ends the stream and has no further words, so it must be recognised before the flags are
// read.
int CWorkFileLineSource::ReadLine(LineRecord& line, ChainView& chain, bool& ended) {
    ended = false;
    int32_t n = 0;
    if (!ReadWorkInt(n, m_file)) return FileError();
    if (n >= m_buffers.capacity - kTableMargin) return kVectLongLine;
    if (n < 0) {
        ended = true;
        return kVectOk;
    }
    int32_t flags = 0;
    int32_t startNode = 0;
    int32_t endNode = 0;
    if (!ReadWorkInt(flags, m_file) || !ReadWorkInt(startNode, m_file) ||
        !ReadWorkInt(endNode, m_file)) {
        return FileError();
    }
    line = LineRecord();
    line.flags = static_cast<uint32_t>(flags);
    line.startNode = startNode;
    // A closed line has no end node of its own and takes over its start node: start 7 with end -2
    // gives node 7 at both ends.
    line.closed = endNode == kClosedLineNode;
    line.endNode = line.closed ? startNode : endNode;
    // The chain buffers count from 1.
    if (!ReadChainSteps(m_file, n, m_buffers.x + 1, m_buffers.y + 1)) return FileError();
    // The view points into buffers that the next ReadLine overwrites, so a line must be finished
    // with before another is requested.
    chain = ChainView{m_buffers.x, m_buffers.y, 0, m_buffers.corner, 0, n};
    return kVectOk;
}

// The list is handed out once. m_done is set before the length check, so a call after
// kVectLongLine reports the end instead of the same error again.
int CPointListLineSource::ReadLine(LineRecord& line, ChainView& chain, bool& ended) {
    ended = m_done;
    if (m_done) return kVectOk;
    m_done = true;
    if (m_count >= m_capacity - kTableMargin) return kVectLongLine;
    line = LineRecord();
    line.flags = LineFlag::BothFree;
    // Input point i (from 1) is element i - 1; the corner values count from 1.
    chain = ChainView{m_xs, m_ys, -1, m_corner, 0, m_count};
    return kVectOk;
}

// An error from the source or the approximator, or a stop by the host, returns at once, and the
// terminator is then not emitted.
int ApproximateSource(CLineSource& source, CLineApproximator& approximator, bool interactive) {
    const int total = std::max(source.LineTotal(), 1);
    int step = 0;
    if (interactive) {
        step = ++g_nPassCounter;
        if (!g_bDetailedProgress) {
            // Without detailed progress the pass is reported just this once, with -1 in place of a
            // percentage.
            if (const int stop = ReportPassProgress(step, -1); stop != 0) return stop;
        }
    }
    int linesRead = 0;
    int lastPercent = -1;
    for (;;) {
        if (interactive) {
            if (QueryCancel()) return kVectCancelled;
            // The product is 64-bit because linesRead * 100 would overflow an int beyond
            // 21,474,836 lines. The cap covers a source that yields more lines than its total
            // says. 5 of 8 lines give 62.
            const int percent = std::min(static_cast<int>(int64_t{linesRead} * 100 / total), 100);
            if (g_bDetailedProgress && percent != lastPercent) {
                lastPercent = percent;
                if (const int stop = ReportPassProgress(step, percent); stop != 0) return stop;
            }
        }
        LineRecord line;
        ChainView chain;
        bool ended = false;
        if (const int error = source.ReadLine(line, chain, ended); error != kVectOk) return error;
        if (ended) break;
        ++linesRead;
        approximator.ApproximateLine(line, chain);
        if (approximator.Error() != kVectOk) return approximator.Error();
    }
    approximator.EmitTerminator();
    if (approximator.Error() != kVectOk) return approximator.Error();
    // Once every line is read, 100 has been reported already.
    if (interactive && g_bDetailedProgress && lastPercent != 100) {
        // Reached when the source gave fewer lines than its total: after 3 of 4 lines the last
        // report was 75.
        if (const int stop = ReportPassProgress(step, 100); stop != 0) return stop;
    }
    return kVectOk;
}

// ---- The traced-line set of a band run ---------------------------------------------------------

namespace {

// End kinds of a traced line: a free end, and the mark of a closed figure in the first line.
constexpr int32_t kFreeEnd = RE_TRACE_END_OPEN;
constexpr int32_t kClosedFigure = RE_TRACE_END_CLOSED;

int ModeWord(int32_t word) {
    return word >= 0 && word <= 2 ? word : -1;
}

}  // namespace

// The start kind of the first line decides for the whole set, whatever the other lines say.
bool CBandLineSource::IsClosedFigure() const {
    return m_set.tr_LineCount > 0 && m_set.tr_Lines &&
           m_set.tr_Lines[0].tl_Start.ae_Kind == kClosedFigure;
}

// The counts are cleared first and set again only on success, so a refused set leaves an empty
// node table.
int CBandLineSource::Open() {
    g_nNodeCount = 0;
    g_nNodeMemberCount = 0;
    g_BandSpecialLine = BandSpecialLine();
    if (IsClosedFigure()) {
        const RASTER_AUTO_TRACE_LINE& first = m_set.tr_Lines[0];
        if (first.tl_PointCount < 1 || !first.tl_Points) return kVectOk;
        // The figure's single node sits on the first point of its first line, with that point as
        // its only member.
        g_NodePos[1] = {first.tl_Points[0].x, first.tl_Points[0].y};
        g_NodeMemberX[1] = first.tl_Points[0].x;
        g_NodeMemberY[1] = first.tl_Points[0].y;
        g_NodeMemberNode[1] = 1;
        g_nNodeCount = 1;
        g_nNodeMemberCount = 1;
        return kVectOk;
    }
    const int nodes = m_set.tr_Areas ? std::max(m_set.tr_AreaCount, 0) : 0;
    if (nodes >= g_nArgPoints - kTableMargin) return kVectManyData;
    int members = 0;
    for (int k = 1; k <= nodes; ++k) {
        const RASTER_AUTO_TRACE_AREA& area = m_set.tr_Areas[k - 1];
        const int count = area.ta_Points ? std::max(area.ta_PointCount, 0) : 0;
        // The sum is 64-bit, since a large count added to the members so far could overflow an int
        // before the comparison.
        if (members + int64_t{count} >= g_nArgPoints3 - kTableMargin) return kVectManyData;
        // A node's position is the rounded mean of its area's points: x values 10, 11 and 15 give
        // 12.
        int64_t sumX = 0;
        int64_t sumY = 0;
        for (int j = 0; j < count; ++j) {
            ++members;
            g_NodeMemberX[members] = area.ta_Points[j].x;
            g_NodeMemberY[members] = area.ta_Points[j].y;
            g_NodeMemberNode[members] = area.ta_Index + 1;
            sumX += area.ta_Points[j].x;
            sumY += area.ta_Points[j].y;
        }
        // An area without points has no position.
        g_NodePos[k] = count > 0 ? NodePosition{RoundToInt(double(sumX) / count),
                                                RoundToInt(double(sumY) / count)}
                                 : NodePosition{-1, -1};
    }
    g_nNodeCount = nodes;
    g_nNodeMemberCount = members;
    return kVectOk;
}

int CBandLineSource::ReadLine(LineRecord& line, ChainView& chain, bool& ended) {
    ended = !m_set.tr_Lines || m_next >= m_set.tr_LineCount;
    if (ended) return kVectOk;
    const RASTER_AUTO_TRACE_LINE& record = m_set.tr_Lines[m_next++];
    const int n = record.tl_Points ? std::max(record.tl_PointCount, 0) : 0;
    if (n >= m_buffers.capacity - kTableMargin) return kVectLongLine;
    line = LineRecord();
    if (IsClosedFigure()) {
        line.startNode = line.endNode = 1;
    } else {
        const bool freeStart = record.tl_Start.ae_Kind == kFreeEnd;
        const bool freeEnd = record.tl_End.ae_Kind == kFreeEnd;
        line.flags = (freeStart ? LineFlag::FreeStart : 0) | (freeEnd ? LineFlag::FreeEnd : 0);
        // Area indices count from 0 and nodes from 1, so area 0 becomes node 1; a free end gets
        // -1.
        line.startNode = freeStart ? -1 : record.tl_Start.ae_Info + 1;
        line.endNode = freeEnd ? -1 : record.tl_End.ae_Info + 1;
    }
    // m_next has already moved on, so the index of the record just read is one less: 0 for the
    // first line.
    line.source = m_next - 1;
    line.special = record.tl_Main == 1;
    // If several records are marked, the last one read replaces the words of the earlier ones.
    if (line.special) {
        BandSpecialLine& special = g_BandSpecialLine;
        special.found = true;
        special.endValue = record.tl_MeanWidth;
        special.endWordA = record.tl_HasColor;
        special.endWordB = static_cast<int32_t>(record.tl_Color);
        special.startMode = ModeWord(record.tl_Start.ae_SubKind);
        special.endMode = ModeWord(record.tl_End.ae_SubKind);
    }
    for (int i = 1; i <= n; ++i) {
        m_buffers.x[i] = record.tl_Points[i - 1].x;
        m_buffers.y[i] = record.tl_Points[i - 1].y;
    }
    chain = ChainView{m_buffers.x, m_buffers.y, 0, m_buffers.corner, 0, n};
    return kVectOk;
}

namespace {

template <class Item>
bool IsUsableList(int count, const Item* items) {
    // A null pointer is accepted only together with a count of 0.
    return count >= 0 && (count == 0 || items != nullptr);
}

bool IsUsablePointList(int count, const POINT* points) {
    // This test must come first, because the scan below dereferences the points.
    if (!IsUsableList(count, points)) return false;
    return std::all_of(points, points + count, [](const POINT& p) {
        return IsHostCoordinate(p.x) && IsHostCoordinate(p.y);
    });
}

bool IsEndKind(int32_t kind) {
    return kind == RE_TRACE_END_JUNCTION || kind == kFreeEnd || kind == kClosedFigure;
}

bool IsUsableEnd(const RASTER_AUTO_TRACE_END& end, int areas, bool closedFigure) {
    if (!IsEndKind(end.ae_Kind)) return false;
    // The ends of a closed figure are not looked up, as ReadLine gives them node 1, and a free end
    // has no node. Other ends need an index from 0 to areas - 1, which becomes a node from 1 to
    // areas.
    if (closedFigure || end.ae_Kind == kFreeEnd) return true;
    return end.ae_Info >= 0 && end.ae_Info < areas;
}

}  // namespace

bool IsUsableBandSet(const RASTER_AUTO_TRACE_RESULT& set) {
    const int areas = set.tr_AreaCount;
    if (!IsUsableList(set.tr_LineCount, set.tr_Lines) || !IsUsableList(areas, set.tr_Areas)) {
        return false;
    }
    for (int k = 0; k < areas; ++k) {
        const RASTER_AUTO_TRACE_AREA& area = set.tr_Areas[k];
        if (!IsUsablePointList(area.ta_PointCount, area.ta_Points)) return false;
        if (area.ta_Index < 0 || area.ta_Index >= areas) return false;
    }
    // This matches the condition of IsClosedFigure, so the check and the later reading treat a set
    // the same way.
    const bool closedFigure =
        set.tr_LineCount > 0 && set.tr_Lines[0].tl_Start.ae_Kind == kClosedFigure;
    for (int i = 0; i < set.tr_LineCount; ++i) {
        const RASTER_AUTO_TRACE_LINE& line = set.tr_Lines[i];
        if (!IsUsablePointList(line.tl_PointCount, line.tl_Points)) return false;
        if (!IsUsableEnd(line.tl_Start, areas, closedFigure)) return false;
        if (!IsUsableEnd(line.tl_End, areas, closedFigure)) return false;
    }
    return true;
}

void GetBandYRange(const RASTER_AUTO_TRACE_RESULT& set, int& yMin, int& yMax) {
    // The range starts inverted, so the first point replaces both limits; a set without points
    // leaves yMin above yMax.
    yMin = 2147483647;
    yMax = -2147483647 - 1;
    auto take = [&](const POINT* points, int count) {
        for (int j = 0; points && j < count; ++j) {
            yMin = std::min(yMin, points[j].y);
            yMax = std::max(yMax, points[j].y);
        }
    };
    for (int i = 0; set.tr_Lines && i < set.tr_LineCount; ++i) {
        take(set.tr_Lines[i].tl_Points, set.tr_Lines[i].tl_PointCount);
    }
    for (int k = 0; set.tr_Areas && k < set.tr_AreaCount; ++k) {
        take(set.tr_Areas[k].ta_Points, set.tr_Areas[k].ta_PointCount);
    }
}

// 6000 points and 50 members give a = max(1000, 500) = 1000 and b = 12000. An empty set gets the
// minimum sizes, a = 200 and b = 600. Sums are 64-bit and are limited to the int range only at the
// end.
void GetBandArgSize(int& a, int& b, const RASTER_AUTO_TRACE_RESULT& set) {
    int64_t points = 0;
    int64_t members = 0;
    for (int i = 0; set.tr_Lines && i < set.tr_LineCount; ++i) {
        points += std::max(set.tr_Lines[i].tl_PointCount, 0);
    }
    for (int k = 0; set.tr_Areas && k < set.tr_AreaCount; ++k) {
        members += std::max(set.tr_Areas[k].ta_PointCount, 0);
    }
    const int64_t l = std::max<int64_t>(points, 300);
    a = SaturateToInt(std::max<int64_t>(l / 6, 10 * std::max<int64_t>(members, 20)));
    // No chain is longer than all points together, so twice that sum also leaves room for the
    // margin that ReadLine keeps.
    b = SaturateToInt(2 * l);
}

int GetBandModeWord(const RASTER_AUTO_TRACE_RESULT& set) {
    return ModeWord(set.tr_Closed);
}

}  // namespace qmtrace
