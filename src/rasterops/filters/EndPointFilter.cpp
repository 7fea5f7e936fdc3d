/*
 * Supplies the table filter's per-pixel rule; a line's inner pixel, with two set neighbours, is
 * cleared.
 */
#include "rasterops/filters/EndPointFilter.h"

#include "foundation/ArrayEx.h"

namespace qmtrace {

BYTE CEndPointFilter::DecidePass0(const NeighborPixels& pixels) {
    return pixels.centre && pixels.CountSet() < 2;
}

std::unique_ptr<CEndPointFilter> NewEndPointFilter() {
    return NewObject<CEndPointFilter>();
}

}  // namespace qmtrace
