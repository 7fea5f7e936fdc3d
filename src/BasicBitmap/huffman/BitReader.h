// The one reader of coded bit streams. Every decoder of the codecs reads through it, so that no
// decoder can read past the bytes it was given: bits beyond the end read as 0 (or as 1 where the
// code's fill bits are ones), and consuming them marks the reader as overrun.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/ByteOrder.h"
#include "platform/Types.h"

namespace qmtrace {

class CBitReader {
public:
    CBitReader() = default;

    // Reads `size` bytes from `data`, starting `bitOffset` bits in. Bits are taken most
    // significant first within each byte; with `tailOnes` the bits beyond the end read as 1, as
    // the fill bits after a row's code do, so that they decode as no new symbol.
    CBitReader(const BYTE* data, size_t size, uint64_t bitOffset = 0, bool tailOnes = false)
        : m_data(data), m_size(size), m_tail(tailOnes ? 0xFF : 0x00) {
        Seek(bitOffset);
    }

    // The next `count` (0 ... 32) bits, without consuming them.
    uint32_t Peek(int count) {
        if (m_bitsInWindow < count) Refill();
        return count == 0 ? 0 : static_cast<uint32_t>(m_window >> (64 - count));
    }

    // Consumes `count` (0 ... 32) bits. False, and the reader marked overrun, when they pass the
    // end of the data.
    bool Skip(int count) {
        if (m_bitsInWindow < count) Refill();
        m_window <<= count;
        m_bitsInWindow -= count;
        m_consumed += static_cast<uint64_t>(count);
        if (m_consumed > BitSize()) m_overrun = true;
        return !m_overrun;
    }

    // Reads and consumes `count` (0 ... 32) bits; check `IsOverrun` afterwards.
    uint32_t Read(int count) {
        const uint32_t value = Peek(count);
        Skip(count);
        return value;
    }

    // `count` (0 ... 32) bits that start `ahead` bits after the reading position, 0 beyond the end.
    // For the rare long codes; it does not move the reader.
    uint32_t PeekAhead(uint64_t ahead, int count) const;

    // Moves the reading position to `bitOffset` bits from the start.
    void Seek(uint64_t bitOffset) {
        m_consumed = bitOffset;
        m_overrun = bitOffset > BitSize();
        m_next = bitOffset / 8 < m_size ? bitOffset / 8 : m_size;
        m_window = 0;
        m_bitsInWindow = 0;
        const int within = static_cast<int>(bitOffset % 8);
        Refill();
        m_window <<= within;
        m_bitsInWindow -= within;
    }

    // Whether every bit from the reading position to the end of the data is a one, as the fill
    // after a row's code is: code left over means the row was not read as it was coded.
    bool RestIsOnes() const {
        if (m_overrun) return false;
        size_t at = static_cast<size_t>(m_consumed / 8);
        if (const int within = static_cast<int>(m_consumed % 8); within != 0 && at < m_size) {
            const BYTE mask = static_cast<BYTE>(0xFF >> within);
            if ((m_data[at] & mask) != mask) return false;
            ++at;
        }
        for (; at < m_size; ++at) {
            if (m_data[at] != 0xFF) return false;
        }
        return true;
    }

    uint64_t GetBitOffset() const { return m_consumed; }
    uint64_t BitSize() const { return static_cast<uint64_t>(m_size) * 8; }
    uint64_t BitsLeft() const { return m_overrun ? 0 : BitSize() - m_consumed; }
    bool IsOverrun() const { return m_overrun; }
    const BYTE* GetData() const { return m_data; }
    size_t GetSize() const { return m_size; }

private:
    // Tops the window up to at least 57 bits, with zero bits past the end of the data.
    void Refill() {
        if (m_size - m_next >= 8) {
            const uint64_t bytes = LoadBigEndian64(m_data + m_next);
            const int take = (63 - m_bitsInWindow) / 8;
            m_window |= (bytes >> (64 - 8 * take)) << (64 - 8 * take - m_bitsInWindow);
            m_next += static_cast<size_t>(take);
            m_bitsInWindow += 8 * take;
            return;
        }
        while (m_bitsInWindow <= 56) {
            const uint64_t byte = m_next < m_size ? m_data[m_next++] : m_tail;
            m_window |= byte << (56 - m_bitsInWindow);
            m_bitsInWindow += 8;
        }
    }

    const BYTE* m_data = nullptr;
    size_t m_size = 0;
    size_t m_next = 0;        // the next byte not yet in the window
    uint64_t m_window = 0;    // unread bits, left-aligned
    int m_bitsInWindow = 0;   // bits of the window that came from the data or its tail
    uint64_t m_consumed = 0;  // bits consumed from the start
    bool m_overrun = false;
    BYTE m_tail = 0x00;  // what the bits beyond the end read as
};

}  // namespace qmtrace
