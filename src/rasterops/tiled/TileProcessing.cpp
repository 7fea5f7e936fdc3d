#include "rasterops/tiled/TileProcessing.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/RasterRectSource.h"
#include "foundation/ArrayEx.h"
#include "foundation/ErrorRecord.h"
#include "foundation/ErrorTexts.h"
#include "foundation/task/MultiTask.h"

namespace qmtrace {

namespace {

// Where the tile results go: the raster itself, or an intermediate raster of the work
// rectangle, so that every tile reads its neighbours' unchanged pixels.
struct TileTarget {
    CCompressRasterMono* raster = nullptr;
    int offsetX = 0;
    int offsetY = 0;
};

struct TileSettings {
    TileCallback callback;
    RECT work;
    int tileWidth, marginX, borderX, tileHeight, marginY, borderY;
    bool callbackWritesRaster;
    const RASTER_PROGRESS_PARA* progress;
    void* userData;
};

// A plain copy of a rectangle of `source` to (x, y) of `target`. The tiled commands work on
// monochrome rasters only, so the copy goes straight to the row copier.
bool CopyRect(CCompressRasterMono& target, int x, int y, CCompressRasterMono& source, RECT rect) {
    CRasterRectSource request(rect.left, rect.top, rect.right, rect.bottom);
    return target.CopyRowsTransformed(&request, x, y, 0, &source);
}

// Copies the tile with its margin into a bordered temporary raster, runs the callback on its
// rows and copies the tile's own rectangle to the target.
bool ProcessTile(CCompressRasterMono* raster, const TileSettings& settings, int index, int count,
                 RECT tile, const TileTarget& target) {
    RASTER_PROGRESS_PARA progress;
    if (settings.progress) {
        progress = *settings.progress;
    } else {
        DisableRasterProgress(progress);
    }
    NarrowRasterProgress(progress, 1);

    const int right = raster->GetWidth() - 1;
    const int bottom = raster->GetHeight() - 1;
    // In 64 bits: a margin may be as large as the limits it comes from.
    const auto grow = [](int from, int64_t by, int64_t lo, int64_t hi) {
        return static_cast<int>(std::clamp(int64_t{from} + by, lo, hi));
    };
    const RECT extended = {grow(tile.left, -int64_t{settings.marginX}, 0, tile.left),
                           grow(tile.top, -int64_t{settings.marginY}, 0, tile.top),
                           grow(tile.right, settings.marginX, tile.right, right),
                           grow(tile.bottom, settings.marginY, tile.bottom, bottom)};
    const int extendedWidth = extended.right - extended.left + 1;
    const int extendedHeight = extended.bottom - extended.top + 1;

    CCompressRasterMono temporary;
    if (!temporary.Create(extendedWidth + 2 * settings.borderX,
                          extendedHeight + 2 * settings.borderY) ||
        !CopyRect(temporary, settings.borderX, settings.borderY, *raster, extended)) {
        return false;
    }

    const int tileX = settings.borderX + (tile.left - extended.left);
    const int tileY = settings.borderY + (tile.top - extended.top);
    const int width = tile.right - tile.left + 1;
    const int height = tile.bottom - tile.top + 1;

    if (!temporary.Open(0, -1, -1)) return false;
    int slot = -1;
    if (!temporary.BorrowRows(&slot, 0, temporary.GetHeight() - 1, false)) {
        return temporary.CloseOnError(false);
    }
    CBitmapS* bitmap = temporary.GetBorrowedBitmap(slot);
    BITMAP record = bitmap->GetBitmapRecord();
    // The callbacks address the rows from the first one on; rows that could only be had one by
    // one will not do.
    if (!record.bmBits) {
        ReportError(kTextOutOfMemory);
        temporary.ReleaseBorrowedRows(false);
        return temporary.CloseOnError(false);
    }

    RASTER_TILE_INFO info;
    info.nTileIndex = index;
    info.nTileCount = count;
    info.tile = tile;
    info.work = settings.work;
    info.nTileWidth = settings.tileWidth;
    info.nMarginX = settings.marginX;
    info.nBorderX = settings.borderX;
    info.nTileHeight = settings.tileHeight;
    info.nMarginY = settings.marginY;
    info.nBorderY = settings.borderY;
    info.extended = extended;
    info.inBitmap = {tileX, tileY, tileX + width - 1, tileY + height - 1};
    info.nOffsetX = tile.left - tileX;
    info.nOffsetY = tile.top - tileY;
    info.bitmap = &record;
    info.progress = &progress;

    // Every caller passes a callback offset of 0, so the callback gets the raster itself.
    if (!settings.callback(raster, info, settings.userData)) {
        temporary.ReleaseBorrowedRows(false);
        return temporary.CloseOnError(false);
    }
    if (settings.callbackWritesRaster) {
        temporary.ReleaseBorrowedRows(false);
        return temporary.Close(true, false);
    }
    if (!temporary.ReturnRows(false, false)) return temporary.CloseOnError(false);
    if (!temporary.Close(true, false)) return false;
    return CopyRect(*target.raster, tile.left + target.offsetX, tile.top + target.offsetY,
                    temporary, {tileX, tileY, tileX + width - 1, tileY + height - 1});
}

}  // namespace

bool CCompressRasterMono::ProcessInTiles(TileCallback callback, int /*callbackOffset*/, int x1,
                                         int y1, int x2, int y2, int tileWidth, int marginX,
                                         int borderX, int tileHeight, int marginY, int borderY,
                                         bool callbackWritesRaster, bool copyDirect,
                                         RASTER_PROGRESS_PARA* progress, void* userData) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const bool report = progress && progress->bReport;
    if (report && !ReportProgress(progress->nStartPercent)) return false;

    CBandSplitter columns;
    CBandSplitter rows;
    if (!columns.Divide(tileWidth, x1, x2, false) || !rows.Divide(tileHeight, y1, y2, true)) {
        return false;
    }
    const int tileCount = columns.GetBandCount() * rows.GetBandCount();

    TileTarget target = {this, 0, 0};
    std::unique_ptr<CCompressRasterMono> intermediate;
    if (!copyDirect && !callbackWritesRaster && tileCount > 1) {
        intermediate = NewObject<CCompressRasterMono>();
        if (!intermediate || !intermediate->Create(x2 - x1 + 1, y2 - y1 + 1)) return false;
        target = {intermediate.get(), -x1, -y1};
    }

    const TileSettings settings = {.callback = callback,
                                   .work = {x1, y1, x2, y2},
                                   .tileWidth = tileWidth,
                                   .marginX = marginX,
                                   .borderX = borderX,
                                   .tileHeight = tileHeight,
                                   .marginY = marginY,
                                   .borderY = borderY,
                                   .callbackWritesRaster = callbackWritesRaster,
                                   .progress = progress,
                                   .userData = userData};
    for (int row = 0; row < rows.GetBandCount(); ++row) {
        for (int column = 0; column < columns.GetBandCount(); ++column) {
            RECT tile;
            columns.GetBand(column, tile.left, tile.right);
            rows.GetBand(row, tile.top, tile.bottom);
            const int index = row * columns.GetBandCount() + column;
            if (!ProcessTile(this, settings, index, tileCount, tile, target)) return false;
        }
    }
    if (intermediate && !CopyRect(*this, x1, y1, *intermediate, {0, 0, x2 - x1, y2 - y1})) {
        return false;
    }
    if (progress && progress->bCheckCancel && OnProcessCheckCancel()) return ReportCancel();
    if (report && !ReportProgress(progress->nEndPercent)) return false;
    return true;
}

}  // namespace qmtrace
