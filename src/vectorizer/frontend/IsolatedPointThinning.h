// Thinning with the raster operations' thinning filter and its repair passes, which give back a
// pixel where a sub-pass erased both pixels of a stroke two pixels wide. The front end thins this
// way when isolated skeleton points are to be mended or recorded.
#pragma once

namespace qmtrace {

// Thins the image plane; false when the filter's tables could not be built (error 1, or 13 when
// that was cancelled).
bool ThinWithRepairs();

}  // namespace qmtrace
