// The contour records of raster mode, read back from work file 1 by result retrieval through
// the run's stream buffer.
#pragma once

namespace qmtrace {

// Back to the first record; the buffer starts empty.
void RewindRasterStream();

// The next record into the raster point buffers (g_ResultBuffers.rasterX, rasterY): its point
// count and orientation byte. False with the run's error code set (6) when it cannot be read.
bool ReadRasterRecord(int& count, int& orientation);

}  // namespace qmtrace
