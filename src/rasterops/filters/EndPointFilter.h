// Keeps only the ends of one-pixel lines and isolated dots: a set pixel stays set only with fewer
// than two set neighbours.
#pragma once

#include <memory>

#include "rasterops/filters/NeighborFilter.h"

namespace qmtrace {

class CEndPointFilter : public CNeighborLutFilter {
public:
    CEndPointFilter() : CNeighborLutFilter(1, -1) {}

    // `Run` of the table filter with stop-when-unchanged.
    bool Run(int pass, int maxIterations) {
        return CNeighborLutFilter::Run(pass, maxIterations, true);
    }
    using CNeighborLutFilter::Run;

    BYTE DecidePass0(const NeighborPixels& pixels) override;
};

// The filter, or null with the error recorded.
std::unique_ptr<CEndPointFilter> NewEndPointFilter();

}  // namespace qmtrace
