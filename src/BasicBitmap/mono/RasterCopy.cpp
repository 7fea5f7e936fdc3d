// Everyday operations of the raster: creating it, copying rows and rectangles between rasters,
// filling it from a host bitmap, and setting pixels, spans and rectangles.
#include <algorithm>
#include <utility>
#include <vector>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/MonoTexts.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "BasicBitmap/mono/StorageSettingsGuard.h"
#include "foundation/ErrorRecord.h"
#include "foundation/ScopeExit.h"
#include "foundation/geometry/Rect.h"

namespace qmtrace {

// One-bit rasters are built here as a row table, and every other depth goes to CreateColor, the
// only user of the record and the palette. Cached rows are dropped before anything else, because
// they belong to the old content.
bool CCompressRasterMono::Create(int width, int height, int bitCount,
                                 const RASTER_BITMAP_CREATE_PARA* record, int paletteCount,
                                 const COLORREF* palette) {
    DropCachedRows();
    // Deeper rasters are colour rasters, built with an attached colour bitmap.
    if (bitCount != 1) {
        return CreateColor(width, height, bitCount, record, paletteCount, palette, true);
    }
    // A raster that is already a colour raster is not turned into a one-bit one here; it is
    // refused before its rows are touched.
    if (IsColorRaster()) return RefuseColor();
    if (!CheckRasterSize(width, height)) return false;
    if (!PrepareRows(width, height)) {
        // FinishRows follows PrepareRows on both outcomes, and its argument tells it whether the
        // rows were prepared.
        FinishRows(false);
        return false;
    }
    return FinishRows(true);
}

// Takes depth, palette, creation record and resolution from the source, but no pixels. A bitCount
// below 1 means the source's own depth, or 1 when there is no source.
bool CCompressRasterMono::CreateLike(int width, int height, CCompressRasterMono* source,
                                     int bitCount) {
    if (bitCount < 1) bitCount = source ? source->GetBitCount() : 1;
    if (bitCount != 1) {
        // A colour raster made like the source: its creation record and its palette.
        RASTER_BITMAP_CREATE_PARA record;
        GetDefaultCreatePara(&record);
        CBitmapS* sourceBitmap = source ? source->GetBitmap() : nullptr;
        int paletteCount = 0;
        const COLORREF* palette = nullptr;
        if (sourceBitmap) {
            const int sourceBits = sourceBitmap->GetBitsPerPixel();
            // At 4 and 8 bits the raster data has to be present before the palette is read. A
            // failure here returns before this raster is changed.
            if ((sourceBits == 4 || sourceBits == 8) && !sourceBitmap->EnsureRasterData()) {
                return false;
            }
            // The source's record replaces the defaults; without a source bitmap the defaults stay
            // and no palette is passed.
            if (!sourceBitmap->GetCreatePara(&record, false)) return false;
            paletteCount = sourceBitmap->GetPaletteCount();
            palette = reinterpret_cast<const COLORREF*>(sourceBitmap->GetPaletteColors());
        }
        if (!Create(width, height, bitCount, &record, paletteCount, palette)) return false;
    } else if (!Create(width, height, 1)) {
        return false;
    }
    // This comes after Create so that the resolution also reaches a bitmap attached during
    // creation.
    if (source) SetResolution(source->m_resolutionX, source->m_resolutionY);
    return true;
}

// There are two ways to copy. A compressed source bitmap copied with content goes through
// ChangeColorStorage in one piece, and only there does the storage argument count. Otherwise an
// empty raster of the same size and depth is created first and CopyContent fills it.
bool CCompressRasterMono::CopyRaster(CCompressRasterMono* source, bool withContent,
                                     const RASTER_STORAGE_CHANGE_PARA* storage) {
    DropCachedRows();
    const bool atBitmapLevel =
        withContent && source && source->m_bitmap && source->m_bitmap->IsCompressed();
    bool ok = false;
    if (atBitmapLevel) {
        ok = ChangeColorStorage(source, storage);
        if (ok) CopySettings(source, false);
    } else {
        // A null source turns into false here, so the block below may use source without a test.
        ok = source && Create(source->m_width, source->m_height, source->GetBitCount());
    }
    if (ok) {
        CopySettings(source, false);
        // CopySettings does not carry the drawing colours and their palette indexes, so they are
        // copied one by one.
        m_foregroundColor = source->m_foregroundColor;
        m_backgroundColor = source->m_backgroundColor;
        m_foregroundIndex = source->m_foregroundIndex;
        m_backgroundIndex = source->m_backgroundIndex;
        if (withContent && !atBitmapLevel) ok = CopyContent(source);
    }
    if (!ok && m_hasContent) {
        // The raster is left blank, and the copy's failure is what the caller sees.
        const CErrorStateGuard keepFailure;
        Clear();
    }
    return ok;
}

// The kind of this raster is looked at first, then that of the source. For one-bit rasters this
// one must already be as wide as the source and at least as high, since CopyRows does not resize.
bool CCompressRasterMono::CopyContent(CCompressRasterMono* source) {
    if (IsColorRaster()) return CopyColorContent(source);
    if (source->IsColorRaster()) return RefuseColor();
    return CopyRows(0, source, 0, source->m_height - 1);
}

// Copies rows y1 to y2, both included and in either order, to dstRow and the rows after it. The
// last target row must exist: with a height of 100 and dstRow 90, rows 0 to 9 fit because 90 + 9
// is below 100, while rows 0 to 10 are refused. The sum is made in 64 bits so that a large dstRow
// cannot overflow.
bool CCompressRasterMono::CopyRows(int dstRow, CCompressRasterMono* source, int y1, int y2) {
    if (y1 > y2) std::swap(y1, y2);
    // Heights, not row tables: a paged raster has its rows only while it is open.
    if (!source || y1 < 0 || y2 >= source->m_height || dstRow < 0 ||
        int64_t{dstRow} + (y2 - y1) >= m_height) {
        return ReportError(kTextRowsOutOfRange);
    }
    if (!Open(0, -1, -1)) return false;
    if (!source->Open(0, -1, -1)) return CloseOnError(false);
    bool ok = true;
    // Rows moving down inside one raster are copied from the last, so that none is overwritten
    // before it is read.
    if (source == this && dstRow > y1) {
        // For rows 0 to 4 moved to row 2, row 4 goes to 6 first and row 0 to 2 last. Going
        // upwards, row 0 would replace row 2 before row 2 had been copied to 4.
        for (int y = y2; ok && y >= y1; --y) ok = CopyRowCode(dstRow + (y - y1), source, y);
    } else {
        for (int y = y1; ok && y <= y2; ++y) ok = CopyRowCode(dstRow + (y - y1), source, y);
    }
    if (!ok) {
        // Each Open needs a close of its own, also when source is this raster, which has then been
        // opened twice.
        source->CloseOnError(false);
        return CloseOnError(false);
    }
    // The source's result is kept in a variable so that this raster is closed even when closing
    // the source failed.
    const bool sourceClosed = source->Close(true, false);
    return Close(true, false) && sourceClosed;
}

// Moves one row in its coded form without expanding it, which is why both rasters must have the
// same width. Row numbers are checked against the row tables, so both rasters have to be open.
bool CCompressRasterMono::CopyRowCode(int dstRow, CCompressRasterMono* source, int srcRow) {
    if (!source || srcRow < 0 || srcRow >= source->m_rowCount || dstRow < 0 ||
        dstRow >= m_rowCount) {
        return ReportError(kTextRowsOutOfRange);
    }
    if (source->m_width != m_width) {
        return ReportError("コピー元とコピー先の横方向のドット数が違います。");
    }
    // A row still in the file is loaded first; the entry is looked at only afterwards, when its
    // kind, code and length describe data in memory.
    if (source->m_rows[srcRow].kind == RowKind::InFile && !source->LoadRowOnDemand(srcRow)) {
        return false;
    }
    const RowEntry& from = source->m_rows[srcRow];
    // A source row without code leaves the target row without code too, so no old data stays
    // behind in it.
    if (!from.code) {
        FreeRowData(dstRow);
        return true;
    }
    // Here from.code is the very data that ReplaceRowCode would replace, so the row is left alone.
    if (this == source && dstRow == srcRow) return true;
    if (!ReplaceRowCode(dstRow, from.kind, from.code, from.length)) return false;
    MarkChanged(true);
    return true;
}

// Cuts a rectangle, edges included, out of the source into a new raster. Corners in the wrong
// order are refused, not swapped. Once Create has succeeded, each failure ends in Reset, so that
// no partly filled raster is left.
bool CCompressRasterMono::CreateFromRect(CCompressRasterMono* source, int x1, int y1, int x2,
                                         int y2) {
    if (!source || x1 < 0 || y1 < 0 || x2 >= source->m_width || y2 >= source->m_height || x1 > x2 ||
        y1 > y2) {
        return ReportError(kTextRasterRectOutside);
    }
    // The source's kind decides first. A one-bit source cannot go into a raster that is a colour
    // raster now.
    if (source->IsColorRaster()) return CreateColorFromRect(source, x1, y1, x2, y2);
    if (IsColorRaster()) return RefuseColor();
    // Both edges count, hence the + 1: corners (10, 20) and (19, 24) give a raster of 10 by 5.
    if (!Create(x2 - x1 + 1, y2 - y1 + 1, 1)) return false;
    CopySettings(source, false);
    if (!Open(0, -1, -1)) {
        Reset(true);
        return false;
    }
    if (!source->Open(0, -1, -1)) {
        CloseOnError(false);
        Reset(true);
        return false;
    }
    bool ok = true;
    for (int y = y1; ok && y <= y2; ++y) ok = CopyRowSpan(y - y1, source, y, x1, x2);
    if (!ok) {
        source->CloseOnError(false);
        CloseOnError(false);
        Reset(true);
        return false;
    }
    const bool sourceClosed = source->Close(true, false);
    // Close stands first in the condition so that it runs whatever became of the source's close.
    if (!Close(true, false) || !sourceClosed) {
        Reset(true);
        return false;
    }
    return true;
}

// A column range seldom starts where the coded row does, so the code cannot be taken over as in
// CopyRowCode. The source row is read as runs limited to x1 to x2 and shifted by -x1, then coded
// again at this raster's width. With x1 = 10, a run over columns 12 to 15 lands on 2 to 5.
bool CCompressRasterMono::CopyRowSpan(int dstRow, CCompressRasterMono* source, int srcRow, int x1,
                                      int x2) {
    // CreateFromRect already holds the source open, so this pair of Open and Close is nested
    // inside its own.
    if (!source->Open(0, -1, -1)) return false;
    int count = 0;
    RASTER_RUN* runs = nullptr;
    bool ok = source->GetLineRuns(&count, &runs, x1, x2, srcRow, -x1, nullptr);
    if (ok) {
        // The runs are copied: the source's run buffer may be this raster's own.
        std::vector<RASTER_RUN> copy;
        // Filling the vector may fail for lack of memory, so it runs inside Guarded and gives a
        // bool like the other steps.
        ok = Guarded([&] {
            copy.assign(runs, runs + count);
            return true;
        });
        ok = ok &&
             CompressRowFromBits(dstRow, nullptr, false, count, copy.data(), 0, m_width - 1, 0);
    }
    if (!ok) return source->CloseOnError(false);
    return source->Close(true, false);
}

// The resolution is copied on each call, the storage settings only on request. The copies made in
// this file pass false and so leave this raster's storage settings as they are.
void CCompressRasterMono::CopySettings(CCompressRasterMono* source, bool withStorage) {
    SetResolution(source->m_resolutionX, source->m_resolutionY);
    if (withStorage) {
        m_storage = source->m_storage;
        SetLockDataFile(source->m_keepInFile);
    }
}

// The resolution is held both here and in the attached bitmap, and setting the two together keeps
// them equal.
void CCompressRasterMono::SetResolution(int x, int y) {
    m_resolutionX = x;
    m_resolutionY = y;
    if (m_bitmap) {
        m_bitmap->SetResolutionX(x);
        m_bitmap->SetResolutionY(y);
    }
}

// Picks one of three ways: an empty raster of the bitmap's depth, direct compression of one-bit
// rows, or the colour path, the only one that uses the palette. The resolution is set last, after
// the raster has been built.
bool CCompressRasterMono::CopyFromBitmapBits(const BITMAP* bm, bool withContent, bool invert,
                                             bool bottomUp, int x1, int y1, int x2, int y2,
                                             int dpiX, int dpiY, int paletteCount,
                                             const COLORREF* palette) {
    const CStorageSettingsGuard keepSettings(*this);
    // A negative edge stands for the bitmap's own edge: with a width of 640, x1 = -1 and x2 = -1
    // select columns 0 to 639.
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 < 0) x2 = bm->bmWidth - 1;
    if (y2 < 0) y2 = bm->bmHeight - 1;
    if (x2 >= bm->bmWidth || y2 >= bm->bmHeight) {
        return ReportError("指定した範囲が、ビットマップ（または、ラスター）の範囲外です。");
    }
    bool ok;
    if (!withContent) {
        // The depth counts all planes, so 3 planes of 8 bits ask for a 24-bit raster.
        ok = Create(x2 - x1 + 1, y2 - y1 + 1, bm->bmPlanes * bm->bmBitsPixel);
    } else if (bm->bmPlanes == 1 && bm->bmBitsPixel == 1) {
        ok = CompressFromBits(bm->bmWidth, bm->bmHeight, bm->bmWidthBytes,
                              static_cast<const BYTE*>(bm->bmBits), invert, bottomUp, x1, y1, x2,
                              y2);
    } else {
        ok = CopyColorFromBitmapBits(bm, withContent, invert, bottomUp, x1, y1, x2, y2,
                                     paletteCount, palette);
    }
    if (ok) SetResolution(dpiX, dpiY);
    return ok;
}

