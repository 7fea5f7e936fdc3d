// The driver of a whole-image conversion: work files, callbacks, the raster front end, the work
// arrays and the pass sequence, and the buffers that result retrieval needs.
#pragma once

#include "qmtrace/C_Vect.h"

namespace qmtrace {

int VectorizeDriver(Vect_P* para, bool band = false, VECT_AUTO_TRACE_PARA* bandBlock = nullptr);

// Closes the work files that the driver opened itself and forgets both.
void CloseVectorWorkFiles();

}  // namespace qmtrace
