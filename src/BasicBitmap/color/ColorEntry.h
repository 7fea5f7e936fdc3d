// An entry of a colour table, as bitmaps and palettes keep it.
#pragma once

#include "platform/Types.h"

namespace qmtrace {

// Readers deliver palette entries as blue, green, red; tables keep red first.
struct CColorEntry {
    BYTE red;
    BYTE green;
    BYTE blue;
    BYTE flags;  // 0

    constexpr COLORREF ToColor() const { return MakeColor(red, green, blue); }
    friend constexpr bool operator==(const CColorEntry&, const CColorEntry&) = default;
};

static_assert(sizeof(CColorEntry) == 4);

}  // namespace qmtrace
