// The saved form of the high-compression codec: the range of code lengths of each special symbol
// over all contexts, then per context its literals by code length, with the lengths as unary
// steps and the specials' lengths relative to their range.
#include <bit>
#include <cstring>

#include "BasicBitmap/codec/Codec256.h"
#include "BasicBitmap/codec/CodecTexts.h"
#include "BasicBitmap/huffman/ElementSort.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

constexpr int kSpecials = kCodec256Symbols - kFirstShortRun;

// The bits that a special's length takes: enough for max − min + 1.
int RangeBits(const BYTE range[2]) {
    return std::bit_width(static_cast<unsigned>(range[1] - range[0] + 1));
}

struct LiteralRecord {
    BYTE literal = 0;
    BYTE unused = 0;
    BYTE length = 0;
    BYTE unused2 = 0;
};

}  // namespace

bool CCodec256High::SaveSubCoder(int context, const BYTE (*specials)[2]) {
    const BYTE* lengths = m_subCoders[context]->GetCodeLengths();
    if (!lengths) return ReportError(kTextWrongMode);
    LiteralRecord listed[256];
    LiteralRecord scratch[256];
    int count = 0;
    for (int literal = 0; literal < 256; ++literal) {
        if (lengths[literal] > 0)
            listed[count++] = {static_cast<BYTE>(literal), 0, lengths[literal], 0};
    }
    ElementSort(std::span(listed, count), std::span(scratch, count),
                [](const LiteralRecord& a, const LiteralRecord& b) { return a.length < b.length; });
    const int written = count > 0 ? count : 1;
    if (count == 0) listed[0] = {0, 0, 0, 0};

    const BYTE countByte = static_cast<BYTE>(count > 0 ? count - 1 : 0);
    BYTE literals[256];
    for (int i = 0; i < written; ++i) literals[i] = listed[i].literal;
    if (!WriteBytes(&countByte, 1) || !WriteBytes(literals, static_cast<uint32_t>(written))) {
        return false;
    }

    CByteStreamBuffer field;
    int previous = 0;
    for (int i = 0; i < written; ++i) {
        for (int step = previous; step < listed[i].length; ++step) {
            if (!field.PutBits(1, 1)) return false;
        }
        if (!field.PutBits(1, 0)) return false;
        previous = listed[i].length;
    }
    for (int s = 0; s < kSpecials; ++s) {
        const int length = lengths[kFirstShortRun + s];
        const int value = length > 0 ? length - specials[s][0] + 1 : 0;
        int bits = RangeBits(specials[s]);
        for (; bits > 8; bits -= 8) {
            if (!field.PutBits(8, static_cast<BYTE>(value >> (bits - 8)))) return false;
        }
        if (!field.PutBits(bits, static_cast<BYTE>(value))) return false;
    }
    const int nextByte = field.GetBitCount() > 0 ? field.GetByteIndex() : field.GetByteIndex() + 1;
    const int size = nextByte + 1;
    if (size > 255) return ReportError(kTextBadFormat);
    const BYTE sizeByte = static_cast<BYTE>(size);
    return WriteBytes(&sizeByte, 1) && WriteBytes(field.GetData(), static_cast<uint32_t>(size));
}

bool CCodec256High::Save() {
    if (!WriteVersion() || !SavePalette()) return false;
    BYTE specials[kSpecials][2] = {};
    for (int s = 0; s < kSpecials; ++s) {
        bool seen = false;
        for (auto& coder : m_subCoders) {
            const BYTE* lengths = coder ? coder->GetCodeLengths() : nullptr;
            if (!lengths) return ReportError(kTextWrongMode);
            const BYTE length = lengths[kFirstShortRun + s];
            if (length == 0) continue;
            if (!seen || length < specials[s][0]) specials[s][0] = length;
            if (!seen || length > specials[s][1]) specials[s][1] = length;
            seen = true;
        }
    }
    if (!WriteBytes(specials, sizeof specials)) return false;
    for (int context = 0; context < kContexts; ++context) {
        if (!SaveSubCoder(context, specials)) return false;
    }
    return true;
}

bool CCodec256High::LoadSubCoder(int context, const BYTE (*specials)[2]) {
    BYTE countByte = 0;
    BYTE literals[256];
    BYTE size = 0;
    BYTE field[256];
    if (!ReadBytes(&countByte, 1) || !ReadBytes(literals, countByte + 1u) || !ReadBytes(&size, 1) ||
        !ReadBytes(field, size)) {
        return false;
    }
    BYTE lengths[kCodec256Symbols] = {};
    CBitReader bits(field, size);
    int previous = 0;
    for (int i = 0; i <= countByte; ++i) {
        int length = previous;
        while (bits.Read(1) == 1) {
            if (bits.IsOverrun() || ++length > 255) return ReportError(kTextBadFormat);
        }
        lengths[literals[i]] = static_cast<BYTE>(length);
        previous = length;
    }
    for (int s = 0; s < kSpecials; ++s) {
        const uint32_t value = bits.Read(RangeBits(specials[s]));
        const uint32_t length = value == 0 ? 0 : specials[s][0] + value - 1;
        if (length > 255) return ReportError(kTextBadFormat);
        lengths[kFirstShortRun + s] = static_cast<BYTE>(length);
    }
    if (bits.IsOverrun()) return ReportError(kTextBadFormat);
    return m_subCoders[context]->SetCodeLengths(kCodec256Symbols, lengths);
}

bool CCodec256High::Load() {
    if (!ReadVersion() || !LoadPalette() || !CreateSubCoders()) return false;
    BYTE specials[kSpecials][2];
    if (!ReadBytes(specials, sizeof specials)) return false;
    for (const auto& range : specials) {
        if (range[0] > range[1] || RangeBits(range) > 8) return ReportError(kTextBadFormat);
    }
    for (int context = 0; context < kContexts; ++context) {
        if (!LoadSubCoder(context, specials)) return false;
    }
    SetMode(CoderMode::Coding);
    for (auto& coder : m_subCoders) coder->SetMode(CoderMode::Coding);
    return BuildDecodeTables() && PrepareDecode();
}

}  // namespace qmtrace
