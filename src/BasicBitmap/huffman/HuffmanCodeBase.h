// The root of every coder and codec of the compressed storage: one Huffman code over an alphabet
// of n symbols, the counting and coding passes, the decode tables, and the virtual interface
// through which the compressed raster drives a codec without knowing its class.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "BasicBitmap/huffman/BitReader.h"
#include "BasicBitmap/huffman/CoderMemory.h"
#include "foundation/MemoryBlock.h"
#include "platform/Types.h"

namespace qmtrace {

enum class CoderMode : int32_t { Counting = 0, Coding = 1, Idle = 2 };

// Where the next bit goes: a byte buffer, the index of the current byte and the bit position in
// it (7 = the top bit of a fresh byte).
struct BitCursor {
    BYTE* base = nullptr;
    uint32_t byteIndex = 0;
    int8_t bitPosition = 7;
};

// One symbol's code: its bit string starts in the top bit of the first byte, filled with 0 bits
// to whole bytes.
struct CodeRecord {
    int32_t length = 0;  // 0 = the symbol has no code
    int32_t poolOffset = 0;
    BYTE* bits = nullptr;
};

// A code the long-code lists hold: the bits after the common prefix, left-aligned.
struct LongCodeEntry32 {
    uint32_t value = 0;
    uint32_t mask = 0;
    uint32_t symbol = 0;
    uint32_t remaining = 0;  // code bits after the prefix
};

struct LongCodeEntry64 {
    uint32_t first = 0;
    uint32_t second = 0;
    uint32_t secondMask = 0;
    uint32_t symbol = 0;
    uint32_t remaining = 0;
};

// A code too long for both lists, kept with its own bits so that the search still works after the
// code records are gone.
struct VeryLongCode {
    int symbol = 0;
    int length = 0;
    std::vector<BYTE> bits;
};

// The tables of the codes that a decoder's first lookup does not resolve.
struct CHuffmanLongTables {
    std::vector<LongCodeEntry32> list32;  // by value, ascending
    std::vector<LongCodeEntry64> list64;  // by code length, ascending
    std::vector<VeryLongCode> veryLong;   // in symbol order
};

class CHuffmanCodeBase {
public:
    static constexpr int kFastTableBits = 16;
    static constexpr int kFastTableSize = 1 << kFastTableBits;
    static constexpr int kWideAlphabet = 2048;       // from here the tables take 32-bit entries
    static constexpr int kWideShortAlphabet = 4095;  // from here the short table is the wide form
    static constexpr uint32_t kNoLongCode = 65535;
    static constexpr int kNotApplicable = -2;

    CHuffmanCodeBase();
    CHuffmanCodeBase(const CHuffmanCodeBase&) = delete;
    CHuffmanCodeBase& operator=(const CHuffmanCodeBase&) = delete;
    virtual ~CHuffmanCodeBase();

    // The 38 operations through which a coder is driven, in the order the codec layer knows them.
    virtual bool BuildDecodeTables();
    virtual int GetPassCount() const { return 2; }
    virtual bool Begin(int pass);
    virtual int GetSymbolCount() const = 0;
    virtual int GetCodecType() const;
    virtual bool IsRowDependent() const { return false; }
    virtual const char* GetCodecName() const { return "unknown"; }
    virtual bool IsFullColorCodec() const { return false; }
    virtual bool Is256ColorCodec() const { return false; }
    virtual bool ResetBits();
    virtual BYTE* FinishToBuffer() { return Finish(FinishTarget::Detached); }
    virtual BYTE* FinishToBlock() { return Finish(FinishTarget::Block); }
    virtual BYTE* AllocFromBlock(int bytes);
    virtual bool BuildCodes();
    virtual int GetBytesWritten() const;
    virtual int SetCodecParam1(int) { return kNotApplicable; }
    virtual int GetCodecParam1() const { return kNotApplicable; }
    virtual int SetCodecParam2(int) { return kNotApplicable; }
    virtual int GetCodecParam2() const { return kNotApplicable; }
    virtual int SetCodecParam3(int) { return kNotApplicable; }
    virtual int GetCodecParam3() const { return kNotApplicable; }
    virtual int SetCodecParam4(int) { return kNotApplicable; }
    virtual int GetCodecParam4() const { return kNotApplicable; }
    virtual int GetCodecMode() const { return kNotApplicable; }
    virtual int GetCountPass() const { return 0; }
    virtual int GetCodePass() const { return 1; }
    virtual bool IsUnfilled() const { return true; }
    virtual int GetMaxCodeLength() const { return m_longestCodeLength; }
    virtual bool BuildShortDecodeTable();
    virtual bool BuildLongDecodeTables();
    virtual bool OnStorageOpen() { return true; }
    virtual bool OnStorageClose() { return true; }
    virtual bool Save();
    virtual bool Load();
    virtual bool WriteBytes(const void* data, uint32_t count);
    virtual bool ReadBytes(void* data, uint32_t count);
    virtual bool GetStreamPosition(uint32_t* position);

