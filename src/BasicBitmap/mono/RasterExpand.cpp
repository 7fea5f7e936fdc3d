// Drawing a rectangle of the raster into a rectangle of a plain 1-bit bitmap of another size,
// straight from the row codes: a reduced overview, a 1:1 copy or an enlargement. Method 1 maps
// the runs of the selected source rows through two position tables; method 2 ORs the source
// rows of each destination row together and stretches the result.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/bits/SkipLine.h"
#include "BasicBitmap/bits/StretchScale.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/MonoTexts.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "BasicBitmap/mono/RowCode.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/geometry/LinearMap.h"

namespace qmtrace {

namespace {

// Which source rows feed each destination row.
class CRowMap : public CObject {
public:
    // Prepares the mapping for one rectangle pair and must run before GetSourceRows. When the
    // destination has more rows than the source, d widens the line by half a source row at both
    // ends, so that the outer source rows get a full share of destination rows; otherwise the line
    // runs from edge to edge.
    void Set(int sy1, int sy2, int y1, int y2) {
        m_sy1 = sy1;
        m_sy2 = sy2;
        m_y1 = y1;
        m_y2 = y2;
        m_degenerate = y1 == y2;
        m_scale = static_cast<double>(y2 - y1 + 1) / (sy2 - sy1 + 1);
        const double d = y2 - y1 > sy2 - sy1 ? 0.5 : 0.0;
        // The rows of a single destination row are all the source rows: no line to draw.
        if (!m_degenerate) m_map.Set(y1, sy1 - d, y2, sy2 + d);
    }