// Compresses rows y1 to y2 of a one-bit bitmap. An empty raster is created in the size of that
// range, while a raster with content gets the rows written over its own from row 0 on and keeps
// its size.
bool CCompressRasterMono::CopyFromBitmap(CBitmapS* bmp, bool withContent, int x1, int y1, int x2,
                                         int y2, int dpiX, int dpiY) {
    const CStorageSettingsGuard keepSettings(*this);
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 < 0) x2 = bmp->GetWidth() - 1;
    if (y2 < 0) y2 = bmp->GetHeight() - 1;
    if (x2 >= bmp->GetWidth() || y2 >= bmp->GetHeight() || x1 > x2 || y1 > y2) {
        return ReportError("指定した範囲が、ビットマップ（または、ラスター）の範囲外です。");
    }
    if (!withContent) {
        if (!Create(x2 - x1 + 1, y2 - y1 + 1, bmp->GetPlanes() * bmp->GetBitsPerPixel())) {
            return false;
        }
        SetResolution(dpiX, dpiY);
        return true;
    }
    if (bmp->GetPlanes() != 1 || bmp->GetBitsPerPixel() != 1) {
        return ReportError("カラー対応は、まだ、作っていません。");
    }
    // Rows are handed on from their first byte with no column offset, so only the full width can
    // be taken; the range may cut rows but not columns.
    if (x1 != 0 || x2 != bmp->GetWidth() - 1) return ReportError("ｘ方向の範囲が、違います。");
    // The state is noted before compression starts, because the failure path below depends on
    // whether the raster had content beforehand.
    const bool intoContent = m_hasContent;
    if (intoContent) {
        // Existing content fixes the width, and the rows taken must fit into the existing height.
        if (m_width != bmp->GetWidth()) return ReportError("ｘ方向の範囲が、違います。");
        if (y2 - y1 + 1 > m_height) return ReportError(kTextRowsOutOfRange);
    }
    // A width of -1 goes with writing into existing content. If the start fails, FinishRows(false)
    // is called only for a raster that was being created.
    if (!BeginCompressRows(intoContent ? -1 : bmp->GetWidth(), y2 - y1 + 1)) {
        if (!intoContent) FinishRows(false);
        return false;
    }
    bool ok = true;
    for (int y = y1; ok && y <= y2; ++y) {
        const BYTE* row = bmp->GetRowAddress(y);
        // Bitmap row y becomes raster row y - y1, so a range starting at 100 fills the raster from
        // row 0. A row without an address stops the loop as a failure.
        ok = row && CompressRowFromBits(y - y1, row, false, 0, nullptr, -1, -1, 0);
    }
    bool ended;
    if (ok) {
        ended = EndCompressRows(true);
    } else {
        // Compression has to be ended after a failed row as well. The guard keeps that row's error
        // from being replaced by one raised while ending.
        const CErrorStateGuard keepFailure;
        EndCompressRows(true);
        ended = false;
    }
    if (!ok || !ended) return false;
    SetResolution(dpiX, dpiY);
    return true;
}

