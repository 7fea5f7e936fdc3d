// The contour method's end of the front end: every outline of the picture is walked once and
// written as a closed chain into work file 1, or in raster mode as smoothed contour records.
#pragma once

#include <cstdio>

namespace qmtrace {

// Traces the outlines of the image plane; sets the front end's error code.
void TraceContours(FILE* work1, FILE* work2);

}  // namespace qmtrace
