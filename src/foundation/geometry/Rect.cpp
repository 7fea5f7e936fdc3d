/*
 * Normalises, measures, combines and tests rectangles of 32-bit coordinates. IntersectRectChecked
 * does the work for CheckRectInside and IsRectOverlap: it widens both rectangles to 64 bits, turns
 * inclusive edges into half-open ones, intersects, and turns the result back. IntersectRect stands
 * apart, taking its corners as they come.
 */
#include "foundation/geometry/Rect.h"

#include <algorithm>
#include <cstdlib>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"

namespace qmtrace {
namespace {

// Wide enough that a far edge moved by one never overflows.
struct WideRect {
    int64_t left;
    int64_t top;
    int64_t right;
    int64_t bottom;
    bool operator==(const WideRect&) const = default;
};

WideRect Widen(const RECT& rect) {
    const RECT normal = NormalizeRect(rect);
    return {normal.left, normal.top, normal.right, normal.bottom};
}

}  // namespace

RECT NormalizeRect(const RECT& rect) {
    return {std::min(rect.left, rect.right), std::min(rect.top, rect.bottom),
            std::max(rect.left, rect.right), std::max(rect.top, rect.bottom)};
}

// The subtraction is done in 64 bits because the distance between two 32-bit edges can exceed 32
// bits; the result is then limited to the int range. Edges 2 and 5 give 3 here and 4 in
// GetRectDotSize.
CSize GetRectSize(const RECT& rect) {
    return {SaturateToInt(std::llabs(int64_t{rect.right} - rect.left)),
            SaturateToInt(std::llabs(int64_t{rect.top} - rect.bottom))};
}

CSize GetRectDotSize(const RECT& rect) {
    return {SaturateToInt(std::llabs(int64_t{rect.right} - rect.left) + 1),
            SaturateToInt(std::llabs(int64_t{rect.top} - rect.bottom) + 1)};
}

bool CheckPointInRect(const RECT& rect, CPoint point) {
    const RECT normal = NormalizeRect(rect);
    if (point.x < normal.left || point.x > normal.right || point.y < normal.top ||
        point.y > normal.bottom) {
        return ReportError("点が、領域外です。");
    }
    return true;
}

bool IntersectRectChecked(bool& nonEmpty, RECT& overlap, const RECT& a, const RECT& b,
                          bool checkInside, bool inclusive) {
    WideRect wideA = Widen(a);
    WideRect wideB = Widen(b);
    // With inclusive edges, 0 … 4 and 4 … 9 share the dot 4: moved to 5 and 10, they overlap in 4
    // … 5, which goes back to 4 … 4. Half-open, they share nothing.
    const int64_t farEdge = inclusive ? 1 : 0;
    for (WideRect* rect : {&wideA, &wideB}) {
        rect->right += farEdge;
        rect->bottom += farEdge;
    }
    WideRect common{std::max(wideA.left, wideB.left), std::max(wideA.top, wideB.top),
                    std::min(wideA.right, wideB.right), std::min(wideA.bottom, wideB.bottom)};
    nonEmpty = common.right > common.left && common.bottom > common.top;
    if (nonEmpty) {
        common.right -= farEdge;
        common.bottom -= farEdge;
        overlap = {static_cast<int32_t>(common.left), static_cast<int32_t>(common.top),
                   static_cast<int32_t>(common.right), static_cast<int32_t>(common.bottom)};
    }
    if (!checkInside) return true;
    // `common` has its far edges moved back by now, so it is compared with a freshly widened a,
    // not with the shifted wideA. An empty overlap was not moved back, hence the test of nonEmpty
    // first.
    if (nonEmpty && common == Widen(a)) return true;
    return ReportError("範囲外です");
}

bool CheckRectInside(const RECT& a, const RECT& b, bool inclusive) {
    bool nonEmpty = false;
    RECT overlap{};
    if (!IntersectRectChecked(nonEmpty, overlap, a, b, true, inclusive)) {
        return ReportError("範囲外です。");
    }
    return true;
}

bool IsRectOverlap(const RECT& a, const RECT& b, bool inclusive) {
    bool nonEmpty = false;
    RECT overlap{};
    // The return value carries nothing here: without checkInside it is true and no error is
    // recorded.
    IntersectRectChecked(nonEmpty, overlap, a, b, false, inclusive);
    return nonEmpty;
}

// Both inputs are copied before the result is written, so `result` may be a or b itself.
void UnionRect(RECT& result, const RECT& a, const RECT& b) {
    const RECT normalA = NormalizeRect(a);
    const RECT normalB = NormalizeRect(b);
    result = {std::min(normalA.left, normalB.left), std::min(normalA.top, normalB.top),
              std::max(normalA.right, normalB.right), std::max(normalA.bottom, normalB.bottom)};
}

// The corners are not normalised, so a rectangle with swapped corners counts as empty.
bool IntersectRect(RECT& result, const RECT& a, const RECT& b) {
    const RECT common{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                      std::min(a.bottom, b.bottom)};
    if (common.right <= common.left || common.bottom <= common.top) {
        result = {0, 0, 0, 0};
        return false;
    }
    result = common;
    return true;
}

}  // namespace qmtrace
