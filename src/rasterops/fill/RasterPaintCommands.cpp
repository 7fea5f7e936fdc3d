// The paint-data commands of the compressed raster, used by the vectoriser's image commands.
#include "BasicBitmap/access/ImageReference.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/ErrorRecord.h"
#include "foundation/task/Progress.h"
#include "rasterops/RasterProcessSession.h"
#include "rasterops/fill/RasterPaintData.h"

namespace qmtrace {
namespace {

constexpr char kTextColorRefused[] = "このコマンドは、カラーイメージには、対応していません。";
constexpr char kStepGetPaintData[] = "ペイントデータ取得";

}  // namespace

bool CCompressRasterMono::GetPaintData(int x, int y, int x0, int y0, bool fillClear,
                                       RASTER_PAINT_DATA_PARA* para) {
    if (HasBitmap()) return ReportError(kTextColorRefused);
    CRasterProcessSession session(this, kProcessPaintData, kStepGetPaintData);
    if (!session.Start()) return false;
    RASTER_PROGRESS_PARA range;
    CRasterProgressSubRange progress;
    progress.SetRaster(this);
    progress.Setup(0, 1, &range);
    CImageReference reference;
    reference.SetWholeRaster(this);
    bool created = false;
    if (!BeginEdit(&created)) return false;
    // An edit this command began is dropped at its end, so the region needs putting back only
    // into rows that were being edited already.
    CRasterPaintData paintData;
    const bool ok =
        paintData.GetPaintData(reference, x, y, x0, y0, fillClear, *para, &progress, !created);
    return EndEdit(created, ok);
}

bool CCompressRasterMono::SetPaintData(int x, int y, RASTER_PAINT_DATA_PARA* para, int value,
                                       bool checkRange) {
    if (HasBitmap()) return ReportError(kTextColorRefused);
    CImageReference reference;
    reference.SetWholeRaster(this);
    bool created = false;
    if (!BeginEdit(&created)) return false;
    CRasterPaintData paintData;
    const bool ok = paintData.SetPaintData(reference, x, y, *para, value != 0, checkRange);
    return EndEditCommit(created, ok);
}

}  // namespace qmtrace
