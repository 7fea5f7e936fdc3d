/*
 * Removes small connected components from a monochrome raster, or fills small holes by running the
 * same removal on inverted pixels. The raster command packs its arguments into one record for the
 * tile driver, whose callback builds a fresh eraser for each tile. The eraser derives its limits,
 * blanks the tile's edges and scans; points arrive in batches, and each batch is judged, then
 * emitted. Unless the direct option is set, kept components are redrawn into a second buffer that
 * replaces the tile. Erased ones go to an optional target raster.
 */
#include "rasterops/tiled/NoiseRemoval.h"

#include <algorithm>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bits/BitRow.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "rasterops/RasterProcessSession.h"
#include "rasterops/fill/FloodFillEngine.h"
#include "rasterops/tiled/TileProcessing.h"

namespace qmtrace {

namespace {

constexpr char kTextNoColor[] = "このコマンドは、カラーイメージには、対応していません。";
constexpr char kStepNoiseRemoval[] = "雑音除去";
constexpr char kStepHoleFilling[] = "穴埋め";

// The blank band along the tile bitmap's edges that the component scanner needs, and the tile
// border that leaves room for it.
constexpr int kFrameWidth = 5;
// Beyond the size limits, how much of the neighbourhood each tile sees.
constexpr int kMarginBeyondLimits = 24;
// The slack of the scanner's buffer above the erase threshold, and of the threshold above the
// limits.
constexpr int kBufferSlack = 16;
constexpr int kThresholdSlack = 8;

// Edges are inclusive, so a box that touches the edge of the outer rectangle still counts as
// inside.
bool RectContains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

}  // namespace

// The scanner's and the eraser's flags share one option word; command bits not listed here are
// dropped.
UINT GetEraserOptions(int commandOptions) {
    UINT options = 0;
    if (commandOptions & kNoiseFourConnected) options |= CComponentScanner::kFourConnected;
    if (commandOptions & kNoiseEightConnected) options |= CComponentScanner::kEightConnected;
    if (commandOptions & kNoiseMayCrossBorder) options |= kEraserMayCrossBorder;
    if (commandOptions & kNoiseClearErased) options |= kEraserClearErased;
    if (commandOptions & kNoiseDirect) options |= kEraserDirect;
    if (commandOptions & kNoiseOrientationFree) options |= kEraserOrientationFree;
    return options;
}

// ---------------------------------------------------------------------------------------------
// The eraser

CSmallComponentEraser::~CSmallComponentEraser() = default;

const char* CSmallComponentEraser::GetOperationName() {
    return invert ? kStepHoleFilling : kStepNoiseRemoval;
}

bool CSmallComponentEraser::Prepare() {
    m_mayCrossBorder = (GetOptions() & kEraserMayCrossBorder) != 0;
    m_direct = (GetOptions() & kEraserDirect) != 0;
    // A negative limit makes nothing small; it must not shrink the scanner's buffer.
    int64_t threshold = useCountLimit ? std::max(countLimit, 0) : 0;
    if (useSizeLimit) {
        threshold =
            std::max(threshold, int64_t{std::max(widthLimit, 0)} * std::max(heightLimit, 0));
    }
    // The threshold bounds the pixel count of anything erasable, since a component within the size
    // limits cannot hold more pixels than their product. With countLimit 10 and a size limit of 6
    // by 4 it is max(10, 24) + 8 = 32, and the scanner's buffer gets 48.
    m_eraseThreshold = threshold + kThresholdSlack;
    SetBufferCapacity(SaturateToInt(m_eraseThreshold + kBufferSlack));
    return CComponentScanner::Prepare();
}

void CSmallComponentEraser::FreeBuffers() {
    m_keepRows.Free();
    m_keepRowCount = 0;
    m_keep.Free();
    CComponentScanner::FreeBuffers();
}

// Orientation-free compares the long side with the long limit and the short with the short. With
// limits of 10 by 3, a 2 by 9 component fits that way but fails the plain test, since 9 > 3.
bool CSmallComponentEraser::FitsSizeLimits(int width, int height) const {
    if (GetOptions() & kEraserOrientationFree) {
        return std::max(width, height) <= std::max(widthLimit, heightLimit) &&
               std::min(width, height) <= std::min(widthLimit, heightLimit);
    }
    return width <= widthLimit && height <= heightLimit;
}

// True keeps the component.
bool CSmallComponentEraser::Judge(int count, const RECT& box) const {
    // Past the threshold neither limit can hold, so an early batch of a large component is kept
    // even while its box is still small.
    if (count > m_eraseThreshold) return true;
    const int width = box.right - box.left + 1;
    const int height = box.bottom - box.top + 1;
    // Meeting either limit is enough: with countLimit 10 and a size limit of 6 by 4, 20 pixels in
    // a 5 by 4 box make a candidate.
    const bool candidate =
        (useCountLimit && count <= countLimit) || (useSizeLimit && FitsSizeLimits(width, height));
    if (!candidate) return true;
    if (m_mayCrossBorder) return false;
    const RECT inRaster = {box.left + offsetX, box.top + offsetY, box.right + offsetX,
                           box.bottom + offsetY};
    // The box is in tile coordinates and work in raster coordinates, hence the offset above. A
    // small component that sticks out of the work rectangle is kept.
    return !RectContains(work, inRaster);
}

bool CSmallComponentEraser::OnComponentPoints(std::span<const POINT> points, bool /*final*/) {
    // A batch before the last belongs to a component larger than the threshold, so judging
    // every batch by the count so far gives the component one verdict.
    return EmitComponent(points, Judge(GetPixelCount(), GetComponentBox()));
}

bool CSmallComponentEraser::EmitComponent(std::span<const POINT> /*points*/, bool /*keep*/) {
    return true;
}

// The buffer starts at zero, so a component disappears from the result simply by not being drawn.
// The row table gets at least one entry even for a bitmap without rows.
bool CSmallComponentEraser::AllocKeepBuffer(const BITMAP& bitmap) {
    const int rows = bitmap.bmHeight;
    const int64_t rowBytes = bitmap.bmWidthBytes;
    if (!m_keep.Alloc(rows * rowBytes, Fill::Zero) || !m_keepRows.Alloc(std::max(rows, 1))) {
        return false;
    }
    for (int y = 0; y < rows; ++y) m_keepRows[y] = m_keep.GetData() + y * rowBytes;
    m_keepRowCount = rows;
    return true;
}

bool CSmallComponentEraser::ProcessTile() {
    // The scanner took the tile bitmap's geometry when it was prepared.
    BITMAP bitmap = {0, m_width, m_height, m_rowBytes, 1, 1, m_pixels};
    if (!m_direct && !AllocKeepBuffer(bitmap)) return false;
    // Holes become set pixels and so are scanned as components. This must come before the band is
    // cleared, or the blank band would turn into set pixels.
    if (invert) InvertBitmapBits(&bitmap);
    BYTE* bits = static_cast<BYTE*>(bitmap.bmBits);
    const int right = bitmap.bmWidth - 1;
    const int bottom = bitmap.bmHeight - 1;
    // The rectangles are inclusive, so 0 to 4 makes five rows or columns. The min and max calls
    // keep them inside a bitmap smaller than the band.
    const int band = kFrameWidth - 1;
    ClearBitRect(0, 0, right, std::min(band, bottom), bitmap.bmWidthBytes, bits);
    ClearBitRect(0, std::max(bottom - band, 0), right, bottom, bitmap.bmWidthBytes, bits);
    ClearBitRect(0, 0, std::min(band, right), bottom, bitmap.bmWidthBytes, bits);
    ClearBitRect(std::max(right - band, 0), 0, right, bottom, bitmap.bmWidthBytes, bits);
    if (!ScanWindow()) return false;
    if (m_direct) return true;
    BITMAP kept = bitmap;
    kept.bmBits = m_keep.GetData();
    // Here the kept components are the holes left open, drawn as ones. Inverting back makes them
    // zeros again, while filled holes come out set like their surroundings.
    if (invert) InvertBitmapBits(&kept);
    std::copy_n(m_keep.GetData(), m_keep.GetCount(), bits);
    return true;
}

// ---------------------------------------------------------------------------------------------
// The eraser of the raster command

bool CTileComponentEraser::Prepare() {
    m_clearErased = (GetOptions() & kEraserClearErased) != 0;
    return CSmallComponentEraser::Prepare();
}

void CTileComponentEraser::DrawKept(std::span<const POINT> points) {
    for (size_t i = 0; i < points.size(); ++i) {
        // A mark and the two corner points after it are one block; i += 2 and the loop's own step
        // consume all three. A block with from.x 16 sets byte 2 of each row, columns 16 to 23.
        if (points[i].x == kPaintBlockMark && i + 2 < points.size()) {
            // A block covers whole bytes: the byte of its first column in each of its rows.
            const POINT from = points[i + 1];
            const POINT to = points[i + 2];
            for (int y = from.y; y <= to.y; ++y) KeepRow(y)[from.x >> 3] = 0xFF;
            i += 2;
            continue;
        }
        SetBit(KeepRow(points[i].y), points[i].x);
    }
}

bool CTileComponentEraser::WriteErased(std::span<const POINT> points, int totalX, int totalY) {
    // The value follows the option alone, not the inversion: 0 clears the erased pixels in the
    // target, 1 sets them, which fills a hole or marks removed noise.
    const int value = m_clearErased ? 0 : 1;
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].x == kPaintBlockMark && i + 2 < points.size()) {
            const POINT from = points[i + 1];
            const POINT to = points[i + 2];
            if (!target->FillRect(from.x + totalX, from.y + totalY, to.x + totalX, to.y + totalY,
                                  value, false)) {
                return false;
            }
            i += 2;
            continue;
        }
        if (!target->SetPixel(points[i].x + totalX, points[i].y + totalY, value, false)) {
            return false;
        }
    }
    return true;
}

