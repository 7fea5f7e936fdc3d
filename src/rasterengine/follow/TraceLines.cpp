// Point removal and copies of traced lines that keep a result line's segment records in step with
// its points.
#include <algorithm>

#include "rasterengine/RasterEngine.h"
#include "rasterengine/follow/TraceContext.h"

namespace qmtrace {

bool RemoveTracePoints(CTracePointList& line, int first, int count) {
    const int size = line.GetSize();
    first = std::clamp(first, 0, size);
    count = std::clamp(count, 0, size - first);
    if (count == 0) return true;
    line.RemoveAt(first, count);
    CTraceLineList* segments = line.segments;
    if (!segments) return true;
    // Records after the removed place move down with their points. One that started in the
    // removed part keeps what is left of it from that place on, and one wholly removed goes:
    // measured from the removed place, not from the line's start, so that a record in a removed
    // tail is not moved onto the points before it.
    for (int i = segments->GetSize() - 1; i >= 0; --i) {
        RASTER_TRACE_LINE& segment = (*segments)[i];
        if (segment.firstIndex < first) continue;
        segment.firstIndex -= count;
        segment.lastIndex -= count;
        if (segment.firstIndex >= first) continue;
        if (segment.lastIndex >= first) {
            segment.firstIndex = first;
        } else {
            segments->RemoveAt(i);
        }
    }
    return true;
}

bool RemoveLastTracePoints(CTracePointList& line, int count) {
    count = std::clamp(count, 0, line.GetSize());
    return RemoveTracePoints(line, line.GetSize() - count, count);
}

TraceLineLookup FindTraceLineByIndex(const CTraceLineList& lines, int index) {
    TraceLineLookup found;
    for (int i = 0; i < lines.GetSize(); ++i) {
        const RASTER_TRACE_LINE& line = lines[i];
        if (index != -1 && line.firstIndex <= index && index <= line.lastIndex) {
            found.containing = i;
        }
        if (found.lowest < 0 || line.firstIndex < lines[found.lowest].firstIndex) found.lowest = i;
        if (found.highest < 0 || line.firstIndex > lines[found.highest].firstIndex) {
            found.highest = i;
        }
    }
    return found;
}

void CopyEndStateFlags(RASTER_TRACE_LINE& line, const CTraceDirection& direction, int end) {
    RASTER_TRACE_LINE_END& record = end == 0 ? line.endA : line.endB;
    record.crossing = IsBetweenIntersections(direction) ? 1 : 0;
}

bool CopyTracePointList(CTracePointList& to, const CTracePointList& from) {
    if (!Guarded([&] {
            static_cast<CPointArray&>(to) = static_cast<const CPointArray&>(from);
            return true;
        })) {
        return false;
    }
    to.start = from.start;
    to.end = from.end;
    to.width = from.width;
    to.main = from.main;
    return true;
}

}  // namespace qmtrace
