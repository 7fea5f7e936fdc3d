// What the trace leaves for the erase stage as it goes, the work bitmap on which the line ends are
// examined, and the replay of the erased pixels into the traced image.
#include <algorithm>

#include "foundation/ErrorRecord.h"
#include "foundation/io/WorkFile.h"
#include "rasterengine/RasterEngine.h"
#include "rasterops/fill/RasterPaintData.h"

namespace qmtrace {
namespace {

constexpr char kTextNeedsWorkFile[] =
    "ポイントストップで、ラスターを削除する場合には、ワークファイル名"
    "（at_EraseRasterResultFileName）の指定が必要です。";

// The margin of the peeled work bitmap beyond the largest dot or hole removed.
constexpr int kPeelMarginExtra = 4;

}  // namespace

bool CRasterEngine::RecordSegmentErase(RASTER_TRACE_LINE& line, const CTracePointList& path,
                                       const TraceEndEraseInfo& endA, const TraceEndEraseInfo& endB,
                                       const CTraceDirection& element) {
    if (!IsEraseLinesRequested()) return true;
    if (!FillEraseRange(line.erase, endA, line.firstIndex, endB, line.lastIndex, path))
        return false;
    if (element.elementKind == kElementArc)
        return BuildArcLinePolygon(line.polygon, endA, endB, element.fit.arc);
    return BuildLinePolygon(line.polygon, endA, endB);
}

bool CRasterEngine::RecordRingErase(RASTER_TRACE_LINE& line, const CTracePointList& ring) {
    if (!IsEraseLinesRequested() || ring.IsEmpty()) return true;
    RASTER_TRACE_ERASE_RANGE& range = line.erase;
    InitTraceEraseRange(range);
    range.used = 1;
    // The fill starts at the start point when it lies on the ring's ink, else at the ring's
    // first point, which the trace found on the ink.
    range.testPoint = TestPixel(m_StartPoint.x, m_StartPoint.y) ? m_StartPoint : ring.First();
    if (IsErrorPending()) return false;
    range.ownFirst = 0;
    range.ownLast = ring.GetSize() - 1;
    range.widthFactor = -1.0;
    return true;
}

// ---- The peeled work bitmap -------------------------------------------------------------------

bool CRasterEngine::IsPeelRequested() const {
    return m_Para.at_SmallDotSize > 0 || m_Para.at_SmallHoleSize > 0;
}

int CRasterEngine::GetPeelBitmapIndex() const {
    return IsPeelRequested() ? 0 : -1;
}

bool CRasterEngine::PrepareEraseWorkBitmap() {
    if (!IsPeelRequested()) return true;
    const int margin = std::max(m_Para.at_SmallDotSize, m_Para.at_SmallHoleSize) + kPeelMarginExtra;
    const int window = m_Para.at_MaxWindowSize;
    const int side = window - 2 * margin >= window / 2 ? window : window / 2 + 2 * margin;
    return CreateWorkBitmap(GetPeelBitmapIndex(), side, side, margin, margin, true);
}

// ---- Replaying the erased pixels --------------------------------------------------------------

bool CRasterEngine::ApplyErasedPixels(int paintMode) {
    if (!IsEraseLinesRequested()) return true;
    const char* name = m_pCalcPara->at_EraseRasterResultFileName;
    if (!name || !*name) return ReportError(kTextNeedsWorkFile);
    if (!IsFileExist(name)) return true;
    RASTER_PAINT_DATA_PARA para;
    CRasterPaintData::GetDefaultPara(para);
    para.lpszWorkFileName = name;
    // The file holds image positions: it is replayed at its own origin. Mode 1 paints the
    // pixels back as ink; mode 0 clears them again.
    const int selected = SelectWorkBitmap(-1);
    CRasterPaintData paint;
    const bool painted =
        paint.SetPaintData(GetImageReference(), m_pCalcPara->at_EraseResultOriginX,
                           m_pCalcPara->at_EraseResultOriginY, para, paintMode != 0, false);
    SelectWorkBitmap(selected);
    return painted;
}

}  // namespace qmtrace
