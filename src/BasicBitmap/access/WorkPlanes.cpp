// The work planes and work bitmaps of the raster access base: 1-bit windows of the image on
// which neighbourhood work runs without asking the image for every pixel.
#include <algorithm>
#include <cstring>

#include "BasicBitmap/access/RasterAccess.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bits/BitRow.h"
#include "foundation/ErrorRecord.h"
#include "foundation/geometry/PointList.h"

namespace qmtrace {

namespace {

// Shared by CreateWorkBitmap and CopyToWorkBitmap; the latter also reports it for a valid index
// whose bitmap has not been created.
constexpr char kTextWorkBitmapIndex[] =
    "ワークビットマップのインデックス値が、範囲を超えています。";
constexpr char kTextPlanesNotLaidOut[] = "programming error : work planes are not laid out";

// The neighbours row by row, for points whose three rows lie inside the plane.
constexpr POINT kRowOrder[8] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                {1, 0},   {-1, 1}, {0, 1},  {1, 1}};
// Clockwise from the upper left, for points at the plane's border.
constexpr POINT kClockwise[8] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                 {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};

}  // namespace

// Only reserves the block and sets no plane pointers; SetupWorkPlanes lays the planes out in it
// and replaces it if it is too small. A block already held is refused rather than replaced.
bool CRasterAccess::AllocWorkMemory(int bytes) {
    if (!m_workMemory.IsEmpty()) return ReportError("既に、メモリアロケーションされています。");
    if (!m_workMemory.Alloc(bytes)) return false;
    m_workMemorySize = bytes;
    return true;
}

// With the plane pointers null, LoadWorkPlane reports an error, while saving, restoring, setting
// pixels and collecting neighbours do nothing.
void CRasterAccess::FreeWorkMemory() {
    m_workMemory.Free();
    m_workMemorySize = 0;
    m_plane = m_savedPlane = nullptr;
    m_extraPlanes.fill(nullptr);
}

// Places current, saved and extra planes one after another. For width 100, height 50 and one extra
// plane, a row takes 13 bytes and a plane 54 rows (702 bytes), so 2106 bytes are needed; the
// planes start at offsets 26, 728 and 1430. The pixels are not cleared here: LoadWorkPlane does
// that for the current and saved planes.
bool CRasterAccess::SetupWorkPlanes(int width, int height, int extraPlanes) {
    const int extra = std::clamp(extraPlanes, 0, kMaxExtraPlanes);
    const int64_t rowBytes = (static_cast<int64_t>(std::max(width, 0)) + 7) / 8;
    const int64_t planeRows = static_cast<int64_t>(std::max(height, 0)) + 2 * kPlaneGuardRows;
    const int64_t needed = planeRows * (extra + 2) * rowBytes;
    // Too small a block is doubled until the layout fits; an empty one gets the size needed.
    while (m_workMemorySize < needed || m_workMemory.IsEmpty()) {
        // Computed before FreeWorkMemory sets the size to 0. A block of 1000 bytes grows to 2000
        // and then 4000 when 2106 are needed, and its old contents are lost.
        const int64_t size =
            m_workMemorySize > 0 ? m_workMemorySize * 2 : std::max<int64_t>(needed, 1);
        FreeWorkMemory();
        if (!m_workMemory.Alloc(size)) return false;
        m_workMemorySize = size;
    }
    m_planeWidth = width;
    m_planeHeight = height;
    m_planeRowBytes = static_cast<int32_t>(rowBytes);
    BYTE* memory = m_workMemory.GetData();
    const int64_t planeBytes = planeRows * rowBytes;
    // Points at row 0 and not at the start of the block, so rows -2 and -1 are addressable guard
    // rows.
    m_plane = memory + kPlaneGuardRows * rowBytes;
    m_savedPlane = m_plane + planeBytes;
    m_extraPlaneCount = extra;
    m_extraPlanes.fill(nullptr);
    for (int k = 0; k < extra; ++k) m_extraPlanes[k] = m_savedPlane + (k + 1) * planeBytes;
    return true;
}

// Starts at the upper guard rows of each plane and runs through the lower ones. Extra planes are
// left as they are, so a worker that needs them empty must clear them.
void CRasterAccess::ClearWorkPlanes() {
    const size_t bytes = static_cast<size_t>(m_planeHeight + 2 * kPlaneGuardRows) *
                         static_cast<size_t>(m_planeRowBytes);
    for (BYTE* plane : {m_plane, m_savedPlane}) {
        if (plane) std::memset(plane - kPlaneGuardRows * m_planeRowBytes, 0, bytes);
    }
}

