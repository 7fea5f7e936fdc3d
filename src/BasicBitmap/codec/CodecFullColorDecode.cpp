// The row decoders of the full-colour codecs and their fast table: one lookup of the next 15 bits
// resolves up to three cube symbols or runs, or the start of an escape. Every item is checked
// against the pixels left in the row, and every read against the row's coded bytes: code that
// would run past the row is damage ("BAD"), code that ends before the row is complete is short.
#include <cstring>

#include "BasicBitmap/codec/Codec256.h"
#include "BasicBitmap/codec/CodecFullColor.h"
#include "BasicBitmap/codec/CodecTexts.h"
#include "BasicBitmap/codec/FullColorPredictor.h"
#include "foundation/ErrorRecord.h"
#include "foundation/ScopeExit.h"

namespace qmtrace {
namespace {

constexpr uint32_t kPayloadRunFlag = 1u << 31;

// The packed signed triple of an escape: magnitudes m0, m1, m2 with the sign bits of the escape.
uint32_t PackEscape1D(uint32_t m0, uint32_t m1, uint32_t m2, uint32_t signs) {
    const int d0 = (signs & 1) ? -static_cast<int>(m0) : static_cast<int>(m0);
    const int d1 = (signs & 2) ? -static_cast<int>(m1) : static_cast<int>(m1);
    const int d2 = (signs & 4) ? -static_cast<int>(m2) : static_cast<int>(m2);
    return static_cast<uint32_t>(d0 + 256 * d1 + 65536 * d2) & 0xFFFFFF;
}

// The residual bytes of an escape: a negative channel holds the one's complement of its
// magnitude.
uint32_t PackEscape2D(uint32_t m0, uint32_t m1, uint32_t m2, uint32_t signs) {
    const uint32_t e0 = ((signs & 1) ? ~m0 : m0) & 0xFF;
    const uint32_t e1 = ((signs & 2) ? ~m1 : m1) & 0xFF;
    const uint32_t e2 = ((signs & 4) ? ~m2 : m2) & 0xFF;
    return e0 | e1 << 8 | e2 << 16;
}

// Writes pixels of a one-dimensional row: a running pixel value to which each symbol adds its
// packed difference.
class CPixelSink {
public:
    CPixelSink(BYTE* at, int count, int bytesPerPixel, uint32_t value, const uint32_t* inverse)
        : m_at(at), m_left(count), m_bytes(bytesPerPixel), m_value(value), m_inverse(inverse) {}

    int Left() const { return m_left; }
    void Symbol(uint32_t symbol) {
        m_value += m_inverse[symbol];
        Store();
    }
    void Run(int length) {
        for (int i = 0; i < length; ++i) Store();
    }
    void Escape(uint32_t m0, uint32_t m1, uint32_t m2, uint32_t signs) {
        m_value += PackEscape1D(m0, m1, m2, signs);
        Store();
    }

private:
    void Store() {
        m_at[0] = static_cast<BYTE>(m_value);
        m_at[1] = static_cast<BYTE>(m_value >> 8);
        m_at[2] = static_cast<BYTE>(m_value >> 16);
        if (m_bytes == 4) m_at[3] = 0;
        m_at += m_bytes;
        --m_left;
    }

    BYTE* m_at;
    int m_left;
    int m_bytes;
    uint32_t m_value;
    const uint32_t* m_inverse;
};

// Writes residual cells, `stride` bytes apart.
class CCellSink {
public:
    CCellSink(BYTE* at, int count, int stride, const uint32_t* inverse)
        : m_at(at), m_left(count), m_stride(stride), m_inverse(inverse) {}

    int Left() const { return m_left; }
    BYTE* Position() const { return m_at; }
    void Symbol(uint32_t symbol) { Put(m_inverse[symbol]); }
    void Run(int length) {
        for (int i = 0; i < length; ++i) Put(0);
    }
    void Escape(uint32_t m0, uint32_t m1, uint32_t m2, uint32_t signs) {
        Put(PackEscape2D(m0, m1, m2, signs));
    }

private:
    void Put(uint32_t cell) {
        if (m_stride == 4) {
            std::memcpy(m_at, &cell, 4);
        } else {
            m_at[0] = static_cast<BYTE>(cell);
            m_at[1] = static_cast<BYTE>(cell >> 8);
            m_at[2] = static_cast<BYTE>(cell >> 16);
        }
        m_at += m_stride;
        --m_left;
    }

