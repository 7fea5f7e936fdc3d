// The process-wide cache of the 1-bit rows of colour rasters. Thresholding a row of a bitmap
// that keeps its pixels compressed is costly, so converted rows are kept: a few slots, one per
// raster, each with many lines. Whole rasters are evicted by age; inside a raster the cached
// row farther from the requested one gives up its line, which keeps a moving band of rows
// around the place being worked on.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/MemoryBlock.h"
#include "platform/Types.h"

namespace qmtrace {

class CCompressRasterMono;

class CRowBufferCache : public CObject {
public:
    CRowBufferCache(int slotCount, double budgetMillions, int minRows);
    CRowBufferCache(const CRowBufferCache&) = delete;
    CRowBufferCache& operator=(const CRowBufferCache&) = delete;
    ~CRowBufferCache() override;

    // The line for row y of `key`; `*valid` says whether it already holds the row's current
    // bits. Null when an allocation failed.
    BYTE* GetRow(bool* valid, int y, const CCompressRasterMono* key, int rowBytes, int height);
    void MarkRowsStale(const CCompressRasterMono* key, int y1, int y2);
    void DropKey(const CCompressRasterMono* key);
    void FreeAll();

    // What tests look at.
    int GetSlotCount() const { return m_slotCount; }
    int GetCapacityOf(const CCompressRasterMono* key) const;
    int GetAgeOf(const CCompressRasterMono* key) const;
    bool IsCached(const CCompressRasterMono* key, int y) const;
    int LinesFor(int rowBytes, int height) const;

private:
    struct RowState {
        BYTE* line = nullptr;
        int32_t lineIndex = -1;
        bool stale = true;
    };

    struct Slot {
        const CCompressRasterMono* key = nullptr;
        CMallocMemoryBlock<RowState> rows;
        int32_t capacity = 0;
        CMallocMemoryBlock<BYTE> lines;
        int32_t inUse = 0;
        CMallocMemoryBlock<int32_t> lineUsed;
        int32_t lowest = -1;
        int32_t highest = -1;
        int32_t age = -1;
        int32_t height = 0;
        int32_t rowBytes = 0;
    };

    Slot* FindSlot(const CCompressRasterMono* key);
    const Slot* FindSlot(const CCompressRasterMono* key) const;
    bool EnsureSlots();
    bool GiveStorage(Slot& slot, const CCompressRasterMono* key, int rowBytes, int height);
    void FreeSlot(Slot& slot);
    void Touch(Slot& slot);
    BYTE* TakeLine(Slot& slot, int y);

    int m_slotCount;
    double m_budgetMillions;
    int m_minRows;
    std::vector<Slot> m_slots;
};

// The one instance, built at start-up and emptied at unload.
extern CRowBufferCache g_RowBufferCache;

}  // namespace qmtrace
