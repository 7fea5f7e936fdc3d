// Region operations of the compressed raster built on the scan converter: filling outlines with
// a colour and copying a rectangle under the copy flags.
#include <algorithm>
#include <climits>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "BasicBitmap/mono/RasterRectSource.h"
#include "foundation/ErrorRecord.h"
#include "rasterops/regionscan/RasterRegionShapes.h"

namespace qmtrace {
namespace {

constexpr char kTextNoPoints[] = "点がありません。";
constexpr char kTextDifferentBits[] = "異なるビット数のカラーイメージへの、コピーは、できません。";

}  // namespace

// A row scan passes the same row as y1 and y2, so y1 alone names it.
bool CRasterSpanFill::Span(int x1, int y1, int x2, int /*y2*/) {
    return m_raster->WriteRowSpan(y1, x1, x2, m_value);
}

// The shape only refers to the caller's points, which must stay alive as long as it does; a
// negative count gives an empty shape.
CPolygonShape::CPolygonShape(int count, const POINT* points)
    : m_points(points, static_cast<size_t>(std::max(count, 0))) {}

bool CPolygonShape::GetBox(int* x1, int* y1, int* x2, int* y2) {
    bool found = false;
    // Starts inside out, so the first real point sets all four sides.
    RECT box = {INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const POINT p : m_points) {
        if (p.x == kOutlineSeparator) continue;
        box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
               std::max(box.bottom, p.y)};
        found = true;
    }
    // Points that are all separators count as none, and the four outputs then stay untouched.
    if (!found) return ReportError(kTextNoPoints);
    *x1 = box.left;
    *y1 = box.top;
    *x2 = box.right;
    *y2 = box.bottom;
    return true;
}

bool CPolygonShape::Draw(CCompressRasterMono* raster, int value) {
    const auto outlines = NewObject<CRegionPolygon>();
    // The copy keeps the separators, since `Run` splits the outlines there.
    if (!outlines || !outlines->Copy(m_points)) return false;
    const int width = raster->HasBitmap() ? raster->GetBitmap()->GetWidth() : raster->GetWidth();
    const int height = raster->HasBitmap() ? raster->GetBitmap()->GetHeight() : raster->GetHeight();
    CRasterSpanFill fill(raster, value);
    // The clip includes both ends, hence the -1: a width of 100 allows columns 0 to 99.
    return fill.Run(*outlines, kRegionRowsMerged, 1, 0, 0, 0, 0, width - 1, height - 1);
}

// The colour of an 8-bit colour raster becomes a palette index in `DrawShape`, which converts
// every value without bit 30 the same way.
bool CCompressRasterMono::FillPolygons(int count, const POINT* points, int colour, int /*flags*/) {
    CPolygonShape shape(count, points);
    return DrawShape(&shape, colour, false);
}

bool CCompressRasterMono::CopyRasterRect(int x, int y, int flags, CCompressRasterMono* source,
                                         int x1, int y1, int x2, int y2, int extra) {
    DropCachedRows();
    // Without a source the raster copies from itself. The row copy below still gets the plain
    // `source`, null included, while the other path gets `from`.
    CCompressRasterMono* from = source ? source : this;
    if (!HasBitmap() && from->GetBitCount() < 2) {
        if (GetBitCount() != from->GetBitCount()) return ReportError(kTextDifferentBits);
        // The corners may come in either order: x1 = 9 and x2 = 2 give 2 to 9.
        CRasterRectSource rectangle(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2),
                                    std::max(y1, y2));
        return CopyRowsTransformed(&rectangle, x, y, flags, source);
    }
    return CopyTransformedFrom(x, y, flags, from, x1, y1, x2, y2, extra);
}

}  // namespace qmtrace
