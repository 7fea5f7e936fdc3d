// The row codes of the raster: compressing rows from bits or runs, expanding them again, their
// measured sizes, the row-writing phases and the compression statistics.
#include <algorithm>
#include <cstring>
#include <vector>

#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/MonoTexts.h"
#include "BasicBitmap/mono/RowCode.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Messages.h"

namespace qmtrace {

namespace {

constexpr char kTextMethodNotSupported[] = "この圧縮には、対応していません。";

// A buffer of at least `size` bytes: the raster's scratch when it is large enough, else a local
// one.
BYTE* ScratchFor(BYTE* scratch, int64_t scratchSize, int64_t size, std::vector<BYTE>& local) {
    // The returned pointer may belong to `local`, so the caller keeps that vector alive until the
    // code has been copied into the row. The resize can throw, which is why callers run this
    // inside Guarded.
    if (scratch && scratchSize >= size) return scratch;
    local.resize(static_cast<size_t>(size));
    return local.data();
}

// A saved form may declare any positive width, up to the largest int.
int RowBytesOf(int width) {
    // Rounds up to whole bytes: width 17 gives 24 / 8 = 3. The sum is made in 64 bits because
    // adding 7 to the largest int would overflow.
    return static_cast<int>((int64_t{width} + 7) / 8);
}

}  // namespace

void CCompressRasterMono::DropEditRowOf(int y) {
    // A row written whole supersedes what waits for it in the edit-row cache; flushing that later
    // would put the older pixels back.
    if (m_editRowValid && m_editRowIndex == y) {
        m_editRowValid = false;
        m_editRowIndex = -1;
    }
}

// The row encoders and WriteRunRow store their result through here. The code is copied first, so
// it may lie in a scratch buffer, and a failed allocation leaves the old row, the edit row and the
// run cache as they were. The caller must have checked y. Length 0 leaves the row with its kind
// but a null code, which the readers take as a row with nothing set.
bool CCompressRasterMono::ReplaceRowCode(int y, RowKind kind, const BYTE* code, uint32_t length) {
    BYTE* copy = nullptr;
    if (length > 0) {
        CNewMemoryBlock<BYTE> block(Release::Never);
        if (!block.Alloc(length)) return false;
        copy = block.Detach();
        std::memcpy(copy, code, length);
    }
    DropEditRowOf(y);
    RowEntry& row = m_rows[y];
    // Rows loaded into one common buffer point into the middle of it and have ownsCode false;
    // deleting such a pointer would corrupt the heap.
    if (row.ownsCode) ::operator delete(row.code);
    row.kind = kind;
    row.code = copy;
    row.length = length;
    row.ownsCode = copy != nullptr;
    // The runs cached by GetLineRuns were decoded from the code just replaced; with the key left
    // in place the next request would get the old pixels.
    if (m_runKeyRow == y) ResetRunCacheKey();
    return true;
}

// Columns x1 to x2 count in the source, and `offset` is added to reach the raster column. Both
// encoders take the pixels from `bits` when it is given and from `runs` otherwise. The raster is
// marked as changed here, after success, so the encoders don't do it themselves.
bool CCompressRasterMono::CompressRow(BYTE* scratch, const BYTE* bits, int x1, int x2, int y,
                                      int offset, int runCount, const RASTER_RUN* runs,
                                      int scratchSize, int limit) {
    if (IsColorRaster()) return RefuseColor();
    bool ok;
    switch (m_compressionMethod) {
        case 1:
            ok = EncodeRunRow(scratch, bits, x1, x2, y, offset, runCount, runs, scratchSize, limit);
            break;
        case 2:
            ok =
                EncodeByteRow(scratch, bits, x1, x2, y, offset, runCount, runs, scratchSize, limit);
            break;
        default: return ReportError(kTextMethodNotSupported);
    }
    if (ok) MarkChanged(true);
    return ok;
}

// Works in three steps: bits become runs, runs become lengths in a scratch buffer, and
// ReplaceRowCode copies the exact length into the row. Because the row is replaced last, a failed
// allocation on the way keeps its old content.
bool CCompressRasterMono::EncodeRunRow(BYTE* scratch, const BYTE* bits, int x1, int x2, int y,
                                       int offset, int runCount, const RASTER_RUN* runs,
                                       int scratchSize, int /*limit*/) {
    if (IsColorRaster()) return RefuseColor();
    if (y < 0 || y >= m_rowCount) return ReportError(kTextRowsOutOfRange);
    // With neither bits nor runs the row is blank, so it is stored without code and needs no
    // buffer.
    if (!bits && (!runs || runCount <= 0)) {
        FreeRowData(y);
        m_rows[y].kind = RowKind::RunCode;
        return true;
    }
    std::vector<RASTER_RUN> localRuns;
    if (bits) {
        // Two runs need a gap between them, so 7 pixels hold at most 4 runs and 7 / 2 + 2 = 5
        // entries are enough. The 64-bit span keeps x2 - x1 + 1 from overflowing.
        const int64_t span = int64_t{x2} - x1 + 1;
        RASTER_RUN* out = m_scratchRuns.GetData();
        // The shared run buffer is sized for the raster's own width and is absent outside a
        // row-writing phase, so a wider source span or a late call falls back to the local vector.
        if (!out || m_scratchRuns.GetCount() < span / 2 + 2) {
            if (!Guarded([&] {
                    localRuns.resize(static_cast<size_t>(span / 2 + 2));
                    return true;
                })) {
                return false;
            }
            out = localRuns.data();
        }
        // An empty span gives no runs and is encoded as a row with nothing set.
        runCount = x1 <= x2 ? ExtractRowRuns(out, bits, x1, x2, false) : 0;
        runs = out;
    }
    const int lastColumn = std::max(x2, m_width - 1);
    std::vector<BYTE> localCode;
    BYTE* code = nullptr;
    if (!Guarded([&] {
            // Room for a gap length and a run length per run and one more at the end: 3 runs allow
            // for 7 lengths of the longest size. The product is widened because runCount comes
            // from the caller.
            code =
                ScratchFor(scratch, scratchSize,
                           int64_t{kLongestLengthBytes} * (2 * int64_t{runCount} + 1), localCode);
            return true;
        })) {
        return false;
    }
    const uint32_t length = EncodeRunCode(code, runs, runCount, offset, lastColumn);
    return ReplaceRowCode(y, RowKind::RunCode, code, length);
}

// Stores runs that are already in raster columns, so the offset is 0. The row becomes run code
// whatever m_compressionMethod says; this works because readers choose the decoder by the kind of
// the row. It bypasses CompressRow and therefore marks the change itself.
bool CCompressRasterMono::WriteRunRow(int y, const RASTER_RUN* runs, int count) {
    if (y < 0 || y >= m_rowCount) return ReportError(kTextRowsOutOfRange);
    std::vector<BYTE> localCode;
    BYTE* code = nullptr;
    if (!Guarded([&] {
            code = ScratchFor(m_scratch.GetData(), m_scratch.GetCount(),
                              int64_t{kLongestLengthBytes} * (2 * int64_t{count} + 1), localCode);
            return true;
        })) {
        return false;
    }
    const uint32_t length = EncodeRunCode(code, runs, count, 0, m_width - 1);
    if (!ReplaceRowCode(y, RowKind::RunCode, code, length)) return false;
    MarkChanged(true);
    return true;
}

// Unlike EncodeRunRow, which stores no code for an empty request, this encodes an all-zero row
// when neither bits nor runs set a pixel.
bool CCompressRasterMono::EncodeByteRow(BYTE* scratch, const BYTE* bits, int x1, int x2, int y,
                                        int offset, int runCount, const RASTER_RUN* runs,
                                        int scratchSize, int /*limit*/) {
    if (IsColorRaster()) return RefuseColor();
    if (y < 0 || y >= m_rowCount) return ReportError(kTextRowsOutOfRange);
    // The row is brought to column 0 of a bit row of its own first: the byte code covers the
    // bytes of the expanded row.
    const int rowBytes = RowBytesOf(m_width);
    std::vector<BYTE> row;
    if (!Guarded([&] {
            // The zero fill matters: columns that the source doesn't cover are never written below
            // and must read as unset.
            row.assign(static_cast<size_t>(rowBytes) + 8, 0);
            return true;
        })) {
        return false;
    }
    if (bits) {
        // Keeps the source columns whose target lies inside the raster. With offset -10 and width
        // 100 these are columns 10 to 109, which land on 0 to 99. Without the clipping the copy
        // would leave the row buffer.
        const int first = std::max(x1, -offset);
        const int last = std::min(x2, m_width - 1 - offset);
        if (first <= last) CopyBits(first + offset, row.data(), first, last, bits, false);
    } else {
        // Runs are shifted before they are clipped; one that falls wholly outside ends up with
        // first > last and is skipped.
        for (int i = 0; i < runCount; ++i) {
            const int first = std::max(runs[i].x1 + offset, 0);
            const int last = std::min(runs[i].x2 + offset, m_width - 1);
            if (first <= last) SetRowBits(row.data(), first, last);
        }
    }
    std::vector<BYTE> localCode;
    BYTE* code = nullptr;
    if (!Guarded([&] {
            // The buffer allows three code bytes per row byte and 8 more, so a row of 10 bytes
            // asks for 38.
            code = ScratchFor(scratch, scratchSize, int64_t{rowBytes} * 3 + 8, localCode);
            return true;
        })) {
        return false;
    }
    const uint32_t length = EncodeByteCode(code, row.data(), rowBytes);
    return ReplaceRowCode(y, RowKind::ByteCode, code, length);
}

// Puts source column x1 on raster column 0 by passing -x1 as the offset: with x1 = 16, source
// column 20 lands on column 4. A negative x1 means 0 and a negative x2 the raster's last column
// number. Runs are shifted in the same way as bits.
bool CCompressRasterMono::CompressRowFromBits(int y, const BYTE* bits, bool invert, int runCount,
                                              const RASTER_RUN* runs, int x1, int x2, int limit) {
    if (IsColorRaster()) return RefuseColor();
    if (x1 < 0) x1 = 0;
    if (x2 < 0) x2 = m_width - 1;
    if (!invert) {
        return CompressRow(m_scratch.GetData(), bits, x1, x2, y, -x1, runCount, runs,
                           static_cast<int>(m_scratch.GetCount()), limit);
    }
    // The complement of a row is the gaps between its runs: the caller's rows stay untouched.
    std::vector<RASTER_RUN> found;
    std::vector<RASTER_RUN> gaps;
    // The gaps of given runs are taken over the raster's whole width, those of bits over the
    // columns x1 to x2 that were asked for.
    int lo = 0;
    int hi = m_width - 1;
    if (bits) {
        lo = x1;
        hi = x2;
    }
    if (!Guarded([&] {
            if (bits) {
                found.resize(static_cast<size_t>((int64_t{x2} - x1 + 1) / 2 + 2));
                runCount = x1 <= x2 ? ExtractRowRuns(found.data(), bits, x1, x2, false) : 0;
                runs = found.data();
            }
            // Runs leave at most one gap more than their number: 2-4 and 7-8 within 0-9 leave 0-1,
            // 5-6 and 9-9.
            gaps.resize(static_cast<size_t>(std::max(runCount, 0)) + 1);
            return true;
        })) {
        return false;
    }
    int gapCount = 0;
    if (lo <= hi) GetGapRuns(&gapCount, gaps.data(), std::max(runCount, 0), runs, lo, hi);
    // No gap means that the source was set throughout, so its complement is a blank row.
    // CompressRow is not reached on this path, so the row check, the row kind and the change mark
    // have to be handled here.
    if (gapCount == 0) {
        if (y < 0 || y >= m_rowCount) return ReportError(kTextRowsOutOfRange);
        FreeRowData(y);
        m_rows[y].kind = m_compressionMethod == 2 ? RowKind::ByteCode : RowKind::RunCode;
        MarkChanged(true);
        return true;
    }
    // Passing null for the bits makes the encoder use the gaps instead of the original pixels.
    return CompressRow(m_scratch.GetData(), nullptr, x1, x2, y, -x1, gapCount, gaps.data(),
                       static_cast<int>(m_scratch.GetCount()), limit);
}

// The buffer must hold the raster width rounded up to whole bytes. Without `clear` the row is
// decoded over what the buffer already holds.
bool CCompressRasterMono::ExpandRow(BYTE* dest, int y, bool invert, bool clear) {
    if (IsColorRaster()) return RefuseColor();
    if (y < 0 || y >= m_rowCount) return ReportError(kTextRowsOutOfRange);
    // The fill alone is the result for a row without code: all 0x00, or all 0xFF when inverted. It
    // covers whole bytes, so at width 20 the 4 spare bits of the third byte are filled as well.
    if (clear) std::memset(dest, invert ? 0xFF : 0x00, static_cast<size_t>(RowBytesOf(m_width)));
    // Loading comes before the entry is read, because the code pointer and the kind that picks the
    // decoder have to be those of the loaded row.
    if (m_rows[y].kind == RowKind::InFile && !LoadRowOnDemand(y)) return false;
    const RowEntry& row = m_rows[y];
    if (!row.code) return true;
    if (row.kind == RowKind::ByteCode) {
        ExpandByteCode(dest, row.code, row.length, m_width, invert);
    } else {
        ExpandRunCode(dest, row.code, row.length, m_width, invert);
    }
    return true;
}

// Adds the pixels of a row to those already in the work row, so several rows can be merged;
// ClearWorkRow gives a fresh start. A row outside the raster or a missing work row counts as
// nothing to add and succeeds.
bool CCompressRasterMono::OrRowIntoWorkRow(int x1, int x2, int y) {
    if (y < 0 || y >= m_rowCount || m_workRow.IsEmpty()) return true;
    if (m_rows[y].kind == RowKind::InFile && !LoadRowOnDemand(y)) return false;
    const RowEntry& row = m_rows[y];
    if (!row.code) return true;
    BYTE* work = m_workRow.GetData();
    if (row.kind == RowKind::RunCode) {
        x1 = std::max(x1, 0);
        x2 = std::min(x2, m_width - 1);
        if (x1 > x2) return true;
        OrRunCodeSpan(work, row.code, row.length, m_width, x1, x2);
    } else if (row.kind == RowKind::ByteCode) {
        // The byte code is limited on the right alone, by the last byte wanted: x2 = 20 gives byte
        // 2. Since x1 isn't passed on, pixels to its left may be merged too.
        OrByteCode(work, row.code, row.length, m_width, x2 / 8);
    }
    return true;
}

void CCompressRasterMono::ClearWorkRow(int x1, int x2, bool whole) {
    if (m_workRow.IsEmpty()) return;
    if (whole) {
        std::memset(m_workRow.GetData(), 0, static_cast<size_t>(m_workRow.GetCount()));
        return;
    }
    // Clears whole bytes, so columns 10 to 20 clear bytes 1 and 2, which is columns 8 to 23. Both
    // ends are held inside the buffer.
    const int first = std::max(x1 / 8, 0);
    const int last = std::min<int64_t>(x2 / 8, m_workRow.GetCount() - 1);
    if (first <= last)
        std::memset(m_workRow.GetData() + first, 0, static_cast<size_t>(last - first + 1));
}

// Save builds its offsets from this size and writes as many bytes of the code, so the two uses
// must agree. A row still in the file reports the length noted from the saved table, without being
// loaded.
int CCompressRasterMono::GetRowCodeSize(int y) const {
    if (y < 0 || y >= m_rowCount) return 0;
    const RowEntry& row = m_rows[y];
    switch (row.kind) {
        case RowKind::RunCode:
            return row.code ? static_cast<int>(MeasureRunCode(row.code, row.length, m_width)) : 0;
        case RowKind::ByteCode:
            return row.code ? static_cast<int>(MeasureByteCode(row.code, row.length, m_width)) : 0;
        case RowKind::InFile: return static_cast<int>(row.length);
        default: return 0;
    }
}

bool CCompressRasterMono::GetCompressInfo(RasterCompressInfo* info, bool show) {
    if (IsColorRaster()) return RefuseColor();
    bool opened = false;
    // A raster without a row table is opened just for the measurement and closed again at the end;
    // one that has its rows is left as it is.
    if (!HasRowTable()) {
        if (!Open(1, -1, -1)) return false;
        opened = true;
    }
    int64_t data = 0;
    for (int y = 0; y < m_rowCount; ++y) data += GetRowCodeSize(y);
    RasterCompressInfo result;
    // Row information is reckoned at 8 bytes per row, not at the 5 of the saved table. A raster of
    // 800 x 1000 with 12000 bytes of code gives 8000 + 12000 = 20000 against 100000 uncompressed,
    // a ratio of 0.2.
    result.infoBytes = static_cast<int32_t>(int64_t{m_height} * 8);
    result.dataBytes = static_cast<int32_t>(data);
    result.totalBytes = result.infoBytes + result.dataBytes;
    result.uncompressedBytes = static_cast<int32_t>(int64_t{RowBytesOf(m_width)} * m_height);
    result.ratio = result.uncompressedBytes != 0
                       ? static_cast<double>(result.totalBytes) / result.uncompressedBytes
                       : 0.0;
    if (info) *info = result;
    if (show) {
        ShowFormattedMessage(
            "Compress (info:%d, data:%d, total:%d)\nNonCompress (%d)\nRatio     %f",
            result.infoBytes, result.dataBytes, result.totalBytes, result.uncompressedBytes,
            result.ratio);
    }
    if (opened) return Close(true, false);
    return true;
}

// A negative width rewrites rows of the existing raster, any other starts a new one. The choice is
// kept in m_phaseCreated because EndCompressRows must end the phase in the matching way.
bool CCompressRasterMono::BeginCompressRows(int width, int height) {
    if (width < 0) {
        m_phaseCreated = false;
        return Open(0, -1, -1);
    }
    m_phaseCreated = true;
    return PrepareRows(width, height);
}

bool CCompressRasterMono::EndCompressRows(bool ok) {
    if (!m_phaseCreated) return Close(ok, false);
    return FinishRows(ok);
}

// With a width of 0 or more the old content is dropped and a table of blank rows is made; a
// negative width keeps the rows and just supplies the buffers. FinishRows releases the buffers
// again.
bool CCompressRasterMono::PrepareRows(int width, int height) {
    if (width >= 0) {
        FreeCompressedData();
        m_width = width;
        m_height = height;
        if (!m_rows.Alloc(height)) {
            // Without a row table the raster has no rows, whatever its size said.
            m_width = m_height = 0;
            return false;
        }
        for (int y = 0; y < height; ++y) m_rows[y] = RowEntry();
        // Set after the table exists and is filled, since the row checks elsewhere compare y with
        // this count before they index m_rows.
        m_rowCount = height;
    }
    const int64_t scratchSize = std::max<int64_t>(int64_t{m_width} * 20 + 8, int64_t{m_width} * 2);
    // A scratch buffer that already exists is kept whatever its size, so the encoders must go on
    // comparing its size with their need.
    if (m_scratch.IsEmpty() && !m_scratch.Alloc(scratchSize)) return false;
    m_scratchSize = static_cast<int32_t>(m_scratch.GetCount());
    if (m_scratchRuns.IsEmpty() && !m_scratchRuns.Alloc(int64_t{m_width} / 2 + 2)) return false;
    return AllocWorkRows();
}

bool CCompressRasterMono::FinishRows(bool ok) {
    m_scratch.Free();
    m_scratchRuns.Free();
    m_scratchSize = 0;
    // Rows that could not be made (or a raster opened before it had any) are no content.
    m_hasContent = HasRowTable() || m_dataInWorkFile;
    return LockData(ok);
}

// Fills an empty raster from a rectangle of a bitmap; negative corners stand for the bitmap's own
// edges. The raster gets the size of the rectangle. On failure the phase is ended and the raster
// reset, so no partly filled raster remains.
bool CCompressRasterMono::CompressFromBits(int bmpWidth, int bmpHeight, int rowBytes,
                                           const BYTE* bits, bool invert, bool bottomUp, int x1,
                                           int y1, int x2, int y2) {
    if (IsColorRaster()) return RefuseColor();
    if (!CheckNoData()) return false;
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 < 0) x2 = bmpWidth - 1;
    if (y2 < 0) y2 = bmpHeight - 1;
    if (!CheckRasterSize(x2 - x1 + 1, y2 - y1 + 1)) return false;
    const int rows = y2 - y1 + 1;
    bool ok = PrepareRows(x2 - x1 + 1, rows);
    for (int i = 0; ok && i < rows; ++i) {
        // The 64-bit product matters for large bitmaps: row 30000 at 100000 bytes per row starts
        // at 3000000000, beyond an int.
        const BYTE* source = bits + static_cast<int64_t>(y1 + i) * rowBytes;
        // With three rows stored bottom up, source row 0 becomes raster row 2.
        const int target = bottomUp ? rows - 1 - i : i;
        ok = CompressRowFromBits(target, source, invert, 0, nullptr, x1, x2, 0);
    }
    if (!ok) {
        FinishRows(false);
        Reset(true);
        return false;
    }
    if (!FinishRows(true)) {
        Reset(true);
        return false;
    }
    return true;
}

