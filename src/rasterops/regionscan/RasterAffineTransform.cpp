// The transform of the compressed raster through a coordinate map: every set source pixel inside
// the outlines is mapped forward, sub-sampled so that enlargements leave no holes, and one-pixel
// gaps between neighbouring samples are closed.
#include <algorithm>
#include <climits>
#include <vector>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/ScopeExit.h"
#include "foundation/task/Progress.h"
#include "rasterops/RasterProcessSession.h"
#include "rasterops/regionscan/CoordinateMap.h"
#include "rasterops/regionscan/RasterRegionShapes.h"

namespace qmtrace {
namespace {

constexpr char kTextNoPoints[] = "点がありません。";
constexpr char kTextUnmappable[] = "変換（または補正）を行う領域に、計算できない領域があります。";
constexpr char kTitleMonoTransform[] = "ラスター処理（アフィン変換）";
constexpr char kTextTooManySamples[] = "変換するサンプルの数が、多すぎます。";

// Options of a transform.
enum TransformOptions : int {
    // Both outline flags act through FillSourcePart, which ignores them when one of the
    // whole-source flags is set. If both are set, clearing wins.
    kClearSourceOutline = 0x1,  // the source part is moved, not copied
    kSetSourceOutline = 0x2,
    // The value plotted and the background are opposites, so this one flag flips both:
    // CRasterMapOperation takes 0 from it and PaintBackground takes 1.
    kDrawClear = 0x4,  // mapped pixels 0 on a background of 1
    // Suppresses the fill under the mapped outlines, but not kWholeBackground, which is tested
    // before it.
    kNoBackground = 0x8,
    kClearWholeSource = 0x400,
    kSetWholeSource = 0x800,
    kWholeBackground = 0x1000,
};

// Serves both as the resolution of the quantizer and as the final value reported, so the two have
// to stay equal.
constexpr int kProgressSteps = 100;

// MapSample stores destination pixels here, already divided by the grid, so distances between two
// of them are in whole pixels.
struct Sample {
    int x;
    int y;
};

// The mapped places of two sub-rows of samples, the current one and the one before.
class CSampleRows {
public:
    // There is one slot for each horizontal sample of a source row. Both sub-rows start unmapped,
    // so the first one scanned finds no upper neighbours to bridge to.
    bool Create(int sampleCount) {
        return Guarded([&] {
            for (int i = 0; i < 2; ++i) {
                m_samples[i].assign(sampleCount, {0, 0});
                m_mapped[i].assign(sampleCount, false);
            }
            return true;
        });
    }
    // Swaps the roles of the two buffers instead of copying them. Only the flags are cleared: the
    // places left over from two sub-rows ago stay in the buffer, so At may be trusted only after
    // IsMapped has said yes.
    void NextSubRow() {
        std::swap(m_current, m_previous);
        std::fill(m_mapped[m_current].begin(), m_mapped[m_current].end(), false);
    }
    int Size() const { return static_cast<int>(m_samples[0].size()); }
    void Keep(int s, Sample place) {
        m_samples[m_current][s] = place;
        m_mapped[m_current][s] = true;
    }
    // Takes any index, so that the callers can ask for s - 1 at the left edge: sample -1 simply
    // counts as not mapped.
    bool IsMapped(int s, bool previous) const {
        return s >= 0 && s < Size() && m_mapped[previous ? m_previous : m_current][s];
    }
    Sample At(int s, bool previous) const {
        return m_samples[previous ? m_previous : m_current][s];
    }

private:
    std::vector<Sample> m_samples[2];
    std::vector<bool> m_mapped[2];
    int m_current = 0;
    int m_previous = 1;
};

// A sample's destination pixel: the sample divided by the grid, rounded half away from zero.
int ToPixel(int64_t sample, int grid) {
    // With a grid of 2, sample 7 is 3.5 and becomes pixel 4, and sample -7 becomes -4. A grid of 1
    // needs no division and skips the detour through double.
    return grid == 1 ? SaturateToInt(sample) : RoundToInt(static_cast<double>(sample) / grid);
}

// Maps the set pixels of each span of the source outlines into the destination.
class CRasterMapOperation : public CRegionOperation {
public:
    CRasterMapOperation(CCompressRasterMono* destination, CCompressRasterMono* source,
                        CCoordinateMap* map, int options, RASTER_TRANSFORM_WARNING* warning,
                        int sourceWidth, int sourceHeight, const RECT& box)
        : m_destination(destination),
          m_source(source),
          m_map(map),
          m_gridX(map->GetGridX()),
          m_gridY(map->GetGridY()),
          m_value((options & kDrawClear) ? 0 : 1),
          m_warning(warning),
          m_sourceWidth(sourceWidth),
          m_sourceHeight(sourceHeight),
          m_quantizer(box.top, box.bottom, kProgressSteps) {}

