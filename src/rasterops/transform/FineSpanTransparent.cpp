// Level fine spans into 24-bit destinations with a transparent background: source pixels whose
// colour lies in the key box, or that lie outside their row's column range, do not take part in
// the blend. The opaque neighbours are renormalised by their share of the weight; where they
// carry almost none the destination shows through. In the replace mode the span is painted in
// the record's two colours instead, one where the source is opaque and one where it is not.
#include <cstdint>

#include "rasterops/transform/BackgroundColorPara.h"
#include "rasterops/transform/FineSpanKernels.h"
#include "rasterops/transform/RasterTransformOp.h"

namespace qmtrace {

using namespace fine_span;

namespace {

// Below this share of the weight the opaque neighbours say nothing about the pixel.
constexpr double kLeastOpaqueWeight = 0.0001;

// Transparent: the red, green and blue of the pixel all lie in the key box, bounds included.
class KeyColorTest {
public:
    explicit KeyColorTest(const RASTER_BACKGROUND_COLOR_PARA& para) : m_para(para) {}

    template <class Src>
    bool IsTransparent(const BYTE* p, int /*column*/, int /*row*/) const {
        const BYTE red = p[Src::kRed];
        const BYTE green = p[Src::kGreen];
        const BYTE blue = p[Src::kBlue];
        return m_para.byRedMin <= red && red <= m_para.byRedMax && m_para.byGreenMin <= green &&
               green <= m_para.byGreenMax && m_para.byBlueMin <= blue && blue <= m_para.byBlueMax;
    }

private:
    const RASTER_BACKGROUND_COLOR_PARA& m_para;
};

// Transparent: the pixel lies outside its row's column range. A level span reads two rows only,
// so their ranges are looked up once. The mask numbers rows as the source raster does, and the
// source copy starts `-rowOffset` rows into it.
class RowMaskTest {
public:
    RowMaskTest(const RASTER_BACKGROUND_COLOR_PARA& para, int rowOffset, int upperRow, int lowerRow)
        : m_upperRow(upperRow),
          m_upper(RangeOf(para.pRowMask, upperRow, rowOffset)),
          m_lower(RangeOf(para.pRowMask, lowerRow, rowOffset)) {}

    template <class Src>
    bool IsTransparent(const BYTE* /*p*/, int column, int row) const {
        const RASTER_BACKGROUND_COLUMN_RANGE& range = row == m_upperRow ? m_upper : m_lower;
        return range.nFirst < 0 || column < range.nFirst || column > range.nLast;
    }

private:
    static RASTER_BACKGROUND_COLUMN_RANGE RangeOf(const RASTER_BACKGROUND_ROW_MASK* mask, int row,
                                                  int rowOffset) {
        constexpr RASTER_BACKGROUND_COLUMN_RANGE kNoOpaquePixel{-1, -1};
        if (!mask || !mask->pRanges) return kNoOpaquePixel;
        const int64_t index = static_cast<int64_t>(row) - rowOffset;
        if (index < 0 || index >= mask->nRowCount) return kNoOpaquePixel;
        return mask->pRanges[index];
    }

