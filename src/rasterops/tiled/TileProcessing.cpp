#include "rasterops/tiled/TileProcessing.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/mono/RasterRectSource.h"
#include "foundation/ArrayEx.h"
#include "foundation/ErrorRecord.h"
#include "foundation/ErrorTexts.h"
#include "foundation/task/MultiTask.h"

namespace qmtrace {

namespace {

// The rows of the raster that the tiles of one row of tiles read, expanded once for all of them:
// cutting each tile out of the compressed rows would decode every row once for each tile.
class CBandSource {
public:
    bool Load(CCompressRasterMono& raster, int top, int bottom) {
        m_top = top;
        m_rowBytes = static_cast<int>((int64_t{raster.GetWidth()} + 7) / 8);
        const int rows = bottom - top + 1;
        if (!Guarded([&] {
                m_bits.assign(static_cast<size_t>(m_rowBytes) * static_cast<size_t>(rows) + 8, 0);
                return true;
            })) {
            return false;
        }
        BITMAP bitmap{0, raster.GetWidth(), rows, m_rowBytes, 1, 1, m_bits.data()};
        return raster.CopyToBitmapBits(&bitmap, false, true, -1, -1, -1, -1, 0, top,
                                       raster.GetWidth() - 1, bottom, kCopyPaletteIndices, 0,
                                       nullptr);
    }

    int RowBytes() const { return m_rowBytes; }

    const BYTE* Row(int y) const {
        return m_bits.data() + static_cast<ptrdiff_t>(y - m_top) * m_rowBytes;
    }

    // A tile's result, for the tiles after it to read.
    void Put(const BITMAP& bitmap, const RECT& inBitmap, const RECT& tile) {
        const auto* result = static_cast<const BYTE*>(bitmap.bmBits);
        for (int y = inBitmap.top; y <= inBitmap.bottom; ++y) {
            BYTE* row = m_bits.data() +
                        static_cast<ptrdiff_t>(tile.top + (y - inBitmap.top) - m_top) * m_rowBytes;
            CopyBits(tile.left, row, inBitmap.left, inBitmap.right,
                     result + static_cast<ptrdiff_t>(y) * bitmap.bmWidthBytes, false);
        }
    }

private:
    std::vector<BYTE> m_bits;
    int m_rowBytes = 0;
    int m_top = 0;
};

// The results of one row of tiles as bits, gathered before they go back in one pass: writing each
// tile's rows into rows that span the whole width would cost that width for every tile of a row.
struct TileBand {
    std::vector<BYTE> bits;
    int rowBytes = 0;
    int width = 0;
    int rows = 0;
    int left = 0;  // the first column and row of the band in the raster
    int top = 0;

    // Without `gather` the results stay in the expanded rows, and the band needs no bits.
    bool Start(int x1, int x2, int y1, int y2, int compressionMethod, bool gather) {
        method = compressionMethod;
        left = x1;
        top = y1;
        width = x2 - x1 + 1;
        rows = y2 - y1 + 1;
        rowBytes = (width + 7) / 8;
        if (!gather) return true;
        return Guarded([&] {
            bits.assign(static_cast<size_t>(rowBytes) * static_cast<size_t>(rows) + 1, 0);
            return true;
        });
    }

    // The band's rectangle of the expanded rows, which hold the results of its tiles: it is
    // compressed from them, with no copy of its own.
    bool TakeRows(const CBandSource& source) {
        return Compress(source.Row(top), source.RowBytes(), left);
    }

    // The tile's own rectangle of the callback's bitmap.
    void Take(const BITMAP& bitmap, const RECT& inBitmap, const RECT& tile) {
        const auto* source = static_cast<const BYTE*>(bitmap.bmBits);
        for (int y = inBitmap.top; y <= inBitmap.bottom; ++y) {
            const int row = tile.top + (y - inBitmap.top) - top;
            CopyBits(tile.left - left, bits.data() + static_cast<ptrdiff_t>(row) * rowBytes,
                     inBitmap.left, inBitmap.right,
                     source + static_cast<ptrdiff_t>(y) * bitmap.bmWidthBytes, false);
        }
    }

    // Compresses the band and lets its bits go: a band that must wait for the others before it
    // may be written then holds about what the raster itself would.
    bool Compress() { return Compress(bits.data(), rowBytes, 0); }

