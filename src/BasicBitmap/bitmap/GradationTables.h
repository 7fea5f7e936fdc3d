// The bitmap unit's cache of four gradation tables. Nothing in the library fills a slot, so a
// lookup reports why it found no table.
#pragma once

#include "platform/Types.h"

namespace qmtrace {

inline constexpr int kGradationSlots = 4;

// The table of `slot` when it holds one of at least `minCapacity` entries (-1: any).
bool GetGradationTable(BYTE** out, int slot, int minCapacity);
void FreeGradationTables();
// Run when the library is unloaded: frees the tables and checks that none is still held.
bool CheckGradationTablesFreed();

}  // namespace qmtrace
