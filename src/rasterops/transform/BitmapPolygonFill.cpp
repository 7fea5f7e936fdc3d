// The polygon fill of a bitmap, on the scan converter: the transform engine erases moved figures
// and clears destinations with it.
#include "BasicBitmap/bitmap/BitmapS.h"
#include "foundation/ErrorRecord.h"
#include "rasterops/regionscan/RegionOperation.h"

namespace qmtrace {
namespace {

class CBitmapFillTarget : public CRegionOperation {
public:
    CBitmapFillTarget(CBitmapS& bitmap, COLORREF color, int presetIndex)
        : m_bitmap(bitmap), m_color(color), m_presetIndex(presetIndex) {}

    bool BeginLine(int, void*) override { return true; }
    bool Span(int x1, int y1, int x2, int /*y2*/) override {
        return m_bitmap.FillRect(x1, y1, x2, y1, m_color, m_presetIndex, false);
    }

private:
    CBitmapS& m_bitmap;
    COLORREF m_color;
    int m_presetIndex;
};

}  // namespace

bool CBitmapS::FillPolygon(int count, const POINT* points, COLORREF color, int presetIndex) {
    if (IsErrorPending()) return false;
    const auto outline = NewObject<CRegionPolygon>();
    if (!outline || !outline->Copy(std::span<const POINT>(points, static_cast<size_t>(count))))
        return false;
    // The palette index is resolved once, not for every span.
    const int index = FindNearestIndex(color, presetIndex);
    if (IsErrorPending()) return false;
    CBitmapFillTarget target(*this, color, GetBitsPerPixel() <= 8 ? index : presetIndex);
    return target.Run(*outline, kRegionRowsMerged, 1, 0, 0, 0, 0, GetWidth() - 1, GetHeight() - 1);
}

}  // namespace qmtrace
