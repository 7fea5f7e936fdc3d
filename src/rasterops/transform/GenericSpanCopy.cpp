// The generic span copier: nearest-pixel sampling with a bounds test at every source position,
// converting each pixel between any two colour types the engine supports. It is the fallback of
// every other kernel, so it keeps each pair's own rules for edges, inversion and combining.
#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/color/GrayLevels.h"
#include "BasicBitmap/color/LookupPalette.h"
#include "foundation/MemoryBlock.h"
#include "foundation/Numeric.h"
#include "rasterops/transform/RasterTransformOp.h"
#include "rasterops/transform/RowConverters.h"
#include "rasterops/transform/SpanPixels.h"

namespace qmtrace {
namespace {

constexpr char kTextUnsupportedPair[] = "対応していないカラータイプ間のコピーです。";
constexpr COLORREF kColorBits = 0xFFFFFF;

bool IsSupportedPair(int pair) {
    switch (pair) {
        case kPair1To8:
        case kPair1To24:
        case kPair8To1:
        case kPair8To8:
        case kPair8To24:
        case kPair24To1:
        case kPair24To8:
        case kPair24To24:
        case kPair24To32:
        case kPair32To24:
        case kPair32To32: return true;
        default: return false;
    }
}

COLORREF CombineColor(SpanRop rop, COLORREF destination, COLORREF value) {
    switch (rop) {
        case SpanRop::Copy: return value;
        case SpanRop::And: return destination & value;
        case SpanRop::Or: return destination | value;
        case SpanRop::Xor: return destination ^ value;
    }
    return value;
}

// The walk of the span's source positions: accumulated steps, half a pixel ahead and truncated
// toward zero on purpose (not rounded, not floored), so that every x in (-1.5, 0.5) samples
// column 0.
class GenericWalk {
public:
    GenericWalk(double sx1, double sy1, double sx2, double sy2, int n)
        : m_u(sx1 + 0.5),
          m_v(sy1 + 0.5),
          m_du(n > 1 ? (sx2 - sx1) / n : sx2 - sx1),
          m_dv(n > 1 ? (sy2 - sy1) / n : sy2 - sy1) {}

    int Column() const { return TruncateToInt(m_u); }
    int Row() const { return TruncateToInt(m_v); }
    void Next() {
        m_u += m_du;
        m_v += m_dv;
    }

private:
    double m_u, m_v, m_du, m_dv;
};

// The source pixel of a position, with the optional edge extension and a cached row address.
class GenericSource {
public:
    explicit GenericSource(const CRasterTransformOp& op)
        : m_op(op), m_maxX(op.m_nSrcMaxX), m_maxY(op.m_nSrcMaxY) {}

    // Null outside the source; sets `failed` when an inside row cannot be had.
    const BYTE* RowAt(int c, int r, bool extend, int* column, bool* failed) {
        if (extend && m_op.m_bExtendEdge) {
            if (r == -1) {
                r = 0;
            } else if (r == m_maxY + 1) {
                r = m_maxY;
            }
            if (c == -1) {
                c = 0;
            } else if (c == m_maxX + 1) {
                c = m_maxX;
            }
        }
        if (c < 0 || c > m_maxX || r < 0 || r > m_maxY) return nullptr;
        if (r != m_lastRow) {
            m_row = m_op.GetSrcRow(r);
            m_lastRow = r;
        }
        if (!m_row) *failed = true;
        *column = c;
        return m_row;
    }

private:
    const CRasterTransformOp& m_op;
    int m_maxX, m_maxY;
    int m_lastRow = CRasterTransformOp::kNoRow;
    const BYTE* m_row = nullptr;
};

// One span of the generic copier: the walk, the source rows and the pair's pixel loop. Each pair
// keeps its own rules for the edge extension, the tone tables, inversion and combining.
class CGenericSpan {
public:
    CGenericSpan(CRasterTransformOp& op, BYTE* destinationRow, double sx1, double sy1, double sx2,
                 double sy2, int x1, int x2)
        : m_op(op),
          m_row(destinationRow),
          m_x1(x1),
          m_x2(x2),
          m_walk(sx1, sy1, sx2, sy2, x2 - x1),
          m_source(op),
          m_rop(ChooseRop(op)),
          m_backgroundIndex(static_cast<BYTE>(op.m_nSrcBackgroundIndex & 0xFF)) {}

