// Dilation, erosion and dot removal of 1-bit images: three members of the neighbourhood filter
// family for bitmaps, and the buffer kernel that dilates or erodes one tile of a compressed
// raster by any number of pixels.
#pragma once

#include <cstddef>

#include "rasterops/filters/NeighborFilter.h"

namespace qmtrace {

class CProgressNotify;

// The 3x3 maximum: every output pixel is the OR of the nine pixels around it.
class CDilateFilter : public CRowWindowFilter {
public:
    CDilateFilter() : CRowWindowFilter(3) {}

    // `count` dilation passes over the bound image; count < 1 does nothing. The first argument is
    // not used.
    bool Run(int unused, int count);

    // Reports every row as unchanged, so that `Repeat` runs all its passes.
    bool ProcessRow(bool* unchangedOut, BYTE* outBytes, const BYTE* windowBytes,
                    ptrdiff_t windowStride, int byteCount, const void* arg1, int arg2) override;
};

// The 3x3 minimum: a set pixel stays set only when all eight neighbours are set. Run it with
// `Run(kCycle, count, true)`: up to count passes, ending early when one changes nothing.
class CErodeFilter : public CNeighborLutFilter {
public:
    CErodeFilter() : CNeighborLutFilter(1, 1) {}

    BYTE DecidePass0(const NeighborPixels& pixels) override;
};

// Keeps a set pixel only when at least three of its eight neighbours are set: removes isolated
// pixels and one-pixel lines.
class CDotRemoveFilter : public CNeighborLutFilter {
public:
    static constexpr int kLeastNeighbors = 3;

    CDotRemoveFilter() : CNeighborLutFilter(1, 1) {}

    bool RemoveDots() { return Run(0, 1, false); }

    BYTE DecidePass0(const NeighborPixels& pixels) override;
};

// Dilates (n > 0) or erodes (n < 0) by |n| pixels the packed 1-bit image of `byteCount` bytes in
// rows of `stride` bytes: |n| / 2 steps of 3x3 and, for odd n, one step of 2x2 that grows
// right and down (dilation) or eats from the right and below (erosion). `work` is a buffer of the
// same size. Both buffers need one readable and writable row before and after the range and one
// byte before and after it. Progress, when given, goes from 0 to 100 and can stop the call.
bool DilateErodeBuffer(BYTE* work, BYTE* image, ptrdiff_t stride, ptrdiff_t byteCount, int n,
                       CProgressNotify* progress);

}  // namespace qmtrace
