/*
 * Turns a byte array into Huffman coded symbols and back, with the array's largest byte m fixing
 * the symbol numbers. Values 0 to m are literals, m+1 to m+3 short runs, m+4 a long run followed
 * by a length field, and the next four the differences +1, +2, -1, -2. EncodeArray finds m and
 * sends the same bytes through EncodeBytes once a pass. ReadRunLengthArray takes m, the code
 * lengths and the coded bytes from a stream and lets DecodeBytes expand them.
 */
#include "BasicBitmap/codec/RunLengthCoder.h"

#include <algorithm>
#include <cstdlib>

#include "BasicBitmap/codec/CodecTexts.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

// The most bytes that `count` array bytes can code to: no code is longer than the alphabet.
int64_t LargestCodedSize(int count) {
    // Each array byte is charged 275 bits: a count of 8 gives 275 + 16 = 291 bytes.
    return (static_cast<int64_t>(count) * (256 + 2 * CRunLengthCoder::kDifferenceRange + 5 + 10)) /
               8 +
           16;
}

}  // namespace

CRunLengthCoder::~CRunLengthCoder() {
    // The coded bytes are owned here, while m_array is borrowed from the caller.
    std::free(m_codedBytes);
}

bool CRunLengthCoder::EncodeRow(int, int, const BYTE*, const BYTE*, int) {
    return ReportError(kTextBadFormat);
}

bool CRunLengthCoder::PrepareDecode() {
    return BuildDecodeTables();
}

bool CRunLengthCoder::ComputeMaxValue() {
    // An empty array leaves -1, which puts the short runs at symbols 0 to 2.
    m_maxValue = -1;
    for (int i = 0; i < m_arrayLength; ++i) m_maxValue = std::max<int>(m_maxValue, m_array[i]);
    return true;
}

bool CRunLengthCoder::EncodeArray(int count, const BYTE* data) {
    m_arrayLength = count;
    m_array = data;
    ComputeMaxValue();
    for (int pass = 0; pass < GetPassCount(); ++pass) {
        if (!Begin(pass) || !BeginPass() || !EncodeBytes(0, data, count)) return false;
        // Null alone is no failure, so the pending error decides; older coded bytes stay until new
        // ones replace them.
        BYTE* coded = FinishToBuffer();
        if (IsErrorPending()) return false;
        if (coded) {
            std::free(m_codedBytes);
            m_codedBytes = coded;
            m_codedByteCount = GetBytesWritten();
        }
        // The code built after the counting pass is the one the coding pass writes with.
        if (!EndPass() || !BuildCodes()) return false;
    }
    return BuildDecodeTables();
}

void CRunLengthCoder::EncodeRuns(int length, BitCursor& out) {
    // Splits what one length field cannot hold: 600 becomes 299 + 299 + 2.
    for (; length >= kLongestRun + 1; length -= kLongestRun) EncodeRuns(kLongestRun, out);
    if (length <= 0) return;
    if (length <= 3) {
        PutSymbol(RunSymbol(length), out);
        return;
    }
    // Prefix 0 leads 3 bits for 4 to 11, prefix 10 leads 5 bits for 12 to 43, and prefix 11 leads
    // 8 bits for 44 to 299. Length 20 gives 20 - 12 = 8, sent as 10 and 01000. DecodeRunLength
    // must keep the same ranges.
    PutSymbol(RunSymbol(4), out);
    if (length <= 11) {
        WriteBits(1, 0x00, out);
        WriteBits(3, static_cast<BYTE>((length - 4) << 5), out);
    } else if (length <= 43) {
        WriteBits(2, 0x80, out);
        WriteBits(5, static_cast<BYTE>((length - 12) << 3), out);
    } else {
        WriteBits(2, 0xC0, out);
        WriteBits(8, static_cast<BYTE>(length - 44), out);
    }
}

bool CRunLengthCoder::EncodeBytes(int, const BYTE* data, int count) {
    if (GetMode() == CoderMode::Idle) return true;
    const bool coding = GetMode() == CoderMode::Coding;
    CRowOutput output;
    if (coding && (!GetBitBuffer() || !output.Begin(*GetBitBuffer(), count))) return false;
    BitCursor& out = output.cursor;
    for (int i = 0; i < count;) {
        if (coding && !output.Ensure()) return false;
        const int b = data[i];
        if (i == 0) {
            PutSymbol(b, out);
            ++i;
            continue;
        }
        const int previous = data[i - 1];
        // The run counts the repeats after the byte already sent. With m = 7, the bytes 5 5 5 5 7
        // become 5, 10 (run of 3) and 13 (difference +2).
        if (b == previous) {
            int end = i + 1;
            while (end < count && data[end] == previous) ++end;
            EncodeRuns(end - i, out);
            i = end;
            continue;
        }
        const int difference = b - previous;
        if (difference >= 1 && difference <= kDifferenceRange) {
            PutSymbol(m_maxValue + 4 + difference, out);
        } else if (difference <= -1 && difference >= -kDifferenceRange) {
            PutSymbol(m_maxValue + 4 + kDifferenceRange - difference, out);
        } else {
            PutSymbol(b, out);
        }
        ++i;
    }
    if (coding) output.End();
    return true;
}