// Corners are inclusive image coordinates. Loading also wipes the saved plane, so an earlier
// SaveWorkPlane does not survive it. The window is recorded only after the last row has been
// copied.
bool CRasterAccess::LoadWorkPlane(int x1, int y1, int x2, int y2) {
    if (!m_plane) return ReportError(kTextPlanesNotLaidOut);
    ClearWorkPlanes();
    // The plane holds no more than its own size of the window.
    const int lastX =
        static_cast<int>(std::min<int64_t>(x2, static_cast<int64_t>(x1) + m_planeWidth - 1));
    const int lastY =
        static_cast<int>(std::min<int64_t>(y2, static_cast<int64_t>(y1) + m_planeHeight - 1));
    // For these kinds, rows outside the clip rectangle are not requested and stay background from
    // the clearing above.
    const bool skipOutsideClip = m_kind == ImageKind::BitmapRecord || m_kind == ImageKind::Raster;
    // The counter is wide, so that a window that ends at the largest row ends the loop.
    for (int64_t y = y1; y <= lastY; ++y) {
        if (skipOutsideClip && (y < m_clipY1 || y > m_clipY2)) continue;
        BYTE* row = m_plane + (y - y1) * m_planeRowBytes;
        if (!CopyImageRow(row, static_cast<int>(y), x1, lastX, RowUse::WorkPlane)) return false;
    }
    m_window = {x1, y1, x2, y2};
    return true;
}

// Copies the image rows without the guard rows, which ClearWorkPlanes has zeroed in both planes.
void CRasterAccess::SaveWorkPlane() {
    if (!m_plane) return;
    std::memcpy(m_savedPlane, m_plane, static_cast<size_t>(m_planeHeight) * m_planeRowBytes);
}

void CRasterAccess::RestoreWorkPlane() {
    if (!m_plane) return;
    std::memcpy(m_plane, m_savedPlane, static_cast<size_t>(m_planeHeight) * m_planeRowBytes);
}

// Describes the current plane in place: the bits are shared, not copied, and must not be used
// after the work memory is freed or laid out again.
void CRasterAccess::GetWorkPlaneBitmap(BITMAP* out) const {
    *out = {0, m_planeWidth, m_planeHeight, m_planeRowBytes, 1, 1, m_plane};
}

// Takes image coordinates and converts them by the window's corner. The order of the results
// depends on the position: row by row inside the plane, clockwise at its border, so callers must
// not rely on one order.
int CRasterAccess::CollectPlaneNeighbors(const BYTE* plane, POINT out[8], int x, int y) const {
    if (!plane) return 0;
    const int px = x - m_window.left;
    const int py = y - m_window.top;
    const auto bitAt = [&](int cx, int cy) {
        return TestBit(plane + static_cast<int64_t>(cy) * m_planeRowBytes, cx);
    };
    int count = 0;
    // One test covers all eight neighbours, since a point at least one pixel from each edge cannot
    // step outside.
    if (px >= 1 && px <= m_planeWidth - 2 && py >= 1 && py <= m_planeHeight - 2) {
        for (const POINT& step : kRowOrder) {
            if (bitAt(px + step.x, py + step.y)) out[count++] = {x + step.x, y + step.y};
        }
        return count;
    }
    for (const POINT& step : kClockwise) {
        const int cx = px + step.x;
        const int cy = py + step.y;
        // Also serves points just outside the plane: at px = -1 only the steps to the right can
        // reach column 0.
        if (cx < 0 || cx >= m_planeWidth || cy < 0 || cy >= m_planeHeight) continue;
        if (bitAt(cx, cy)) out[count++] = {x + step.x, y + step.y};
    }
    return count;
}

int CRasterAccess::GetNeighborWorkPixels(POINT out[8], int x, int y) const {
    return CollectPlaneNeighbors(m_plane, out, x, y);
}

int CRasterAccess::GetNeighborSavedPixels(POINT out[8], int x, int y) const {
    return CollectPlaneNeighbors(m_savedPlane, out, x, y);
}

int CRasterAccess::CountNeighborWorkPixels(int x, int y) const {
    POINT neighbors[8];
    return GetNeighborWorkPixels(neighbors, x, y);
}

