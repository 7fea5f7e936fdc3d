// The fine span kernels for spans that lie inside the source with a margin, so that every
// position has its four neighbours in the source and nothing is tested per pixel. The inside
// kernels follow a slanted span and keep the two source rows while their numbers stay the same;
// the level kernels follow one source row, whose two rows and vertical fraction are fixed for
// the whole span.
//
// A source one pixel wide or high passes the renderer's margin test (both of its bounds are
// then within 1e-5 of 0), so the right and lower neighbours are limited to the last column and
// row: such a source is blended with itself instead of being read beyond its edge.
#include <algorithm>
#include <cstdint>

#include "rasterops/transform/FineSpanKernels.h"
#include "rasterops/transform/RasterTransformOp.h"

namespace qmtrace {

using namespace fine_span;

namespace {

template <class Src, FourthByte kFourth, SpanRop kCombine, bool kInvert>
bool RunInsideSpan(const CRasterTransformOp& op, const Src& source, double sx1, double sy1,
                   double sx2, double sy2, int x1, int y, int x2) {
    constexpr bool kBlendFourth = kFourth == FourthByte::Value;
    const int64_t count = SpanLength(x1, x2);
    if (count == 0) return true;
    BYTE* d = DestinationPixel<kFourth>(op, x1, y);
    if (!d) return MissingRow();
    SpanWalk walk(sx1, sy1, sx2, sy2, x1, x2);
    SourceRowCache upper;
    SourceRowCache lower;
    for (int64_t i = 0; i < count; ++i, walk.Step(), d += kDestinationBytes<kFourth>) {
        const Cell column = CellOf(walk.u, op.m_nSrcMaxX);
        const Cell row = CellOf(walk.v, op.m_nSrcMaxY);
        const BYTE* top = upper.Get(op, row.first);
        const BYTE* bottom = lower.Get(op, row.next);
        if (!top || !bottom) return MissingRow();
        const Neighbours n{source.At(top, column.first), source.At(top, column.next),
                           source.At(bottom, column.first), source.At(bottom, column.next)};
        const FinePixel value =
            BlendByWeights<Src, kBlendFourth>(n, BlendWeights(column.fraction, row.fraction));
        PutPixel<kFourth, kCombine, kInvert>(d, value);
    }
    return true;
}

// A level span reads v = sy1 throughout; sy2 only enters the step, which it leaves unused.
template <class Src, FourthByte kFourth, SpanRop kCombine, bool kInvert>
bool RunLevelSpan(const CRasterTransformOp& op, const Src& source, double sx1, double sy1,
                  double sx2, int x1, int y, int x2) {
    const int64_t count = SpanLength(x1, x2);
    if (count == 0) return true;
    BYTE* d = DestinationPixel<kFourth>(op, x1, y);
    if (!d) return MissingRow();
    const Cell row = CellOf(sy1, op.m_nSrcMaxY);
    const BYTE* top = op.GetSrcRow(row.first);
    const BYTE* bottom = op.GetSrcRow(row.next);
    if (!top || !bottom) return MissingRow();
    SpanWalk walk(sx1, sy1, sx2, sy1, x1, x2);
    for (int64_t i = 0; i < count; ++i, walk.u += walk.du, d += kDestinationBytes<kFourth>) {
        const Cell column = CellOf(walk.u, op.m_nSrcMaxX);
        const Neighbours n{source.At(top, column.first), source.At(top, column.next),
                           source.At(bottom, column.first), source.At(bottom, column.next)};
        const FinePixel value =
            BlendByWeights<Src, false>(n, BlendWeights(column.fraction, row.fraction));
        PutPixel<kFourth, kCombine, kInvert>(d, value);
    }
    return true;
}

template <class Src, FourthByte kFourth>
bool InsideSpan(const CRasterTransformOp& op, const Src& source, double sx1, double sy1, double sx2,
                double sy2, int x1, int y, int x2) {
    return WithCombine(op, [&]<SpanRop kCombine, bool kInvert>() {
        return RunInsideSpan<Src, kFourth, kCombine, kInvert>(op, source, sx1, sy1, sx2, sy2, x1, y,
                                                              x2);
    });
}

template <class Src, FourthByte kFourth>
bool InsideSpanCopy(const CRasterTransformOp& op, double sx1, double sy1, double sx2, double sy2,
                    int x1, int y, int x2) {
    return RunInsideSpan<Src, kFourth, SpanRop::Copy, false>(op, Src{}, sx1, sy1, sx2, sy2, x1, y,
                                                             x2);
}

template <class Src, FourthByte kFourth>
bool LevelSpan(const CRasterTransformOp& op, const Src& source, double sx1, double sy1, double sx2,
               int x1, int y, int x2) {
    return WithCombine(op, [&]<SpanRop kCombine, bool kInvert>() {
        return RunLevelSpan<Src, kFourth, kCombine, kInvert>(op, source, sx1, sy1, sx2, x1, y, x2);
    });
}

}  // namespace

// ---- Slanted spans --------------------------------------------------------------------------

bool CRasterTransformOp::FineSpanInside24To24(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                              double sx2, double sy2, int x1, int y, int x2, int) {
    return InsideSpan<Source24, FourthByte::None>(*this, Source24{}, sx1, sy1, sx2, sy2, x1, y, x2);
}

// The source's fourth byte is not read.
bool CRasterTransformOp::FineSpanInside32To24(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                              double sx2, double sy2, int x1, int y, int x2, int) {
    return InsideSpan<Source32, FourthByte::None>(*this, Source32{}, sx1, sy1, sx2, sy2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanInside24To32(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1,
                                              double sx2, double sy2, int x1, int y, int x2,
                                              int y2) {
    if (IsPlainCopy(*this)) {
        return FineSpanInsideCopy24To32(result, sx1, sy1, sx2, sy2, x1, y, x2, y2);
    }
    return InsideSpan<Source24, FourthByte::Zero>(*this, Source24{}, sx1, sy1, sx2, sy2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanInside32To32(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1,
                                              double sx2, double sy2, int x1, int y, int x2,
                                              int y2) {
    if (IsPlainCopy(*this)) {
        return FineSpanInsideCopy32To32(result, sx1, sy1, sx2, sy2, x1, y, x2, y2);
    }
    return InsideSpan<Source32, FourthByte::Zero>(*this, Source32{}, sx1, sy1, sx2, sy2, x1, y, x2);
}

// The fourth byte is blended like the colours and written as it comes out, in every mode.
bool CRasterTransformOp::FineSpanInside32To32FourthByte(TRANSFORM_SPAN_RESULT* result, double sx1,
                                                        double sy1, double sx2, double sy2, int x1,
                                                        int y, int x2, int y2) {
    if (IsPlainCopy(*this)) {
        return FineSpanInsideCopy32To32FourthByte(result, sx1, sy1, sx2, sy2, x1, y, x2, y2);
    }
    return InsideSpan<Source32, FourthByte::Value>(*this, Source32{}, sx1, sy1, sx2, sy2, x1, y,
                                                   x2);
}

bool CRasterTransformOp::FineSpanInsideCopy24To32(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                                  double sx2, double sy2, int x1, int y, int x2,
                                                  int) {
    return InsideSpanCopy<Source24, FourthByte::Zero>(*this, sx1, sy1, sx2, sy2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanInsideCopy32To32(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                                  double sx2, double sy2, int x1, int y, int x2,
                                                  int) {
    return InsideSpanCopy<Source32, FourthByte::Zero>(*this, sx1, sy1, sx2, sy2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanInsideCopy32To32FourthByte(TRANSFORM_SPAN_RESULT*, double sx1,
                                                            double sy1, double sx2, double sy2,
                                                            int x1, int y, int x2, int) {
    return InsideSpanCopy<Source32, FourthByte::Value>(*this, sx1, sy1, sx2, sy2, x1, y, x2);
}

// ---- Level spans ----------------------------------------------------------------------------
// A plain copy into 24 bits goes to the transparent-background variant when the background
// record asks for one, the row mask before the key colour.

bool CRasterTransformOp::FineSpanLevel24To24(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1,
                                             double sx2, double sy2, int x1, int y, int x2,
                                             int y2) {
    if (IsPlainCopy(*this) && m_bBackgroundB) {
        return FineSpanLevelMasked24To24(result, sx1, sy1, sx2, sy2, x1, y, x2, y2);
    }
    if (IsPlainCopy(*this) && m_bBackgroundA) {
        return FineSpanLevelKeyed24To24(result, sx1, sy1, sx2, sy2, x1, y, x2, y2);
    }
    return LevelSpan<Source24, FourthByte::None>(*this, Source24{}, sx1, sy1, sx2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanLevel8To24(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1,
                                            double sx2, double sy2, int x1, int y, int x2, int y2) {
    if (IsPlainCopy(*this) && m_bBackgroundB) {
        return FineSpanLevelMasked8To24(result, sx1, sy1, sx2, sy2, x1, y, x2, y2);
    }
    if (IsPlainCopy(*this) && m_bBackgroundA) {
        return FineSpanLevelKeyed8To24(result, sx1, sy1, sx2, sy2, x1, y, x2, y2);
    }
    return LevelSpan<Source8, FourthByte::None>(*this, Source8(*this), sx1, sy1, sx2, x1, y, x2);
}

// The source's fourth byte is not read.
bool CRasterTransformOp::FineSpanLevel32To24(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1,
                                             double sx2, double sy2, int x1, int y, int x2,
                                             int y2) {
    if (IsPlainCopy(*this) && m_bBackgroundB) {
        return FineSpanLevelMasked32To24(result, sx1, sy1, sx2, sy2, x1, y, x2, y2);
    }
    if (IsPlainCopy(*this) && m_bBackgroundA) {
        return FineSpanLevelKeyed32To24(result, sx1, sy1, sx2, sy2, x1, y, x2, y2);
    }
    return LevelSpan<Source32, FourthByte::None>(*this, Source32{}, sx1, sy1, sx2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanLevel24To32(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                             double sx2, double, int x1, int y, int x2, int) {
    return LevelSpan<Source24, FourthByte::Zero>(*this, Source24{}, sx1, sy1, sx2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanLevel8To32(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                            double sx2, double, int x1, int y, int x2, int) {
    return LevelSpan<Source8, FourthByte::Zero>(*this, Source8(*this), sx1, sy1, sx2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanLevel32To32(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                             double sx2, double, int x1, int y, int x2, int) {
    return LevelSpan<Source32, FourthByte::Zero>(*this, Source32{}, sx1, sy1, sx2, x1, y, x2);
}

}  // namespace qmtrace
