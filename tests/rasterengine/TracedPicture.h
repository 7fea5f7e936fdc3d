// One automatic trace of a drawn picture through the engine's entry, for the tests of the trace
// kinds; the result lines are kept until the next run.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "rasterengine/RasterEngine.h"
#include "support/Picture.h"
#include "support/TempFolder.h"

namespace qmtrace {

class Traced {
public:
    Traced(const Picture& picture, int kind) : m_packed(picture.Pack(1)) {
        InitAutoTraceCalcPara(&para);
        para.at_TraceKind = kind;
        // The trace-point snap of the closed figures and the point stop needs a work file.
        para.at_TracePara.at_VectSnapPara2.vs_lpszWorkFileName = m_snapFile.c_str();
    }
    ~Traced() { FreeAutoTraceResult(&result); }

    bool Run(int x, int y) {
        FreeAutoTraceResult(&result);
        BITMAP bitmap = m_packed.Bitmap();
        return AutoBitmapTrace(&result, &bitmap, 0, x, y, {}, {}, &para);
    }
    // The same through the exported entry, which turns what is thrown inside into a failure.
    bool RunAsHost(int x, int y) {
        FreeAutoTraceResult(&result);
        BITMAP bitmap = m_packed.Bitmap();
        return qm_AutoBitmapTrace(&result, &bitmap, 0, x, y, 0, 0, 0, 0, 0, 0, &para) != 0;
    }
    std::vector<CPoint> Points() const {
        std::vector<CPoint> points;
        for (int i = 0; result && i < result->tr_LineCount; ++i) {
            const RASTER_AUTO_TRACE_LINE& line = result->tr_Lines[i];
            points.insert(points.end(), line.tl_Points, line.tl_Points + line.tl_PointCount);
        }
        return points;
    }
    // The area that the outline encloses.
    double Area() const {
        const std::vector<CPoint> p = Points();
        double sum = 0.0;
        for (size_t i = 0; i < p.size(); ++i) {
            const CPoint a = p[i];
            const CPoint b = p[(i + 1) % p.size()];
            sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
        }
        return std::fabs(sum) / 2.0;
    }
    // The host's image as the trace left it.
    Picture Image() const { return Picture::FromPacked(m_packed); }
    bool HasNotice(int id) const {
        const RASTER_AUTO_TRACE_INNER_RESULT& inner = result->tr_Inner;
        for (int i = 0; i < inner.ir_NoticeCount; ++i) {
            if (inner.ir_Notices[i].tn_Id == id) return true;
        }
        return false;
    }

    RASTER_AUTO_TRACE_CALC_PARA para;
    RASTER_AUTO_TRACE_RESULT* result = nullptr;

private:
    PackedPicture m_packed;
    TempFolder m_folder;
    std::string m_snapFile = m_folder.File("snap");
};

}  // namespace qmtrace