bool CCompressRasterMono::CopyFromWholeBitmap(CBitmapS* bmp,
                                              const RASTER_BITMAP_CREATE_PARA* record) {
    // Deeper bitmaps become colour rasters, through a copy kept as the attached bitmap.
    if (bmp->GetPlanes() != 1 || bmp->GetBitsPerPixel() != 1) return CopyColorBitmap(bmp, record);
    // The four -1 values select the whole bitmap. The record plays no part for one-bit bitmaps.
    return CopyFromBitmap(bmp, true, -1, -1, -1, -1, bmp->GetResolutionX(), bmp->GetResolutionY());
}

// Expands the rectangle sx1, sy1 to sx2, sy2 of this raster into an equally large one of the
// bitmap. Negative edges stand for the outer edges, and a rectangle of another size is refused
// because nothing is scaled.
bool CCompressRasterMono::CopyToBitmap(CBitmapS* bmp, bool invert, bool clear, int x1, int y1,
                                       int x2, int y2, int sx1, int sy1, int sx2, int sy2) {
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 < 0) x2 = bmp->GetWidth() - 1;
    if (y2 < 0) y2 = bmp->GetHeight() - 1;
    if (sx1 < 0) sx1 = 0;
    if (sy1 < 0) sy1 = 0;
    if (sx2 < 0) sx2 = m_width - 1;
    if (sy2 < 0) sy2 = m_height - 1;
    // Swapping has to wait until the negative edges are replaced. In a bitmap 100 wide, 50 and -1
    // mean columns 50 to 99; swapped first, they would become 0 to 50.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (sx1 > sx2) std::swap(sx1, sx2);
    if (sy1 > sy2) std::swap(sy1, sy2);
    // Only the upper limits need a test, since negative values are gone and the edges are in
    // order.
    if (x2 >= bmp->GetWidth() || y2 >= bmp->GetHeight()) return ReportError(kTextBitmapRectOutside);
    if (sx2 >= m_width || sy2 >= m_height) return ReportError(kTextRasterRectOutside);
    if (IsColorRaster()) return ReportError("また、カラーは、作っていません。");
    if (x2 - x1 != sx2 - sx1 || y2 - y1 != sy2 - sy1) {
        return ReportError("縮尺には、対応していません。");
    }
    if (!Open(0, -1, -1)) return false;
    // The loop has several ways out, and this closes the raster on each of them.
    ScopeExit closeRaster([&] { Close(false, false); });
    // When the full width goes to column 0, ExpandRow can write straight into the bitmap's row.
    // Any other case passes through a work row, from which only the wanted bits are copied.
    const bool wholeRows = sx1 == 0 && sx2 == m_width - 1 && x1 == 0;
    std::vector<BYTE> work;
    if (!wholeRows && !Guarded([&] {
            // The division rounds down and the 16 extra bytes more than make up for it: a width of
            // 100 gives 12 + 16 = 28 bytes, where 13 hold the pixels.
            work.assign(static_cast<size_t>(m_width) / 8 + 16, 0);
            return true;
        })) {
        return false;
    }
    for (int y = sy1; y <= sy2; ++y) {
        // A pending error ends the copy between two rows; rows written before it stay in the
        // bitmap.
        if (IsErrorPending()) return false;
        BYTE* row = bmp->GetRowAddress(y1 + (y - sy1));
        if (!row) return false;
        if (wholeRows) {
            if (!ExpandRow(row, y, invert, clear)) return false;
        } else {
            // The work row still holds the previous row, so it is expanded with clear set whatever
            // the caller passed.
            if (!ExpandRow(work.data(), y, invert, true)) return false;
            CopyBits(x1, row, sx1, sx2, work.data(), false);
        }
    }
    return true;
}

