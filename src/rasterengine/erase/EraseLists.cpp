/*
 * Keeps the erase lists as process-wide vectors and appends to them; all polygons share one list,
 * so a flag marks where the next begins.
 */
#include "rasterengine/erase/EraseLists.h"

#include "foundation/ErrorRecord.h"

namespace qmtrace {

std::vector<CPoint> g_ErasePixels;
std::vector<RASTER_JUNCTION_SEGMENT> g_JunctionSegments;
std::vector<CPoint> g_ErasePolygonPoints;
std::vector<CPoint> g_ErasedPixels;
std::vector<RASTER_END_SECTION> g_EndSections;

namespace {

// Set by StartNewPolygon, cleared by the next point.
bool g_PolygonStarted = true;

}  // namespace

bool ResetEraseLists() {
    g_ErasePixels.clear();
    g_JunctionSegments.clear();
    g_ErasePolygonPoints.clear();
    // Swapping with an empty temporary frees the memory, since clear() would keep the capacity.
    std::vector<CPoint>().swap(g_ErasedPixels);
    g_PolygonStarted = true;
    return true;
}

bool AppendErasePoint(std::vector<CPoint>& list, CPoint point) {
    return Guarded([&] {
        list.push_back(point);
        return true;
    });
}

void StartNewPolygon() {
    g_PolygonStarted = true;
}

bool AddPolygonPoint(CPoint point) {
    // A skipped repeat counts as success: (3,4), (3,4), (3,5) in one polygon stores two points.
    if (!g_PolygonStarted && !g_ErasePolygonPoints.empty() && g_ErasePolygonPoints.back() == point)
        return true;
    if (!AppendErasePoint(g_ErasePolygonPoints, point)) return false;
    // Cleared only after a successful append, so a failed first point leaves the polygon still
    // unstarted.
    g_PolygonStarted = false;
    return true;
}

int GetPolygonPointCount() {
    return static_cast<int>(g_ErasePolygonPoints.size());
}

}  // namespace qmtrace