    // The samples of a source row, over all its sub-rows, are counted in 32 bits, and so are the
    // sub-rows of the source: a grid so fine along either axis that they cannot be is refused,
    // as nothing it samples lands anywhere a coarser grid would not.
    bool Create() {
        // A grid below 1 is counted as 1 here, as BeginLine does for the rows.
        const int64_t gridX = std::max(m_gridX, 1);
        const int64_t gridY = std::max(m_gridY, 1);
        // The extra column keeps the largest sample index below the row size: the last sample of
        // the last pixel is width * gridX - 1.
        const int64_t samples = (int64_t{m_sourceWidth} + 1) * gridX;
        // The order of the tests matters: once samples is known to fit 32 bits, its product with
        // gridY cannot overflow 64 bits. For example, a width of 49999 with a grid of 100 by 500
        // gives 5,000,000 samples a sub-row and 2,500,000,000 a row, which is above 2,147,483,647
        // and refused. The last test is what lets Span narrow m_subRow to int for rows inside the
        // source.
        if (samples > INT32_MAX || samples * gridY > INT32_MAX ||
            (int64_t{m_sourceHeight} + 1) * gridY > INT32_MAX) {
            return ReportError(kTextTooManySamples);
        }
        return m_rows.Create(static_cast<int>(samples));
    }

    bool BeginLine(int line, void*) override;
    bool Span(int x1, int y1, int x2, int y2) override;

private:
    bool Plot(int x, int y);
    bool CloseGap(Sample p, Sample q);
    bool MapSample(int s);