// ---- Pixels, spans and rectangles --------------------------------------------------------

bool CCompressRasterMono::SetPixel(int x, int y, int value, bool report) {
    // Colour rasters deeper than one bit are measured and written through their bitmap, and a
    // colour raster of one bit is refused.
    const bool deeper = IsColorRaster() && GetBitCount() > 1;
    if (IsColorRaster() && !deeper) return RefuseColor();
    const int width = deeper ? m_bitmap->GetWidth() : m_width;
    const int height = deeper ? m_bitmap->GetHeight() : m_height;
    if (x < 0 || y < 0 || x >= width || y >= height) {
        // With report off, a point outside is skipped and counts as success, so a caller may draw
        // across the edge.
        return report ? ReportError(kTextWriteOutside) : true;
    }
    if (deeper) return SetColorPixel(x, y, value);
    if (!Open(0, -1, -1)) return false;
    BYTE* row = nullptr;
    if (!GetWritableRow(&row, y, nullptr)) return CloseOnError(false);
    // A value other than 0 or 1 leaves the pixel unchanged without being an error.
    if (value == 0) ClearBit(row, x);
    if (value == 1) SetBit(row, x);
    return Close(true, false);
}

// The corners may come in any order and both edges are included. With strict set, a rectangle that
// sticks out anywhere is refused as a whole; without it, only the part inside is filled.
bool CCompressRasterMono::FillRect(int x1, int y1, int x2, int y2, int value, bool strict) {
    const CStorageSettingsGuard keepSettings(*this);
    const int width = IsColorRaster() ? m_bitmap->GetWidth() : m_width;
    const int height = IsColorRaster() ? m_bitmap->GetHeight() : m_height;
    const RECT wanted = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    const RECT bounds = {0, 0, width - 1, height - 1};
    // At a width of 100, columns -5 to 10 become 0 to 10. Columns 120 to 130 become 120 to 99, and
    // such a reversed pair shows below that nothing overlaps, which counts as success.
    const RECT overlap = {std::max(wanted.left, bounds.left), std::max(wanted.top, bounds.top),
                          std::min(wanted.right, bounds.right),
                          std::min(wanted.bottom, bounds.bottom)};
    const bool inside = wanted.left >= 0 && wanted.top >= 0 && wanted.right <= bounds.right &&
                        wanted.bottom <= bounds.bottom;
    if (strict && !inside) return ReportError(kTextWriteOutside);
    if (overlap.left > overlap.right || overlap.top > overlap.bottom) return true;
    return FillRows(overlap.left, overlap.top, overlap.right, overlap.bottom, value);
}

