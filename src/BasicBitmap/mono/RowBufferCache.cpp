/*
 * Serves raster rows as one bit per pixel and keeps those converted from compressed bitmaps, so
 * that a repeated read needs no new conversion. GetMonoRow asks GetRow for a line and converts
 * into it when the line is reported as not valid; other rasters go through one shared buffer that
 * the next such call overwrites. The cache gives each raster one slot, keyed by its address, and
 * empties the slot unused for longest when all are taken. Code that changes pixels has to mark the
 * rows stale or drop the slot, or old bits are returned.
 */
#include "BasicBitmap/mono/RowBufferCache.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/BitmapTexts.h"
#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/color/GrayLevels.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/MonoTexts.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

CRowBufferCache g_RowBufferCache(2, 1.5, 500);

namespace {

// Frees the slots of the global instance at unload, before the instance itself goes.
struct CRowBufferCacheRelease {
    ~CRowBufferCacheRelease() { g_RowBufferCache.FreeAll(); }
} g_rowBufferCacheRelease;

// The shared row of the uncached conversion.
CMallocMemoryBlock<BYTE> g_sharedMonoRow;

}  // namespace

CRowBufferCache::CRowBufferCache(int slotCount, double budgetMillions, int minRows)
    : m_slotCount(slotCount), m_budgetMillions(budgetMillions), m_minRows(minRows) {}

CRowBufferCache::~CRowBufferCache() {
    FreeAll();
}

bool CRowBufferCache::EnsureSlots() {
    // The slots are made on first use, and again on the first use after FreeAll.
    if (!m_slots.empty()) return true;
    return Guarded([&] {
        m_slots.resize(static_cast<size_t>(m_slotCount));
        return true;
    });
}

CRowBufferCache::Slot* CRowBufferCache::FindSlot(const CCompressRasterMono* key) {
    // Free slots carry a null key, so a null search would otherwise find one of them.
    if (!key) return nullptr;
    for (Slot& slot : m_slots) {
        if (slot.key == key) return &slot;
    }
    return nullptr;
}

const CRowBufferCache::Slot* CRowBufferCache::FindSlot(const CCompressRasterMono* key) const {
    return const_cast<CRowBufferCache*>(this)->FindSlot(key);
}

// The row minimum outranks the budget, and the height caps both. With the global settings,
// 500-byte rows get 3000 lines; 5000-byte rows would get 300 and are raised to 500; a raster 200
// rows high gets 200.
int CRowBufferCache::LinesFor(int rowBytes, int height) const {
    const int64_t budget = std::llround(m_budgetMillions * 1'000'000.0);
    int64_t lines = rowBytes > 0 ? budget / rowBytes : height;
    lines = std::max<int64_t>(lines, m_minRows);
    lines = std::min<int64_t>(lines, height);
    return static_cast<int>(lines);
}

bool CRowBufferCache::GiveStorage(Slot& slot, const CCompressRasterMono* key, int rowBytes,
                                  int height) {
    const int lines = LinesFor(rowBytes, height);
    if (!slot.rows.Alloc(height) || !slot.lines.Alloc(int64_t{lines} * rowBytes) ||
        !slot.lineUsed.Alloc(lines, Fill::Zero)) {
        slot.rows.Free();
        slot.lines.Free();
        slot.lineUsed.Free();
        return false;
    }
    for (int y = 0; y < height; ++y) slot.rows[y] = RowState();
    // The key is set after all three blocks are allocated, so a failed attempt leaves the slot
    // free.
    slot.key = key;
    slot.capacity = lines;
    slot.inUse = 0;
    slot.lowest = slot.highest = -1;
    slot.age = -1;
    slot.height = height;
    slot.rowBytes = rowBytes;
    return true;
}

void CRowBufferCache::FreeSlot(Slot& slot) {
    if (!slot.key) return;
    slot.rows.Free();
    slot.lines.Free();
    slot.lineUsed.Free();
    // Ages are ranks counted from 1 for the latest use, so older slots move down by one to close
    // the gap.
    for (Slot& other : m_slots) {
        if (&other != &slot && other.key && other.age > slot.age) --other.age;
    }
    slot.key = nullptr;
    slot.age = -1;
    slot.capacity = slot.inUse = 0;
    slot.lowest = slot.highest = -1;
}

