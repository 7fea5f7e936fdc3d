/*
 * Thins the picture in the image plane by alternating two lookup tables, image to work and then
 * work to image, with a repair pass after each lookup. The loop ends on an odd sub-pass without a
 * change, so a finished picture lies in the image plane again.
 */
#include "vectorizer/frontend/IsolatedPointThinning.h"

#include "foundation/ErrorRecord.h"
#include "rasterops/filters/NeighborFilter.h"
#include "rasterops/filters/Thinning.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/frontend/FrontEndState.h"

namespace qmtrace {

bool ThinWithRepairs() {
    RasterFrontState& front = g_RasterFront;
    std::unique_ptr<CThinningFilter> filter = NewThinningFilter();
    if (!filter || !filter->BuildTables()) {
        front.error = IsErrorCancel() ? kVectCancelled : kVectOutOfMemory;
        return false;
    }
    const PlaneGeometry& geometry = front.geometry;
    const int64_t bpr = geometry.bytesPerRow;
    const int64_t span = geometry.Size() - 4 * bpr;
    const bool limited = front.settings.traceMethod == TraceMethod::CentreLine;
    for (int subPass = 0;; ++subPass) {
        const bool even = subPass % 2 == 0;
        // A cancel still returns true, since false is kept for tables that could not be built; the
        // caller must look at front.error.
        if (!BeginFrontStep()) return true;
        BYTE* source = even ? front.image : front.work;
        BYTE* destination = even ? front.work : front.image;
        bool equal = true;
        if (span > 0) {
            ApplyNeighborLutToRow(nullptr, destination + 2 * bpr, source + 2 * bpr, bpr, span,
                                  filter->GetTable(even ? 0 : 1));
            (even ? ThinningRowPassA : ThinningRowPassB)(&equal, destination, source, bpr,
                                                         geometry.Size());
        }
        front.current = even ? PlaneId::Work : PlaneId::Image;
        // This test precedes the limit: with a limit of 10, sub-pass 11 fails as too wide only if
        // it still changed something.
        if (!even && equal) return true;
        if (limited && subPass > front.settings.thinningLimit) {
            front.error = kVectWideLine;
            return true;
        }
    }
}

}  // namespace qmtrace
