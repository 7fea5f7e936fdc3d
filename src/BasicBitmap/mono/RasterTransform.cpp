// Transformed copies of a raster rectangle: plain, mirrored, turned by 180 degrees or rotated by
// 90 or 270 degrees, combined with the destination by replace, OR or AND, inverted or not.
// Straight copies work row by row on runs; a rotated copy turns each source row into a column of
// the destination, written into borrowed work bitmaps.
#include <algorithm>
#include <utility>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/MonoTexts.h"
#include "BasicBitmap/mono/RasterRectSource.h"
#include "BasicBitmap/mono/StorageSettingsGuard.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Messages.h"

namespace qmtrace {

namespace {

constexpr int kRotations = kRotate90 | kRotate270;
constexpr char kTextSourceOutside[] = "ラスターデータの範囲外の領域が、指定されました。";
constexpr char kTextDestinationOutside[] =
    "ラスターデータの範囲外の領域に、複写（またはコピー）することはできません。";
constexpr char kTextOnlyQuarterTurns[] = "90度と270度以外は、対応していません。";

bool Overlaps(int ax1, int ay1, int ax2, int ay2, int bx1, int by1, int bx2, int by2) {
    return ax1 <= bx2 && bx1 <= ax2 && ay1 <= by2 && by1 <= ay2;
}

// The gaps of sorted runs within lo..hi.
void TakeGaps(std::vector<RASTER_RUN>& gaps, const std::vector<RASTER_RUN>& runs, int lo, int hi) {
    // n sorted runs leave at most n + 1 gaps, so the buffer is sized for that and then cut to the
    // count found. The run 3..5 within 0..9 leaves 0..2 and 6..9.
    gaps.resize(runs.size() + 1);
    int count = 0;
    GetGapRuns(&count, gaps.data(), static_cast<int>(runs.size()), runs.data(), lo, hi);
    gaps.resize(static_cast<size_t>(count));
}

// Sorted runs that neither overlap nor touch: a row's runs as scanning its bits finds them.
void AppendCoalesced(std::vector<RASTER_RUN>& out, const RASTER_RUN& run) {
    // Looking at the last run is enough because runs arrive by ascending x1. Touching runs are
    // joined too: 3..5 followed by 6..9 becomes 3..9. The sum is taken in 64 bits so that an x2 at
    // the top of the int range cannot overflow.
    if (!out.empty() && int64_t{run.x1} <= int64_t{out.back().x2} + 1) {
        out.back().x2 = std::max(out.back().x2, run.x2);
        return;
    }
    out.push_back({run.x1, run.x2, 0});
}

// The pixels of either list; both sorted.
void UniteRuns(std::vector<RASTER_RUN>& out, const std::vector<RASTER_RUN>& a,
               const std::vector<RASTER_RUN>& b) {
    out.clear();
    size_t i = 0, j = 0;
    while (i < a.size() || j < b.size()) {
        const bool fromA = j >= b.size() || (i < a.size() && a[i].x1 <= b[j].x1);
        AppendCoalesced(out, fromA ? a[i++] : b[j++]);
    }
}

// The pixels of `a` that are not in `b`; both sorted, `b` without overlaps.
void SubtractRuns(std::vector<RASTER_RUN>& out, const std::vector<RASTER_RUN>& a,
                  const std::vector<RASTER_RUN>& b) {
    out.clear();
    // `j` passes the runs of `b` that end before the current run and never moves back, since `a`
    // ascends. The inner loop has its own index because one run of `b` can reach over several runs
    // of `a`.
    size_t j = 0;
    for (const RASTER_RUN& run : a) {
        // `from` is the first pixel of the run not yet decided. For 2..10 minus 4..5 and 8..12 it
        // goes 2, 6, 13: 2..3 and 6..7 are kept, and 13 lies past 10, so no tail follows.
        int64_t from = run.x1;
        while (j < b.size() && b[j].x2 < from) ++j;
        for (size_t k = j; k < b.size() && b[k].x1 <= run.x2 && from <= run.x2; ++k) {
            if (b[k].x1 > from) AppendCoalesced(out, {static_cast<int>(from), b[k].x1 - 1, 0});
            from = std::max<int64_t>(from, int64_t{b[k].x2} + 1);
        }
        if (from <= run.x2) AppendCoalesced(out, {static_cast<int>(from), run.x2, 0});
    }
}

}  // namespace

// ---- The rectangle request ---------------------------------------------------------------

CRasterRectSource::CRasterRectSource(int x1, int y1, int x2, int y2)
    : m_x1(std::min(x1, x2)),
      m_y1(std::min(y1, y2)),
      m_x2(std::max(x1, x2)),
      m_y2(std::max(y1, y2)) {}

bool CRasterRectSource::GetRect(int* x1, int* y1, int* x2, int* y2) {
    *x1 = m_x1;
    *y1 = m_y1;
    *x2 = m_x2;
    *y2 = m_y2;
    return true;
}

// Hands over each row with the full span m_x1..m_x2, which CopyRotatedRun relies on when it
// pre-fills the whole rectangle. The first row that fails ends the copy.
bool CRasterRectSource::Execute(CCompressRasterMono* raster, const CopyRecord& record) {
    for (int row = m_y1; row <= m_y2; ++row) {
        if (!raster->CopyRowKernel(row, m_x1, m_x2, record)) return false;
    }
    return true;
}

bool CRasterRectSource::FillSource(CCompressRasterMono* raster, int value) {
    return raster->FillRect(m_x1, m_y1, m_x2, m_y2, value, false);
}

// ---- Whole-raster transform ----------------------------------------------------------------

bool CCompressRasterMono::Transform(int flags, int option) {
    const CStorageSettingsGuard keepSettings(*this);
    // The row cache is keyed by this object's address, which stays the same while SwapContents
    // exchanges the pixels; rows left there would go on being served for the new picture.
    DropCachedRows();
    const bool rotated = (flags & kRotations) != 0;
    // The turned raster is made like this one: a colour raster keeps its depth, its palette and
    // its creation settings, and the copy hands it to the colour transform with the option.
    CCompressRasterMono turned;
    // A quarter turn exchanges the sides: 300 by 200 becomes 200 by 300. Mirroring and a half turn
    // keep them.
    if (!turned.CreateLike(rotated ? m_height : m_width, rotated ? m_width : m_height, this, -1)) {
        return false;
    }
    if (!turned.CopyRasterRect(0, 0, flags, this, 0, 0, m_width - 1, m_height - 1, option)) {
        return false;
    }
    return SwapContents(&turned);
}

bool CCompressRasterMono::CopyRowsTransformed(CCopyRequest* request, int x, int y, int flags,
                                              CCompressRasterMono* source) {
    // A null source means a copy within this raster. Mirroring and the half turn take the straight
    // path, because a source row stays a row; a quarter turn makes it a column.
    if (!source) source = this;
    if ((flags & kRotations) == 0) return CopyStraight(request, x, y, flags, source);
    return CopyRotatedRect(request, x, y, flags, source);
}

bool CCompressRasterMono::CopyStraight(CCopyRequest* request, int x, int y, int flags,
                                       CCompressRasterMono* source) {
    return CopyThroughSource(request, x, y, flags, source ? source : this, false);
}

bool CCompressRasterMono::CopyRotatedRect(CCopyRequest* request, int x, int y, int flags,
                                          CCompressRasterMono* source) {
    return CopyThroughSource(request, x, y, flags, source ? source : this, true);
}

bool CCompressRasterMono::CopyThroughSource(CCopyRequest* request, int x, int y, int flags,
                                            CCompressRasterMono* source, bool rotated) {
    if (IsColorRaster() || source->IsColorRaster()) return RefuseColor();
    int sx1 = 0, sy1 = 0, sx2 = 0, sy2 = 0;
    if (!request->GetRect(&sx1, &sy1, &sx2, &sy2)) return false;
    if (sx1 > sx2) std::swap(sx1, sx2);
    if (sy1 > sy2) std::swap(sy1, sy2);
    // Last column and row of the destination, inclusive. Source columns 10..19 and rows 0..4
    // placed at 0,0 end at 9,4 when straight and at 4,9 when rotated.
    const int dx2 = x + (rotated ? sy2 - sy1 : sx2 - sx1);
    const int dy2 = y + (rotated ? sx2 - sx1 : sy2 - sy1);
    // Without kCopyClip a rectangle that leaves either raster is refused before anything is
    // written. With it the rectangle may hang over the edges, and the row kernels drop what falls
    // outside the destination.
    if ((flags & kCopyClip) == 0) {
        if (sx1 < 0 || sy1 < 0 || sx2 >= source->m_width || sy2 >= source->m_height) {
            return ReportError(kTextSourceOutside);
        }
        if (x < 0 || y < 0 || dx2 >= m_width || dy2 >= m_height) {
            return ReportError(kTextDestinationOutside);
        }
    }
    // The source can be read directly if it is another raster or if the two rectangles share no
    // pixel, as no pixel still to be read is then overwritten. Corners are inclusive, so a single
    // shared column or row counts as overlap.
    if (source != this || !Overlaps(x, y, dx2, dy2, sx1, sy1, sx2, sy2)) {
        return rotated
                   ? CopyRotatedRun(request, x, y, flags, source, sx1, sy1, sx2, sy2, false, 0, 0)
                   : CopyStraightRun(request, x, y, flags, source, sx1, sy1, sx2, sy2, false, 0, 0);
    }
    // The destination overlaps the source: the copy reads a snapshot of the source rectangle,
    // cut to the raster, and what lies outside the cut reads as background.
    const int cx1 = std::max(sx1, 0);
    const int cy1 = std::max(sy1, 0);
    const int cx2 = std::min(sx2, m_width - 1);
    const int cy2 = std::min(sy2, m_height - 1);
    CCompressRasterMono snapshot;
    if (cx1 <= cx2 && cy1 <= cy2 && !snapshot.CreateFromRect(this, cx1, cy1, cx2, cy2)) {
        return false;
    }
    // The snapshot's pixel 0,0 is cx1,cy1 of the raster, hence the negative offsets: with cy1 =
    // 10, source row 12 is read from snapshot row 2. The requested rectangle is passed uncut,
    // because the mapping to the destination is counted from its corners.
    return rotated ? CopyRotatedRun(request, x, y, flags, &snapshot, sx1, sy1, sx2, sy2, true, -cx1,
                                    -cy1)
                   : CopyStraightRun(request, x, y, flags, &snapshot, sx1, sy1, sx2, sy2, true,
                                     -cx1, -cy1);
}

namespace {

int NormaliseTurn(int flags) {
    // A half turn equals mirroring both axes, so the kernels need to test the mirror flags alone.
    if (flags & kTurn180) flags = (flags & ~kTurn180) | kMirrorX | kMirrorY;
    return flags;
}

int MoveValue(int flags) {
    return (flags & kMoveLeavingBackground) ? 0 : 1;
}

}  // namespace

bool CCompressRasterMono::CopyStraightRun(CCopyRequest* request, int x, int y, int flags,
                                          CCompressRasterMono* source, int sx1, int sy1, int sx2,
                                          int sy2, bool fromTemp, int offsetX, int offsetY) {
    flags = NormaliseTurn(flags);
    const bool move = (flags & (kMoveLeavingBackground | kMoveLeavingForeground)) != 0;
    CopyRecord record{flags, source, x, y, sx1, sx2, sy1, sy2, fromTemp, offsetX, offsetY, false};
    // If the destination fails to open, the source is closed again. For a copy within one raster
    // both calls go to the same object, which is then opened twice and closed twice.
    if (!source->Open(0, -1, -1)) return false;
    if (!Open(0, -1, -1)) return source->CloseOnError(false);
    bool ok = true;
    // A move from a snapshot fills the source area before the copy, because a later fill would
    // wipe the part of the copy that overlaps the source. Without a snapshot the fill has to wait,
    // as Execute still reads those pixels.
    if (move && fromTemp) ok = request->FillSource(this, MoveValue(flags));
    ok = ok && request->Execute(this, record);
    if (ok && move && !fromTemp) ok = request->FillSource(source, MoveValue(flags));
    if (!ok) {
        CloseOnError(false);
        return source->CloseOnError(false);
    }
    // The result is kept in a variable so that the source is closed even when closing the
    // destination failed.
    const bool closed = Close(true, false);
    return source->Close(true, false) && closed;
}

bool CCompressRasterMono::CopyRotatedRun(CCopyRequest* request, int x, int y, int flags,
                                         CCompressRasterMono* source, int sx1, int sy1, int sx2,
                                         int sy2, bool fromTemp, int offsetX, int offsetY) {
    flags = NormaliseTurn(flags);
    const bool move = (flags & (kMoveLeavingBackground | kMoveLeavingForeground)) != 0;
    CopyRecord record{flags, source, x, y, sx1, sx2, sy1, sy2, fromTemp, offsetX, offsetY, true};
    if (!source->Open(0, -1, -1)) return false;
    if (!Open(0, -1, -1)) return source->CloseOnError(false);
    const auto fail = [&] {
        m_copyColumnRows.clear();
        CloseOnError(false);
        return source->CloseOnError(false);
    };
    bool ok = true;
    if (move && fromTemp) ok = request->FillSource(this, MoveValue(flags));
    // The destination rows of the rectangle, cut to the raster, go into a work bitmap.
    const int first = std::max(y, 0);
    // A rotated copy is as high as the source rectangle is wide: columns 10..19 at y = -3 give
    // rows -3..6, of which 0..6 remain.
    const int last = std::min(y + (sx2 - sx1), m_height - 1);
    m_copyColumnRows.clear();
    m_copyColumnFirst = first;
    if (ok && first <= last) {
        int slot = -1;
        // The edit row goes back as it was decoded before the band is borrowed over it.
        ok = FlushEditRow(m_editRowInverted);
        ok = ok && BorrowRows(&slot, first, last, false) && Guarded([&] {
                 m_copyColumnRows.resize(static_cast<size_t>(last - first + 1));
                 return true;
             });
        for (int r = first; ok && r <= last; ++r) {
            int rowBytes = 0;
            // Entry r - first holds the start of destination row r, so the column writer can step
            // through rows by plain pointers. A null pointer ends the copy as a failure.
            m_copyColumnRows[static_cast<size_t>(r - first)] = GetBorrowedRowPointer(r, &rowBytes);
            ok = m_copyColumnRows[static_cast<size_t>(r - first)] != nullptr;
        }
    }
    // A replacing copy of a plain rectangle pre-fills each column it writes; doing it for the
    // whole rectangle at once, row by row, is the same and far faster.
    m_copyColumnsPrefilled = false;
    // Limited to CRasterRectSource because it passes the full span for each row. Another kind of
    // request may pass shorter spans, and filling the whole rectangle would then change pixels it
    // does not cover. OR and AND copies need the old pixels and get no fill.
    if (ok && !m_copyColumnRows.empty() && (flags & (kCopyOr | kCopyAnd)) == 0 &&
        dynamic_cast<CRasterRectSource*>(request) != nullptr) {
        const int c1 = std::max(x, 0);
        const int c2 = std::min(x + (sy2 - sy1), m_width - 1);
        for (BYTE* row : m_copyColumnRows) {
            if (c1 > c2) break;
            // An inverted copy starts from foreground and the source runs then clear their pixels;
            // a plain one starts from background and sets them.
            if (flags & kCopyInvert) {
                SetRowBits(row, c1, c2);
            } else {
                ClearRowBits(row, c1, c2);
            }
        }
        m_copyColumnsPrefilled = true;
    }
    ok = ok && request->Execute(this, record);
    m_copyColumnsPrefilled = false;
    // The pointers lead into the borrowed band, so they are dropped before it goes back.
    // ReturnRows runs after a successful copy, ReleaseBorrowedRows on either outcome.
    m_copyColumnRows.clear();
    if (ok && first <= last) ok = ReturnRows(false, false);
    ReleaseBorrowedRows(false);
    if (ok && move && !fromTemp) ok = request->FillSource(source, MoveValue(flags));
    if (!ok) return fail();
    const bool closed = Close(true, false);
    return source->Close(true, false) && closed;
}

// ---- Per-row kernels ---------------------------------------------------------------------

bool CCompressRasterMono::CopyRowKernel(int row, int x1, int x2, const CopyRecord& record) {
    return record.rotated ? CopyRowRotated(row, x1, x2, record)
                          : CopyRowStraight(row, x1, x2, record);
}

// For an AND copy: the gaps between the source runs, where the destination loses its pixels. The
// destination keeps them only where the source has foreground (background with the invert flag).
bool CCompressRasterMono::TakeKeptGaps(int x1, int x2, int flags) {
    return Guarded([&] {
        // Inverting first turns m_copyRuns into the source's background, so the gaps taken next
        // are its foreground. For a run 3..5 in 0..9 a plain copy clears 0..2 and 6..9, an
        // inverted one 3..5. m_copyRuns no longer holds the source runs after that.
        if (flags & kCopyInvert) {
            TakeGaps(m_copyGaps, m_copyRuns, x1, x2);
            std::swap(m_copyGaps, m_copyRuns);
        }
        TakeGaps(m_copyGaps, m_copyRuns, x1, x2);
        return true;
    });
}

// Leaves the source row's runs in m_copyRuns. With a snapshot cut at column 20, offsetX is -20:
// columns 20..29 are read as 0..9 and moved back by 20. The runs are copied because the clamping
// below and TakeKeptGaps change the list.
bool CCompressRasterMono::TakeSourceRuns(int row, int x1, int x2, const CopyRecord& record) {
    int count = 0;
    RASTER_RUN* runs = nullptr;
    // Runs come back in the coordinates of the requested rectangle, also from a snapshot.
    if (!record.source->GetLineRuns(&count, &runs, x1 + record.offsetX, x2 + record.offsetX,
                                    row + record.offsetY, -record.offsetX, nullptr)) {
        return false;
    }
    return Guarded([&] {
        m_copyRuns.assign(runs, runs + count);
        // The snapshot's rows end at its own width; a run must not pass the requested span.
        for (RASTER_RUN& run : m_copyRuns) {
            run.x1 = std::max(run.x1, x1);
            run.x2 = std::min(run.x2, x2);
        }
        return true;
    });
}

// Source columns 10..14 at dstX 100 go to 100..104; mirrored, 10 goes to 104 and 14 to 100.
// `width` belongs to the whole rectangle, not to the span, so partial spans also land in their
// mirrored place.
void CCompressRasterMono::MapX(int* out, int x, int dstX, int sx1, int width, int flags) {
    *out = (flags & kMirrorX) ? dstX + (sx1 + width - 1 - x) : dstX + (x - sx1);
}

bool CCompressRasterMono::SetHoriLineDataForContinuousToAny(int value, BYTE* row, int runCount,
                                                            const RASTER_RUN* runs,
                                                            const CopyRecord& record) {
    // The values 1 and 0 set and clear pixels, -1 leaves the row as it is, and the rest are
    // reported as errors.
    if (value == -1) return true;
    if (value != 0 && value != 1) {
        return ReportError(
            "Programming error ： CCompressRasterMono::SetHoriLineDataForContinuousToAny() "
            "でエラーが起きました。");
    }
    const int width = record.sx2 - record.sx1 + 1;
    for (int i = 0; i < runCount; ++i) {
        int a = 0;
        int b = 0;
        MapX(&a, runs[i].x1, record.dstX, record.sx1, width, record.flags);
        MapX(&b, runs[i].x2, record.dstX, record.sx1, width, record.flags);
        if (a > b) std::swap(a, b);
        // A run wholly outside is skipped before the clamping, which would give a reversed range:
        // -5..-3 would become 0..-3.
        if (b < 0 || a >= m_width) continue;
        a = std::max(a, 0);
        b = std::min(b, m_width - 1);
        if (value == 1) {
            SetRowBits(row, a, b);
        } else {
            ClearRowBits(row, a, b);
        }
    }
    return true;
}

bool CCompressRasterMono::WriteRunsToRow(BYTE* row, int runCount, const RASTER_RUN* runs,
                                         const CopyRecord& record) {
    const int value = (record.flags & kCopyInvert) ? 0 : 1;
    return SetHoriLineDataForContinuousToAny(value, row, runCount, runs, record);
}

bool CCompressRasterMono::CopyRowStraight(int row, int x1, int x2, const CopyRecord& record) {
    const int flags = record.flags;
    const int target =
        (flags & kMirrorY) ? record.dstY + (record.sy2 - row) : record.dstY + (row - record.sy1);
    // A row that falls outside the destination is clipped. That counts as success, so the request
    // goes on with its next row.
    if (target < 0 || target >= m_height) return true;
    if (!TakeSourceRuns(row, x1, x2, record)) return false;
    if (CanCopyIntoRowRuns(target, record)) return CopyRunsIntoRow(target, x1, x2, record);
    BYTE* dest = nullptr;
    if (!GetRowForEdit(&dest, target, false, true, nullptr, true)) return false;
    if (flags & kCopyAnd) {
        if (!TakeKeptGaps(x1, x2, flags)) return false;
        return SetHoriLineDataForContinuousToAny(0, dest, static_cast<int>(m_copyGaps.size()),
                                                 m_copyGaps.data(), record);
    }
    // A replacing copy first brings the span to background, or foreground if inverted, since the
    // runs written afterwards touch just the source's set pixels. An OR copy skips this and keeps
    // what was there.
    if ((flags & kCopyOr) == 0) {
        const RASTER_RUN span{x1, x2, 0};
        const int fill = (flags & kCopyInvert) ? 1 : 0;
        if (!SetHoriLineDataForContinuousToAny(fill, dest, 1, &span, record)) return false;
    }
    return WriteRunsToRow(dest, static_cast<int>(m_copyRuns.size()), m_copyRuns.data(), record);
}

// The run path needs a row of run code that is neither being edited as bits nor lent out, and a
// source other than the raster itself, whose rows the bit path reads before it writes them.
bool CCompressRasterMono::CanCopyIntoRowRuns(int y, const CopyRecord& record) const {
    if (record.source == this || m_compressionMethod != 1 || m_hasRowPointers) return false;
    if (!m_editRow.GetData() || y < 0 || y >= m_rowCount) return false;
    // A row held as bits in the edit buffer may be ahead of its run code, so it stays on the bit
    // path.
    if (m_editRowValid && m_editRowIndex == y) return false;
    const RowEntry& entry = m_rows[y];
    return entry.borrowedSlot == kNotBorrowed &&
           (entry.kind == RowKind::RunCode || entry.kind == RowKind::Blank);
}

// Does the copy as set operations on sorted runs, without expanding the row to bits. The row's
// runs go into m_copyRowRuns, the mapped source runs are added or taken away, and WriteRunRow
// stores the result after all steps have succeeded.
bool CCompressRasterMono::CopyRunsIntoRow(int target, int x1, int x2, const CopyRecord& record) {
    const int flags = record.flags;
    const int width = record.sx2 - record.sx1 + 1;
    // A plain copy over the whole row leaves nothing of what the row held.
    int spanStart = 0;
    int spanEnd = 0;
    MapX(&spanStart, x1, record.dstX, record.sx1, width, flags);
    MapX(&spanEnd, x2, record.dstX, record.sx1, width, flags);
    // The mapped span must reach both edges. The old runs are then not read, `count` stays 0 and
    // the row starts empty, which changes nothing because the span's fill would erase or cover
    // them anyway.
    const bool replacesRow = (flags & (kCopyAnd | kCopyOr)) == 0 &&
                             std::min(spanStart, spanEnd) <= 0 &&
                             std::max(spanStart, spanEnd) >= m_width - 1;
    int count = 0;
    RASTER_RUN* runs = nullptr;
    if (!replacesRow && !GetLineRuns(&count, &runs, 0, m_width - 1, target, 0, nullptr)) {
        return false;
    }
    // Runs in the destination's columns, cut to the row and sorted.
    const auto map = [&](const RASTER_RUN* from, size_t n) {
        m_copyMapped.clear();
        for (size_t i = 0; i < n; ++i) {
            int a = 0;
            int b = 0;
            MapX(&a, from[i].x1, record.dstX, record.sx1, width, flags);
            MapX(&b, from[i].x2, record.dstX, record.sx1, width, flags);
            if (a > b) std::swap(a, b);
            if (b < 0 || a >= m_width) continue;
            m_copyMapped.push_back({std::max(a, 0), std::min(b, m_width - 1), 0});
        }
        // UniteRuns and SubtractRuns need ascending order, and mirroring reverses it: in a
        // rectangle 10 wide at column 0, 1..2 and 6..7 become 7..8 and 2..3.
        if (flags & kMirrorX) std::reverse(m_copyMapped.begin(), m_copyMapped.end());
    };
    // Sets (value 1) or clears (value 0) the mapped runs in the row's runs.
    const auto apply = [&](int value) {
        if (value == 1) {
            UniteRuns(m_copyCombined, m_copyRowRuns, m_copyMapped);
        } else {
            SubtractRuns(m_copyCombined, m_copyRowRuns, m_copyMapped);
        }
        // The set operations clear their output before reading, so the result needs a second list.
        // The swap makes it the input of the next step.
        std::swap(m_copyRowRuns, m_copyCombined);
    };
    const bool edited = Guarded([&] {
        m_copyRowRuns.clear();
        for (int i = 0; i < count; ++i) AppendCoalesced(m_copyRowRuns, runs[i]);
        if (flags & kCopyAnd) {
            if (!TakeKeptGaps(x1, x2, flags)) return false;
            map(m_copyGaps.data(), m_copyGaps.size());
            apply(0);
            return true;
        }
        // For a row holding 0..9, a span 2..6 and a source run 4..5, the fill leaves 0..1 and
        // 7..9, then the run is added: 0..1, 4..5, 7..9.
        if ((flags & kCopyOr) == 0) {
            const RASTER_RUN span{x1, x2, 0};
            map(&span, 1);
            apply((flags & kCopyInvert) ? 1 : 0);
        }
        map(m_copyRuns.data(), m_copyRuns.size());
        apply((flags & kCopyInvert) ? 0 : 1);
        return true;
    });
    if (!edited) return false;
    return WriteRunRow(target, m_copyRowRuns.data(), static_cast<int>(m_copyRowRuns.size()));
}

// Turns each source run into a stretch of rows in one column. The column must lie within the
// raster, which CopyRowRotated checks; the rows are clipped here to the borrowed band.
bool CCompressRasterMono::SetVertLineDataForContinuousToAny(int value, int column, int runCount,
                                                            const RASTER_RUN* runs,
                                                            const CopyRecord& record) {
    if (value == -1) return true;
    if (value != 0 && value != 1) {
        return ReportError(
            "Programming error ： CCompressRasterMono::SetVertLineDataForContinuousToAny() "
            "でエラーが起きました。");
    }
    const int flags = record.flags;
    if ((flags & kRotations) == 0) {
        ShowMessage(kTextOnlyQuarterTurns);
        return true;
    }
    const int first = m_copyColumnFirst;
    const int last = first + static_cast<int>(m_copyColumnRows.size()) - 1;
    // The leftmost pixel is the highest bit of a byte: column 10 is mask 0x20 in byte 1.
    const BYTE mask = static_cast<BYTE>(0x80 >> (column & 7));
    const int byte = column >> 3;
    for (int i = 0; i < runCount; ++i) {
        // With kRotate90 the source's right end comes out on top: for columns 0..9 at dstY 0, run
        // 2..4 covers rows 7..5, swapped to 5..7. The other turn gives rows 2..4.
        int a = (flags & kRotate90) ? record.dstY + (record.sx2 - runs[i].x1)
                                    : record.dstY + (runs[i].x1 - record.sx1);
        int b = (flags & kRotate90) ? record.dstY + (record.sx2 - runs[i].x2)
                                    : record.dstY + (runs[i].x2 - record.sx1);
        if (a > b) std::swap(a, b);
        a = std::max(a, first);
        b = std::min(b, last);
        for (int r = a; r <= b; ++r) {
            BYTE& cell = m_copyColumnRows[static_cast<size_t>(r - first)][byte];
            if (value == 1) {
                cell |= mask;
            } else {
                cell &= static_cast<BYTE>(~mask);
            }
        }
    }
    return true;
}

bool CCompressRasterMono::WriteRunsAsColumns(int column, int runCount, const RASTER_RUN* runs,
                                             const CopyRecord& record) {
    const int value = (record.flags & kCopyInvert) ? 0 : 1;
    return SetVertLineDataForContinuousToAny(value, column, runCount, runs, record);
}

bool CCompressRasterMono::CopyRowRotated(int row, int x1, int x2, const CopyRecord& record) {
    const int flags = record.flags;
    if ((flags & kRotations) == 0) {
        ShowMessage(kTextOnlyQuarterTurns);
        return true;
    }
    // With kRotate90 source rows 3..7 at dstX 0 fill columns 0..4 in that order, with the other
    // turn columns 4..0.
    const int column =
        (flags & kRotate90) ? record.dstX + (row - record.sy1) : record.dstX + (record.sy2 - row);
    // A clipped column, or a rectangle with no destination row inside the raster, leaves nothing
    // to write and counts as success.
    if (column < 0 || column >= m_width || m_copyColumnRows.empty()) return true;
    if (!TakeSourceRuns(row, x1, x2, record)) return false;
    if (flags & kCopyAnd) {
        if (!TakeKeptGaps(x1, x2, flags)) return false;
        return SetVertLineDataForContinuousToAny(0, column, static_cast<int>(m_copyGaps.size()),
                                                 m_copyGaps.data(), record);
    }
    // The span is filled here unless CopyRotatedRun has already done so for the whole rectangle.
    if ((flags & kCopyOr) == 0 && !m_copyColumnsPrefilled) {
        const RASTER_RUN span{x1, x2, 0};
        const int fill = (flags & kCopyInvert) ? 1 : 0;
        if (!SetVertLineDataForContinuousToAny(fill, column, 1, &span, record)) return false;
    }
    return WriteRunsAsColumns(column, static_cast<int>(m_copyRuns.size()), m_copyRuns.data(),
                              record);
}

}  // namespace qmtrace
