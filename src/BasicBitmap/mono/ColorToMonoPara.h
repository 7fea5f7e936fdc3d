// The colour-to-monochrome settings that the tracing commands take for grey and colour images.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace qmtrace {

struct RASTER_COLOR_TO_MONO_PARA {
    int32_t threshold;        // 0..255: grey levels below it are foreground; 128
    int32_t paletteCount;     // entries of `palette`; 0
    const COLORREF* palette;  // 4-byte entries red, green, blue, 0; null
};

}  // namespace qmtrace
