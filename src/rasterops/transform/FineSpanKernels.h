// What the fine (bilinear) span kernels of the colour transform share: how a source pixel's
// colour bytes are found, how the four neighbours of a position are blended, how a value is
// combined into a destination pixel, and the walk along a span. Every named fine kernel of
// CRasterTransformOp is one instance of these templates; the combining operation is chosen once
// per span, so the pixel loops carry no mode tests.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "foundation/Numeric.h"
#include "platform/Types.h"
#include "rasterops/transform/RasterTransformOp.h"
#include "rasterops/transform/SpanPixels.h"

namespace qmtrace::fine_span {

// A sampled or blended colour, each channel 0..255. `fourth` is the fourth byte of a 32-bit
// pixel, 0 where the source has none.
struct FinePixel {
    int blue;
    int green;
    int red;
    int fourth;
};

// ---- Sources: where the colour bytes of source pixel x of a row lie -------------------------

struct Source24 {
    static constexpr int kBlue = 0, kGreen = 1, kRed = 2, kFourth = -1;
    const BYTE* At(const BYTE* row, int x) const { return row + static_cast<ptrdiff_t>(x) * 3; }
};

struct Source32 {
    static constexpr int kBlue = 0, kGreen = 1, kRed = 2, kFourth = 3;
    const BYTE* At(const BYTE* row, int x) const { return row + static_cast<ptrdiff_t>(x) * 4; }
};

// An 8-bit pixel is an index; its colour is the operation's colour word of the source palette
// entry, whose bytes are red, green, blue in memory (red in the low byte). Every index has a
// word, so a pixel is read without a test.
class Source8 {
public:
    static_assert(std::endian::native == std::endian::little, "colour words read as bytes");
    static constexpr int kBlue = 2, kGreen = 1, kRed = 0, kFourth = -1;

