// The flood fill bound to an image through the raster access base: a plain bitmap record, a
// compressed raster open for editing, or a program bitmap. The window is the reference's clip
// rectangle.
#pragma once

#include "BasicBitmap/access/RasterAccess.h"
#include "rasterops/fill/FloodFillEngine.h"

namespace qmtrace {

class CRasterFloodFill : public CRasterAccess, public CFloodFillEngine {
public:
    CRasterFloodFill() = default;

    void GetWindowBounds(RECT& window) override;
    BYTE* GetRowAddress(int y) override;
    bool IsInverted() override;
};

}  // namespace qmtrace