// The runs handed back lie in the raster's own buffer: a later call for another span overwrites
// them and FreeRunBuffer releases them, so callers must not free or keep them. A row outside the
// raster, or one without code, succeeds with a count of 0 and a null pointer.
bool CCompressRasterMono::GetLineRuns(int* count, RASTER_RUN** runs, int x1, int x2, int y,
                                      int offset, int* capacity) {
    *count = 0;
    *runs = nullptr;
    if (IsColorRaster()) return RefuseColor();
    if (y < 0 || y >= m_rowCount) return true;
    // Trimming before the key is compared lets equal requests share the cache: at width 100, -5 to
    // 200 and 0 to 99 are the same span. Spans wholly outside are left alone here.
    if (x1 < 0 && x2 >= 0) x1 = 0;
    if (x2 > m_width - 1 && x1 <= m_width - 1) x2 = m_width - 1;
    if (m_rows[y].kind == RowKind::InFile && !LoadRowOnDemand(y)) return false;
    const RowEntry& row = m_rows[y];
    if (!row.code) return true;
    if (m_runs.IsEmpty()) {
        if (!m_runs.Alloc(int64_t{m_width} + 16)) return false;
        m_runCapacity = static_cast<int32_t>(m_runs.GetCount());
        ResetRunCacheKey();
    }
    if (capacity) *capacity = m_runCapacity;
    // The offset belongs to the key because it is already added into the cached runs.
    if (m_runKeyRow == y && m_runKeyX1 == x1 && m_runKeyX2 == x2 && m_runKeyOffset == offset) {
        *count = m_runCount;
        *runs = m_runs.GetData();
        return true;
    }
    int found = 0;
    RASTER_RUN* out = m_runs.GetData();
    if (row.kind == RowKind::ByteCode) {
        std::vector<BYTE> bits;
        // If this allocation fails, the run buffer hasn't been touched yet, so the old key still
        // matches its content.
        if (!Guarded([&] {
                bits.assign(static_cast<size_t>(RowBytesOf(m_width)) + 8, 0);
                return true;
            })) {
            return false;
        }
        ExpandByteCode(bits.data(), row.code, row.length, m_width, false);
        // Catches the spans that lie wholly outside: 120 to 130 at width 100 gives first 120 and
        // last 99, hence no runs.
        const int first = std::max(x1, 0);
        const int last = std::min(x2, m_width - 1);
        if (first <= last) {
            found = ExtractRowRuns(out, bits.data(), first, last, false);
            for (int i = 0; i < found; ++i) {
                out[i].x1 += offset;
                out[i].x2 += offset;
            }
        }
    } else {
        found = DecodeRunCode(out, row.code, row.length, m_width, x1, x2, offset);
    }
    m_runCount = found;
    // The key is written after decoding has filled the buffer, so it describes what the buffer
    // holds.
    m_runKeyRow = y;
    m_runKeyX1 = x1;
    m_runKeyX2 = x2;
    m_runKeyOffset = offset;
    *count = found;
    *runs = out;
    return true;
}

void CCompressRasterMono::FreeRunBuffer() {
    m_runs.Free();
    m_runCapacity = 0;
    m_runCount = 0;
    ResetRunCacheKey();
}

void CCompressRasterMono::ResetRunCacheKey() {
    // Row -1 can't match a request, since GetLineRuns turns negative rows away before it compares
    // the key.
    m_runKeyRow = -1;
    m_runKeyX1 = -1;
    m_runKeyX2 = -1;
    m_runKeyOffset = kNoRunOffset;
}

}  // namespace qmtrace
