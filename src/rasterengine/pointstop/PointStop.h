// The state of the point stop: the stop points that end a trace, the stop targets at junctions,
// the stop points the current trace has reached, and the start candidates round a stop point.
// It belongs to the first engine of a chain; each candidate trace of the output starts from a
// copy of its lists.
#pragma once

#include <cstdint>

#include "foundation/ArrayEx.h"
#include "foundation/geometry/PointList.h"
#include "qmtrace/RasterEngine.h"

namespace qmtrace {

// One prepared stop point or stop target.
struct PointStopEntry {
    RASTER_POINT_STOP_PT_INFO info = {};  // the caller's record
    CPoint position = {0, 0};             // where the trace stops
    int32_t type = 0;                     // the effective stop type
    int32_t data[3] = {0, 0, 0};          // handed on unchanged
    int32_t index = -1;                   // in ps_PointInfo
    // The caller's position when the stop position moved away from it: a trace that passes
    // either stops.
    CPoint alternative = {0, 0};
    bool hasAlternative = false;
    // The pixels that also count as the stop: a target's junction area.
    CPointList pixels;
};
using CPointStopEntryArray = CArrayEx<PointStopEntry>;

// A stop point reached by the current trace.
struct PointStopReached {
    int32_t index = -1;
    CPoint position = {0, 0};
    int32_t type = 0;
};
using CPointStopReachedArray = CArrayEx<PointStopReached>;

struct CPointStopState {
    CPointStopEntryArray stops;
    CPointStopEntryArray targets;
    CPointStopReachedArray reached;
    bool prepared = false;

    // Index into `entries` of the entry stopping at `position`, -1 none.
    static int FindByPosition(const CPointStopEntryArray& entries, CPoint position);
    // Index of the entry made from the caller's point at `position`, -1 none.
    static int FindByCallerPosition(const CPointStopEntryArray& entries, CPoint position);
    // Index of the entry of stop point `index` of ps_PointInfo, -1 none.
    static int FindByIndex(const CPointStopEntryArray& entries, int index);
};

}  // namespace qmtrace
