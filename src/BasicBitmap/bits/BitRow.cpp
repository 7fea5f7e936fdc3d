#include "BasicBitmap/bits/BitRow.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "BasicBitmap/bits/BitScan.h"
#include "foundation/MemoryBlock.h"

namespace qmtrace {

namespace {

template <bool kSet>
void WriteRowBits(BYTE* row, int x1, int x2) {
    const int first = x1 >> 3;
    const int last = x2 >> 3;
    const auto write = [row](int index, BYTE mask) {
        if constexpr (kSet) {
            row[index] |= mask;
        } else {
            row[index] &= static_cast<BYTE>(~mask);
        }
    };
    if (first == last) {
        write(first, kFirstByteMask[x1 & 7] & kLastByteMask[x2 & 7]);
        return;
    }
    write(first, kFirstByteMask[x1 & 7]);
    if (last - first > 1) std::memset(row + first + 1, kSet ? 0xFF : 0x00, last - first - 1);
    write(last, kLastByteMask[x2 & 7]);
}

template <bool kSet>
void WriteBitRect(int x1, int y1, int x2, int y2, int rowBytes, BYTE* bits) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    for (int y = y1; y <= y2; ++y) {
        WriteRowBits<kSet>(bits + static_cast<int64_t>(y) * rowBytes, x1, x2);
    }
}

// The source bytes of one copy; bytes outside the copied range read as 0.
class SourceBytes {
public:
    SourceBytes(const BYTE* src, int srcX1, int srcX2)
        : m_src(src), m_first(srcX1 >> 3), m_last(srcX2 >> 3) {}

    unsigned At(int64_t index) const {
        return index >= m_first && index <= m_last ? m_src[index] : 0u;
    }

    // Eight bits from source bit `bit` on; `bit` may lie before the range.
    unsigned EightFrom(int64_t bit) const {
        const int64_t index = bit >> 3;  // rounds down also for a negative bit
        const int shift = static_cast<int>(bit & 7);
        return ((At(index) << 8 | At(index + 1)) << shift >> 8) & 0xFF;
    }

    // Whether bytes index .. index + 8 all lie in the range.
    bool HasNine(int64_t index) const { return index >= m_first && index + 8 <= m_last; }
    const BYTE* Pointer(int64_t index) const { return m_src + index; }

private:
    const BYTE* m_src;
    int64_t m_first;
    int64_t m_last;
};

}  // namespace

void SetRowBits(BYTE* row, int x1, int x2) {
    WriteRowBits<true>(row, x1, x2);
}

void ClearRowBits(BYTE* row, int x1, int x2) {
    WriteRowBits<false>(row, x1, x2);
}

void SetBitRect(int x1, int y1, int x2, int y2, int rowBytes, BYTE* bits) {
    WriteBitRect<true>(x1, y1, x2, y2, rowBytes, bits);
}

void ClearBitRect(int x1, int y1, int x2, int y2, int rowBytes, BYTE* bits) {
    WriteBitRect<false>(x1, y1, x2, y2, rowBytes, bits);
}

void CopyBits(int dstX, BYTE* dst, int srcX1, int srcX2, const BYTE* src, bool invert) {
    if (srcX2 < srcX1) return;
    const int64_t dstEnd = static_cast<int64_t>(dstX) + srcX2 - srcX1;
    const int64_t firstByte = dstX >> 3;
    const int64_t lastByte = dstEnd >> 3;
    const SourceBytes source(src, srcX1, srcX2);
    const BYTE flip = invert ? 0xFF : 0x00;
    // Destination byte d holds the source bits from d * 8 - dstX + srcX1 on.
    const int64_t offset = static_cast<int64_t>(srcX1) - dstX;
    const auto sourceBitOf = [offset](int64_t byte) { return byte * 8 + offset; };

    const auto writeEdge = [&](int64_t byte) {
        BYTE mask = 0xFF;
        if (byte == firstByte) mask &= kFirstByteMask[dstX & 7];
        if (byte == lastByte) mask &= kLastByteMask[dstEnd & 7];
        const BYTE value = static_cast<BYTE>(source.EightFrom(sourceBitOf(byte)) ^ flip);
        dst[byte] = static_cast<BYTE>((dst[byte] & ~mask) | (value & mask));
    };

    writeEdge(firstByte);
    if (lastByte == firstByte) return;
    int64_t byte = firstByte + 1;
    const int shift = static_cast<int>(offset & 7);
    if (shift == 0 && !invert) {
        // Source and destination bytes line up: the middle bytes are a plain copy, and all of
        // them lie inside the source range.
        const int64_t middle = lastByte - byte;
        if (middle > 0) std::memmove(dst + byte, source.Pointer(sourceBitOf(byte) >> 3), middle);
        writeEdge(lastByte);
        return;
    }
    // Whole words in the middle: nine source bytes make eight destination bytes.
    for (; byte + 8 <= lastByte; byte += 8) {
        const int64_t sourceByte = sourceBitOf(byte) >> 3;
        if (!source.HasNine(sourceByte)) break;
        const BYTE* from = source.Pointer(sourceByte);
        uint64_t word = LoadBigEndian64(from) << shift;
        if (shift != 0) word |= from[8] >> (8 - shift);
        StoreBigEndian64(dst + byte, invert ? ~word : word);
    }
    for (; byte < lastByte; ++byte) {
        dst[byte] = static_cast<BYTE>(source.EightFrom(sourceBitOf(byte)) ^ flip);
    }
    writeEdge(lastByte);
}

bool CopyBitsScaled(int dstX1, int dstX2, BYTE* dst, int srcX1, int srcX2, const BYTE* src,
                    bool invert, RASTER_RUN* runBuffer) {
    if (dstX2 - dstX1 == srcX2 - srcX1) {
        CopyBits(dstX1, dst, srcX1, srcX2, src, invert);
        return true;
    }
    const double scale = static_cast<double>(dstX2 - dstX1 + 1) / (srcX2 - srcX1 + 1);
    CNewMemoryBlock<RASTER_RUN> temporary;
    if (runBuffer == nullptr) {
        if (!temporary.Alloc(static_cast<int64_t>(dstX2) - dstX1 + 9)) return false;
        runBuffer = temporary.GetData();
    }
    // The bits of the edge bytes outside srcX1..srcX2 read as clear, so that no neighbour of the
    // range can land on the first or last destination column.
    const int firstBit = srcX1 & 7;
    const int64_t endBit = firstBit + static_cast<int64_t>(srcX2) - srcX1 + 1;
    int count = 0;
    if (!ExtractScaledRangeRuns(&count, runBuffer, src + (srcX1 >> 3), firstBit, endBit, scale,
                                -firstBit, false, true)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        const int64_t x1 = std::max<int64_t>(static_cast<int64_t>(runBuffer[i].x1) + dstX1, dstX1);
        const int64_t x2 = std::min<int64_t>(static_cast<int64_t>(runBuffer[i].x2) + dstX1, dstX2);
        if (x1 > x2) continue;
        if (invert) {
            ClearRowBits(dst, static_cast<int>(x1), static_cast<int>(x2));
        } else {
            SetRowBits(dst, static_cast<int>(x1), static_cast<int>(x2));
        }
    }
    return true;
}

}  // namespace qmtrace
