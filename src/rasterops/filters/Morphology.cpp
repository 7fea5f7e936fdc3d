#include "rasterops/filters/Morphology.h"

#include <cstring>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/task/Progress.h"

namespace qmtrace {

namespace {

constexpr char kTextBadByteCount[] = "ラスター膨張の計算ができません。";

// A byte with each pixel widened by one to the left and one to the right inside the byte, and the
// pixels that spill into the byte before (its last pixel) and after (its first pixel).
inline BYTE WidenInByte(BYTE value) {
    return static_cast<BYTE>(value | value << 1 | value >> 1);
}

inline BYTE SpillLeft(BYTE value) {
    return static_cast<BYTE>(value >> 7);
}

inline BYTE SpillRight(BYTE value) {
    return static_cast<BYTE>(value << 7);
}

// Calls `act(i)` for every byte of [0, count) that differs from `skip`, passing over whole words
// of it.
template <class Act>
inline void ForEachByteUnlike(const BYTE* bytes, ptrdiff_t count, BYTE skip, Act act) {
    const uint64_t skipWord = skip ? ~uint64_t{0} : 0;
    ptrdiff_t i = 0;
    while (i < count) {
        if (count - i >= 8) {
            uint64_t word;
            std::memcpy(&word, bytes + i, sizeof word);
            if (word == skipWord) {
                i += 8;
                continue;
            }
        }
        if (bytes[i] != skip) act(i);
        ++i;
    }
}

// The four steps, from `in` to `out` over the byte range; `out` changes at most one row and one
// byte outside it. Only pixels of the range act.
void Dilate3x3(BYTE* out, const BYTE* in, ptrdiff_t stride, ptrdiff_t count) {
    std::memset(out, 0, count);
    ForEachByteUnlike(in, count, 0x00, [&](ptrdiff_t i) {
        const BYTE value = in[i];
        const BYTE wide = WidenInByte(value);
        const BYTE left = SpillLeft(value);
        const BYTE right = SpillRight(value);
        for (BYTE* row : {out + i - stride, out + i, out + i + stride}) {
            row[-1] |= left;
            row[0] |= wide;
            row[1] |= right;
        }
    });
}

// The 2x2 steps work in place. A dilating byte writes only to itself and to bytes after it, so
// a walk from the last byte back meets every byte still as it was; an eroding byte writes only to
// itself and to bytes before it, so a walk from the first byte on does. Either way there is no
// second buffer to clear and copy back. Writes that would leave the byte range are dropped: only
// the range changes. The walks pass over whole words that cannot act.
void Dilate2x2(BYTE* image, ptrdiff_t stride, ptrdiff_t count) {
    ptrdiff_t i = count;
    while (i > 0) {
        if (i >= 8) {
            uint64_t word;
            std::memcpy(&word, image + i - 8, sizeof word);
            if (word == 0) {
                i -= 8;
                continue;
            }
        }
        --i;
        const BYTE value = image[i];
        if (value == 0) continue;
        const BYTE grown = static_cast<BYTE>(value | value >> 1);
        const BYTE right = SpillRight(value);
        image[i] = grown;
        if (i + 1 < count) image[i + 1] |= right;
        if (i + stride < count) image[i + stride] |= grown;
        if (i + stride + 1 < count) image[i + stride + 1] |= right;
    }
}

void Erode3x3(BYTE* out, const BYTE* in, ptrdiff_t stride, ptrdiff_t count) {
    std::memcpy(out, in, count);
    ForEachByteUnlike(in, count, 0xFF, [&](ptrdiff_t i) {
        const BYTE hole = static_cast<BYTE>(~in[i]);
        const BYTE wide = static_cast<BYTE>(~WidenInByte(hole));
        const BYTE left = static_cast<BYTE>(~SpillLeft(hole));
        const BYTE right = static_cast<BYTE>(~SpillRight(hole));
        for (BYTE* row : {out + i - stride, out + i, out + i + stride}) {
            row[-1] &= left;
            row[0] &= wide;
            row[1] &= right;
        }
    });
}

void Erode2x2(BYTE* image, ptrdiff_t stride, ptrdiff_t count) {
    ptrdiff_t i = 0;
    while (i < count) {
        if (count - i >= 8) {
            uint64_t word;
            std::memcpy(&word, image + i, sizeof word);
            if (word == ~uint64_t{0}) {
                i += 8;
                continue;
            }
        }
        const BYTE value = image[i];
        if (value != 0xFF) {
            // A clear pixel clears itself and its neighbours to the left, above and above-left.
            const BYTE hole = static_cast<BYTE>(~value);
            const BYTE grown = static_cast<BYTE>(~(hole | hole << 1));
            const BYTE left = static_cast<BYTE>(~SpillLeft(hole));
            image[i] &= grown;
            if (i >= 1) image[i - 1] &= left;
            if (i >= stride) image[i - stride] &= grown;
            if (i >= stride + 1) image[i - stride - 1] &= left;
        }
        ++i;
    }
}

using Step = void (*)(BYTE* out, const BYTE* in, ptrdiff_t stride, ptrdiff_t count);

bool RunStep(Step step, BYTE* work, BYTE* image, ptrdiff_t stride, ptrdiff_t byteCount) {
    if (byteCount < 0) return ReportError(kTextBadByteCount);
    step(work, image, stride, byteCount);
    std::memcpy(image, work, byteCount);
    return true;
}

using StepInPlace = void (*)(BYTE* image, ptrdiff_t stride, ptrdiff_t count);

bool RunStepInPlace(StepInPlace step, BYTE* image, ptrdiff_t stride, ptrdiff_t byteCount) {
    if (byteCount < 0) return ReportError(kTextBadByteCount);
    step(image, stride, byteCount);
    return true;
}

}  // namespace

bool CDilateFilter::Run(int /*unused*/, int count) {
    return Repeat(count, nullptr);
}

bool CDilateFilter::ProcessRow(bool* unchangedOut, BYTE* outBytes, const BYTE* windowBytes,
                               ptrdiff_t windowStride, int byteCount, const void* /*arg1*/,
                               int /*arg2*/) {
    const BYTE* rows[3] = {windowBytes - windowStride, windowBytes, windowBytes + windowStride};
    for (int k = 0; k < byteCount; ++k) {
        BYTE result = 0;
        for (const BYTE* row : rows) {
            result |= static_cast<BYTE>(WidenInByte(row[k]) | SpillRight(row[k - 1]) |
                                        SpillLeft(row[k + 1]));
        }
        outBytes[k] = result;
    }
    if (unchangedOut) *unchangedOut = true;
    return true;
}

BYTE CErodeFilter::DecidePass0(const NeighborPixels& pixels) {
    return pixels.centre && pixels.CountSet() == 8;
}

BYTE CDotRemoveFilter::DecidePass0(const NeighborPixels& pixels) {
    return pixels.centre && pixels.CountSet() >= kLeastNeighbors;
}

bool DilateErodeBuffer(BYTE* work, BYTE* image, ptrdiff_t stride, ptrdiff_t byteCount, int n,
                       CProgressNotify* progress) {
    if (progress && !progress->ProcessProgress(0)) return false;
    if (n == 0) return true;
    const bool dilate = n > 0;
    const int64_t size = dilate ? int64_t{n} : -int64_t{n};
    const int64_t doubleSteps = size / 2;
    for (int64_t i = 0; i < doubleSteps; ++i) {
        if (!RunStep(dilate ? Dilate3x3 : Erode3x3, work, image, stride, byteCount)) return false;
        if (progress) {
            if (progress->ProcessCheckCancel()) return false;
            if (!progress->ProcessProgress(RoundToInt(static_cast<double>(i) / doubleSteps * 100)))
                return false;
        }
    }
    if (size % 2 != 0 && !RunStepInPlace(dilate ? Dilate2x2 : Erode2x2, image, stride, byteCount)) {
        return false;
    }
    if (!progress) return true;
    if (progress->ProcessCheckCancel()) return false;
    return progress->ProcessProgress(100);
}

}  // namespace qmtrace
