/*
 * Answers nearest-colour queries from a grid of cells, allocated at the first query and filled by
 * the full search of CPaletteS.
 */
#include "BasicBitmap/color/LookupPalette.h"

#include "foundation/ErrorRecord.h"

namespace qmtrace {

bool CLookupPalette::BuildLookupTable() {
    if (m_built) return true;
    const int cells = 1 << (3 * m_bits);
    if (!m_done.Create(cells, 0, false, false)) return false;
    if (!m_table.Alloc(cells)) return false;
    m_shift = 8 - m_bits;
    m_built = true;
    return true;
}

int CLookupPalette::GetNearestIndex(int red, int green, int blue) {
    red &= 0xFF;
    green &= 0xFF;
    blue &= 0xFF;
    if (!m_built && !BuildLookupTable()) return 0;
    // With 7 bits, (255, 0, 3) falls into cell 127 << 14 | 0 | 1 = 2080769.
    const int cell =
        (red >> m_shift) << (2 * m_bits) | (green >> m_shift) << m_bits | (blue >> m_shift);
    if (m_done.TestBit(cell, 0)) return m_table[cell];
    const int index = CPaletteS::GetNearestIndex(red, green, blue);
    // A failed search leaves the cell unmarked, so nothing wrong is cached.
    if (IsErrorPending()) return 0;
    m_table[cell] = static_cast<BYTE>(index);
    m_done.SetBit(cell, 0);
    return static_cast<BYTE>(index);
}

}  // namespace qmtrace
