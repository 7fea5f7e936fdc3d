#include "vectorizer/WorkFileCodec.h"

#include <algorithm>
#include <vector>

#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFile.h"

namespace qmtrace {

namespace {

// Element codes of the image stream, two bits each.
enum ImageElement : uint32_t {
    kZeroRun = 0,     // a run of 0x00 bytes
    kOnesRun = 1,     // a run of 0xFF bytes
    kLiteral = 2,     // one byte as it stands
    kLiteralRun = 3,  // a counted run of bytes as they stand
};

// A run of 0xFF bytes this long ends the stream.
constexpr uint32_t kEndLength = 2147483647;

// A number is written in groups of four bits, least significant first: three bits of the value,
// and the fourth says that another group follows.
constexpr uint32_t kNumberGroupBits = 3;
constexpr uint32_t kNumberGroupMask = 7;
constexpr uint32_t kNumberMoreFlag = 8;
constexpr int kMostNumberGroups = 11;  // enough for 31 bits

constexpr size_t kFileBufferBytes = 1 << 16;

bool IsRunByte(BYTE b) {
    return b == 0x00 || b == 0xFF;
}

// Collects bits from the most significant end and writes whole buffers.
class BitWriter {
public:
    explicit BitWriter(FILE* file) : m_file(file) { m_buffer.reserve(kFileBufferBytes); }

    void Write(int count, uint32_t value) {
        for (int bit = count - 1; bit >= 0; --bit) {
            m_current = static_cast<BYTE>(m_current << 1 | ((value >> bit) & 1));
            if (++m_bits == 8) PutByte();
        }
    }

    void WriteNumber(uint32_t value) {
        do {
            uint32_t group = value & kNumberGroupMask;
            value >>= kNumberGroupBits;
            if (value != 0) group |= kNumberMoreFlag;
            Write(4, group);
        } while (value != 0);
    }

    void WriteBytes(const BYTE* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) Write(8, bytes[i]);
    }

    // Writes the last byte as it stands, its unused low bits clear, and everything buffered.
    bool Finish() {
        if (m_bits > 0) {
            m_current = static_cast<BYTE>(m_current << (8 - m_bits));
            m_bits = 8;
            PutByte();
        }
        Flush();
        return !m_failed;
    }

private:
    void PutByte() {
        m_buffer.push_back(m_current);
        m_current = 0;
        m_bits = 0;
        if (m_buffer.size() == kFileBufferBytes) Flush();
    }

    void Flush() {
        if (!m_failed && !m_buffer.empty() &&
            std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_file) != m_buffer.size())
            m_failed = true;
        m_buffer.clear();
    }

    FILE* m_file;
    std::vector<BYTE> m_buffer;
    BYTE m_current = 0;
    int m_bits = 0;
    bool m_failed = false;
};

// Reads bits from the most significant end through a buffer, and gives back what it read ahead.
class BitReader {
public:
    explicit BitReader(FILE* file) : m_file(file), m_buffer(kFileBufferBytes) {}

    bool Failed() const { return m_failed; }

    uint32_t Read(int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (m_bits == 0 && !NextByte()) return 0;
            --m_bits;
            value = value << 1 | ((m_current >> m_bits) & 1);
        }
        return value;
    }

    // False for a number longer than 31 bits, which no writer makes.
    bool ReadNumber(uint32_t& value) {
        uint64_t number = 0;
        for (int group = 0; group < kMostNumberGroups; ++group) {
            const uint32_t bits = Read(4);
            if (m_failed) return false;
            number |= uint64_t{bits & kNumberGroupMask} << (kNumberGroupBits * group);
            if ((bits & kNumberMoreFlag) == 0) {
                if (number > kEndLength) return false;
                value = static_cast<uint32_t>(number);
                return true;
            }
        }
        return false;
    }

    // Moves the file back to just after the last byte taken.
    void GiveBackReadAhead() {
        const auto unread = static_cast<int64_t>(m_size - m_next);
        if (unread > 0) fseeko(m_file, -unread, SEEK_CUR);
        m_size = m_next = 0;
    }

private:
    bool NextByte() {
        if (m_next == m_size) {
            m_size = std::fread(m_buffer.data(), 1, m_buffer.size(), m_file);
            m_next = 0;
            if (m_size == 0) {
                m_failed = true;
                return false;
            }
        }
        m_current = m_buffer[m_next++];
        m_bits = 8;
        return true;
    }

    FILE* m_file;
    std::vector<BYTE> m_buffer;
    size_t m_size = 0;
    size_t m_next = 0;
    BYTE m_current = 0;
    int m_bits = 0;
    bool m_failed = false;
};

// The length of the literal run from `i`, whose next byte is a literal too. The scan looks at the
// bytes below n - 2 only; when it finds no run byte there, the run takes all that is left.
int64_t LiteralRunLength(const BYTE* plane, int64_t i, int64_t n) {
    int64_t j = i + 1;
    while (j < n - 2 && !IsRunByte(plane[j])) ++j;
    return j < n - 2 ? j - i : n - i;
}

// Step codes of one coordinate.
enum StepCode : int { kStepSame = 0, kStepPlus = 1, kStepMinus = 2, kStepOther = 3 };

