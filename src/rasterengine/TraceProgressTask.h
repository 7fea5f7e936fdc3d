// The progress task of a trace on a grey or colour image, named after the trace kind.
#pragma once

#include "rasterops/RasterTaskProgress.h"

namespace qmtrace {

void SetupTraceProgressTask(RASTER_TASK_PROGRESS& task, CCompressRasterMono* raster, int traceKind);

}  // namespace qmtrace
