// The erase stage after the tracing loop. Each traced line is first cut off from the lines it
// meets by clearing its junction pixels; its body then goes by a clearing fill from a point in
// its middle, which the cut keeps from running into the other lines. What the cut and the fill
// leave inside the junction boxes and the line polygons is cleared last. Every cleared pixel is
// recorded, so that it can be written as paint data or painted back.
#include <algorithm>
#include <cstdlib>
#include <span>

#include "foundation/ByteOrder.h"
#include "foundation/ErrorRecord.h"
#include "foundation/io/FileS.h"
#include "foundation/io/WorkFile.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/erase/EraseLists.h"
#include "rasterops/fill/RasterPaintData.h"
#include "rasterops/regionscan/RegionOperation.h"

namespace qmtrace {
namespace {

constexpr char kTextNeedsMixedMode[] = "線を消す設定の場合には、混在モードでないとできません。";
constexpr char kTextCrossingTooComplex[] = "交点が複雑などにより、線を消すことができませんでした。";

// The crossing fill may take this many million bytes of records; the mask fill less.
constexpr int kCrossingFillMegabytes = 500;
constexpr int kMaskFillMegabytes = 100;
// The path length of a line is lengthened by this many points when its fill limit is set.
constexpr int kLimitExtraPoints = 60;
// A junction box reaches this far beyond the junction pixels.
constexpr int kJunctionBoxMargin = 2;
constexpr int kRecordBytes = 8;
constexpr int kWriteBatchRecords = 4096;

// The clearing extraction over `reference`, 8-connected and without a work file.
void SetClearingFillPara(RASTER_PAINT_DATA_PARA& para, int megabytes, double pixelLimit) {
    CRasterPaintData::GetDefaultPara(para);
    para.nMode = static_cast<int32_t>(PaintDataMode::FillOnly);
    para.lpszWorkFileName = nullptr;
    para.nConnectivity = 8;
    para.nFileLimitMegabytes = megabytes;
    para.dPixelLimit = pixelLimit;
}

// A clearing fill that records the pixels it clears in g_ErasedPixels. A batch may hold blocks
// of whole bytes; their pixels are recorded one by one.
class CErasingFill : public CRasterPaintData {
public:
    bool StorePoints(std::span<const POINT> records, bool final) override {
        const size_t recordedBefore = g_ErasedPixels.size();
        if (Guarded([&] { return Record(records); }))
            return CRasterPaintData::StorePoints(records, final);
        // The fill has cleared these pixels already: what cannot be recorded is put back.
        g_ErasedPixels.resize(recordedBefore);
        PutBack(records);
        return false;
    }

private:
    void PutBack(std::span<const POINT> records) {
        for (size_t i = 0; i < records.size(); ++i) {
            const POINT record = records[i];
            if (record.x == kPaintEndMark) break;
            if (record.x == kPaintBlockMark && i + 2 < records.size()) {
                const POINT from = records[i + 1];
                const POINT to = records[i + 2];
                FillRect(from.x, from.y, from.x + 7, to.y, true, false);
                i += kPaintBlockRecords - 1;
                continue;
            }
            FillRect(record.x, record.y, record.x, record.y, true, false);
        }
    }

    static bool Record(std::span<const POINT> records) {
        for (size_t i = 0; i < records.size(); ++i) {
            const POINT record = records[i];
            if (record.x == kPaintEndMark) break;
            if (record.x == kPaintBlockMark && i + 2 < records.size()) {
                const POINT from = records[i + 1];
                const POINT to = records[i + 2];
                for (int y = std::min(from.y, to.y); y <= std::max(from.y, to.y); ++y)
                    for (int x = from.x; x < from.x + 8; ++x) g_ErasedPixels.push_back({x, y});
                i += kPaintBlockRecords - 1;
                continue;
            }
            g_ErasedPixels.push_back(record);
        }
        return true;
    }
};

// Sets a pixel of a 1-bit plane, the leftmost pixel the highest bit.
void SetMaskBit(const BITMAP& mask, int x, int y) {
    if (x < 0 || y < 0 || x >= mask.bmWidth || y >= mask.bmHeight) return;
    static_cast<BYTE*>(mask.bmBits)[static_cast<int64_t>(y) * mask.bmWidthBytes + x / 8] |=
        static_cast<BYTE>(0x80 >> (x % 8));
}

bool TestMaskBit(const BITMAP& mask, int x, int y) {
    return static_cast<const BYTE*>(
               mask.bmBits)[static_cast<int64_t>(y) * mask.bmWidthBytes + x / 8] &
           (0x80 >> (x % 8));
}

// The fill pass: the image's pixels inside the polygon go into the mask, and so do the two ends
// of every span, which draw the outline's left and right sides.
class CMaskFillPass : public CRegionOperation {
public:
    CMaskFillPass(CRasterEngine& engine, const BITMAP& mask, CPoint origin)
        : m_engine(engine), m_mask(mask), m_origin(origin) {}

