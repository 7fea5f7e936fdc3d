// The tables of long codes: a direct short table for the sub-coders, and for the codes that the
// decoders' own tables do not hold, a prefix table that skips the run of leading 1 bits that the
// rare codes of a canonical code share, a list searched by halving, a list searched in order, and
// a bit search for what is longer still.
#include <algorithm>
#include <bit>
#include <cstring>

#include "BasicBitmap/huffman/ElementSort.h"
#include "BasicBitmap/huffman/HuffmanCodeBase.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

// `count` (0 ... 32) bits of a code from bit `from` on, right-aligned; 0 beyond the code.
uint32_t CodeBits(const CodeRecord& code, int from, int count) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        const int bit = from + i;
        // Bit 0 of a code is the top bit of byte 0. Bits past the end read as 0, so asking for 32
        // bits of a short code gives it left-aligned: 101 becomes 0xA0000000. For a code 1011,
        // from 1 and count 2 give 01, which is 1.
        const uint32_t b = bit < code.length ? (code.bits[bit / 8] >> (7 - bit % 8)) & 1 : 0;
        value = value << 1 | b;
    }
    return value;
}

// The top `count` (0 ... 32) bits set.
uint32_t TopMask(int count) {
    // A shift by 32 is undefined for a 32-bit value, so a full mask needs its own case. For 3,
    // 0xFFFFFFFF >> 3 is 0x1FFFFFFF and its complement 0xE0000000.
    return count <= 0 ? 0 : count >= 32 ? 0xFFFFFFFFu : ~(0xFFFFFFFFu >> count);
}

struct Selected {
    int32_t symbol = 0;
    int32_t length = 0;
};

}  // namespace

// Each code fills every index that begins with it, so one lookup resolves it. With 4 index bits,
// the code 101 gives first = 5 << 1 = 10 and span = 2, hence entries 10 and 11. The table pointers
// are set after filling, so a failed allocation leaves them null and the size 0.
bool CHuffmanCodeBase::BuildShortTable(int indexBits) {
    const int size = 1 << indexBits;
    const bool wide = m_symbolCount >= kWideShortAlphabet;
    m_shortTableNarrow = nullptr;
    m_shortTableWide = nullptr;
    m_shortTableSize = 0;
    if (wide) {
        // The wide form is one block: `size` length bytes, then `size` 16-bit symbols. The narrow
        // form packs the symbol into the low 12 bits and length - 1 into the top 4, so it needs
        // symbols below 4096.
        if (!m_shortTableWideBlock.Alloc(int64_t{3} * size, Fill::Zero)) return false;
    } else {
        if (!m_shortTableNarrowBlock.Alloc(size, Fill::Zero)) return false;
    }
    uint16_t* narrow = m_shortTableNarrowBlock.GetData();
    BYTE* lengths = m_shortTableWideBlock.GetData();
    for (int s = 0; s < m_symbolCount && m_codeRecords; ++s) {
        const CodeRecord& code = m_codeRecords[s];
        if (code.length < 1) continue;
        // A code longer than the index marks the single entry of its first `indexBits` bits as not
        // held here. Several long codes may share that entry, and they all write the same mark.
        const bool tooLong = code.length > indexBits;
        const int length = tooLong ? indexBits : code.length;
        const uint32_t first = CodeBits(code, 0, length) << (indexBits - length);
        const uint32_t span = 1u << (indexBits - length);
        for (uint32_t i = 0; i < span; ++i) {
            if (wide) {
                lengths[first + i] = tooLong ? 0xFF : static_cast<BYTE>(length);
                const uint16_t symbol = tooLong ? 0xFFFF : static_cast<uint16_t>(s);
                std::memcpy(lengths + size + 2 * (first + i), &symbol, 2);
            } else {
                narrow[first + i] =
                    tooLong ? 0xFFFF : static_cast<uint16_t>(s | (length - 1) << 12);
            }
        }
    }
    if (wide) {
        m_shortTableWide = lengths;
    } else {
        m_shortTableNarrow = narrow;
    }
    m_shortTableSize = size;
    m_shortTableShift = kFastTableBits - indexBits;
    return true;
}