    bool IndexToIndex();
    bool IndexToFull();
    bool IndexToMono();
    bool FullToFull();
    bool FullToIndex();
    bool FullToMono();
    bool MonoToFull();
    bool MonoToIndex();

private:
    // The source row of the walk's position, null outside; false when an inside row is missing.
    bool Sample(bool extend, const BYTE** row) {
        bool failed = false;
        *row = m_source.RowAt(m_walk.Column(), m_walk.Row(), extend, &m_column, &failed);
        return !failed;
    }
    bool SourceBit(const BYTE* row) const {
        return row && (row[m_column >> 3] & (0x80 >> (m_column & 7)));
    }
    COLORREF Toned(COLORREF c) const {
        if (!m_op.m_bToneTable) return c;
        const BYTE g = GrayOf(c);
        return MakeColor(m_op.m_pToneTableR[g], m_op.m_pToneTableG[g], m_op.m_pToneTableB[g]);
    }
    COLORREF Inverted(COLORREF c) const {
        return m_op.m_bInvert ? (c ^ kColorBits) & kColorBits : c;
    }
    static BYTE GrayOf(COLORREF c) {
        return RgbToGray(static_cast<BYTE>(RedOf(c)), static_cast<BYTE>(GreenOf(c)),
                         static_cast<BYTE>(BlueOf(c)));
    }
    // Tone, inversion and combining into a 24- or 32-bit pixel's colour bytes.
    void PutCombined(BYTE* pixel, COLORREF c) const {
        PutColor(pixel, CombineColor(m_rop, ColorOfPixel(pixel), Inverted(Toned(c))));
    }
    // Combining with the destination palette colour, then the index choice.
    BYTE ChooseIndex(int x, COLORREF c) const {
        c = CombineColor(m_rop, m_op.m_dstColorWords[m_row[x]], c) & kColorBits;
        if (m_op.m_bDiffuseError) {
            const int index =
                m_op.m_pErrorDiffuser->DiffuseToPaletteIndex(x, c, m_op.m_dDiffuseRatio);
            return IsErrorPending() ? BYTE{0} : static_cast<BYTE>(index);
        }
        return static_cast<BYTE>(
            m_op.m_pDstPalette->GetNearestIndex(RedOf(c), GreenOf(c), BlueOf(c)));
    }
    // Whether the grey level sets the pixel's bit: the row converter's answer when binarising,
    // else the raster's threshold.
    bool Binarise(int x, int gray) const {
        return m_op.m_bMonoThreshold ? m_op.m_pMonoConverter->ConvertPixel(x, gray)
                                     : gray < m_op.m_nMonoThreshold;
    }
    // Clears the span's bits, unless it only adds set pixels.
    void PrepareMonoSpan() const {
        if (!m_op.m_bOverlayMono) ClearRowBits(m_row, m_x1, m_x2);
    }
    // Sets the pixel's bit when the grey level asks; a pending error ends the span first.
    bool PutMonoPixel(int x, int gray) const {
        const bool set = Binarise(x, gray);
        if (IsErrorPending()) return false;
        if (set) m_row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
        return true;
    }
    BYTE* FullPixel(int x, int bytes) const { return m_row + bytes * static_cast<ptrdiff_t>(x); }