    bool Span(int x1, int y1, int x2, int /*y2*/) override {
        const int y = y1 - m_origin.y;
        for (int x = x1; x <= x2; ++x) {
            if (m_engine.TestPixel(x, y1)) SetMaskBit(m_mask, x - m_origin.x, y);
        }
        SetMaskBit(m_mask, x1 - m_origin.x, y);
        SetMaskBit(m_mask, x2 - m_origin.x, y);
        return !IsErrorPending();
    }

private:
    CRasterEngine& m_engine;
    const BITMAP& m_mask;
    CPoint m_origin;
};

// The outline pass over columns: the ends of every column span draw the outline's top and bottom.
class CMaskOutlinePass : public CRegionOperation {
public:
    CMaskOutlinePass(const BITMAP& mask, CPoint origin) : m_mask(mask), m_origin(origin) {}

    bool Span(int x1, int y1, int /*x2*/, int y2) override {
        SetMaskBit(m_mask, x1 - m_origin.x, y1 - m_origin.y);
        SetMaskBit(m_mask, x1 - m_origin.x, y2 - m_origin.y);
        return true;
    }

private:
    const BITMAP& m_mask;
    CPoint m_origin;
};

// Puts the recorded pixels back without a work file: the host gets its image back whole.
void PaintRecordedPixelsBack(CRasterAccess& image) {
    const CErrorStateGuard keep;
    for (const CPoint p : g_ErasedPixels) image.FillRect(p.x, p.y, p.x, p.y, true, false);
}

bool IsValidRange(int first, int last, size_t size) {
    return first >= 0 && first <= last && static_cast<size_t>(last) < size;
}

}  // namespace

// ---- The stage --------------------------------------------------------------------------------

bool CRasterEngine::PrepareEraseStage() {
    return ResetEraseLists();
}

bool CRasterEngine::RunEraseStage() {
    return EraseTracedLines();
}

bool CRasterEngine::EraseTracedLines() {
    if (!IsEraseLinesRequested()) return true;
    // The lines are erased from the image itself, never from a work bitmap.
    SelectWorkBitmap(-1);
    const bool repaint = m_pCalcPara->at_RepaintErasedPixels != 0;
    const bool erased = [&] {
        if (!m_pKnownLines) return true;
        const CTraceLineList& lines = m_pKnownLines->first;
        for (int i = 0; i < lines.GetSize(); ++i) {
            const RASTER_TRACE_LINE& line = lines[i];
            if (line.erase.used && !ClearLineBody(line.erase)) return false;
        }
        if (!EnsureWorkMemory(m_Para.at_WorkMemorySize)) return false;
        for (int i = 0; i < lines.GetSize(); ++i) {
            const RASTER_TRACE_ERASE_RANGE& range = lines[i].erase;
            if (!range.used) continue;
            if (range.firstA >= 0 && !EraseAroundPixelRange(range.firstA, range.lastA))
                return false;
            if (range.firstB >= 0 && !EraseAroundPixelRange(range.firstB, range.lastB))
                return false;
        }
        return EraseLinePolygons();
    }();
    // A failed erase hands the host no result and no paint data to undo it with, so whatever was
    // cleared before the failure goes back.
    const bool done = erased && (!repaint || RepaintErasedPixels(true)) && WriteEraseResultFile();
    if (!done) PaintRecordedPixelsBack(*this);
    m_bImageErased = done;
    return done;
}

void CRasterEngine::RestoreErasedPixels() {
    if (!m_bImageErased) return;
    m_bImageErased = false;
    SelectWorkBitmap(-1);
    PaintRecordedPixelsBack(*this);
}

// The junction pixels of both ends, then the body from the test point.
bool CRasterEngine::ClearLineBody(const RASTER_TRACE_ERASE_RANGE& range) {
    if (range.firstA >= 0 && !ClearPixelRange(range.firstA, range.lastA)) return false;
    if (range.firstB >= 0 && !ClearPixelRange(range.firstB, range.lastB)) return false;
    if (!TestPixel(range.testPoint.x, range.testPoint.y)) return !IsErrorPending();
    if (m_Para.at_MixedImageMode == 0) return ReportError(kTextNeedsMixedMode);
    const double frame = m_Para.at_AreaFrameWidth;
    const double factor = range.widthFactor < -0.5 ? frame : range.widthFactor;
    const double width = std::min(m_pCalcPara->at_EraseWidthFactor * factor,
                                  frame * m_pCalcPara->at_EraseFrameFactor);
    const double limit =
        (std::abs(static_cast<double>(range.ownLast) - range.ownFirst) + kLimitExtraPoints) * width;
    return EraseAtCrossing(range.testPoint.x, range.testPoint.y, limit);
}

// ---- Clearing -----------------------------------------------------------------------------------

bool CRasterEngine::ClearPixel(int x, int y) {
    if (IsErrorPending()) return false;
    const ImageKind kind = GetKind();
    if (kind != ImageKind::BitmapRecord && kind != ImageKind::Raster) return true;
    // Only ink is recorded: painting the record back must never add pixels.
    if (!TestPixel(x, y)) return !IsErrorPending();
    // Recorded first: a pixel that cannot be recorded is not cleared.
    if (!AppendErasePoint(g_ErasedPixels, {x, y})) return false;
    if (FillRect(x, y, x, y, false, false)) return true;
    g_ErasedPixels.pop_back();
    return false;
}

bool CRasterEngine::ClearPixelRange(int first, int last) {
    if (first > last) return true;
    if (!IsValidRange(first, last, g_ErasePixels.size())) return true;
    for (int i = first; i <= last; ++i) {
        if (!ClearPixel(g_ErasePixels[i].x, g_ErasePixels[i].y)) return false;
    }
    return true;
}

bool CRasterEngine::EraseAtCrossing(int x, int y, double limit) {
    RASTER_PAINT_DATA_PARA para;
    SetClearingFillPara(para, kCrossingFillMegabytes, limit);
    const size_t recordedBefore = g_ErasedPixels.size();
    CErasingFill fill;
    if (fill.GetPaintData(GetImageReference(), x, y, 0, 0, false, para, nullptr, false))
        return true;
    if (fill.IsWrongColor()) {
        ResetError();
        return true;
    }
    if (!fill.IsPixelLimitExceeded()) return false;
    // The region runs on into other lines: what this fill cleared goes back as it was.
    ResetError();
    for (size_t i = recordedBefore; i < g_ErasedPixels.size(); ++i) {
        const CPoint p = g_ErasedPixels[i];
        if (!FillRect(p.x, p.y, p.x, p.y, true, false)) return false;
    }
    g_ErasedPixels.resize(recordedBefore);
    return ReportError(kTextCrossingTooComplex);
}

bool CRasterEngine::EraseAroundPixelRange(int first, int last) {
    if (!IsValidRange(first, last, g_ErasePixels.size())) return true;
    const auto pixels = std::span(g_ErasePixels).subspan(first, last - first + 1);
    CPoint low = pixels.front();
    CPoint high = pixels.front();
    for (const CPoint p : pixels) {
        low = {std::min(low.x, p.x), std::min(low.y, p.y)};
        high = {std::max(high.x, p.x), std::max(high.y, p.y)};
    }
    const int x1 = low.x - kJunctionBoxMargin;
    const int y1 = low.y - kJunctionBoxMargin;
    const int x2 = high.x + kJunctionBoxMargin;
    const int y2 = high.y + kJunctionBoxMargin;
    CRegionPolygon box;
    const bool built = Guarded([&] {
        return box.AddPoint(x1, y1) && box.AddPoint(x2, y1) && box.AddPoint(x2, y2) &&
               box.AddPoint(x1, y2) && box.AddPoint(x1, y1);
    });
    return built && EraseRegionPolygon(box);
}

bool CRasterEngine::EraseRegionPolygon(const CRegionPolygon& polygon) {
    if (polygon.GetSize() == 0) return true;
    CRegionPolygon outline;
    if (!Guarded([&] { return outline.Append(polygon); })) return false;
    outline.ComputeBoundingBox();
    const RECT box = outline.GetBoundingBox();
    const CPoint origin = {box.left, box.top};
    const int64_t width = int64_t{box.right} - box.left + 1;
    const int64_t height = int64_t{box.bottom} - box.top + 1;
    if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) return true;
    if (!SetupWorkPlanes(static_cast<int>(width), static_cast<int>(height), 0)) return false;
    ClearWorkPlanes();
    BITMAP mask;
    GetWorkPlaneBitmap(&mask);

