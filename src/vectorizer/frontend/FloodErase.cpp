#include "vectorizer/frontend/FloodErase.h"

namespace qmtrace {
namespace {

class Flood {
public:
    Flood(BYTE* plane, const PlaneGeometry& geometry, const FloodLists& lists, int limit)
        : m_plane(plane),
          m_bytesPerRow(geometry.bytesPerRow),
          m_width(static_cast<unsigned>(geometry.Width())),
          m_rows(static_cast<unsigned>(geometry.rows)),
          m_resultX(lists.resultX),
          m_resultY(lists.resultY),
          m_stackX(lists.stackX),
          m_stackY(lists.stackY),
          m_limit(limit) {}

    // Starts the fill at (x, y) when it is black; false when there is nothing to fill.
    bool Start(int x, int y) {
        if (static_cast<unsigned>(x) >= m_width || static_cast<unsigned>(y) >= m_rows) return false;
        return Visit(x, y, m_plane + int64_t{y} * m_bytesPerRow);
    }

    // Takes the black neighbours of the pixels in the stack, in the order up, down, left, right
    // and, 8-connected, upper left, lower left, upper right, lower right.
    template <bool EightConnected>
    void Spread() {
        while (m_depth > 0) {
            --m_depth;
            const int x = m_stackX[m_depth];
            const int y = m_stackY[m_depth];
            BYTE* const row = m_plane + int64_t{y} * m_bytesPerRow;
            // Rows and columns outside the plane wrap round to large unsigned numbers.
            const bool hasUp = static_cast<unsigned>(y - 1) < m_rows;
            const bool hasDown = static_cast<unsigned>(y + 1) < m_rows;
            const bool hasLeft = static_cast<unsigned>(x - 1) < m_width;
            const bool hasRight = static_cast<unsigned>(x + 1) < m_width;
            const int64_t bpr = m_bytesPerRow;
            if (hasUp && !Visit(x, y - 1, row - bpr)) return;
            if (hasDown && !Visit(x, y + 1, row + bpr)) return;
            if (hasLeft && !Visit(x - 1, y, row)) return;
            if (hasRight && !Visit(x + 1, y, row)) return;
            if constexpr (EightConnected) {
                if (hasLeft && hasUp && !Visit(x - 1, y - 1, row - bpr)) return;
                if (hasLeft && hasDown && !Visit(x - 1, y + 1, row + bpr)) return;
                if (hasRight && hasUp && !Visit(x + 1, y - 1, row - bpr)) return;
                if (hasRight && hasDown && !Visit(x + 1, y + 1, row + bpr)) return;
            }
        }
    }

    const FloodResult& Result() const { return m_result; }

private:
    // Erases and queues pixel x of `row` when it is black; false when the fill has to stop.
    bool Visit(int x, int y, BYTE* row) {
        BYTE& byte = row[x >> 3];
        const unsigned bit = 0x80u >> (x & 7);
        if (!(byte & bit)) return true;
        if (m_depth >= FloodLists::kFloodCapacity) return Stop(FloodStatus::Overflow);
        if (m_result.count >= m_limit) return Stop(FloodStatus::LimitReached);
        if (m_result.count >= FloodLists::kFloodCapacity) return Stop(FloodStatus::Overflow);
        byte &= static_cast<BYTE>(~bit);
        m_resultX[m_result.count] = x;
        m_resultY[m_result.count] = y;
        ++m_result.count;
        m_stackX[m_depth] = x;
        m_stackY[m_depth] = y;
        ++m_depth;
        return true;
    }

    bool Stop(FloodStatus status) {
        m_result.status = status;
        return false;
    }

    BYTE* m_plane;
    int64_t m_bytesPerRow;
    unsigned m_width, m_rows;
    // The lists' own pointers, which writes to the plane cannot change.
    int32_t *m_resultX, *m_resultY, *m_stackX, *m_stackY;
    int m_limit;
    int m_depth = 0;
    FloodResult m_result;
};

}  // namespace

FloodResult FloodErase(BYTE* plane, const PlaneGeometry& geometry, int x, int y,
                       const FloodLists& lists, int limit, bool eightConnected) {
    Flood flood(plane, geometry, lists, limit);
    if (!flood.Start(x, y)) return flood.Result();
    if (eightConnected) {
        flood.Spread<true>();
    } else {
        flood.Spread<false>();
    }
    return flood.Result();
}

}  // namespace qmtrace
