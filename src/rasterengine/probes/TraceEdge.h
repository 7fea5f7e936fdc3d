// The edge trace: the border pixels of a figure, walked round by its Moore neighbourhood on the
// engine's pixel test, and handed out as a one-line trace result.
#pragma once

#include <memory>

#include "rasterengine/RasterEngine.h"

namespace qmtrace {

class CTraceEdge : public CRasterEngine {
public:
    // Walk modes.
    static constexpr int kModeNearest = 0;    // the figure at or nearest to the point
    static constexpr int kModeEnclosing = 1;  // the closed figure round the point

    CTraceEdge() = default;

    bool Run(const CImageReference& image, int x, int y, const RASTER_TRACE_EDGE_PARA* para);
    // Walks the border of the figure of `x, y`: foreground pixels when `colour` is 1, background
    // ones when 0.
    bool WalkEdge(int x, int y, int colour);
    bool AddEdgePoint(CPoint point);
    bool RunOnRaster(CCompressRasterMono* raster, RASTER_AUTO_TRACE_RESULT** result, int x, int y,
                     const RASTER_TRACE_EDGE_PARA* para);

private:
    bool IsFigure(int x, int y, int colour) { return TestPixel(x, y) == (colour != 0); }
    bool WalkEnclosing(int x, int y);

    std::unique_ptr<CTracePointList> m_pOutline;
    bool m_bHandedOver = false;
    const RASTER_TRACE_EDGE_PARA* m_pEdgePara = nullptr;
};

void GetTraceEdgeDefaultPara(RASTER_TRACE_EDGE_PARA* para);
bool TraceBitmapEdge(RASTER_AUTO_TRACE_RESULT** result, const BITMAP* bitmap, int invert, int x,
                     int y, const RASTER_TRACE_EDGE_PARA* para);

}  // namespace qmtrace