    // Compresses the band from `rows` rows of `stride` bytes whose column `x` is the band's first.
    bool Compress(const BYTE* from, int stride, int x) {
        if (compressed) return true;
        compressed = NewObject<CCompressRasterMono>();
        if (compressed) compressed->SetCompressionMethod(method);
        if (!compressed || !compressed->CompressFromBits(x + width, rows, stride, from, false,
                                                         false, x, 0, x + width - 1, rows - 1)) {
            compressed.reset();
            return false;
        }
        std::vector<BYTE>().swap(bits);
        return true;
    }

    // Writes the band into its rows of the raster.
    bool WriteTo(CCompressRasterMono& raster) {
        if (!Compress()) return false;
        // A band as wide as the raster, compressed as the raster compresses, hands over its row
        // codes as they are: a copy through pixels would expand each row only to compress the
        // same bits again. A raster whose rows are held expanded takes them through pixels.
        if (left == 0 && width == raster.GetWidth() && !raster.GetRowTableRow(top)) {
            return raster.CopyRows(top, compressed.get(), 0, rows - 1);
        }
        CRasterRectSource request(0, 0, width - 1, rows - 1);
        return raster.CopyRowsTransformed(&request, left, top, 0, compressed.get());
    }

    std::unique_ptr<CCompressRasterMono> compressed;
    int method = 0;  // the raster's compression method, for the band's rows
};

// The bitmap handed to the tile callbacks, kept from tile to tile while its size stays: a new one
// for every tile would cost its allocation and the first touch of every page each time.
class CTileBitmap {
public:
    BITMAP* Prepare(int width, int height, int dpiX, int dpiY) {
        if (!m_bitmap || width != m_width || height != m_height) {
            m_bitmap.reset();
            m_bitmap = Guarded([] { return NewBitmapS(); });
            if (!m_bitmap ||
                !m_bitmap->Create(width, height, 1, 1, dpiX, dpiY, true, false, true)) {
                m_bitmap.reset();
                return nullptr;
            }
            m_width = width;
            m_height = height;
        }
        m_record = m_bitmap->GetBitmapRecord();
        return &m_record;
    }

