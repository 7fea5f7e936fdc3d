// Rectangles of pixels. A rectangle handed to these functions may have its corners in either
// order; a normalised one has left ≤ right and top ≤ bottom.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace qmtrace {

struct CSize {
    int32_t cx = 0;
    int32_t cy = 0;
    bool operator==(const CSize&) const = default;
};

RECT NormalizeRect(const RECT& rect);

// |right − left| by |bottom − top|, and the same plus one dot in each direction.
CSize GetRectSize(const RECT& rect);
CSize GetRectDotSize(const RECT& rect);

// Whether the point lies in the normalised rectangle, borders included; records why not.
bool CheckPointInRect(const RECT& rect, CPoint point);

// The overlap of a and b. With `inclusive` the far edges belong to the rectangles. `overlap` is
// written only when the overlap is not empty. With `checkInside` the result says whether a lies
// wholly inside b, recording why not.
bool IntersectRectChecked(bool& nonEmpty, RECT& overlap, const RECT& a, const RECT& b,
                          bool checkInside, bool inclusive);
bool CheckRectInside(const RECT& a, const RECT& b, bool inclusive);
bool IsRectOverlap(const RECT& a, const RECT& b, bool inclusive);

// The smallest rectangle that holds both, each normalised first.
void UnionRect(RECT& result, const RECT& a, const RECT& b);

// The overlap of two half-open rectangles; empty, and false, when its width or height is not
// positive.
bool IntersectRect(RECT& result, const RECT& a, const RECT& b);

}  // namespace qmtrace