// Takes the codes of at least `shortestLength` bits plus the symbols in `extraSymbols`, which may
// be null. Each goes into the prefix table if its remaining bits fit the index, otherwise into a
// list according to how many bits remain after the prefix.
bool CHuffmanCodeBase::BuildMultiLevelTables(int readerBits, int shortestLength, int prefixReach,
                                             int smallestIndexBits, int largestIndexBits,
                                             int extraCount, const uint16_t* extraSymbols) {
    m_prefixLength = 0;
    m_prefixIndexBits = 0;
    m_prefixMask = 0;
    m_prefixTable16.Free();
    m_prefixTable32.Free();
    m_longTables.reset();
    return Guarded([&] {
        auto tables = std::make_unique<CHuffmanLongTables>();
        std::vector<Selected> selection;
        for (int s = 0; s < m_symbolCount && m_codeRecords; ++s) {
            const int length = m_codeRecords[s].length;
            const bool extra = extraSymbols && std::find(extraSymbols, extraSymbols + extraCount,
                                                         s) != extraSymbols + extraCount;
            if (length >= 1 && (length >= shortestLength || extra))
                selection.push_back({s, length});
        }
        // The holder is installed even when no code qualifies; DecodeLongSymbol then finds its
        // lists empty and returns kNoLongCode.
        m_longTables = std::move(tables);
        if (selection.empty()) return true;
        std::vector<Selected> scratch(selection.size());
        ElementSort(std::span(selection), std::span(scratch),
                    [](const Selected& a, const Selected& b) { return a.length < b.length; });

        std::vector<bool> placed(selection.size(), false);
        int prefix = 0;
        if (prefixReach > 0) {
            uint32_t smallest = 0xFFFFFFFFu;
            int minLength = INT32_MAX;
            int maxLength = 0;
            for (const Selected& item : selection) {
                // With codes left-aligned, every value not below the smallest starts with at least
                // as many 1 bits. The leading ones of the smallest are therefore shared by the
                // whole selection: 11100 and 11110 share three.
                smallest = std::min(smallest, CodeBits(m_codeRecords[item.symbol], 0, 32));
                minLength = std::min(minLength, item.length);
                maxLength = std::max(maxLength, item.length);
            }
            if (minLength < 32) {
                // The prefix never covers a whole code, so that every entry has bits of its own.
                prefix = std::min(std::countl_one(smallest), minLength - 1);
                // The order of these limits matters, as a later one overrides an earlier one. With
                // reach 16, prefix 4, limits 6 and 10 and a longest code of 12 bits, the width
                // goes 12, 12, 10, 8; more bits than the longest remainder would only repeat
                // entries.
                int indexBits = prefixReach - prefix;
                indexBits = std::max(indexBits, smallestIndexBits);
                indexBits = std::min(indexBits, largestIndexBits);
                indexBits = std::min(indexBits, maxLength - prefix);
                const bool wide = m_symbolCount >= kWideAlphabet;
                const int64_t size = int64_t{1} << indexBits;
                if (!(wide ? m_prefixTable32.Alloc(size, Fill::Zero)
                           : m_prefixTable16.Alloc(size, Fill::Zero))) {
                    return false;
                }
                for (size_t i = 0; i < selection.size(); ++i) {
                    const Selected& item = selection[i];
                    const int remaining = item.length - prefix;
                    if (item.length > 32 || remaining > indexBits) continue;
                    const uint32_t bits = CodeBits(m_codeRecords[item.symbol], prefix, indexBits);
                    // Bits below the code are free, so it covers a run of indices. With prefix 3
                    // and 4 index bits, 11101 leaves 01, which gives first = 4 and span = 4:
                    // entries 4 to 7.
                    const uint32_t first = bits & ~((1u << (indexBits - remaining)) - 1);
                    const uint32_t span = 1u << (indexBits - remaining);
                    for (uint32_t k = 0; k < span; ++k) {
                        if (wide) {
                            m_prefixTable32[first + k] =
                                static_cast<uint32_t>(remaining) << 24 | item.symbol;
                        } else {
                            // Five bits of length above 11 bits of symbol; wide alphabets use
                            // 32-bit entries with the length in the top byte.
                            m_prefixTable16[first + k] =
                                static_cast<uint16_t>(remaining << 11 | item.symbol);
                        }
                    }
                    placed[i] = true;
                }
                m_prefixWide = wide;
                m_prefixIndexBits = indexBits;
                m_prefixLength = prefix;
                m_prefixAlignment = indexBits - readerBits;
                m_prefixMask = static_cast<uint32_t>(size - 1);
            }
        }

        for (size_t i = 0; i < selection.size(); ++i) {
            if (placed[i]) continue;
            const CodeRecord& code = m_codeRecords[selection[i].symbol];
            const int remaining = code.length - prefix;
            const auto symbol = static_cast<uint32_t>(selection[i].symbol);
            // List entries hold just the bits after the prefix, and the masks mark which of them
            // count. With 40 bits remaining, the first word is compared whole and the second under
            // TopMask(8), 0xFF000000.
            if (remaining <= 32) {
                m_longTables->list32.push_back({CodeBits(code, prefix, 32), TopMask(remaining),
                                                symbol, static_cast<uint32_t>(remaining)});
            } else if (remaining <= 64) {
                m_longTables->list64.push_back(
                    {CodeBits(code, prefix, 32), CodeBits(code, prefix + 32, 32),
                     TopMask(remaining - 32), symbol, static_cast<uint32_t>(remaining)});
            }
        }
        auto& list32 = m_longTables->list32;
        std::vector<LongCodeEntry32> listScratch(list32.size());
        // DecodeLongSymbol searches this list with upper_bound, which needs ascending values.
        ElementSort(
            std::span(list32), std::span(listScratch),
            [](const LongCodeEntry32& a, const LongCodeEntry32& b) { return a.value < b.value; });

        // Codes beyond both lists keep their own bits: the code records go once the tables exist.
        for (int s = 0; s < m_symbolCount; ++s) {
            const CodeRecord& code = m_codeRecords[s];
            if (code.length <= prefix + 64) continue;
            VeryLongCode item{s, code.length, {}};
            // The copy starts at bit 0 and so includes the prefix, unlike the list entries; the
            // decoder starts its comparison at m_prefixLength. A 100-bit code takes 13 bytes.
            item.bits.assign(code.bits, code.bits + (code.length + 7) / 8);
            m_longTables->veryLong.push_back(std::move(item));
        }
        return true;
    });
}