    BYTE* Row(int y) { return m_bitmap->GetRowAddress(y); }

private:
    std::unique_ptr<CBitmapS> m_bitmap;
    BITMAP m_record = {};
    int m_width = -1;
    int m_height = -1;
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

// The tile's copy of the caller's progress range, narrowed by 1 at both ends.
RASTER_PROGRESS_PARA TileProgress(const TileSettings& settings) {
    RASTER_PROGRESS_PARA progress;
    if (settings.progress) {
        progress = *settings.progress;
    } else {
        DisableRasterProgress(progress);
    }
    NarrowRasterProgress(progress, 1);
    return progress;
}

// The tile grown by the margins and cut at the raster's edges; in 64 bits, since a margin may
// be as large as the limits it comes from.
RECT ExtendedRect(const CCompressRasterMono& raster, const RECT& tile,
                  const TileSettings& settings) {
    const auto grow = [](int from, int64_t by, int64_t lo, int64_t hi) {
        return static_cast<int>(std::clamp(int64_t{from} + by, lo, hi));
    };
    return {grow(tile.left, -int64_t{settings.marginX}, 0, tile.left),
            grow(tile.top, -int64_t{settings.marginY}, 0, tile.top),
            grow(tile.right, settings.marginX, tile.right, raster.GetWidth() - 1),
            grow(tile.bottom, settings.marginY, tile.bottom, raster.GetHeight() - 1)};
}

RASTER_TILE_INFO DescribeTile(const TileSettings& settings, int index, int count, const RECT& tile,
                              const RECT& extended) {
    const int tileX = settings.borderX + (tile.left - extended.left);
    const int tileY = settings.borderY + (tile.top - extended.top);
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
    info.inBitmap = {tileX, tileY, tileX + (tile.right - tile.left),
                     tileY + (tile.bottom - tile.top)};
    info.nOffsetX = tile.left - tileX;
    info.nOffsetY = tile.top - tileY;
    return info;
}

// Runs the callback on the rows of the open temporary raster, borrowed into one bitmap, and
// writes them back unless the callback wrote the raster itself. Closes the temporary raster.
bool RunCallbackOnRows(CCompressRasterMono* raster, CCompressRasterMono& temporary,
                       RASTER_TILE_INFO& info, const TileSettings& settings) {
    int slot = -1;
    if (!temporary.BorrowRows(&slot, 0, temporary.GetHeight() - 1, false)) {
        return temporary.CloseOnError(false);
    }
    BITMAP record = temporary.GetBorrowedBitmap(slot)->GetBitmapRecord();
    // The callbacks address the rows from the first one on; rows that could only be had one by
    // one will not do.
    const bool contiguous = record.bmBits != nullptr;
    if (!contiguous) ReportError(kTextOutOfMemory);
    info.bitmap = &record;
    // Every caller passes a callback offset of 0, so the callback gets the raster itself.
    if (!contiguous || !settings.callback(raster, info, settings.userData)) {
        temporary.ReleaseBorrowedRows(false);
        return temporary.CloseOnError(false);
    }
    if (settings.callbackWritesRaster) {
        temporary.ReleaseBorrowedRows(false);
        return temporary.Close(true, false);
    }
    if (!temporary.ReturnRows(false, false)) return temporary.CloseOnError(false);
    return temporary.Close(true, false);
}

// Copies the tile with its margin into a bordered temporary raster, runs the callback on its
// rows and copies the tile's own rectangle to the target.
bool ProcessTile(CCompressRasterMono* raster, const TileSettings& settings, int index, int count,
                 const RECT& tile) {
    RASTER_PROGRESS_PARA progress = TileProgress(settings);
    const RECT extended = ExtendedRect(*raster, tile, settings);
    CCompressRasterMono temporary;
    if (!temporary.Create(extended.right - extended.left + 1 + 2 * settings.borderX,
                          extended.bottom - extended.top + 1 + 2 * settings.borderY) ||
        !CopyRect(temporary, settings.borderX, settings.borderY, *raster, extended) ||
        !temporary.Open(0, -1, -1)) {
        return false;
    }
    RASTER_TILE_INFO info = DescribeTile(settings, index, count, tile, extended);
    info.progress = &progress;
    if (!RunCallbackOnRows(raster, temporary, info, settings)) return false;
    if (settings.callbackWritesRaster) return true;
    return CopyRect(*raster, tile.left, tile.top, temporary, info.inBitmap);
}

// One tile of a row of tiles: its extended rectangle, taken from the expanded rows, goes into a
// bordered 1-bit bitmap for the callback, and the tile's own rectangle of the result into the
// band of results.
bool ProcessGatheredTile(CCompressRasterMono* raster, const TileSettings& settings, int index,
                         int count, const RECT& tile, CBandSource& source, bool direct,
                         TileBand& band, CTileBitmap& tileBitmap, int dpiX, int dpiY) {
    RASTER_PROGRESS_PARA progress = TileProgress(settings);
    const RECT extended = ExtendedRect(*raster, tile, settings);
    BITMAP* bitmap =
        tileBitmap.Prepare(extended.right - extended.left + 1 + 2 * settings.borderX,
                           extended.bottom - extended.top + 1 + 2 * settings.borderY, dpiX, dpiY);
    if (!bitmap) return false;
    BITMAP& record = *bitmap;
    // The callbacks address the rows from the first one on; rows that could only be had one by
    // one will not do.
    if (!record.bmBits) return ReportError(kTextOutOfMemory);
    const size_t rowBytes = static_cast<size_t>(record.bmWidth + 7) / 8;
    for (int y = 0; y < record.bmHeight; ++y) std::memset(tileBitmap.Row(y), 0, rowBytes);
    for (int y = extended.top; y <= extended.bottom; ++y) {
        CopyBits(settings.borderX, tileBitmap.Row(settings.borderY + (y - extended.top)),
                 extended.left, extended.right, source.Row(y), false);
    }
    RASTER_TILE_INFO info = DescribeTile(settings, index, count, tile, extended);
    info.progress = &progress;
    info.bitmap = bitmap;
    if (!settings.callback(raster, info, settings.userData)) return false;
    if (direct) {
        source.Put(record, info.inBitmap, tile);
    } else {
        band.Take(record, info.inBitmap, tile);
    }
    return true;
}

// The tiles of a command whose callbacks change only their bitmaps. Unless `direct`, every tile
// reads its neighbours' unchanged pixels: each row of tiles reads rows expanded before any result
// is written, a row of results is compressed once no later row of tiles reads the rows it
// covers, and the rows of results go back only when every tile has succeeded. With `direct` every
// tile reads the results of the tiles before it, as if each went back at once: within a row of
// tiles through the expanded rows, and each row of results goes back before the next row of tiles
// is expanded.
bool ProcessGatheredTiles(CCompressRasterMono* raster, const TileSettings& settings,
                          const CBandSplitter& columns, const CBandSplitter& rows, bool direct) {
    const int tileCount = columns.GetBandCount() * rows.GetBandCount();
    const CCompressRasterMono defaults;  // the resolution of the tile bitmaps
    std::vector<TileBand> pending;       // rows of results not yet written, oldest first
    const auto writeBandsAbove = [&](int row) {
        while (!pending.empty() && pending.front().top + pending.front().rows - 1 < row) {
            if (!pending.front().WriteTo(*raster)) return false;
            pending.erase(pending.begin());
        }
        return true;
    };
    // Without `direct` a failing tile leaves the raster as it was, so the bands that no later
    // row of tiles reads wait, compressed, until every tile is done.
    const auto settleBandsAbove = [&](int row) {
        if (direct) return writeBandsAbove(row);
        for (TileBand& band : pending) {
            if (band.top + band.rows - 1 < row && !band.Compress()) return false;
        }
        return true;
    };
    // Kept from one row of tiles to the next, so that their memory is allocated and touched once.
    CBandSource source;
    CTileBitmap tileBitmap;
    for (int row = 0; row < rows.GetBandCount(); ++row) {
        int top = 0, bottom = 0;
        rows.GetBand(row, top, bottom);
        const RECT reach =
            ExtendedRect(*raster, {settings.work.left, top, settings.work.right, bottom}, settings);
        if (!source.Load(*raster, reach.top, reach.bottom)) return false;
        if (!settleBandsAbove(reach.top)) return false;
        TileBand* band = Guarded([&] { return &pending.emplace_back(); });
        if (!band || !band->Start(settings.work.left, settings.work.right, top, bottom,
                                  raster->GetCompressionMethod(), !direct)) {
            return false;
        }
        bool done = true;
        for (int column = 0; done && column < columns.GetBandCount(); ++column) {
            RECT tile;
            columns.GetBand(column, tile.left, tile.right);
            tile.top = top;
            tile.bottom = bottom;
            const int index = row * columns.GetBandCount() + column;
            done = ProcessGatheredTile(raster, settings, index, tileCount, tile, source, direct,
                                       *band, tileBitmap, defaults.GetResolutionX(),
                                       defaults.GetResolutionY());
        }
        if (direct && done && (!band->TakeRows(source) || !writeBandsAbove(INT_MAX))) {
            return false;
        }
        if (!done) {
            // The tiles done so far have gone back, as each would have at once; the failure that
            // stopped them is what the caller sees.
            if (direct) {
                const CErrorStateGuard keepFailure;
                if (band->TakeRows(source)) writeBandsAbove(INT_MAX);
            }
            return false;
        }
    }
    return writeBandsAbove(INT_MAX);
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
    // The sizes are the caller's whatever part of the rectangle lies in the raster.
    if (!CBandSplitter::CheckBandSize(tileWidth) || !CBandSplitter::CheckBandSize(tileHeight)) {
        return false;
    }
    // The tiles are laid over the part of the rectangle that lies in the raster; a rectangle
    // wholly beside it leaves nothing to do.
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, GetWidth() - 1);
    y2 = std::min(y2, GetHeight() - 1);
    if (x1 > x2 || y1 > y2) return !report || ReportProgress(progress->nEndPercent);

    CBandSplitter columns;
    CBandSplitter rows;
    if (!columns.Divide(tileWidth, x1, x2, false) || !rows.Divide(tileHeight, y1, y2, true)) {
        return false;
    }
    const int tileCount = columns.GetBandCount() * rows.GetBandCount();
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
    if (!callbackWritesRaster) {
        if (!ProcessGatheredTiles(this, settings, columns, rows, copyDirect)) return false;
    } else {
        for (int row = 0; row < rows.GetBandCount(); ++row) {
            for (int column = 0; column < columns.GetBandCount(); ++column) {
                RECT tile;
                columns.GetBand(column, tile.left, tile.right);
                rows.GetBand(row, tile.top, tile.bottom);
                const int index = row * columns.GetBandCount() + column;
                if (!ProcessTile(this, settings, index, tileCount, tile)) return false;
            }
        }
    }
    if (progress && progress->bCheckCancel && OnProcessCheckCancel()) return ReportCancel();
    if (report && !ReportProgress(progress->nEndPercent)) return false;
    return true;
}

}  // namespace qmtrace
