// The row encoders of the full-colour codecs. The same code runs in both passes: while counting,
// the coders only count and no raw bits are written; in the coding pass all coders write into the
// one bit buffer, from the position the row starts at.
#include <cstdint>
#include <cstdlib>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/codec/Codec256.h"
#include "BasicBitmap/codec/CodecFullColor.h"
#include "BasicBitmap/codec/CodecTexts.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

// Bytes 0, 1, 2 of two pixels agree.
inline bool SameColour(const BYTE* a, const BYTE* b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// A residual byte read as a signed value.
inline int Signed(BYTE value) {
    return static_cast<int8_t>(value);
}

// The magnitude of an escaped two-dimensional residual: r, or -r - 1 for a negative r.
inline int Magnitude2D(int r) {
    return r >= 0 ? r : -r - 1;
}

}  // namespace

void CCodecFullColor::PutRunLength(int length, BitCursor& out) {
    WriteLongRunLength(*this, length, out);
}

void CCodecFullColor::EncodeZeroRun(int length, BitCursor& out, bool oneDimensional) {
    const int t = GetCubeSize();
    const int e = GetEscapeCount();
    // A run longer than one field holds goes as several runs.
    while (length > kLongestRunField) {
        PutSymbol(t + e + 10, out);
        PutRunLength(kLongestRunField, out);
        length -= kLongestRunField;
    }
    if (length <= 2) {
        for (int i = 0; i < length; ++i) {
            if (oneDimensional) {
                EncodeTriple1D(0, 0, 0, out);
            } else {
                EncodeTriple2D(0, 0, 0, out);
            }
        }
    } else if (length <= 10) {
        PutSymbol(t + e - 1 + length, out);
    } else {
        PutSymbol(t + e + 10, out);
        PutRunLength(length, out);
    }
}

// A triple within the cube is one cube symbol; any other is an escape with the three signs and
// the magnitudes: |d| in one dimension, r or -r - 1 in two.
template <bool OneDimensional>
void CCodecFullColor::EncodeTriple(int r0, int r1, int r2, BitCursor& out) {
    const int n = m_level;
    if (std::abs(r0) <= n && std::abs(r1) <= n && std::abs(r2) <= n) {
        PutSymbol(CubeSymbol(r0, r1, r2), out);
        return;
    }
    const int signs = (r0 < 0 ? 1 : 0) | (r1 < 0 ? 2 : 0) | (r2 < 0 ? 4 : 0);
    PutSymbol(GetCubeSize() + signs, out);
    auto magnitude = [](int r) { return OneDimensional ? std::abs(r) : Magnitude2D(r); };
    m_channelCoders[0].PutSymbol(magnitude(r0), out);
    m_channelCoders[1].PutSymbol(magnitude(r1), out);
    m_channelCoders[2].PutSymbol(magnitude(r2), out);
}

void CCodecFullColor::EncodeTriple1D(int d0, int d1, int d2, BitCursor& out) {
    EncodeTriple<true>(d0, d1, d2, out);
}

void CCodecFullColor::EncodeTriple2D(int r0, int r1, int r2, BitCursor& out) {
    EncodeTriple<false>(r0, r1, r2, out);
}

void CCodecFullColor::WriteRawPixel(const BYTE* pixel, BitCursor& out) {
    const int bits = GetSampleBits();
    const int shift = GetSampleShift();
    for (int k = 0; k < 3; ++k) WriteBits(bits, static_cast<BYTE>(pixel[k] << shift), out);
}

bool CCodecFullColor::OpenRowOutput(CRowOutput& output, int64_t expectedBytes) {
    if (GetMode() != CoderMode::Coding) return true;
    if (!GetBitBuffer()) return ReportError(kTextWrongMode);
    return output.Begin(*GetBitBuffer(), expectedBytes);
}

