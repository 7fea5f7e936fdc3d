// Room reserved for the points of a traced line or a junction area before it is filled.
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/geometry/PointList.h"

namespace qmtrace {

// Reservations are only a head start: a list grows past them as it must. Whatever a host asks
// for, no more than this is reserved at once.
inline constexpr int64_t kMostReservedPoints = int64_t{1} << 20;

// Reserves room for `count` points and leaves the list empty, so that a lack of memory shows
// before the work starts.
inline bool ReservePoints(CPointList& list, int64_t count) {
    if (!list.SetSize(static_cast<int>(std::clamp<int64_t>(count, 0, kMostReservedPoints)))) {
        return false;
    }
    list.RemoveAt(0, list.GetSize());
    return true;
}

}  // namespace qmtrace
