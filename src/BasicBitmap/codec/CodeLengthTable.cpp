// The saved code-length table of a Huffman code: the lengths bit-packed, or, where that is
// shorter, run-length coded.
#include <algorithm>
#include <array>
#include <bit>
#include <vector>

#include "BasicBitmap/codec/CodecTexts.h"
#include "BasicBitmap/codec/RunLengthCoder.h"
#include "BasicBitmap/huffman/HuffmanCodeBase.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

constexpr int kRunLengthForm = 15;
constexpr int kWideCount = 2048;  // from here the count takes 16 bits of its own
constexpr int kPlainMode = 1;
constexpr int kShorterMode = 0;

// The lengths that the table holds: up to the last non-zero one, or all when every one is 0.
int TableCount(const BYTE* lengths, int n) {
    int count = 0;
    for (int s = 0; s < n; ++s) {
        if (lengths[s] != 0) count = s + 1;
    }
    return count == 0 ? n : count;
}

int FieldBits(const BYTE* lengths, int count) {
    const BYTE largest = count > 0 ? *std::max_element(lengths, lengths + count) : 0;
    return std::bit_width(static_cast<unsigned>(largest));
}

int HeaderSize(int count) {
    return count < kWideCount ? 2 : 3;
}

int64_t PlainSize(const BYTE* lengths, int count) {
    return HeaderSize(count) + (int64_t{FieldBits(lengths, count)} * count + 7) / 8;
}

bool WriteHeader(CHuffmanCodeBase& coder, int fieldBits, int count) {
    if (count > 0xFFFF) return ReportError(kTextBadFormat);
    BYTE header[3];
    if (count < kWideCount) {
        header[0] = static_cast<BYTE>(fieldBits << 4 | count >> 8);
        header[1] = static_cast<BYTE>(count);
        return coder.WriteBytes(header, 2);
    }
    header[0] = static_cast<BYTE>(fieldBits << 4 | 8);
    header[1] = static_cast<BYTE>(count);
    header[2] = static_cast<BYTE>(count >> 8);
    return coder.WriteBytes(header, 3);
}

bool WritePlain(CHuffmanCodeBase& coder, const BYTE* lengths, int count) {
    const int bits = FieldBits(lengths, count);
    if (!WriteHeader(coder, bits, count)) return false;
    if (bits == 0) return true;
    CByteStreamBuffer packed;
    for (int s = 0; s < count; ++s) {
        if (!packed.PutBits(bits, lengths[s])) return false;
    }
    const int64_t size = (int64_t{bits} * count + 7) / 8;
    return coder.WriteBytes(packed.GetData(), static_cast<uint32_t>(size));
}

// Kraft's sum of the lengths is at most 1: the codes can be prefix-free.
bool FitsPrefixCode(const BYTE* lengths, int n) {
    std::array<int64_t, 256> perLength{};
    for (int s = 0; s < n; ++s) ++perLength[lengths[s]];
    int64_t needed = 0;  // codes at the current length, half-codes rounded up
    for (int length = 255; length >= 1; --length) {
        needed = perLength[length] + (needed + 1) / 2;
    }
    return needed <= 2;  // at most one code of length 0, the root
}

}  // namespace

bool CHuffmanCodeBase::WriteCodeLengthTable(int mode) {
    if (mode != kPlainMode && mode != kShorterMode) return true;
    std::vector<BYTE> zeros;
    const BYTE* lengths = GetCodeLengths();
    const int n = m_symbolCount;
    if (!lengths || m_codeLengths.GetCount() < n) {
        if (!Guarded([&] {
                zeros.assign(n, 0);
                return true;
            })) {
            return false;
        }
        lengths = zeros.data();
    }
    const int count = TableCount(lengths, n);
    if (mode == kPlainMode) return WritePlain(*this, lengths, count);

    CRunLengthCoderIO runs(this);
    if (!runs.EncodeArray(count, lengths)) return false;
    const BYTE* runLengths = runs.GetCodeLengths();
    const int runSymbols = runs.GetSymbolCount();
    const int runCount = TableCount(runLengths, runSymbols);
    const int64_t runTable = PlainSize(runLengths, runCount);
    if (runTable + runs.GetCodedByteCount() + 4 >= PlainSize(lengths, count)) {
        return WritePlain(*this, lengths, count);
    }
    const BYTE maxValue = static_cast<BYTE>(runs.GetMaxValue());
    return WriteHeader(*this, kRunLengthForm, count) && WriteBytes(&maxValue, 1) &&
           WritePlain(runs, runLengths, runCount) &&
           WriteUInt7(*this, static_cast<uint32_t>(runs.GetCodedByteCount())) &&
           WriteBytes(runs.GetCodedBytes(), static_cast<uint32_t>(runs.GetCodedByteCount()));
}

bool CHuffmanCodeBase::ReadCodeLengthTable(int symbolCount) {
    BYTE first = 0;
    BYTE next[2] = {0, 0};
    if (!ReadBytes(&first, 1)) return false;
    int count = 0;
    if (first & 8) {
        if (!ReadBytes(next, 2)) return false;
        count = next[0] | next[1] << 8;
    } else {
        if (!ReadBytes(next, 1)) return false;
        count = (first & 7) << 8 | next[0];
    }
    const int bits = first >> 4;
    std::vector<BYTE> lengths;
    if (!Guarded([&] {
            lengths.assign(std::max(symbolCount, 0), 0);
            return true;
        })) {
        return false;
    }
    if (bits == 0) return SetCodeLengths(symbolCount, lengths.data());
    if (count > symbolCount || (bits > 8 && bits != kRunLengthForm)) {
        return ReportError(kTextBadFormat);
    }
    if (bits == kRunLengthForm) {
        if (!AcceptsRunLengthTable()) return ReportError(kTextBadFormat);
        if (!ReadRunLengthArray(count, lengths.data(), this)) return false;
    } else {
        const int64_t size = (int64_t{bits} * count + 7) / 8;
        std::vector<BYTE> packed;
        if (!Guarded([&] {
                packed.assign(size, 0);
                return true;
            })) {
            return false;
        }
        if (size > 0 && !ReadBytes(packed.data(), static_cast<uint32_t>(size))) return false;
        CBitReader reader(packed.data(), packed.size());
        for (int s = 0; s < count; ++s) lengths[s] = static_cast<BYTE>(reader.Read(bits));
    }
    return SetCodeLengths(symbolCount, lengths.data());
}

bool CHuffmanCodeBase::SetCodeLengths(int symbolCount, const BYTE* lengths) {
    if (symbolCount < 0 || !FitsPrefixCode(lengths, symbolCount)) {
        return ReportError(kTextBadFormat);
    }
    m_symbolCount = symbolCount;
    if (!AllocCodeRecords()) return false;
    int64_t poolSize = 0;
    for (int s = 0; s < symbolCount; ++s) poolSize += (lengths[s] + 7) / 8;
    m_codePool = nullptr;
    if (!m_codePoolBlock.Alloc(std::max<int64_t>(poolSize, 1), Fill::Zero)) return false;
    m_codePool = m_codePoolBlock.GetData();
    m_codePoolSize = static_cast<int>(m_codePoolBlock.GetCount());
    int32_t offset = 0;
    for (int s = 0; s < symbolCount; ++s) {
        m_codeRecords[s] = {lengths[s], offset, m_codePool + offset};
        offset += (lengths[s] + 7) / 8;
    }
    return AssignCanonicalCodes();
}

}  // namespace qmtrace
