/*
 * Keeps a palette in two forms: its own copy of the entries, and a pointer to the caller's table,
 * which must outlive the searches. Build sets both, and GetNearestIndex searches the caller's
 * table, or the built entries when there was none. The searched length is worked out once and kept
 * until the next Build.
 */
#include "BasicBitmap/color/Palette.h"

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"

namespace qmtrace {

namespace {

// The default palette: 8 levels of red and green and 4 of blue, from light to dark.
void FillDefaultPalette(CColorEntry* entries) {
    // Seven steps of 36.42857 and three of 85 both span 255, so the last level rounds to 0. The
    // indices end at 7 * 32 + 7 * 4 + 3 = 255.
    constexpr double kRedGreenStep = 36.42857;
    constexpr double kBlueStep = 85.0;
    for (int i = 0; i < 8; ++i) {
        for (int j = 0; j < 8; ++j) {
            for (int k = 0; k < 4; ++k) {
                entries[i * 32 + j * 4 + k] = {
                    static_cast<BYTE>(RoundToInt(255 - i * kRedGreenStep)),
                    static_cast<BYTE>(RoundToInt(255 - j * kRedGreenStep)),
                    static_cast<BYTE>(RoundToInt(255 - k * kBlueStep)), 0};
            }
        }
    }
}

bool SameColor(const CColorEntry& a, const CColorEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

}  // namespace

bool CPaletteS::Build(int count, const CColorEntry* colors) {
    if (count < 0) return ReportError("パレット数が、負になっています");
    m_sourceCount = count;
    m_sourceColors = colors;
    // Forgets the length worked out for the previous table.
    m_effectiveCount = -1;
    const int entries = count == 0 ? kDefaultPaletteCount : count;
    if (!m_entries.Alloc(entries)) return false;
    m_version = kPaletteVersion;
    m_entryCount = count;
    if (count == 0) {
        FillDefaultPalette(m_entries.GetData());
        m_entryCount = kDefaultPaletteCount;
        return true;
    }
    for (int i = 0; i < count; ++i)
        m_entries[i] = {colors[i].red, colors[i].green, colors[i].blue, 0};
    return true;
}

int CPaletteS::NearestOfEntries(const CColorEntry* entries, int count, int red, int green,
                                int blue) const {
    int best = 0;
    int64_t bestDistance = INT64_MAX;
    for (int i = 0; i < count; ++i) {
        const int64_t dr = red - entries[i].red;
        const int64_t dg = green - entries[i].green;
        const int64_t db = blue - entries[i].blue;
        const int64_t distance = dr * dr + dg * dg + db * db;
        // The strict comparison gives a tie to the lowest index; an empty table yields 0.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return best;
}

int CPaletteS::GetNearestIndex(int red, int green, int blue) {
    red &= 0xFF;
    green &= 0xFF;
    blue &= 0xFF;
    if (m_sourceCount == 0 && !m_sourceColors) {
        // No table of the caller's: the nearest entry of the palette that was built.
        return NearestOfEntries(m_entries.GetData(), m_entries.GetData() ? m_entryCount : 0, red,
                                green, blue);
    }
    const int count = GetEffectiveCount();
    if (count < 1) return 0;
    return NearestOfEntries(m_sourceColors, count, red, green, blue);
}

// Counts a tail of equal colours once: A B C C C has its last different entry at 1, giving 1 + 2 =
// 3, and a table of one colour gives 1. Leaving out the repeats cannot change a search, since ties
// go to the lowest index.
int CPaletteS::GetEffectiveCount() {
    if (m_effectiveCount >= 0) return m_effectiveCount;
    if (m_sourceCount <= 0 || !m_sourceColors) return m_effectiveCount = 0;
    const CColorEntry& last = m_sourceColors[m_sourceCount - 1];
    int lastDifferent = -1;
    for (int i = m_sourceCount - 2; i >= 0; --i) {
        if (!SameColor(m_sourceColors[i], last)) {
            lastDifferent = i;
            break;
        }
    }
    return m_effectiveCount = lastDifferent < 0 ? 1 : lastDifferent + 2;
}

// Packs (1, 2, 3) as 0x010203 and fills words from `count` up to `n` with 0. The palette owns the
// result, and the next call frees it, so earlier pointers become invalid.
const UINT* CPaletteS::MakeColorWords(int count, const CColorEntry* colors, int n) {
    m_colorWords.Free();
    if (n <= 0 || !m_colorWords.Alloc(n)) return nullptr;
    for (int i = 0; i < n; ++i) {
        m_colorWords[i] =
            i < count ? UINT{colors[i].red} << 16 | UINT{colors[i].green} << 8 | colors[i].blue : 0;
    }
    return m_colorWords.GetData();
}

// Order matters, and the flags byte is ignored. Two counts of 0 compare equal without reading
// either pointer.
bool IsSamePalette(int count1, const CColorEntry* colors1, int count2, const CColorEntry* colors2) {
    if (count1 != count2) return false;
    for (int i = 0; i < count1; ++i) {
        if (!SameColor(colors1[i], colors2[i])) return false;
    }
    return true;
}

}  // namespace qmtrace
