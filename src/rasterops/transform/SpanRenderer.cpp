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

// An unmappable end pixel is skipped with a warning, not an error.
void NoteUnmappable(RASTER_TRANSFORM_WARNING* warning) {
    if (warning) {
        SetTransformWarning(warning, kTextUnmappable);
        warning->bUnmappableArea = 1;
    }
    ResetError();
}

// Maps the span's end pixels into the rows of the source copy, moving each end inward past the
// pixels that cannot be mapped; false when none can.
bool MapSpanEnds(const CRasterTransformOp& op, int* x1, int y, int* x2, SourceEnds* s) {
    while (!op.m_pMap->InverseMap(&s->sx1, &s->sy1, *x1, y)) {
        NoteUnmappable(op.m_pWarning);
        if (++*x1 > *x2) return false;
    }
    s->sy1 += op.m_nSrcRowOffset;
    if (*x2 != *x1) {
        while (!op.m_pMap->InverseMap(&s->sx2, &s->sy2, *x2, y)) {
            NoteUnmappable(op.m_pWarning);
            if (--*x2 < *x1) return false;
        }
        s->sy2 += op.m_nSrcRowOffset;
    }
    if (*x2 == *x1) {
        s->sx2 = s->sx1;
        s->sy2 = s->sy1;
    }
    return true;
}

// The ends rounded to source pixels.
struct RoundedEnds {
    int rx1, ry1, rx2, ry2;
    explicit RoundedEnds(const SourceEnds& s)
        : rx1(RoundToInt(s.sx1)),
          ry1(RoundToInt(s.sy1)),
          rx2(RoundToInt(s.sx2)),
          ry2(RoundToInt(s.sy2)) {}
    bool Inside(const CRasterTransformOp& op) const {
        return rx1 >= 0 && rx1 <= op.m_nSrcMaxX && rx2 >= 0 && rx2 <= op.m_nSrcMaxX && ry1 >= 0 &&
               ry1 <= op.m_nSrcMaxY && ry2 >= 0 && ry2 <= op.m_nSrcMaxY;
    }
};

using IntegerCopy = bool (CRasterTransformOp::*)(TRANSFORM_SPAN_RESULT*, int, int, int, int, int,
                                                 int, int);

// The integer copy of a span whose ends lie on whole pixels, one source pixel per destination
// pixel along a source row or column; null for any other shape.
IntegerCopy IntegerCopyOf(const SourceEnds& s, const RoundedEnds& r, int n) {
    if (!IsIntegral(s.sx1) || !IsIntegral(s.sy1) || !IsIntegral(s.sx2) || !IsIntegral(s.sy2))
        return nullptr;
    if (r.ry1 == r.ry2 && r.rx2 - r.rx1 == n) return &CRasterTransformOp::CopySpanRowForward;
    if (r.ry1 == r.ry2 && r.rx2 - r.rx1 == -n) return &CRasterTransformOp::CopySpanRowReversed;
    if (r.rx1 == r.rx2 && r.ry2 - r.ry1 == n) return &CRasterTransformOp::CopySpanColumnForward;
    if (r.rx1 == r.rx2 && r.ry2 - r.ry1 == -n) return &CRasterTransformOp::CopySpanColumnReversed;
    return nullptr;
}

// Where a fine span's ends lie. A span near the source but not inside it is clamped onto the
// inner limits; a source one pixel wide or high has its inner limit below eps, and the limit wins.
CRasterTransformOp::FinePlace PlaceFineSpan(const CRasterTransformOp& op, SourceEnds* s) {
    const double eps = op.m_dEpsilon;
    const auto inside = [&](double sx, double sy) {
        return eps < sx && sx < op.m_dInnerMaxX && eps < sy && sy < op.m_dInnerMaxY;
    };
    const auto near = [&](double sx, double sy) {
        return op.m_dNegEpsilon < sx && sx < op.m_dOuterMaxX && op.m_dNegEpsilon < sy &&
               sy < op.m_dOuterMaxY;
    };
    if (inside(s->sx1, s->sy1) && inside(s->sx2, s->sy2))
        return CRasterTransformOp::FinePlace::Inside;
    if (!near(s->sx1, s->sy1) || !near(s->sx2, s->sy2))
        return CRasterTransformOp::FinePlace::Elsewhere;
    const auto clamp = [&](double& value, double high) {
        if (value < eps) value = eps;
        if (value > high) value = high;
    };
    clamp(s->sx1, op.m_dInnerMaxX);
    clamp(s->sx2, op.m_dInnerMaxX);
    clamp(s->sy1, op.m_dInnerMaxY);
    clamp(s->sy2, op.m_dInnerMaxY);
    return CRasterTransformOp::FinePlace::Near;
}

}  // namespace

bool CRasterTransformOp::RenderSpanChecked(TRANSFORM_SPAN_RESULT* result, int x1, int y, int x2,
                                           int y2, bool allowIntegerPath) {
    result->nFlag1 = result->nFlag2 = result->nFlag3 = 0;
    return RenderSpan(result, x1, y, x2, y2, allowIntegerPath);
}

bool CRasterTransformOp::RenderSpan(TRANSFORM_SPAN_RESULT* result, int x1, int y, int x2, int y2,
                                    bool allowIntegerPath) {
    SourceEnds s = {};
    if (!MapSpanEnds(*this, &x1, y, &x2, &s)) return true;
    if (!m_bFineMode && x2 - x1 <= kShortSpan)
        return CopySpanGeneric(result, s.sx1, s.sy1, s.sx2, s.sy2, x1, y, x2, y2);
    if (m_bToneTable && m_nSrcBits != 1 && m_nDstBits != 1)
        return CopySpanGeneric(result, s.sx1, s.sy1, s.sx2, s.sy2, x1, y, x2, y2);

    const RoundedEnds rounded(s);
    // An integral span whose rounded ends leave the source goes to the nearest or generic copy,
    // in fine mode too.
    bool leavesSource = false;
    if (allowIntegerPath) {
        if (const IntegerCopy copy = IntegerCopyOf(s, rounded, x2 - x1)) {
            if (rounded.Inside(*this))
                return (this->*copy)(result, rounded.rx1, rounded.ry1, x1, y, x2, y2, x2 - x1 + 1);
            leavesSource = true;
        }
    }
    if (m_bFineMode && !leavesSource) {
        const FinePlace place = PlaceFineSpan(*this, &s);
        const bool level = std::fabs(s.sy1 - s.sy2) < m_dEpsilon;
        return RenderFineSpan(result, s.sx1, s.sy1, s.sx2, s.sy2, x1, y, x2, y2, place, level);
    }
    if (allowIntegerPath && rounded.Inside(*this))
        return CopySpanNearest(result, s.sx1, s.sy1, s.sx2, s.sy2, x1, y, x2, y2);
    return CopySpanGeneric(result, s.sx1, s.sy1, s.sx2, s.sy2, x1, y, x2, y2);
}

}  // namespace qmtrace
