// What the trace leaves for the erase stage as it goes, the work bitmap on which the line ends are
// examined, and the replay of the erased pixels into the traced image.
#include <algorithm>
#include <cmath>

#include "foundation/ErrorRecord.h"
#include "foundation/io/WorkFile.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/erase/EraseLists.h"
#include "rasterops/fill/RasterPaintData.h"

namespace qmtrace {
namespace {

constexpr char kTextNeedsWorkFile[] =
    "ポイントストップで、ラスターを削除する場合には、ワークファイル名"
    "（at_EraseRasterResultFileName）の指定が必要です。";

// The margin of the peeled work bitmap beyond the largest dot or hole removed.
constexpr int kPeelMarginExtra = 4;
// A cut across a line at a path point runs square to the line through the point this many points
// before it.
constexpr int kCrossSectionReach = 4;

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

// A line cut back to a point inside a segment's ink ends there, where nothing stops the fill
// from the test point: the fill would run on over the part cut off and beyond. So the segment's
// far end becomes a cut across the ink at that point, cleared first like a junction's pixels.
// Where no such cut can be made, nothing of the segment is erased rather than too much.
bool CRasterEngine::EndEraseInLine(RASTER_TRACE_LINE& line, const CTracePointList& path, int end) {
    RASTER_TRACE_ERASE_RANGE& range = line.erase;
    if (!IsEraseLinesRequested() || !range.used) return true;
    const int ownLast = std::min(range.ownLast, end);
    const auto first = static_cast<int32_t>(g_ErasePixels.size());
    bool across = false;
    if (range.ownFirst <= ownLast && end > line.firstIndex && end < path.GetSize()) {
        // The cut is made in the image, where the erase stage clears.
        const int selected = SelectWorkBitmap(-1);
        CPoint sides[2];
        const bool cut = FindCrossSection(&across, sides, path, line.firstIndex, end) &&
                         (!across || AddJunctionSegment(sides[0], sides[1]));
        SelectWorkBitmap(selected);
        if (!cut) return false;
    }
    if (!across) {
        InitTraceEraseRange(range);
        return true;
    }
    range.firstB = first;
    range.lastB = static_cast<int32_t>(g_ErasePixels.size()) - 1;
    range.ownLast = ownLast;
    range.testPoint = path[(range.ownFirst + ownLast) / 2];
    return true;
}

bool CRasterEngine::FindCrossSection(bool* found, CPoint (&sides)[2], const CPointList& path,
                                     int first, int end) {
    *found = false;
    const CPoint p = path[end];
    const CPoint q = path[std::max(end - kCrossSectionReach, first)];
    const double length = std::hypot(p.x - q.x, p.y - q.y);
    if (length <= 0 || !TestPixel(p.x, p.y)) return !IsErrorPending();
    // Across the line: from the point to the last ink on either side.
    const double nx = -(p.y - q.y) / length;
    const double ny = (p.x - q.x) / length;
    const int reach = m_Para.at_MaxLineWidth + 2;
    bool closed[2] = {false, false};
    for (int side = 0; side < 2; ++side) {
        const double sign = side == 0 ? 1.0 : -1.0;
        sides[side] = p;
        for (int step = 1; step <= reach && !closed[side]; ++step) {
            CPoint next;
            RoundToPoint(next, p.x + sign * nx * step, p.y + sign * ny * step);
            if (TestPixel(next.x, next.y)) {
                sides[side] = next;
            } else {
                closed[side] = true;
            }
        }
    }
    if (IsErrorPending()) return false;
    *found = closed[0] && closed[1];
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
