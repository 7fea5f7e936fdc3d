// The three-channel codec that the full-colour codecs share. A row becomes one difference triple
// per pixel (to the left pixel, or to a prediction); a triple of small differences is one symbol
// of a colour cube, a larger one an escape followed by its three magnitudes, each coded by the
// coder of its channel, and runs of zero triples get symbols of their own. With dimension 1 it is
// the one-dimensional codec of type 201; the two-dimensional and automatic codecs derive from it.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "BasicBitmap/codec/CodecFullColorBase.h"
#include "BasicBitmap/codec/RasterCodec.h"
#include "foundation/MemoryBlock.h"

namespace qmtrace {

class CCodecFullColor;

inline constexpr int kFullColorTypeOneDimensional = 201;
inline constexpr char kFullColorOneDimensionalName[] = "ﾌﾙｶﾗｰ 1次元圧縮";

inline constexpr int kFullColorMinLevel = 0;
inline constexpr int kFullColorMaxLevel = 15;
inline constexpr int kFullColorDefaultLevel = 8;
inline constexpr int kFullColorEscapes = 8;
inline constexpr int kFullColorCoderSlots = 49;
inline constexpr int kFullColorChannels = 3;
inline constexpr int kFullColorModeNotChosen = -1;

// The fast decode table: one control byte and one payload per 15-bit prefix.
inline constexpr int kFastDecodeIndexBits = 15;
inline constexpr int kFastDecodeEntries = 1 << kFastDecodeIndexBits;
inline constexpr int kFastDecodeTableBytes = kFastDecodeEntries * (1 + 4);

// The number of the colour cube's triples for level n: (2n + 1)^3. A level far outside the ones
// the tables serve gives a size that no table can have.
constexpr int CubeSizeOfLevel(int level) {
    if (level < 0 || level > 600) return INT32_MAX / 2;
    return (2 * level + 1) * (2 * level + 1) * (2 * level + 1);
}

// Whether `level` is one the tables can serve.
constexpr bool IsFullColorLevel(int level) {
    return level >= kFullColorMinLevel && level <= kFullColorMaxLevel;
}

// The first-level width of the long-code tables of a full-colour code, by the level.
constexpr int FirstLevelBitsOfLevel(int level) {
    return level <= 6 ? 14 : level <= 9 ? 15 : 16;
}

// A sub-coder of a full-colour codec: its saved tables go into the owner's stream.
class CFullColorSubCoder : public CHuffmanCodeBase {
public:
    void SetOwner(CCodecFullColor* owner) { m_owner = owner; }
    CCodecFullColor* GetOwner() const { return m_owner; }

    bool WriteBytes(const void* data, uint32_t count) override;
    bool ReadBytes(void* data, uint32_t count) override;
    bool GetStreamPosition(uint32_t* position) override;

private:
    CCodecFullColor* m_owner = nullptr;
};

// The coder of one channel's escape magnitudes.
class CChannelHuffmanCoder : public CFullColorSubCoder {
public:
    static constexpr int kShortTableBits = 11;

    int GetSymbolCount() const override;
    bool BuildShortDecodeTable() override;
    bool BuildLongDecodeTables() override;
};

// The coder of the colour-cube symbols that the automatic codecs keep beside their own: the cube
// of the owner's level and eleven symbols after it. Its tables follow the owner's option word.
class CColorCubeHuffmanCoder : public CFullColorSubCoder {
public:
    static constexpr int kExtraSymbols = 11;

    int GetSymbolCount() const override;
    bool BuildShortDecodeTable() override;
    bool BuildLongDecodeTables() override;

