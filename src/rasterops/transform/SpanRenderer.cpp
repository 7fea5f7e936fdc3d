// The span renderer: maps a destination span's two end pixels back into the source, trims ends
// that cannot be mapped, and hands the span to the one kernel that its depths, the fine mode and
// the place of its ends in the source call for.
#include <cmath>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "rasterops/regionscan/CoordinateMap.h"
#include "rasterops/transform/AffineMap.h"
#include "rasterops/transform/RasterTransformOp.h"

namespace qmtrace {
namespace {

constexpr char kTextUnmappable[] = "変換（または補正）を行う領域に、計算できない領域があります。";

// Spans of at most this many pixels beyond the first go to the generic copier outside fine mode.
constexpr int kShortSpan = 4;
// How far a source end may lie from a whole pixel and still take the integer copies.
constexpr double kIntegralTolerance = 0.001;

struct SourceEnds {
    double sx1, sy1, sx2, sy2;
};

bool IsIntegral(double value) {
    return std::fabs(value - RoundToInt(value)) <= kIntegralTolerance;
}

}  // namespace

bool CRasterTransformOp::RenderSpanChecked(TRANSFORM_SPAN_RESULT* result, int x1, int y, int x2,
                                           int y2, bool allowIntegerPath) {
    result->nFlag1 = result->nFlag2 = result->nFlag3 = 0;
    return RenderSpan(result, x1, y, x2, y2, allowIntegerPath);
}

bool CRasterTransformOp::RenderSpan(TRANSFORM_SPAN_RESULT* result, int x1, int y, int x2, int y2,
                                    bool allowIntegerPath) {
    // An unmappable end pixel is skipped with a warning, not an error.
    const auto unmappable = [&] {
        if (m_pWarning) {
            SetTransformWarning(m_pWarning, kTextUnmappable);
            m_pWarning->bUnmappableArea = 1;
        }
        ResetError();
    };
    SourceEnds s = {};
    while (!m_pMap->InverseMap(&s.sx1, &s.sy1, x1, y)) {
        unmappable();
        if (++x1 > x2) return true;
    }
    s.sy1 += m_nSrcRowOffset;
    if (x2 == x1) {
        s.sx2 = s.sx1;
        s.sy2 = s.sy1;
    } else {
        while (!m_pMap->InverseMap(&s.sx2, &s.sy2, x2, y)) {
            unmappable();
            if (--x2 < x1) return true;
        }
        s.sy2 += m_nSrcRowOffset;
    }
    if (x2 == x1) {
        s.sx2 = s.sx1;
        s.sy2 = s.sy1;
    }

    const double eps = m_dEpsilon;
    const auto inside = [&](double sx, double sy) {
        return eps < sx && sx < m_dInnerMaxX && eps < sy && sy < m_dInnerMaxY;
    };
    const auto near = [&](double sx, double sy) {
        return m_dNegEpsilon < sx && sx < m_dOuterMaxX && m_dNegEpsilon < sy && sy < m_dOuterMaxY;
    };
    const int rx1 = RoundToInt(s.sx1);
    const int ry1 = RoundToInt(s.sy1);
    const int rx2 = RoundToInt(s.sx2);
    const int ry2 = RoundToInt(s.sy2);
    const auto roundedInside = [&] {
        return rx1 >= 0 && rx1 <= m_nSrcMaxX && rx2 >= 0 && rx2 <= m_nSrcMaxX && ry1 >= 0 &&
               ry1 <= m_nSrcMaxY && ry2 >= 0 && ry2 <= m_nSrcMaxY;
    };

    if (!m_bFineMode && x2 - x1 <= kShortSpan)
        return CopySpanGeneric(result, s.sx1, s.sy1, s.sx2, s.sy2, x1, y, x2, y2);
    if (m_bToneTable && m_nSrcBits != 1 && m_nDstBits != 1)
        return CopySpanGeneric(result, s.sx1, s.sy1, s.sx2, s.sy2, x1, y, x2, y2);

    bool toNearestOrGeneric = false;
    if (allowIntegerPath && IsIntegral(s.sx1) && IsIntegral(s.sy1) && IsIntegral(s.sx2) &&
        IsIntegral(s.sy2)) {
        const int n = x2 - x1;
        const int count = n + 1;
        using Copy =
            bool (CRasterTransformOp::*)(TRANSFORM_SPAN_RESULT*, int, int, int, int, int, int, int);
        Copy copy = nullptr;
        if (ry1 == ry2 && rx2 - rx1 == n) {
            copy = &CRasterTransformOp::CopySpanRowForward;
        } else if (ry1 == ry2 && rx2 - rx1 == -n) {
            copy = &CRasterTransformOp::CopySpanRowReversed;
        } else if (rx1 == rx2 && ry2 - ry1 == n) {
            copy = &CRasterTransformOp::CopySpanColumnForward;
        } else if (rx1 == rx2 && ry2 - ry1 == -n) {
            copy = &CRasterTransformOp::CopySpanColumnReversed;
        }
        if (copy) {
            if (roundedInside()) return (this->*copy)(result, rx1, ry1, x1, y, x2, y2, count);
            toNearestOrGeneric = true;
        }
    }

    if (m_bFineMode && !toNearestOrGeneric) {
        const bool isInside = inside(s.sx1, s.sy1) && inside(s.sx2, s.sy2);
        const bool isNear = !isInside && near(s.sx1, s.sy1) && near(s.sx2, s.sy2);
        if (isNear) {
            // A source one pixel wide or high has its inner limit below eps; the limit wins.
            const auto clamp = [&](double& value, double high) {
                if (value < eps) value = eps;
                if (value > high) value = high;
            };
            clamp(s.sx1, m_dInnerMaxX);
            clamp(s.sx2, m_dInnerMaxX);
            clamp(s.sy1, m_dInnerMaxY);
            clamp(s.sy2, m_dInnerMaxY);
        }
        const bool level = std::fabs(s.sy1 - s.sy2) < eps;
        return RenderFineSpan(
            result, s.sx1, s.sy1, s.sx2, s.sy2, x1, y, x2, y2,
            isInside ? FinePlace::Inside : (isNear ? FinePlace::Near : FinePlace::Elsewhere),
            level);
    }

    if (allowIntegerPath && roundedInside())
        return CopySpanNearest(result, s.sx1, s.sy1, s.sx2, s.sy2, x1, y, x2, y2);
    return CopySpanGeneric(result, s.sx1, s.sy1, s.sx2, s.sy2, x1, y, x2, y2);
}

}  // namespace qmtrace