    // Forgets the code and the counts; the blocks keep their memory for reuse.
    void Reset();
    bool AllocCounts(int symbolCount);
    bool AllocCodeRecords();
    bool AllocCodePool();
    bool PutPoolByte(uint32_t& position, BYTE value);
    bool AssignCanonicalCodes();
    bool KeepCodeLengths();

    bool SetBitBuffer(CBitOutputBuffer* buffer) {
        m_currentBitBuffer = buffer;
        return true;
    }
    CBitOutputBuffer* GetBitBuffer() const { return m_currentBitBuffer; }
    CoderMode GetMode() const { return m_mode; }
    void SetMode(CoderMode mode) { m_mode = mode; }
    int GetLastPass() const { return m_lastPass; }

    // Counting: one more of `symbol`. Otherwise: appends its code at `out`. The byte after the
    // last bit written is always overwritten, so `out` needs two bytes beyond the current one.
    void PutSymbol(int symbol, BitCursor& out) {
        if (m_mode == CoderMode::Counting) {
            ++m_counts[symbol];
            return;
        }
        const CodeRecord& code = m_codeRecords[symbol];
        if (code.length <= 8) {
            PutByteBits(code.bits[0], code.length, out);
        } else if (code.length <= 16) {
            PutTwoBytes(code.bits, code.length, out);
        } else {
            PutLongCode(code, out);
        }
    }

    // In the coding pass appends the top `count` (1 ... 8) bits of value.
    void WriteBits(int count, BYTE value, BitCursor& out) {
        if (m_mode == CoderMode::Coding) PutByteBits(value, count, out);
    }

    // The first bits of the bound source that begin a code, or -1 with nothing consumed. Codes
    // longer than the fast table are searched bit by bit unless `noSearch`.
    void BindDecodeSource(CBitReader* reader) { m_decodeSource = reader; }
    CBitReader* GetDecodeSource() const { return m_decodeSource; }
    int DecodeSymbolSlow(bool noSearch = false);

    enum class FinishTarget { Detached = 0, Block = 1 };
    // The coded bytes of the pass, followed by the tail fill a table decoder may read into.
    BYTE* Finish(FinishTarget where);
    static BYTE* AllocDetachedBuffer(int bytes);

    void FreeDecodeTables();
    void FreeCodeRecords();
    bool TrimBlock();

    void SetSampleBits(int bits) { m_sampleBits = bits; }
    int GetSampleBits() const { return m_sampleBits; }
    int GetSampleShift() const { return 8 - m_sampleBits; }

    // New blocks of the block allocator are zero-filled while this is set.
    void SetZeroFillRequest(bool zeroFill) { m_zeroFillRequest = zeroFill; }
    bool GetZeroFillRequest() const { return m_zeroFillRequest; }

