#include "BasicBitmap/bits/RowRuns.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "BasicBitmap/bits/BitScan.h"
#include "foundation/MemoryBlock.h"
#include "foundation/Messages.h"
#include "foundation/Numeric.h"

namespace qmtrace {

namespace {

// Collects scanned runs, scaling their ends and merging those that touch after scaling.
class RunSink {
public:
    RunSink(RASTER_RUN* out, double scale, int xBase, bool noScale)
        : m_out(out), m_scale(scale), m_xBase(xBase), m_noScale(noScale) {}

    // Columns first..last of the scanned bytes, counted from xBase.
    void Add(int first, int last) {
        int x1 = m_xBase + first;
        int x2 = m_xBase + last;
        if (!m_noScale) {
            const double left = x1;
            const double right = x2;
            x1 = RoundToInt(left * m_scale);
            x2 = m_scale >= 1.0 ? RoundToInt((right + 1) * m_scale) - 1
                                : RoundToInt(right * m_scale);
        }
        if (m_pending && static_cast<int64_t>(x1) - m_pendingX2 <= 1) {
            m_pendingX2 = x2;
            return;
        }
        Flush();
        m_pending = true;
        m_pendingX1 = x1;
        m_pendingX2 = x2;
    }

    int Finish() {
        Flush();
        return m_count;
    }

private:
    void Flush() {
        if (!m_pending) return;
        m_out[m_count++] = {m_pendingX1, m_pendingX2, 0};
        m_pending = false;
    }