bool CTileComponentEraser::EmitComponent(std::span<const POINT> points, bool keep) {
    const int totalX = offsetX + targetOffsetX;
    const int totalY = offsetY + targetOffsetY;
    // The observer is called for each batch, with 0 before anything is written and with 1
    // afterwards. Returning false fails the scan. Clearing proceed in the first call skips the
    // drawing and the second call, and the scan goes on; a kept batch skipped this way is absent
    // from the redrawn tile. In the second call proceed is not read.
    if (observer) {
        bool proceed = true;
        if (!observer->OnComponent(0, points, keep, totalX, totalY, &proceed)) return false;
        if (!proceed) return true;
    }
    if (keep && HasKeepBuffer()) DrawKept(points);
    if (!keep && target && !WriteErased(points, totalX, totalY)) return false;
    if (!observer) return true;
    bool proceed = true;
    return observer->OnComponent(1, points, keep, totalX, totalY, &proceed);
}

// ---------------------------------------------------------------------------------------------
// The raster command

namespace {

// One record serves all tiles through the driver's userData pointer. It lives on the command's
// stack, so it must not be used after the command returns.
struct NoiseSettings {
    RECT work;
    CCompressRasterMono* target;
    int targetOffsetX;
    int targetOffsetY;
    bool useCountLimit;
    int countLimit;
    bool useSizeLimit;
    int widthLimit;
    int heightLimit;
    bool fillHoles;
    int options;
    CComponentObserver* observer;
};

bool EraseInTile(CCompressRasterMono* raster, const RASTER_TILE_INFO& tile, void* userData) {
    const NoiseSettings& settings = *static_cast<const NoiseSettings*>(userData);
    bool created = false;
    // The target is opened anew for each tile. There is no early return after this, so each
    // successful BeginEdit is matched by one EndEditCommit or EndEdit, which gets the created flag
    // back.
    if (settings.target && !settings.target->BeginEdit(&created)) return false;

    CTileComponentEraser eraser;
    eraser.SetOptions(GetEraserOptions(settings.options));
    eraser.SetBitmap(tile.bitmap);
    eraser.SetWindow(tile.inBitmap);
    eraser.invert = settings.fillHoles;
    eraser.offsetX = tile.nOffsetX;
    eraser.offsetY = tile.nOffsetY;
    eraser.work = settings.work;
    eraser.useCountLimit = settings.useCountLimit;
    eraser.countLimit = settings.countLimit;
    eraser.useSizeLimit = settings.useSizeLimit;
    eraser.widthLimit = settings.widthLimit;
    eraser.heightLimit = settings.heightLimit;
    eraser.target = settings.target;
    eraser.targetOffsetX = settings.targetOffsetX;
    eraser.targetOffsetY = settings.targetOffsetY;
    eraser.observer = settings.observer;
    CRasterProgressSubRange progress;
    progress.SetRaster(raster);
    progress.Setup(tile.nTileIndex, tile.nTileCount, tile.progress);
    eraser.SetProgress(&progress);

    // Prepare reads the options and limits, so they must be set by now. The buffers are freed
    // whether or not the tile succeeded.
    const bool ok = eraser.Prepare() && eraser.ProcessTile();
    eraser.FreeBuffers();
    if (!settings.target) return ok;
    if (ok) return settings.target->EndEditCommit(created, true);
    settings.target->EndEdit(created, false);
    return false;
}

}  // namespace

