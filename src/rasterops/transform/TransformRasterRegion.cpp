// The colour transform engine: a polygonal region of a source raster drawn through an affine map
// into a destination raster. The region's outline is mapped forward, the destination polygon is
// scan-converted, and every span is mapped back into the source and filled by the span renderer.
// Erasing the source, clearing the destination, palettes, tone tables and row converters are
// prepared around the scan; everything lives for one call.
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/color/LookupPalette.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/ErrorRecord.h"
#include "foundation/MemoryBlock.h"
#include "foundation/Numeric.h"
#include "foundation/geometry/LinearMap.h"
#include "foundation/geometry/PointList.h"
#include "foundation/task/Progress.h"
#include "rasterops/RasterProcessSession.h"
#include "rasterops/regionscan/CoordinateMap.h"
#include "rasterops/transform/AffineMap.h"
#include "rasterops/transform/BackgroundColorPara.h"
#include "rasterops/transform/RasterTransformOp.h"
#include "rasterops/transform/RowConverters.h"
#include "rasterops/transform/ToneTables.h"
#include "rasterops/transform/TransformContainers.h"

namespace qmtrace {
namespace {

constexpr char kTextNoCoordinates[] = "座標値の計算が、できません。";
constexpr char kTextMoveWithDestinationPoints[] =
    "図形の移動では、変換される領域に、デスティネーション側のイメージを指定することには、"
    "対応していません。";
constexpr char kTitleAffineTransform[] = "アフィン変換";

// One below the largest int, so that a coordinate that passes the test can still be rounded into
// an int.
constexpr double kLargestCoordinate = 2147483646.0;
constexpr int kProgressSteps = 100;
// Rows copied beyond the region's rows on each side, for the interpolating kernels.
constexpr int kSourceRowMargin = 4;

// The transform's colour pair: a colour word and the palette index that goes with it.
struct ColorPair {
    COLORREF color = 0;
    int index = -1;
};

ColorPair BackgroundOf(const CCompressRasterMono& raster) {
    return {raster.GetBackgroundColor(), raster.GetPresetBackgroundIndex()};
}

ColorPair ForegroundOf(const CCompressRasterMono& raster) {
    return {raster.GetForegroundColor(), raster.GetForegroundIndex()};
}

// The raster keeps no ratios of its own: the binarising and the diffusion ratio are those of
// the conversion record.
double BinarisingRatio() {
    return GetDefaultConvertPara().double28;
}

double DiffusionRatio() {
    return GetDefaultConvertPara().halfRatio;
}

// A bitmap whose pixels the kernels can address directly: 8, 24 or 32 bits in memory.
bool HoldsPixelsInMemory(const CCompressRasterMono& raster) {
    // One-bit and compressed bitmaps are refused, as are bitmaps with neither a pixel block nor a
    // row table. Callers then work on a temporary bitmap instead.
    const CBitmapS* bitmap = raster.GetBitmap();
    if (!bitmap || bitmap->GetBitsPerPixel() <= 1 || bitmap->IsCompressed()) return false;
    if (!bitmap->GetPixels() && !bitmap->GetRowTable()) return false;
    const int bits = bitmap->GetBitsPerPixel();
    return bits == 8 || bits == 24 || bits == 32;
}

// A 1-bit bitmap takes 1 for a foreground colour and 0 for a background colour.
bool FillBitmapPolygon(CBitmapS* bitmap, int count, const POINT* points, ColorPair pair,
                       bool foreground) {
    if (bitmap->GetBitsPerPixel() == 1) return bitmap->FillPolygon(count, points, foreground, 0);
    return bitmap->FillPolygon(count, points, pair.color, pair.index);
}

// The corners are the last valid pixels, not the sizes: a bitmap of 100 by 50 is outlined up to
// (99, 49). The first point is repeated to close the figure.
bool FillWholeBitmap(CBitmapS* bitmap, ColorPair pair, bool foreground) {
    const int right = bitmap->GetWidth() - 1;
    const int bottom = bitmap->GetHeight() - 1;
    const POINT outline[] = {{0, 0}, {right, 0}, {right, bottom}, {0, bottom}, {0, 0}};
    return FillBitmapPolygon(bitmap, 5, outline, pair, foreground);
}

struct FillChoice {
    bool chosen = false;
    bool foreground = false;
    bool outline = false;  // bit 0 or 1: the region only, not the whole source
    ColorPair pair;
};

// Background options win when background and foreground ones are both set. Moving a figure fills
// the region with background and erasing with foreground fills the region with foreground; the two
// source-erasing options alone fill the whole source. Both outline bits also choose a fill, so
// outline is never set without chosen.
FillChoice ChooseFill(const CCompressRasterMono& source, uint32_t options) {
    FillChoice fill;
    if (options & (kXformMoveFigure | kXformEraseSourceBackground)) {
        fill = {true, false, false, BackgroundOf(source)};
    } else if (options & (kXformEraseWithForeground | kXformEraseSourceForeground)) {
        fill = {true, true, false, ForegroundOf(source)};
    }
    fill.outline = (options & (kXformMoveFigure | kXformEraseWithForeground)) != 0;
    return fill;
}

// Maps the outline forward and rounds it; fails on coordinates beyond the integers.
bool MapOutline(const CAffineMap& map, int count, const POINT* points, bool destinationPoints,
                CPointList& mapped) {
    // Points given in destination coordinates skip the map but still pass the range test and the
    // closing check.
    for (int i = 0; i < count; ++i) {
        double x = points[i].x;
        double y = points[i].y;
        if (!destinationPoints) map.ForwardMap(&x, &y, points[i].x, points[i].y);
        if (std::fabs(x) > kLargestCoordinate || std::fabs(y) > kLargestCoordinate)
            return ReportError(kTextNoCoordinates);
        if (!mapped.Add({RoundToInt(x), RoundToInt(y)})) return false;
    }
    return mapped.CheckClosedFigure();
}

// The destination polygon: every outline edge cut into the map's pieces and mapped, points
// ordered from the smaller x (then y) end so that shared edges map alike.
bool BuildDestinationPolygon(const CAffineMap& map, int count, const POINT* points,
                             bool destinationPoints, CRegionPolygon& polygon) {
    // The points must already repeat the first one at the end, because no edge is drawn from the
    // last point back to the first.
    CPointList edge;
    for (int i = 0; i + 1 < count; ++i) {
        POINT from = points[i];
        POINT to = points[i + 1];
        // Two figures that share an edge may run along it in opposite directions. Cutting it from
        // the same end each time yields the same rounded points for both, so neither a gap nor an
        // overlap opens between them.
        const bool swapped = to.x < from.x || (to.x == from.x && to.y < from.y);
        if (swapped) std::swap(from, to);
        // The differences are taken in 64 bits, since two distant ints can differ by more than an
        // int holds.
        const int64_t dx = std::abs(int64_t{to.x} - from.x);
        const int64_t dy = std::abs(int64_t{to.y} - from.y);
        int pieces = destinationPoints ? 1 : map.GetEdgeDivisionCount(&from, &to);
        // More pieces than pixels along the longer side would only repeat points: an edge with dx
        // 3 and dy 1 gets at most 4 pieces.
        pieces = static_cast<int>(std::min<int64_t>(pieces, std::max(dx + 1, dy + 1)));
        CLinearMap xs;
        CLinearMap ys;
        if (!xs.Set(0.0, from.x, pieces, to.x) || !ys.Set(0.0, from.y, pieces, to.y)) return false;
        edge.RemoveAll();
        for (int t = 0; t <= pieces; ++t) {
            double x = xs.Evaluate(t);
            double y = ys.Evaluate(t);
            if (!destinationPoints) map.ForwardMap(&x, &y, x, y);
            if (!edge.Add({RoundToInt(x), RoundToInt(y)})) return false;
        }
        // The edge goes back into the outline's own direction. Going from x 10 to x 0 in two
        // unmapped pieces, the points are computed as 0, 5, 10 and added as 10, 5, 0.
        if (swapped) std::reverse(edge.begin(), edge.end());
        for (const CPoint& p : edge) {
            // Neighbouring edges share a corner, and short pieces can round to one pixel; such
            // repeats are dropped. The closing point is normally kept, as it equals the first
            // point and not the one just before it.
            if (polygon.GetSize() > 0 && polygon[polygon.GetSize() - 1] == p) continue;
            if (!polygon.AddPoint(p.x, p.y)) return false;
        }
    }
    return true;
}

// The rows of the source that a temporary copy must hold.
void SourceRowsNeeded(const CCompressRasterMono& source, int count, const POINT* points,
                      bool allRows, int* y1, int* y2) {
    // A raster without a bitmap still has a height of its own.
    const CBitmapS* bitmap = source.GetBitmap();
    const int height = bitmap ? bitmap->GetHeight() : source.GetHeight();
    *y1 = 0;
    *y2 = height - 1;
    if (allRows) return;
    // The margin is added in 64 bits and then held inside the raster. For a region on rows 2 to 40
    // of a source 100 rows high, rows 0 to 44 are copied.
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (int i = 0; i < count; ++i) {
        top = std::min(top, points[i].y);
        bottom = std::max(bottom, points[i].y);
    }
    *y1 = static_cast<int>(std::clamp<int64_t>(int64_t{top} - kSourceRowMargin, 0, height - 1));
    *y2 = static_cast<int>(std::clamp<int64_t>(int64_t{bottom} + kSourceRowMargin, 0, height - 1));
}

// Everything one call builds, destroyed with it.
class CColorTransform {
public:
    // A null source means that the destination is transformed onto itself. The map, points,
    // background and warning are only referred to, so they must outlive this object; background
    // must not be null, as SetUpBackground reads it without a test.
    CColorTransform(CCompressRasterMono* destination, CAffineMap* map, CCompressRasterMono* source,
                    int count, const POINT* points, uint32_t options,
                    RASTER_BACKGROUND_COLOR_PARA* background, RASTER_TRANSFORM_WARNING* warning)
        : m_destination(destination),
          m_source(source ? source : destination),
          m_sameRaster(!source || source == destination),
          m_map(map),
          m_count(count),
          m_points(points),
          m_options(options),
          m_background(background),
          m_warning(warning) {}