    RASTER_RUN* m_out;
    double m_scale;
    int m_xBase;
    bool m_noScale;
    int m_count = 0;
    bool m_pending = false;
    int m_pendingX1 = 0;
    int m_pendingX2 = 0;
};

// Bits of a row with the bits outside first..end - 1 reading as clear.
struct BitRange {
    const BYTE* bytes;
    int64_t first;
    int64_t end;
};

// Eight bytes from `byte` on, the first pixel highest; bytes at or past `readable` read as 0.
uint64_t LoadChunk(const BYTE* bytes, int64_t byte, int64_t readable) {
    if (byte + 8 <= readable) return LoadBigEndian64(bytes + byte);
    uint64_t word = 0;
    for (int i = 0; i < 8; ++i) {
        word <<= 8;
        if (byte + i < readable) word |= bytes[byte + i];
    }
    return word;
}

// The runs of the range, found 64 pixels at a time: a chunk without ink costs one test, and a
// run costs a count of leading zeros at each end.
void ScanRange(const BitRange& range, RunSink& sink) {
    if (range.first >= range.end) return;
    const int64_t readable = (range.end + 7) >> 3;
    bool open = false;
    int64_t runStart = 0;
    for (int64_t chunk = range.first & ~int64_t{7}; chunk < range.end; chunk += 64) {
        uint64_t word = LoadChunk(range.bytes, chunk >> 3, readable);
        if (chunk < range.first) word &= ~uint64_t{0} >> (range.first - chunk);
        if (range.end - chunk < 64) word &= ~(~uint64_t{0} >> (range.end - chunk));
        int position = 0;
        while (position < 64) {
            // Open runs look for the next clear bit, closed ones for the next set bit.
            const uint64_t rest = (open ? ~word : word) << position;
            if (rest == 0) break;
            position += std::countl_zero(rest);
            if (open) {
                sink.Add(static_cast<int>(runStart), static_cast<int>(chunk + position - 1));
            } else {
                runStart = chunk + position;
            }
            open = !open;
        }
    }
    if (open) sink.Add(static_cast<int>(runStart), static_cast<int>(range.end - 1));
}

// The OR of the K-pixel groups of source bytes with the edge bytes masked. Bytes past `srcBytes`
// count as clear.
template <int K>
void PackRowMasked(BYTE* dst, const BYTE* src, int srcBytes, BYTE firstMask, BYTE lastMask) {
    const auto byteAt = [&](int64_t i) -> unsigned {
        if (i >= srcBytes) return 0;
        unsigned value = src[i];
        if (i == 0) value &= firstMask;
        if (i == srcBytes - 1) value &= lastMask;
        return value;
    };
    const int outBytes = (srcBytes + K - 1) / K;
    for (int j = 0; j < outBytes; ++j) {
        unsigned out = 0;
        const int64_t base = static_cast<int64_t>(j) * K;
        if constexpr (K >= 8) {
            // Each group spans K / 8 source bytes.
            constexpr int kBytesPerGroup = K / 8;
            for (int group = 0; group < 8; ++group) {
                unsigned any = 0;
                for (int b = 0; b < kBytesPerGroup; ++b)
                    any |= byteAt(base + group * kBytesPerGroup + b);
                if (any) out |= 0x80u >> group;
            }
        } else {
            // Each source byte holds 8 / K groups, the highest bits first.
            constexpr int kGroupsPerByte = 8 / K;
            constexpr unsigned kGroupMask = (1u << K) - 1;
            for (int b = 0; b < K; ++b) {
                const unsigned value = byteAt(base + b);
                for (int group = 0; group < kGroupsPerByte; ++group) {
                    const unsigned field = (value >> (8 - K * (group + 1))) & kGroupMask;
                    if (field) out |= 0x80u >> (b * kGroupsPerByte + group);
                }
            }
        }
        dst[j] = static_cast<BYTE>(out);
    }
    dst[outBytes] = 0;
}

using PackFunction = void (*)(BYTE*, const BYTE*, int, BYTE, BYTE);

// The largest power of two, up to 32, below the reduction ratio.
int ReductionFactor(double ratio) {
    for (const int factor : {32, 16, 8, 4, 2}) {
        if (ratio > factor) return factor;
    }
    return 1;
}

PackFunction PackerFor(int factor) {
    switch (factor) {
        case 2: return PackRowMasked<2>;
        case 4: return PackRowMasked<4>;
        case 8: return PackRowMasked<8>;
        case 16: return PackRowMasked<16>;
        default: return PackRowMasked<32>;
    }
}

}  // namespace

int ScanRowRuns(RASTER_RUN* out, const BYTE* bytes, int byteCount, double scale, int xBase,
                bool noScale) {
    RunSink sink(out, scale, xBase, noScale);
    if (byteCount > 0) ScanRange({bytes, 0, static_cast<int64_t>(byteCount) * 8}, sink);
    return sink.Finish();
}

int ExtractRowRuns(RASTER_RUN* out, const BYTE* row, int x1, int x2, bool pixelList) {
    if (x1 < 0 || x2 < x1) return 0;
    RunSink sink(out, 1.0, 0, true);
    ScanRange({row, x1, static_cast<int64_t>(x2) + 1}, sink);
    const int runCount = sink.Finish();
    if (!pixelList) return runCount;
    // A run is read before any x field at or after its own record is written.
    int pixels = 0;
    for (int i = 0; i < runCount; ++i) {
        const int first = out[i].x1;
        const int last = out[i].x2;
        for (int x = first; x <= last; ++x) out[pixels++].x = x;
    }
    return pixels;
}

int ExtractBitmapRowRuns(RASTER_RUN* out, const BITMAP& bitmap, int y, int x1, int x2,
                         int capacity) {
    const BYTE* row =
        static_cast<const BYTE*>(bitmap.bmBits) + static_cast<int64_t>(y) * bitmap.bmWidthBytes;
    return ExtractRowRuns(out, row, x1, x2, capacity != 0);
}

bool ExtractScaledRangeRuns(int* outCount, RASTER_RUN* out, const BYTE* row, int firstBit,
                            int64_t endBit, double scale, int xOffset, bool trace, bool reduce) {
    const double ratio = 1.0 / scale;
    const int factor = reduce ? ReductionFactor(ratio) : 1;
    if (trace) {
        ShowFormattedMessage("[%f]", ratio);
        ShowFormattedMessage("%d bai", factor);
    }
    if (factor == 1) {
        RunSink sink(out, scale, xOffset, false);
        ScanRange({row, firstBit, endBit}, sink);
        *outCount = sink.Finish();
        return true;
    }
    const int rowBytes = static_cast<int>((endBit + 7) >> 3);
    CNewMemoryBlock<BYTE> reduced;
    if (!reduced.Alloc(rowBytes / factor + 64)) return false;
    const BYTE firstMask = static_cast<BYTE>(0xFF >> (firstBit & 7));
    const BYTE lastMask = static_cast<BYTE>(0xFF << ((8 - (endBit & 7)) & 7));
    PackerFor(factor)(reduced.GetData(), row, rowBytes, firstMask, lastMask);
    const int reducedBytes = (rowBytes + factor - 1) / factor;
    RunSink sink(out, factor * scale, xOffset / factor, false);
    ScanRange({reduced.GetData(), 0, static_cast<int64_t>(reducedBytes) * 8}, sink);
    *outCount = sink.Finish();
    return true;
}

bool ExtractScaledRowRuns(int* outCount, RASTER_RUN* out, const BYTE* row, int rowBytes,
                          double scale, int xOffset, bool trace, bool reduce) {
    return ExtractScaledRangeRuns(outCount, out, row, 0, static_cast<int64_t>(rowBytes) * 8, scale,
                                  xOffset, trace, reduce);
}

void PackRow2(BYTE* dst, const BYTE* src, int srcBytes) {
    PackRowMasked<2>(dst, src, srcBytes, 0xFF, 0xFF);
}

void PackRow4(BYTE* dst, const BYTE* src, int srcBytes) {
    PackRowMasked<4>(dst, src, srcBytes, 0xFF, 0xFF);
}

void PackRow8(BYTE* dst, const BYTE* src, int srcBytes) {
    PackRowMasked<8>(dst, src, srcBytes, 0xFF, 0xFF);
}

void PackRow16(BYTE* dst, const BYTE* src, int srcBytes) {
    PackRowMasked<16>(dst, src, srcBytes, 0xFF, 0xFF);
}

void PackRow32(BYTE* dst, const BYTE* src, int srcBytes) {
    PackRowMasked<32>(dst, src, srcBytes, 0xFF, 0xFF);
}

void GetGapRuns(int* outCount, RASTER_RUN* out, int runCount, const RASTER_RUN* runs, int lo,
                int hi) {
    int count = 0;
    // Columns before 0 hold no runs: a range that starts there has a gap there too.
    int64_t next = std::min(0, lo);
    for (int i = 0; i < runCount; ++i) {
        const int64_t gapEnd = static_cast<int64_t>(runs[i].x1) - 1;
        if (next <= gapEnd && gapEnd >= lo && next <= hi) {
            out[count++] = {static_cast<int>(std::max<int64_t>(next, lo)),
                            static_cast<int>(std::min<int64_t>(gapEnd, hi)), 0};
        }
        next = static_cast<int64_t>(runs[i].x2) + 1;
    }
    if (next <= hi && lo <= hi)
        out[count++] = {static_cast<int>(std::max<int64_t>(next, lo)), hi, 0};
    *outCount = count;
}

int MapRowRuns(RASTER_RUN* out, const RASTER_RUN* runs, int runCount, const int* startMap,
               const int* endMap) {
    if (runCount <= 0) return 0;
    int count = 0;
    out[count++] = {startMap[runs[0].x1], endMap[runs[0].x2], 0};
    for (int i = 1; i < runCount; ++i) {
        const int start = startMap[runs[i].x1];
        const int end = endMap[runs[i].x2];
        if (static_cast<int64_t>(start) - out[count - 1].x2 >= 2) {
            out[count++] = {start, end, 0};
        } else {
            out[count - 1].x2 = end;
        }
    }
    return count;
}

}  // namespace qmtrace
