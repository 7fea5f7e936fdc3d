// The end records that a follow writes at the far end of a traced line.
#pragma once

#include "rasterengine/TraceRecords.h"

namespace qmtrace {

// At a junction whose area was collected, as area `junctionIndex` of the engine.
inline void SetEndAtJunction(RASTER_TRACE_END& end, CPoint point, int junctionIndex) {
    end = {kTraceEndJunction, kTraceEndJunction, point.x, point.y, junctionIndex, -1};
}

// A free end, a limit, a stop point or the way back to the start.
inline void SetEndOpen(RASTER_TRACE_END& end, CPoint point) {
    end = {kTraceEndOpen, kTraceEndOpen, point.x, point.y, -1, -1};
}

// At a junction that was not resolved.
inline void SetEndUnresolved(RASTER_TRACE_END& end, CPoint point) {
    end = {kTraceEndOpen, kTraceEndJunction, point.x, point.y, -1, -1};
}

// Both ends of a closed line.
inline void SetEndClosed(RASTER_TRACE_END& end, CPoint point) {
    end = {kTraceEndClosed, kTraceEndClosed, point.x, point.y, -1, -1};
}

}  // namespace qmtrace
