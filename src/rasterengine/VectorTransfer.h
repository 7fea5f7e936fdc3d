// The raster engine reaches the vectoriser only through these slots, bound once at load from the
// vectoriser's transfer table.
#pragma once

#include <cstdint>

#include "qmtrace/C_Vect.h"

namespace qmtrace {

// The answer of the table's compatibility entry; the vectoriser compiles in the same value.
inline constexpr uint32_t kVectTransferAnswer = 0x51544D38;

// Binds a table. Null binds nothing and succeeds; a table of another version or answer fails
// with the error recorded and leaves the engine unbound.
bool SetVectorTransferInformation(const VECT_TRANSFER_INFORMATION* table);
bool IsVectorTransferInformationSet();
// True when bound; else records that the vectoriser is not linked.
bool CheckVectorTransferLink();

// The bound slots. Call them only when the table is bound.
void BoundInitVectorizeSnapPara(VECT_SNAP_PARA* para);
int BoundVectorizeSnap(int* x, int* y, void* context, int flags, VECT_SNAP_PARA* para);
const char* BoundGetVectorErrorText(int code);
void BoundVectorizeMemoryLastFree();

}  // namespace qmtrace