    // Whether the owner's option word asks for the wide tables (the 2 bit set, the 8 bit clear).
    bool UsesWideTables() const;
};

// One symbol of a coder with a short table (the channel coders and the cube coders): the short
// table, then the prefix table and the long lists. kNoLongCode when no code matches, or the coder
// has no code; the caller checks the reader for an overrun.
// An entry of 0 in a narrow short table: symbol 0 with a one-bit code, or no code at all.
uint32_t DecodeZeroShortEntry(const CHuffmanCodeBase& coder, CBitReader& reader);
// Every decode loop of the residual rows runs through this, so it is inlined into each of them.
[[gnu::always_inline]] inline uint32_t DecodeChannelSymbol(const CHuffmanCodeBase& coder,
                                                           CBitReader& reader) {
    const int size = coder.GetShortTableSize();
    if (size == 0) return CHuffmanCodeBase::kNoLongCode;
    const uint32_t index = reader.Peek(std::countr_zero(static_cast<unsigned>(size)));
    if (const uint16_t* narrow = coder.GetShortTableNarrow()) {
        const uint16_t entry = narrow[index];
        if (entry == 0) return DecodeZeroShortEntry(coder, reader);
        if (entry != 0xFFFF) {
            reader.Skip((entry >> 12) + 1);
            return entry & 0xFFFu;
        }
    } else if (const BYTE* wide = coder.GetShortTableWide()) {
        const BYTE length = wide[index];
        if (length == 0) return CHuffmanCodeBase::kNoLongCode;
        if (length != 0xFF) {
            uint16_t symbol = 0;
            std::memcpy(&symbol, wide + size + 2 * static_cast<size_t>(index), 2);
            reader.Skip(length);
            return symbol;
        }
    } else {
        return CHuffmanCodeBase::kNoLongCode;
    }
    return coder.DecodeEscapedSymbol(reader);
}

// The reader state and the destination of a residual row decoder. Cells are written `stride`
// bytes apart from `current` up to `end`; bytes 0, 1, 2 hold the residuals of channels 0, 1, 2
// and, with a stride of 4, byte 3 is written 0.
struct RESIDUAL_DECODE_STATE {
    BYTE* end = nullptr;
    BYTE* current = nullptr;
    CBitReader* reader = nullptr;
    int32_t stride = 4;
    int32_t pixelCount = 0;  // the cells to decode: width, or width - 1 after a raw pixel 0
};

class CCodecFullColor : public CCodecFullColorBase {
public:
    // The fast decode table's entry kinds.
    enum FastKind : BYTE {
        kFastOneSymbol = 0,
        kFastTwoSymbols = 1,
        kFastThreeSymbols = 2,
        kFastRun = 3,
        kFastTwoItems = 4,
        kFastThreeItems = 5,
        kFastEscape = 6,
        kFastControl = 7,
    };
    enum FastControl : uint32_t {
        kControlSlow = 0,
        kControlLongRun = 1,
        kControlEndOfRow = 2,
        kControlLastSymbol = 3,
    };

    CCodecFullColor();
    ~CCodecFullColor() override;

    bool BuildDecodeTables() override;
    int GetSymbolCount() const override;
    bool IsFullColorCodec() const override { return true; }
    // Rows end at the width; their code is followed by fill bits.
    bool IsUnfilled() const override { return false; }
    // The value is not checked here; a level outside 0 ... 15 is refused when a pass begins.
    int SetCodecParam1(int level) override;
    int GetCodecParam1() const override { return m_level; }
    int GetCodecMode() const override { return m_mode; }
    bool EncodeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                   int width) override;
    bool DecodeRow(int bitsPerPixel, const BYTE* previousRow, BYTE* out, CODED_ROW_RECORD* record,
                   int width) override;
    bool BeginPass() override;
    bool EndPass() override;
    bool PrepareDecode() override;

    virtual int GetEscapeCount() const { return kFullColorEscapes; }
    virtual int GetSubCoderCount() const { return kFullColorChannels; }
    virtual int GetChannelSymbolCount() const = 0;
    virtual int GetLiteralRunLimit() const = 0;
    virtual bool UsesOwnCoder() const { return true; }
    // Decodes the residual cells of a row of the two-dimensional codecs.
    virtual bool DecodeResidualRow(RESIDUAL_DECODE_STATE& state);
    // Called after a two-dimensional row's residuals are decoded, before its prediction is undone.
    virtual bool OnRowDecoded(int bitsPerPixel, const BYTE* previousRow, BYTE* row,
                              const CODED_ROW_RECORD* record, int width, int bytesPerPixel);