namespace {

bool SkipLong(CBitReader& reader, int count) {
    bool within = true;
    // Skip stands left of && so that it still runs after an earlier step has failed. A count of 70
    // is taken as 32, 32 and 6.
    for (; count > 0; count -= 32) within = reader.Skip(std::min(count, 32)) && within;
    return within;
}

}  // namespace

// The reader must already stand behind the m_prefixLength shared 1 bits. A match consumes the
// code's remaining bits and returns its symbol; without one, nothing is consumed.
uint32_t CHuffmanCodeBase::DecodeLongSymbol(CBitReader& reader) const {
    if (!m_longTables) return kNoLongCode;
    const uint32_t x = reader.Peek(32);
    const auto& list32 = m_longTables->list32;
    if (!list32.empty()) {
        // The one code that can match is the last whose value is not above the bits.
        auto after = std::upper_bound(
            list32.begin(), list32.end(), x,
            [](uint32_t bits, const LongCodeEntry32& entry) { return bits < entry.value; });
        if (after != list32.begin()) {
            const LongCodeEntry32& entry = *(after - 1);
            // The mask drops input that belongs to later codes. For a remainder 101, the input
            // 0xB1234567 under 0xE0000000 gives 0xA0000000, a match.
            if ((x & entry.mask) == entry.value) {
                reader.Skip(static_cast<int>(entry.remaining & 0xFF));
                return entry.symbol;
            }
        }
    }
    if (!m_longTables->list64.empty()) {
        const uint32_t y = reader.PeekAhead(32, 32);
        for (const LongCodeEntry64& entry : m_longTables->list64) {
            if (entry.first == x && (y & entry.secondMask) == entry.second) {
                SkipLong(reader, static_cast<int>(entry.remaining & 0xFF));
                return entry.symbol;
            }
        }
    }
    for (const VeryLongCode& code : m_longTables->veryLong) {
        const int remaining = code.length - m_prefixLength;
        // These codes have more than 64 bits left after the prefix, so the cast never meets a
        // negative number. A code that the rest of the input cannot hold is passed over before its
        // bits are compared.
        if (static_cast<uint64_t>(remaining) > reader.BitsLeft()) continue;
        if (!MatchesCodeBits(code.bits.data(), m_prefixLength, code.length, 0, reader)) continue;
        SkipLong(reader, remaining);
        return static_cast<uint32_t>(code.symbol);
    }
    return kNoLongCode;
}

}  // namespace qmtrace