bool CCompressRasterMono::RemoveNoiseOrFillHoles(int x1, int y1, int x2, int y2,
                                                 CCompressRasterMono* target, int targetOffsetX,
                                                 int targetOffsetY, bool useCountLimit,
                                                 int countLimit, bool useSizeLimit, int widthLimit,
                                                 int heightLimit, bool fillHoles, int options,
                                                 int tileWidth, int tileHeight,
                                                 CComponentObserver* observer) {
    if (HasBitmap()) return ReportError(kTextNoColor);
    CRasterProcessSession session(this, kProcessNone, kDefaultStepName);
    if (fillHoles) {
        session.SetKind(kProcessHoleFilling, kStepHoleFilling);
    } else {
        session.SetKind(kProcessNoiseRemoval, kStepNoiseRemoval);
    }
    if (!session.Start()) return false;
    RASTER_PROGRESS_PARA progress;
    InitRasterProgressPara(progress);

    // The corners must be in order: a work rectangle with left > right contains no box, so every
    // candidate would be kept unless crossing the border is allowed.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    // A connected component of n pixels spans at most n columns or rows, so the count limit serves
    // as the margin in both directions.
    int marginX = useCountLimit ? countLimit : 0;
    int marginY = marginX;
    if (useSizeLimit) {
        // Without orientation a long line across a tile edge would look small from either
        // side, so both margins must cover the longer limit.
        const bool orientationFree = (options & kNoiseOrientationFree) != 0;
        const int longer = std::max(widthLimit, heightLimit);
        marginX = std::max(marginX, orientationFree ? longer : widthLimit);
        marginY = std::max(marginY, orientationFree ? longer : heightLimit);
    }
    NoiseSettings settings = {.work = {x1, y1, x2, y2},
                              .target = target,
                              .targetOffsetX = targetOffsetX,
                              .targetOffsetY = targetOffsetY,
                              .useCountLimit = useCountLimit,
                              .countLimit = countLimit,
                              .useSizeLimit = useSizeLimit,
                              .widthLimit = widthLimit,
                              .heightLimit = heightLimit,
                              .fillHoles = fillHoles,
                              .options = options,
                              .observer = observer};
    // A size limit of 10 by 3 alone gives margins of 34 and 27, or 34 and 34 when
    // orientation-free. Adding in 64 bits lets a limit near INT_MAX saturate instead of
    // overflowing.
    const int tileMarginX = SaturateToInt(int64_t{marginX} + kMarginBeyondLimits);
    const int tileMarginY = SaturateToInt(int64_t{marginY} + kMarginBeyondLimits);
    return ProcessInTiles(EraseInTile, 0, x1, y1, x2, y2, tileWidth, tileMarginX, kFrameWidth,
                          tileHeight, tileMarginY, kFrameWidth, (options & kNoiseDirect) != 0, true,
                          &progress, &settings);
}

}  // namespace qmtrace
