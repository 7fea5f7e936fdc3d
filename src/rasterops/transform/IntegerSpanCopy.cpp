// The integer span copies: spans that follow one source row or column pixel for pixel, copied
// without coordinate arithmetic or bounds tests. Pairs and options they do not handle go back to
// the span renderer.
#include <cstring>

#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/color/GrayLevels.h"
#include "BasicBitmap/color/LookupPalette.h"
#include "foundation/MemoryBlock.h"
#include "rasterops/transform/RasterTransformOp.h"
#include "rasterops/transform/RowConverters.h"
#include "rasterops/transform/SpanPixels.h"

namespace qmtrace {
namespace {

// The 1-bit expansions read whole source bytes only past this many pixels.
constexpr int kLeastExpandedCount = 16;

// The pairs that share the row and column loops below; the remaining supported pairs have their
// own forward row routines or go to the renderer.
enum class PairKind { Full24To24, Index8To24, Index8To8, Other };

PairKind KindOf(const CRasterTransformOp& op) {
    switch (DepthPairOf(op)) {
        case kPair24To24: return PairKind::Full24To24;
        case kPair8To24: return PairKind::Index8To24;
        case kPair8To8: return PairKind::Index8To8;
        default: return PairKind::Other;
    }
}

// An explicit request to copy indices wins over every other option. Otherwise a raw index is right
// only when both palettes agree and nothing would alter its colour. CGenericSpan::IndexToIndex
// applies the same condition.
bool CopiesIndices(const CRasterTransformOp& op) {
    return op.m_bCopyIndices ||
           (!op.m_bInvert && op.m_bRopCopy && op.m_bSamePalette && !op.m_bToneTable);
}

// With no inversion and a copying raster operation, the old destination does not enter the result,
// so callers may overwrite it with block fills and moves.
bool IsPlainCopy(const CRasterTransformOp& op) {
    return !op.m_bInvert && op.m_bRopCopy;
}

// Copies `count` pixels whose source pixels start at `source` and lie `step` pixels apart.
bool CopyAlongRow(const CRasterTransformOp& op, PairKind kind, const BYTE* sourceRow, int sx,
                  int step, BYTE* destination, int count) {
    switch (kind) {
        case PairKind::Full24To24: {
            const BYTE* source = sourceRow + 3 * static_cast<ptrdiff_t>(sx);
            // Only a forward run has its bytes in destination order, so a reversed run goes pixel
            // by pixel even when it is a plain copy.
            if (IsPlainCopy(op) && step == 1) {
                std::memmove(destination, source, 3 * static_cast<size_t>(count));
                return true;
            }
            // The raster operation and inversion arrive as types whose values become template
            // arguments of CombinePixel. The choice is thus made outside the loop and the pixels
            // carry no test for it.
            return WithSpanRop(op, [&](auto rop, auto invert) {
                // The destination always advances while the source follows the sign of step. With
                // sx = 9, step = -1 and count = 4 the source columns read are 9, 8, 7 and 6.
                for (int i = 0; i < count; ++i, source += 3 * step, destination += 3)
                    CombinePixel<decltype(rop)::value, decltype(invert)::value>(destination,
                                                                                source);
                return true;
            });
        }
        case PairKind::Index8To24: {
            const BYTE* source = sourceRow + sx;
            return WithSpanRop(op, [&](auto rop, auto invert) {
                for (int i = 0; i < count; ++i, source += step, destination += 3)
                    CombinePixel<decltype(rop)::value, decltype(invert)::value>(
                        destination, op.m_srcColorBytes[*source]);
                return true;
            });
        }
        // Indices are moved as they are, with no regard to palette, inversion or raster operation.
        // Callers must therefore have checked CopiesIndices first.
        case PairKind::Index8To8: {
            const BYTE* source = sourceRow + sx;
            if (step == 1) {
                std::memmove(destination, source, static_cast<size_t>(count));
            } else {
                for (int i = 0; i < count; ++i, source += step) destination[i] = *source;
            }
            return true;
        }
        case PairKind::Other: break;
    }
    // Reached only for PairKind::Other, which both callers divert beforehand; no error is reported
    // here.
    return false;
}

// The three ways of stepping from one source row to the next in a column copy.
struct RowTableStepper {
    const CRasterTransformOp& op;
    BYTE** table;
    int height;
    bool bottomUp;
    BYTE* Row(int r) const {
        // Callers number rows from the top, while a bottom-up bitmap's table is read from its
        // other end: with height 10, row 2 is entry 7.
        BYTE* row = table[bottomUp ? height - 1 - r : r];
        // A null table entry is not yet a failure: the operation is asked for the row under its
        // unmirrored number, and only a null from there makes CopyColumn stop.
        return row ? row : op.GetSrcRow(r);
    }
};

// Asks the operation for each row separately, for sources that offer neither a row table nor a
// pixel buffer.
struct RowStepper {
    const CRasterTransformOp& op;
    BYTE* Row(int r) const { return op.GetSrcRow(r); }
};

struct BufferStepper {
    BYTE* first;
    int firstRow;
    ptrdiff_t stride;  // from one source row to the next below it
    // Derives each row from the first one by pointer arithmetic, so it never returns null and
    // needs evenly spaced rows. With firstRow = 5 and a stride of -100, row 7 lies 200 bytes
    // before first.
    BYTE* Row(int r) const { return first + (r - firstRow) * stride; }
};

// Walks down or up one source column while writing one destination row from left to right. The
// stepper decides how a row address is found, and direction, 1 or -1, which row follows. When a
// row is missing the span fails, but the pixels already written stay.
template <class Stepper>
bool CopyColumn(const CRasterTransformOp& op, const Stepper& rows, int sx, int sy, int direction,
                int x1, int y, int count) {
    BYTE* destinationRow = op.GetDstRow(y);
    if (!destinationRow) return MissingRow();
    const PairKind kind = KindOf(op);
    // One byte per destination pixel for indices and three for the 24-bit kinds. PairKind::Other
    // would also get three, but it leaves through the end of the switch without writing.
    const int bytes = kind == PairKind::Index8To8 ? 1 : 3;
    BYTE* destination = destinationRow + bytes * static_cast<ptrdiff_t>(x1);
    int r = sy;
    switch (kind) {
        case PairKind::Full24To24:
            return WithSpanRop(op, [&](auto rop, auto invert) {
                for (int i = 0; i < count; ++i, r += direction, destination += 3) {
                    const BYTE* row = rows.Row(r);
                    if (!row) return MissingRow();
                    CombinePixel<decltype(rop)::value, decltype(invert)::value>(
                        destination, row + 3 * static_cast<ptrdiff_t>(sx));
                }
                return true;
            });
        case PairKind::Index8To24: {
            return WithSpanRop(op, [&](auto rop, auto invert) {
                for (int i = 0; i < count; ++i, r += direction, destination += 3) {
                    const BYTE* row = rows.Row(r);
                    if (!row) return MissingRow();
                    CombinePixel<decltype(rop)::value, decltype(invert)::value>(
                        destination, op.m_srcColorBytes[row[sx]]);
                }
                return true;
            });
        }
        case PairKind::Index8To8:
            // As in CopyAlongRow, the raw index is stored, so the public column methods test
            // CopiesIndices before they come here.
            for (int i = 0; i < count; ++i, r += direction) {
                const BYTE* row = rows.Row(r);
                if (!row) return MissingRow();
                destination[i] = row[sx];
            }
            return true;
        case PairKind::Other: break;
    }
    return false;
}

bool CopyColumnByBuffer(const CRasterTransformOp& op, int sx, int sy, int direction, int x1, int y,
                        int count) {
    const CBitmapS& source = *op.m_pSrcBitmap;
    // The sign turns "next row below" into a memory direction: in a bottom-up bitmap the row below
    // lies at a lower address.
    const ptrdiff_t stride =
        (source.IsBottomUp() ? -1 : 1) * static_cast<ptrdiff_t>(source.GetRowBytes());
    // This single lookup and null test cover the whole column, because BufferStepper computes the
    // other rows from this address.
    BYTE* first = op.GetSrcRow(sy);
    if (!first) return MissingRow();
    return CopyColumn(op, BufferStepper{first, sy, stride}, sx, sy, direction, x1, y, count);
}

bool CopyColumnByRowTable(const CRasterTransformOp& op, int sx, int sy, int direction, int x1,
                          int y, int count) {
    const CBitmapS& source = *op.m_pSrcBitmap;
    const RowTableStepper rows{op, source.GetRowTable(), source.GetHeight(), source.IsBottomUp()};
    return CopyColumn(op, rows, sx, sy, direction, x1, y, count);
}

// Clears the run's bits of a 1-bit destination row unless the span only adds set pixels.
void PrepareMonoRun(const CRasterTransformOp& op, BYTE* row, int x1, int count) {
    // ClearRowBits takes an inclusive last column, hence the -1: x1 = 5 and count = 20 clear
    // columns 5 to 24.
    if (!op.m_bOverlayMono) ClearRowBits(row, x1, x1 + count - 1);
}

void SetMonoBit(BYTE* row, int x) {
    // The leftmost pixel is the highest bit of its byte. For x = 10 this sets mask 0x20 in byte 1
    // and leaves the neighbouring pixels alone.
    row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
}

// Fills the run with the background value, then the foreground value wherever a source bit is
// set, reading whole source bytes and skipping zero bytes at once.
template <class Put>
void ExpandBits(const BYTE* sourceRow, int sx, int count, Put&& putForeground) {
    // Only set bits are visited here, so the caller must have painted the background over the run
    // already. For sx = 5 and count = 20, last is 24: the loop takes bits 5 to 7 of byte 0, all of
    // bytes 1 and 2, and bit 0 of byte 3.
    const int last = sx + count - 1;
    const int firstByte = sx >> 3;
    const int lastByte = last >> 3;
    for (int b = firstByte; b <= lastByte; ++b) {
        const BYTE bits = sourceRow[b];
        if (bits == 0) continue;
        const int from = b == firstByte ? (sx & 7) : 0;
        const int to = b == lastByte ? (last & 7) : 7;
        for (int bit = from; bit <= to; ++bit) {
            // The callback gets an offset from the start of the run, not a source column. In the
            // example above, byte 3 bit 0 gives 24 - 5 = 19, the run's last pixel.
            if (bits & (0x80 >> bit)) putForeground(b * 8 + bit - sx);
        }
    }
}

// Whether the forward row copy renders the pair itself under the span's options; every other
// span goes back to the renderer.
bool RowForwardHandles(const CRasterTransformOp& op, int count) {
    // The routines for 24 to 8, 24 to 1, 8 to 1 and the 1-bit sources ignore the raster operation
    // and inversion, so they may run only when both are plain.
    const bool plain = IsPlainCopy(op);
    switch (DepthPairOf(op)) {
        case kPair24To24:
        case kPair8To24: return true;
        case kPair8To8: return CopiesIndices(op);
        case kPair24To8: return plain && !op.m_bOverlayMono;
        case kPair24To1:
        // When m_bMonoThreshold is set, the generic copier asks the row converter for each bit.
        // The routines here compare with m_nMonoThreshold alone, so such spans are left to the
        // renderer.
        case kPair8To1: return plain && !op.m_bMonoThreshold;
        // The expansion uses two fixed indices for the whole run, which cannot express diffusion.
        // A run of 16 pixels still goes to the renderer; one of 17 is expanded here.
        case kPair1To8: return plain && !op.m_bDiffuseError && count > kLeastExpandedCount;
        case kPair1To24: return plain && count > kLeastExpandedCount;
        default: return false;
    }
}

// 24 to 8 bits: the diffused index, 0 where the diffusion left an error, or the nearest one.
void ReduceRowToIndices(CRasterTransformOp& op, const BYTE* sourceRow, int sx, BYTE* destinationRow,
                        int x1, int count) {
    const BYTE* source = sourceRow + 3 * static_cast<ptrdiff_t>(sx);
    BYTE* destination = destinationRow + x1;
    for (int i = 0; i < count; ++i, source += 3) {
        if (op.m_bDiffuseError) {
            // The diffuser is given the destination column, x1 + i, not the offset in the run.
            const int index = op.m_pErrorDiffuser->DiffuseToPaletteIndex(
                x1 + i, ColorOfPixel(source), op.m_dDiffuseRatio);
            // A pending error does not stop the loop: the remaining pixels are still visited, and
            // the caller returns true, as CGenericSpan::FullToIndex does.
            destination[i] = IsErrorPending() ? 0 : static_cast<BYTE>(index);
        } else {
            // Pixels are stored blue, green, red, so the bytes are passed in reverse to give red
            // first.
            destination[i] = static_cast<BYTE>(
                op.m_pDstPalette->GetNearestIndex(source[2], source[1], source[0]));
        }
    }
}

// 24 to 1 bit: a pixel darker than the raster's threshold is set.
void BinariseFullRow(const CRasterTransformOp& op, const BYTE* sourceRow, int sx,
                     BYTE* destinationRow, int x1, int count) {
    PrepareMonoRun(op, destinationRow, x1, count);
    const BYTE* source = sourceRow + 3 * static_cast<ptrdiff_t>(sx);
    for (int i = 0; i < count; ++i, source += 3) {
        if (RgbToGray(source[2], source[1], source[0]) < op.m_nMonoThreshold)
            SetMonoBit(destinationRow, x1 + i);
    }
}

// 8 to 1 bit through the table of the source indices; false when it cannot be built, the run's
// bits then staying as they were prepared.
bool BinariseIndexRow(CRasterTransformOp& op, const BYTE* sourceRow, int sx, BYTE* destinationRow,
                      int x1, int count) {
    PrepareMonoRun(op, destinationRow, x1, count);
    if (!op.BuildIndexToMono()) return false;
    const BYTE* source = sourceRow + sx;
    for (int i = 0; i < count; ++i) {
        // The table already holds the threshold decision for each index, so no grey level is
        // computed per pixel.
        if (op.m_pIndexToMono[source[i]] == 1) SetMonoBit(destinationRow, x1 + i);
    }
    return true;
}

// 1 to 8 bits: the nearest indices of the source raster's two colours, found once a transform.
void ExpandBitsToIndices(CRasterTransformOp& op, const BYTE* sourceRow, int sx,
                         BYTE* destinationRow, int x1, int count) {
    // These cached indices are kept apart from the pair in CGenericSpan::MonoToIndex, which is
    // found from colours that may be inverted. Here the colours are used as they are, since
    // RowForwardHandles admits only uninverted spans.
    if (!op.m_bRowMonoIndexReady) {
        const auto nearest = [&](COLORREF c) {
            return static_cast<BYTE>(
                op.m_pDstPalette->GetNearestIndex(RedOf(c), GreenOf(c), BlueOf(c)));
        };
        op.m_nRowMonoBackIndex = nearest(op.m_crSrcBackground);
        op.m_nRowMonoForeIndex = nearest(op.m_crSrcForeground);
        op.m_bRowMonoIndexReady = true;
    }
    BYTE* destination = destinationRow + x1;
    // The background must be laid down first, because ExpandBits writes nothing for clear bits.
    std::memset(destination, op.m_nRowMonoBackIndex, static_cast<size_t>(count));
    const BYTE fore = op.m_nRowMonoForeIndex;
    ExpandBits(sourceRow, sx, count, [&](int i) { destination[i] = fore; });
}

// 1 to 24 bits: the source raster's two colours; a grey background is one byte fill.
void ExpandBitsToColors(const CRasterTransformOp& op, const BYTE* sourceRow, int sx,
                        BYTE* destinationRow, int x1, int count) {
    BYTE* destination = destinationRow + 3 * static_cast<ptrdiff_t>(x1);
    BYTE background[3];
    PutColor(background, op.m_crSrcBackground);
    // memset can repeat only one byte value, so it serves only when the three channels are equal;
    // other backgrounds are copied pixel by pixel.
    if (background[0] == background[1] && background[1] == background[2]) {
        std::memset(destination, background[0], 3 * static_cast<size_t>(count));
    } else {
        for (int i = 0; i < count; ++i) std::memcpy(destination + 3 * i, background, 3);
    }
    BYTE foreground[3];
    PutColor(foreground, op.m_crSrcForeground);
    ExpandBits(sourceRow, sx, count,
               [&](int i) { std::memcpy(destination + 3 * i, foreground, 3); });
}

}  // namespace

bool CRasterTransformOp::CopySpanRowForward(TRANSFORM_SPAN_RESULT* result, int sx, int sy, int x1,
                                            int y, int x2, int y2, int count) {
    // The options are settled before a row is fetched or a pixel written, so the renderer receives
    // an untouched span. The routines below rely on this test and do not repeat it.
    if (!RowForwardHandles(*this, count)) return RenderSpanChecked(result, x1, y, x2, y2, false);
    BYTE* sourceRow = GetSrcRow(sy);
    BYTE* destinationRow = GetDstRow(y);
    if (!sourceRow || !destinationRow) return MissingRow();
    const PairKind kind = KindOf(*this);
    // Kinds with a shared loop leave here; the switch below handles the pairs that KindOf reports
    // as Other.
    if (kind != PairKind::Other) {
        const int bytes = m_nDstBits / 8;
        return CopyAlongRow(*this, kind, sourceRow, sx, 1,
                            destinationRow + bytes * static_cast<ptrdiff_t>(x1), count);
    }
    switch (DepthPairOf(*this)) {
        case kPair24To8:
            ReduceRowToIndices(*this, sourceRow, sx, destinationRow, x1, count);
            return true;
        case kPair24To1:
            BinariseFullRow(*this, sourceRow, sx, destinationRow, x1, count);
            return true;
        case kPair8To1: return BinariseIndexRow(*this, sourceRow, sx, destinationRow, x1, count);
        case kPair1To8:
            ExpandBitsToIndices(*this, sourceRow, sx, destinationRow, x1, count);
            return true;
        case kPair1To24:
            ExpandBitsToColors(*this, sourceRow, sx, destinationRow, x1, count);
            return true;
        default: break;
    }
    return RenderSpanChecked(result, x1, y, x2, y2, false);
}

bool CRasterTransformOp::CopySpanRowReversed(TRANSFORM_SPAN_RESULT* result, int sx, int sy, int x1,
                                             int y, int x2, int y2, int count) {
    const PairKind kind = KindOf(*this);
    // Only the three shared kinds can be read backwards, and 8 to 8 only if raw indices will do.
    // Other reversed spans are rendered.
    if (kind == PairKind::Other || (kind == PairKind::Index8To8 && !CopiesIndices(*this)))
        return RenderSpanChecked(result, x1, y, x2, y2, false);
    BYTE* sourceRow = GetSrcRow(sy);
    BYTE* destinationRow = GetDstRow(y);
    if (!sourceRow || !destinationRow) return MissingRow();
    const int bytes = m_nDstBits / 8;
    // sx is the source column of the first destination pixel, so reading runs toward lower columns
    // while writing runs toward higher ones.
    return CopyAlongRow(*this, kind, sourceRow, sx, -1,
                        destinationRow + bytes * static_cast<ptrdiff_t>(x1), count);
}

bool CRasterTransformOp::CopySpanColumnForward(TRANSFORM_SPAN_RESULT* result, int sx, int sy,
                                               int x1, int y, int x2, int y2, int count) {
    const PairKind kind = KindOf(*this);
    if (kind == PairKind::Other || (kind == PairKind::Index8To8 && !CopiesIndices(*this)))
        return RenderSpanChecked(result, x1, y, x2, y2, false);
    // The order matters: a row table is preferred, and the buffer path is taken only once
    // GetPixels has proved non-null. Without either, rows are requested one at a time.
    if (m_pSrcBitmap->GetRowTable()) return CopySpanColumnForwardByRowTable(sx, sy, x1, y, count);
    if (!m_pSrcBitmap->GetPixels()) return CopySpanColumnForwardByRow(sx, sy, x1, y, count);
    return CopySpanColumnForwardByBuffer(sx, sy, x1, y, count);
}

bool CRasterTransformOp::CopySpanColumnReversed(TRANSFORM_SPAN_RESULT* result, int sx, int sy,
                                                int x1, int y, int x2, int y2, int count) {
    const PairKind kind = KindOf(*this);
    if (kind == PairKind::Other || (kind == PairKind::Index8To8 && !CopiesIndices(*this)))
        return RenderSpanChecked(result, x1, y, x2, y2, false);
    // The same choice of row access as in the forward copy; only the direction handed to
    // CopyColumn differs, so sy is the lowest row read and the walk goes up.
    if (m_pSrcBitmap->GetRowTable()) return CopySpanColumnReversedByRowTable(sx, sy, x1, y, count);
    if (!m_pSrcBitmap->GetPixels()) return CopySpanColumnReversedByRow(sx, sy, x1, y, count);
    return CopySpanColumnReversedByBuffer(sx, sy, x1, y, count);
}

bool CRasterTransformOp::CopySpanColumnForwardByRowTable(int sx, int sy, int x1, int y, int count) {
    return CopyColumnByRowTable(*this, sx, sy, 1, x1, y, count);
}

bool CRasterTransformOp::CopySpanColumnForwardByRow(int sx, int sy, int x1, int y, int count) {
    return CopyColumn(*this, RowStepper{*this}, sx, sy, 1, x1, y, count);
}

bool CRasterTransformOp::CopySpanColumnForwardByBuffer(int sx, int sy, int x1, int y, int count) {
    return CopyColumnByBuffer(*this, sx, sy, 1, x1, y, count);
}

bool CRasterTransformOp::CopySpanColumnReversedByRowTable(int sx, int sy, int x1, int y,
                                                          int count) {
    return CopyColumnByRowTable(*this, sx, sy, -1, x1, y, count);
}

bool CRasterTransformOp::CopySpanColumnReversedByRow(int sx, int sy, int x1, int y, int count) {
    return CopyColumn(*this, RowStepper{*this}, sx, sy, -1, x1, y, count);
}

bool CRasterTransformOp::CopySpanColumnReversedByBuffer(int sx, int sy, int x1, int y, int count) {
    return CopyColumnByBuffer(*this, sx, sy, -1, x1, y, count);
}

bool CRasterTransformOp::BuildIndexToMono() {
    // Built once and then kept, so the table reflects the threshold and source colours in force at
    // the first call.
    if (m_pIndexToMono) return true;
    if (!BuildSrcGrayTable()) return false;
    CNewMemoryBlock<BYTE> block(Release::Always);
    if (!block.Alloc(256)) return false;
    // The comparison is strict: with a threshold of 128, grey 127 gives 1 and grey 128 gives 0,
    // matching BinariseFullRow.
    for (int i = 0; i < 256; ++i) block[i] = m_pSrcGrayTable[i] < m_nMonoThreshold ? 1 : 0;
    // The member is set only after the table is filled, so a failed attempt leaves it null and a
    // later call tries again.
    m_pIndexToMono = block.Detach();
    return true;
}

}  // namespace qmtrace
