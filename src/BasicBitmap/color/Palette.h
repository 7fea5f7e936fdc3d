// Palettes built from colour tables and the nearest entry to a colour.
#pragma once

#include <cstdint>

#include "BasicBitmap/color/ColorEntry.h"
#include "foundation/MemoryBlock.h"
#include "platform/Types.h"

namespace qmtrace {

inline constexpr int kDefaultPaletteCount = 256;  // 8 x 8 x 4 levels

class CPaletteS : public CObject {
public:
    static constexpr WORD kPaletteVersion = 0x300;

    CPaletteS() = default;
    CPaletteS(const CPaletteS&) = delete;
    CPaletteS& operator=(const CPaletteS&) = delete;
    ~CPaletteS() override = default;

    // Builds the palette of `count` entries of `colors`; count 0 builds the default palette.
    // The colours are not copied: they must outlive the palette.
    bool Build(int count, const CColorEntry* colors);

    // The entry with the smallest squared distance to the colour, the first of equal ones. Each
    // channel is taken modulo 256.
    virtual int GetNearestIndex(int red, int green, int blue);

    // The source count with a run of equal entries at its end counted once.
    int GetEffectiveCount();

    // n words of red * 65536 + green * 256 + blue, 0 past `count`; null when n is 0 or memory
    // is exhausted. The palette owns them.
    const UINT* MakeColorWords(int count, const CColorEntry* colors, int n);

    // The palette's own entries as they were built.
    int GetEntryCount() const { return m_entryCount; }
    const CColorEntry* GetEntries() const { return m_entries.GetData(); }

private:
    int NearestOfEntries(const CColorEntry* entries, int count, int red, int green, int blue) const;

    WORD m_version = kPaletteVersion;
    int m_entryCount = 0;
    CMallocMemoryBlock<CColorEntry> m_entries;
    CNewMemoryBlock<UINT> m_colorWords;
    int m_sourceCount = 0;
    const CColorEntry* m_sourceColors = nullptr;
    int m_effectiveCount = -1;  // not computed
};

// Whether two colour tables have the same count and the same red, green and blue in every entry.
bool IsSamePalette(int count1, const CColorEntry* colors1, int count2, const CColorEntry* colors2);

}  // namespace qmtrace
