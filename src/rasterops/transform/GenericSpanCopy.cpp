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

bool IsSupportedPair(int sourceBits, int destinationBits) {
    switch (sourceBits * 100 + destinationBits) {
        case 108:
        case 124:
        case 801:
        case 808:
        case 824:
        case 2401:
        case 2408:
        case 2424:
        case 2432:
        case 3224:
        case 3232: return true;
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

// The walk of the span's source positions: accumulated steps, truncated toward zero.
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
    if (!IsSupportedPair(m_nSrcBits, m_nDstBits)) return ReportError(kTextUnsupportedPair);
    BYTE* destinationRow = GetDstRow(y);
    if (!destinationRow) return MissingRow();

    const SpanRop rop = ChooseRop(*this);
    const bool plain = !m_bInvert && m_bRopCopy && !m_bToneTable;
    const auto toned = [&](COLORREF c) {
        if (!m_bToneTable) return c;
        const BYTE g = RgbToGray(static_cast<BYTE>(RedOf(c)), static_cast<BYTE>(GreenOf(c)),
                                 static_cast<BYTE>(BlueOf(c)));
        return MakeColor(m_pToneTableR[g], m_pToneTableG[g], m_pToneTableB[g]);
    };
    const auto inverted = [&](COLORREF c) { return m_bInvert ? (c ^ kColorBits) & kColorBits : c; };
    // Tone, inversion and combining into a 24- or 32-bit pixel's colour bytes.
    const auto putCombined = [&](BYTE* pixel, COLORREF c) {
        PutColor(pixel, CombineColor(rop, ColorOfPixel(pixel), inverted(toned(c))));
    };
    // Combining with the destination palette colour, then the index choice.
    const auto chooseIndex = [&](int x, COLORREF c) {
        c = CombineColor(rop, m_dstColorWords[destinationRow[x]], c) & kColorBits;
        if (m_bDiffuseError) {
            const int index = m_pErrorDiffuser->DiffuseToPaletteIndex(x, c, m_dDiffuseRatio);
            return IsErrorPending() ? BYTE{0} : static_cast<BYTE>(index);
        }
        return static_cast<BYTE>(m_pDstPalette->GetNearestIndex(RedOf(c), GreenOf(c), BlueOf(c)));
    };
    const auto binarise = [&](int x, int gray) {
        return m_bMonoThreshold ? m_pMonoConverter->ConvertPixel(x, gray) : gray < m_nMonoThreshold;
    };
    const BYTE backgroundIndex = static_cast<BYTE>(m_nSrcBackgroundIndex & 0xFF);

    GenericWalk walk(sx1, sy1, sx2, sy2, x2 - x1);
    GenericSource source(*this);
    bool failed = false;
    int c = 0;
    switch (m_nSrcBits * 100 + m_nDstBits) {
        case 808: {
            const bool copyIndices =
                m_bCopyIndices || (!m_bInvert && m_bRopCopy && m_bSamePalette && !m_bToneTable);
            for (int x = x1; x <= x2; ++x, walk.Next()) {
                const BYTE* row = source.RowAt(walk.Column(), walk.Row(), true, &c, &failed);
                if (failed) return MissingRow();
                const BYTE index = row ? row[c] : backgroundIndex;
                if (copyIndices) {
                    destinationRow[x] = index;
                    continue;
                }
                destinationRow[x] = chooseIndex(x, inverted(toned(m_srcColorWords[index])));
                if (IsErrorPending()) return false;
            }
            return true;
        }
        case 824:
            for (int x = x1; x <= x2; ++x, walk.Next()) {
                const BYTE* row = source.RowAt(walk.Column(), walk.Row(), false, &c, &failed);
                if (failed) return MissingRow();
                putCombined(destinationRow + 3 * static_cast<ptrdiff_t>(x),
                            m_srcColorWords[row ? row[c] : backgroundIndex]);
            }
            return true;
        case 801:
            if (!m_bOverlayMono) ClearRowBits(destinationRow, x1, x2);
            if (!BuildSrcGrayTable()) return false;
            for (int x = x1; x <= x2; ++x, walk.Next()) {
                const BYTE* row = source.RowAt(walk.Column(), walk.Row(), false, &c, &failed);
                if (failed) return MissingRow();
                const BYTE index = row ? row[c] : backgroundIndex;
                int gray = m_pSrcGrayTable[index];
                if (m_bInvert) {
                    const COLORREF color = m_srcColorWords[index] ^ kColorBits;
                    gray = RgbToGray(static_cast<BYTE>(RedOf(color)),
                                     static_cast<BYTE>(GreenOf(color)),
                                     static_cast<BYTE>(BlueOf(color)));
                }
                const bool set = binarise(x, gray);
                if (IsErrorPending()) return false;
                if (set) destinationRow[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
            }
            return true;
        case 2424:
        case 3224:
        case 2432:
        case 3232: {
            const int sourceBytes = m_nSrcBits / 8;
            const int destinationBytes = m_nDstBits / 8;
            const bool fourByteCopy = sourceBytes == 4 && destinationBytes == 4;
            // 24 to 24 extends the edge in every mode; the others only when copying plainly.
            const bool extend = (sourceBytes == 3 && destinationBytes == 3) || plain;
            for (int x = x1; x <= x2; ++x, walk.Next()) {
                const BYTE* row = source.RowAt(walk.Column(), walk.Row(), extend, &c, &failed);
                if (failed) return MissingRow();
                const BYTE* pixel = row ? row + sourceBytes * static_cast<ptrdiff_t>(c) : nullptr;
                BYTE* target = destinationRow + destinationBytes * static_cast<ptrdiff_t>(x);
                const COLORREF color = pixel ? ColorOfPixel(pixel) : m_crSrcBackground;
                if (plain) {
                    if (fourByteCopy && pixel) {
                        std::memcpy(target, pixel, 4);
                        continue;
                    }
                    PutColor(target, color);
                } else {
                    putCombined(target, color);
                }
                if (destinationBytes == 4) target[3] = fourByteCopy && pixel ? pixel[3] : 0;
            }
            return true;
        }
        case 2408:
            for (int x = x1; x <= x2; ++x, walk.Next()) {
                const BYTE* row = source.RowAt(walk.Column(), walk.Row(), false, &c, &failed);
                if (failed) return MissingRow();
                const COLORREF color =
                    row ? ColorOfPixel(row + 3 * static_cast<ptrdiff_t>(c)) : m_crSrcBackground;
                destinationRow[x] = chooseIndex(x, inverted(toned(color)));
            }
            return true;
        case 2401:
            if (!m_bOverlayMono) ClearRowBits(destinationRow, x1, x2);
            for (int x = x1; x <= x2; ++x, walk.Next()) {
                const BYTE* row = source.RowAt(walk.Column(), walk.Row(), false, &c, &failed);
                if (failed) return MissingRow();
                const COLORREF color = inverted(
                    row ? ColorOfPixel(row + 3 * static_cast<ptrdiff_t>(c)) : m_crSrcBackground);
                const bool set = binarise(
                    x, RgbToGray(static_cast<BYTE>(RedOf(color)), static_cast<BYTE>(GreenOf(color)),
                                 static_cast<BYTE>(BlueOf(color))));
                if (IsErrorPending()) return false;
                if (set) destinationRow[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
            }
            return true;
        case 124:
            for (int x = x1; x <= x2; ++x, walk.Next()) {
                const BYTE* row = source.RowAt(walk.Column(), walk.Row(), false, &c, &failed);
                if (failed) return MissingRow();
                const bool set = row && (row[c >> 3] & (0x80 >> (c & 7)));
                const COLORREF color = inverted(set ? m_crSrcForeground : m_crSrcBackground);
                BYTE* target = destinationRow + 3 * static_cast<ptrdiff_t>(x);
                PutColor(target, CombineColor(rop, ColorOfPixel(target), color));
            }
            return true;
        case 108: {
            const bool fixedIndices = m_bRopCopy && !m_bDiffuseError;
            if (fixedIndices && !m_bMonoIndexReady) {
                const COLORREF back = inverted(m_crSrcBackground);
                const COLORREF fore = inverted(m_crSrcForeground);
                m_nMonoBackIndex = static_cast<BYTE>(
                    m_pDstPalette->GetNearestIndex(RedOf(back), GreenOf(back), BlueOf(back)));
                m_nMonoForeIndex = static_cast<BYTE>(
                    m_pDstPalette->GetNearestIndex(RedOf(fore), GreenOf(fore), BlueOf(fore)));
                m_bMonoIndexReady = true;
            }
            for (int x = x1; x <= x2; ++x, walk.Next()) {
                const BYTE* row = source.RowAt(walk.Column(), walk.Row(), false, &c, &failed);
                if (failed) return MissingRow();
                const bool set = row && (row[c >> 3] & (0x80 >> (c & 7)));
                if (fixedIndices) {
                    destinationRow[x] = set ? m_nMonoForeIndex : m_nMonoBackIndex;
                } else {
                    destinationRow[x] =
                        chooseIndex(x, inverted(set ? m_crSrcForeground : m_crSrcBackground));
                }
            }
            return true;
        }
        default: break;
    }
    return ReportError(kTextUnsupportedPair);
}

}  // namespace qmtrace
