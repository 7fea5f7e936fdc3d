// What the span kernels of the colour transform share: the choice of combining operation, made
// once a span, the byte-wise combining rule, colour words and the one answer to a missing row.
#pragma once

#include <cstring>
#include <type_traits>

#include "BasicBitmap/bitmap/BitmapFill.h"
#include "foundation/ErrorRecord.h"
#include "platform/Types.h"
#include "rasterops/transform/RasterTransformOp.h"

namespace qmtrace {

// A source depth and a destination depth as one number, so that a kernel chooses its pixel loop
// by one switch.
constexpr int DepthPair(int sourceBits, int destinationBits) {
    return sourceBits * 100 + destinationBits;
}
inline constexpr int kPair1To8 = DepthPair(1, 8);
inline constexpr int kPair1To24 = DepthPair(1, 24);
inline constexpr int kPair8To1 = DepthPair(8, 1);
inline constexpr int kPair8To8 = DepthPair(8, 8);
inline constexpr int kPair8To24 = DepthPair(8, 24);
inline constexpr int kPair24To1 = DepthPair(24, 1);
inline constexpr int kPair24To8 = DepthPair(24, 8);
inline constexpr int kPair24To24 = DepthPair(24, 24);
inline constexpr int kPair24To32 = DepthPair(24, 32);
inline constexpr int kPair32To24 = DepthPair(32, 24);
inline constexpr int kPair32To32 = DepthPair(32, 32);

inline int DepthPairOf(const CRasterTransformOp& op) {
    return DepthPair(op.m_nSrcBits, op.m_nDstBits);
}

enum class SpanRop { Copy, And, Or, Xor };

inline SpanRop ChooseRop(const CRasterTransformOp& op) {
    if (op.m_bRopCopy) return SpanRop::Copy;
    if (op.m_bRopAnd) return SpanRop::And;
    if (op.m_bRopOr) return SpanRop::Or;
    return SpanRop::Xor;
}

template <SpanRop rop>
inline BYTE CombineByte(BYTE destination, BYTE value) {
    if constexpr (rop == SpanRop::Copy) return value;
    if constexpr (rop == SpanRop::And) return destination & value;
    if constexpr (rop == SpanRop::Or) return destination | value;
    if constexpr (rop == SpanRop::Xor) return destination ^ value;
}

// Calls `body` with the span's operation and inversion as compile-time constants, so that the
// choice stays out of the pixel loop.
template <class Body>
inline bool WithSpanRop(const CRasterTransformOp& op, Body&& body) {
    const auto withInvert = [&](auto rop) {
        return op.m_bInvert ? body(rop, std::true_type{}) : body(rop, std::false_type{});
    };
    switch (ChooseRop(op)) {
        case SpanRop::Copy: return withInvert(std::integral_constant<SpanRop, SpanRop::Copy>{});
        case SpanRop::And: return withInvert(std::integral_constant<SpanRop, SpanRop::And>{});
        case SpanRop::Or: return withInvert(std::integral_constant<SpanRop, SpanRop::Or>{});
        case SpanRop::Xor: return withInvert(std::integral_constant<SpanRop, SpanRop::Xor>{});
    }
    return false;
}

// Combines the blue, green and red bytes `bgr` into the destination pixel.
template <SpanRop rop, bool invert>
inline void CombinePixel(BYTE* destination, const BYTE* bgr) {
    for (int k = 0; k < 3; ++k) {
        const BYTE v = invert ? static_cast<BYTE>(~bgr[k]) : bgr[k];
        destination[k] = CombineByte<rop>(destination[k], v);
    }
}

// A colour word from a pixel's blue, green and red bytes.
inline COLORREF ColorOfPixel(const BYTE* bgr) {
    return MakeColor(bgr[2], bgr[1], bgr[0]);
}
inline void PutColor(BYTE* pixel, COLORREF color) {
    pixel[0] = BlueOf(color);
    pixel[1] = GreenOf(color);
    pixel[2] = RedOf(color);
}

// A row that cannot be had ends the span; its own message stands when it left one.
inline bool MissingRow() {
    return IsErrorPending() ? false : ReportError(kTextAreaOutsideBitmap);
}

}  // namespace qmtrace