// Makes the slot rank 1. With A = 1 and B = 2, touching B gives B = 1 and A = 2; slots older than
// the touched one keep their rank. A slot just given storage has age -1, and the others in use age
// by one.
void CRowBufferCache::Touch(Slot& slot) {
    if (slot.age == -1) {
        for (Slot& other : m_slots) {
            if (&other != &slot && other.key) ++other.age;
        }
    } else if (slot.age > 1) {
        for (Slot& other : m_slots) {
            if (&other != &slot && other.key && other.age < slot.age) ++other.age;
        }
    }
    slot.age = 1;
}

// Called for a row that has no line yet. The returned line may still hold another row's bits, so
// the caller must fill it.
BYTE* CRowBufferCache::TakeLine(Slot& slot, int y) {
    int line;
    if (slot.inUse < slot.capacity) {
        line = slot.inUse++;
        slot.lineUsed[line] = 1;
        if (slot.lowest < 0) {
            slot.lowest = slot.highest = y;
        } else {
            slot.lowest = std::min(slot.lowest, y);
            slot.highest = std::max(slot.highest, y);
        }
    } else {
        int victim;
        // With all lines taken, the end of the cached range farther from y gives up its line: with
        // 100..599 held, row 600 evicts 100 and row 99 evicts 599. The bound then walks inward to
        // the next row that has a line.
        if (std::abs(y - slot.lowest) < std::abs(y - slot.highest)) {
            victim = slot.highest;
            int next = victim - 1;
            while (next > slot.lowest && slot.rows[next].lineIndex < 0) --next;
            slot.highest = next;
        } else {
            victim = slot.lowest;
            int next = victim + 1;
            while (next < slot.highest && slot.rows[next].lineIndex < 0) ++next;
            slot.lowest = next;
        }
        line = slot.rows[victim].lineIndex;
        slot.rows[victim].line = nullptr;
        slot.rows[victim].lineIndex = -1;
        slot.lowest = std::min(slot.lowest, y);
        slot.highest = std::max(slot.highest, y);
    }
    RowState& row = slot.rows[y];
    row.line = slot.lines.GetData() + static_cast<size_t>(line) * slot.rowBytes;
    row.lineIndex = line;
    row.stale = false;
    return row.line;
}

BYTE* CRowBufferCache::GetRow(bool* valid, int y, const CCompressRasterMono* key, int rowBytes,
                              int height) {
    *valid = false;
    if (!key || y < 0 || y >= height || rowBytes <= 0) return nullptr;
    if (!EnsureSlots()) return nullptr;
    Slot* slot = FindSlot(key);
    if (slot && (slot->height != height || slot->rowBytes != rowBytes)) {
        FreeSlot(*slot);
        slot = nullptr;
    }
    // If no slot is free, the one with the greatest age is emptied and the next pass finds it.
    while (!slot) {
        for (Slot& candidate : m_slots) {
            if (!candidate.key) {
                if (!GiveStorage(candidate, key, rowBytes, height)) return nullptr;
                slot = &candidate;
                break;
            }
        }
        if (slot) break;
        Slot* oldest = &m_slots.front();
        for (Slot& candidate : m_slots) {
            if (candidate.age > oldest->age) oldest = &candidate;
        }
        FreeSlot(*oldest);
    }
    Touch(*slot);
    RowState& row = slot->rows[y];
    if (row.line) {
        *valid = !row.stale;
        // The row counts as converted from here on, so a caller told that it is not valid has to
        // fill the line or mark the row stale again.
        row.stale = false;
        return row.line;
    }
    return TakeLine(*slot, y);
}

