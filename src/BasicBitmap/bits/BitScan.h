// Finding the next set or clear bit of a 1-bit row, eight bytes at a time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/Types.h"

namespace qmtrace {

// Eight row bytes as one word, the row's first pixel in the highest bit.
inline uint64_t LoadBigEndian64(const BYTE* bytes) {
    uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

inline void StoreBigEndian64(BYTE* bytes, uint64_t word) {
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    std::memcpy(bytes, &word, sizeof word);
}

// The first column x, from <= x < end, whose bit is `set`, or `end` when there is none. Only the
// first `readableBytes` bytes are read; end <= readableBytes * 8.
inline int64_t FindNextBit(const BYTE* bytes, int64_t readableBytes, int64_t from, int64_t end,
                           bool set) {
    const uint64_t flip = set ? 0 : ~uint64_t{0};
    while (from < end) {
        const int64_t byte = from >> 3;
        const int skip = static_cast<int>(from & 7);
        if (byte + 8 <= readableBytes) {
            const uint64_t word = (LoadBigEndian64(bytes + byte) ^ flip) << skip;
            if (word != 0) return std::min(end, from + std::countl_zero(word));
            from = (byte + 8) * 8;
        } else {
            const unsigned value = static_cast<BYTE>((bytes[byte] ^ flip) << skip);
            if (value != 0) return std::min(end, from + std::countl_zero(value) - 24);
            from = (byte + 1) * 8;
        }
    }
    return end;
}

}  // namespace qmtrace
