/*
 * Holds one process-wide set of table slots, looks tables up by slot and capacity, and frees them
 * all together. A static checker object runs the release when the library is unloaded.
 */
#include "BasicBitmap/bitmap/GradationTables.h"

#include <array>

#include "foundation/ErrorRecord.h"
#include "foundation/MemoryBlock.h"

namespace qmtrace {

namespace {

struct GradationSlot {
    BYTE* table = nullptr;
    int capacity = -1;  // none
};

struct GradationCache {
    std::array<GradationSlot, kGradationSlots> slots;
    bool inUse = false;
};

// Trivially destructible, so that the unload-time check may still read it.
constinit GradationCache g_cache;

GradationCache& Cache() {
    return g_cache;
}

// Frees the tables when the library is unloaded.
struct GradationTableChecker {
    ~GradationTableChecker() { CheckGradationTablesFreed(); }
} g_GradationTableChecker;

}  // namespace

bool GetGradationTable(BYTE** out, int slot, int minCapacity) {
    // The range tests come first, so the array is not indexed with a bad slot. On failure *out is
    // left unchanged.
    if (slot < 0 || slot >= kGradationSlots || !Cache().slots[slot].table) {
        return ReportError("ビットマップ処理用のバッファのメモリの確保が、まだされていません");
    }
    const GradationSlot& entry = Cache().slots[slot];
    if (minCapacity != -1 && entry.capacity < minCapacity) {
        return ReportError("ビットマップ処理用のバッファの容量が足りません");
    }
    *out = entry.table;
    return true;
}

void FreeGradationTables() {
    GradationCache& cache = Cache();
    // A filled slot needs inUse set as well; otherwise this returns early and
    // CheckGradationTablesFreed finds the table and returns false.
    if (!cache.inUse) return;
    for (GradationSlot& slot : cache.slots) {
        GuardedFree(slot.table);
        // Clearing the pointer keeps a later call from freeing the table twice.
        slot = {};
    }
    cache.inUse = false;
}

bool CheckGradationTablesFreed() {
    FreeGradationTables();
    for (const GradationSlot& slot : Cache().slots) {
        if (slot.table) return false;
    }
    return true;
}

}  // namespace qmtrace
