// The search for the centre of the line nearest to a point: an engine whose settings come from
// the short parameter block of the search, and the body of the host's call.
#pragma once

#include "rasterengine/RasterEngine.h"

namespace qmtrace {

class CSearchNearCenterPoint : public CRasterEngine {
public:
    CSearchNearCenterPoint() { m_nEngineMode = kEngineNearCentre; }

    // The skeleton pixel of the line nearest to (x, y), or with search mode 1 the nearest line
    // pixel. A null block stands for the defaults.
    bool Run(const CImageReference& image, int* outX, int* outY, int x, int y,
             const RASTER_SEARCH_NEAR_CENTER_POINT_PARA* para);
    // The same on a monochrome raster, opened for the call.
    bool RunOnRaster(CCompressRasterMono* raster, int* outX, int* outY, int x, int y,
                     const RASTER_SEARCH_NEAR_CENTER_POINT_PARA* para);
};

void InitSearchNearCenterPointPara(RASTER_SEARCH_NEAR_CENTER_POINT_PARA* para);

}  // namespace qmtrace
