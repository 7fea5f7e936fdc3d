// The approximation of one point list that the host already has (qm_VectOnlyLine), without a
// raster: consecutive points one pixel apart, as a traced line would be.
#pragma once

#include "qmtrace/C_Vect.h"

namespace qmtrace {

// Approximates the `points` input points into xs and ys, which need room for points + 1 points;
// `count` receives the number of output points, whose first and last are the input's. work[0]
// is a 16-bit array and work[1] a 32-bit array of points + 1 entries each, work[2] a byte array
// of points + 2 entries that receives the output kinds from index 1, the terminator's kind 2
// after the last. The input and the run's state are left as they were. The vectoriser's error
// code: 5 when the list is as long as the chain capacity of qm_VectArgSize less 10, 4 when the
// output would exceed its room, 19 when a coordinate lies beyond ±2^29, 20 when a needed
// pointer is null.
int VectOnlyLine(int* count, int* xs, int* ys, int points, const int* sourceXs, const int* sourceYs,
                 Vect_P* para, void** work);

}  // namespace qmtrace