// Expects edges that are already clipped and in order, as FillRect passes them; with y1 above y2
// no row is written. The raster stays open over all rows, around the Open and Close that
// WriteRowSpan makes for each.
bool CCompressRasterMono::FillRows(int x1, int y1, int x2, int y2, int value) {
    if (!Open(0, -1, -1)) return false;
    // Marked before the first write, so that cached copies are already stale if the fill breaks
    // off halfway.
    MarkCachedRowsStale(y1, y2);
    for (int y = y1; y <= y2; ++y) {
        if (!WriteRowSpan(y, x1, x2, value)) return CloseOnError(false);
    }
    return Close(true, false);
}

// A span wholly outside is a success with nothing written, and one that sticks out is cut: at a
// width of 100, -20 to 30 becomes 0 to 30.
bool CCompressRasterMono::WriteRowSpanClipped(int y, int x1, int x2, int value) {
    if (x1 > x2) std::swap(x1, x2);
    if (y < 0 || y >= m_height || x2 < 0 || x1 >= m_width) return true;
    return WriteRowSpan(y, std::max(x1, 0), std::min(x2, m_width - 1), value);
}

// The strict counterpart of WriteRowSpanClipped: a span that leaves the raster is an error and no
// part of it is written. The raster is opened before the checks, so each failure after that goes
// through CloseOnError.
bool CCompressRasterMono::WriteRowSpan(int y, int x1, int x2, int value) {
    if (!Open(0, -1, -1)) return false;
    if (x1 > x2) std::swap(x1, x2);
    const int width = IsColorRaster() ? m_bitmap->GetWidth() : m_width;
    const int height = IsColorRaster() ? m_bitmap->GetHeight() : m_height;
    if (y < 0 || y >= height || x1 < 0 || x2 >= width) {
        ReportError(kTextWriteOutside);
        return CloseOnError(false);
    }
    // Colour rasters get the value as it is, while the one-bit path below acts only on 0 and 1.
    if (IsColorRaster()) {
        if (!FillColorRowSpan(y, x1, x2, value)) return CloseOnError(false);
        return Close(true, false);
    }
    BYTE* row = nullptr;
    if (!GetWritableRow(&row, y, nullptr)) return CloseOnError(false);
    if (value == 0) ClearRowBits(row, x1, x2);
    if (value == 1) SetRowBits(row, x1, x2);
    return Close(true, false);
}

