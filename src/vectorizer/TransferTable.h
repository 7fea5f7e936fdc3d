// The table through which the raster engine reaches the vectoriser.
#pragma once

#include "qmtrace/C_Vect.h"

namespace qmtrace {

// The value that the table's compatibility entry answers, shared with the raster engine.
inline constexpr uint32_t kVectTransferCompatibility = 0x51544D38;

// Fills the table on every call; a version other than this header's is shown in a box, and the
// table comes back all the same.
VECT_TRANSFER_INFORMATION* GetVectorTransferInformationPointer(int version);

}  // namespace qmtrace
