// The vectorisations that the raster engine asks for: the lines it has traced, and the window
// around a point to snap to. Both fill g_BandVectPara and run the driver with options of their
// own, most of which they leave behind for good.
#pragma once

#include <cstdint>
#include <vector>

#include "qmtrace/C_Vect.h"
#include "qmtrace/RasterEngine.h"

namespace qmtrace {

void InitVectorizeAutoTracePara(VECT_AUTO_TRACE_PARA* para);
void InitVectorizeSnapPara(VECT_SNAP_PARA* para);

// Vectorises the traced-line set (a RASTER_AUTO_TRACE_RESULT) as a band run; the error code.
int VectorizeAutoTrace(void* set, VECT_AUTO_TRACE_PARA* para);

// Vectorises the snap window (a RASTER_SNAP_RESULT) and moves (x, y) to the nearest candidate
// of the kinds in `flags`; the error code.
int VectorizeSnap(int* x, int* y, void* window, int flags, VECT_SNAP_PARA* para);

// Kind flags of the snap candidates.
namespace SnapKind {
inline constexpr int GentleVertex = 1;
inline constexpr int Corner = 2;
inline constexpr int Crossing = 4;
inline constexpr int FreeEnd = 8;
inline constexpr int IsolatedPoint = 16;
inline constexpr int Dot = 32;
}  // namespace SnapKind

// One candidate: its position, how many line ends meet there, and up to two neighbours along
// the lines.
struct SnapCandidate {
    int32_t x = 0;
    int32_t y = 0;
    int32_t endCount = 0;
    int32_t neighbour1X = 0, neighbour1Y = 0;
    int32_t neighbour2X = 0, neighbour2Y = 0;
};

// The candidate lists of one search, in the order in which the kinds are tried.
enum SnapList {
    kGentleVertices = 0,
    kCorners = 1,
    kLineEnds = 2,
    kCrossings = 3,
    kFreeEnds = 4,
    kIsolatedPoints = 5,
    kDots = 6,
    kSnapListCount = 7,
};

// Sorts the points of the vectorised window into the candidate lists.
class CSnapCandidates {
public:
    explicit CSnapCandidates(double cornerAngle) : m_cornerAngle(cornerAngle) {}

    // Room for n entries in each list; false when there is no memory.
    bool Reserve(int n);

    // The points of one polyline element: interior points by their angle, ends to the ends.
    void AddPolyline(int n, const int32_t* xs, const int32_t* ys);
    void AddIsolatedPoint(int x, int y);
    void AddDot(int x, int y);
    // Settles the line ends by how many lines end at each.
    void SortLineEnds();
    // Leaves out the free ends for which `cut` holds.
    template <class Cut>
    void DropFreeEnds(Cut cut) {
        std::erase_if(m_lists[kFreeEnds], cut);
    }

    const std::vector<SnapCandidate>& List(SnapList list) const { return m_lists[list]; }

private:
    void ClassifyVertex(int x, int y, int ax, int ay, int bx, int by);
    void AddLineEnd(int x, int y, int nx, int ny);

    double m_cornerAngle;
    std::vector<SnapCandidate> m_lists[kSnapListCount];
};

// The ink on the four border lines of a snap window, where the window was cut out of the image.
class CSnapWindowBorder {
public:
    explicit CSnapWindowBorder(const RASTER_SNAP_RESULT& window);

    // Whether the line that ends at `end` (window coordinates) runs on into the border beyond it:
    // there the window cut the line, and the line does not end. The ink goes on from the end up
    // to the border, in the direction of the line's last stretch from `previous` or straight
    // across; the thinned line stops about half the line's width short of the border, and a pixel
    // or two more.
    bool CutsLineAt(POINT end, POINT previous) const;

private:
    bool Ink(int x, int y) const;
    bool Inside(int x, int y) const;
    // The ink along the border through (x, y), a column's when `vertical`.
    int RunAlongBorder(int x, int y, bool vertical) const;

    const BYTE* m_bits = nullptr;
    int m_bytesPerRow = 0;
    int m_lastColumn = -1;  // of the loaded part of the window
    int m_lastRow = -1;
};

// The choice among the candidates of the searched kinds: the nearest to the designated point,
// the earlier kind and entry winning a tie, in whole-image coordinates.
struct SnapChoice {
    bool found = false;
    int x = 0;
    int y = 0;
    double distance = -1.0;
    int kind = 0;
};

struct SnapRules {
    int flags = 0;
    POINT point{0, 0};   // the designated point, whole image
    POINT offset{0, 0};  // the window's position in the whole image
    bool avoidCorners = false;
    int avoidKinds = 0;
    int avoidDistance = 0;
    VECT_SNAP_FILTER_FUNC filter = nullptr;
    intptr_t filterData = 0;
};

SnapChoice ChooseSnapPoint(const CSnapCandidates& candidates, const SnapRules& rules);

}  // namespace qmtrace
