// The entries of the multi-symbol decode tables and the building of one entry, shared by the
// row decode table of the simple and standard codecs and the context table of the
// high-compression codec.
#pragma once

#include <cstdint>

#include "BasicBitmap/codec/Codec256.h"

namespace qmtrace {

// Entry: items in bits 0-7, 8-15, 16-23, the code bits it consumes in 24-27, the kind in 28-31.
inline constexpr uint32_t kEscapeKind = 15;
enum Escape : uint32_t { kEscapeLong = 0, kEscapeLongRun = 1, kEscapeEnd = 2 };

// Which items of a kind are runs (bit i set: item i) and how many items it has.
inline constexpr int kKindItemCount[10] = {1, 2, 3, 3, 3, 3, 3, 2, 2, 1};
inline constexpr uint8_t kKindRunMask[10] = {0, 0, 0, 4, 1, 2, 5, 1, 2, 1};

inline constexpr uint32_t MakeEntry(uint32_t kind, uint32_t bits, uint32_t item0,
                                    uint32_t item1 = 0, uint32_t item2 = 0) {
    return item0 | item1 << 8 | item2 << 16 | bits << 24 | kind << 28;
}

// The entry for the `indexBits` bits `index` followed by zero bits, decoded with `coderFor(c)`,
// the coder of context c (starting at `context`; each literal becomes the context). With
// `contextRules`, runs of 1 and 2 become copies of the run's colour where they fit.
template <class CoderFor>
uint32_t BuildTableEntry(uint32_t index, int indexBits, CoderFor coderFor, int context,
                         bool contextRules) {
    const uint64_t string = uint64_t{index} << (64 - indexBits);
    auto peek = [&](int offset, int count) -> uint32_t {
        return count == 0 ? 0 : static_cast<uint32_t>((string << offset) >> (64 - count));
    };
    bool isRun[3] = {false, false, false};
    uint32_t value[3] = {0, 0, 0};
    int items = 0;
    int offset = 0;
    int firstSymbol = -1;
    int firstLength = 0;
    int colour = context;
    auto addLiteral = [&](int literal) {
        isRun[items] = false;
        value[items++] = static_cast<uint32_t>(literal);
        colour = literal;
    };

    while (items < 3) {
        const CHuffmanCodeBase& coder = coderFor(colour);
        int symbol = 0;
        int length = 0;
        if (!coder.LookUpFast(peek(offset, 16), &symbol, &length)) break;
        if (offset + length > indexBits) break;
        if (offset == 0) {
            firstSymbol = symbol;
            firstLength = length;
        }
        if (symbol < kFirstShortRun) {
            addLiteral(symbol);
            offset += length;
            continue;
        }
        if (symbol == kEndOfRow) {
            if (offset == 0)
                return MakeEntry(kEscapeKind, static_cast<uint32_t>(length), kEscapeEnd);
            break;
        }
        if (symbol > kEndOfRow) break;
        int run = symbol - (kFirstShortRun - 1);
        int used = length;
        if (symbol == kLongRun) {
            const int at = offset + length;
            if (at + 1 > indexBits) break;
            int field = 0;
            if (peek(at, 1) == 0) {
                field = 5;
                if (at + field > indexBits) break;
                run = 11 + static_cast<int>(peek(at + 1, 4));
            } else {
                if (at + 2 > indexBits) break;
                field = peek(at + 1, 1) == 0 ? 10 : 26;
                if (at + field > indexBits) break;
                run = 27 + static_cast<int>(peek(at + 2, 8));
            }
            if (run > 255) break;
            used += field;
        }
        if (contextRules && run == 1) {
            addLiteral(colour);
            offset += used;
            continue;
        }
        if (contextRules && run == 2 && items < 2) {
            addLiteral(colour);
            addLiteral(colour);
            offset += used;
            continue;
        }
        if (items > 0 && isRun[items - 1]) {
            if (value[items - 1] + run > 255) break;
            value[items - 1] += static_cast<uint32_t>(run);
            offset += used;
            continue;
        }
        isRun[items] = true;
        value[items++] = static_cast<uint32_t>(run);
        offset += used;
    }

    if (items == 0) {
        if (firstSymbol == kLongRun) {
            return MakeEntry(kEscapeKind, static_cast<uint32_t>(firstLength), kEscapeLongRun);
        }
        return MakeEntry(kEscapeKind, 0, kEscapeLong);
    }
    const uint8_t runs =
        static_cast<uint8_t>((isRun[0] ? 1 : 0) | (isRun[1] ? 2 : 0) | (isRun[2] ? 4 : 0));
    for (uint32_t kind = 0; kind < 10; ++kind) {
        if (kKindItemCount[kind] == items && kKindRunMask[kind] == runs) {
            return MakeEntry(kind, static_cast<uint32_t>(offset), value[0], value[1], value[2]);
        }
    }
    return MakeEntry(kEscapeKind, 0, kEscapeLong);
}

}  // namespace qmtrace
