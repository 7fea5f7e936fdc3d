// The background record of the colour transform: which source pixels are transparent (a key
// colour box or a per-row column mask), and the two colours of its replace mode.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace qmtrace {

// The opaque columns of one source row, ends included; a negative first column marks a row
// without opaque pixels.
struct RASTER_BACKGROUND_COLUMN_RANGE {
    int32_t nFirst;
    int32_t nLast;
};

// One column range per source row, in the source raster's own row numbering.
struct RASTER_BACKGROUND_ROW_MASK {
    int32_t nRowCount;  // a negative count turns the mask off
    const RASTER_BACKGROUND_COLUMN_RANGE* pRanges;
};

// Nothing of it reaches a file, so it keeps the natural layout.
struct RASTER_BACKGROUND_COLOR_PARA {
    uint32_t bInUse;     // 0: no transparency
    uint32_t bKeyColor;  // pixels inside the key colour box are transparent
    // The key colour box, bounds included; defaults 255 and 230 in each channel.
    BYTE byRedMax;
    BYTE byRedMin;
    BYTE byGreenMax;
    BYTE byGreenMin;
    BYTE byBlueMax;
    BYTE byBlueMin;
    uint32_t bReplace;       // opaque pixels take crOpaque, transparent ones crTransparent
    COLORREF crOpaque;       // 0xFFFFFF
    COLORREF crTransparent;  // 0
    const RASTER_BACKGROUND_ROW_MASK* pRowMask;  // null: none
};

void InitBackgroundColorPara(RASTER_BACKGROUND_COLOR_PARA* para);

}  // namespace qmtrace