    CCompressRasterMono* m_destination;
    CCompressRasterMono* m_source;
    CCoordinateMap* m_map;
    int m_gridX;
    int m_gridY;
    int m_value;
    RASTER_TRANSFORM_WARNING* m_warning;
    int m_sourceWidth;
    int m_sourceHeight;
    CProgressQuantizer m_quantizer;
    CSampleRows m_rows;
    // Set by BeginLine and read by Span and MapSample as the vertical sample coordinate, so a span
    // relies on BeginLine having run for its line and pass.
    int64_t m_subRow = -1;
    bool m_firstSubRow = true;
};

// Turns a line and a pass into a sub-row and moves the neighbour buffers along with it. It also
// polls for progress and cancellation, so a stop request takes effect between lines and not within
// a span.
bool CRasterMapOperation::BeginLine(int line, void*) {
    int step = 0;
    if (m_quantizer.Update(step, line) && !m_destination->ReportProgress(step)) return false;
    if (m_destination->CheckCancel()) return ReportCancel();
    const int64_t subRow = int64_t{std::max(m_gridY, 1)} * line + GetPassIndex();
    // The first sub-row has nothing before it, so the buffers are not swapped. A repeated call for
    // the same sub-row does not swap either, which keeps the samples already stored for it.
    if (m_firstSubRow) {
        m_firstSubRow = false;
    } else if (subRow != m_subRow) {
        m_rows.NextSubRow();
    }
    m_subRow = subRow;
    return true;
}

// Sets or clears one destination pixel. A place outside the raster is dropped and counts as
// success, since a mapped outline may well reach beyond the destination; false means that the row
// could not be had.
bool CRasterMapOperation::Plot(int x, int y) {
    if (x < 0 || y < 0 || x >= m_destination->GetWidth() || y >= m_destination->GetHeight())
        return true;
    if (!m_destination->GetRowPointer(y, nullptr)) return false;
    BYTE* row = m_destination->GetRowTableRow(y);
    // The leftmost pixel is the highest bit: x = 10 lies in byte 1 under mask 0x20.
    const BYTE mask = static_cast<BYTE>(0x80 >> (x & 7));
    if (m_value) {
        row[x >> 3] |= mask;
    } else {
        row[x >> 3] &= static_cast<BYTE>(~mask);
    }
    return true;
}

// Two samples up to two pixels apart, at least two along one axis, get the pixel between them.
bool CRasterMapOperation::CloseGap(Sample p, Sample q) {
    // Gaps arise even on the automatic grid. An enlargement of 2.6 gets a grid of 2, so samples
    // lie 1.3 pixels apart: 0, 1.3, 2.6 and 3.9 land on 0, 1, 3 and 4, and pixel 2 is filled here.
    // The differences are taken in 64 bits because places can be saturated to the ends of int.
    const int64_t dx = std::abs(int64_t{p.x} - q.x);
    const int64_t dy = std::abs(int64_t{p.y} - q.y);
    // Closer samples already touch, and a pair further apart is left alone, so that parts the map
    // really separates are not joined.
    if (dx > 2 || dy > 2 || (dx != 2 && dy != 2)) return true;
    // The shift rounds an odd sum down: (10, 5) and (12, 6) give (11, 5).
    return Plot(static_cast<int>((int64_t{p.x} + q.x) >> 1),
                static_cast<int>((int64_t{p.y} + q.y) >> 1));
}

// Maps one sample of the current sub-row, plots it and bridges to the neighbours mapped before it.
// Samples have to come left to right within a sub-row, since only the left and upper neighbours
// are looked at.
bool CRasterMapOperation::MapSample(int s) {
    int64_t mappedX = 0;
    int64_t mappedY = 0;
    if (!m_map->Map(mappedX, mappedY, s, m_subRow, m_gridX, m_gridY)) {
        // A sample without an image is skipped, not fatal: the error is reset, the caller's record
        // is marked and the scan goes on. Keep is not reached, so no later neighbour is bridged to
        // this sample.
        ResetError();
        if (m_warning) {
            SetTransformWarning(m_warning, kTextUnmappable);
            m_warning->bUnmappableArea = 1;
        }
        return true;
    }
    const Sample place = {ToPixel(mappedX, m_gridX), ToPixel(mappedY, m_gridY)};
    if (!Plot(place.x, place.y)) return false;
    if (s >= m_rows.Size()) return true;
    m_rows.Keep(s, place);
    const bool left = m_rows.IsMapped(s - 1, false);
    const bool above = m_rows.IsMapped(s, true);
    const bool upperLeft = m_rows.IsMapped(s - 1, true);
    // This pair is the other diagonal of the cell of four samples, left to above; the three tests
    // below join the new sample to its left, upper-left and upper neighbours.
    if (left && above && !CloseGap(m_rows.At(s - 1, false), m_rows.At(s, true))) return false;
    if (left && !CloseGap(place, m_rows.At(s - 1, false))) return false;
    if (upperLeft && !CloseGap(place, m_rows.At(s - 1, true))) return false;
    if (above && !CloseGap(place, m_rows.At(s, true))) return false;
    return true;
}

// Reads the set runs of one source row, clipped to the raster, and maps their samples for the
// current sub-row. Clear pixels are never mapped, so the background shows through them.
bool CRasterMapOperation::Span(int x1, int y1, int x2, int /*y2*/) {
    x1 = std::max(x1, 0);
    x2 = std::min(x2, m_sourceWidth - 1);
    if (x1 > x2) return true;
    int count = 0;
    RASTER_RUN* runs = nullptr;
    int capacity = 0;
    if (!m_source->GetLineRuns(&count, &runs, x1, x2, y1, 0, &capacity)) return false;
    // A map that takes the runs itself bypasses MapSample, and with it the plotting and the gap
    // closing.
    if (m_map->MapSpan(runs, count, static_cast<int>(m_subRow))) return true;
    for (int r = 0; r < count; ++r) {
        // Run ends are inclusive, so the last pixel contributes its whole grid cell: with a grid
        // of 3, the run 4 to 5 gives samples 12 to 17.
        const int64_t first = int64_t{m_gridX} * runs[r].x1;
        const int64_t last = int64_t{m_gridX} * (int64_t{runs[r].x2} + 1) - 1;
        for (int64_t s = first; s <= last; ++s) {
            if (!MapSample(static_cast<int>(s))) return false;
        }
    }
    return true;
}

// Bounds the outline points, passing over the separators between outlines. With no real point it
// returns false and leaves the box inverted. TransformByMap uses the box only to scale progress.
bool OutlineBox(int count, const POINT* points, RECT& box) {
    box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (points[i].x == kOutlineSeparator) continue;
        box = {std::min(box.left, points[i].x), std::min(box.top, points[i].y),
               std::max(box.right, points[i].x), std::max(box.bottom, points[i].y)};
        found = true;
    }
    return found;
}

// Fills the whole raster, or the outlines, with 0 or 1 as the options ask.
bool FillSourcePart(CCompressRasterMono* raster, int count, const POINT* points, int options,
                    bool sameRaster) {
    const int width = raster->GetWidth();
    const int height = raster->GetHeight();
    // The whole-source flags take precedence over the outline flags, and clearing over setting.
    // With none of the four set, the source is left as it is.
    if (options & (kClearWholeSource | kSetWholeSource)) {
        const int value = (options & kClearWholeSource) ? 0 : 1;
        return sameRaster ? raster->FillRect(0, 0, width - 1, height - 1, value, false)
                          : raster->FillRows(0, 0, width - 1, height - 1, value);
    }
    if (options & (kClearSourceOutline | kSetSourceOutline)) {
        return raster->FillPolygons(count, points, (options & kClearSourceOutline) ? 0 : 1, 0);
    }
    return true;
}

// Paints the background under the mapped outlines, or under the whole destination.
bool PaintBackground(CCompressRasterMono* destination, CCoordinateMap* map, int count,
                     const POINT* points, int options) {
    const int background = (options & kDrawClear) ? 1 : 0;
    if (options & kWholeBackground) {
        return destination->FillRect(0, 0, destination->GetWidth() - 1,
                                     destination->GetHeight() - 1, background, false);
    }
    if (options & kNoBackground) return true;
    const int gridX = map->GetGridX();
    const int gridY = map->GetGridY();
    std::vector<POINT> mapped;
    // A copy is needed because the caller's points are const and the run still needs them
    // unmapped.
    if (!Guarded([&] {
            mapped.resize(static_cast<size_t>(count));
            return true;
        }))
        return false;
    for (int i = 0; i < count; ++i) {
        mapped[i] = points[i];
        // Separators are copied unmapped, so that several outlines stay separate in the fill.
        if (points[i].x == kOutlineSeparator) continue;
        int64_t x = 0;
        int64_t y = 0;
        // Points are scaled to samples before mapping, as Map expects. Unlike a sample in
        // MapSample, an outline point that cannot be mapped fails the transform, since the
        // background polygon cannot be formed without it.
        if (!map->Map(x, y, int64_t{points[i].x} * gridX, int64_t{points[i].y} * gridY, gridX,
                      gridY))
            return false;
        mapped[i] = {ToPixel(x, gridX), ToPixel(y, gridY)};
    }
    return destination->FillPolygons(count, mapped.data(), background, 0);
}

}  // namespace