void CRowBufferCache::MarkRowsStale(const CCompressRasterMono* key, int y1, int y2) {
    Slot* slot = FindSlot(key);
    if (!slot) return;
    const int last = slot->height - 1;
    // Ranges wholly outside are ignored, as clamping would pull them onto the first or last row.
    // Lines stay allocated; marking just forces a new conversion.
    if ((y1 < 0 && y2 < 0) || (y1 > last && y2 > last)) return;
    y1 = std::clamp(y1, 0, last);
    y2 = std::clamp(y2, 0, last);
    if (y1 > y2) std::swap(y1, y2);
    for (int y = y1; y <= y2; ++y) slot->rows[y].stale = true;
}

void CRowBufferCache::DropKey(const CCompressRasterMono* key) {
    if (Slot* slot = FindSlot(key)) FreeSlot(*slot);
}

void CRowBufferCache::FreeAll() {
    for (Slot& slot : m_slots) FreeSlot(slot);
    m_slots.clear();
    m_slots.shrink_to_fit();
}

int CRowBufferCache::GetCapacityOf(const CCompressRasterMono* key) const {
    const Slot* slot = FindSlot(key);
    return slot ? slot->capacity : 0;
}

int CRowBufferCache::GetAgeOf(const CCompressRasterMono* key) const {
    const Slot* slot = FindSlot(key);
    return slot ? slot->age : -1;
}

bool CRowBufferCache::IsCached(const CCompressRasterMono* key, int y) const {
    const Slot* slot = FindSlot(key);
    return slot && y >= 0 && y < slot->height && slot->rows[y].line != nullptr;
}

// ---- The raster's side -------------------------------------------------------------------

void CCompressRasterMono::DropCachedRows() {
    if (IsColorRaster()) g_RowBufferCache.DropKey(this);
}

void CCompressRasterMono::DropCachedRowsOf(CCompressRasterMono* raster) {
    if (raster) raster->DropCachedRows();
}

void CCompressRasterMono::MarkCachedRowsStale(int y1, int y2) {
    if (IsColorRaster()) g_RowBufferCache.MarkRowsStale(this, y1, y2);
}

namespace {

// The depths of colour rows that are reduced to line and background: indexed through the
// palette, or direct.
bool IsServedColorDepth(int depth) {
    return depth == 4 || depth == 8 || depth == 24 || depth == 32;
}

// Thresholds pixels x1..x2 of a colour row into the bits of `line`.
bool ThresholdRow(BYTE* line, const BYTE* source, CBitmapS& bitmap, int x1, int x2, int threshold,
                  int channelShift) {
    // Sets bits for pixels darker than the threshold and never clears one, so the caller must have
    // zeroed the range. A grey equal to the threshold stays background.
    const int depth = bitmap.GetBitsPerPixel();
    if (depth == 4 || depth == 8) {
        // The palette may be absent until the raster data is loaded, so loading is tried before
        // this counts as an error.
        if (bitmap.GetPaletteCount() == 0 && !bitmap.EnsureRasterData()) return false;
        if (bitmap.GetPaletteCount() == 0 || !bitmap.GetPaletteColors()) {
            return ReportError("パレットが、設定されていません。");
        }
        const int count = bitmap.GetPaletteCount();
        const CColorEntry* colors = bitmap.GetPaletteColors();
        for (int x = x1; x <= x2; ++x) {
            const int index = GetIndexedPixel(source, x, depth);
            // An index past the table reads as black.
            const int grey = index < count ? RgbToGray(colors[index].red, colors[index].green,
                                                       colors[index].blue)
                                           : 0;
            if (grey < threshold) SetBit(line, x);
        }
        return true;
    }
    const int step = depth / 8;
    for (int x = x1; x <= x2; ++x) {
        const BYTE* pixel = source + static_cast<size_t>(x) * step;
        // Bytes lie in the order blue, green, red. The shift scales up channels that keep fewer
        // than 8 bits: with 5 bits it is 3, and 31 becomes 248.
        const BYTE blue = static_cast<BYTE>(pixel[0] << channelShift);
        const BYTE green = static_cast<BYTE>(pixel[1] << channelShift);
        const BYTE red = static_cast<BYTE>(pixel[2] << channelShift);
        if (RgbToGray(red, green, blue) < threshold) SetBit(line, x);
    }
    return true;
}

}  // namespace

