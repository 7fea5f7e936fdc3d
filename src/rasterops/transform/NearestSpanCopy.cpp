// The nearest-pixel kernel for spans whose two ends round to pixels inside the source: scalings,
// shears and rotations of the three commonest pixel-type pairs. Others go to the generic copier.
#include <algorithm>

#include "rasterops/transform/RasterTransformOp.h"
#include "rasterops/transform/SpanPixels.h"

namespace qmtrace {
namespace {

// Steps along the span's source line. The position accumulates from pixel to pixel; the sampled
// pixel is kept inside the source, because the sum may drift past a far end just short of half
// a pixel beyond the last column or row.
struct NearestWalk {
    double u, v, du, dv;
    int maxX, maxY;

    NearestWalk(const CRasterTransformOp& op, double sx1, double sy1, double sx2, double sy2, int n)
        : u(sx1 + 0.5),
          v(sy1 + 0.5),
          du(n > 1 ? (sx2 - sx1) / n : sx2 - sx1),
          dv(n > 1 ? (sy2 - sy1) / n : sy2 - sy1),
          maxX(op.m_nSrcMaxX),
          maxY(op.m_nSrcMaxY) {}

    // The walk runs half a pixel ahead and truncates toward zero, on purpose: not a rounding
    // (a position at -0.7 still samples column 0) and not a floor.
    int Column() const { return std::clamp(static_cast<int>(u), 0, maxX); }
    int Row() const { return std::clamp(static_cast<int>(v), 0, maxY); }
    void Next() {
        u += du;
        v += dv;
    }
};

// Runs `put` (destination pixel index, source row, source column) over the span, fetching a
// source row only when the row changes.
template <class Put>
bool WalkNearest(const CRasterTransformOp& op, NearestWalk walk, int count, Put&& put) {
    int lastRow = CRasterTransformOp::kNoRow;
    const BYTE* row = nullptr;
    for (int i = 0; i < count; ++i, walk.Next()) {
        const int r = walk.Row();
        if (r != lastRow) {
            row = op.GetSrcRow(r);
            if (!row) return MissingRow();
            lastRow = r;
        }
        put(i, row, walk.Column());
    }
    return true;
}

}  // namespace

bool CRasterTransformOp::CopySpanNearest(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1,
                                         double sx2, double sy2, int x1, int y, int x2, int y2) {
    const int pair = DepthPairOf(*this);
    if (pair != kPair8To8 && pair != kPair8To24 && pair != kPair24To24)
        return CopySpanGeneric(result, sx1, sy1, sx2, sy2, x1, y, x2, y2);
    if (pair == kPair8To8 && !m_bCopyIndices &&
        !(!m_bInvert && m_bRopCopy && m_bSamePalette && !m_bToneTable)) {
        return RenderSpanChecked(result, x1, y, x2, y2, false);
    }
    BYTE* destinationRow = GetDstRow(y);
    if (!destinationRow) return MissingRow();
    const NearestWalk walk(*this, sx1, sy1, sx2, sy2, x2 - x1);
    const int count = x2 - x1 + 1;
    switch (pair) {
        case kPair8To8: {
            BYTE* destination = destinationRow + x1;
            return WalkNearest(*this, walk, count,
                               [&](int i, const BYTE* row, int c) { destination[i] = row[c]; });
        }
        case kPair8To24: {
            BYTE* destination = destinationRow + 3 * static_cast<ptrdiff_t>(x1);
            return WithSpanRop(*this, [&](auto rop, auto invert) {
                return WalkNearest(*this, walk, count, [&](int i, const BYTE* row, int c) {
                    CombinePixel<decltype(rop)::value, decltype(invert)::value>(
                        destination + 3 * i, m_srcColorBytes[row[c]]);
                });
            });
        }
        default: {
            BYTE* destination = destinationRow + 3 * static_cast<ptrdiff_t>(x1);
            return WithSpanRop(*this, [&](auto rop, auto invert) {
                return WalkNearest(*this, walk, count, [&](int i, const BYTE* row, int c) {
                    CombinePixel<decltype(rop)::value, decltype(invert)::value>(
                        destination + 3 * i, row + 3 * static_cast<ptrdiff_t>(c));
                });
            });
        }
    }
}

}  // namespace qmtrace