// The rows of left differences: raw pixel 0, then per pixel a run of pixels equal to their left
// neighbour or one triple: exact differences in one dimension, residual bytes in two.
template <bool OneDimensional>
bool CCodecFullColor::EncodeDifferenceRow(const BYTE* row, int width) {
    const int p = GetSourceBytesPerPixel();
    if (p == 0) return ReportError(kTextBadBitmapFormat);
    if (width < 1) return true;
    CRowOutput output;
    if (!OpenRowOutput(output, int64_t{p} * width)) return false;
    const bool coding = GetMode() == CoderMode::Coding;
    BitCursor& out = output.cursor;
    WriteRawPixel(row, out);
    for (int x = 1; x < width;) {
        if (coding && !output.Ensure()) return false;
        const BYTE* pixel = row + static_cast<ptrdiff_t>(x) * p;
        if (SameColour(pixel, pixel - p)) {
            int end = x + 1;
            const BYTE* next = pixel + p;
            while (end < width && SameColour(next, next - p)) {
                ++end;
                next += p;
            }
            EncodeZeroRun(end - x, out, OneDimensional);
            x = end;
            continue;
        }
        if constexpr (OneDimensional) {
            EncodeTriple1D(int{pixel[0]} - int{pixel[-p]}, int{pixel[1]} - int{pixel[1 - p]},
                           int{pixel[2]} - int{pixel[2 - p]}, out);
        } else {
            EncodeTriple2D(Signed(static_cast<BYTE>(pixel[0] - pixel[-p])),
                           Signed(static_cast<BYTE>(pixel[1] - pixel[1 - p])),
                           Signed(static_cast<BYTE>(pixel[2] - pixel[2 - p])), out);
        }
        ++x;
    }
    if (coding) output.End();
    return true;
}

bool CCodecFullColor::EncodeRow1D(const BYTE* row, int width) {
    return EncodeDifferenceRow<true>(row, width);
}

bool CCodecFullColor::EncodeRow2D(const BYTE* previousRow, const BYTE* row, int width) {
    if (!previousRow) return EncodeFirstRow2D(row, width);
    return EncodeNextRow2D(previousRow, row, width);
}

bool CCodecFullColor::EncodeFirstRow2D(const BYTE* row, int width) {
    return EncodeDifferenceRow<false>(row, width);
}

bool CCodecFullColor::EncodeNextRow2D(const BYTE* previousRow, const BYTE* row, int width) {
    const int p = GetSourceBytesPerPixel();
    if (p == 0) return ReportError(kTextBadBitmapFormat);
    if (width < 1) return true;
    CRowOutput output;
    if (!OpenRowOutput(output, int64_t{p} * width)) return false;
    const bool coding = GetMode() == CoderMode::Coding;
    BitCursor& out = output.cursor;
    if (HasUpperReference(GetRowMode(previousRow), previousRow)) {
        EncodeTriple2D(Signed(static_cast<BYTE>(row[0] - previousRow[0])),
                       Signed(static_cast<BYTE>(row[1] - previousRow[1])),
                       Signed(static_cast<BYTE>(row[2] - previousRow[2])), out);
    } else {
        WriteRawPixel(row, out);
    }
    // The gradient prediction error of pixel x, per byte.
    auto residual = [&](int x, int k) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(x) * p + k;
        return static_cast<BYTE>(row[at] - row[at - p] - previousRow[at] + previousRow[at - p]);
    };
    auto isZero = [&](int x) {
        return residual(x, 0) == 0 && residual(x, 1) == 0 && residual(x, 2) == 0;
    };
    for (int x = 1; x < width;) {
        if (coding && !output.Ensure()) return false;
        if (isZero(x)) {
            int end = x + 1;
            while (end < width && isZero(end)) ++end;
            EncodeZeroRun(end - x, out, false);
            x = end;
            continue;
        }
        EncodeTriple2D(Signed(residual(x, 0)), Signed(residual(x, 1)), Signed(residual(x, 2)), out);
        ++x;
    }
    if (coding) output.End();
    return true;
}

bool CCodecFullColor::EncodeResidualCells(const BYTE* cells, int stride, int first, int last,
                                          CRowOutput* output) {
    BitCursor counting;
    BitCursor& out = output ? output->cursor : counting;
    auto isZero = [](const BYTE* cell) { return cell[0] == 0 && cell[1] == 0 && cell[2] == 0; };
    const BYTE* cell = cells;
    for (int i = first; i <= last;) {
        if (output && !output->Ensure()) return false;
        if (isZero(cell)) {
            int end = i + 1;
            const BYTE* next = cell + stride;
            while (end <= last && isZero(next)) {
                ++end;
                next += stride;
            }
            EncodeZeroRun(end - i, out, false);
            cell = next;
            i = end;
            continue;
        }
        EncodeTriple2D(Signed(cell[0]), Signed(cell[1]), Signed(cell[2]), out);
        cell += stride;
        ++i;
    }
    return true;
}

}  // namespace qmtrace