// The result points into a cache line or the shared buffer, so it should be used before the next
// call. In the shared buffer just x1..x2 are meaningful; -1 stands for the row's first or last
// column.
BYTE* CCompressRasterMono::GetMonoRow(int y, int x1, int x2) {
    CBitmapS* bitmap = m_bitmap;
    const int width = bitmap ? bitmap->GetWidth() : m_width;
    const int height = bitmap ? bitmap->GetHeight() : m_height;
    if (x1 == -1) x1 = 0;
    if (x2 == -1) x2 = width - 1;
    x1 = std::max(x1, 0);
    x2 = std::min(x2, width - 1);
    if (y < 0 || y >= height || width <= 0) {
        ReportError(kTextRowsOutOfRange);
        return nullptr;
    }
    // Reduced rows are shorter than the width the bitmap reports, also beside an original.
    if (bitmap && bitmap->ServesExtendedRows()) {
        ReportError(kTextNoOriginalRaster);
        return nullptr;
    }
    // Cached lines were made with the old threshold, so the whole slot goes when it changes.
    if (m_monoThreshold != m_cachedThreshold) DropCachedRows();
    m_cachedThreshold = m_monoThreshold;
    const int rowBytes = static_cast<int>(CalcRowBytes(1, 1, width, 2));

    if (bitmap && bitmap->IsCompressed()) {
        bool valid = false;
        BYTE* line = g_RowBufferCache.GetRow(&valid, y, this, rowBytes, height);
        if (!line) return nullptr;
        if (valid) return line;
        const int depth = bitmap->GetBitsPerPixel();
        bool converted = false;
        if (!IsServedColorDepth(depth)) {
            ReportError("対応していないビット数です。");
        } else if (const BYTE* source = GetBitmapLine(y)) {
            std::memset(line, 0, static_cast<size_t>(rowBytes));
            const int kept = bitmap->GetEffectiveBits();
            const int shift = depth > 8 && kept > 0 && kept < 8 ? 8 - kept : 0;
            // Converts the full width whatever x1..x2 asks for, because the row then counts as
            // valid for later calls with other columns.
            converted = ThresholdRow(line, source, *bitmap, 0, width - 1, m_monoThreshold, shift);
        }
        if (!converted) {
            // GetRow has already cleared the stale mark; without setting it again the next call
            // would accept these unfinished bits.
            g_RowBufferCache.MarkRowsStale(this, y, y);
            return nullptr;
        }
        return line;
    }

    if (g_sharedMonoRow.GetCount() < rowBytes && !g_sharedMonoRow.Alloc(rowBytes)) return nullptr;
    BYTE* line = g_sharedMonoRow.GetData();
    if (x1 > x2) return line;
    // Clears whole bytes: x1 = 10 and x2 = 20 zero bytes 1 and 2. Bytes outside keep the bits of
    // earlier calls.
    std::memset(line + x1 / 8, 0, static_cast<size_t>(x2 / 8 - x1 / 8 + 1));
    if (!bitmap) {
        const BYTE* source = GetRowTableRow(y);
        if (source) CopyBits(x1, line, x1, x2, source, false);
        return line;
    }
    const BYTE* source = GetBitmapLine(y);
    if (!source) return nullptr;
    const int depth = bitmap->GetBitsPerPixel();
    if (depth == 1) {
        CopyBits(x1, line, x1, x2, source, bitmap->IsReversedPolarity());
    } else if (IsServedColorDepth(depth)) {
        if (!ThresholdRow(line, source, *bitmap, x1, x2, m_monoThreshold, 0)) return nullptr;
    }
    return line;
}

bool CCompressRasterMono::TestBitmapPixel(int x, int y) {
    const int width = m_bitmap ? m_bitmap->GetWidth() : m_width;
    // A column outside the raster quietly reads as background, while a row outside is reported by
    // GetMonoRow. An error already pending also gives false.
    if (x < 0 || x >= width) return false;
    const BYTE* line = GetMonoRow(y, x, x);
    if (!line || IsErrorPending()) return false;
    return TestBit(line, x);
}

}  // namespace qmtrace