    // The sub-coders whose codes the codec builds, saves and loads; entries 0, 1, 2 are the
    // channel coders.
    CHuffmanCodeBase* GetSubCoder(int index) const { return m_coders[index]; }
    void SetSubCoder(int index, CHuffmanCodeBase* coder) { m_coders[index] = coder; }
    CChannelHuffmanCoder& GetChannelCoder(int channel) { return m_channelCoders[channel]; }
    const CChannelHuffmanCoder& GetChannelCoder(int channel) const {
        return m_channelCoders[channel];
    }

    int GetDimension() const { return m_dimension; }
    void SetDimension(int dimension) { m_dimension = dimension; }
    int GetLevel() const { return m_level; }
    // T, computed from the level when not yet known.
    int GetCubeSize() const { return m_cubeSize >= 0 ? m_cubeSize : CubeSizeOfLevel(m_level); }
    int GetIndexBits() const { return m_indexBits; }
    int GetModeNumber() const { return m_mode; }
    void SetModeNumber(int mode) { m_mode = mode; }
    int GetVerticalFlag() const { return m_vertical; }
    void SetVerticalFlag(int vertical) { m_vertical = vertical != 0 ? 1 : 0; }
    int GetFirstLevelBits() const { return FirstLevelBitsOfLevel(m_level); }

    // The mode a row is coded in: families 2 and 3 fall back to family 1 without a row above.
    int GetRowMode(const BYTE* previousRow) const;
    // Whether a row's first pixel is predicted from the pixel above.
    bool HasUpperReference(int rowMode, const BYTE* previousRow) const;

    // Triple -> cube symbol; exists from the start of a counting pass to the end of the coding
    // pass. Indexed by (d0 + n) << 2B | (d1 + n) << B | (d2 + n).
    bool BuildSymbolIndex();
    void FreeSymbolIndex() { m_symbolIndex.Free(); }
    const uint16_t* GetSymbolIndex() const { return m_symbolIndex.GetData(); }
    int CubeSymbol(int d0, int d1, int d2) const {
        const int n = m_level;
        const int b = m_indexBits;
        return m_symbolIndex[(d0 + n) << 2 * b | (d1 + n) << b | (d2 + n)];
    }

    // Cube symbol -> triple: packed signed for one-dimensional decoding (added to a pixel read as
    // a little-endian word), as residual bytes for two-dimensional decoding.
    bool BuildInverseTables();
    void FreeInverseTables();
    const uint32_t* GetInverseTable1D() const { return m_inverse1D.GetData(); }
    const uint32_t* GetInverseTable2D() const { return m_inverse2D.GetData(); }
    const BYTE* GetFastDecodeTable() const { return m_fastDecodeTable.GetData(); }

    // Row encoders. They return false only when the bit buffer cannot grow.
    bool EncodeRow1D(const BYTE* row, int width);
    bool EncodeRow2D(const BYTE* previousRow, const BYTE* row, int width);
    bool EncodeFirstRow2D(const BYTE* row, int width);
    bool EncodeNextRow2D(const BYTE* previousRow, const BYTE* row, int width);
    // Codes residual cells `first` ... `last`, `stride` bytes apart from `cells` (the cell of pixel
    // `first`); bytes 0, 1, 2 are the signed residuals and a cell whose word is 0 is a zero
    // triple. In the coding pass `output` holds the position; it is null while counting.
    bool EncodeResidualCells(const BYTE* cells, int stride, int first, int last,
                             CRowOutput* output);
    // The bits of a run of more than 10 zero triples.
    void PutRunLength(int length, BitCursor& out);

