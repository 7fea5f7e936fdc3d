// The line width meter on an attached image: a pixel is what the raster access base says, and
// failures of the pixel tests are collected and handed back after the measurement, so that one
// failing test does not stop a walk.
#pragma once

#include "BasicBitmap/access/RasterAccess.h"
#include "foundation/ErrorRecord.h"
#include "rasterops/filters/LineWidth.h"

namespace qmtrace {

class CRasterLineWidthMeter : public CLineWidthMeter, public CRasterAccess {
public:
    // Attaches the image and measures along the polyline; `lineValue` 1 measures ink, 0 the
    // background. False when a measurement or a pixel test failed.
    bool MeasurePolylineWidth(const CImageReference& reference, CLineWidthHistogram& histogram,
                              int count, const POINT* points, int lineValue,
                              RASTER_LINE_WIDTH_PARA* para);
    using CLineWidthMeter::MeasurePolylineWidth;

    void SetLineValue(int lineValue) { m_lineValue = lineValue; }

    int GetDotValue(int x, int y) override;
    bool IsLineDot(int x, int y) override;

private:
    // The pixel test; a test that leaves an error pending is collected and counts as ink.
    bool TestCollected(int x, int y, bool& failed);

    CErrorRecord m_collected;
    int m_lineValue = 1;
};

}  // namespace qmtrace