bool CCompressRasterMono::AffineTransform(CCompressRasterMono* source, int count,
                                          const POINT* points, int options, double a, double b,
                                          double c, double d, double e, double f, int gridX,
                                          int gridY, RASTER_TRANSFORM_WARNING* warning) {
    DropCachedRows();
    // Colour rasters, on either side, belong to the colour transform engine; reading a colour
    // source as row codes would draw nothing.
    if (HasBitmap() || (source && source->HasBitmap())) {
        return AffineTransformColor(source, count, points, static_cast<uint32_t>(options), a, b, c,
                                    d, e, f, gridX, gridY, nullptr);
    }
    (void)warning;
    CAffineGridMap map;
    // Grids of 0 and -1 are resolved here, before the operation reads them: with a = 2.6 and d =
    // 0, a gridX of 0 becomes 2 (2.6 + 0.2 - 0.5 = 2.3, rounded) and -1 becomes 3.
    map.Set(a, b, c, d, e, f, gridX, gridY);
    return TransformByMap(&map, source, count, points, options, kProcessAffineTransform,
                          kTitleMonoTransform, nullptr);
}

bool CCompressRasterMono::AffineTransformRect(CCompressRasterMono* source, int x1, int y1, int x2,
                                              int y2, int options, double a, double b, double c,
                                              double d, double e, double f, int gridX, int gridY,
                                              RASTER_TRANSFORM_WARNING* warning) {
    // The corners are listed in order and the first is repeated to close the outline, which makes
    // five points.
    const POINT outline[] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    return AffineTransform(source, 5, outline, options, a, b, c, d, e, f, gridX, gridY, warning);
}

