// Erasing one connected figure of a plane while collecting its pixels: the labelling of junction
// clusters and the removal of small specks both take figures apart this way.
#pragma once

#include <cstdint>

#include "vectorizer/frontend/Planes.h"

namespace qmtrace {

// The pixel lists of one fill. A fill holds at most `kFloodCapacity` pixels in its stack and
// result, which bounds a junction cluster; a larger one is a pattern too complex to trace.
struct FloodLists {
    static constexpr int kFloodCapacity = 1195;
    static constexpr int kEntries = 1200;

    int32_t* resultX = nullptr;
    int32_t* resultY = nullptr;
    int32_t* stackX = nullptr;
    int32_t* stackY = nullptr;
};

enum class FloodStatus {
    Done,          // the whole figure is erased
    LimitReached,  // the figure has at least `limit` pixels; those collected are erased
    Overflow,      // the figure outgrew the lists
};

struct FloodResult {
    int count = 0;  // pixels erased, also in the result lists
    FloodStatus status = FloodStatus::Done;
};

// Erases the figure of `plane` that holds (x, y), 8-connected or 4-connected, stopping once
// `limit` pixels are collected. A white (x, y) erases nothing.
FloodResult FloodErase(BYTE* plane, const PlaneGeometry& geometry, int x, int y,
                       const FloodLists& lists, int limit, bool eightConnected);

}  // namespace qmtrace