// Turns a drawing value into a palette index marked by bit 30, so converting twice does no harm. 0
// and 1 stand for the background and foreground colours, and a negative value carries a colour in
// its low 24 bits. The attached bitmap must exist, as its palette is searched.
int CCompressRasterMono::PaletteValueOf(int value) {
    constexpr int kIndexBit = 1 << 30;
    // This test comes before the one for negative values, so a colour must have bit 30 clear.
    // 0x800000FF passes it and gives colour 0x0000FF, whereas -1 has all bits set and is returned
    // unchanged.
    if (value & kIndexBit) return value;
    COLORREF color = 0;
    int index = 0;
    if (value == 0) {
        color = m_backgroundColor;
        index = m_backgroundIndex;
    } else if (value == 1) {
        color = m_foregroundColor;
        index = m_foregroundIndex;
    } else if (value < 0) {
        color = static_cast<COLORREF>(value) & 0xFFFFFF;
        index = -1;
    }
    // If the search returns 5, the result is 0x40000005.
    return m_bitmap->FindNearestIndex(color, index) | kIndexBit;
}

// The shape draws itself by calling back into this raster. On 8-bit rasters the value is turned
// into a palette index once, before drawing, so the search is not repeated for each span.
bool CCompressRasterMono::DrawShape(CRasterShape* shape, int value, bool strict) {
    if (IsColorRaster() && GetBitCount() == 8) value = PaletteValueOf(value);
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!shape->GetBox(&x1, &y1, &x2, &y2)) return false;
    const int width = IsColorRaster() ? m_bitmap->GetWidth() : m_width;
    const int height = IsColorRaster() ? m_bitmap->GetHeight() : m_height;
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    const bool inside = x1 >= 0 && y1 >= 0 && x2 < width && y2 < height;
    if (strict && !inside) return ReportError(kTextWriteOutside);
    // A shape wholly outside is done without opening the raster. One that is partly outside is
    // passed on uncut, so the box is only tested here and not used for clipping.
    if (x2 < 0 || y2 < 0 || x1 >= width || y1 >= height) return true;
    if (!Open(0, -1, -1)) return false;
    if (!shape->Draw(this, value)) return CloseOnError(false);
    return Close(true, false);
}

