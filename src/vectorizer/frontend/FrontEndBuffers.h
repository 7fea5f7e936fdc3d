// The buffers of the raster front end (g_FrontBuffers): the planes it works on and the tables
// of its feature points, chains and flood fills. The kept ones survive a run by the retain rule
// of the work memory.
#pragma once

#include "qmtrace/C_Vect.h"

namespace qmtrace {

// Obtains the planes, runs the front end and releases what is not kept; returns the front end's
// error code, which is also left in g_nVectError.
int RunRasterFrontEnd(Vect_P* para);

// Obtains the tables of the feature points and chains; false (the caller sets error 1) when
// memory runs out, with everything the front end obtained released.
bool AllocRasterFrontBuffers(int rows);

// Gives up the planes and row buckets, and the tables unless they are kept.
void ReleaseFrontBuffers();

// Gives up the spare plane once the input image no longer waits in it.
void ReleaseSparePlane();

// Gives up the tables whether kept or not: the retained memory is being released.
void FreeRasterFrontBuffers();

}  // namespace qmtrace
