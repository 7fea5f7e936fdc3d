// The stop types of the point stop and the snap kinds they stand for.
#include "rasterengine/RasterEngine.h"

namespace qmtrace {

// The whole value is compared, not its bits, so a combination such as 3 (1 and 2) falls to the
// default, SNAP, and not to LINE or CORNER.
int ConvPointStopTypeFromSnapType(int snapType) {
    switch (snapType) {
        case 1:
        case 16:
        case 32:
        case 4096: return RE_TRACE_POINT_STOP_TYPE_LINE;
        case 2: return RE_TRACE_POINT_STOP_TYPE_CORNER;
        case 4: return RE_TRACE_POINT_STOP_TYPE_TARGET;
        case 8: return RE_TRACE_POINT_STOP_TYPE_LINE_END;
        default: return RE_TRACE_POINT_STOP_TYPE_SNAP;
    }
}

// Not a full inverse: snap type 16 becomes LINE, and LINE gives back 1. SNAP and unknown types
// give 0.
int ConvStopTypeToSnapRequest(int stopType) {
    switch (stopType) {
        case RE_TRACE_POINT_STOP_TYPE_LINE: return 1;
        case RE_TRACE_POINT_STOP_TYPE_TARGET: return 4;
        case RE_TRACE_POINT_STOP_TYPE_CORNER: return 2;
        case RE_TRACE_POINT_STOP_TYPE_LINE_END: return 8;
        default: return 0;
    }
}

void InitPointStopPtInfo(RASTER_POINT_STOP_PT_INFO* info) {
    *info = {};
    // Must follow the clearing above, which would wipe both fields.
    info->pi_Type = RE_TRACE_POINT_STOP_TYPE_SNAP;
    info->pi_InitMark = RE_TRACE_POINT_STOP_INIT_MARK;
}

void GetDefaultPointStopPtInfo(RASTER_POINT_STOP_PT_INFO* info) {
    if (info) InitPointStopPtInfo(info);
}

}  // namespace qmtrace
