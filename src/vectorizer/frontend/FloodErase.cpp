#include "vectorizer/frontend/FloodErase.h"

namespace qmtrace {
namespace {

// Up, down, left, right, then the corners: upper left, lower left, upper right, lower right.
constexpr int kStepX[8] = {0, 0, -1, 1, -1, -1, 1, 1};
constexpr int kStepY[8] = {-1, 1, 0, 0, -1, 1, -1, 1};

class Flood {
public:
    Flood(BYTE* plane, const PlaneGeometry& geometry, const FloodLists& lists, int limit)
        : m_plane(plane), m_geometry(geometry), m_lists(lists), m_limit(limit) {}

    bool IsInk(int x, int y) const {
        return x >= 0 && y >= 0 && x < m_geometry.Width() && y < m_geometry.rows &&
               PixelAt(m_plane, m_geometry, x, y);
    }

    // Erases the pixel and queues it; false when the fill has to stop.
    bool Push(int x, int y) {
        if (m_depth >= FloodLists::kFloodCapacity) return Stop(FloodStatus::Overflow);
        if (m_result.count >= m_limit) return Stop(FloodStatus::LimitReached);
        if (m_result.count >= FloodLists::kFloodCapacity) return Stop(FloodStatus::Overflow);
        ClearPixel(m_plane, m_geometry, x, y);
        m_lists.resultX[m_result.count] = x;
        m_lists.resultY[m_result.count] = y;
        ++m_result.count;
        m_lists.stackX[m_depth] = x;
        m_lists.stackY[m_depth] = y;
        ++m_depth;
        return true;
    }

    bool Pop(int& x, int& y) {
        if (m_depth == 0) return false;
        --m_depth;
        x = m_lists.stackX[m_depth];
        y = m_lists.stackY[m_depth];
        return true;
    }

    const FloodResult& Result() const { return m_result; }

private:
    bool Stop(FloodStatus status) {
        m_result.status = status;
        return false;
    }

    BYTE* m_plane;
    const PlaneGeometry& m_geometry;
    const FloodLists& m_lists;
    int m_limit;
    int m_depth = 0;
    FloodResult m_result;
};

}  // namespace

FloodResult FloodErase(BYTE* plane, const PlaneGeometry& geometry, int x, int y,
                       const FloodLists& lists, int limit, bool eightConnected) {
    Flood flood(plane, geometry, lists, limit);
    if (!flood.IsInk(x, y)) return {};
    if (!flood.Push(x, y)) return flood.Result();
    const int directions = eightConnected ? 8 : 4;
    int px, py;
    while (flood.Pop(px, py)) {
        for (int d = 0; d < directions; ++d) {
            const int nx = px + kStepX[d];
            const int ny = py + kStepY[d];
            if (flood.IsInk(nx, ny) && !flood.Push(nx, ny)) return flood.Result();
        }
    }
    return flood.Result();
}

}  // namespace qmtrace
