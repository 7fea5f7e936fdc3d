// The work window of a trace: a square of the image round the point the engine works at, cleaned
// and thinned to a skeleton one pixel wide. Every follow step and search reads that skeleton,
// never the image, so its cost depends on the window and not on the size of the image.
#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bits/BitRow.h"
#include "foundation/ErrorTexts.h"
#include "foundation/Numeric.h"
#include "rasterengine/RasterEngine.h"
#include "rasterops/filters/EndPointFilter.h"
#include "rasterops/filters/SmallDotEraser.h"
#include "rasterops/filters/Thinning.h"

namespace qmtrace {

namespace {

// No window is smaller than 2 x 28 + 1 pixels, whatever the width.
constexpr int kLeastHalfSize = 28;
constexpr int kLeastJunctionHalfSize = 32;
// Columns of clear slack right of every window row: the thinning runs over all rows at once, and
// the slack keeps the end of one row from touching the start of the next.
constexpr int kSlackColumns = 8;

// The window grows by the band that the mixed mode clears along its edges.
int AddMixedModeMargin(int half, int frameWidth) {
    return SaturateToInt(int64_t{half} + frameWidth / 2 + 2);
}

// Clears a band `band` pixels wide along the edges of a window `windowWidth` pixels wide, and
// the slack columns right of it, in a plane of `width` columns.
void ClearWindowEdges(BYTE* plane, int width, int height, int rowBytes, int windowWidth, int band) {
    for (int py = 0; py < height; ++py) {
        BYTE* row = plane + ptrdiff_t{py} * rowBytes;
        const bool wholeRow = py < band || py >= height - band;
        for (int px = 0; px < width; ++px) {
            if (wholeRow || px < band || px >= windowWidth - band) ClearBit(row, px);
        }
    }
}

}  // namespace

void CRasterEngine::GetWindowHalfSize(int width, int* half, int* effectiveWidth) const {
    const int used = std::max(width, m_Para.at_MinLineWidth);
    const double factor = m_Para.at_WindowMarginRatio * m_Para.at_WindowWidthRatio;
    int size = std::max(RoundToInt(used * factor), kLeastHalfSize);
    int fitted = used;
    if (2 * int64_t{size} + 1 > m_Para.at_MaxWindowSize) {
        size = static_cast<int>(
            std::max<int64_t>((int64_t{m_Para.at_MaxWindowSize} - 1) / 2, kLeastHalfSize));
        fitted = RoundToInt(size / factor);
    }
    if (m_Para.at_MixedImageMode) size = AddMixedModeMargin(size, m_Para.at_AreaFrameWidth);
    *half = size;
    *effectiveWidth = fitted;
}

void CRasterEngine::GetJunctionWindowHalfSize(int side, int* half, int* width1, int* width2) const {
    const double factor = m_Para.at_WindowMarginRatio * m_Para.at_WindowWidthRatio;
    int size = static_cast<int>(std::max<int64_t>((int64_t{side} - 1) / 2, kLeastJunctionHalfSize));
    *width1 = *width2 = RoundToInt(size / factor);
    if (m_Para.at_MixedImageMode) size = AddMixedModeMargin(size, m_Para.at_AreaFrameWidth);
    *half = size;
}

bool CRasterEngine::GetStartLineWidth(int* width, int x, int y, int limit) {
    if (m_Para.at_WidthMode == 1) {
        *width = m_Para.at_MaxLineWidth;
        return true;
    }
    return GetLineWidthAt(width, x, y, limit, m_Para.at_MixedImageMode != 0);
}

bool CRasterEngine::EnsureWorkMemory(int bytes) {
    // Laid-out planes mean a block is held; before that a block may be held without planes.
    if (GetPlane()) return true;
    FreeWorkMemory();
    return AllocWorkMemory(std::max(bytes, 0));
}

bool CRasterEngine::IsInWorkWindow(int x, int y) const {
    const RECT window = GetPlaneWindow();
    return x >= window.left && x <= window.right && y >= window.top && y <= window.bottom;
}

bool CRasterEngine::TestWorkPlanePixel(int x, int y) const {
    if (!GetPlane() || !IsInWorkWindow(x, y)) return false;
    const RECT window = GetPlaneWindow();
    const int px = x - window.left;
    const int py = y - window.top;
    if (px >= GetPlaneWidth() || py >= GetPlaneHeight()) return false;
    return TestBit(GetPlane() + static_cast<ptrdiff_t>(py) * GetPlaneRowBytes(), px);
}

bool CRasterEngine::PrepareWorkWindow(int x, int y, int halfWidth, int halfHeight) {
    if (IsErrorPending()) return false;
    // A negative frame width can shrink a half size below zero: that window is one pixel.
    halfWidth = std::max(halfWidth, 0);
    halfHeight = std::max(halfHeight, 0);
    // The sides of an absurd window would not fit an int; its memory could not be had anyway.
    if (halfWidth > INT_MAX / 4 || halfHeight > INT_MAX / 4) {
        return ReportError(kTextOutOfMemory);
    }
    if (!SetupWorkPlanes(2 * halfWidth + 1 + kSlackColumns, 2 * halfHeight + 1, 0)) return false;
    const int64_t x1 = int64_t{x} - halfWidth;
    const int64_t y1 = int64_t{y} - halfHeight;
    if (!LoadWorkPlane(SaturateToInt(x1), SaturateToInt(y1), SaturateToInt(int64_t{x} + halfWidth),
                       SaturateToInt(int64_t{y} + halfHeight))) {
        return false;
    }

    BYTE* plane = GetPlane();
    BYTE* scratch = GetSavedPlane();
    const int width = GetPlaneWidth();
    const int height = GetPlaneHeight();
    const int rowBytes = GetPlaneRowBytes();
    const size_t planeBytes = static_cast<size_t>(height) * rowBytes;

    if (m_Para.at_MixedImageMode) {
        // The removal works on its own copy of the plane in the scratch plane.
        if (!RemoveThickParts(plane, scratch, m_Para.at_AreaFrameWidth)) return false;
        // The removal cannot tell an area cut by the window's edge from a line: a band along the
        // edges goes.
        const int band = std::max(m_Para.at_AreaFrameWidth / 2 + 1, 0);
        ClearWindowEdges(plane, width, height, rowBytes, 2 * halfWidth + 1, band);
    }
    std::memset(scratch, 0, planeBytes);

    if (m_Para.at_SmallDotSize >= 1 || m_Para.at_SmallHoleSize > 0) {
        if (!PrepareSmallDotEraser()) return false;
        BITMAP view;
        GetWorkPlaneBitmap(&view);
        CImageReference reference;
        reference.SetBitmapRecord(&view, 0, 0, width - 1, height - 1, false);
        // No group of the window is larger than the window: a larger limit erases the same and
        // would only make the eraser's stacks larger.
        const int windowPixels = SaturateToInt(int64_t{width} * height);
        if (m_Para.at_SmallDotSize >= 1 &&
            !m_pSmallDotEraser->EraseSmallDots(reference,
                                               std::min(m_Para.at_SmallDotSize, windowPixels))) {
            return false;
        }
        if (m_Para.at_SmallHoleSize > 0) {
            InvertBitmapBits(&view);
            const bool erased = m_pSmallDotEraser->EraseSmallDots(
                reference, std::min(m_Para.at_SmallHoleSize, windowPixels));
            InvertBitmapBits(&view);
            if (!erased) return false;
        }
    }

    if (!ThinWorkWindow()) return false;
    if (GetChainHead()->IsPointStop() && (!RemoveWorkWindowSpurs() || !ThinWorkWindow())) {
        return false;
    }
    m_WorkWindow = {x, y, halfWidth, halfHeight};
    return true;
}

bool CRasterEngine::ThinWorkWindow() {
    if (!m_pThinningFilter) {
        m_pThinningFilter = NewThinningFilter();
        if (!m_pThinningFilter) return false;
    }
    // Built once per engine: every window of its traces uses the same tables.
    if (!m_pThinningFilter->GetTables() && !m_pThinningFilter->BuildTables()) return false;
    const int limit =
        m_Para.at_ThinUnlimited
            ? INT_MAX
            : SaturateToInt(std::max<int64_t>(2 * int64_t{m_Para.at_MaxLineWidth}, 1));
    const ptrdiff_t stride = GetPlaneRowBytes();
    return ThinRasterLines(GetSavedPlane(), GetPlane(), stride, stride * GetPlaneHeight(),
                           m_pThinningFilter->GetTable(0), m_pThinningFilter->GetTable(1),
                           ThinResultIn::In, limit, true, nullptr, nullptr, kThinRepair);
}

// Clears the end pixel of every one-pixel whisker that sticks out of a junction, so that a stop
// point near a junction is met on the line itself.
bool CRasterEngine::RemoveWorkWindowSpurs() {
    if (!PrepareSpurFilter()) return false;
    BITMAP skeleton;
    GetWorkPlaneBitmap(&skeleton);
    BITMAP ends = skeleton;
    ends.bmBits = GetSavedPlane();
    const int width = GetPlaneWidth();
    const int height = GetPlaneHeight();
    if (!m_pEndPointFilter->AttachBitmaps(ends, skeleton, 0, 0, width - 1, height - 1) ||
        !m_pEndPointFilter->Run(0, 1)) {
        return false;
    }
    const RECT window = GetPlaneWindow();
    std::vector<CPoint> spurs;
    POINT neighbours[8];
    for (int py = 2; py < height - 2; ++py) {
        const BYTE* endRow = GetSavedPlane() + ptrdiff_t{py} * GetPlaneRowBytes();
        for (int px = 2; px <= width - 2; ++px) {
            if (!TestBit(endRow, px)) continue;
            const int x = window.left + px;
            const int y = window.top + py;
            if (GetNeighborWorkPixels(neighbours, x, y) != 1) continue;
            if (CountNeighborWorkPixels(neighbours[0].x, neighbours[0].y) > 2) {
                spurs.push_back({x, y});
            }
        }
    }
    for (const CPoint& spur : spurs) {
        ClearBit(GetPlane() + ptrdiff_t{spur.y - window.top} * GetPlaneRowBytes(),
                 spur.x - window.left);
    }
    return true;
}

bool CRasterEngine::PrepareSmallDotEraser() {
    if (m_pSmallDotEraser) return true;
    m_pSmallDotEraser = NewSmallDotEraser();
    return m_pSmallDotEraser != nullptr;
}

void CRasterEngine::FreeSmallDotEraser() {
    m_pSmallDotEraser.reset();
}

bool CRasterEngine::PrepareSpurFilter() {
    if (m_pEndPointFilter) return true;
    m_pEndPointFilter = NewEndPointFilter();
    return m_pEndPointFilter != nullptr;
}

}  // namespace qmtrace
