// The raster engine's exports. Each clears the error record, runs its body and returns what the
// body returns; no exception leaves the library.
#include <optional>
#include <type_traits>

#include "foundation/ErrorRecord.h"
#include "interface/CallGate.h"
#include "interface/EngineStartup.h"
#include "qmtrace/RasterEngine.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/probes/RasterSnap.h"
#include "rasterengine/probes/TraceEdge.h"
#include "rasterops/fill/RasterPaintData.h"

using namespace qmtrace;

namespace {

// An exception that escapes a body becomes its error and the result 0. While another call runs,
// the call is refused with 0 and its message.
template <class Work>
int EngineCall(Work work) {
    IsEngineLinkBuilt();  // a static link keeps the start-up objects
    const CRunningCall call;
    if (!call.Entered()) return RefuseEngineCall(call);
    ResetError();
    return Guarded([&] { return static_cast<int>(work()); });
}

// A release, refused in the same way.
template <class Work>
void EngineRelease(Work work) {
    EngineCall([&] {
        work();
        return true;
    });
}

// Fills the caller's block or reads what the caller holds, and touches nothing of the library:
// served also while another call runs. From another thread its report goes to that thread.
template <class Work>
auto EngineQuery(Work work) {
    IsEngineLinkBuilt();
    const CRunningCall call;
    std::optional<COwnThreadAnswer> ownThread;
    if (call.HeldByAnotherThread()) ownThread.emplace();
    ResetError();
    return Guarded([&] {
        if constexpr (std::is_void_v<std::invoke_result_t<Work>>) {
            work();
            return true;
        } else {
            return static_cast<int>(work());
        }
    });
}

}  // namespace

void qm_GetAutoTraceDefaultPara(RASTER_AUTO_TRACE_CALC_PARA* para) {
    EngineQuery([&] { GetAutoTraceDefaultPara(para); });
}

int qm_AutoBitmapTrace(RASTER_AUTO_TRACE_RESULT** result, BITMAP* bitmap, int invert, int x, int y,
                       int useStartSide, int startX, int startY, int useDirection, int directionX,
                       int directionY, RASTER_AUTO_TRACE_CALC_PARA* para) {
    return EngineCall([&] {
        return AutoBitmapTrace(result, bitmap, invert, x, y, {useStartSide, startX, startY},
                               {useDirection, directionX, directionY}, para);
    });
}

int qm_GetAutoTraceInnerResult(RASTER_AUTO_TRACE_INNER_RESULT** inner,
                               RASTER_AUTO_TRACE_RESULT* result) {
    return EngineQuery([&] { return GetAutoTraceInnerResult(inner, result); });
}

void qm_FreeAutoTraceResult(RASTER_AUTO_TRACE_RESULT** result) {
    EngineRelease([&] { FreeAutoTraceResult(result); });
}

int qm_SetPaintDataToBitmap(BITMAP* bitmap, const char* fileName, int x, int y, int value) {
    return EngineCall([&] { return SetPaintDataToBitmapWorker(bitmap, fileName, x, y, value); });
}

void qm_GetRasterSnapDefaultPara(RASTER_SNAP_PARA* para) {
    EngineQuery([&] { GetRasterSnapDefaultPara(para); });
}

int qm_BitmapSnap(RASTER_SNAP_RESULT** result, const BITMAP* bitmap, int invert, int x, int y,
                  const RASTER_SNAP_PARA* para) {
    return EngineCall([&] { return BitmapSnap(result, bitmap, invert, x, y, para); });
}

void qm_FreeRasterSnapResult(RASTER_SNAP_RESULT** result) {
    EngineRelease([&] { FreeRasterSnapResult(result); });
}

void qm_GetSearchNearCenterPointDefaultPara(RASTER_SEARCH_NEAR_CENTER_POINT_PARA* para) {
    EngineQuery([&] { GetSearchNearCenterPointDefaultPara(para); });
}

int qm_SearchNearBitmapCenterPoint(int* outX, int* outY, const BITMAP* bitmap, int invert, int x,
                                   int y, const RASTER_SEARCH_NEAR_CENTER_POINT_PARA* para) {
    return EngineCall(
        [&] { return SearchNearBitmapCenterPoint(outX, outY, bitmap, invert, x, y, para); });
}

void qm_GetTraceEdgeDefaultPara(RASTER_TRACE_EDGE_PARA* para) {
    EngineQuery([&] { GetTraceEdgeDefaultPara(para); });
}

int qm_TraceBitmapEdge(RASTER_AUTO_TRACE_RESULT** result, const BITMAP* bitmap, int invert, int x,
                       int y, const RASTER_TRACE_EDGE_PARA* para) {
    return EngineCall([&] { return TraceBitmapEdge(result, bitmap, invert, x, y, para); });
}

int qm_ConvPointStopTypeFromSnapType(int snapType) {
    return EngineQuery([&] { return ConvPointStopTypeFromSnapType(snapType); });
}

void qm_GetDefaultPointStopPtInfo(RASTER_POINT_STOP_PT_INFO* info) {
    EngineQuery([&] { GetDefaultPointStopPtInfo(info); });
}
