// Erasing the figure inside a traced outline, so that the outlines of its holes are never
// started; the ray test of a point against an outline; and the test that an outline is an outer
// one clear of the image border. Outlines are 1-based point arrays.
#pragma once

#include <cstdint>

#include "foundation/MemoryBlock.h"
#include "platform/Types.h"

namespace qmtrace {

class CPolygonSpanEraser {
public:
    // Records the geometry and obtains the row table; sets *error to 1 on failure. Does nothing
    // while *error is set.
    void PreparePolygonEraser(int bytesPerRow, int rows, int* error);

    // Whitens the pixels that the outline of n points encloses, row by row between the outline's
    // own boundary pixels. Does nothing while *error is set; a failure sets it to 1.
    void ErasePolygonInterior(BYTE* plane, int n, const int32_t* x, const int32_t* y, int* error);

private:
    struct RowEntry {
        int32_t first;  // -1: none
        int32_t last;
        int32_t count;
    };
    struct Crossing {
        uint32_t word;  // x in bits 0-30, bit 31 set for a right-hand crossing
        int32_t next;   // the next crossing of the row, -1 at the end
    };
    static constexpr uint32_t kRightHand = 0x80000000u;

    bool IsInk(const BYTE* plane, int x, int y) const;
    bool AddCrossing(int row, int x, bool right);
    bool CollectRow(int row, bool filter, int n, const int32_t* x, const int32_t* y);
    void EraseRow(BYTE* plane, int row);

    int m_bytesPerRow = 0;
    int m_rows = 0;
    int m_lastColumn = -1;
    CMallocMemoryBlock<RowEntry> m_rowTable;
    CMallocMemoryBlock<Crossing> m_crossings;
    CMallocMemoryBlock<Crossing> m_rowWork;
    int64_t m_crossingCount = 0;
    int64_t m_rowWorkCount = 0;
};

// Whether (px, py) lies inside the polygon of points first .. last: a ray from (px + 0.5, py)
// towards smaller y crosses its edges an odd number of times.
bool IsPointInsideOutline(const int32_t* x, const int32_t* y, int first, int last, int px, int py);

// Whether the outline of n points lies more than `margin` pixels inside the image and is an
// outer outline: the pixel above its topmost point is white (holes have ink there).
bool IsClearOuterOutline(const BYTE* plane, int bytesPerRow, int rows, int margin, int n,
                         const int32_t* x, const int32_t* y);

}  // namespace qmtrace