    BYTE* m_at;
    int m_left;
    int m_stride;
    const uint32_t* m_inverse;
};

struct FastItem {
    bool run = false;
    uint32_t value = 0;
};

}  // namespace

bool CCodecFullColor::ReportRowDamage(const CBitReader& reader) {
    return ReportError(reader.IsOverrun() ? kTextDataShort : kTextBadFormat);
}

bool CCodecFullColor::CheckRowEnd(const CBitReader& reader) {
    return reader.RestIsOnes() || ReportRowDamage(reader);
}

bool CCodecFullColor::ReadRawPixel(CBitReader& reader, BYTE* pixel) {
    if (GetMode() != CoderMode::Coding) return ReportError(kTextWrongMode);
    const int bits = GetSampleBits();
    for (int k = 0; k < 3; ++k) pixel[k] = static_cast<BYTE>(reader.Read(bits));
    return !reader.IsOverrun() || ReportRowDamage(reader);
}

uint32_t CCodecFullColor::DecodeOwnSymbol(CBitReader& reader) const {
    return DecodeEscapedSymbol(reader);
}

// The entry of the 15 bits `prefix` followed by zero bits: the items that end within the prefix.
uint32_t CCodecFullColor::FastEntry(uint32_t prefix, BYTE* control) const {
    const uint64_t string = uint64_t{prefix} << (64 - kFastDecodeIndexBits);
    auto peek = [&](int offset, int count) -> uint32_t {
        return count == 0 ? 0 : static_cast<uint32_t>((string << offset) >> (64 - count));
    };
    const int t = GetCubeSize();
    const int e = GetEscapeCount();
    const int longRun = t + e + 10;
    const int endOfRow = t + e + 11;
    const int last = GetLastCodedSymbol();
    auto controlEntry = [&](int bits, uint32_t payload) {
        *control = static_cast<BYTE>(bits << 3 | kFastControl);
        return payload;
    };
    FastItem items[3];
    int count = 0;
    int offset = 0;
    // Only items below 512 fit the three-item layouts.
    auto mayAdd = [&](uint32_t value) {
        if (count < 2) return true;
        return count == 2 && items[0].value < 512 && items[1].value < 512 && value < 512;
    };
    while (count < 3) {
        int symbol = 0;
        int length = 0;
        if (!LookUpFast(peek(offset, 16), &symbol, &length)) break;
        if (offset + length > kFastDecodeIndexBits) break;
        if (symbol == endOfRow) {
            if (count == 0) return controlEntry(length, kControlEndOfRow);
            break;
        }
        if (symbol == last && !IsUnfilled()) {
            // The fill bits after a row read as this symbol's all-one code, so that no entry
            // reaches past the end of a row.
            if (count == 0)
                return controlEntry(length, static_cast<uint32_t>(last) << 8 | kControlLastSymbol);
            break;
        }
        if (symbol < t) {
            if (!mayAdd(static_cast<uint32_t>(symbol))) break;
            items[count++] = {false, static_cast<uint32_t>(symbol)};
            offset += length;
            continue;
        }
        if (symbol < t + e) {
            if (count > 0) break;
            // An escape: the magnitudes that end within the prefix, in channel order.
            uint32_t payload = static_cast<uint32_t>(symbol - t) << 28;
            int at = offset + length;
            for (int k = 0; k < kFullColorChannels; ++k) {
                int magnitude = 0;
                int bits = 0;
                if (!m_channelCoders[k].LookUpFast(peek(at, 16), &magnitude, &bits)) break;
                if (at + bits > kFastDecodeIndexBits || magnitude > 0xFF) break;
                payload |= static_cast<uint32_t>(magnitude) << 8 * k | 1u << (24 + k);
                at += bits;
            }
            *control = static_cast<BYTE>(at << 3 | kFastEscape);
            return payload;
        }
        if (symbol < longRun) {
            const auto run = static_cast<uint32_t>(symbol - (t + e - 1));
            if (!mayAdd(run)) break;
            items[count++] = {true, run};
            offset += length;
            continue;
        }
        if (symbol != longRun) break;
        const int at = offset + length;
        int field = 0;
        uint32_t run = 0;
        if (at + 1 <= kFastDecodeIndexBits) {
            if (peek(at, 1) == 0) {
                field = 5;
                run = 11 + peek(at + 1, 4);
            } else if (at + 2 <= kFastDecodeIndexBits) {
                field = peek(at + 1, 1) == 0 ? 10 : 26;
                run = 27 + peek(at + 2, 8);
            }
        }
        if (field == 0 || at + field > kFastDecodeIndexBits || run >= 256 || !mayAdd(run)) {
            if (count == 0) return controlEntry(length, kControlLongRun);
            break;
        }
        items[count++] = {true, run};
        offset = at + field;
    }

    if (count == 0) return controlEntry(0, kControlSlow);
    const bool anyRun = items[0].run || (count > 1 && items[1].run) || (count > 2 && items[2].run);
    auto flag = [&](int i, int bit) { return items[i].run ? 1u << bit : 0u; };
    uint32_t payload = 0;
    BYTE kind = 0;
    if (!anyRun) {
        kind = static_cast<BYTE>(kFastOneSymbol + count - 1);
        payload = count == 1   ? items[0].value
                  : count == 2 ? items[0].value | items[1].value << 17
                               : items[0].value | items[1].value << 23 | items[2].value << 14;
    } else if (count == 1) {
        kind = kFastRun;
        payload = items[0].value | kPayloadRunFlag;
    } else if (count == 2) {
        kind = kFastTwoItems;
        payload = items[0].value | items[1].value << 17 | flag(0, 16) | flag(1, 15);
    } else {
        kind = kFastThreeItems;
        payload = items[0].value | items[1].value << 23 | items[2].value << 14 | flag(0, 11) |
                  flag(1, 10) | flag(2, 9);
    }
    *control = static_cast<BYTE>(offset << 3 | kind);
    return payload;
}

bool CCodecFullColor::BuildFastDecodeTable() {
    if (!m_fastDecodeTable.Alloc(kFastDecodeTableBytes)) return false;
    BYTE* controls = m_fastDecodeTable.GetData();
    auto* payloads = reinterpret_cast<uint32_t*>(controls + kFastDecodeEntries);
    for (uint32_t prefix = 0; prefix < kFastDecodeEntries; ++prefix) {
        payloads[prefix] = FastEntry(prefix, &controls[prefix]);
    }
    return true;
}

bool CCodecFullColor::PrepareDecode() {
    if (!IsFullColorLevel(m_level)) return ReportError(kTextBadFormat);
    if (UsesOwnCoder() && !BuildFastDecodeTable()) return false;
    if (!BuildMultiLevelTables(15, 16, 32, 8, GetFirstLevelBits(), 0, nullptr)) return false;
    for (int i = 0; i < GetSubCoderCount(); ++i) {
        if (!m_coders[i]->BuildShortDecodeTable() || !m_coders[i]->BuildLongDecodeTables()) {
            return false;
        }
    }
    // Decoding needs only the tables built here. The long tables keep their own copy of the
    // longest codes, so the code records may go.
    FreeDecodeTables();
    for (int i = 0; i < GetSubCoderCount(); ++i) m_coders[i]->FreeDecodeTables();
    return true;
}

// Decodes items until the sink is full. Each item is checked against the pixels left.
template <class Sink>
bool CCodecFullColor::DecodeSymbols(CBitReader& shared, Sink& result) {
    // The loop works on copies of the reader and the sink, which the compiler keeps in registers.
    CBitReader reader = shared;
    Sink sink = result;
    const ScopeExit handBack([&] {
        shared = reader;
        result = sink;
    });
    const BYTE* controls = m_fastDecodeTable.GetData();
    if (!controls) return ReportError(kTextBadFormat);
    const auto* payloads = reinterpret_cast<const uint32_t*>(controls + kFastDecodeEntries);
    const uint32_t t = static_cast<uint32_t>(GetCubeSize());
    const uint32_t e = static_cast<uint32_t>(GetEscapeCount());

    auto escape = [&](uint32_t payload, uint32_t signs) {
        uint32_t m[3];
        for (int k = 0; k < kFullColorChannels; ++k) {
            if (payload & 1u << (24 + k)) {
                m[k] = payload >> 8 * k & 0xFF;
                continue;
            }
            m[k] = DecodeChannelSymbol(m_channelCoders[k], reader);
            if (m[k] == kNoLongCode) return false;
        }
        sink.Escape(m[0], m[1], m[2], signs);
        return true;
    };
    // A symbol that the table left to the slow path.
    auto apply = [&](uint32_t symbol) {
        if (symbol < t) {
            sink.Symbol(symbol);
            return true;
        }
        if (symbol < t + e) return escape(0, symbol - t);
        int run = 0;
        if (symbol < t + e + 10) {
            run = static_cast<int>(symbol - (t + e - 1));
        } else if (symbol == t + e + 10) {
            run = ReadLongRunLength(reader);
        }
        // An end of row before the row is complete, or no symbol at all.
        if (run < 1 || run > sink.Left()) return false;
        sink.Run(run);
        return true;
    };
    // One item of a two- or three-item entry; `count` is what it takes of the row.
    auto itemSize = [](uint32_t value, bool run) { return run ? static_cast<int>(value) : 1; };
    auto item = [&](uint32_t value, bool run) {
        if (run) {
            sink.Run(static_cast<int>(value));
        } else {
            sink.Symbol(value);
        }
    };

    while (sink.Left() > 0) {
        const uint32_t index = reader.Peek(kFastDecodeIndexBits);
        const BYTE control = controls[index];
        const uint32_t payload = payloads[index];
        reader.Skip(control >> 3);
        bool ok = true;
        switch (control & 7) {
            case kFastOneSymbol: sink.Symbol(payload & 0xFFFF); break;
            case kFastTwoSymbols:
                ok = sink.Left() >= 2;
                if (ok) {
                    sink.Symbol(payload & 0x7FFF);
                    sink.Symbol(payload >> 17);
                }
                break;
            case kFastThreeSymbols:
                ok = sink.Left() >= 3;
                if (ok) {
                    sink.Symbol(payload & 0x1FF);
                    sink.Symbol(payload >> 23);
                    sink.Symbol(payload >> 14 & 0x1FF);
                }
                break;
            case kFastRun: {
                const int run = static_cast<int>(payload & 0xFFFF);
                ok = run <= sink.Left();
                if (ok) sink.Run(run);
                break;
            }
            case kFastTwoItems: {
                const uint32_t v0 = payload & 0x7FFF, v1 = payload >> 17;
                const bool r0 = (payload >> 16 & 1) != 0, r1 = (payload >> 15 & 1) != 0;
                ok = itemSize(v0, r0) + itemSize(v1, r1) <= sink.Left();
                if (ok) {
                    item(v0, r0);
                    item(v1, r1);
                }
                break;
            }
            case kFastThreeItems: {
                const uint32_t v0 = payload & 0x1FF, v1 = payload >> 23, v2 = payload >> 14 & 0x1FF;
                const bool r0 = (payload >> 11 & 1) != 0, r1 = (payload >> 10 & 1) != 0,
                           r2 = (payload >> 9 & 1) != 0;
                ok = itemSize(v0, r0) + itemSize(v1, r1) + itemSize(v2, r2) <= sink.Left();
                if (ok) {
                    item(v0, r0);
                    item(v1, r1);
                    item(v2, r2);
                }
                break;
            }
            case kFastEscape: ok = escape(payload, payload >> 28 & 7); break;
            default:
                switch (payload & 0xFF) {
                    case kControlSlow: {
                        const uint32_t symbol = DecodeOwnSymbol(reader);
                        ok = symbol != kNoLongCode && apply(symbol);
                        break;
                    }
                    case kControlLongRun: ok = apply(t + e + 10); break;
                    case kControlLastSymbol: ok = apply(payload >> 8); break;
                    default: ok = false; break;  // an end of row before the row is complete
                }
                // Past the row's bytes every lookup sees the one bits of the fill, which only
                // these entries stand for: a row cut short ends here, not at its width.
                ok = ok && !reader.IsOverrun();
                break;
        }
        if (!ok) return ReportRowDamage(reader);
    }
    // Past the row's bytes the fill bits read as symbols; they must not pass for pixels.
    return !reader.IsOverrun() || ReportRowDamage(reader);
}

bool CCodecFullColor::DecodeRow1D(int bitsPerPixel, const BYTE*, BYTE* row,
                                  CODED_ROW_RECORD* record, int width) {
    const int p = bitsPerPixel / 8;
    if (p != 3 && p != 4) return ReportError(kTextBadBitmapFormat);
    if (width < 1 || m_inverse1D.IsEmpty()) return ReportError(kTextBadFormat);
    CBitReader reader;
    if (!OpenFullColorRow(record, reader)) return false;
    if (!ReadRawPixel(reader, row)) return false;
    if (p == 4) row[3] = 0;
    const uint32_t value = row[0] | row[1] << 8 | row[2] << 16;
    CPixelSink sink(row + p, width - 1, p, value, m_inverse1D.GetData());
    return DecodeSymbols(reader, sink) && CheckRowEnd(reader);
}

bool CCodecFullColor::DecodeRow2D(int bitsPerPixel, const BYTE* previousRow, BYTE* row,
                                  CODED_ROW_RECORD* record, int width) {
    const int p = bitsPerPixel / 8;
    if (p != 3 && p != 4) return ReportError(kTextBadBitmapFormat);
    if (width < 1) return ReportError(kTextBadFormat);
    const int rowMode = GetRowMode(previousRow);
    // A mode outside the 48 has no inverse: its residuals must not pass for pixels.
    if (!IsPredictorMode(rowMode)) return ReportError(kTextUnsupportedType);
    CBitReader reader;
    if (!OpenFullColorRow(record, reader)) return false;
    const bool reference = HasUpperReference(rowMode, previousRow);
    RESIDUAL_DECODE_STATE state;
    state.reader = &reader;
    state.end = row + static_cast<ptrdiff_t>(width) * p;
    state.stride = p;
    if (reference) {
        state.current = row;
        state.pixelCount = width;
    } else {
        if (!ReadRawPixel(reader, row)) return false;
        if (p == 4) row[3] = 0;
        state.current = row + p;
        state.pixelCount = width - 1;
    }
    if (!DecodeResidualRow(state) || !CheckRowEnd(reader)) return false;
    if (reference) InverseFirstPixelFromAbove(rowMode, previousRow, row);
    if (!OnRowDecoded(bitsPerPixel, previousRow, row, record, width, p)) return false;
    if (rowMode == 100) {
        UndoBasicPrediction(nullptr, row, p, width);
    } else if (rowMode == 200) {
        UndoBasicPrediction(previousRow, row, p, width);
    } else {
        ApplyInverseColorTransform(rowMode, previousRow, row, p, width);
    }
    return true;
}

bool CCodecFullColor::DecodeResidualRow(RESIDUAL_DECODE_STATE& state) {
    if (!state.reader || m_inverse2D.IsEmpty()) return ReportError(kTextBadFormat);
    if (state.pixelCount < 0 ||
        int64_t{state.pixelCount} * state.stride > state.end - state.current) {
        return ReportError(kTextBadFormat);
    }
    CCellSink sink(state.current, state.pixelCount, state.stride, m_inverse2D.GetData());
    const bool decoded = DecodeSymbols(*state.reader, sink);
    state.current = sink.Position();
    return decoded;
}

bool CCodecFullColor::OpenFullColorRow(CODED_ROW_RECORD* record, CBitReader& reader) {
    if (!record) return ReportError(kTextBadFormat);
    const BYTE* data = FetchRowData(record);
    if (IsErrorPending()) return false;
    if (!data && record->byteCount > 0) return ReportError(kTextDataShort);
    // Beyond the row's bytes the reader sees one bits, as the fill after the code is.
    reader = CBitReader(data, GetReadableSize(*record), 0, true);
    return true;
}

namespace {

// Adds to each pixel from 1 on its left neighbour, already rebuilt, and with `Gradient` the
// step of the row above; the left pixel is carried in registers from one pixel to the next.
template <int P, bool Gradient>
void UndoRowPrediction(const BYTE* previousRow, BYTE* row, int width) {
    BYTE l0 = row[0], l1 = row[1], l2 = row[2];
    BYTE u0 = 0, u1 = 0, u2 = 0;
    if constexpr (Gradient) {
        u0 = previousRow[0];
        u1 = previousRow[1];
        u2 = previousRow[2];
    }
    for (int x = 1; x < width; ++x) {
        BYTE* pixel = row + static_cast<ptrdiff_t>(x) * P;
        if constexpr (Gradient) {
            const BYTE* above = previousRow + static_cast<ptrdiff_t>(x) * P;
            const BYTE a0 = above[0], a1 = above[1], a2 = above[2];
            l0 = static_cast<BYTE>(pixel[0] + l0 + a0 - u0);
            l1 = static_cast<BYTE>(pixel[1] + l1 + a1 - u1);
            l2 = static_cast<BYTE>(pixel[2] + l2 + a2 - u2);
            u0 = a0;
            u1 = a1;
            u2 = a2;
        } else {
            l0 = static_cast<BYTE>(pixel[0] + l0);
            l1 = static_cast<BYTE>(pixel[1] + l1);
            l2 = static_cast<BYTE>(pixel[2] + l2);
        }
        pixel[0] = l0;
        pixel[1] = l1;
        pixel[2] = l2;
    }
}

}  // namespace

void CCodecFullColor::UndoBasicPrediction(const BYTE* previousRow, BYTE* row, int p, int width) {
    if (p == 3) {
        previousRow ? UndoRowPrediction<3, true>(previousRow, row, width)
                    : UndoRowPrediction<3, false>(previousRow, row, width);
    } else if (p == 4) {
        previousRow ? UndoRowPrediction<4, true>(previousRow, row, width)
                    : UndoRowPrediction<4, false>(previousRow, row, width);
    }
}

}  // namespace qmtrace
