// Notch deletion over the output lines of a run, and the array of the notches deleted, which the
// host reaches through qm_GetVectorResultInfo.
#pragma once

#include "qmtrace/C_Vect.h"

namespace qmtrace {

// Runs notch deletion over every output line when the running block names a request; the
// deleted notches go to the result array. Sets g_nVectError.
void DeleteNotchFromResultLines();

// The body of qm_GetVectorResultInfo: the address of the block that holds the number of result
// lines and the address of the first.
void GetVectorResultInfo(RASTER_DELETE_NOTCH_RESULT** info);

}  // namespace qmtrace
