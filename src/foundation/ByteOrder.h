// Numbers at any alignment in a byte buffer: little-endian as in files, big-endian as in 1-bit
// rows and bit streams, where the first bit is a byte's highest.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qmtrace {

static_assert(std::endian::native == std::endian::little);

template <class T>
T LoadLittleEndian(const void* bytes) {
    static_assert(std::is_arithmetic_v<T>);
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <class T>
void StoreLittleEndian(void* bytes, std::type_identity_t<T> value) {
    static_assert(std::is_arithmetic_v<T>);
    std::memcpy(bytes, &value, sizeof value);
}

inline uint64_t LoadBigEndian64(const void* bytes) {
    return __builtin_bswap64(LoadLittleEndian<uint64_t>(bytes));
}

inline void StoreBigEndian64(void* bytes, uint64_t value) {
    StoreLittleEndian<uint64_t>(bytes, __builtin_bswap64(value));
}

}  // namespace qmtrace
