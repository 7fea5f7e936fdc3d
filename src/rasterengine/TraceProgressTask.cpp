#include "rasterengine/TraceProgressTask.h"

#include "foundation/ErrorRecord.h"
#include "qmtrace/RasterEngine.h"

namespace qmtrace {

void SetupTraceProgressTask(RASTER_TASK_PROGRESS& task, CCompressRasterMono* raster,
                            int traceKind) {
    task.raster = raster;
    task.range.SetRaster(raster);
    InitRasterProgressPara(task.para);
    switch (traceKind) {
        case RE_TRACE_KIND_SEGMENT:
        case RE_TRACE_KIND_LINE:
            task.kind = 10;
            task.stepName = "線分トレース";
            break;
        case RE_TRACE_KIND_CLOSED_FIGURE:
            task.kind = 11;
            task.stepName = "閉図形トレース";
            break;
        case RE_TRACE_KIND_OUTER_CONTOUR:
            task.kind = 11;
            task.stepName = "外周トレース";
            break;
        default:
            task.kind = 0;
            task.stepName = "Nothing";
            break;
    }
}

int RasterTaskBegin(void* data) {
    auto& task = *static_cast<RASTER_TASK_PROGRESS*>(data);
    task.session.Setup(task.raster, task.kind, task.stepName);
    if (!task.session.Start()) return 0;
    task.range.Setup(0, 1, &task.para);
    return task.range.ProcessBegin() ? 1 : 0;
}

int RasterTaskEnd(void* data) {
    auto& task = *static_cast<RASTER_TASK_PROGRESS*>(data);
    task.range.ProcessEnd(!IsErrorPending());
    task.session.Finish();
    return 1;
}

int RasterTaskProgress(int value, void* data) {
    auto& task = *static_cast<RASTER_TASK_PROGRESS*>(data);
    return task.range.ProcessProgress(value) ? 1 : 0;
}

int RasterTaskCheckCancel(void* data) {
    auto& task = *static_cast<RASTER_TASK_PROGRESS*>(data);
    return task.range.ProcessCheckCancel() ? 1 : 0;
}

}  // namespace qmtrace
