// Reads the choices of one fuzz run from the fuzzer's bytes: numbers in a range first, the rest
// as the payload. Running out of bytes gives the smallest choice, so every input is a valid run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace qmtrace::fuzz {

class CFuzzInput {
public:
    CFuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    // A whole number in [low, high].
    int Int(int low, int high) {
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
        uint32_t raw = 0;
        for (int i = 0; i < 4 && m_used < m_size; ++i) raw = raw << 8 | m_data[m_used++];
        return static_cast<int>(low + static_cast<int64_t>(raw % span));
    }

    bool Bool() { return Int(0, 1) == 1; }

    // A number in [low, high] in steps of a thousandth of the range.
    double Real(double low, double high) { return low + (high - low) * Int(0, 1000) / 1000.0; }

    // Up to count bytes of what is left.
    std::span<const uint8_t> Bytes(size_t count) {
        const size_t taken = std::min(count, m_size - m_used);
        const std::span<const uint8_t> bytes(m_data + m_used, taken);
        m_used += taken;
        return bytes;
    }

    std::span<const uint8_t> Rest() { return Bytes(m_size - m_used); }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_used = 0;
};

}  // namespace qmtrace::fuzz