int StepCodeOf(int difference) {
    switch (difference) {
        case 0: return kStepSame;
        case 1: return kStepPlus;
        case -1: return kStepMinus;
        default: return kStepOther;
    }
}

bool ApplyStep(int code, int32_t& coordinate) {
    switch (code) {
        case kStepSame: return true;
        case kStepPlus: ++coordinate; return true;
        case kStepMinus: --coordinate; return true;
        default: return false;
    }
}

CChainStepWriter g_ChainStepWriter;

}  // namespace

int EncodeImageToWorkFile(FILE* file, const BYTE* plane, int bytesPerLine, int rows) {
    if (!file) return kImageCodecWriteFailed;
    const int64_t n = int64_t{bytesPerLine} * rows;
    BitWriter out(file);
    out.Write(8, 0);
    for (int64_t i = 0; i < n;) {
        const BYTE b = plane[i];
        if (IsRunByte(b)) {
            const BYTE* const end =
                std::find_if(plane + i, plane + n, [b](BYTE c) { return c != b; });
            int64_t length = end - (plane + i);
            // A run longer than a number can hold is written in pieces.
            while (length > 0) {
                const int64_t piece = std::min<int64_t>(length, kEndLength - 1);
                out.Write(2, b == 0 ? kZeroRun : kOnesRun);
                out.WriteNumber(static_cast<uint32_t>(piece));
                length -= piece;
                i += piece;
            }
        } else if (i + 1 < n && !IsRunByte(plane[i + 1])) {
            const int64_t length = std::min<int64_t>(LiteralRunLength(plane, i, n), kEndLength - 1);
            out.Write(2, kLiteralRun);
            out.WriteNumber(static_cast<uint32_t>(length));
            out.WriteBytes(plane + i, static_cast<size_t>(length));
            i += length;
        } else {
            out.Write(2, kLiteral);
            out.Write(8, b);
            ++i;
        }
    }
    out.Write(2, kOnesRun);
    out.WriteNumber(kEndLength);
    return out.Finish() ? kImageCodecOk : kImageCodecWriteFailed;
}

int DecodeImageFromWorkFile(FILE* file, BYTE* plane, int64_t planeBytes) {
    if (!file) return kImageCodecReadFailed;
    BitReader in(file);
    in.Read(8);
    int64_t p = 0;
    while (!in.Failed()) {
        const uint32_t code = in.Read(2);
        uint32_t length = 1;
        if (in.Failed()) break;
        if (code == kLiteral) {
            if (p >= planeBytes) return kImageCodecReadFailed;
            plane[p] = static_cast<BYTE>(in.Read(8));
        } else {
            if (!in.ReadNumber(length)) return kImageCodecReadFailed;
            if (code == kOnesRun && length == kEndLength) {
                in.GiveBackReadAhead();
                return kImageCodecOk;
            }
            if (length > planeBytes - p) return kImageCodecReadFailed;
            if (code == kLiteralRun) {
                for (uint32_t k = 0; k < length; ++k) plane[p + k] = static_cast<BYTE>(in.Read(8));
            } else {
                std::fill_n(plane + p, length, code == kZeroRun ? 0x00 : 0xFF);
            }
        }
        p += length;
    }
    return kImageCodecReadFailed;
}

void CChainStepWriter::Add(FILE* file, int x, int y) {
    if (m_first) {
        WriteWorkInt(x, file);
        WriteWorkInt(y, file);
        m_lastX = x;
        m_lastY = y;
        m_first = false;
        m_pending = false;
        return;
    }
    const int step = StepCodeOf(x - m_lastX) | StepCodeOf(y - m_lastY) << 2;
    m_lastX = x;
    m_lastY = y;
    if (m_pending) {
        WriteWorkByte(m_pendingStep | step << 4, file);
        m_pending = false;
    } else {
        m_pendingStep = step;
        m_pending = true;
    }
}

void CChainStepWriter::End(FILE* file) {
    if (m_pending) WriteWorkByte(m_pendingStep, file);
    m_pending = false;
}

void WriteChainStep(FILE* file, int mode, int x, int y) {
    switch (mode) {
        case kChainStart: g_ChainStepWriter.Start(); break;
        case kChainPoint: g_ChainStepWriter.Add(file, x, y); break;
        case kChainEnd: g_ChainStepWriter.End(file); break;
        default: break;
    }
}

bool ReadChainSteps(FILE* file, int count, int32_t* xs, int32_t* ys) {
    if (count <= 0) return true;
    if (!ReadWorkInt(xs[0], file) || !ReadWorkInt(ys[0], file)) return false;
    BYTE pair = 0;
    for (int i = 1; i < count; ++i) {
        const bool high = i % 2 == 0;
        if (!high && !ReadWorkByte(pair, file)) return false;
        const int step = high ? pair >> 4 : pair & 0x0F;
        xs[i] = xs[i - 1];
        ys[i] = ys[i - 1];
        if (!ApplyStep(step & 3, xs[i]) || !ApplyStep(step >> 2, ys[i])) {
            if (g_nVectError == kVectOk) g_nVectError = kVectFileRead;
            return false;
        }
    }
    return true;
}

}  // namespace qmtrace
