// The automatic full-colour codec B: the mode choice and residual rows of the automatic codec,
// with each residual row cut into coded segments (small residuals as colour-cube symbols and zero
// runs) and literal segments (pixels with a large residual, as raw bytes channel by channel). An
// option word adds context coders for the literal values and for the cube symbols.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "BasicBitmap/codec/FullColor2D.h"
#include "foundation/MemoryBlock.h"

namespace qmtrace {

inline constexpr int kFullColorTypeAutoB = 204;

// Option word bits.
enum : uint32_t {
    kOptionLiteralContext = 1u << 0,   // one extra literal coder per channel
    kOptionTokenPair = 1u << 1,        // two cube coders for the tokens
    kOptionLiteralContexts = 1u << 2,  // nine extra literal coders per channel; wins over bit 0
    kOptionTokenShells = 1u << 3,      // ten cube coders, by shell; wins over bit 1
};

inline constexpr uint32_t kDefaultAutoBOptions = 12;
inline constexpr int kLiteralRunLimit = 10;
inline constexpr int kLiteralContextCoders = 9;
inline constexpr int kTokenShellCoders = 10;
inline constexpr int kLiteralLookupSize = 21;
inline constexpr int kTokenLookupSize = 3375;
// A token of the list: a cube symbol, or a zero run with this bit set (length in the low bits).
inline constexpr uint32_t kZeroRunToken = 1u << 31;

// The coder of segment lengths: a channel coder with an alphabet of its own.
template <int Symbols>
class CLengthCoder : public CChannelHuffmanCoder {
public:
    int GetSymbolCount() const override { return Symbols; }
};

// Pixel counts of coded segments: 0 ... 255, then 256 ... 8192 to add.
using CWideLengthCoder = CLengthCoder<262>;
// Pixel counts of literal segments and segment counts: 0 ... 127, then 128 ... 1024 to add.
using CNarrowLengthCoder = CLengthCoder<132>;

// The context coders of one channel's literal values.
class CLiteralCoderSet {
public:
    bool Create(int count, CCodecFullColor* owner);
    int GetCount() const { return static_cast<int>(m_coders.size()); }
    CChannelHuffmanCoder& GetCoder(int index) { return *m_coders[index]; }
    const CChannelHuffmanCoder& GetCoder(int index) const { return *m_coders[index]; }

    // Magnitude (0 ... 20) -> coder, for decoding; the channel coder for 0.
    std::array<const CHuffmanCodeBase*, kLiteralLookupSize> lookup{};

private:
    std::vector<std::unique_ptr<CChannelHuffmanCoder>> m_coders;
};

// The decode table of a set of context coders, where the symbol just decoded chooses the coder of
// the next one. For each coder one entry per 12-bit prefix of the stream gives the symbol its code
// begins there, the code's length and the coder of the next symbol, so that a decode loop goes
// from entry to entry without touching the coders. A prefix that begins longer codes links to a
// small second table indexed by the bits after it; codes longer still, and bits that begin no
// code, are left to the coders' own tables, which always resolve them to the same symbols.
class CContextDecodeTable {
public:
    static constexpr int kIndexBits = 12;
    // The widest second table; beyond it the coders' own tables decode.
    static constexpr int kLongIndexBits = 7;

    // Over `coders` (at most 256), with `nextCoder[s]` the coder that follows symbol s; symbols
    // beyond it are followed by coder 0. The coders' decode tables must exist.
    bool Build(std::span<const CHuffmanCodeBase* const> coders, std::span<const uint8_t> nextCoder);
    void Clear() { m_coderCount = 0; }
    bool IsBuilt() const { return m_coderCount > 0; }

    // One symbol with coder `coder`, which becomes the coder of the next symbol; kNoLongCode when
    // no code matches. Inlined into each loop: the entry's own bits make the common step one
    // lookup.
    [[gnu::always_inline]] uint32_t Decode(int& coder, CBitReader& reader) const {
        uint32_t entry = m_entries[coder << kIndexBits | reader.Peek(kIndexBits)];
        int length = static_cast<int>(entry >> kLengthShift & kLengthMask);
        if (length == kLink) {
            const int bits = static_cast<int>(entry >> kLinkBitsShift & 7);
            const uint32_t after = reader.Peek(kIndexBits + bits) & ((1u << bits) - 1);
            entry = m_longEntries[(entry & 0xFFFF) + after];
            length = static_cast<int>(entry >> kLengthShift & kLengthMask);
        }
        if (length != 0) {
            reader.Skip(length);
            coder = static_cast<int>(entry >> kNextShift);
            return entry & 0xFFFF;
        }
        const uint32_t symbol = DecodeChannelSymbol(*m_coders[coder], reader);
        coder = symbol < m_nextCoder.size() ? m_nextCoder[symbol] : 0;
        return symbol;
    }

private:
    // Entry: symbol in bits 0-15, code length in 16-20 (0: left to the coder), next coder in 24-31.
    // A link has the length kLink, the second table's first entry in bits 0-15 and its index
    // bits in 21-23.
    static constexpr int kLengthShift = 16;
    static constexpr uint32_t kLengthMask = 31;
    static constexpr int kLink = 31;
    static constexpr int kLinkBitsShift = 21;
    static constexpr int kNextShift = 24;

    uint32_t MakeEntry(const CHuffmanCodeBase& coder, uint32_t prefix, int indexBits) const;
    uint32_t LinkLongCodes(const CHuffmanCodeBase& coder, uint32_t prefix);
    void FillCoderEntries(const CHuffmanCodeBase& coder, uint32_t* entries);