// Exchanges the members themselves, so no row is copied or coded again. A new member that
// describes the content must be added to this list, or it would stay behind with the wrong raster.
// Cached rows are dropped on both sides first.
bool CCompressRasterMono::SwapContents(CCompressRasterMono* other) {
    DropCachedRows();
    other->DropCachedRows();
    CCompressRasterMono& a = *this;
    CCompressRasterMono& b = *other;
    // Everything from the buffer sizes to the colour settings, and the per-raster state after
    // them, except the parent, the process kind and step name, the raster file and the
    // load-buffer offset.
    std::swap(a.m_scratchSize, b.m_scratchSize);
    std::swap(a.m_workRowSize, b.m_workRowSize);
    std::swap(a.m_twoRowSize, b.m_twoRowSize);
    std::swap(a.m_editRowSize, b.m_editRowSize);
    // Counts and sizes have to move together with the tables and buffers they describe, such as
    // m_rowCount with m_rows.
    std::swap(a.m_rowCount, b.m_rowCount);
    std::swap(a.m_rowPointerCount, b.m_rowPointerCount);
    std::swap(a.m_runCapacity, b.m_runCapacity);
    std::swap(a.m_storePlace, b.m_storePlace);
    std::swap(a.m_keepInFile, b.m_keepInFile);
    std::swap(a.m_storage, b.m_storage);
    std::swap(a.m_name, b.m_name);
    std::swap(a.m_dataInWorkFile, b.m_dataInWorkFile);
    std::swap(a.m_changedSinceLoad, b.m_changedSinceLoad);
    std::swap(a.m_loaded, b.m_loaded);
    std::swap(a.m_partialLoad, b.m_partialLoad);
    std::swap(a.m_phaseCreated, b.m_phaseCreated);
    std::swap(a.m_workFileWritten, b.m_workFileWritten);
    std::swap(a.m_nameIsWorkFile, b.m_nameIsWorkFile);
    std::swap(a.m_bitmap, b.m_bitmap);
    std::swap(a.m_hasContent, b.m_hasContent);
    std::swap(a.m_compressionMethod, b.m_compressionMethod);
    std::swap(a.m_expansionMethod, b.m_expansionMethod);
    std::swap(a.m_rows, b.m_rows);
    std::swap(a.m_totalData, b.m_totalData);
    std::swap(a.m_width, b.m_width);
    std::swap(a.m_height, b.m_height);
    std::swap(a.m_workRow, b.m_workRow);
    std::swap(a.m_twoRows, b.m_twoRows);
    std::swap(a.m_editRow, b.m_editRow);
    std::swap(a.m_hasRowPointers, b.m_hasRowPointers);
    std::swap(a.m_rowPointers, b.m_rowPointers);
    std::swap(a.m_scratch, b.m_scratch);
    std::swap(a.m_scratchRuns, b.m_scratchRuns);
    std::swap(a.m_formStart, b.m_formStart);
    std::swap(a.m_loadFirstRow, b.m_loadFirstRow);
    std::swap(a.m_loadLastRow, b.m_loadLastRow);
    std::swap(a.m_loadOneBuffer, b.m_loadOneBuffer);
    std::swap(a.m_loadSeekEnd, b.m_loadSeekEnd);
    std::swap(a.m_savedHeader, b.m_savedHeader);
    std::swap(a.m_savedEntries, b.m_savedEntries);
    std::swap(a.m_resolutionX, b.m_resolutionX);
    std::swap(a.m_resolutionY, b.m_resolutionY);
    std::swap(a.m_borrowed, b.m_borrowed);
    std::swap(a.m_openedForWork, b.m_openedForWork);
    std::swap(a.m_editRowValid, b.m_editRowValid);
    std::swap(a.m_editRowIndex, b.m_editRowIndex);
    std::swap(a.m_editRowInverted, b.m_editRowInverted);
    // The open count goes with the content, so an Open made before the swap is matched by a Close
    // on the other raster.
    std::swap(a.m_openCount, b.m_openCount);
    std::swap(a.m_openFlags, b.m_openFlags);
    std::swap(a.m_runs, b.m_runs);
    std::swap(a.m_runCount, b.m_runCount);
    std::swap(a.m_runKeyRow, b.m_runKeyRow);
    std::swap(a.m_runKeyX1, b.m_runKeyX1);
    std::swap(a.m_runKeyX2, b.m_runKeyX2);
    std::swap(a.m_runKeyOffset, b.m_runKeyOffset);
    std::swap(a.m_monoThreshold, b.m_monoThreshold);
    std::swap(a.m_yStepTable, b.m_yStepTable);
    std::swap(a.m_yStepArgument, b.m_yStepArgument);
    std::swap(a.m_ownsBitmap, b.m_ownsBitmap);
    // The work file moves along with the rows and m_dataInWorkFile, so rows kept in it are still
    // found after the swap.
    std::swap(a.m_workFile, b.m_workFile);
    std::swap(a.m_createPara, b.m_createPara);
    std::swap(a.m_foregroundColor, b.m_foregroundColor);
    std::swap(a.m_backgroundColor, b.m_backgroundColor);
    std::swap(a.m_foregroundIndex, b.m_foregroundIndex);
    std::swap(a.m_backgroundIndex, b.m_backgroundIndex);
    std::swap(a.m_openBitmap, b.m_openBitmap);
    std::swap(a.m_openBitmapIsCopy, b.m_openBitmapIsCopy);
    std::swap(a.m_attachCount, b.m_attachCount);
    std::swap(a.m_cachedThreshold, b.m_cachedThreshold);
    std::swap(a.m_linePositions, b.m_linePositions);
    std::swap(a.m_linePositionsSet, b.m_linePositionsSet);
    // Each bitmap has changed rasters and would otherwise still name the previous one as its
    // owner.
    if (a.m_bitmap) a.m_bitmap->SetOwner(&a);
    if (b.m_bitmap) b.m_bitmap->SetOwner(&b);
    return true;
}

}  // namespace qmtrace
