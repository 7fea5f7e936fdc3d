// The raster front end of a whole-image run: the image of the block becomes chains and a table
// of feature points in work file 1.
#pragma once

#include "qmtrace/C_Vect.h"

namespace qmtrace {

// Runs the stages in their order over the planes that RunRasterFrontEnd obtained; returns the
// front end's error code.
int RasterFrontEnd(Vect_P* para);

}  // namespace qmtrace
