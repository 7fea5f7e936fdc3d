// The table decoder of the simple and standard codecs: one lookup of the next 15 bits gives up to
// three literals or runs. Every write is bounded by the row's width and every read by the row's
// coded bytes.
#pragma once

#include <cstring>

#include "BasicBitmap/codec/CodecTexts.h"
#include "BasicBitmap/codec/RowDecodeTable.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

// Appends one decoded item to a row under construction.
class CRowBuilder {
public:
    CRowBuilder(BYTE* out, int width) : m_out(out), m_width(width) {}

    bool Literal(BYTE colour) {
        if (m_count >= m_width) return false;
        m_out[m_count++] = colour;
        m_last = colour;
        return true;
    }

    // Repeats the last pixel; there must be one.
    bool Run(int length) {
        if (m_count == 0 || length > m_width - m_count) return false;
        std::memset(m_out + m_count, m_last, static_cast<size_t>(length));
        m_count += length;
        return true;
    }

    bool IsFull() const { return m_count == m_width; }
    BYTE GetLast() const { return m_last; }

private:
    BYTE* m_out;
    int m_width;
    int m_count = 0;
    BYTE m_last = 0;
};

// `toColour(item, last)` maps a literal item to its colour. Stops after the end symbol; false
// with the error recorded for damaged code.
template <class ToColour>
bool DecodeTableRow(const uint32_t* table, const CHuffmanCodeBase& coder, CBitReader& reader,
                    CRowBuilder& row, ToColour toColour) {
    auto literal = [&](uint32_t item) { return row.Literal(toColour(item, row.GetLast())); };
    for (;;) {
        const uint32_t entry = table[reader.Peek(CRowDecodeTable::kIndexBits)];
        const int bits = static_cast<int>(entry >> 24 & 15);
        const uint32_t kind = entry >> 28;
        if (!reader.Skip(bits)) return ReportError(kTextBadFormat);
        if (kind != kEscapeKind) {
            const uint8_t runs = kKindRunMask[kind];
            for (int i = 0; i < kKindItemCount[kind]; ++i) {
                const uint32_t item = entry >> (8 * i) & 0xFF;
                const bool ok = (runs >> i & 1) ? row.Run(static_cast<int>(item)) : literal(item);
                if (!ok) return ReportError(kTextBadFormat);
            }
            continue;
        }
        uint32_t symbol = 0;
        switch (entry & 0xFF) {
            case kEscapeEnd: symbol = kEndOfRow; break;
            case kEscapeLongRun: symbol = kLongRun; break;
            default:
                symbol = coder.DecodeEscapedSymbol(reader);
                if (reader.IsOverrun()) return ReportError(kTextBadFormat);
                break;
        }
        if (symbol == kEndOfRow) {
            if (!row.IsFull()) return ReportError(kTextBadFormat);
            return true;
        }
        bool ok = false;
        if (symbol < kFirstShortRun) {
            ok = literal(symbol);
        } else if (symbol < kLongRun) {
            ok = row.Run(static_cast<int>(symbol) - (kFirstShortRun - 1));
        } else if (symbol == kLongRun) {
            const int length = ReadLongRunLength(reader);
            ok = length > 0 && row.Run(length);
        }
        if (!ok) return ReportError(kTextBadFormat);
    }
}

}  // namespace qmtrace
