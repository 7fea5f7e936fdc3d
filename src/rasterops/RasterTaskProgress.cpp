/*
 * Adapts the task callbacks to a session and a progress sub-range kept in the caller's record:
 * Begin must run first because it sets up both, and End closes them in reverse order. With null
 * data Begin returns 0, while the other callbacks let the task carry on.
 */
#include "rasterops/RasterTaskProgress.h"

#include "foundation/ErrorRecord.h"

namespace qmtrace {

namespace {

RASTER_TASK_PROGRESS& TaskOf(void* data) {
    return *static_cast<RASTER_TASK_PROGRESS*>(data);
}

}  // namespace

int RasterTaskBegin(void* data) {
    if (!data) return 0;
    RASTER_TASK_PROGRESS& task = TaskOf(data);
    task.session.Setup(task.raster, task.processKind, task.stepName);
    if (!task.session.Start()) return 0;
    // The session may have moved up to the parent, but the sub-range reports to the task's own
    // raster.
    task.subRange.SetRaster(task.raster);
    task.subRange.Setup(0, 1, &task.progress);
    return task.subRange.ProcessBegin() ? 1 : 0;
}

int RasterTaskEnd(void* data) {
    if (!data) return 1;
    RASTER_TASK_PROGRESS& task = TaskOf(data);
    task.subRange.ProcessEnd(!IsErrorPending());
    task.session.Finish();
    return 1;
}

int RasterTaskCheckCancel(void* data) {
    if (!data) return 0;
    return TaskOf(data).subRange.ProcessCheckCancel() ? 1 : 0;
}

int RasterTaskProgress(int value, void* data) {
    if (!data) return 1;
    return TaskOf(data).subRange.ProcessProgress(value) ? 1 : 0;
}

}  // namespace qmtrace
