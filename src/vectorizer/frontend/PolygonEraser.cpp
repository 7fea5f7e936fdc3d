/*
 * Erases a traced figure together with its holes, and answers two questions about outlines.
 * Outline pixels with a white neighbour to the left or right become crossings, chained by row;
 * each row is then filtered, sorted and whitened from a left-hand crossing to the right-hand one
 * after it. The row table must be prepared first, and it is reused from outline to outline.
 */
#include "vectorizer/frontend/PolygonEraser.h"

#include <algorithm>

#include "foundation/ErrorRecord.h"
#include "foundation/geometry/StraightLine.h"

namespace qmtrace {

bool CPolygonSpanEraser::IsInk(const BYTE* plane, int x, int y) const {
    // Pixels outside the plane count as white, so ink in the first or last column still gets its
    // crossing.
    if (x < 0 || y < 0 || x > m_lastColumn || y >= m_rows) return false;
    return plane[int64_t{y} * m_bytesPerRow + (x >> 3)] & (0x80 >> (x & 7));
}

void CPolygonSpanEraser::PreparePolygonEraser(int bytesPerRow, int rows, int* error) {
    if (*error) return;
    m_bytesPerRow = bytesPerRow;
    m_rows = rows;
    m_lastColumn = bytesPerRow * 8 - 1;
    if (!m_rowTable.Alloc(int64_t{rows} + 1, Fill::Zero)) *error = 1;
}

bool CPolygonSpanEraser::AddCrossing(int row, int x, bool right) {
    if (m_crossingCount >= m_crossings.GetCount() && !m_crossings.ReAlloc(m_crossingCount + 8)) {
        return false;
    }
    const int32_t index = static_cast<int32_t>(m_crossingCount++);
    m_crossings[index] = {static_cast<uint32_t>(x) | (right ? kRightHand : 0u), -1};
    RowEntry& entry = m_rowTable[row];
    // Chains use indices rather than pointers, because growing the array may move it.
    if (entry.last >= 0) {
        m_crossings[entry.last].next = index;
    } else {
        entry.first = index;
    }
    entry.last = index;
    ++entry.count;
    return true;
}

// Copies the crossings of a row into the work list. With `filter`, boundary pixels that face
// the inside of the outline go: they belong to holes or bays, not to the outline's own sides.
bool CPolygonSpanEraser::CollectRow(int row, bool filter, int n, const int32_t* x,
                                    const int32_t* y) {
    const RowEntry& entry = m_rowTable[row];
    if (!m_rowWork.Alloc(int64_t{entry.count} + 8)) return false;
    m_rowWorkCount = 0;
    for (int32_t c = entry.first; c >= 0; c = m_crossings[c].next) {
        const Crossing crossing = m_crossings[c];
        const bool right = crossing.word & kRightHand;
        const int cx = static_cast<int>(crossing.word & ~kRightHand);
        // The pixel tested is the white one beside the crossing. In a ring with walls one pixel
        // wide at columns 3 and 9, the right side of 3 and the left side of 9 face the hole and
        // go, leaving one span from 3 to 9.
        if (filter && IsPointInsideOutline(x, y, 1, n, right ? cx + 1 : cx - 1, row)) continue;
        m_rowWork[m_rowWorkCount++] = crossing;
    }
    Crossing* work = m_rowWork.GetData();
    // By x; at equal x the left-hand crossing first.
    std::stable_sort(work, work + m_rowWorkCount, [](const Crossing& a, const Crossing& b) {
        const uint32_t ax = a.word & ~kRightHand, bx = b.word & ~kRightHand;
        if (ax != bx) return ax < bx;
        return (a.word & kRightHand) < (b.word & kRightHand);
    });
    // An outline can pass the same pixel twice, as on a line one pixel wide; after sorting, equal
    // crossings are neighbours and one is kept.
    int64_t kept = 0;
    for (int64_t i = 0; i < m_rowWorkCount; ++i) {
        if (kept > 0 && work[kept - 1].word == work[i].word) continue;
        work[kept++] = work[i];
    }
    m_rowWorkCount = kept;
    return true;
}

void CPolygonSpanEraser::EraseRow(BYTE* plane, int row) {
    const Crossing* work = m_rowWork.GetData();
    BYTE* line = plane + int64_t{row} * m_bytesPerRow;
    for (int64_t i = 0; i + 1 < m_rowWorkCount; ++i) {
        // Only a left-hand crossing directly followed by a right-hand one makes a span. Left 3,
        // right 7, left 12, right 12 erases columns 3 to 7 and column 12, and leaves the gap
        // between them alone.
        if ((work[i].word & kRightHand) || !(work[i + 1].word & kRightHand)) continue;
        const int from = std::min<int>(work[i].word & ~kRightHand, m_lastColumn);
        const int to = std::min<int>(work[i + 1].word & ~kRightHand, m_lastColumn);
        for (int px = from; px <= to; ++px) line[px >> 3] &= static_cast<BYTE>(~(0x80 >> (px & 7)));
    }
}

void CPolygonSpanEraser::ErasePolygonInterior(BYTE* plane, int n, const int32_t* x,
                                              const int32_t* y, int* error) {
    if (*error || n < 2 || m_rowTable.IsEmpty()) return;
    int top = y[1], bottom = y[1];
    for (int i = 2; i <= n; ++i) {
        top = std::min(top, y[i]);
        bottom = std::max(bottom, y[i]);
    }
    top = std::max(top, 0);
    bottom = std::min(bottom, m_rows - 1);
    // Only the rows this outline can touch are reset; entries of other rows may hold stale
    // indices, but they are not read.
    for (int row = top; row <= bottom; ++row) m_rowTable[row] = {-1, -1, 0};
    m_crossingCount = 0;
    // A point adds two crossings at most, one for each side.
    if (!m_crossings.Alloc(2 * int64_t{n} + 8)) {
        *error = 1;
        return;
    }
    // All crossings are recorded before any row is erased, because the ink tests read the same
    // plane and would take erased pixels for edges.
    for (int i = 1; i <= n; ++i) {
        const int px = x[i], py = y[i];
        if (py < 0 || py >= m_rows || px < 0 || px > m_lastColumn || !IsInk(plane, px, py)) {
            continue;
        }
        if (!IsInk(plane, px - 1, py) && !AddCrossing(py, px, false)) {
            *error = 1;
            return;
        }
        if (!IsInk(plane, px + 1, py) && !AddCrossing(py, px, true)) {
            *error = 1;
            return;
        }
    }
    for (int row = top; row <= bottom; ++row) {
        const int count = m_rowTable[row].count;
        if (count < 2) continue;
        // The ray test walks the whole outline for each crossing, so rows with just two crossings
        // between the top and bottom rows do without it.
        const bool filter = row == top || row == bottom || count >= 3;
        if (!CollectRow(row, filter, n, x, y)) {
            *error = 1;
            return;
        }
        EraseRow(plane, row);
    }
}

bool IsPointInsideOutline(const int32_t* x, const int32_t* y, int first, int last, int px, int py) {
    // Half a pixel to the side, the ray cannot meet a corner, as corners have whole coordinates.
    // For the square from (2, 2) to (6, 6) and the point (4, 4), only the top side lies above, so
    // the count is 1 and the point is inside.
    const double rayX = px + 0.5;
    int crossings = 0;
    for (int i = first; i <= last; ++i) {
        const int j = i == last ? first : i + 1;
        // A vertical edge cannot cross a vertical ray, and its line has no single y to solve for.
        if (x[i] == x[j]) continue;
        if (rayX < std::min(x[i], x[j]) || rayX > std::max(x[i], x[j])) continue;
        CStraightLine edge;
        edge.SetFromTwoPoints(x[i], y[i], x[j], y[j]);
        const double edgeY = -(edge.a * rayX + edge.c) / edge.b;
        if (edgeY < py) ++crossings;
    }
    return crossings % 2 == 1;
}

bool IsClearOuterOutline(const BYTE* plane, int bytesPerRow, int rows, int margin, int n,
                         const int32_t* x, const int32_t* y) {
    if (n < 2) return false;
    const int lastColumn = bytesPerRow * 8 - 1, lastRow = rows - 1;
    int minX = x[1], maxX = x[1], minY = y[1], maxY = y[1], top = 1;
    for (int i = 2; i <= n; ++i) {
        minX = std::min(minX, x[i]);
        maxX = std::max(maxX, x[i]);
        maxY = std::max(maxY, y[i]);
        // Among equally high points the first one is kept.
        if (y[i] < minY) {
            minY = y[i];
            top = i;
        }
    }
    // With a margin of 2 and 64 columns, x must stay within 3 to 60.
    if (minX <= margin || maxX >= lastColumn - margin || minY <= margin ||
        maxY >= lastRow - margin) {
        return false;
    }
    const int tx = x[top], ty = y[top] - 1;
    // Reached only with a negative margin; a pixel outside the plane counts as white.
    if (tx < 0 || tx > lastColumn || ty < 0) return true;
    return !(plane[int64_t{ty} * bytesPerRow + (tx >> 3)] & (0x80 >> (tx & 7)));
}

}  // namespace qmtrace