    CMallocMemoryBlock<uint32_t> m_entries;
    std::vector<uint32_t> m_longEntries;
    std::vector<const CHuffmanCodeBase*> m_coders;
    std::vector<uint8_t> m_nextCoder;
    int m_coderCount = 0;
};

// The cube coders of the tokens.
class CTokenCoderSet {
public:
    bool Create(int count, CCodecFullColor* owner);
    int GetCount() const { return static_cast<int>(m_coders.size()); }
    CColorCubeHuffmanCoder& GetCoder(int index) { return *m_coders[index]; }
    const CColorCubeHuffmanCoder& GetCoder(int index) const { return *m_coders[index]; }
    // The longest code of the set; computed on first use after the codes exist.
    int GetLongestCodeLength();
    void ForgetLongestCodeLength() { m_longestCodeLength = -1; }

private:
    std::vector<std::unique_ptr<CColorCubeHuffmanCoder>> m_coders;
    int m_longestCodeLength = -1;
};

class CCodecFullColorAutoB : public CCodecFullColorAuto {
public:
    CCodecFullColorAutoB();
    ~CCodecFullColorAutoB() override;

    int GetSymbolCount() const override;
    int GetCodecType() const override { return kFullColorTypeAutoB; }
    const char* GetCodecName() const override { return FormatAutoCodecName("B"); }
    int SetCodecParam4(int options) override;
    int GetCodecParam4() const override { return static_cast<int>(m_options); }
    int GetMaxCodeLength() const override;
    bool OnStorageOpen() override;
    bool OnStorageClose() override;
    bool BuildDecodeTables() override;
    bool PrepareDecode() override;
    bool Save() override;
    bool Load() override;
    bool BeginPass() override;
    bool EndPass() override;
    int GetEscapeCount() const override { return 0; }
    int GetSubCoderCount() const override { return m_subCoderCount; }
    int GetChannelSymbolCount() const override { return 256 + GetLiteralRunLimit(); }
    int GetLiteralRunLimit() const override { return kLiteralRunLimit; }
    bool UsesOwnCoder() const override { return !UsesTokenSet(); }
    bool DecodeResidualRow(RESIDUAL_DECODE_STATE& state) override;
    bool EncodeResidualRow(RESIDUAL_CODE_STATE& state) override;

    // (Re)creates the coder sets the option word asks for and fills the coder table.
    bool BuildSubCoders();
    // The thresholds of the context models, from the sample bits and the level.
    bool SetContextThresholds();
    int GetTokenThreshold() const { return m_tokenThreshold; }
    int GetLiteralThreshold() const { return m_literalThreshold; }
    uint32_t GetOptions() const { return m_options; }

    // The display name with `suffix` and the option word in two digits.
    const char* FormatAutoCodecName(const char* suffix) const;

    // The bits of one length.
    void PutNarrowLength(CHuffmanCodeBase& coder, uint32_t value, BitCursor& out);
    void PutWideLength(CHuffmanCodeBase& coder, uint32_t value, BitCursor& out);

protected:
    bool SaveVersion1B();
    bool LoadVersion1B();

private:
    struct EncoderWork;

    bool UsesTokenSet() const { return (m_options & (kOptionTokenPair | kOptionTokenShells)) != 0; }
    bool UsesLiteralSets() const {
        return (m_options & (kOptionLiteralContext | kOptionLiteralContexts)) != 0;
    }
    bool CreateEncoderWork();
    bool Tokenise(const BYTE* cells, int stride, int count);
    bool WriteSegments(BitCursor& out, CRowOutput* output);
    bool PutLiteralChannel(int channel, BitCursor& out, CRowOutput* output);
    bool PutTokens(BitCursor& out, CRowOutput* output);
    CHuffmanCodeBase& LiteralCoderAfter(int channel, BYTE value);
    CHuffmanCodeBase& TokenCoderAfter(uint32_t token);

    bool ReadLength(const CHuffmanCodeBase& coder, CBitReader& reader, bool wide, int limit,
                    int* length);
    bool GetLiteralChannel(int channel, CBitReader& reader, uint32_t* cells, int count);
    bool GetTokensCtx(CBitReader& reader, uint32_t* cells, int count);
    const CHuffmanCodeBase& LiteralDecoderAfter(int channel, BYTE value) const;
    // The token coder that follows cube symbol s.
    const CHuffmanCodeBase& TokenDecoderAfter(uint32_t s) const;
    // The decode tables of the literal channels and of the tokens, from the coders' own tables
    // and the context rules above; built before the first row they decode.
    bool BuildContextDecodeTables();
    void ClearContextDecodeTables();

    CWideLengthCoder m_codedLengthCoder;
    CNarrowLengthCoder m_literalLengthCoder;
    CNarrowLengthCoder m_segmentCountCoder;
    std::unique_ptr<EncoderWork> m_encoderWork;
    std::vector<const CHuffmanCodeBase*> m_tokenLookup;
    CMallocMemoryBlock<uint32_t> m_segmentLengths;
    CMallocMemoryBlock<uint32_t> m_tokenCells;
    CMallocMemoryBlock<uint32_t> m_literalCells;
    std::array<std::unique_ptr<CLiteralCoderSet>, 3> m_literalSets;
    std::unique_ptr<CTokenCoderSet> m_tokenSet;
    std::array<CContextDecodeTable, 3> m_literalDecode;
    CContextDecodeTable m_tokenDecode;
    int32_t m_subCoderCount = kFullColorChannels;
    uint16_t m_tokenThreshold = 0;
    uint8_t m_literalThreshold = 0;
    uint32_t m_options = kDefaultAutoBOptions;
    mutable std::string m_displayName;
};

}  // namespace qmtrace