// Only sets bits, so repeated points do no harm. Points outside the plane are skipped, and without
// a plane the call succeeds with nothing done.
bool CRasterAccess::SetWorkPixels(const CPointList& points) {
    if (IsErrorPending()) return false;
    if (!m_plane) return true;
    for (const CPoint& point : points) {
        const int px = point.x - m_window.left;
        const int py = point.y - m_window.top;
        if (px < 0 || px >= m_planeWidth || py < 0 || py >= m_planeHeight) continue;
        SetBit(m_plane + static_cast<int64_t>(py) * m_planeRowBytes, px);
    }
    return true;
}

// ---- Work bitmaps -----------------------------------------------------------------------------

bool CRasterAccess::CreateWorkBitmap(int index, int width, int height, int marginX, int marginY,
                                     bool allowExisting) {
    if (index < 0 || index >= kWorkBitmapCount) return ReportError(kTextWorkBitmapIndex);
    CWorkBitmapSlot& slot = m_workBitmaps[index];
    // An existing bitmap keeps its size and margins, even when the caller asks for others.
    if (slot.bitmap) {
        return allowExisting || ReportError("ワークビットマップは、既に、構築されています。");
    }
    // Held locally until Create succeeds, so a failure leaves the slot empty and a later call can
    // try again.
    std::unique_ptr<CBitmapS> bitmap = NewBitmapS();
    if (!bitmap) return false;
    if (!bitmap->Create(width, height, 1, 1, kDefaultResolution, kDefaultResolution, true, false,
                        false)) {
        return false;
    }
    slot.bitmap = std::move(bitmap);
    slot.width = width;
    slot.height = height;
    slot.marginX = marginX;
    slot.marginY = marginY;
    // No pixel with non-negative coordinates lies in this inner rectangle, so the first test of
    // one loads the window.
    slot.window = {-1, -1, -1, -1};
    slot.inner = {-1, -1, -1, -1};
    return true;
}

// An index that is too large or has no bitmap leaves the selection unchanged. The returned value
// can be passed back to restore the earlier selection, -1 included.
int CRasterAccess::SelectWorkBitmap(int index) {
    const int previous = m_selectedWorkBitmap;
    if (index < 0) {
        m_selectedWorkBitmap = -1;
    } else if (index < kWorkBitmapCount && m_workBitmaps[index].bitmap) {
        m_selectedWorkBitmap = index;
    }
    return previous;
}

bool CRasterAccess::CopyToWorkBitmap(int index, int x, int y) {
    if (index < 0 || index >= kWorkBitmapCount || !m_workBitmaps[index].bitmap) {
        return ReportError(kTextWorkBitmapIndex);
    }
    CWorkBitmapSlot& slot = m_workBitmaps[index];
    CBitmapS& bitmap = *slot.bitmap;
    // Centres the window on the pixel: width 64 and x = 100 give columns 68 to 131, and a margin
    // of 4 makes the inner range 72 to 127.
    const int x1 = x - slot.width / 2;
    const int y1 = y - slot.height / 2;
    const int x2 = x1 + slot.width - 1;
    const int y2 = y1 + slot.height - 1;
    for (int row = 0; row < slot.height; ++row) {
        BYTE* bits = bitmap.GetMemoryRow(row);
        if (!bits) continue;
        // Removes the previous window's pixels, so that bits the copy does not write read as
        // background.
        std::memset(bits, 0, static_cast<size_t>(bitmap.GetRowBytes()));
        CopyImageRow(bits, y1 + row, x1, x2, RowUse::WorkBitmap);
    }
    // Both rectangles are set before PrepareWorkBitmap runs, so an override can read the new
    // geometry from the slot.
    slot.window = {x1, y1, x2, y2};
    slot.inner = {x1 + slot.marginX, y1 + slot.marginY, x2 - slot.marginX, y2 - slot.marginY};
    return PrepareWorkBitmap(index);
}

// Pixels within the inner rectangle are answered from the loaded window; stepping into the margin
// reloads it around the new pixel. The margins thus keep loaded pixels around each tested one for
// neighbourhood work.
bool CRasterAccess::TestWorkBitmapPixel(int index, int x, int y) {
    if (!IsInClip(x, y)) return false;
    CWorkBitmapSlot& slot = m_workBitmaps[index];
    if (!slot.bitmap) return false;
    if (!slot.Contains(x, y)) CopyToWorkBitmap(index, x, y);
    const int px = x - slot.window.left;
    const int py = y - slot.window.top;
    if (px < 0 || px >= slot.width || py < 0 || py >= slot.height) return false;
    const BYTE* row = slot.bitmap->GetMemoryRow(py);
    return row && TestBit(row, px);
}

}  // namespace qmtrace
