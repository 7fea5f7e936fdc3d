// The colour-to-monochrome settings that the tracing commands take for grey and colour images:
// the host's own record, so that the engine hands it on as it came.
#pragma once

#include "qmtrace/RasterEngine.h"

namespace qmtrace {

using RASTER_COLOR_TO_MONO_PARA = ::RASTER_COLOR_TO_MONO_PARA;

}  // namespace qmtrace
