// The copy request of a plain rectangle: its rows are copied one after the other.
#pragma once

#include "BasicBitmap/mono/CompressRasterMono.h"

namespace qmtrace {

class CRasterRectSource : public CCopyRequest {
public:
    // Corners in any order, inclusive.
    CRasterRectSource(int x1, int y1, int x2, int y2);

    bool GetRect(int* x1, int* y1, int* x2, int* y2) override;
    bool Execute(CCompressRasterMono* raster, const CopyRecord& record) override;
    bool FillSource(CCompressRasterMono* raster, int value) override;

private:
    int m_x1, m_y1, m_x2, m_y2;
};

}  // namespace qmtrace
