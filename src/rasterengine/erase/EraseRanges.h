// The geometry of the line polygons that the erase stage clears.
#pragma once

#include "foundation/geometry/Arc.h"

namespace qmtrace {

// The arc of the element's radius through p and q, bulging to the same side as the element.
bool GetSideArc(CArc& arc, const CDPoint& p, const CDPoint& q, const CArc& element);

}  // namespace qmtrace
