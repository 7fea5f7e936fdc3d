// A palette that caches the nearest entry of quantised colours after the first time: a full-colour
// image mapped to a palette searches it once an occupied cell instead of once a pixel.
#pragma once

#include "BasicBitmap/color/Palette.h"
#include "foundation/PagedBitArray.h"

namespace qmtrace {

class CLookupPalette : public CPaletteS {
public:
    static constexpr int kDefaultBits = 7;

    bool BuildLookupTable();
    // The nearest index through the grid: a cell keeps the answer for the first colour that
    // falls into it. 0 while an error is pending.
    int GetNearestIndex(int red, int green, int blue) override;

private:
    bool m_built = false;
    int m_bits = kDefaultBits;
    int m_shift = 8 - kDefaultBits;
    CPagedBitArray m_done;
    CMallocMemoryBlock<BYTE> m_table;
};

}  // namespace qmtrace
