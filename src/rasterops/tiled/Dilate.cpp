// Dilation and erosion of a rectangle of a compressed raster, tile by tile.
#include <cstdlib>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/ErrorRecord.h"
#include "foundation/MemoryBlock.h"
#include "foundation/Numeric.h"
#include "rasterops/RasterProcessSession.h"
#include "rasterops/filters/Morphology.h"
#include "rasterops/tiled/TileProcessing.h"

namespace qmtrace {

namespace {

constexpr char kTextNoColor[] = "このコマンドは、カラーイメージには、対応していません。";
constexpr char kStepDilation[] = "膨張";

// Blank rows above and below each tile, enough for the steps' reach beyond the byte range.
constexpr int kBorderRows = 8;
constexpr int kMarginBeyondReach = 8;

// The pixel count and the work buffer of the steps, kept from tile to tile so that it is allocated
// and first touched once rather than for every tile.
struct DilateJob {
    int n = 0;
    CNewMemoryBlock<BYTE> work;
};

bool DilateTile(CCompressRasterMono* raster, const RASTER_TILE_INFO& tile, void* userData) {
    DilateJob& job = *static_cast<DilateJob*>(userData);
    const int n = job.n;
    const BITMAP& bitmap = *tile.bitmap;
    const ptrdiff_t stride = bitmap.bmWidthBytes;
    const int64_t size = static_cast<int64_t>(bitmap.bmHeight) * stride;
    // The steps never read what the work buffer held before, so a buffer from an earlier tile
    // will do as it is.
    CNewMemoryBlock<BYTE>& work = job.work;
    if (work.GetCount() < size && !work.Alloc(size, Fill::Zero)) return false;
    CRasterProgressSubRange progress;
    progress.SetRaster(raster);
    progress.Setup(tile.nTileIndex, tile.nTileCount, tile.progress);
    BYTE* image = static_cast<BYTE*>(bitmap.bmBits);
    const ptrdiff_t offset = kBorderRows * stride;
    return DilateErodeBuffer(work.GetData() + offset, image + offset, stride, size - 2 * offset, n,
                             &progress);
}

}  // namespace

bool CCompressRasterMono::Dilate(int x1, int y1, int x2, int y2, int n, int tileWidth,
                                 int tileHeight) {
    if (HasBitmap()) return ReportError(kTextNoColor);
    if (n == 0) return true;
    RASTER_PROGRESS_PARA progress;
    InitRasterProgressPara(progress);
    CRasterProcessSession session(this, kProcessDilation, kStepDilation);
    if (!session.Start()) return false;
    // Each step reaches one pixel further; the margin covers |n| / 2 + 1 pixels with room.
    const int margin = SaturateToInt(std::abs(int64_t{n}) / 2 + kMarginBeyondReach);
    DilateJob job;
    job.n = n;
    return ProcessInTiles(DilateTile, 0, x1, y1, x2, y2, tileWidth, margin, margin, tileHeight,
                          margin, kBorderRows, false, false, &progress, &job);
}

}  // namespace qmtrace