    // Returns the inclusive source range for destination row y. Reducing rows 0..9 to 0..2 gives
    // m_scale 0.3: y = 0 takes 0..2, y = 1 takes 3..6 and y = 2 takes 7..9. The end comes from the
    // same expression as the next start, so no source row is skipped or used twice. In an
    // enlargement that end can fall below the start, and raising it to the start makes
    // neighbouring destination rows repeat one source row. The clamps catch values past the
    // rectangle.
    void GetSourceRows(int* lo, int* hi, int y) const {
        if (m_degenerate) {
            *lo = m_sy1;
            *hi = m_sy2;
        } else if (m_y2 - m_y1 < m_sy2 - m_sy1) {
            *lo = m_sy1 + RoundToInt((y - m_y1) / m_scale);
            *hi = m_sy1 + RoundToInt((y - m_y1 + 1) / m_scale) - 1;
        } else {
            // The line through (y1, sy1 - d) and (y2, sy2 + d); its value at a tie decides.
            *lo = RoundToInt(m_map.Evaluate(y));
            *hi = RoundToInt(m_map.Evaluate(y + 1)) - 1;
        }
        *hi = std::max(*hi, *lo);
        *lo = std::clamp(*lo, m_sy1, m_sy2);
        *hi = std::clamp(*hi, m_sy1, m_sy2);
    }

private:
    int m_sy1 = 0, m_sy2 = 0, m_y1 = 0, m_y2 = 0;
    bool m_degenerate = false;
    // Destination rows per source row, below 1 for a reduction.
    double m_scale = 1.0;
    // Set only when the destination has more than one row; GetSourceRows evaluates it for
    // enlargements and equal heights.
    CLinearMap m_map;
};

// The product is formed in 64 bits, so the offset of a row deep in a large bitmap does not
// overflow an int.
BYTE* DestRow(BYTE* bits, int rowBytes, int y) {
    return bits + static_cast<int64_t>(y) * rowBytes;
}

}  // namespace

// Entry k stands for source column sx1 + k and gives the first and last destination column it
// covers, so each table needs sx2 - sx1 + 1 entries. A run is then placed with two lookups: the
// start of its first column and the end of its last.
void CCompressRasterMono::BuildPositionTables(int* start, int* end, int x1, int x2, int sx1,
                                              int sx2, int /*size*/, WORD* start16, WORD* end16) {
    const double r = static_cast<double>(x2 - x1 + 1) / (sx2 - sx1 + 1);
    const bool wider = x2 - x1 > sx2 - sx1;
    for (int k = 0; k <= sx2 - sx1; ++k) {
        int first;
        int last;
        // Not widening: 8 columns onto 0..3 give r = 0.5. Column 0 gets first = 0 and last = -1,
        // raised to 0 below; columns 2 and 7 land on 1 and 3. At equal widths each column maps to
        // itself.
        if (!wider) {
            first = x1 + static_cast<int>(std::floor((k + 0.5) * r));
            last = x1 + static_cast<int>(std::floor((k + 1.5) * r)) - 1;
        } else {
            // Widening: 3 columns onto 0..6 give r = 2.33 and the ranges 0..1, 2..4 and 5..6,
            // which join without gaps because one range ends just before the next begins.
            first = x1 + RoundToInt(k * r);
            last = x1 + RoundToInt((k + 1) * r) - 1;
        }
        // A source column always keeps at least one destination column, so a thin line does not
        // vanish in a reduction.
        last = std::max(last, first);
        start[k] = std::clamp(first, x1, x2);
        end[k] = std::clamp(last, x1, x2);
        // The 16-bit copies are filled only when both tables are given. Their values must fit a
        // WORD; ExpandByRunMapping asks for them only while x2 is at most 65520.
        if (start16 && end16) {
            start16[k] = static_cast<WORD>(start[k]);
            end16[k] = static_cast<WORD>(end[k]);
        }
    }
}

void CCompressRasterMono::SetYStepSelection(int table, int argument) {
    m_yStepTable = table;
    m_yStepArgument = argument;
}

// In yMode 1 the step is the whole-number row ratio: 100 source rows on 30 destination rows give
// 3, and an enlargement gives 0, raised to 1. Other modes leave the choice to the skip-line slot
// set by SetYStepSelection.
int CCompressRasterMono::GetYStep(int x1, int y1, int x2, int y2, int sx1, int sy1, int sx2,
                                  int sy2, int yMode) const {
    if (yMode == 1) return std::max((sy2 - sy1 + 1) / (y2 - y1 + 1), 1);
    return GetSkipLineStep(GetSkipLineSlot(m_yStepTable), m_yStepArgument, x1, y1, x2, y2, sx1, sy1,
                           sx2, sy2);
}

// Checks the rectangles, brings the needed rows into memory, draws with the selected method and
// hands the rows back. The destination must lie inside the bitmap, while the source is checked
// only for order here, since the drawing methods clip it to the raster.
bool CCompressRasterMono::ExpandToBits(int x1, int y1, int x2, int y2, int bmpWidth, int bmpHeight,
                                       int rowBytes, BYTE* bits, int sx1, int sy1, int sx2, int sy2,
                                       bool invert, bool clearFirst, int yMode,
                                       CStretchScaleRecord* scale, bool flip) {
    if (IsColorRaster() && GetBitCount() > 1) {
        return ReportError("対応していないイメージのタイプです。");
    }
    if (sx1 > sx2 || sy1 > sy2) return ReportError("範囲外のラスター領域が、指定されました。");
    if (x1 < 0 || x1 > x2 || x2 >= bmpWidth || y1 < 0 || y1 > y2 || y2 >= bmpHeight) {
        return ReportError("範囲外の領域（出力領域に対して）が、指定されました。");
    }
    // Run mapping draws inverted runs by clearing bits, so the background of an inverted picture
    // has to be ones.
    if (clearFirst) {
        if (invert) {
            SetBitRect(x1, y1, x2, y2, rowBytes, bits);
        } else {
            ClearBitRect(x1, y1, x2, y2, rowBytes, bits);
        }
    }
    // The step is needed before the unlock: a dense one loads the rows at once, a sparse one
    // leaves them in the work file for LoadRowOnDemand, which reads just those the drawing lands
    // on.
    const int step = GetYStep(x1, y1, x2, y2, sx1, sy1, sx2, sy2, yMode);
    // A height of 0 would give an upper bound of -1, and std::clamp requires that its bounds are
    // in order.
    const int last = std::max(m_height - 1, 0);
    if (!UnlockData(false, std::clamp(sy1, 0, last), std::clamp(sy2, 0, last), true,
                    IsDenseStep(step))) {
        LockData(false);
        return false;
    }
    bool result;
    switch (m_expansionMethod) {
        case 1:
            result = ExpandByRunMapping(x1, y1, x2, y2, rowBytes, bits, sx1, sy1, sx2, sy2, invert,
                                        yMode, scale);
            break;
        case 2:
            result = ExpandByOrStretch(x1, y1, x2, y2, rowBytes, bits, sx1, sy1, sx2, sy2, invert,
                                       yMode);
            break;
        default: result = ReportError("この伸長方式には、対応していません。");
    }
    // Rows are swapped from the outside inwards. For y1 = 0 and y2 = 4 the pairs are 0 and 4, then
    // 1 and 3; row 2 stays where it is.
    if (result && flip) {
        // Only the bits x1..x2 change places: the edge bytes are shared with other columns.
        std::vector<BYTE> keep;
        result = Guarded([&] {
            // The saved bits are packed from bit 0, so they need no more bytes than the span
            // x1..x2 touches; one byte is spare.
            keep.resize(static_cast<size_t>(x2 / 8 - x1 / 8 + 2));
            return true;
        });
        for (int k = 0; result && y1 + k < y2 - k; ++k) {
            BYTE* top = DestRow(bits, rowBytes, y1 + k);
            BYTE* bottom = DestRow(bits, rowBytes, y2 - k);
            BYTE* saved = keep.data();
            CopyBits(0, saved, x1, x2, top, false);
            CopyBits(x1, top, x1, x2, bottom, false);
            CopyBits(x1, bottom, 0, x2 - x1, saved, false);
        }
    }
    // The rows are handed back after a failed drawing too. Passing the result on keeps
    // LockDataFile from saving after a failure, and a failed lock fails the whole call.
    const bool handedBack = LockData(result);
    return result && handedBack;
}

// Each needed source row is turned into runs in destination columns once, and these are drawn into
// every destination row that uses it. A failure part way leaves the rows drawn so far in the
// bitmap.
bool CCompressRasterMono::ExpandByRunMapping(int x1, int y1, int x2, int y2, int rowBytes,
                                             BYTE* bits, int sx1, int sy1, int sx2, int sy2,
                                             bool invert, int yMode, CStretchScaleRecord* scale) {
    const int columns = sx2 - sx1 + 1;
    CBitmapS* bitmap = IsColorRaster() ? m_bitmap : nullptr;
    // The horizontal tables: the caller's prepared record when it covers the columns, else one
    // of this call's own.
    CStretchScaleRecord local;
    CStretchXScale* part = scale ? &scale->GetX() : &local.GetX();
    // A prepared table with fewer entries than there are columns would be indexed past its end by
    // the lookups in mapRow.
    if (part->IsBuilt() && part->GetTableSize() < columns) part = &local.GetX();
    // The table width is chosen only before the first build. A record built earlier keeps its own,
    // which is why narrowTables below tests the pointers as well.
    if (!part->IsBuilt()) part->SetBuild16BitTables(x2 <= 65520 && !bitmap);
    if (!part->Build(this, yMode, x1, x2, sx1, sx2)) return false;
    const int* start = part->GetStartTable();
    const int* end = part->GetEndTable();
    const WORD* start16 = part->GetStartTable16();
    const WORD* end16 = part->GetEndTable16();
    const bool narrowTables = start16 && end16 && x2 <= 65520 && !bitmap;
    RASTER_RUN* found = part->GetRunBuffer();
    std::vector<RASTER_RUN> mapped;
    if (!Guarded([&] {
            mapped.reserve(static_cast<size_t>(part->GetRunCapacity()));
            return true;
        })) {
        return false;
    }
    CRowMap map;
    map.Set(sy1, sy2, y1, y2);
    const bool narrower = x2 - x1 < sx2 - sx1;
    const int step = GetYStep(x1, y1, x2, y2, sx1, sy1, sx2, sy2, yMode);
    // Columns right of the raster hold no pixels; if the rectangle starts beyond the edge, mapRow
    // leaves the run list empty.
    const int spanEnd = std::min(sx2, m_width - 1);
    std::vector<BYTE> expanded;
    std::vector<RASTER_RUN> gaps;
    int lastRow = -1;

    // The mapped runs of source row r.
    const auto mapRow = [&](int r) -> bool {
        // Cleared first, so that a row without code draws nothing instead of repeating the runs of
        // the row before.
        mapped.clear();
        if (sx1 > spanEnd) return true;
        int count = 0;
        const BYTE* source = nullptr;
        if (bitmap) {
            source = GetBitmapLine(r);
            if (!source) return false;
        } else {
            // A row the sparse unlock left in the file is read when it is first wanted.
            if (m_rows[r].kind == RowKind::InFile && !LoadRowOnDemand(r)) return false;
            const RowEntry& row = m_rows[r];
            if (!row.code) return true;
            if (row.kind == RowKind::RunCode) {
                count = DecodeRunCode(found, row.code, row.length, m_width, sx1, spanEnd, 0);
            } else if (row.kind == RowKind::ByteCode) {
                // Zeroed for each row, so that no bits of the previous one remain. A width of 100
                // gives 21 bytes, of which 13 hold pixels.
                expanded.assign(static_cast<size_t>(m_width) / 8 + 9, 0);
                ExpandByteCode(expanded.data(), row.code, row.length, m_width, false);
                source = expanded.data();
            } else {
                return true;
            }
        }
        if (source) count = ExtractRowRuns(found, source, sx1, spanEnd, false);
        // Between and around n runs there are at most n + 1 gaps, hence the extra entry.
        if (bitmap && bitmap->IsReversedPolarity()) {
            // Clear bits are the foreground of this image: its runs are the gaps.
            gaps.resize(static_cast<size_t>(count) + 1);
            GetGapRuns(&count, gaps.data(), count, found, sx1, spanEnd);
            std::copy(gaps.begin(), gaps.begin() + count, found);
        }
        // With 8 columns reduced onto 0..3, the run 2..5 becomes 1..2: the start of column 2 and
        // the end of column 5.
        for (int i = 0; i < count; ++i) {
            const size_t from = static_cast<size_t>(found[i].x1 - sx1);
            const size_t to = static_cast<size_t>(found[i].x2 - sx1);
            const int first = narrowTables ? start16[from] : start[from];
            const int last = narrowTables ? end16[to] : end[to];
            // In a reduction neighbouring runs often meet: single pixels in columns 0 and 2 of
            // that example become 0 and 1 and are joined to 0..1. This relies on the runs coming
            // from left to right and only saves repeated drawing of the same bits.
            if (narrower && !mapped.empty() && first <= mapped.back().x2 + 1) {
                mapped.back().x2 = std::max(mapped.back().x2, last);
            } else {
                mapped.push_back({first, last, 0});
            }
        }
        return true;
    };

    for (int y = y1; y <= y2; ++y) {
        int lo = 0;
        int hi = 0;
        map.GetSourceRows(&lo, &hi, y);
        // Source rows never decrease as y grows, so nothing further down can reach the raster
        // again.
        if (lo >= m_height) break;
        hi = std::min(hi, m_height - 1);
        // This part of the source lies above the raster, but later rows may still enter it.
        if (hi < 0) continue;
        lo = std::max(lo, 0);
        // This mode samples one middle row instead of combining the whole range.
        if (yMode == 1) lo = hi = GetMidRow(lo, hi);
        BYTE* dest = DestRow(bits, rowBytes, y);
        for (int r = lo; r <= hi; r += step) {
            // In an enlargement successive destination rows often ask for the same source row; its
            // runs are then still in mapped.
            if (r != lastRow) {
                if (!Guarded([&] { return mapRow(r); })) return false;
                lastRow = r;
            }
            for (const RASTER_RUN& run : mapped) {
                if (invert) {
                    ClearRowBits(dest, run.x1, run.x2);
                } else {
                    SetRowBits(dest, run.x1, run.x2);
                }
            }
        }
    }
    return true;
}

// Combines each range of source rows in the shared work row and stretches that row across x1..x2,
// so a pixel set in one row of the range survives into the result.
bool CCompressRasterMono::ExpandByOrStretch(int x1, int y1, int x2, int y2, int rowBytes,
                                            BYTE* bits, int sx1, int sy1, int sx2, int sy2,
                                            bool invert, int yMode) {
    if (!AllocWorkRows()) return false;
    std::vector<RASTER_RUN> runs;
    if (!Guarded([&] {
            runs.resize(static_cast<size_t>(std::max(sx2 - sx1, x2 - x1)) + 9);
            return true;
        })) {
        return false;
    }
    // The rows are spread by the columns' ratio, as the stretch does.
    const double d = x2 - x1 > sx2 - sx1 ? 0.5 : 0.0;
    CLinearMap map;
    if (y1 != y2) map.Set(y1, sy1 - d, y2, sy2 + d);
    ClearWorkRow(0, 0, true);
    const int workEnd = std::min(sx2, m_width - 1);
    // The initial range matches no real one, so the first destination row builds the work row.
    int previousLo = INT32_MIN;
    int previousHi = INT32_MIN;
    for (int y = y1; y <= y2; ++y) {
        // A single destination row takes every source row.
        int lo = y1 == y2 ? sy1 : RoundToInt(map.Evaluate(y));
        int hi = y1 == y2 ? sy2 : std::max(RoundToInt(map.Evaluate(y + 1)) - 1, lo);
        lo = std::clamp(lo, sy1, sy2);
        hi = std::clamp(hi, sy1, sy2);
        // An unchanged range leaves the work row valid, and an enlargement stretches it again
        // without reading the rows. Clearing comes first on a change, because the rows are ORed in
        // and old bits would stay.
        if (lo != previousLo || hi != previousHi) {
            ClearWorkRow(sx1, sx2, false);
            const int first = yMode == 1 ? GetMidRow(lo, hi) : lo;
            const int last = yMode == 1 ? first : hi;
            for (int r = first; r <= last; ++r) {
                // Rows outside the raster add nothing, which leaves the work row blank there.
                if (r < 0 || r >= m_height) continue;
                if (!OrRowIntoWorkRow(sx1, workEnd, r)) return false;
            }
            previousLo = lo;
            previousHi = hi;
        }
        if (sx1 <= workEnd && !CopyBitsScaled(x1, x2, DestRow(bits, rowBytes, y), sx1, workEnd,
                                              m_workRow.GetData(), invert, runs.data())) {
            return false;
        }
    }
    return true;
}

// A negative coordinate stands for the matching edge of the bitmap or raster, so passing -1
// throughout fits the whole raster to the whole bitmap. The bmBits member must point at the
// pixels.
bool CCompressRasterMono::CopyToBitmapBits(const BITMAP* bm, bool invert, bool clearFirst, int x1,
                                           int y1, int x2, int y2, int sx1, int sy1, int sx2,
                                           int sy2, int flags, int paletteCount,
                                           const COLORREF* palette) {
    if (x1 < 0) x1 = 0;
    if (y1 < 0) y1 = 0;
    if (x2 < 0) x2 = bm->bmWidth - 1;
    if (y2 < 0) y2 = bm->bmHeight - 1;
    const int width = IsColorRaster() ? m_bitmap->GetWidth() : m_width;
    const int height = IsColorRaster() ? m_bitmap->GetHeight() : m_height;
    if (sx1 < 0) sx1 = 0;
    if (sy1 < 0) sy1 = 0;
    if (sx2 < 0) sx2 = width - 1;
    if (sy2 < 0) sy2 = height - 1;
    // Corners may come in either order. After the defaults and the swaps the smaller coordinates
    // cannot be negative, so checking the larger ones is enough.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    if (sx1 > sx2) std::swap(sx1, sx2);
    if (sy1 > sy2) std::swap(sy1, sy2);
    if (x2 >= bm->bmWidth || y2 >= bm->bmHeight) return ReportError(kTextBitmapRectOutside);
    if (sx2 >= width || sy2 >= height) return ReportError(kTextRasterRectOutside);
    if (IsColorRaster() && GetBitCount() > 1) {
        // Colour pixels are moved as they are; inverting and clearing concern 1-bit images.
        return CopyColorToBitmapBits(bm, x1, y1, x2, y2, sx1, sy1, sx2, sy2, flags, paletteCount,
                                     palette);
    }
    return ExpandToBits(x1, y1, x2, y2, bm->bmWidth, bm->bmHeight, bm->bmWidthBytes,
                        static_cast<BYTE*>(bm->bmBits), sx1, sy1, sx2, sy2, invert, clearFirst, 0,
                        nullptr, false);
}

}  // namespace qmtrace