    bool Run(int processKind, const char* title);

private:
    bool PrepareBitmaps();
    bool EraseAndClearBefore();
    bool PreparePalettes();
    bool PrepareConverters();
    bool PrepareToneTables();
    bool SetUpOperation();
    void SetUpOptions();
    void SetUpSourceGeometry();
    bool SetUpColors();
    void SetUpBackground();
    bool Scan();
    bool EraseSourceAfter();
    bool CopyBack();

    CCompressRasterMono* m_destination;
    CCompressRasterMono* m_source;
    bool m_sameRaster;
    CAffineMap* m_map;
    int m_count;
    const POINT* m_points;
    uint32_t m_options;
    RASTER_BACKGROUND_COLOR_PARA* m_background;
    RASTER_TRANSFORM_WARNING* m_warning;

    FillChoice m_fill;
    // These two pointers own the temporary bitmaps through the holders below, which keep the
    // addresses of these variables.
    CBitmapS* m_tempSource = nullptr;
    CBitmapS* m_tempDestination = nullptr;
    // Unarmed until PrepareBitmaps has put an object into the variable.
    CObjectHolder<CBitmapS> m_holdSource{&m_tempSource, false};
    CObjectHolder<CBitmapS> m_holdDestination{&m_tempDestination, false};
    // The bitmaps actually read and drawn: either a raster's own bitmap or one of the temporary
    // ones. They are borrowed here and never deleted through these pointers.
    CBitmapS* m_sourceBitmap = nullptr;
    CBitmapS* m_destinationBitmap = nullptr;
    // Added to a mapped source row to get the row in the copy. If the copy starts at source row 16
    // the offset is -16, and source row 20 is row 4 of the copy.
    int m_sourceRowOffset = 0;
    CRegionPolygon m_polygon;
    CProgressQuantizer m_progress;
    CPaletteS m_sourcePalette;
    CLookupPalette m_destinationPalette;
    // Tells SetUpColors whether to hand over the source palette or null.
    bool m_sourcePaletteBuilt = false;
    CMonoRowConverter m_monoConverter;
    CPaletteRowDiffuser m_errorDiffuser;
    CNewMemoryBlock<BYTE> m_toneTables[3];
    // The operation points at the palettes, converters and tone tables above. As the last member
    // it is destroyed first, while they still exist.
    CRasterTransformOp m_op;
};

bool CColorTransform::Run(int processKind, const char* title) {
    const bool destinationPoints = (m_options & kXformDestinationPoints) != 0;
    // Drawing straight into the destination needs another raster as source and directly
    // addressable pixels. Both bits are set together, because a bitmap drawn in place has nothing
    // to copy back. Otherwise the options stay as they were given.
    if ((m_options & kXformInPlaceIfPossible) && !m_sameRaster &&
        HoldsPixelsInMemory(*m_destination)) {
        m_options |= kXformInPlace | kXformNoCopyBack;
    }
    // This must come before PrepareBitmaps, which decides from the fill whether the source has to
    // be copied and how many rows of it.
    m_fill = ChooseFill(*m_source, m_options);

    CRasterProcessSession session(m_destination, processKind, title);
    if (!session.Start()) return false;
    // A provisional range until the polygon is known; its rows then become the range of the
    // progress steps.
    m_progress.Set(0, 1, kProgressSteps);
    if (!m_destination->ReportProgress(0)) return false;

    if (!PrepareBitmaps()) return false;
    // Only the checks count here: every mapped point fits an int and the figure is closed. The
    // polygon to scan is built separately, with the edges cut into pieces.
    CPointList mapped;
    if (!MapOutline(*m_map, m_count, m_points, destinationPoints, mapped)) return false;
    if (!BuildDestinationPolygon(*m_map, m_count, m_points, destinationPoints, m_polygon))
        return false;
    m_polygon.ComputeBoundingBox();
    m_progress.Set(m_polygon.GetBoundingBox().top, m_polygon.GetBoundingBox().bottom,
                   kProgressSteps);

    // Erasing and clearing come before the scan, or they would wipe out what it draws. The tone
    // tables must be allocated before SetUpOperation, which takes their addresses.
    if (!EraseAndClearBefore() || !PreparePalettes() || !PrepareConverters() ||
        !PrepareToneTables()) {
        return false;
    }
    const bool recordLines = (m_options & kXformRecordLinePositions) != 0;
    // The positions have to exist before the spans are drawn, and a failed scan frees them again.
    if (recordLines && !m_destination->CreateLinePositions(0)) return false;
    if (!SetUpOperation()) return false;
    if (!Scan()) {
        if (recordLines) m_destination->FreeLinePositions(0);
        return false;
    }
    // The source is erased before CopyBack, because CopyBack releases the temporary copy that the
    // erasing paints on.
    if (!EraseSourceAfter()) return false;
    if (!CopyBack()) return false;
    return m_destination->ReportProgress(kProgressSteps);
}

bool CColorTransform::PrepareBitmaps() {
    auto source = NewBitmapS();
    auto destination = NewBitmapS();
    if (!source || !destination) return false;
    // Until both bitmaps exist the local owners delete them on failure. From here on the holders
    // do, on every way out.
    m_tempSource = source.release();
    m_holdSource.Arm();
    m_tempDestination = destination.release();
    m_holdDestination.Arm();

    // The source can be read directly only when nothing will be erased. With a fill the pixels are
    // needed in a copy, since either the destination is painted over before the scan or the copy
    // itself is painted and written back.
    if (HoldsPixelsInMemory(*m_source) && !m_fill.chosen) {
        m_sourceBitmap = m_source->GetBitmap();
    } else {
        int y1 = 0;
        int y2 = 0;
        // A chosen fill needs all rows, as the copy may later replace the source's contents.
        // Points in destination coordinates also ask for all rows, because they do not tell which
        // source rows will be read.
        SourceRowsNeeded(*m_source, m_count, m_points,
                         m_fill.chosen || (m_options & kXformDestinationPoints), &y1, &y2);
        if (!m_tempSource->CreateFromRaster(*m_source, y1, y2)) return false;
        m_sourceBitmap = m_tempSource;
        m_sourceRowOffset = -y1;
    }
    // A raster that is its own source would be read where it has already been written.
    if ((m_options & kXformInPlace) && !m_sameRaster && HoldsPixelsInMemory(*m_destination)) {
        m_destinationBitmap = m_destination->GetBitmap();
    } else {
        // The working copy starts with the destination's present pixels: the AND, OR and XOR
        // operations combine with them, and those outside the region must survive the copying
        // back.
        if (!m_tempDestination->CreateFromRaster(*m_destination, -1, -1)) return false;
        m_destinationBitmap = m_tempDestination;
    }
    // The pixels are about to change beneath any cached rows. The source loses its rows only when
    // it is going to be erased.
    m_destination->DropCachedRows();
    if (m_fill.chosen) CCompressRasterMono::DropCachedRowsOf(m_source);
    return true;
}

// Handles the erasing only when source and destination are one raster; the scan can still read the
// old pixels from the copy taken in PrepareBitmaps. For two rasters EraseSourceAfter does this
// after the scan. A requested clearing follows and covers the whole working bitmap, including any
// part just erased.
bool CColorTransform::EraseAndClearBefore() {
    if (m_sameRaster && m_fill.chosen) {
        if (m_fill.outline) {
            // Such points outline an area of the destination, so they do not say which part of the
            // source to erase.
            if (m_options & kXformDestinationPoints)
                return ReportError(kTextMoveWithDestinationPoints);
            if (!FillBitmapPolygon(m_destinationBitmap, m_count, m_points, m_fill.pair,
                                   m_fill.foreground)) {
                return false;
            }
        } else if (!FillWholeBitmap(m_destinationBitmap, m_fill.pair, m_fill.foreground)) {
            return false;
        }
    }
    if (m_options & kXformClearDestination) {
        // An inverted transform clears to the foreground colour, so that the cleared ground is
        // exchanged like the drawing.
        const bool foreground = (m_options & kXformInvert) != 0;
        const ColorPair clear =
            foreground ? ForegroundOf(*m_destination) : BackgroundOf(*m_destination);
        // A 1-bit destination is cleared to 0 whichever colour is asked.
        if (!FillWholeBitmap(m_destinationBitmap, clear, false)) return false;
    }
    return true;
}

// Only bitmaps of up to 8 bits get a palette. A raster that holds no bitmap gets an empty one,
// even though its temporary bitmap exists.
bool CColorTransform::PreparePalettes() {
    const auto build = [](CPaletteS& palette, CBitmapS* bitmap, bool hasBitmap) {
        if (!hasBitmap) return palette.Build(0, nullptr);
        if (!bitmap->BuildColorTable()) return false;
        return palette.Build(bitmap->GetPaletteCount(), bitmap->GetPaletteColors());
    };
    if (m_sourceBitmap->GetBitsPerPixel() <= 8) {
        if (!build(m_sourcePalette, m_sourceBitmap, m_source->HasBitmap())) return false;
        m_sourcePaletteBuilt = true;
    }
    if (m_destinationBitmap->GetBitsPerPixel() <= 8 &&
        !build(m_destinationPalette, m_destinationBitmap, m_destination->HasBitmap())) {
        return false;
    }
    return true;
}

bool CColorTransform::PrepareConverters() {
    // The raster's own bitmap decides whether the result is binarised, with no bitmap counting
    // like a 1-bit one, while the row width comes from the bitmap that is drawn.
    const CBitmapS* bitmap = m_destination->GetBitmap();
    const int width = m_destinationBitmap->GetWidth();
    if ((!bitmap || bitmap->GetBitsPerPixel() == 1) && (m_options & kXformMonoThreshold)) {
        // The ratio goes in first, because Setup bakes it into the tone table.
        m_monoConverter.m_dRatio = BinarisingRatio();
        if (!m_monoConverter.Setup(width)) return false;
    }
    if (m_destinationBitmap->GetBitsPerPixel() == 8 && (m_options & kXformDiffuseError)) {
        // The diffusion ratio goes into a weight table here, so that it need not be multiplied in
        // for each pixel.
        if (!m_errorDiffuser.Setup(width, &m_destinationPalette, true, DiffusionRatio()))
            return false;
    }
    return true;
}

bool CColorTransform::PrepareToneTables() {
    if (!(m_options & kXformToneTable)) return true;
    // Without the option the tables stay unallocated, and the operation's m_bToneTable flag is
    // false. Table 0 is red, 1 green and 2 blue.
    for (CNewMemoryBlock<BYTE>& table : m_toneTables) {
        if (!table.Alloc(kToneTableEntries)) return false;
    }
    return BuildToneTable(m_source, kToneTableEntries, m_toneTables[0].GetData(),
                          m_toneTables[1].GetData(), m_toneTables[2].GetData());
}

bool CColorTransform::SetUpOperation() {
    CRasterTransformOp& op = m_op;
    op.m_pSrcBitmap = m_sourceBitmap;
    op.m_pDstBitmap = m_destinationBitmap;
    op.m_pProgress = &m_progress;
    op.m_pDstRaster = m_destination;
    op.m_pSrcRaster = m_source;
    op.m_pMap = m_map;
    op.m_pWarning = m_warning;
    SetUpOptions();
    SetUpSourceGeometry();
    if (!SetUpColors()) return false;
    SetUpBackground();
    // This runs last so that it finds the options, depths, colours and background already in
    // place.
    op.PrepareColorWords();
    return true;
}

void CColorTransform::SetUpOptions() {
    CRasterTransformOp& op = m_op;
    op.m_dwOptions = m_options;
    op.m_bInvert = (m_options & kXformInvert) != 0;
    op.m_bRopAnd = (m_options & kXformRopAnd) != 0;
    op.m_bRopOr = (m_options & kXformRopOr) != 0;
    op.m_bRopXor = (m_options & kXformRopXor) != 0;
    // Copying is the default when no combining bit is set. If several are set, ChooseRop takes AND
    // before OR before XOR.
    op.m_bRopCopy = !op.m_bRopAnd && !op.m_bRopOr && !op.m_bRopXor;
    op.m_bFourthByte = (m_options & kXformFourthByte) != 0;
    op.m_bExtendEdge = (m_options & kXformExtendEdge) != 0;
    op.m_bRecordLinePositions = (m_options & kXformRecordLinePositions) != 0;
    op.m_bCopyIndices = (m_options & kXformCopyIndices) != 0;
    op.m_bFineMode = (m_options & kXformFine) != 0;
    op.m_bMonoThreshold = (m_options & kXformMonoThreshold) != 0;
    op.m_bDiffuseError = (m_options & kXformDiffuseError) != 0;
    op.m_bOverlayMono = (m_options & kXformOverlayMono) != 0;
    op.m_bToneTable = (m_options & kXformToneTable) != 0;
}

// The source copy's limits and the span renderer's tolerances around them.
void CColorTransform::SetUpSourceGeometry() {
    CRasterTransformOp& op = m_op;
    // The limits are those of the bitmap being read, not of the raster: a copy of rows 16 to 59
    // has 43 as its largest row, which fits coordinates after the row offset has been added.
    op.m_nSrcMaxX = m_sourceBitmap->GetWidth() - 1;
    op.m_nSrcMaxY = m_sourceBitmap->GetHeight() - 1;
    op.m_nSrcBits = m_sourceBitmap->GetBitsPerPixel();
    op.m_nDstBits = m_destinationBitmap->GetBitsPerPixel();
    // A fine span counts as inside when its ends lie strictly between epsilon and the inner
    // limits. Ends up to epsilon beyond the source are still near and are moved onto the inner
    // limits, so rounding noise at the border does not turn a span away.
    op.m_dInnerMaxX = op.m_nSrcMaxX - op.m_dEpsilon;
    op.m_dInnerMaxY = op.m_nSrcMaxY - op.m_dEpsilon;
    op.m_dOuterMaxX = op.m_nSrcMaxX + op.m_dEpsilon;
    op.m_dOuterMaxY = op.m_nSrcMaxY + op.m_dEpsilon;
    op.m_nSrcRowOffset = m_sourceRowOffset;
}

// Palettes, the rasters' colours, tone tables and row converters.
bool CColorTransform::SetUpColors() {
    CRasterTransformOp& op = m_op;
    op.m_pSrcPalette = m_sourcePaletteBuilt ? &m_sourcePalette : nullptr;
    op.m_pDstPalette = &m_destinationPalette;
    op.m_nSrcBackgroundIndex = m_source->GetBackgroundIndex();
    op.m_bSamePalette = m_destination->IsSamePalette(m_source);
    // The palette comparison returns only a yes or no, so a failure inside it shows only as a
    // pending error.
    if (IsErrorPending()) return false;
    op.m_nMonoThreshold = m_source->GetMonoThreshold() & 0xFF;
    op.m_crSrcForeground = m_source->GetForegroundColor();
    op.m_crSrcBackground = m_source->GetBackgroundColor();
    // The addresses are valid because PrepareToneTables has already run and the blocks are not
    // reallocated afterwards.
    op.m_pToneTableR = m_toneTables[0].GetData();
    op.m_pToneTableG = m_toneTables[1].GetData();
    op.m_pToneTableB = m_toneTables[2].GetData();
    op.m_pMonoConverter = &m_monoConverter;
    op.m_pErrorDiffuser = &m_errorDiffuser;
    op.m_dDiffuseRatio = DiffusionRatio();
    return true;
}

// A row mask that is there and not turned off wins over the key colour.
void CColorTransform::SetUpBackground() {
    CRasterTransformOp& op = m_op;
    op.m_pBackground = m_background;
    // A record not in use leaves both background flags as they were initialised.
    if (!m_background->bInUse) return;
    op.m_bBackgroundA = m_background->bKeyColor != 0;
    // A negative row count turns the mask off and leaves the key colour in force; a count of zero
    // still selects the mask.
    if (m_background->pRowMask && m_background->pRowMask->nRowCount >= 0) {
        op.m_bBackgroundB = true;
        op.m_bBackgroundA = false;
    }
}

bool CColorTransform::Scan() {
    const UINT flags = (m_options & kXformOneOutline) ? kRegionRowHullMerged : kRegionRowsMerged;
    const int right = m_destinationBitmap->GetWidth() - 1;
    const int bottom = m_destinationBitmap->GetHeight() - 1;
    m_op.SetCheckOutlines(false);
    // The map decides whether the rows may be shared out among tasks; both calls take the same
    // polygon, flags and limits. The limits are the last column and row of the bitmap being drawn.
    if (m_map->m_bAllowTasks)
        return m_op.RunParallel(m_polygon, flags, 1, 0, 0, 0, 0, right, bottom);
    return m_op.Run(m_polygon, flags, 1, 0, 0, 0, 0, right, bottom);
}

// Erases a source that is a raster of its own. PrepareBitmaps made m_sourceBitmap a full temporary
// copy in this case, so the fill is painted there and the result then written back into the
// source. It has to wait for the scan, which reads from the same copy.
bool CColorTransform::EraseSourceAfter() {
    if (m_sameRaster || !m_fill.chosen) return true;
    if (m_fill.outline) {
        if (m_options & kXformDestinationPoints) return ReportError(kTextMoveWithDestinationPoints);
        // The copy holds every row of the source when a fill colour was chosen.
        if (!FillBitmapPolygon(m_sourceBitmap, m_count, m_points, m_fill.pair, m_fill.foreground))
            return false;
    } else if (!FillWholeBitmap(m_sourceBitmap, m_fill.pair, m_fill.foreground)) {
        return false;
    }
    // A colour source takes the erased copy back as a colour bitmap. Any other is rebuilt from it
    // with the source's own resolution.
    const CBitmapS* own = m_source->GetBitmap();
    if (own && own->GetBitsPerPixel() > 1)
        return m_source->CopyColorBitmap(m_sourceBitmap, nullptr);
    return m_source->CopyFromBitmap(m_sourceBitmap, true, -1, -1, -1, -1,
                                    m_source->GetResolutionX(), m_source->GetResolutionY());
}

bool CColorTransform::CopyBack() {
    // The source copy is no longer needed and goes first, so that it does not take up memory
    // during the copying back. After this m_sourceBitmap must not be used if it pointed to that
    // copy.
    m_holdSource.Release();
    // Nothing is copied when the drawing went straight into the destination's own bitmap.
    if (!(m_options & kXformNoCopyBack) && m_destinationBitmap != m_destination->GetBitmap()) {
        if (!m_destination->CopyFromWholeBitmap(m_destinationBitmap, nullptr)) return false;
    }
    m_holdDestination.Release();
    return true;
}

}  // namespace

bool CCompressRasterMono::TransformRasterRegion(CAffineMap* map, CCompressRasterMono* source,
                                                int count, const POINT* points, uint32_t options,
                                                int processKind, const char* title,
                                                RASTER_BACKGROUND_COLOR_PARA* background,
                                                RASTER_TRANSFORM_WARNING* warning) {
    RASTER_BACKGROUND_COLOR_PARA localBackground;
    if (!background) {
        InitBackgroundColorPara(&localBackground);
        background = &localBackground;
    }
    RASTER_TRANSFORM_WARNING localWarning;
    if (!warning) {
        ClearTransformWarning(&localWarning);
        warning = &localWarning;
    }
    const auto transform =
        NewObject<CColorTransform>(this, map, source, count, points, options, background, warning);
    // Failure to create the object is reported to the caller as false, like a failed run.
    return transform && transform->Run(processKind, title);
}

bool CCompressRasterMono::AffineTransformColorByMatrix(
    CCompressRasterMono* source, int count, const POINT* points, uint32_t options, double a,
    double b, double c, double d, double e, double f, int reserved1, int reserved2, int processKind,
    const char* title, RASTER_BACKGROUND_COLOR_PARA* background) {
    // The map lives on this stack frame, which is enough because the transform keeps its address
    // only during the call.
    CAffineMap map;
    if (!map.Set(a, b, c, d, e, f, reserved1, reserved2)) return false;
    // No warning record is passed on, so notes about unmappable areas end in a local record and
    // the caller does not see them.
    return TransformRasterRegion(&map, source, count, points, options, processKind, title,
                                 background, nullptr);
}

// The same transform under the standard process kind and title, for callers that have none of
// their own to show.
bool CCompressRasterMono::AffineTransformColor(CCompressRasterMono* source, int count,
                                               const POINT* points, uint32_t options, double a,
                                               double b, double c, double d, double e, double f,
                                               int reserved1, int reserved2,
                                               RASTER_BACKGROUND_COLOR_PARA* background) {
    return AffineTransformColorByMatrix(source, count, points, options, a, b, c, d, e, f, reserved1,
                                        reserved2, kProcessAffineTransform, kTitleAffineTransform,
                                        background);
}

}  // namespace qmtrace