int CRunLengthCoder::DecodeRunLength(CBitReader& reader) {
    if (GetMode() != CoderMode::Coding) return ReportError(kTextWrongMode);
    int length = 0;
    if (reader.Read(1) == 0) {
        length = static_cast<int>(reader.Read(3)) + 4;
    } else if (reader.Read(1) == 1) {
        length = static_cast<int>(reader.Read(8)) + 44;
    } else {
        length = static_cast<int>(reader.Read(5)) + 12;
    }
    return reader.IsOverrun() ? 0 : length;
}

bool CRunLengthCoder::DecodeBytes(BYTE* out, int count) {
    CBitReader reader(m_array, static_cast<size_t>(std::max(m_arrayLength, 0)));
    // Symbols and length fields come from one reader, so a field is read right after its symbol.
    // The reader is local and must be unbound before returning.
    BindDecodeSource(&reader);
    const int m = m_maxValue;
    const int d = kDifferenceRange;
    bool ok = true;
    for (int produced = 0; ok && produced < count;) {
        const int symbol = DecodeSymbolSlow(false);
        if (symbol < 0) {
            ok = false;
        } else if (symbol <= m) {
            out[produced++] = static_cast<BYTE>(symbol);
        } else if (produced == 0) {
            ok = false;  // a run or a difference needs a byte before it
        } else if (symbol >= m + 5 && symbol <= m + 4 + d) {
            out[produced] = static_cast<BYTE>(out[produced - 1] + (symbol - m - 4));
            ++produced;
        } else if (symbol >= m + 5 + d && symbol <= m + 4 + 2 * d) {
            // With m = 7 and d = 2, symbol 14 subtracts 14 - 7 - 4 - 2 = 1.
            out[produced] = static_cast<BYTE>(out[produced - 1] - (symbol - m - 4 - d));
            ++produced;
        } else {
            const int length = symbol <= m + 3 ? symbol - m : DecodeRunLength(reader);
            // A failed length arrives as 0, and a run longer than the space left would write past
            // `out`.
            if (length <= 0 || length > count - produced) {
                ok = false;
            } else {
                std::fill(out + produced, out + produced + length, out[produced - 1]);
                produced += length;
            }
        }
    }
    BindDecodeSource(nullptr);
    return ok || ReportError(kTextBadFormat);
}

bool ReadRunLengthArray(int count, BYTE* out, CHuffmanCodeBase* stream) {
    CRunLengthCoderIO coder(stream);
    coder.SetMode(CoderMode::Coding);
    BYTE maxValue = 0;
    if (!stream->ReadBytes(&maxValue, 1)) return false;
    // The symbol count follows from the maximum, so this must precede reading the code lengths.
    coder.SetMaxValue(maxValue);
    if (!coder.ReadCodeLengthTable(coder.GetSymbolCount()) || !coder.BuildDecodeTables()) {
        return false;
    }
    uint32_t codedCount = 0;
    if (!ReadUInt7(*stream, &codedCount)) return false;
    // Checked before allocating, so a damaged length cannot demand up to 4 GB.
    if (codedCount > LargestCodedSize(count)) return ReportError(kTextBadFormat);
    CMallocMemoryBlock<BYTE> coded;
    if (!coded.Alloc(int64_t{codedCount} + 4, Fill::Zero)) return false;
    if (codedCount > 0 && !stream->ReadBytes(coded.GetData(), codedCount)) return false;
    coder.SetCodedBytes(coded.GetData(), static_cast<int>(codedCount));
    return coder.DecodeBytes(out, count);
}

// 300 is written as 0x2C, 0x82; the loop runs at least once, so 0 becomes the single byte 0x80.
bool WriteUInt7(CHuffmanCodeBase& coder, uint32_t value) {
    do {
        BYTE b = value & 127;
        value >>= 7;
        if (value == 0) b |= 128;
        if (!coder.WriteBytes(&b, 1)) return false;
    } while (value != 0);
    return true;
}

bool ReadUInt7(CHuffmanCodeBase& coder, uint32_t* value) {
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
        BYTE b = 0;
        if (!coder.ReadBytes(&b, 1)) return false;
        v |= static_cast<uint64_t>(b & 127) << shift;
        // The fifth byte, at shift 28, must be the last, and its upper bits can exceed 32 bits,
        // hence the 64-bit sum. On failure `*value` stays untouched.
        if (v > UINT32_MAX || (shift >= 28 && !(b & 128))) return ReportError(kTextBadFormat);
        if (b & 128) break;
    }
    *value = static_cast<uint32_t>(v);
    return true;
}

}  // namespace qmtrace
