/*
 * Cuts a window of pixels round a point out of an image and gives the caller a copy of it on the
 * heap. Run checks the parameters, sizes the work plane and loads it; MakeSnapResult copies that
 * plane into a record, so it must follow a successful Run on the same object. BitmapSnap does both
 * directly for a 1-bit bitmap and goes through a raster and RunOnRaster for deeper ones. Each
 * record handed out is entered in one shared list, which FreeRasterSnapResult consults before it
 * frees anything.
 */
#include "rasterengine/probes/RasterSnap.h"

#include <algorithm>
#include <cstring>

#include "foundation/ErrorTexts.h"
#include "foundation/HeldPointers.h"
#include "foundation/MemoryBlock.h"
#include "foundation/Numeric.h"
#include "rasterengine/EngineTexts.h"
#include "rasterengine/HostImage.h"
#include "rasterengine/RasterEngine.h"

namespace qmtrace {

namespace {

constexpr char kTextVersion[] = "ラスタースナップのパラメータのバージョンが、違います。";
constexpr int kSnapParaVersion = 1;
constexpr int kTraceMethodWithMargin = 2;
// A window is at least this wide and this high, whatever size is asked for.
constexpr int kLeastWindowWidth = 80;
constexpr int kLeastWindowHeight = 30;

CHeldPointers<RASTER_SNAP_RESULT>& HeldSnapResults() {
    static CHeldPointers<RASTER_SNAP_RESULT> held;
    return held;
}

// The bits go first because their pointer is stored in the record. Call it only once bmBits points
// to the record's own copy, not to the work plane.
void ReleaseSnapResult(RASTER_SNAP_RESULT* record) {
    GuardedFree(record->sr_Bitmap.bmBits);
    GuardedFree(record);
}

}  // namespace

void GetRasterSnapDefaultPara(RASTER_SNAP_PARA* para) {
    if (para) InitRasterSnapPara(para);
}

bool CRasterSnap::Run(const CImageReference& image, int x, int y, const RASTER_SNAP_PARA* para,
                      const VECT_SNAP_PARA* vectSnap) {
    if (para->rs_Version != kSnapParaVersion) return ReportError(kTextVersion);
    m_pPara = para;
    m_x = x;
    m_y = y;
    CTraceImageAccess access(image);
    if (IsErrorPending()) return false;
    AttachImage(image);
    if (!AllocWorkMemory(std::max(para->rs_WorkMemorySize, 0))) return false;

    const int size = para->rs_WindowSize;
    // A smaller size gives the window of the least height: that is the size used.
    m_nWindowSize = std::max(size, kLeastWindowHeight);
    // Size 10 gives a window of 80 by 30 and size 50 one of 80 by 50, while m_nWindowSize becomes
    // 30 and 50. The margin added below is not counted in m_nWindowSize.
    int64_t w = std::max(size, kLeastWindowWidth);
    int64_t h = std::max(size, kLeastWindowHeight);
    if (vectSnap && vectSnap->vs_nTraceMethod == kTraceMethodWithMargin) {
        // Dividing by 25.4 turns millimetres into inches: 400 dpi and a width of 2.54 add 40
        // pixels to both sides of the window.
        const int margin = RoundToInt(vectSnap->vs_nDpi * vectSnap->vs_dOpenWidth / 25.4);
        w += margin;
        h += margin;
    }
    // A window beyond what one plane can address is refused as a lack of memory.
    if (w < 1 || h < 1 || (w + 8) * (h + 8) > INT32_MAX) return ReportError(kTextOutOfMemory);
    if (!SetupWorkPlanes(static_cast<int>(w + 8), static_cast<int>(h + 8), 0)) return false;
    // The bounds lie 2 pixels beyond half the window on each side. With w = 80 and x = 100 they
    // are 58 and 142, which fits the plane width of 88. The sums are 64-bit and saturate, so a
    // point near the int limits does not wrap round.
    const int64_t halfW = w / 2 + 2;
    const int64_t halfH = h / 2 + 2;
    return LoadWorkPlane(SaturateToInt(x - halfW), SaturateToInt(y - halfH),
                         SaturateToInt(x + halfW), SaturateToInt(y + halfH));
}

bool CRasterSnap::MakeSnapResult(RASTER_SNAP_RESULT** result) {
    auto* record = static_cast<RASTER_SNAP_RESULT*>(GuardedMalloc(sizeof(RASTER_SNAP_RESULT)));
    if (!record) return ReportError(kTextOutOfMemory);
    *record = {};
    record->sr_Valid = 1;
    record->sr_WindowSize = m_nWindowSize;
    GetWorkPlaneBitmap(&record->sr_Bitmap);
    const size_t bytes = static_cast<size_t>(record->sr_Bitmap.bmWidthBytes) *
                         static_cast<size_t>(record->sr_Bitmap.bmHeight);
    // At least one byte is requested, so an empty plane is not mistaken for a failed allocation.
    void* bits = GuardedMalloc(std::max<size_t>(bytes, 1));
    if (!bits) {
        // Only the record is freed here: its bmBits still points to the pixels of the work plane,
        // which it does not own.
        GuardedFree(record);
        return ReportError(kTextOutOfMemory);
    }
    if (bytes > 0) std::memcpy(bits, record->sr_Bitmap.bmBits, bytes);
    record->sr_Bitmap.bmBits = bits;
    record->sr_Point = {m_x, m_y};
    const RECT window = GetPlaneWindow();
    record->sr_Left = window.left;
    record->sr_Right = window.right;
    record->sr_Top = window.top;
    record->sr_Bottom = window.bottom;
    if (!HeldSnapResults().Hold(record)) {
        ReleaseSnapResult(record);
        return false;
    }
    *result = record;
    return true;
}

bool CRasterSnap::RunOnRaster(CCompressRasterMono* raster, RASTER_SNAP_RESULT** result, int x,
                              int y, const RASTER_SNAP_PARA* para) {
    CColorRasterScope scope(raster);
    bool ok = false;
    if (scope.Open()) {
        CImageReference image;
        scope.MakeReference(image);
        ok = Run(image, x, y, para, nullptr) && MakeSnapResult(result);
    }
    // Close has the last word on success and can fail after the record was made, so the record is
    // freed below. On entry *result must therefore be null or a held record.
    ok = scope.Close(ok);
    if (!ok) FreeRasterSnapResult(result);
    return ok;
}

bool BitmapSnap(RASTER_SNAP_RESULT** result, const BITMAP* bitmap, int invert, int x, int y,
                const RASTER_SNAP_PARA* para) {
    if (!result) return ReportError(kTextNullArgument);
    *result = nullptr;
    if (!CheckHostBitmap(bitmap)) return false;
    RASTER_SNAP_PARA defaults;
    if (!para) {
        InitRasterSnapPara(&defaults);
        para = &defaults;
    }
    if (bitmap->bmBitsPixel < 2) {
        CRasterSnap snap;
        CImageReference image;
        image.SetBitmapRecord(bitmap, 0, 0, bitmap->bmWidth - 1, bitmap->bmHeight - 1, invert != 0);
        return snap.Run(image, x, y, para, nullptr) && snap.MakeSnapResult(result);
    }
    if (!IsEveryPixelInPalette(*bitmap, para->rs_ColorToMonoPara)) return ReportError(kTextVersion);
    return RunOnColorBitmap(bitmap, para->rs_ColorToMonoPara, [&](CCompressRasterMono* raster) {
        CRasterSnap snap;
        return snap.RunOnRaster(raster, result, x, y, para);
    });
}

void FreeRasterSnapResult(RASTER_SNAP_RESULT** result) {
    if (!result || !*result) return;
    // A record that the list does not release is reported and left alone, and the caller's pointer
    // stays as it was.
    if (!HeldSnapResults().Release(*result)) {
        ReportError(kTextResultNotHeld);
        return;
    }
    ReleaseSnapResult(*result);
    *result = nullptr;
}

}  // namespace qmtrace