    bool SetPalette(int count, const uint32_t* entries);
    bool AllocPalette(int count);
    void FreePalette();
    int GetPaletteCount() const { return m_paletteCount; }
    const uint32_t* GetPaletteEntries() const { return m_palette.GetData(); }
    uint32_t* GetPaletteEntries() { return m_palette.GetData(); }

    // The saved code: lengths as bytes, 0 = no code. The table is written and read through the
    // coder's byte stream.
    bool WriteCodeLengthTable(int mode);
    bool ReadCodeLengthTable(int symbolCount);
    bool SetCodeLengths(int symbolCount, const BYTE* lengths);

    // The short table of the sub-coders and the tables of long codes; a decoder's first lookup
    // misses only for codes that `DecodeLongSymbol` then finds.
    bool BuildShortTable(int indexBits);
    bool BuildMultiLevelTables(int readerBits, int shortestLength, int prefixReach,
                               int smallestIndexBits, int largestIndexBits, int extraCount,
                               const uint16_t* extraSymbols);
    // Decodes one symbol after the common prefix has been consumed; kNoLongCode when no code
    // matches, with nothing consumed.
    uint32_t DecodeLongSymbol(CBitReader& reader) const;
    // The common prefix and the prefix table: the decoders consume the prefix, then look up the
    // next `GetPrefixIndexBits` bits. An entry is (remaining bits, symbol), or 0 for none.
    bool HasPrefixTable() const { return m_prefixIndexBits > 0; }
    int GetPrefixLength() const { return m_prefixLength; }
    int GetPrefixIndexBits() const { return m_prefixIndexBits; }
    bool LookUpPrefix(uint32_t index, int* remaining, int* symbol) const {
        const uint32_t entry = m_prefixWide ? m_prefixTable32[index] : m_prefixTable16[index];
        if (entry == 0) return false;
        *remaining = static_cast<int>(m_prefixWide ? entry >> 24 : entry >> 11);
        *symbol = static_cast<int>(m_prefixWide ? entry & 0xFFFFFF : entry & 0x7FF);
        return true;
    }
    // One decode step through the prefix table and the long lists. Decoders take it for every
    // code their first table misses, so the prefix step is inline.
    uint32_t DecodeEscapedSymbol(CBitReader& reader) const {
        if (HasPrefixTable()) {
            reader.Skip(m_prefixLength);
            int remaining = 0;
            int symbol = 0;
            if (LookUpPrefix(reader.Peek(m_prefixIndexBits), &remaining, &symbol)) {
                reader.Skip(remaining);
                return static_cast<uint32_t>(symbol);
            }
        }
        return DecodeLongSymbol(reader);
    }

    int GetSymbolCountField() const { return m_symbolCount; }
    const uint64_t* GetCounts() const { return m_counts; }
    uint64_t* GetCounts() { return m_counts; }
    const CodeRecord* GetCodeRecords() const { return m_codeRecords; }
    const BYTE* GetCodeLengths() const { return m_codeLengths.GetData(); }
    int GetLastCodedSymbol() const { return m_lastCodedSymbol; }
    int GetLongestCodeLength() const { return m_longestCodeLength; }

    // The 65,536-entry table: entry = symbol | length << 11 (16-bit) or << 24 (32-bit); all ones
    // where no code of up to 16 bits begins. It exists between BuildDecodeTables and
    // FreeDecodeTables.
    bool HasFastTable() const { return m_fastTable16 || m_fastTable32; }
    // Looks up the 16 bits `index`: true with the symbol and length when a short code begins there.
    bool LookUpFast(uint32_t index, int* symbol, int* length) const {
        if (m_fastTable16) {
            const uint16_t entry = m_fastTable16[index];
            if (entry == 0xFFFF) return false;
            *symbol = entry & 0x7FF;
            *length = entry >> 11;
            return true;
        }
        if (!m_fastTable32) return false;
        const uint32_t entry = m_fastTable32[index];
        if (entry == 0xFFFFFFFF) return false;
        *symbol = static_cast<int>(entry & 0xFFFFFF);
        *length = static_cast<int>(entry >> 24);
        return true;
    }
    const uint16_t* GetFastTable16() const { return m_fastTable16; }
    const uint32_t* GetFastTable32() const { return m_fastTable32; }
    const uint16_t* GetShortTableNarrow() const { return m_shortTableNarrow; }
    const BYTE* GetShortTableWide() const { return m_shortTableWide; }
    int GetShortTableSize() const { return m_shortTableSize; }
    int GetShortTableShift() const { return m_shortTableShift; }
    const CHuffmanLongTables* GetLongTables() const { return m_longTables.get(); }

