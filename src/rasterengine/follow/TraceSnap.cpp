// The snap of trace points: where the trace of lines through intersections and of closed figures
// ends at a junction, and where the point stop places its stop points, the point is moved onto the
// feature of the drawing that the vectoriser finds nearest to it. A chain of engines keeps the
// snaps it has made, for the same points come back as the trace passes junctions again.
#include "rasterengine/follow/TraceSnap.h"

#include <algorithm>

#include "foundation/ErrorRecord.h"
#include "platform/Text.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/VectorTransfer.h"
#include "rasterengine/probes/RasterSnap.h"

namespace qmtrace {

namespace {

constexpr char kTextSnapFailed[] =
    "線分追跡の始点・終点の座標をラスタースナップから求める時に、エラーが起こりました。\n"
    "エラー内容 ： %s";
// The vectoriser's answer when the window holds nothing of the kinds asked for.
constexpr int kVectNothingFound = 18;
// The snap window grows by the area frame, given in millimetres.
constexpr int kTraceMethodWithMargin = 2;
constexpr double kMillimetresPerInch = 25.4;

// Frees the snap window when the snap is done.
class CSnapWindowHolder {
public:
    CSnapWindowHolder() = default;
    CSnapWindowHolder(const CSnapWindowHolder&) = delete;
    CSnapWindowHolder& operator=(const CSnapWindowHolder&) = delete;
    ~CSnapWindowHolder() { FreeRasterSnapResult(&window); }

    RASTER_SNAP_RESULT* window = nullptr;
};

}  // namespace

void CRasterEngine::BuildSnapRequest(RASTER_TRACE_SNAP_REQUEST& request, int kinds) const {
    request.raster = m_Para.at_TracePara.at_RasterSnapPara2;
    request.vect = m_Para.at_TracePara.at_VectSnapPara2;
    request.kinds = kinds;
}

bool CRasterEngine::SnapTracePoint(bool* found, CPoint* snapped, CPoint point,
                                   RASTER_TRACE_SNAP_REQUEST& request, int mode) {
    *found = false;
    // A filter judges the candidates by the state of the trace: its answer is not kept.
    const bool cached = mode == 0 && !request.vect.vs_lpfnFilter;
    CRasterEngine* head = GetChainHead();
    if (cached && head->m_pSnapCache) {
        for (const SnapCacheEntry& entry : *head->m_pSnapCache) {
            if (entry.query == point && entry.kinds == request.kinds) {
                *found = true;
                *snapped = entry.snapped;
                request.vect.vs_nResultKind = entry.resultKind;
                return true;
            }
        }
    }

    VECT_SNAP_PARA& vect = request.vect;
    if (m_Para.at_MixedImageMode) {
        vect.vs_nTraceMethod = kTraceMethodWithMargin;
        vect.vs_dOpenWidth = vect.vs_nDpi < 1e-20
                                 ? -1.0
                                 : m_Para.at_AreaFrameWidth * kMillimetresPerInch / vect.vs_nDpi;
    } else {
        vect.vs_nTraceMethod = 0;
    }
    CSnapWindowHolder holder;
    {
        CImageReference image = m_ImageRef;
        CRasterSnap snap;
        if (!snap.Run(image, point.x, point.y, &request.raster, &vect) ||
            !snap.MakeSnapResult(&holder.window)) {
            return false;
        }
    }
    if (!RunVectorSnap(found, snapped, *holder.window, request)) return false;
    if (!*found || !cached) return true;
    if (!head->m_pSnapCache) {
        head->m_pSnapCache = NewObject<CArrayEx<SnapCacheEntry>>();
        if (!head->m_pSnapCache) return false;
    }
    return head->m_pSnapCache->Add(
        SnapCacheEntry{point, request.kinds, *snapped, request.vect.vs_nResultKind});
}

bool CRasterEngine::RunVectorSnap(bool* found, CPoint* snapped, RASTER_SNAP_RESULT& window,
                                  RASTER_TRACE_SNAP_REQUEST& request) {
    *found = false;
    if (!CheckVectorTransferLink()) return false;
    int x = 0;
    int y = 0;
    int code = 0;
    bool called = false;
    CErrorRecord thrown;
    {
        // The vectoriser starts every snap with a clean error state; the trace's own stays. What
        // the vectoriser throws, a failed allocation, fails the snap here and goes no further.
        CErrorStateGuard keep;
        called = Guarded([&] {
            code = BoundVectorizeSnap(&x, &y, &window, request.kinds, &request.vect);
            return true;
        });
        if (!called) thrown.Copy(CurrentError());
    }
    if (!called) {
        CurrentError().Copy(thrown);
        return false;
    }
    if (code == kVectNothingFound) return true;
    if (code != 0) {
        const std::string text = FromCp932(BoundGetVectorErrorText(code));
        return ReportErrorFormat(kTextSnapFailed, text.c_str());
    }
    *found = true;
    *snapped = {x, y};
    return true;
}

}  // namespace qmtrace
