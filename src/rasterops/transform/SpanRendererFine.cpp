// The choice of fine kernel by destination depth, source depth, the place of the span's ends in
// the source and whether the span follows one source row.
#include "foundation/ErrorRecord.h"
#include "rasterops/transform/RasterTransformOp.h"

namespace qmtrace {
namespace {

constexpr char kTextFineInto256[] =
    "出力先のラスターが、256色の場合には、ファインモードでの転送は、できません。";
constexpr char kTextFineBits[] = "対応していないファインモードのカラーのビット数です。";
constexpr char kTextFourthByte[] =
    "対応していないビットのラスターで、４バイト目のカラーを、計算しようとしました。";

using Kernel = bool (CRasterTransformOp::*)(TRANSFORM_SPAN_RESULT*, double, double, double, double,
                                            int, int, int, int);
using Op = CRasterTransformOp;

// The five cases of a span, in the order of the tables below.
enum FineCase { kInsideLevel, kInsideSlanted, kNearLevel, kNearSlanted, kElsewhere, kCases };

// Null: the pair has no kernel for the case.
struct FineRow {
    Kernel source32;
    Kernel source24;
    Kernel source8;
};

constexpr FineRow kTo24[kCases] = {
    {&Op::FineSpanLevel32To24, &Op::FineSpanLevel24To24, &Op::FineSpanLevel8To24},
    {&Op::FineSpanInside32To24, &Op::FineSpanInside24To24, &Op::FineSpan8To24},
    {&Op::FineSpanLevel32To24, &Op::FineSpanLevel24To24, &Op::FineSpanLevel8To24},
    {&Op::FineSpan32To24, &Op::FineSpanInside24To24, &Op::FineSpan8To24},
    {&Op::FineSpan32To24, &Op::FineSpan24To24, &Op::FineSpan8To24},
};

// Without the fourth byte. Of the near slanted spans only those of 32-bit sources have a kernel.
constexpr FineRow kTo32[kCases] = {
    {&Op::FineSpanLevel32To32, &Op::FineSpanLevel24To32, &Op::FineSpanLevel8To32},
    {&Op::FineSpanInside32To32, &Op::FineSpanInside24To32, nullptr},
    {&Op::FineSpanLevel32To32, &Op::FineSpanLevel24To32, &Op::FineSpanLevel8To32},
    {&Op::FineSpanInside32To32, nullptr, nullptr},
    {&Op::FineSpan32To32, &Op::FineSpan24To32, nullptr},
};

// With the fourth byte only 32-bit sources have a kernel.
constexpr Kernel kTo32FourthByte[kCases] = {
    &Op::FineSpan32To32FourthByte, &Op::FineSpanInside32To32FourthByte,
    &Op::FineSpan32To32FourthByte, &Op::FineSpan32To32FourthByte,
    &Op::FineSpan32To32FourthByte,
};

}  // namespace

bool CRasterTransformOp::RenderFineSpan(TRANSFORM_SPAN_RESULT* result, double sx1, double sy1,
                                        double sx2, double sy2, int x1, int y, int x2, int y2,
                                        FinePlace place, bool level) {
    if (m_nSrcBits != 8 && m_nSrcBits != 24 && m_nSrcBits != 32) {
        return ReportError(m_nDstBits == 8 ? kTextFineInto256 : kTextFineBits);
    }
    if (m_nDstBits != 24 && m_nDstBits != 32) {
        return ReportError(m_nDstBits == 8 ? kTextFineInto256 : kTextFineBits);
    }
    FineCase fineCase = kElsewhere;
    if (place == FinePlace::Inside) fineCase = level ? kInsideLevel : kInsideSlanted;
    if (place == FinePlace::Near) fineCase = level ? kNearLevel : kNearSlanted;

    Kernel kernel = nullptr;
    if (m_nDstBits == 32 && m_bFourthByte) {
        if (m_nSrcBits != 32) return ReportError(kTextFourthByte);
        kernel = kTo32FourthByte[fineCase];
    } else {
        const FineRow& row = (m_nDstBits == 24 ? kTo24 : kTo32)[fineCase];
        kernel = m_nSrcBits == 32 ? row.source32 : (m_nSrcBits == 24 ? row.source24 : row.source8);
    }
    if (!kernel) return ReportError(kTextFineBits);
    return (this->*kernel)(result, sx1, sy1, sx2, sy2, x1, y, x2, y2);
}

}  // namespace qmtrace