    // Row decoders.
    bool DecodeRow1D(int bitsPerPixel, const BYTE* previousRow, BYTE* row, CODED_ROW_RECORD* record,
                     int width);
    bool DecodeRow2D(int bitsPerPixel, const BYTE* previousRow, BYTE* row, CODED_ROW_RECORD* record,
                     int width);
    // The inverse of modes 100 (no previous row) and 200; pixel 0 stays.
    static void UndoBasicPrediction(const BYTE* previousRow, BYTE* row, int bytesPerPixel,
                                    int width);
    // One symbol of the own code past the fast table; kNoLongCode when none matches.
    uint32_t DecodeOwnSymbol(CBitReader& reader) const;

protected:
    // The saved block: mode word, level, the own code and the sub-coders' codes.
    bool SaveVersion1();
    bool LoadVersion1();
    bool SaveModeWord();
    bool LoadModeWord();
    bool SaveLevelAndOwnCodes();
    bool LoadLevelAndOwnCodes();

    // The reader of a row's coded bytes; past them it reads one bits.
    bool OpenFullColorRow(CODED_ROW_RECORD* record, CBitReader& reader);
    // Reads the raw first pixel of a row into bytes 0, 1, 2 of `pixel`.
    bool ReadRawPixel(CBitReader& reader, BYTE* pixel);
    // The error of damaged row code: short when the reader ran past the row's bytes.
    static bool ReportRowDamage(const CBitReader& reader);
    // A row's code ends where its pixels end: what follows is fill.
    static bool CheckRowEnd(const CBitReader& reader);

private:
    // The position of a row's bits: the bit buffer's in the coding pass; while counting the
    // cursor is never written through.
    bool OpenRowOutput(CRowOutput& output, int64_t expectedBytes);
    template <bool OneDimensional>
    bool EncodeDifferenceRow(const BYTE* row, int width);
    void EncodeZeroRun(int length, BitCursor& out, bool oneDimensional);
    void EncodeTriple1D(int d0, int d1, int d2, BitCursor& out);
    void EncodeTriple2D(int r0, int r1, int r2, BitCursor& out);
    template <bool OneDimensional>
    void EncodeTriple(int r0, int r1, int r2, BitCursor& out);
    void WriteRawPixel(const BYTE* pixel, BitCursor& out);
    bool BuildFastDecodeTable();
    uint32_t FastEntry(uint32_t prefix, BYTE* control) const;
    template <class Sink>
    bool DecodeSymbols(CBitReader& reader, Sink& sink);

    std::array<CHuffmanCodeBase*, kFullColorCoderSlots> m_coders{};
    std::array<CChannelHuffmanCoder, kFullColorChannels> m_channelCoders;
    int32_t m_dimension = 0;
    CMallocMemoryBlock<BYTE> m_fastDecodeTable;
    int32_t m_level = kFullColorDefaultLevel;
    CMallocMemoryBlock<uint32_t> m_inverse1D;
    CMallocMemoryBlock<uint32_t> m_inverse2D;
    CMallocMemoryBlock<uint16_t> m_symbolIndex;
    int32_t m_indexBits = 0;
    int32_t m_cubeSize = -1;
    int32_t m_mode = kFullColorModeNotChosen;
    int32_t m_vertical = 0;
};

// The one-dimensional codec of type 201: left differences, mode 100, no reference to the row
// above.
class CCodecFullColor1D : public CCodecFullColor {
public:
    static constexpr int kChannelSymbols = 256;

    CCodecFullColor1D();
    int GetCodecType() const override { return kFullColorTypeOneDimensional; }
    const char* GetCodecName() const override { return kFullColorOneDimensionalName; }
    int GetChannelSymbolCount() const override { return kChannelSymbols; }
    int GetLiteralRunLimit() const override { return 0; }
    bool Save() override;
    bool Load() override;
};

}  // namespace qmtrace
