// The raster access base's removal of areas thicker than lines from a work plane: an opening of
// the plane by the width, whose survivors are cleared from the plane.
#include <algorithm>
#include <cstring>

#include "BasicBitmap/access/RasterAccess.h"
#include "rasterops/filters/Morphology.h"

namespace qmtrace {

bool CRasterAccess::RemoveThickParts(BYTE* plane, BYTE* scratch, int width) {
    const int erosions = width / 2;
    const int dilations = std::max(erosions - 1, 0);
    const int planeWidth = GetPlaneWidth();
    const int planeHeight = GetPlaneHeight();
    const int rowBytes = GetPlaneRowBytes();
    const size_t size = static_cast<size_t>(planeHeight) * rowBytes;
    std::memcpy(scratch, plane, size);

    const BITMAP opened = {0, planeWidth, planeHeight, rowBytes, 1, 1, scratch};
    if (erosions > 0) {
        CErodeFilter erode;
        if (!erode.AttachBitmap(opened, 0, 0, planeWidth - 1, planeHeight - 1) ||
            !erode.Run(CNeighborLutFilter::kCycle, erosions, true)) {
            return false;
        }
    }
    // An erosion that stopped early left nothing, so dilating it changes nothing either.
    if (dilations > 0) {
        CDilateFilter dilate;
        if (!dilate.AttachBitmap(opened, 0, 0, planeWidth - 1, planeHeight - 1) ||
            !dilate.Run(-1, dilations)) {
            return false;
        }
    }
    for (size_t i = 0; i < size; ++i) plane[i] &= static_cast<BYTE>(~scratch[i]);
    return true;
}

}  // namespace qmtrace
