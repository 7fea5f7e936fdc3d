#include "vectorizer/frontend/FloodErase.h"

namespace qmtrace {
namespace {

// Up, down, left, right, then the corners: upper left, lower left, upper right, lower right.
constexpr int kStepX[8] = {0, 0, -1, 1, -1, -1, 1, 1};
constexpr int kStepY[8] = {-1, 1, 0, 0, -1, 1, -1, 1};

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

    bool IsInk(int x, int y) const {
        // Negative coordinates wrap round to large ones.
        return static_cast<unsigned>(x) < m_width && static_cast<unsigned>(y) < m_rows &&
               (*Byte(x, y) & Bit(x));
    }

    // Erases the pixel and queues it; false when the fill has to stop.
    bool Push(int x, int y) {
        if (m_depth >= FloodLists::kFloodCapacity) return Stop(FloodStatus::Overflow);
        if (m_result.count >= m_limit) return Stop(FloodStatus::LimitReached);
        if (m_result.count >= FloodLists::kFloodCapacity) return Stop(FloodStatus::Overflow);
        *Byte(x, y) &= static_cast<BYTE>(~Bit(x));
        m_resultX[m_result.count] = x;
        m_resultY[m_result.count] = y;
        ++m_result.count;
        m_stackX[m_depth] = x;
        m_stackY[m_depth] = y;
        ++m_depth;
        return true;
    }

    bool Pop(int& x, int& y) {
        if (m_depth == 0) return false;
        --m_depth;
        x = m_stackX[m_depth];
        y = m_stackY[m_depth];
        return true;
    }

    const FloodResult& Result() const { return m_result; }

private:
    BYTE* Byte(int x, int y) const { return m_plane + int64_t{y} * m_bytesPerRow + (x >> 3); }
    static unsigned Bit(int x) { return 0x80u >> (x & 7); }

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

// The fill with its neighbours in their order, for one connectivity.
template <int Directions>
FloodResult Fill(Flood& flood, int x, int y) {
    if (!flood.IsInk(x, y)) return {};
    if (!flood.Push(x, y)) return flood.Result();
    int px, py;
    while (flood.Pop(px, py)) {
        for (int d = 0; d < Directions; ++d) {
            const int nx = px + kStepX[d];
            const int ny = py + kStepY[d];
            if (flood.IsInk(nx, ny) && !flood.Push(nx, ny)) return flood.Result();
        }
    }
    return flood.Result();
}

}  // namespace

FloodResult FloodErase(BYTE* plane, const PlaneGeometry& geometry, int x, int y,
                       const FloodLists& lists, int limit, bool eightConnected) {
    Flood flood(plane, geometry, lists, limit);
    return eightConnected ? Fill<8>(flood, x, y) : Fill<4>(flood, x, y);
}

}  // namespace qmtrace
