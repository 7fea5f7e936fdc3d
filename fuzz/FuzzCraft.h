// Hostile numbers written over the size and count fields of a saved file: the edges of int and
// the values whose products with a row's bytes per pixel wrap, which random bytes seldom hit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "FuzzInput.h"

namespace qmtrace::fuzz {

inline uint32_t HostileNumber(CFuzzInput& in) {
    static constexpr uint32_t kNumbers[] = {
        0,          1,          2,          3,          7,          8,          255,
        256,        0x7FFF,     0x8000,     0xFFFF,     0x10000,    100'000'000, 268'435'456,
        536'870'911, 536'870'912, 715'827'882, 715'827'883, 1'073'741'824, 1'431'655'765,
        1'459'617'821, 0x7FFFFFFE, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    constexpr int kLast = static_cast<int>(std::size(kNumbers)) - 1;
    // Now and then a near neighbour of one of them.
    const uint32_t number = kNumbers[in.Int(0, kLast)];
    return number + static_cast<uint32_t>(in.Int(0, 3) == 0 ? in.Int(-2, 2) : 0);
}

// A little-endian field of `width` bytes at `offset`, where the file has room for it.
inline void PutField(std::vector<uint8_t>& bytes, size_t offset, int width, uint32_t value) {
    if (offset + static_cast<size_t>(width) > bytes.size()) return;
    for (int i = 0; i < width; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

struct FieldAt {
    size_t offset;
    int width;
};

// Writes hostile numbers over up to `most` of the fields.
inline void CraftFields(CFuzzInput& in, std::vector<uint8_t>& bytes,
                        const std::vector<FieldAt>& fields, int most) {
    if (fields.empty()) return;
    const int count = in.Int(1, most);
    for (int i = 0; i < count; ++i) {
        const FieldAt& field = fields[in.Int(0, static_cast<int>(fields.size()) - 1)];
        PutField(bytes, field.offset, field.width, HostileNumber(in));
    }
}

}  // namespace qmtrace::fuzz
