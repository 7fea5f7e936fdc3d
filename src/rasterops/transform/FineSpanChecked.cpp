// The fine span kernels that test every pixel against the source: they serve spans whose ends
// may lie anywhere, so each position is blended only when all four neighbours are inside, and
// near or beyond the edges takes one neighbour whole or the source raster's background colour.
// The kernels into 24-bit destinations may extend the edge by one pixel; those into 32-bit
// destinations never do, and write the fourth byte by their own rule.
#include <cstdint>

#include "rasterops/transform/FineSpanKernels.h"
#include "rasterops/transform/RasterTransformOp.h"

namespace qmtrace {

using namespace fine_span;

namespace {

// The kernels into 24-bit destinations multiply each channel's value by its two factors in turn,
// A·(1 − fx)·(1 − fy) + B·fx·(1 − fy) + ..., and those into 32-bit destinations form the weights
// first. Both orders are kept, because a tie at .5 can fall either way between them.
enum class BlendOrder { ValueFirst, WeightsFirst };

template <int kOffset>
int BlendChannelValueFirst(const Neighbours& n, double fx, double fy) {
    const double gx = 1 - fx;
    const double gy = 1 - fy;
    return RoundToInt(n.p00[kOffset] * gx * gy + n.p10[kOffset] * fx * gy +
                      n.p01[kOffset] * gx * fy + n.p11[kOffset] * fx * fy);
}

template <class Src, BlendOrder kOrder, bool kBlendFourth>
FinePixel Blend(const Neighbours& n, double fx, double fy) {
    if constexpr (kOrder == BlendOrder::WeightsFirst) {
        return BlendByWeights<Src, kBlendFourth>(n, BlendWeights(fx, fy));
    } else {
        static_assert(!kBlendFourth, "no kernel of this order blends the fourth byte");
        return {BlendChannelValueFirst<Src::kBlue>(n, fx, fy),
                BlendChannelValueFirst<Src::kGreen>(n, fx, fy),
                BlendChannelValueFirst<Src::kRed>(n, fx, fy), 0};
    }
}

// What a kernel knows of its family: how it blends, whether it may extend the edge and what the
// fourth destination byte receives.
template <class Src, BlendOrder kOrder, bool kMayExtendEdge, FourthByte kFourth>
struct CheckedKernel {
    using Source = Src;
    static constexpr BlendOrder kBlendOrder = kOrder;
    static constexpr bool kExtendsEdge = kMayExtendEdge;
    static constexpr FourthByte kFourthByte = kFourth;
};

enum class EdgeLookup { Found, NoneInside, MissingRow };

// The first of the four neighbours (c, r), (c + 1, r), (c, r + 1), (c + 1, r + 1) that lies
// inside the source, taken whole. Its row is fetched directly: edge pixels are rare.
template <class Src>
EdgeLookup FirstInsideNeighbour(const CRasterTransformOp& op, const Src& source,
                                const int64_t (&columns)[4], const int64_t (&rows)[4],
                                FinePixel* out) {
    for (int k = 0; k < 4; ++k) {
        const int64_t c = columns[k];
        const int64_t r = rows[k];
        if (c < 0 || c > op.m_nSrcMaxX || r < 0 || r > op.m_nSrcMaxY) continue;
        const BYTE* row = op.GetSrcRow(static_cast<int>(r));
        if (!row) return EdgeLookup::MissingRow;
        *out = WholePixel<Src>(source.At(row, static_cast<int>(c)));
        return EdgeLookup::Found;
    }
    return EdgeLookup::NoneInside;
}

// A coordinate one pixel beyond either end is moved onto the edge.
inline int64_t OntoEdge(int64_t coordinate, int64_t maximum) {
    if (coordinate == -1) return 0;
    if (coordinate == maximum + 1) return maximum;
    return coordinate;
}

// The value of a position whose four neighbours are not all inside; false when a row is missing.
template <class Kernel>
bool EdgeValue(const CRasterTransformOp& op, const typename Kernel::Source& source, int64_t c,
               int64_t r, FinePixel* out) {
    int64_t columns[4] = {c, c + 1, c, c + 1};
    int64_t rows[4] = {r, r, r + 1, r + 1};
    EdgeLookup found = FirstInsideNeighbour(op, source, columns, rows, out);
    if (found == EdgeLookup::NoneInside && Kernel::kExtendsEdge && op.m_bExtendEdge) {
        for (int k = 0; k < 4; ++k) {
            columns[k] = OntoEdge(columns[k], op.m_nSrcMaxX);
            rows[k] = OntoEdge(rows[k], op.m_nSrcMaxY);
        }
        found = FirstInsideNeighbour(op, source, columns, rows, out);
    }
    if (found == EdgeLookup::MissingRow) return MissingRow();
    if (found == EdgeLookup::NoneInside) *out = ColorWordPixel(op.m_crSrcBackground);
    return true;
}

template <class Kernel, SpanRop kCombine, bool kInvert>
bool RunCheckedSpan(const CRasterTransformOp& op, const typename Kernel::Source& source, double sx1,
                    double sy1, double sx2, double sy2, int x1, int y, int x2) {
    using Src = typename Kernel::Source;
    constexpr FourthByte kFourth = Kernel::kFourthByte;
    constexpr bool kBlendFourth = kFourth == FourthByte::Value;
    const int64_t count = SpanLength(x1, x2);
    if (count == 0) return true;
    BYTE* d = DestinationPixel<kFourth>(op, x1, y);
    if (!d) return MissingRow();
    const int64_t maxX = op.m_nSrcMaxX;
    const int64_t maxY = op.m_nSrcMaxY;
    SpanWalk walk(sx1, sy1, sx2, sy2, x1, x2);
    SourceRowCache upper;
    SourceRowCache lower;
    for (int64_t i = 0; i < count; ++i, walk.Step(), d += kDestinationBytes<kFourth>) {
        const int64_t c = TruncateToInt(walk.u);
        const int64_t r = TruncateToInt(walk.v);
        FinePixel value;
        if (c >= 0 && c < maxX && r >= 0 && r < maxY) {
            const BYTE* top = upper.Get(op, static_cast<int>(r));
            const BYTE* bottom = lower.Get(op, static_cast<int>(r + 1));
            if (!top || !bottom) return MissingRow();
            const int column = static_cast<int>(c);
            const Neighbours n{source.At(top, column), source.At(top, column + 1),
                               source.At(bottom, column), source.At(bottom, column + 1)};
            value = Blend<Src, Kernel::kBlendOrder, kBlendFourth>(
                n, ClampFraction(walk.u - static_cast<double>(c)),
                ClampFraction(walk.v - static_cast<double>(r)));
        } else if (!EdgeValue<Kernel>(op, source, c, r, &value)) {
            return false;
        }
        PutPixel<kFourth, kCombine, kInvert>(d, value);
    }
    return true;
}

// A span in the operation's own combining mode.
template <class Kernel>
bool CheckedSpan(const CRasterTransformOp& op, const typename Kernel::Source& source, double sx1,
                 double sy1, double sx2, double sy2, int x1, int y, int x2) {
    return WithCombine(op, [&]<SpanRop kCombine, bool kInvert>() {
        return RunCheckedSpan<Kernel, kCombine, kInvert>(op, source, sx1, sy1, sx2, sy2, x1, y, x2);
    });
}

// A span copied plainly, whatever the operation's mode.
template <class Kernel>
bool CheckedSpanCopy(const CRasterTransformOp& op, double sx1, double sy1, double sx2, double sy2,
                     int x1, int y, int x2) {
    return RunCheckedSpan<Kernel, SpanRop::Copy, false>(op, typename Kernel::Source{}, sx1, sy1,
                                                        sx2, sy2, x1, y, x2);
}

using Checked24To24 = CheckedKernel<Source24, BlendOrder::ValueFirst, true, FourthByte::None>;
using Checked32To24 = CheckedKernel<Source32, BlendOrder::ValueFirst, true, FourthByte::None>;
using Checked8To24 = CheckedKernel<Source8, BlendOrder::ValueFirst, false, FourthByte::None>;
using Checked32To32 = CheckedKernel<Source32, BlendOrder::WeightsFirst, false, FourthByte::Zero>;
using Checked24To32 = CheckedKernel<Source24, BlendOrder::WeightsFirst, false, FourthByte::Zero>;
using Checked32To32FourthByte =
    CheckedKernel<Source32, BlendOrder::WeightsFirst, false, FourthByte::Value>;

}  // namespace

// ---- Into 24-bit destinations ---------------------------------------------------------------

bool CRasterTransformOp::FineSpan24To24(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1,
                                        double sx2, double sy2, int x1, int y, int x2, int) {
    if (result) result->nWritten = 1;
    return CheckedSpan<Checked24To24>(*this, Source24{}, sx1, sy1, sx2, sy2, x1, y, x2);
}

bool CRasterTransformOp::FineSpan32To24(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1,
                                        double sx2, double sy2, int x1, int y, int x2, int) {
    if (result) result->nWritten = 1;
    return CheckedSpan<Checked32To24>(*this, Source32{}, sx1, sy1, sx2, sy2, x1, y, x2);
}

// The only one of the three that leaves the span result alone.
bool CRasterTransformOp::FineSpan8To24(TRANSFORM_SPAN_RESULT*, double sx1, double sy1, double sx2,
                                       double sy2, int x1, int y, int x2, int) {
    return CheckedSpan<Checked8To24>(*this, Source8(*this), sx1, sy1, sx2, sy2, x1, y, x2);
}

// ---- Into 32-bit destinations ---------------------------------------------------------------

bool CRasterTransformOp::FineSpan32To32(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1,
                                        double sx2, double sy2, int x1, int y, int x2, int y2) {
    if (IsPlainCopy(*this)) return FineSpanCopy32To32(result, sx1, sy1, sx2, sy2, x1, y, x2, y2);
    return CheckedSpan<Checked32To32>(*this, Source32{}, sx1, sy1, sx2, sy2, x1, y, x2);
}

bool CRasterTransformOp::FineSpan24To32(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1,
                                        double sx2, double sy2, int x1, int y, int x2, int y2) {
    if (IsPlainCopy(*this)) return FineSpanCopy24To32(result, sx1, sy1, sx2, sy2, x1, y, x2, y2);
    return CheckedSpan<Checked24To32>(*this, Source24{}, sx1, sy1, sx2, sy2, x1, y, x2);
}

bool CRasterTransformOp::FineSpan32To32FourthByte(TRANSFORM_SPAN_RESULT* result, double sx1,
                                                  double sy1, double sx2, double sy2, int x1, int y,
                                                  int x2, int y2) {
    if (IsPlainCopy(*this)) {
        return FineSpanCopy32To32FourthByte(result, sx1, sy1, sx2, sy2, x1, y, x2, y2);
    }
    return CheckedSpan<Checked32To32FourthByte>(*this, Source32{}, sx1, sy1, sx2, sy2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanCopy32To32(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                            double sx2, double sy2, int x1, int y, int x2, int) {
    return CheckedSpanCopy<Checked32To32>(*this, sx1, sy1, sx2, sy2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanCopy24To32(TRANSFORM_SPAN_RESULT*, double sx1, double sy1,
                                            double sx2, double sy2, int x1, int y, int x2, int) {
    return CheckedSpanCopy<Checked24To32>(*this, sx1, sy1, sx2, sy2, x1, y, x2);
}

bool CRasterTransformOp::FineSpanCopy32To32FourthByte(TRANSFORM_SPAN_RESULT*, double sx1,
                                                      double sy1, double sx2, double sy2, int x1,
                                                      int y, int x2, int) {
    return CheckedSpanCopy<Checked32To32FourthByte>(*this, sx1, sy1, sx2, sy2, x1, y, x2);
}

}  // namespace qmtrace
