// The first pre-processing step: cleaning a scanned drawing with the raster operations before it
// is vectorised. Noise and holes go, a closing joins what belongs together, a second cleaning
// and a growth follow, and the area connected to a black frame round the image can be painted
// out. It runs on a compressed copy of the plane (mode 0) or on the plane itself (mode 1).
#pragma once

#include "qmtrace/C_Vect.h"

namespace qmtrace {

// Runs the step on the plane; the error code (13 cancelled, 1 any other failure, 0 success).
// `passCounter` is the front end's step counter, which the step advances.
int EraseInnerFigures(BYTE* plane, int width, int rows, int bytesPerRow, int* passCounter,
                      const VECT_ERASE_INNER_LINE_PARA& para);

}  // namespace qmtrace
