// The snap of trace points: the raster snap cuts a window round the point and the vectoriser's
// snap picks the line end, corner or crossing nearest to it.
#pragma once

#include <cstdint>

#include "platform/Types.h"
#include "qmtrace/RasterEngine.h"

namespace qmtrace {

// The snap kinds (flags of the vectoriser's snap) that a trace asks for.
inline constexpr int kSnapCrossingsAndEnds = 12;      // crossings and free line ends
inline constexpr int kSnapCornersCrossingsEnds = 14;  // and corners

// One snap request: the engine's second raster and vectoriser snap settings and the kinds
// searched.
struct RASTER_TRACE_SNAP_REQUEST {
    RASTER_SNAP_PARA raster = {};
    VECT_SNAP_PARA vect = {};
    int32_t kinds = kSnapCrossingsAndEnds;
};

// A snap made in a chain of engines: the query, its kinds, and what it found.
struct SnapCacheEntry {
    CPoint query = {0, 0};
    int32_t kinds = 0;
    CPoint snapped = {0, 0};
    int32_t resultKind = 0;
};

}  // namespace qmtrace
