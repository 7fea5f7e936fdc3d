// Whole-plane operations of the raster front end. A plane is `rows` rows of `bytesPerRow` bytes,
// one bit a pixel, most significant bit leftmost, 1 = black; every operation stays inside the
// `rows` x `bytesPerRow` bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Types.h"

namespace qmtrace {

struct PlaneGeometry {
    int bytesPerRow = 0;
    int rows = 0;

    int64_t Size() const { return int64_t{bytesPerRow} * rows; }
    int Width() const { return bytesPerRow * 8; }
};

inline bool PixelAt(const BYTE* plane, const PlaneGeometry& geometry, int x, int y) {
    return plane[int64_t{y} * geometry.bytesPerRow + (x >> 3)] & (0x80 >> (x & 7));
}

inline void SetPixel(BYTE* plane, const PlaneGeometry& geometry, int x, int y) {
    plane[int64_t{y} * geometry.bytesPerRow + (x >> 3)] |= static_cast<BYTE>(0x80 >> (x & 7));
}

inline void ClearPixel(BYTE* plane, const PlaneGeometry& geometry, int x, int y) {
    plane[int64_t{y} * geometry.bytesPerRow + (x >> 3)] &= static_cast<BYTE>(~(0x80 >> (x & 7)));
}

// The first byte from `from` on of the `count` bytes at `row` that holds ink, or `count`;
// white words are skipped whole.
inline int NextInkByte(const BYTE* row, int from, int count) {
    for (;;) {
        while (from + 8 <= count) {
            uint64_t word;
            std::memcpy(&word, row + from, sizeof word);
            if (word != 0) break;
            from += 8;
        }
        const int stop = std::min(count, from + 8);
        for (; from < stop; ++from) {
            if (row[from] != 0) return from;
        }
        if (from >= count) return count;
    }
}

// Whitens the three top and bottom rows and the outer pixel columns, the margin that the rule
// pass and the tracers rely on.
void ClearPlaneBorder(BYTE* plane, const PlaneGeometry& geometry);

void CopyPlane(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry);
// destination = NOT source; the two may be the same plane.
void InvertPlaneBits(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry);
// Whitens in `plane` every pixel that is black in `mask`.
void ClearPixelsSetIn(BYTE* plane, const BYTE* mask, const PlaneGeometry& geometry);
// The same into a copy: destination = source without the pixels that are black in `mask`.
void CopyPixelsNotIn(BYTE* destination, const BYTE* source, const BYTE* mask,
                     const PlaneGeometry& geometry);

// Dilations into a cleared destination. Rows are taken as one stream of pixels, so the last
// pixel of a row spreads into the first of the next.
enum class Dilation {
    // Each black pixel of rows 2 to rows - 3 blackens itself and its right, lower and lower
    // right neighbours.
    RightDown,
    // Each black pixel from row 1 to rows - 3 blackens itself and its left, upper and upper left
    // neighbours.
    LeftUp,
    // Each black pixel of rows 2 to rows - 3 blackens its whole 3 x 3 neighbourhood.
    Square,
};

// A run of dilations back and forth between two planes that nothing else writes meanwhile. A
// whole plane is cleared and scanned only the first time the run meets it: from then on the run
// knows which blocks of it can hold ink, and what dilations leave of a sheet is mostly white.
class CDilationRun {
public:
    void Apply(Dilation dilation, BYTE* destination, const BYTE* source,
               const PlaneGeometry& geometry);

private:
    // A plane the run has met, with a bit for each of its 64-byte blocks that may hold ink.
    struct KnownPlane {
        const BYTE* plane = nullptr;
        bool known = false;
        std::vector<uint64_t> inkBlocks;
    };

    // The record of `plane`, or a new one in place of a plane other than `keep`.
    KnownPlane& Record(const BYTE* plane, const BYTE* keep);

    KnownPlane m_planes[2];
};

void DilateRightDown(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry);
void DilateLeftUp(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry);
void Dilate3x3(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry);

}  // namespace qmtrace
