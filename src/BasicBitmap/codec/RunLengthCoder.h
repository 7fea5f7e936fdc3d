// Codes auxiliary byte arrays of the codec blocks (code-length tables, full-colour tables): each
// byte is a literal, a small difference to the byte before, or a run of repeats of it, and these
// symbols are Huffman coded. Also the variable-length unsigned integer of the codec blocks.
#pragma once

#include <cstdint>

#include "BasicBitmap/codec/RasterCodec.h"

namespace qmtrace {

class CRunLengthCoder : public CRasterCodec {
public:
    static constexpr int kDifferenceRange = 2;
    static constexpr int kLongestRun = 299;

    ~CRunLengthCoder() override;

    int GetSymbolCount() const override { return m_maxValue + 2 * kDifferenceRange + 5; }
    // The row is the whole array: `count` bytes into `out`.
    bool DecodeRow(int, const BYTE*, BYTE* out, CODED_ROW_RECORD*, int count) override {
        return DecodeBytes(out, count);
    }
    bool EncodeRow(int, int, const BYTE*, const BYTE*, int) override;
    bool PrepareDecode() override;
    // One pass over the array: counts or codes its symbols.
    virtual bool EncodeBytes(int ignored, const BYTE* data, int count);

    // Codes the whole array; then the coded bytes and the code lengths are ready to be saved.
    bool EncodeArray(int count, const BYTE* data);
    bool ComputeMaxValue();
    void EncodeRuns(int length, BitCursor& out);
    // The length of a long run after its symbol, 4 ... 299; 0 on failure.
    int DecodeRunLength(CBitReader& reader);
    bool DecodeBytes(BYTE* out, int count);

    int GetMaxValue() const { return m_maxValue; }
    void SetMaxValue(int value) { m_maxValue = value; }
    const BYTE* GetCodedBytes() const { return m_codedBytes; }
    int GetCodedByteCount() const { return m_codedByteCount; }
    // Gives the coder coded bytes to decode (not owned).
    void SetCodedBytes(const BYTE* bytes, int count) {
        m_array = bytes;
        m_arrayLength = count;
    }

protected:
    bool AcceptsRunLengthTable() const override { return false; }

private:
    int RunSymbol(int length) const { return m_maxValue + length; }

    int m_arrayLength = 0;
    const BYTE* m_array = nullptr;
    int m_maxValue = -1;
    BYTE* m_codedBytes = nullptr;
    int m_codedByteCount = 0;
};

// A run-length coder whose byte stream is that of another coder.
class CRunLengthCoderIO final : public CRunLengthCoder {
public:
    explicit CRunLengthCoderIO(CHuffmanCodeBase* target) : m_target(target) {}
    bool WriteBytes(const void* data, uint32_t count) override {
        return m_target->WriteBytes(data, count);
    }
    bool ReadBytes(void* data, uint32_t count) override { return m_target->ReadBytes(data, count); }
    bool GetStreamPosition(uint32_t* position) override {
        return m_target->GetStreamPosition(position);
    }

private:
    CHuffmanCodeBase* m_target;
};

// Reads one framed run-length coded array of `count` bytes from `stream`'s byte input.
bool ReadRunLengthArray(int count, BYTE* out, CHuffmanCodeBase* stream);

// 7 bits a byte, least significant group first; bit 7 marks the last byte.
bool WriteUInt7(CHuffmanCodeBase& coder, uint32_t value);
bool ReadUInt7(CHuffmanCodeBase& coder, uint32_t* value);

}  // namespace qmtrace
