// The progress task of a trace on a grey or colour image: when the host gives no callbacks, the
// engine's callbacks report through the raster's own progress hooks with these functions, the
// task being their data word.
#pragma once

#include <cstdint>

#include "foundation/task/Progress.h"
#include "rasterops/RasterProcessSession.h"

namespace qmtrace {

struct RASTER_TASK_PROGRESS {
    CCompressRasterMono* raster = nullptr;
    CRasterProcessSession session;
    CRasterProgressSubRange range;
    RASTER_PROGRESS_PARA para;
    int32_t kind = 0;
    const char* stepName = "";
};

// Names the task after the trace kind.
void SetupTraceProgressTask(RASTER_TASK_PROGRESS& task, CCompressRasterMono* raster, int traceKind);

int RasterTaskBegin(void* data);
int RasterTaskEnd(void* data);
int RasterTaskProgress(int value, void* data);
int RasterTaskCheckCancel(void* data);

}  // namespace qmtrace
