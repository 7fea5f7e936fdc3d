// The area-averaging reduction: every destination pixel is the mean (or the darkest) of the
// sampled box of source pixels that it covers.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/color/GrayLevels.h"
#include "BasicBitmap/color/Palette.h"
#include "BasicBitmap/color/ToneCurve.h"
#include "BasicBitmap/convert/PixelConvert.h"
#include "BasicBitmap/convert/PixelRows.h"
#include "foundation/ErrorRecord.h"
#include "foundation/MemoryBlock.h"
#include "foundation/Numeric.h"
#include "foundation/geometry/LinearMap.h"

namespace qmtrace {

namespace {

constexpr const char* kSourceDepthMessage = "対応していないビットピクセルです。";
constexpr const char* kDepthMessage = "対応していないビットカウントです。";
// With at most 16777215 samples of value 255, a channel sum reaches 4278189825, which still fits
// in the 32-bit accumulator words.
constexpr uint32_t kMaxSamples = 16777215;
// Any start above 765, the largest sum of three 8-bit channels, makes the first sample taken
// replace it.
constexpr uint32_t kDarkestStart = 10000;

enum AccumulateMode { kSum = 0, kKeyed = 1, kWindow = 2, kDarkest = 3 };

// Even positions are the high half of the byte and odd ones the low half: in 0xA3, position 0
// reads 0xA and position 1 reads 3.
inline int Nibble(const BYTE* row, int n) {
    const BYTE b = row[n >> 1];
    return (n & 1) ? (b & 0x0F) : (b >> 4);
}

// Both ends are inclusive.
inline bool InBounds(unsigned value, BYTE low, BYTE high) {
    return value >= low && value <= high;
}

// Sample decoders: the three top-aligned channels of the sample at position `pos` in the row's
// units, and for palette samples the index that the include table keys.
struct Samples4 {
    static void Get(unsigned* c, const BYTE* row, int pos, const uint32_t* lookup) {
        const uint32_t w = lookup[Nibble(row, pos)];
        c[0] = w & 0xFF;
        c[1] = (w >> 8) & 0xFF;
        c[2] = (w >> 16) & 0xFF;
    }
};
struct Samples8 {
    static void Get(unsigned* c, const BYTE* row, int pos, const uint32_t* lookup) {
        const uint32_t w = lookup[row[pos]];
        c[0] = w & 0xFF;
        c[1] = (w >> 8) & 0xFF;
        c[2] = (w >> 16) & 0xFF;
    }
};
struct Samples12 {
    static void Get(unsigned* c, const BYTE* row, int pos, const uint32_t*) {
        // Positions count half bytes, three to a pixel, so pixel 1 starts at position 3, the low
        // half of byte 1. A nibble of 15 becomes 240, and the stretch tables applied after
        // averaging expect this alignment.
        c[0] = static_cast<unsigned>(Nibble(row, pos)) << 4;
        c[1] = static_cast<unsigned>(Nibble(row, pos + 1)) << 4;
        c[2] = static_cast<unsigned>(Nibble(row, pos + 2)) << 4;
    }
};
struct Samples16 {
    static void Get(unsigned* c, const BYTE* row, int pos, const uint32_t*) {
        // The two bytes form a little-endian word split 5-6-5 from the top; 0xFFFF decodes to
        // 0xF8, 0xFC, 0xF8.
        const unsigned v = row[pos] | (row[pos + 1] << 8);
        c[0] = (v >> 8) & 0xF8;
        c[1] = (v >> 3) & 0xFC;
        c[2] = (v << 3) & 0xFF;
    }
};
struct Samples20 {
    static void Get(unsigned* c, const BYTE* row, int pos, const uint32_t*) {
        // The pattern advances five half bytes per pixel, so dividing by 5 recovers the pixel
        // index that Read20BitPixel takes. The fields are 6, 7 and 7 bits wide.
        const uint32_t u = Read20BitPixel(row, pos / 5);
        c[0] = ((u >> 14) & 0x3F) << 2;
        c[1] = ((u >> 7) & 0x7F) << 1;
        c[2] = (u & 0x7F) << 1;
    }
};
// Also serves 32-bit rows: the pattern then steps four bytes per pixel and the fourth byte is
// never read.
struct Samples24 {
    static void Get(unsigned* c, const BYTE* row, int pos, const uint32_t*) {
        c[0] = row[pos];
        c[1] = row[pos + 1];
        c[2] = row[pos + 2];
    }
};

}  // namespace

// Turns a density n into the column and row steps that ReduceCopy takes as its sampling pair. For
// n = 9 that is each third pixel on each ninth row; the minimum of 2 applies for n = 2 to 8.
void GetSamplingSteps(int* pixelStep, int* rowStep, int n) {
    // A density below 1 would never advance through the rows: it samples every pixel.
    if (n <= 1) {
        *pixelStep = 1;
        *rowStep = 1;
        return;
    }
    *pixelStep = std::max(n / 3, 2);
    *rowStep = n;
}

// Splits srcLo..srcHi into one inclusive start/end pair per destination pixel, so ranges needs two
// ints for each. Reducing 0..5 to two pixels evaluates to 3 at the first boundary, giving boxes
// 0..2 and 3..5. When enlarging, neighbouring boxes repeat a source pixel instead of becoming
// empty.
bool BuildBoxRanges(int* maxLength, int* ranges, int srcLo, int srcHi, int dstLo, int dstHi) {
    *maxLength = 0;
    if (dstLo > dstHi) return true;
    CLinearMap map;
    if (!map.Set(dstLo, srcLo - 0.5, dstHi + 1, srcHi + 1.5)) return false;
    int start = srcLo;
    for (int d = dstLo; d <= dstHi; ++d) {
        // This is the start of the next box; the current one ends just before it.
        const int m = RoundToInt(map.Evaluate(d + 1));
        int end = m - 1;
        // When enlarging, the next start can equal the current one, which would put the end before
        // the start; this keeps the box at least one pixel long.
        end = std::max(end, start);
        start = std::max(start, srcLo);
        end = std::max(end, srcLo);
        start = std::min(start, srcHi);
        end = std::min(end, srcHi);
        // Pins the last box to the source edge, so rounding cannot drop the trailing pixels.
        if (d == dstHi) end = srcHi;
        ranges[2 * (d - dstLo)] = start;
        ranges[2 * (d - dstLo) + 1] = end;
        *maxLength = std::max(*maxLength, end - start + 1);
        // Stored unclamped; the next pass clamps it into the source range after using it as the
        // lower limit of its own end.
        start = m;
    }
    return true;
}

// Precomputes, for one phase, where sampling starts in each box and how many samples it takes, so
// the row loops do no range arithmetic. Positions are kept twice: in the units of the sample
// decoders and as plain source columns, which the window test compares. The records and ranges are
// both indexed from first.
void BuildSamplePatterns(CSamplePattern* records, const int* ranges, int step, int phase, int first,
                         int last, int unitsPerPixel) {
    for (int d = first; d <= last; ++d) {
        const int start = ranges[2 * (d - first)];
        const int end = ranges[2 * (d - first) + 1];
        int column = start + phase;
        int count;
        // A phase can start beyond a narrow box. Falling back to the box's first pixel guarantees
        // a count of at least 1.
        if (column > end) {
            column = start;
            count = 1;
        } else {
            // Box 10..19 with step 3 and phase 1 samples columns 11, 14 and 17: (19 - 11) / 3 + 1
            // = 3.
            count = (end - column) / step + 1;
        }
        records[d - first] = {column * unitsPerPixel, step * unitsPerPixel, count, column, step};
    }
}

// Composes the tone curve on top of the given input tables. A midTone within 0.01 of 0.5 together
// with a blackLevel within 0.01 of 0 counts as no change: applied becomes false and the output
// tables stay unwritten. Passing a null out0 just asks whether the curve applies.
bool BuildToneTables(bool* applied, const RASTER_CONVERT_PARA* para, BYTE* out0, BYTE* out1,
                     BYTE* out2, const BYTE* in0, const BYTE* in1, const BYTE* in2) {
    const double p = para->midTone;
    const double q = para->blackLevel;
    *applied = !(std::abs(p - 0.5) < 0.01 && std::abs(q) < 0.01);
    if (!*applied || !out0) return true;
    CToneCurve curve;
    curve.Set(0, 255, 255 * q, 255, p);
    for (int i = 0; i < 256; ++i) {
        const auto at = [&](const BYTE* in) {
            // A null input table stands for the identity ramp, so the curve is then applied to the
            // index itself.
            return static_cast<BYTE>(std::clamp(RoundToInt(curve.Map(in ? in[i] : i)), 0, 255));
        };
        // The three results are computed before any is stored, so the outputs may be the same
        // arrays as the inputs. A null in0 makes all three channels use the identity ramp,
        // whatever in1 and in2 hold.
        const BYTE a = at(in0);
        const BYTE b = at(in0 ? in1 : nullptr);
        const BYTE c = at(in0 ? in2 : nullptr);
        out0[i] = a;
        out1[i] = b;
        out2[i] = c;
    }
    return true;
}

// A positive shift moves bits up and drops the overflow; a negative one moves them down. With
// shift -3, 255 becomes 31.
void ShiftRowBytes(BYTE* buffer, int shift, int length) {
    if (!buffer || shift == 0) return;
    for (int i = 0; i < length; ++i) {
        buffer[i] = shift > 0 ? static_cast<BYTE>(buffer[i] << shift)
                              : static_cast<BYTE>(buffer[i] >> -shift);
    }
}

// Working data of a single ReduceCopy call, which fills it once and hands it to AccumulateRows for
// each destination row.
struct CPixelConvert::ReduceState {
    const CImageReference* src = nullptr;
    const RASTER_CONVERT_PARA* para = nullptr;
    int srcBits = 0;
    int dstX1 = 0;
    int dstX2 = 0;
    int dstY1 = 0;
    int pixelStep = 1;
    int rowStep = 1;
    CNewMemoryBlock<int> columnRanges;
    CNewMemoryBlock<int> rowRanges;
    // One block per phase, indexed by phase, each with a record for every destination column.
    std::vector<std::unique_ptr<CNewMemoryBlock<CSamplePattern>>> patterns;
    // Four words per destination column: three channel sums and the sample count. In darkest mode
    // the first three are the smallest channel sum so far, that sample's packed channels, and
    // zero.
    CNewMemoryBlock<uint32_t> accumulators;
    // Samples actually taken per column, allocated just for background exclusion, where they
    // replace the plain count as divisor.
    CNewMemoryBlock<uint32_t> included;
    const uint32_t* lookup = nullptr;
    bool exclusion = false;
    bool darkest = false;
};

// Adds one source row to the accumulators. Samples selects the decoder and Mode the filter at
// compile time, so the inner loop carries no tests for other modes. The count in a[3] covers all
// positions of the pattern, including those the filter skips; the samples really taken go to
// m_includedCounts.
template <class Samples, int Mode>
void CPixelConvert::AccumulateSamples(uint32_t* acc, const CSamplePattern* patterns,
                                      const uint32_t* lookup, const BYTE* row, int columns) {
    for (int x = 0; x < columns; ++x) {
        const CSamplePattern& pattern = patterns[x];
        uint32_t* a = acc + 4 * x;
        const uint32_t count = a[3] + static_cast<uint32_t>(pattern.count);
        if (count > 255) m_countAbove255 = 1;
        if (count > 65535) m_countAbove65535 = 1;
        // Checked before this column is touched, so its sums and count still agree when
        // accumulation stops. The columns to the left already include this row; those to the right
        // do not, but each is later divided by its own count.
        if (count > kMaxSamples) {
            m_stop = 1;
            return;
        }
        a[3] = count;
        uint32_t taken = 0;
        int pos = pattern.firstUnits;
        int column = pattern.first;
        // The unit position and the source column advance together: the decoder needs the first,
        // the window test the second.
        for (int j = 0; j < pattern.count; ++j, pos += pattern.stepUnits, column += pattern.step) {
            if constexpr (Mode == kWindow) {
                if (column < m_windowLow || column > m_windowHigh) continue;
            }
            unsigned c[3];
            Samples::Get(c, row, pos, lookup);
            if constexpr (Mode == kKeyed) {
                if constexpr (std::is_same_v<Samples, Samples8>) {
                    // Palette samples are keyed by index through the table ReduceCopy prepares,
                    // which saves comparing channels for each sample.
                    if (!m_includeTable[row[pos]]) continue;
                } else if (InBounds(c[0], m_box[4], m_box[5]) &&
                           InBounds(c[1], m_box[2], m_box[3]) &&
                           InBounds(c[2], m_box[0], m_box[1])) {
                    continue;
                }
            }
            if constexpr (Mode == kDarkest) {
                const uint32_t sum = c[0] + c[1] + c[2];
                // The strict comparison keeps the first of several equally dark samples.
                if (sum < a[0]) {
                    a[0] = sum;
                    a[1] = c[0] | (c[1] << 8) | (c[2] << 16);
                    a[2] = 0;
                }
            } else {
                a[0] += c[0];
                a[1] += c[1];
                a[2] += c[2];
            }
            ++taken;
        }
        if (m_includedCounts) m_includedCounts[x] += taken;
    }
}

bool CPixelConvert::Accumulate8(uint32_t* acc, const CSamplePattern* patterns,
                                const uint32_t* lookup, const BYTE* row, int columns) {
    AccumulateSamples<Samples8, kSum>(acc, patterns, lookup, row, columns);
    return true;
}
bool CPixelConvert::Accumulate12(uint32_t* acc, const CSamplePattern* patterns, const BYTE* row,
                                 int columns) {
    AccumulateSamples<Samples12, kSum>(acc, patterns, nullptr, row, columns);
    return true;
}
bool CPixelConvert::Accumulate16(uint32_t* acc, const CSamplePattern* patterns, const BYTE* row,
                                 int columns) {
    AccumulateSamples<Samples16, kSum>(acc, patterns, nullptr, row, columns);
    return true;
}
bool CPixelConvert::Accumulate20(uint32_t* acc, const CSamplePattern* patterns, const BYTE* row,
                                 int columns) {
    AccumulateSamples<Samples20, kSum>(acc, patterns, nullptr, row, columns);
    return true;
}
bool CPixelConvert::Accumulate24(uint32_t* acc, const CSamplePattern* patterns, const BYTE* row,
                                 int columns) {
    // ReduceCopy sets m_darkest just for 24- and 32-bit sources without exclusion, so the keyed
    // and window variants need no such branch.
    if (m_darkest) {
        AccumulateSamples<Samples24, kDarkest>(acc, patterns, nullptr, row, columns);
    } else {
        AccumulateSamples<Samples24, kSum>(acc, patterns, nullptr, row, columns);
    }
    return true;
}
bool CPixelConvert::Accumulate8Keyed(uint32_t* acc, const CSamplePattern* patterns,
                                     const uint32_t* lookup, const BYTE* row, int columns) {
    AccumulateSamples<Samples8, kKeyed>(acc, patterns, lookup, row, columns);
    return true;
}
bool CPixelConvert::Accumulate24Keyed(uint32_t* acc, const CSamplePattern* patterns,
                                      const BYTE* row, int columns) {
    AccumulateSamples<Samples24, kKeyed>(acc, patterns, nullptr, row, columns);
    return true;
}
bool CPixelConvert::Accumulate8Window(uint32_t* acc, const CSamplePattern* patterns,
                                      const uint32_t* lookup, const BYTE* row, int columns) {
    AccumulateSamples<Samples8, kWindow>(acc, patterns, lookup, row, columns);
    return true;
}
bool CPixelConvert::Accumulate24Window(uint32_t* acc, const CSamplePattern* patterns,
                                       const BYTE* row, int columns) {
    AccumulateSamples<Samples24, kWindow>(acc, patterns, nullptr, row, columns);
    return true;
}

// Gathers all sampled source rows of the box for dstY into the accumulators, which the caller must
// have reset. A missing source row contributes nothing.
bool CPixelConvert::AccumulateRows(ReduceState& state, int dstY) {
    const int start = state.rowRanges[2 * (dstY - state.dstY1)];
    const int end = state.rowRanges[2 * (dstY - state.dstY1) + 1];
    const int columns = state.dstX2 - state.dstX1 + 1;
    uint32_t* acc = state.accumulators.GetData();
    int phase = 0;
    // The first row of the box is always visited, even when rowStep exceeds the box height.
    for (int r = start; r <= end; r += state.rowStep) {
        const BYTE* row = LocateImageRow(*state.src, r);
        SetColumnWindow(r, state.para);
        if (IsErrorPending()) return false;
        const CSamplePattern* patterns = state.patterns[phase]->GetData();
        // Each visited row uses the next phase, which staggers the samples. With step 3 over
        // columns 0..8, successive rows take 0,3,6, then 1,4,7, then 2,5,8. The phase advances
        // before the null test, so a missing row does not disturb the sequence.
        phase = (phase + 1) % state.pixelStep;
        if (!row) continue;
        // Evaluated per row, after SetColumnWindow: a non-negative m_windowLow selects the column
        // window, a negative one the colour key.
        const bool windowed = state.exclusion && m_windowLow >= 0;
        switch (state.srcBits) {
            case 4:
                AccumulateSamples<Samples4, kSum>(acc, patterns, state.lookup, row, columns);
                break;
            case 8:
                if (windowed) {
                    Accumulate8Window(acc, patterns, state.lookup, row, columns);
                } else if (state.exclusion) {
                    Accumulate8Keyed(acc, patterns, state.lookup, row, columns);
                } else {
                    Accumulate8(acc, patterns, state.lookup, row, columns);
                }
                break;
            case 12: Accumulate12(acc, patterns, row, columns); break;
            case 16: Accumulate16(acc, patterns, row, columns); break;
            case 20: Accumulate20(acc, patterns, row, columns); break;
            case 24:
            case 32:
                if (windowed) {
                    Accumulate24Window(acc, patterns, row, columns);
                } else if (state.exclusion) {
                    Accumulate24Keyed(acc, patterns, row, columns);
                } else {
                    Accumulate24(acc, patterns, row, columns);
                }
                break;
            default: return ReportError(kDepthMessage);
        }
        // Reaching the sample limit is not an error; the destination pixel row is finished from
        // what has been gathered.
        if (m_stop) return true;
    }
    return true;
}

// Validates the depths, builds the box ranges, sample patterns and lookup tables once, then for
// each destination row resets the accumulators, gathers the samples and writes the result. Source
// depths are 4, 8, 12, 16, 20, 24 and 32 bits; the destination must be 24 or 32. An empty
// destination rectangle succeeds without writing.
bool CPixelConvert::ReduceCopy(int dstX1, int dstY1, int dstX2, int dstY2,
                               const CImageReference& src, int srcX1, int srcY1, int srcX2,
                               int srcY2, const int* sampling, const RASTER_CONVERT_PARA* para) {
    ReduceState state;
    state.src = &src;
    state.para = para;
    state.srcBits = src.GetBitCount();
    state.dstX1 = dstX1;
    state.dstX2 = dstX2;
    state.dstY1 = dstY1;
    state.exclusion = para->backgroundExclusion != 0;
    // The shift is a member and would otherwise carry over from an earlier call.
    m_levelShift = 0;
    CRasterAccess source;
    source.AttachImage(src);

    // Units per pixel must match how the decoders read pos: pixels for 4 and 8 bits, half bytes
    // for 12 and 20, bytes for 16, 24 and 32.
    int units = 0;
    switch (state.srcBits) {
        case 4:
        case 8: units = 1; break;
        case 12: units = 3; break;
        case 16: units = 2; break;
        case 20: units = 5; break;
        case 24: units = 3; break;
        case 32: units = 4; break;
        default: return ReportError(kSourceDepthMessage);
    }
    // Only the 24- and 32-bit accumulator keeps the darkest sample; the others average.
    m_darkest = (para->mode & 0x200) != 0 && state.srcBits >= 24 && !state.exclusion;
    const int dstBits = GetImageReference().GetBitCount();
    if (dstBits != 24 && dstBits != 32) return ReportError(kDepthMessage);
    if (dstX1 > dstX2 || dstY1 > dstY2) return true;
    if (sampling) {
        // Steps below 1 are raised to 1: the row loop would never end with a zero step, and the
        // pattern count and phase divide by the pixel step.
        state.pixelStep = std::max(sampling[0], 1);
        state.rowStep = std::max(sampling[1], 1);
    }

    const int columns = dstX2 - dstX1 + 1;
    const int rows = dstY2 - dstY1 + 1;
    int longestColumn = 0;
    int longestRow = 0;
    // The counts are widened before multiplying, so doubling them cannot overflow an int.
    if (!state.columnRanges.Alloc(2 * int64_t{columns}) ||
        !state.rowRanges.Alloc(2 * int64_t{rows}))
        return false;
    if (!BuildBoxRanges(&longestColumn, state.columnRanges.GetData(), srcX1, srcX2, dstX1, dstX2) ||
        !BuildBoxRanges(&longestRow, state.rowRanges.GetData(), srcY1, srcY2, dstY1, dstY2)) {
        return false;
    }
    for (int phase = 0; phase < state.pixelStep; ++phase) {
        auto block = std::make_unique<CNewMemoryBlock<CSamplePattern>>();
        if (!block->Alloc(columns)) return false;
        BuildSamplePatterns(block->GetData(), state.columnRanges.GetData(), state.pixelStep, phase,
                            dstX1, dstX2, units);
        state.patterns.push_back(std::move(block));
    }

    CPaletteS palette;
    uint32_t noColors[256] = {};
    int colorCount = 0;
    const CColorEntry* colors = nullptr;
    if (state.srcBits <= 8) {
        // Without palette entries each index decodes to zero in all three channels.
        state.lookup = noColors;
        if (!GetImagePalette(src, &colorCount, &colors)) return false;
        if (colorCount > 0) {
            state.lookup = palette.MakeColorWords(colorCount, colors, 1 << state.srcBits);
            if (!state.lookup) return false;
        }
    }

    // Per-channel tables applied to the finished mean, not to single samples; null leaves the mean
    // as it is. Their widths follow the channel order of the decoders, such as 5-6-5 for 16 bits.
    const BYTE* tables[3] = {nullptr, nullptr, nullptr};
    switch (state.srcBits) {
        case 12: tables[0] = tables[1] = tables[2] = GetGrayStretchTable(4); break;
        case 16:
            tables[0] = tables[2] = GetGrayStretchTable(5);
            tables[1] = GetGrayStretchTable(6);
            break;
        case 20:
            tables[0] = GetGrayStretchTable(6);
            tables[1] = tables[2] = GetGrayStretchTable(7);
            break;
        case 24:
        case 32: {
            // Samples kept in fewer than 8 bits, whatever the row width.
            const int e = GetImageEffectiveBits(src);
            if (e < 8) {
                // These samples sit in the low bits of their bytes, so the mean must be moved up
                // before the table lookup: with 6 bits, 63 becomes 252.
                m_levelShift = 8 - e;
                GetGrayStretchTables(e, &tables[0], &tables[1], &tables[2]);
            }
            break;
        }
        default: break;
    }
    const int v = para->inputChannelBits;
    // An explicit width of 1 to 7 overrides both the shift and the tables chosen from the source;
    // -1 and 8 keep them.
    if (v != -1 && v != 8 && v >= 1 && v <= 7) {
        m_levelShift = 8 - v;
        GetGrayStretchTables(v, &tables[0], &tables[1], &tables[2]);
    }
    BYTE tone[3][256];
    bool toneApplies = false;
    // The stretch tables go in as inputs, so the tone tables already contain both steps and can
    // replace them.
    BuildToneTables(&toneApplies, para, tone[0], tone[1], tone[2], tables[0], tables[1], tables[2]);
    // The tone arrays are uninitialised unless the curve applies, so the tables may be redirected
    // to them in that case alone.
    if (toneApplies) {
        for (int k = 0; k < 3; ++k) tables[k] = tone[k];
    }

    // Starts as all excluded, so palette indexes beyond the colour count are never taken.
    int32_t include[256] = {};
    if (state.exclusion) {
        if (!state.included.Alloc(columns)) return false;
        const auto& box = para->background;
        const BYTE bounds[6] = {box.byte2Low,  box.byte2High, box.byte1Low,
                                box.byte1High, box.byte0Low,  box.byte0High};
        // The bounds are brought down to the scale of the raw samples: with a shift of 2, a bound
        // of 200 becomes 50. This needs the final m_levelShift, so it must follow the depth and
        // inputChannelBits choices above.
        for (int i = 0; i < 6; ++i) m_box[i] = static_cast<BYTE>(bounds[i] >> m_levelShift);
        for (int i = 0; i < std::min(colorCount, state.srcBits <= 8 ? 1 << state.srcBits : 0);
             ++i) {
            const uint32_t w = state.lookup[i];
            const bool background = InBounds(w & 0xFF, m_box[4], m_box[5]) &&
                                    InBounds((w >> 8) & 0xFF, m_box[2], m_box[3]) &&
                                    InBounds((w >> 16) & 0xFF, m_box[0], m_box[1]);
            include[i] = background ? 0 : 1;
        }
        // These members point at data local to this call, so each exit from here on has to clear
        // them.
        m_includeTable = include;
        m_includedCounts = state.included.GetData();
    }
    if (!state.accumulators.Alloc(4 * int64_t{columns})) {
        m_includeTable = nullptr;
        m_includedCounts = nullptr;
        return false;
    }

    const int bytesPerPixel = dstBits / 8;
    const int w = para->outputChannelBits;
    bool ok = true;
    uint32_t* acc = state.accumulators.GetData();
    for (int y = dstY1; y <= dstY2 && ok; ++y) {
        for (int x = 0; x < columns; ++x) {
            acc[4 * x] = m_darkest ? kDarkestStart : 0;
            acc[4 * x + 1] = acc[4 * x + 2] = acc[4 * x + 3] = 0;
        }
        if (m_includedCounts) std::fill_n(m_includedCounts, columns, 0u);
        // The flags and the stop mark describe one destination row; a leftover m_stop would end
        // the next row after its first source row.
        m_countAbove255 = m_countAbove65535 = m_stop = 0;
        if (!AccumulateRows(state, y)) {
            ok = false;
            break;
        }
        if (m_includedCounts) {
            // The divisor becomes the number of samples taken: with three of four excluded, the
            // sum is divided by 1, not 4. A fully excluded box has zero sums, and the minimum of 1
            // gives it a mean of 0. This has to wait until gathering is done, because a[3]
            // enforces the sample limit until then.
            for (int x = 0; x < columns; ++x) acc[4 * x + 3] = std::max(m_includedCounts[x], 1u);
        }
        // Mirrors the row within the destination rectangle: for rows 10..19, y = 10 is written to
        // 19.
        const int d = para->verticalFlip ? dstY1 + dstY2 - y : y;
        BYTE* row = LocateImageRow(GetImageReference(), d);
        if (IsErrorPending()) {
            ok = false;
            break;
        }
        if (!row) continue;
        BYTE* out = row + static_cast<int64_t>(dstX1) * bytesPerPixel;
        for (int x = 0; x < columns; ++x) {
            BYTE* p = out + static_cast<int64_t>(x) * bytesPerPixel;
            const uint32_t* a = acc + 4 * x;
            // The darkest sample is unpacked as stored, without division, shift or table.
            if (m_darkest) {
                p[0] = static_cast<BYTE>(a[1]);
                p[1] = static_cast<BYTE>(a[1] >> 8);
                p[2] = static_cast<BYTE>(a[1] >> 16);
            } else {
                const uint32_t count = a[3];
                for (int k = 0; k < 3; ++k) {
                    // Shifting before dividing keeps the fraction: a sum of 10 over 4 samples with
                    // shift 2 gives 40 / 4 = 10, while dividing first would give 8. The 64-bit
                    // operand is needed because a sum close to the 32-bit limit would overflow
                    // when shifted. A zero count, possible when no source row was available,
                    // yields 0.
                    const BYTE mean =
                        count ? static_cast<BYTE>((uint64_t{a[k]} << m_levelShift) / count) : 0;
                    p[k] = tables[k] ? tables[k][mean] : mean;
                }
            }
            if (bytesPerPixel == 4) p[3] = 255;
        }
        // Reduces the finished row to the requested output width: for w = 5 the shift is -3, so
        // 200 is stored as 25. Both -1 and 8 leave the bytes alone.
        if (w != -1 && w != 8) ShiftRowBytes(out, w - 8, columns * bytesPerPixel);
    }
    // Reached on success and on failure inside the loop, before the include table and the counts
    // go out of scope.
    m_includeTable = nullptr;
    m_includedCounts = nullptr;
    return ok;
}

}  // namespace qmtrace