    CRasterTransformOp& m_op;
    BYTE* m_row;
    int m_x1;
    int m_x2;
    GenericWalk m_walk;
    GenericSource m_source;
    SpanRop m_rop;
    BYTE m_backgroundIndex;
    int m_column = 0;
};

bool CGenericSpan::IndexToIndex() {
    const bool copyIndices = m_op.m_bCopyIndices || (!m_op.m_bInvert && m_op.m_bRopCopy &&
                                                     m_op.m_bSamePalette && !m_op.m_bToneTable);
    for (int x = m_x1; x <= m_x2; ++x, m_walk.Next()) {
        const BYTE* row = nullptr;
        if (!Sample(true, &row)) return MissingRow();
        const BYTE index = row ? row[m_column] : m_backgroundIndex;
        if (copyIndices) {
            m_row[x] = index;
            continue;
        }
        m_row[x] = ChooseIndex(x, Inverted(Toned(m_op.m_srcColorWords[index])));
        if (IsErrorPending()) return false;
    }
    return true;
}

bool CGenericSpan::IndexToFull() {
    for (int x = m_x1; x <= m_x2; ++x, m_walk.Next()) {
        const BYTE* row = nullptr;
        if (!Sample(false, &row)) return MissingRow();
        PutCombined(FullPixel(x, 3), m_op.m_srcColorWords[row ? row[m_column] : m_backgroundIndex]);
    }
    return true;
}

bool CGenericSpan::IndexToMono() {
    PrepareMonoSpan();
    if (!m_op.BuildSrcGrayTable()) return false;
    for (int x = m_x1; x <= m_x2; ++x, m_walk.Next()) {
        const BYTE* row = nullptr;
        if (!Sample(false, &row)) return MissingRow();
        const BYTE index = row ? row[m_column] : m_backgroundIndex;
        const int gray = m_op.m_bInvert ? GrayOf(m_op.m_srcColorWords[index] ^ kColorBits)
                                        : m_op.m_pSrcGrayTable[index];
        if (!PutMonoPixel(x, gray)) return false;
    }
    return true;
}

// 24 and 32 bits on both sides. 24 to 24 extends the edge in every mode, the others only when
// copying plainly; a 32-bit destination's fourth byte is the source's between 32-bit bitmaps
// and 0 otherwise, never inverted nor combined.
bool CGenericSpan::FullToFull() {
    const int sourceBytes = m_op.m_nSrcBits / 8;
    const int destinationBytes = m_op.m_nDstBits / 8;
    const bool fourByteCopy = sourceBytes == 4 && destinationBytes == 4;
    const bool plain = !m_op.m_bInvert && m_op.m_bRopCopy && !m_op.m_bToneTable;
    const bool extend = (sourceBytes == 3 && destinationBytes == 3) || plain;
    for (int x = m_x1; x <= m_x2; ++x, m_walk.Next()) {
        const BYTE* row = nullptr;
        if (!Sample(extend, &row)) return MissingRow();
        const BYTE* pixel = row ? row + sourceBytes * static_cast<ptrdiff_t>(m_column) : nullptr;
        BYTE* target = FullPixel(x, destinationBytes);
        const COLORREF color = pixel ? ColorOfPixel(pixel) : m_op.m_crSrcBackground;
        if (plain) {
            if (fourByteCopy && pixel) {
                std::memcpy(target, pixel, 4);
                continue;
            }
            PutColor(target, color);
        } else {
            PutCombined(target, color);
        }
        if (destinationBytes == 4) target[3] = fourByteCopy && pixel ? pixel[3] : 0;
    }
    return true;
}

// A pending error does not end the span: the diffused pixels take index 0 meanwhile.
bool CGenericSpan::FullToIndex() {
    for (int x = m_x1; x <= m_x2; ++x, m_walk.Next()) {
        const BYTE* row = nullptr;
        if (!Sample(false, &row)) return MissingRow();
        const COLORREF color =
            row ? ColorOfPixel(row + 3 * static_cast<ptrdiff_t>(m_column)) : m_op.m_crSrcBackground;
        m_row[x] = ChooseIndex(x, Inverted(Toned(color)));
    }
    return true;
}

bool CGenericSpan::FullToMono() {
    PrepareMonoSpan();
    for (int x = m_x1; x <= m_x2; ++x, m_walk.Next()) {
        const BYTE* row = nullptr;
        if (!Sample(false, &row)) return MissingRow();
        const COLORREF color =
            Inverted(row ? ColorOfPixel(row + 3 * static_cast<ptrdiff_t>(m_column))
                         : m_op.m_crSrcBackground);
        if (!PutMonoPixel(x, GrayOf(color))) return false;
    }
    return true;
}

bool CGenericSpan::MonoToFull() {
    for (int x = m_x1; x <= m_x2; ++x, m_walk.Next()) {
        const BYTE* row = nullptr;
        if (!Sample(false, &row)) return MissingRow();
        const COLORREF color =
            Inverted(SourceBit(row) ? m_op.m_crSrcForeground : m_op.m_crSrcBackground);
        BYTE* target = FullPixel(x, 3);
        PutColor(target, CombineColor(m_rop, ColorOfPixel(target), color));
    }
    return true;
}

// A plain copy without diffusion takes two indices, found on the operation's first such span.
bool CGenericSpan::MonoToIndex() {
    const bool fixedIndices = m_op.m_bRopCopy && !m_op.m_bDiffuseError;
    if (fixedIndices && !m_op.m_bMonoIndexReady) {
        const COLORREF back = Inverted(m_op.m_crSrcBackground);
        const COLORREF fore = Inverted(m_op.m_crSrcForeground);
        m_op.m_nMonoBackIndex = static_cast<BYTE>(
            m_op.m_pDstPalette->GetNearestIndex(RedOf(back), GreenOf(back), BlueOf(back)));
        m_op.m_nMonoForeIndex = static_cast<BYTE>(
            m_op.m_pDstPalette->GetNearestIndex(RedOf(fore), GreenOf(fore), BlueOf(fore)));
        m_op.m_bMonoIndexReady = true;
    }
    for (int x = m_x1; x <= m_x2; ++x, m_walk.Next()) {
        const BYTE* row = nullptr;
        if (!Sample(false, &row)) return MissingRow();
        const bool set = SourceBit(row);
        if (fixedIndices) {
            m_row[x] = set ? m_op.m_nMonoForeIndex : m_op.m_nMonoBackIndex;
        } else {
            m_row[x] =
                ChooseIndex(x, Inverted(set ? m_op.m_crSrcForeground : m_op.m_crSrcBackground));
        }
    }
    return true;
}

}  // namespace

bool CRasterTransformOp::BuildSrcGrayTable() {
    if (m_pSrcGrayTable) return true;
    CNewMemoryBlock<BYTE> block(Release::Always);
    if (!block.Alloc(256)) return false;
    for (int i = 0; i < 256; ++i) {
        const COLORREF color = m_srcColorWords[i];
        block[i] = RgbToGray(static_cast<BYTE>(RedOf(color)), static_cast<BYTE>(GreenOf(color)),
                             static_cast<BYTE>(BlueOf(color)));
    }
    m_pSrcGrayTable = block.Detach();
    return true;
}

bool CRasterTransformOp::CopySpanGeneric(TRANSFORM_SPAN_RESULT* /*result*/, double sx1, double sy1,
                                         double sx2, double sy2, int x1, int y, int x2,
                                         int /*y2*/) {
    if (x1 > x2) return true;
    const int pair = DepthPairOf(*this);
    if (!IsSupportedPair(pair)) return ReportError(kTextUnsupportedPair);
    BYTE* destinationRow = GetDstRow(y);
    if (!destinationRow) return MissingRow();
    CGenericSpan span(*this, destinationRow, sx1, sy1, sx2, sy2, x1, x2);
    switch (pair) {
        case kPair8To8: return span.IndexToIndex();
        case kPair8To24: return span.IndexToFull();
        case kPair8To1: return span.IndexToMono();
        case kPair24To24:
        case kPair32To24:
        case kPair24To32:
        case kPair32To32: return span.FullToFull();
        case kPair24To8: return span.FullToIndex();
        case kPair24To1: return span.FullToMono();
        case kPair1To24: return span.MonoToFull();
        case kPair1To8: return span.MonoToIndex();
        default: break;
    }
    return ReportError(kTextUnsupportedPair);
}

}  // namespace qmtrace