    // The coding rectangle, set by the row codecs; only the counts are used here.
    struct CodingRectangle {
        int firstRow = -1, lastRow = -1, firstColumn = -1, lastColumn = -1;
        int rowCount = -1, columnCount = -1;
    };

protected:
    // Whether a saved code-length table of this coder may itself be run-length coded; the
    // run-length coder's own table may not, or a damaged file could nest tables without end.
    virtual bool AcceptsRunLengthTable() const { return true; }
    bool CreateOwnBitBuffer();
    void ReleaseOwnBitBufferObject();

    CodingRectangle m_rectangle;
    CBitOutputBuffer* m_currentBitBuffer = nullptr;
    std::unique_ptr<CBitOutputBuffer> m_ownBitBuffer;

private:
    static void PutByteBits(BYTE bits, int length, BitCursor& out);
    static void PutTwoBytes(const BYTE* bits, int length, BitCursor& out);
    static void PutLongCode(const CodeRecord& code, BitCursor& out);
    bool MatchesCodeBits(const BYTE* bits, int fromBit, int length, uint64_t ahead,
                         const CBitReader& reader) const;
    bool BuildTree(std::vector<int>& depths);
    bool WriteCodePaths(const std::vector<int>& depths);

    int m_symbolCount = 0;
    CMallocMemoryBlock<uint64_t> m_countBlock;
    uint64_t* m_counts = nullptr;
    CodeRecord* m_codeRecords = nullptr;
    BYTE* m_codePool = nullptr;
    int m_codePoolSize = 0;

    int m_shortTableShift = 0;
    CMallocMemoryBlock<uint16_t> m_prefixTable16;
    CMallocMemoryBlock<uint32_t> m_prefixTable32;
    bool m_prefixWide = false;
    int m_prefixIndexBits = 0;
    int m_prefixLength = 0;
    int m_prefixAlignment = 0;
    uint32_t m_prefixMask = 0;

    std::unique_ptr<CByteBlockAllocator> m_blockAllocator;
    bool m_zeroFillRequest = false;
    int m_blockSizeLimit = CBlockAllocator::kDefaultBlockSize;
    int m_sampleBits = 8;
    int m_lastCodedSymbol = -1;
    int m_longestCodeLength = -1;
    CoderMode m_mode = CoderMode::Counting;

    CMallocMemoryBlock<CodeRecord> m_codeRecordBlock;
    CMallocMemoryBlock<BYTE> m_codePoolBlock;
    CBitReader* m_decodeSource = nullptr;

    CMallocMemoryBlock<BYTE> m_fastTableBlock;
    const uint16_t* m_fastTable16 = nullptr;
    const uint32_t* m_fastTable32 = nullptr;

    CMallocMemoryBlock<uint16_t> m_shortTableNarrowBlock;
    CMallocMemoryBlock<BYTE> m_shortTableWideBlock;
    const uint16_t* m_shortTableNarrow = nullptr;
    const BYTE* m_shortTableWide = nullptr;
    int m_shortTableSize = 0;
    std::unique_ptr<CHuffmanLongTables> m_longTables;

    CMallocMemoryBlock<BYTE> m_codeLengths;
    CMallocMemoryBlock<uint32_t> m_palette;
    int m_paletteCount = 0;
    int m_lastPass = -1;
};

}  // namespace qmtrace
