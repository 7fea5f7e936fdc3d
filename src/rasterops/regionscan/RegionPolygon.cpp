/*
 * Finds the bounding box and the least point of an outline, and sums the signed area of a chain of
 * points. The two classes share no state; Reset starts the area sum afresh for another outline.
 */
#include <algorithm>
#include <climits>

#include "rasterops/regionscan/RegionOperation.h"

namespace qmtrace {

bool CRegionPolygon::IsClosed() const {
    return GetSize() >= 2 && First() == Last();
}

int CRegionPolygon::ComputeBoundingBox() {
    // Two equal points count as one; a single point is not closed and stays in the box.
    const int count = IsClosed() ? GetSize() - 1 : GetSize();
    m_box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    int least = -1;
    for (int i = 0; i < count; ++i) {
        const CPoint p = GetAt(i);
        m_box.left = std::min(m_box.left, p.x);
        m_box.top = std::min(m_box.top, p.y);
        m_box.right = std::max(m_box.right, p.x);
        m_box.bottom = std::max(m_box.bottom, p.y);
        const CPoint best = least < 0 ? p : GetAt(least);
        if (least < 0 || p.x < best.x || (p.x == best.x && p.y < best.y)) least = i;
    }
    return least;
}

void CPolygonArea::Reset() {
    m_offsetX = m_offsetY = 0.0;
    m_sum = 0.0;
    m_started = false;
    m_previousX = m_previousY = 0.0;
    m_firstX = m_firstY = 0.0;
}

void CPolygonArea::AddPoint(double x, double y) {
    if (!m_started) {
        m_offsetX = m_relative ? -x : 0.0;
        m_offsetY = m_relative ? -y : 0.0;
        m_previousX = x + m_offsetX;
        m_previousY = y + m_offsetY;
        m_firstX = x;
        m_firstY = y;
        m_started = true;
        return;
    }
    const double relativeX = x + m_offsetX;
    const double relativeY = y + m_offsetY;
    // Points (0,0), (4,0), (4,3) add 0 and 12, twice the area of 6. In relative mode the edge back
    // to the first point would add 0.
    m_sum += relativeY * m_previousX - relativeX * m_previousY;
    m_previousX = relativeX;
    m_previousY = relativeY;
}

}  // namespace qmtrace
