/*
 * Answers the width meter's pixel questions from the attached image and sets errors of single
 * pixel tests aside until the walk along the polyline is over.
 */
#include "rasterops/filters/RasterLineWidthMeter.h"

namespace qmtrace {

bool CRasterLineWidthMeter::TestCollected(int x, int y, bool& failed) {
    const bool ink = TestPixel(x, y);
    // An error already pending before the test counts as its failure too; resetting it below lets
    // the next test start clean.
    failed = IsErrorPending();
    if (failed) {
        m_collected.Copy(CurrentError());
        ResetError();
    }
    return ink;
}

int CRasterLineWidthMeter::GetDotValue(int x, int y) {
    bool failed = false;
    const bool ink = TestCollected(x, y, failed);
    return failed || ink ? 1 : 0;
}

bool CRasterLineWidthMeter::IsLineDot(int x, int y) {
    bool failed = false;
    const bool ink = TestCollected(x, y, failed);
    // A failed pixel belongs to the line for either line value, so with m_lineValue 0 it does not
    // follow the GetDotValue result of 1.
    if (failed) return true;
    return m_lineValue == 1 ? ink : !ink;
}

bool CRasterLineWidthMeter::MeasurePolylineWidth(const CImageReference& reference,
                                                 CLineWidthHistogram& histogram, int count,
                                                 const POINT* points, int lineValue,
                                                 RASTER_LINE_WIDTH_PARA* para) {
    AttachImage(reference);
    m_lineValue = lineValue;
    m_collected.Reset();
    if (!CLineWidthMeter::MeasurePolylineWidth(histogram, count, points, lineValue, para)) {
        return false;
    }
    if (m_collected.IsSet()) CurrentError().Copy(m_collected);
    return !IsErrorPending();
}

}  // namespace qmtrace
