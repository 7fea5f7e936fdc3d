/*
 * Fills in the progress record of a trace: it attaches the raster to the task and its sub-range,
 * resets the progress parameters, then picks a process number and a step name by trace kind.
 * Closed figures and outer contours share number 11 and differ only in name.
 */
#include "rasterengine/TraceProgressTask.h"

#include "qmtrace/RasterEngine.h"

namespace qmtrace {

void SetupTraceProgressTask(RASTER_TASK_PROGRESS& task, CCompressRasterMono* raster,
                            int traceKind) {
    task.raster = raster;
    task.subRange.SetRaster(raster);
    InitRasterProgressPara(task.progress);
    switch (traceKind) {
        case RE_TRACE_KIND_SEGMENT:
        case RE_TRACE_KIND_LINE:
            task.processKind = 10;
            task.stepName = "線分トレース";
            break;
        case RE_TRACE_KIND_CLOSED_FIGURE:
            task.processKind = 11;
            task.stepName = "閉図形トレース";
            break;
        case RE_TRACE_KIND_OUTER_CONTOUR:
            task.processKind = 11;
            task.stepName = "外周トレース";
            break;
        default:
            task.processKind = 0;
            task.stepName = "Nothing";
            break;
    }
}

}  // namespace qmtrace