    explicit Source8(const CRasterTransformOp& op) : m_words(op.m_srcColorWords) {}
    const BYTE* At(const BYTE* row, int x) const {
        return reinterpret_cast<const BYTE*>(&m_words[row[x]]);
    }

private:
    const COLORREF* m_words;
};

template <class Src>
constexpr bool kHasFourthByte = Src::kFourth >= 0;

// The colour of one source pixel, taken whole.
template <class Src>
inline FinePixel WholePixel(const BYTE* p) {
    int fourth = 0;
    if constexpr (kHasFourthByte<Src>) fourth = p[Src::kFourth];
    return {p[Src::kBlue], p[Src::kGreen], p[Src::kRed], fourth};
}

// The colour word of the source raster's background as a pixel: blue in bits 16-23, green in
// 8-15, red in 0-7; no fourth byte.
inline FinePixel ColorWordPixel(COLORREF color) {
    return {BlueOf(color), GreenOf(color), RedOf(color), 0};
}

// ---- Blending -------------------------------------------------------------------------------

// A fraction below 0 counts as 0 and one above 1 as 1 (a NaN as 0, so that no weight is NaN).
inline double ClampFraction(double fraction) {
    return fraction > 0.0 ? (fraction < 1.0 ? fraction : 1.0) : 0.0;
}

// The weights of the neighbours (c, r), (c + 1, r), (c, r + 1), (c + 1, r + 1).
struct BlendWeights {
    double w00, w10, w01, w11;
    BlendWeights(double fx, double fy)
        : w00((1 - fx) * (1 - fy)), w10(fx * (1 - fy)), w01((1 - fx) * fy), w11(fx * fy) {}
};

// The four neighbours of a position, as pointers to their colour bytes.
struct Neighbours {
    const BYTE* p00;
    const BYTE* p10;
    const BYTE* p01;
    const BYTE* p11;
};

// One channel from the weights, summed in the neighbours' order and rounded; the sum is never
// negative, so the rounding is the adding of 0.5 that the blend's ties rely on.
template <int kOffset>
inline int BlendChannel(const Neighbours& n, const BlendWeights& w) {
    return RoundToInt(w.w00 * n.p00[kOffset] + w.w10 * n.p10[kOffset] + w.w01 * n.p01[kOffset] +
                      w.w11 * n.p11[kOffset]);
}

// The blend of the inside kernels and of the kernels into 32-bit destinations: the weights
// first, shared by the channels. With `kBlendFourth` the fourth byte is blended too.
template <class Src, bool kBlendFourth>
inline FinePixel BlendByWeights(const Neighbours& n, const BlendWeights& w) {
    int fourth = 0;
    if constexpr (kBlendFourth) fourth = BlendChannel<Src::kFourth>(n, w);
    return {BlendChannel<Src::kBlue>(n, w), BlendChannel<Src::kGreen>(n, w),
            BlendChannel<Src::kRed>(n, w), fourth};
}

// The cell of a position along one axis: the pixel the position truncates to toward zero, the
// neighbour after it and the fraction between them. The neighbour is limited to the last pixel,
// so that a source one pixel wide or high, which passes as inside, is never read beyond it.
struct Cell {
    int first;
    int next;
    double fraction;
};

inline Cell CellOf(double position, int maximum) {
    const int first = TruncateToInt(position);
    return {first, first < maximum ? first + 1 : maximum, ClampFraction(position - first)};
}

// ---- Writing --------------------------------------------------------------------------------

// What the fourth byte of the destination pixel receives.
enum class FourthByte {
    None,   // a 24-bit destination has none
    Zero,   // always 0, in every combining mode
    Value,  // the value's fourth byte, never inverted nor combined
};

template <SpanRop kRop, bool kInvert>
inline void PutChannel(BYTE* d, int value) {
    const BYTE v = static_cast<BYTE>(value);
    *d = CombineByte<kRop>(*d, kInvert ? static_cast<BYTE>(~v) : v);
}

template <FourthByte kFourth, SpanRop kRop, bool kInvert>
inline void PutPixel(BYTE* d, const FinePixel& value) {
    PutChannel<kRop, kInvert>(d, value.blue);
    PutChannel<kRop, kInvert>(d + 1, value.green);
    PutChannel<kRop, kInvert>(d + 2, value.red);
    if constexpr (kFourth == FourthByte::Zero) d[3] = 0;
    if constexpr (kFourth == FourthByte::Value) d[3] = static_cast<BYTE>(value.fourth);
}

template <FourthByte kFourth>
constexpr int kDestinationBytes = kFourth == FourthByte::None ? 3 : 4;

// Runs `body.template operator()<SpanRop, bool invert>()` with the span's combining operation
// and inversion as constants, so that the choice stays out of the pixel loop.
template <class Body>
bool WithCombine(const CRasterTransformOp& op, Body body) {
    return WithSpanRop(op, [&](auto rop, auto invert) {
        return body.template operator()<decltype(rop)::value, decltype(invert)::value>();
    });
}

// Whether a span is a plain copy: no inversion and no combining.
inline bool IsPlainCopy(const CRasterTransformOp& op) {
    return !op.m_bInvert && op.m_bRopCopy;
}

// ---- The walk along a span ------------------------------------------------------------------

// The source position of each destination pixel x1..x2: it starts at (sx1, sy1) and the step is
// added after every pixel, accumulated in doubles (never recomputed from x, whose rounding
// would differ).
struct SpanWalk {
    double u;
    double v;
    double du;
    double dv;

    SpanWalk(double sx1, double sy1, double sx2, double sy2, int x1, int x2) : u(sx1), v(sy1) {
        const int64_t n = static_cast<int64_t>(x2) - x1;
        if (n > 1) {
            du = (sx2 - sx1) / static_cast<double>(n);
            dv = (sy2 - sy1) / static_cast<double>(n);
        } else {
            du = sx2 - sx1;
            dv = sy2 - sy1;
        }
    }
    void Step() {
        u += du;
        v += dv;
    }
};

// The number of pixels x1..x2, 0 when x1 > x2.
inline int64_t SpanLength(int x1, int x2) {
    return x1 > x2 ? 0 : static_cast<int64_t>(x2) - x1 + 1;
}

// Pixel x1 of destination row y; null when the row cannot be had.
template <FourthByte kFourth>
BYTE* DestinationPixel(const CRasterTransformOp& op, int x1, int y) {
    BYTE* row = op.GetDstRow(y);
    return row ? row + static_cast<ptrdiff_t>(x1) * kDestinationBytes<kFourth> : nullptr;
}

// A source row kept with its number; fetched again only when the number changes.
class SourceRowCache {
public:
    const BYTE* Get(const CRasterTransformOp& op, int row) {
        if (row != m_number) {
            m_row = op.GetSrcRow(row);
            m_number = row;
        }
        return m_row;
    }

private:
    int m_number = CRasterTransformOp::kNoRow;
    const BYTE* m_row = nullptr;
};

}  // namespace qmtrace::fine_span