    int m_upperRow;
    RASTER_BACKGROUND_COLUMN_RANGE m_upper;
    RASTER_BACKGROUND_COLUMN_RANGE m_lower;
};

// The opaque neighbours' blend, each channel (1/W)·S + 0.5 truncated; false when their weight W
// is too small to count.
template <class Src>
bool BlendOpaque(const Neighbours& n, const BlendWeights& w, const bool (&transparent)[4],
                 FinePixel* out) {
    const BYTE* pixels[4] = {n.p00, n.p10, n.p01, n.p11};
    const double weights[4] = {w.w00, w.w10, w.w01, w.w11};
    double weight = 0.0;
    double blue = 0.0;
    double green = 0.0;
    double red = 0.0;
    for (int k = 0; k < 4; ++k) {
        if (transparent[k]) continue;
        weight += weights[k];
        blue += weights[k] * pixels[k][Src::kBlue];
        green += weights[k] * pixels[k][Src::kGreen];
        red += weights[k] * pixels[k][Src::kRed];
    }
    if (weight < kLeastOpaqueWeight) return false;
    const double scale = 1 / weight;
    *out = {RoundToInt(scale * blue), RoundToInt(scale * green), RoundToInt(scale * red), 0};
    return true;
}

template <class Src, class Test>
bool RunTransparentLevelSpan(const CRasterTransformOp& op, const Src& source, const Test& test,
                             const Cell& row, double sx1, double sx2, int x1, int y, int x2) {
    const int64_t count = SpanLength(x1, x2);
    BYTE* d = DestinationPixel<FourthByte::None>(op, x1, y);
    if (!d) return MissingRow();
    const BYTE* top = op.GetSrcRow(row.first);
    const BYTE* bottom = op.GetSrcRow(row.next);
    if (!top || !bottom) return MissingRow();
    const RASTER_BACKGROUND_COLOR_PARA& para = *op.m_pBackground;
    const bool replace = para.bReplace != 0;
    SpanWalk walk(sx1, 0.0, sx2, 0.0, x1, x2);
    for (int64_t i = 0; i < count; ++i, walk.u += walk.du, d += 3) {
        const Cell column = CellOf(walk.u, op.m_nSrcMaxX);
        const Neighbours n{source.At(top, column.first), source.At(top, column.next),
                           source.At(bottom, column.first), source.At(bottom, column.next)};
        const bool transparent[4] = {
            test.template IsTransparent<Src>(n.p00, column.first, row.first),
            test.template IsTransparent<Src>(n.p10, column.next, row.first),
            test.template IsTransparent<Src>(n.p01, column.first, row.next),
            test.template IsTransparent<Src>(n.p11, column.next, row.next)};
        const BlendWeights w(column.fraction, row.fraction);
        if (!transparent[0] && !transparent[1] && !transparent[2] && !transparent[3]) {
            if (replace) {
                PutColor(d, para.crOpaque);
            } else {
                PutPixel<FourthByte::None, SpanRop::Copy, false>(d,
                                                                 BlendByWeights<Src, false>(n, w));
            }
            continue;
        }
        FinePixel value;
        if (BlendOpaque<Src>(n, w, transparent, &value)) {
            if (replace) {
                PutColor(d, para.crOpaque);
            } else {
                PutPixel<FourthByte::None, SpanRop::Copy, false>(d, value);
            }
        } else if (replace) {
            PutColor(d, para.crTransparent);
        }
    }
    return true;
}

template <class Src>
bool KeyedLevelSpan(const CRasterTransformOp& op, const Src& source, double sx1, double sy1,
                    double sx2, int x1, int y, int x2) {
    if (x1 > x2) return true;
    const Cell row = CellOf(sy1, op.m_nSrcMaxY);
    return RunTransparentLevelSpan(op, source, KeyColorTest(*op.m_pBackground), row, sx1, sx2, x1,
                                   y, x2);
}

template <class Src>
bool MaskedLevelSpan(const CRasterTransformOp& op, const Src& source, double sx1, double sy1,
                     double sx2, int x1, int y, int x2) {
    if (x1 > x2) return true;
    const Cell row = CellOf(sy1, op.m_nSrcMaxY);
    const RowMaskTest test(*op.m_pBackground, op.m_nSrcRowOffset, row.first, row.next);
    return RunTransparentLevelSpan(op, source, test, row, sx1, sx2, x1, y, x2);
}

}  // namespace

bool CRasterTransformOp::FineSpanLevelKeyed24To24(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                                  double sx2, double, int x1, int y, int x2, int) {
    return KeyedLevelSpan(*this, Source24{}, sx1, sy1, sx2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanLevelKeyed8To24(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                                 double sx2, double, int x1, int y, int x2, int) {
    return KeyedLevelSpan(*this, Source8(*this), sx1, sy1, sx2, x1, y, x2);
}

// The source's fourth byte neither enters the blend nor the key test.
bool CRasterTransformOp::FineSpanLevelKeyed32To24(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                                  double sx2, double, int x1, int y, int x2, int) {
    return KeyedLevelSpan(*this, Source32{}, sx1, sy1, sx2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanLevelMasked24To24(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                                   double sx2, double, int x1, int y, int x2, int) {
    return MaskedLevelSpan(*this, Source24{}, sx1, sy1, sx2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanLevelMasked8To24(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                                  double sx2, double, int x1, int y, int x2, int) {
    return MaskedLevelSpan(*this, Source8(*this), sx1, sy1, sx2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanLevelMasked32To24(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                                   double sx2, double, int x1, int y, int x2, int) {
    return MaskedLevelSpan(*this, Source32{}, sx1, sy1, sx2, x1, y, x2);
}

}  // namespace qmtrace