    CMaskFillPass fillPass(*this, mask, origin);
    CMaskOutlinePass outlinePass(mask, origin);
    if (!fillPass.Run(outline, kRegionRows) || !outlinePass.Run(outline, kRegionColumnsCovered)) {
        // An outline that cannot be scanned leaves nothing to clear.
        return ClearRecoverableError();
    }
    // The first vertex lies on the outline: the fill that takes the outline starts there.
    const CPoint seed = {outline[0].x - origin.x, outline[0].y - origin.y};
    SetMaskBit(mask, seed.x, seed.y);
    CImageReference maskImage;
    maskImage.SetBitmapRecord(&mask, 0, 0, mask.bmWidth - 1, mask.bmHeight - 1, false);
    RASTER_PAINT_DATA_PARA para;
    SetClearingFillPara(para, kMaskFillMegabytes, -1.0);
    CRasterPaintData outlineFill;
    if (!outlineFill.GetPaintData(maskImage, seed.x, seed.y, 0, 0, false, para, nullptr, false))
        return false;
    // What is left did not touch the outline: the fragments inside.
    for (int y = 0; y < mask.bmHeight; ++y) {
        const BYTE* row = static_cast<const BYTE*>(mask.bmBits) + int64_t{y} * mask.bmWidthBytes;
        for (int column = 0; column < mask.bmWidthBytes; ++column) {
            if (!row[column]) continue;
            for (int x = column * 8; x < column * 8 + 8 && x < mask.bmWidth; ++x) {
                if (TestMaskBit(mask, x, y) && !ClearPixel(x + origin.x, y + origin.y))
                    return false;
            }
        }
    }
    return true;
}

