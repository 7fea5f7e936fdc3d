// The scan-converter pieces of the compressed raster's region operations: the shape that
// `DrawShape` fills and the span operation that writes it.
#pragma once

#include <span>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "rasterops/regionscan/RegionOperation.h"

namespace qmtrace {

// Writes each span into the raster with one value.
class CRasterSpanFill : public CRegionOperation {
public:
    CRasterSpanFill(CCompressRasterMono* raster, int value) : m_raster(raster), m_value(value) {}
    bool Span(int x1, int y1, int x2, int y2) override;

private:
    CCompressRasterMono* m_raster;
    int m_value;
};

// Outlines split by separators, filled by the even-odd rule.
class CPolygonShape : public CRasterShape {
public:
    CPolygonShape(int count, const POINT* points);

    // The box of the points; "点がありません。" without any.
    bool GetBox(int* x1, int* y1, int* x2, int* y2) override;
    bool Draw(CCompressRasterMono* raster, int value) override;

private:
    std::span<const POINT> m_points;
};

}  // namespace qmtrace
