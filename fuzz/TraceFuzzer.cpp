// The interactive entries through the exports: the automatic trace of every kind (with erasing,
// point stops and a host that cancels), the snap window with the vectorising snap, the near-centre
// search and the edge trace. Image, point and parameters come from the fuzzer.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <qmtrace/qmtrace.h>

#include "FuzzImage.h"
#include "FuzzInput.h"

using qmtrace::fuzz::CFuzzImage;
using qmtrace::fuzz::CFuzzInput;

namespace {

// Work and paint-data files of the runs, in a private folder that lives as long as the process.
struct CFuzzFiles {
    std::string folder;
    std::string snapWork;
    std::string paintData;

    CFuzzFiles() {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // string literal.
        char name[] = "/tmp/qmtrace-fuzz-XXXXXX";
        folder = mkdtemp(name) ? name : "/tmp";
        snapWork = folder + "/snap.work";
        paintData = folder + "/erased.paint";
    }
    // rmdir removes only an empty folder, so both files have to go first.
    ~CFuzzFiles() {
        unlink(snapWork.c_str());
        unlink(paintData.c_str());
        rmdir(folder.c_str());
    }
};

// The folder is made at the first call and kept until the process exits, so the c_str() pointers
// that the runs store in their parameter blocks stay valid.
const CFuzzFiles& Files() {
    static const CFuzzFiles files;
    return files;
}

// A host that asks to cancel at its k-th poll.
struct CCancelAfter {
    int polls = 0;
    // The number of polls answered with "go on" before the cancel; a negative limit never cancels.
    int limit = -1;
};

// The count is raised before it is compared: with limit 2 the first two polls return 0 and the
// third returns 1, and with limit 0 the very first poll cancels. A negative limit skips the
// counting altogether.
int CheckCancel(void* data) {
    auto* host = static_cast<CCancelAfter*>(data);
    return host->limit >= 0 && ++host->polls > host->limit ? 1 : 0;
}
// This and the two callbacks below answer 1 whatever they are given, so only CheckCancel varies
// from run to run.
int Progress(int, void*) {
    return 1;
}
int Begin(void*) {
    return 1;
}
int End(void*) {
    return 1;
}

// Starts from the library's defaults, so a field that is not drawn here still holds a set value.
// The work file is left out in one run of eight, and half the runs change nothing else.
void SetSnap(CFuzzInput& in, VECT_SNAP_PARA& snap) {
    qm_InitVectorizeSnapPara(&snap);
    snap.vs_lpszWorkFileName = in.Int(0, 7) == 0 ? nullptr : Files().snapWork.c_str();
    if (!in.Bool()) return;
    // Real moves in thousandths of the range, here 0.21 a step: a draw of 500 gives -10 + 210 *
    // 500 / 1000 = 95.
    snap.vs_dCornerAngle = in.Real(-10.0, 200.0);
    snap.vs_nSnapDistance = in.Int(-1, 300);
    snap.vs_nArgPoints = in.Int(-1, 5000);
    snap.vs_nArgChainPoints = in.Int(-1, 8000);
    snap.vs_nTraceMethod = in.Int(0, 2);
    snap.vs_dOpenWidth = in.Real(-1.0, 5.0);
    snap.vs_bAvoidCorners = in.Int(0, 1);
    // 0 to 31 covers every combination of the five low bits.
    snap.vs_nAvoidKinds = in.Int(0, 31);
    snap.vs_nAvoidDistance = in.Int(-1, 20);
    snap.vs_nRetainMemory = in.Int(0, 1);
}

// Leaves pointers to `host` and to the elements of `stops` in `p`, so the caller must keep both
// alive and the vector unresized until the trace has returned. The groups below are drawn
// independently. Once the input has run out, each Int(0, 3) == 0 test holds, so such a run erases,
// has one point stop and cancels at its first poll.
void SetTracePara(CFuzzInput& in, RASTER_AUTO_TRACE_CALC_PARA& p, CCancelAfter& host,
                  std::vector<RASTER_POINT_STOP_PT_INFO>& stops, const CFuzzImage& image) {
    qm_GetAutoTraceDefaultPara(&p);
    p.at_TraceKind = in.Int(0, 3);
    SetSnap(in, p.at_TracePara.at_VectSnapPara2);
    // Half the runs keep the defaults for this whole block. Many ranges begin just below zero, so
    // that negative sizes and limits are tried as well as usual ones.
    if (in.Bool()) {
        p.at_MaxLineWidth = in.Int(-1, 80);
        p.at_MaxWindowSize = in.Int(-1, 300);
        p.at_JunctionWindowSize = in.Int(-1, 300);
        p.at_BranchPointLimit = in.Int(-1, 60);
        p.at_SearchRadius = in.Int(-1, 200);
        p.at_SmallHoleSize = in.Int(0, 10);
        p.at_SmallDotSize = in.Int(0, 10);
        p.at_WidthMode = in.Int(0, 1);
        p.at_FollowWidthMode = in.Int(0, 2);
        p.at_MinLineWidth = in.Int(-1, 10);
        p.at_ThinUnlimited = in.Int(0, 1);
        p.at_PointLimit = in.Int(-1, 500);
        p.at_OuterContourIndex = in.Int(-2, 3);
        p.at_DirectionPreference = in.Int(0, 2);
        p.at_EndTrimLimitOn = in.Int(0, 1);
        p.at_EndTrimLimit = in.Int(-1, 10);
        p.at_ListCapacity = in.Int(-1, 2000);
        p.at_WorkMemorySize = in.Int(-1, 5000);
        p.at_AreaPixelLimit = in.Int(-1, 300);
        p.at_NoReturnCheck = in.Int(0, 1);
        RASTER_TRACE_PARA& t = p.at_TracePara;
        t.at_CrossPrecision = in.Int(0, 6);
        t.at_NoBridgeAtCrossings = in.Int(0, 1);
        t.at_CrossGapLimit = in.Int(-2, 30);
        t.at_EndGapLimit = in.Int(-1, 30);
        t.at_LandingPosition = in.Real(-0.5, 1.5);
        t.at_CloseOnReturn = in.Int(0, 1);
        t.at_ContinueFigureSearch = in.Int(0, 1);
        t.at_TurnPreference = in.Int(0, 1);
        t.at_JoinMode = in.Int(0, 3);
        t.at_FigureSizeCheck = in.Int(0, 1);
        t.at_FigureSkipMode = in.Int(0, 2);
        t.at_JoinClosedFigure = in.Int(0, 1);
        t.at_JoinOuterContour = in.Int(0, 1);
        t.at_GapBridging = in.Int(0, 1);
        t.at_MaxGap = in.Int(-1, 40);
        t.at_MaxLineCount = in.Int(-1, 50);
        t.at_MaxValidLineCount = in.Int(-1, 50);
        t.at_SpurLength = in.Int(-1, 20);
        t.at_ReverseDirections = in.Int(0, 1);
    }
    if (in.Int(0, 3) == 0) {
        p.at_EraseLines = 1;
        p.at_MixedImageMode = 1;
        p.at_RepaintErasedPixels = in.Int(0, 1);
        p.at_MeasureErasedWidths = in.Int(0, 1);
        // Erasing is tried both with a paint-data file and without one; RunAutoTrace replays only
        // when a name was set.
        p.at_EraseRasterResultFileName = in.Bool() ? Files().paintData.c_str() : nullptr;
        p.at_EraseResultOriginX = in.Int(-100, 100);
        p.at_EraseResultOriginY = in.Int(-100, 100);
    }
    if (in.Int(0, 3) == 0) {
        RASTER_POINT_STOP_PARA& ps = p.at_PointStopPara;
        ps.ps_OutputMode = in.Int(0, 6);
        ps.ps_StartIndex = in.Int(-1, 4);
        // The vector gets its final size before data() is taken below, as a later resize could
        // move the elements.
        stops.resize(in.Int(1, 4));
        for (RASTER_POINT_STOP_PT_INFO& stop : stops) {
            qm_GetDefaultPointStopPtInfo(&stop);
            stop.pi_Type = in.Int(0, 31);
            // Stops may lie up to 10 pixels outside the image on each side.
            stop.pi_X = in.Int(-10, image.width + 10);
            stop.pi_Y = in.Int(-10, image.height + 10);
        }
        ps.ps_PointCount = static_cast<int32_t>(stops.size());
        ps.ps_PointInfo = stops.data();
        ps.ps_EndAtTarget = in.Int(0, 1);
    }
    if (in.Int(0, 3) == 0) {
        // Setting the limit matters only together with the callbacks below; in the other runs the
        // host stays at -1 and is not attached.
        host.limit = in.Int(0, 50);
        RASTER_AUTO_TRACE_CALLBACK& cb = p.at_Callback;
        cb.cb_Data = &host;
        cb.cb_CheckCancel = CheckCancel;
        cb.cb_Progress = Progress;
        cb.cb_Begin = Begin;
        cb.cb_End = End;
        cb.cb_Step = in.Int(-1, 10);
        cb.cb_Period = 0;
        cb.cb_Delay = 0;
    }
}

void RunAutoTrace(CFuzzInput& in, BITMAP& bitmap, const CFuzzImage& image, int x, int y) {
    RASTER_AUTO_TRACE_CALC_PARA para;
    // Both locals are declared beside the block that points into them, so they last through the
    // trace and the replay.
    CCancelAfter host;
    std::vector<RASTER_POINT_STOP_PT_INFO> stops;
    SetTracePara(in, para, host, stops, image);
    const bool useStartSide = in.Int(0, 3) == 0, useDirection = in.Int(0, 3) == 0;
    // One point serves as both the start side and the direction; the two flags decide separately
    // whether each is used.
    const int sx = in.Int(-10, image.width + 10), sy = in.Int(-10, image.height + 10);
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    if (qm_AutoBitmapTrace(&result, &bitmap, in.Int(0, 1), x, y, useStartSide, sx, sy, useDirection,
                           sx, sy, &para) &&
        result) {
        // The inner result is asked for while the outer one still exists, so this must stay ahead
        // of the free.
        RASTER_AUTO_TRACE_INNER_RESULT* inner = nullptr;
        qm_GetAutoTraceInnerResult(&inner, result);
    }
    // Runs after a failed or cancelled trace too, which is why the pointer starts out null.
    qm_FreeAutoTraceResult(&result);
    // Half the runs that named a file paint it back into the same bitmap, shifted by up to 20
    // pixels. This needs the bitmap to be writable, unlike in the other entries.
    if (para.at_EraseRasterResultFileName && in.Bool()) {
        qm_SetPaintDataToBitmap(&bitmap, para.at_EraseRasterResultFileName, in.Int(-20, 20),
                                in.Int(-20, 20), in.Int(0, 1));
    }
}

void RunSnap(CFuzzInput& in, const BITMAP& bitmap, int x, int y) {
    RASTER_SNAP_PARA window;
    qm_GetRasterSnapDefaultPara(&window);
    if (in.Bool()) window.rs_WindowSize = in.Int(-1, 400);
    RASTER_SNAP_RESULT* result = nullptr;
    // The vectorising snap works on the window's result, so it is tried only when the first call
    // gave one, and the result is freed after it.
    if (qm_BitmapSnap(&result, &bitmap, in.Int(0, 1), x, y, &window) && result) {
        VECT_SNAP_PARA snap;
        SetSnap(in, snap);
        int sx = x, sy = y;
        qm_VectorizeSnap(&sx, &sy, result, in.Int(0, 255), &snap);
    }
    qm_FreeRasterSnapResult(&result);
}

void RunNearCentre(CFuzzInput& in, const BITMAP& bitmap, int x, int y) {
    RASTER_SEARCH_NEAR_CENTER_POINT_PARA p;
    qm_GetSearchNearCenterPointDefaultPara(&p);
    if (in.Bool()) {
        p.nc_MaxLineWidth = in.Int(-1, 80);
        p.nc_MaxWindowSize = in.Int(-1, 300);
        p.nc_SearchRadius = in.Int(-1, 200);
        p.nc_WidthMode = in.Int(0, 1);
        p.nc_ListCapacity = in.Int(-1, 20);
        p.nc_Mode = in.Int(0, 1);
        p.nc_MixedImageMode = in.Int(0, 1);
    }
    int cx = 0, cy = 0;
    qm_SearchNearBitmapCenterPoint(&cx, &cy, &bitmap, in.Int(0, 1), x, y, &p);
}

void RunEdge(CFuzzInput& in, const BITMAP& bitmap, int x, int y) {
    RASTER_TRACE_EDGE_PARA p;
    qm_GetTraceEdgeDefaultPara(&p);
    // The mode is drawn in every run, so that both values also meet the default limits.
    p.te_Mode = in.Int(0, 1);
    if (in.Bool()) {
        p.te_MaxPoints = in.Int(-1, 2000);
        p.te_SearchRadius = in.Int(-1, 200);
        p.te_ReservePoints = in.Int(-1, 100);
    }
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
    qm_TraceBitmapEdge(&result, &bitmap, in.Int(0, 1), x, y, &p);
    qm_FreeAutoTraceResult(&result);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    const int entry = in.Int(0, 3);
    // Images are at most 256 pixels a side, so the point can fall up to 20 pixels beyond the
    // largest one, and further outside a smaller one.
    const int x = in.Int(-20, 276), y = in.Int(-20, 276);
    // Empty input still makes a valid run: entry 0, the point (-20, -20) and a blank image 8
    // pixels wide and 1 high.
    CFuzzImage image = qmtrace::fuzz::ReadFuzzImage(in, 256, 256);
    BITMAP bitmap{};
    bitmap.bmWidth = image.width;
    bitmap.bmHeight = image.height;
    bitmap.bmWidthBytes = image.bytesPerRow;
    bitmap.bmPlanes = 1;
    bitmap.bmBitsPixel = 1;
    // The bitmap borrows the pixels, so `image` must outlive the entry's calls and its bits must
    // not be resized.
    bitmap.bmBits = image.bits.data();
    switch (entry) {
        case 0: RunAutoTrace(in, bitmap, image, x, y); break;
        case 1: RunSnap(in, bitmap, x, y); break;
        case 2: RunNearCentre(in, bitmap, x, y); break;
        default: RunEdge(in, bitmap, x, y); break;
    }
    return 0;
}