bool CCompressRasterMono::AffineTransformRectColor(CCompressRasterMono* source, int x1, int y1,
                                                   int x2, int y2, int options, double a, double b,
                                                   double c, double d, double e, double f,
                                                   int gridX, int gridY, int sessionKind,
                                                   const char* title) {
    const POINT outline[] = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}, {x1, y1}};
    return AffineTransformColorByMatrix(source, 5, outline, static_cast<uint32_t>(options), a, b, c,
                                        d, e, f, gridX, gridY, sessionKind, title, nullptr);
}

bool CCompressRasterMono::TransformByMap(CCoordinateMap* map, CCompressRasterMono* source,
                                         int count, const POINT* points, int options, int kind,
                                         const char* title, RASTER_TRANSFORM_WARNING* warning) {
    RASTER_TRANSFORM_WARNING localWarning;
    // A local record stands in when the caller passes none, so the operation has one to write to.
    if (!warning) warning = &localWarning;
    ClearTransformWarning(warning);
    CRasterProcessSession session(this, kind, title);
    if (!session.Start()) return false;
    // Without a source the raster is transformed onto itself. sameRaster then keeps it from being
    // opened and closed twice, and decides when the source part is filled.
    CCompressRasterMono* from = source ? source : this;
    const bool sameRaster = from == this;
    const int sourceWidth = from->HasBitmap() ? from->GetBitmap()->GetWidth() : from->GetWidth();
    const int sourceHeight = from->HasBitmap() ? from->GetBitmap()->GetHeight() : from->GetHeight();

    if (!Open(0, -1, -1)) return false;
    if (!sameRaster && !from->Open(0, -1, -1)) return CloseOnError(false);
    bool committed = false;
    // Created only after both rasters are open; the two returns above deal with their own
    // failures. From here each early return frees the row table and closes the rasters as failed,
    // the source before the destination.
    const ScopeExit closeOnFailure([&] {
        if (committed) return;
        FreeRowTable();
        if (!sameRaster) from->CloseOnError(false);
        CloseOnError(false);
    });
    if (!CreateRowTable()) return false;

    RECT box;
    if (!OutlineBox(count, points, box)) return ReportError(kTextNoPoints);
    CRasterMapOperation operation(this, from, map, options, warning, sourceWidth, sourceHeight,
                                  box);
    if (!operation.Create()) return false;
    if (!ReportProgress(0)) return false;

    // On a single raster the source part is filled before anything is plotted; filled later, it
    // would wipe out mapped pixels that land inside it.
    if (sameRaster && !FillSourcePart(this, count, points, options, true)) return false;
    // The background also has to precede the run, because it covers the area the mapped pixels go
    // to.
    if (!PaintBackground(this, map, count, points, options)) return false;
    const auto outlines = NewObject<CRegionPolygon>();
    if (!outlines || !outlines->Copy(std::span<const POINT>(points, static_cast<size_t>(count))))
        return false;
    // One pass for each vertical sub-row; BeginLine adds the pass index to the scaled line.
    operation.SetPassCount(map->GetGridY());
    if (!operation.Run(*outlines, kRegionRowsMerged)) return false;
    if (!map->Finish()) return false;
    // A separate source is changed only after the run has read its pixels.
    if (!sameRaster && !FillSourcePart(from, count, points, options, false)) return false;

    // The last progress report comes before the commit, so a false result from it still ends in
    // the failure path above.
    if (!ReportProgress(kProgressSteps) || !CommitRowTable()) return false;
    committed = true;
    // The destination's result is kept aside so that a failure here does not skip closing the
    // source; both have to succeed.
    const bool closed = Close(true, false);
    return (sameRaster || from->Close(true, false)) && closed;
}

}  // namespace qmtrace
