/*
 * Finds the centre point of a line near a given position by running the trace engine's own search
 * with a small parameter block. Run copies that block over the defaults of a full trace block,
 * sets up the engine and its work memory, and calls FindSegmentNear. RunOnRaster makes an image
 * reference from a compressed raster and hands it to Run. SearchNearBitmapCenterPoint checks the
 * caller's bitmap and chooses between the two ways by its colour depth.
 */
#include "rasterengine/segment/NearCentreSearch.h"

#include "rasterengine/EngineTexts.h"
#include "rasterengine/HostImage.h"

namespace qmtrace {

namespace {

constexpr int kNearCentreParaVersion = 1;

// The search's own words in a full trace block.
void MapNearCentrePara(RASTER_AUTO_TRACE_CALC_PARA& block,
                       const RASTER_SEARCH_NEAR_CENTER_POINT_PARA& para) {
    // Words not copied keep the defaults set by InitAutoTraceCalcPara. nc_Mode is not among the
    // copied ones, as Run passes it straight to FindSegmentNear.
    block.at_MaxLineWidth = para.nc_MaxLineWidth;
    block.at_MaxWindowSize = para.nc_MaxWindowSize;
    block.at_SearchRadius = para.nc_SearchRadius;
    block.at_WidthMode = para.nc_WidthMode;
    block.at_ThinUnlimited = para.nc_ThinUnlimited;
    block.at_WorkMemorySize = para.nc_WorkMemorySize;
    block.at_ListCapacity = para.nc_ListCapacity;
    block.at_SmallHoleSize = para.nc_SmallHoleSize;
    block.at_SmallDotSize = para.nc_SmallDotSize;
    block.at_MixedImageMode = para.nc_MixedImageMode;
    block.at_AreaFrameWidth = para.nc_AreaFrameWidth;
}

}  // namespace

void InitSearchNearCenterPointPara(RASTER_SEARCH_NEAR_CENTER_POINT_PARA* para) {
    para->nc_MaxLineWidth = 60;
    para->nc_MaxWindowSize = 120;
    para->nc_SearchRadius = 100;
    para->nc_WidthMode = 0;
    para->nc_ThinUnlimited = 1;
    para->nc_WorkMemorySize = 2000;
    para->nc_ListCapacity = 10;
    para->nc_Mode = 0;
    para->nc_SmallHoleSize = 0;
    para->nc_SmallDotSize = 0;
    para->nc_MixedImageMode = 0;
    para->nc_AreaFrameWidth = 10;
    para->nc_Version = kNearCentreParaVersion;
    InitColorToMonoPara(&para->nc_ColorToMonoPara);
}

void GetSearchNearCenterPointDefaultPara(RASTER_SEARCH_NEAR_CENTER_POINT_PARA* para) {
    if (para) InitSearchNearCenterPointPara(para);
}

// A null `para` means the defaults. The two outputs are written only on success, so after a false
// return they hold what the caller put there.
bool CSearchNearCenterPoint::Run(const CImageReference& image, int* outX, int* outY, int x, int y,
                                 const RASTER_SEARCH_NEAR_CENTER_POINT_PARA* para) {
    RASTER_SEARCH_NEAR_CENTER_POINT_PARA defaults;
    if (!para) {
        InitSearchNearCenterPointPara(&defaults);
        para = &defaults;
    }
    if (para->nc_Version != kNearCentreParaVersion) return ReportError(kTextParaVersion);
    CTraceImageAccess access(image);
    // The access object's constructor has no return value, so its failure shows only as a pending
    // error.
    if (IsErrorPending()) return false;

    RASTER_AUTO_TRACE_CALC_PARA block;
    InitAutoTraceCalcPara(&block);
    MapNearCentrePara(block, *para);
    m_ImageRef = image;
    // Must come before EnsureWorkMemory, which takes its size from m_Para.
    if (!LoadCalcPara(&block) || !AllocTraceWork()) return false;
    AttachImage(image);
    if (!EnsureWorkMemory(m_Para.at_WorkMemorySize)) return false;
    CPoint found;
    const bool ok = FindSegmentNear(&found, x, y, para->nc_Mode);
    // The block of this frame is gone when the search returns.
    m_pCalcPara = nullptr;
    if (!ok) return false;
    *outX = found.x;
    *outY = found.y;
    return true;
}

bool CSearchNearCenterPoint::RunOnRaster(CCompressRasterMono* raster, int* outX, int* outY, int x,
                                         int y, const RASTER_SEARCH_NEAR_CENTER_POINT_PARA* para) {
    CColorRasterScope scope(raster);
    if (!scope.Open()) return scope.Close(false);
    CImageReference reference;
    scope.MakeReference(reference);
    // The result passes through Close, so the scope is closed after a failed search too.
    return scope.Close(Run(reference, outX, outY, x, y, para));
}

bool SearchNearBitmapCenterPoint(int* outX, int* outY, const BITMAP* bitmap, int invert, int x,
                                 int y, const RASTER_SEARCH_NEAR_CENTER_POINT_PARA* para) {
    if (!outX || !outY) return ReportError(kTextNullArgument);
    if (!CheckHostBitmap(bitmap)) return false;
    auto search = NewObject<CSearchNearCenterPoint>();
    if (!search) return false;
    // One-bit bitmaps are searched directly, and `invert` applies only to them. Others are first
    // turned into a mono raster by the colour parameters.
    if (bitmap->bmBitsPixel < 2) {
        CImageReference reference;
        reference.SetBitmapRecord(bitmap, 0, 0, bitmap->bmWidth - 1, bitmap->bmHeight - 1,
                                  invert != 0);
        return search->Run(reference, outX, outY, x, y, para);
    }
    ::RASTER_COLOR_TO_MONO_PARA colour;
    InitColorToMonoPara(&colour);
    if (para) colour = para->nc_ColorToMonoPara;
    // Checked before the conversion starts; a failure is reported with the same text as a wrong
    // parameter version.
    if (!IsEveryPixelInPalette(*bitmap, colour)) return ReportError(kTextParaVersion);
    return RunOnColorBitmap(bitmap, colour, [&](CCompressRasterMono* raster) {
        return search->RunOnRaster(raster, outX, outY, x, y, para);
    });
}

}  // namespace qmtrace