bool CRasterEngine::EraseLinePolygons() {
    if (!m_pKnownLines) return true;
    if (!EnsureWorkMemory(m_Para.at_WorkMemorySize)) return false;
    const CTraceLineList& lines = m_pKnownLines->first;
    for (int i = 0; i < lines.GetSize(); ++i) {
        const RASTER_TRACE_LINE_POLYGON& record = lines[i].polygon;
        if (record.first >= record.last) continue;
        if (!IsValidRange(record.first, record.last, g_ErasePolygonPoints.size())) continue;
        const std::span<const CPoint> points(g_ErasePolygonPoints);
        CRegionPolygon polygon;
        if (!polygon.Append(points.subspan(record.first, record.last - record.first + 1)))
            return false;
        if (!EraseRegionPolygon(polygon)) return false;
    }
    return true;
}

// ---- The record of the cleared pixels ---------------------------------------------------------

bool WriteErasedPixels(const char* fileName, int originX, int originY) {
    CStdioFileS file;
    if (!OpenPaintWorkFileForWrite(fileName, file) ||
        !WritePaintWorkFileHeader(file, originX, originY))
        return false;
    BYTE bytes[kWriteBatchRecords * kRecordBytes];
    size_t size = 0;
    for (const CPoint p : g_ErasedPixels) {
        StoreLittleEndian<int32_t>(bytes + size, p.x);
        StoreLittleEndian<int32_t>(bytes + size + 4, p.y);
        size += kRecordBytes;
        if (size == sizeof bytes) {
            if (!file.Write(bytes, size)) return false;
            size = 0;
        }
    }
    if (size && !file.Write(bytes, size)) return false;
    return WritePaintWorkFileEnd(file) && ClosePaintWorkFile(file);
}

bool CRasterEngine::RepaintErasedPixels(bool once) {
    CWorkFile work(true);
    // Naming the file may throw.
    if (!Guarded([&] { return work.Create(); }) || !WriteErasedPixels(work.GetFileName(), 0, 0))
        return false;
    RASTER_PAINT_DATA_PARA para;
    CRasterPaintData::GetDefaultPara(para);
    para.lpszWorkFileName = work.GetFileName();
    CRasterPaintData paint;
    if (!paint.SetPaintData(GetImageReference(), 0, 0, para, true, false)) return false;
    return once || paint.SetPaintData(GetImageReference(), 0, 0, para, false, false);
}

bool CRasterEngine::WriteEraseResultFile() {
    const char* name = m_pCalcPara->at_EraseRasterResultFileName;
    if (!name) return true;
    return WriteErasedPixels(name, m_pCalcPara->at_EraseResultOriginX,
                             m_pCalcPara->at_EraseResultOriginY);
}

}  // namespace qmtrace
