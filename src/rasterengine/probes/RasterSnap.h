// The snap window: the pixels round a point, cut out of the image into a 1-bit plane and handed
// out as a `RASTER_SNAP_RESULT`, the context that the vectorising snap works on.
#pragma once

#include "BasicBitmap/access/RasterAccess.h"
#include "qmtrace/RasterEngine.h"

namespace qmtrace {

class CCompressRasterMono;

class CRasterSnap : public CRasterAccess {
public:
    CRasterSnap() = default;

    // Loads the window round (x, y). With a vectorising snap of trace method 2 the window grows
    // by its margin.
    bool Run(const CImageReference& image, int x, int y, const RASTER_SNAP_PARA* para,
             const VECT_SNAP_PARA* vectSnap);
    bool MakeSnapResult(RASTER_SNAP_RESULT** result);
    // The same on a raster with a colour bitmap attached.
    bool RunOnRaster(CCompressRasterMono* raster, RASTER_SNAP_RESULT** result, int x, int y,
                     const RASTER_SNAP_PARA* para);

private:
    const RASTER_SNAP_PARA* m_pPara = nullptr;
    int32_t m_nWindowSize = 0;  // the size the window was cut with
    int32_t m_x = 0;
    int32_t m_y = 0;
};

void GetRasterSnapDefaultPara(RASTER_SNAP_PARA* para);
bool BitmapSnap(RASTER_SNAP_RESULT** result, const BITMAP* bitmap, int invert, int x, int y,
                const RASTER_SNAP_PARA* para);
void FreeRasterSnapResult(RASTER_SNAP_RESULT** result);

}  // namespace qmtrace
