// The default progress callbacks of raster tasks: when a host gives the raster engine no
// callbacks of its own, the engine installs these with a record of its own as their data, so
// that a long trace still reports to the raster's owner through a process session.
#pragma once

#include <cstdint>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/task/Progress.h"
#include "rasterops/RasterProcessSession.h"

namespace qmtrace {

// Built and owned by the caller, which fills the raster, the range, the kind and the step name
// before the callbacks run.
struct RASTER_TASK_PROGRESS {
    CCompressRasterMono* raster = nullptr;
    CRasterProcessSession session;
    CRasterProgressSubRange subRange;  // reports to `raster`
    RASTER_PROGRESS_PARA progress;
    int32_t processKind = 0;
    const char* stepName = kDefaultStepName;
};

// The callback forms of the engine's callback block; `data` is a RASTER_TASK_PROGRESS.
int RasterTaskBegin(void* data);
int RasterTaskEnd(void* data);
int RasterTaskCheckCancel(void* data);
int RasterTaskProgress(int value, void* data);

}  // namespace qmtrace
