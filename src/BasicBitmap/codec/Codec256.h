// The 256-colour codecs: the 263-symbol alphabet of literals, runs and the end of a row that the
// three share, and the simple (101), standard (102) and high-compression (103) codecs.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "BasicBitmap/codec/RasterCodec.h"
#include "foundation/MemoryBlock.h"

namespace qmtrace {

// The symbols of a coded 256-colour row.
inline constexpr int kCodec256Symbols = 263;
inline constexpr int kFirstShortRun = 256;  // 256 ... 260: the left pixel 1 ... 5 more times
inline constexpr int kLongRun = 261;        // followed by a length field
inline constexpr int kEndOfRow = 262;

enum CodecType : int {
    kCodecSimple256 = 101,
    kCodecStandard256 = 102,
    kCodecHigh256 = 103,
};

class CCodec256Base : public CRasterCodec {
public:
    int GetSymbolCount() const override { return kCodec256Symbols; }
    bool Is256ColorCodec() const override { return true; }

    // The multi-symbol row decode table of the simple and standard codecs.
    virtual bool BuildFastDecodeTable() { return true; }
    virtual bool AllocFastDecodeTable() { return true; }
    virtual void FreeFastDecodeTable() {}
    virtual bool UseFastDecoder() const { return false; }

    // Codes a run of `length` >= 1 repeats of the left pixel with this coder.
    void PutRun(int length, BitCursor& out);

    // The next 8 bits of the bound decode source, the first in the top bit; `count` (1 ... 8) of
    // them are consumed.
    bool ReadBits(int count, BYTE* out);

    // The slots a sub-coder never has called.
    bool EncodeRow(int, int, const BYTE*, const BYTE*, int) override;
    bool DecodeRow(int, const BYTE*, BYTE*, CODED_ROW_RECORD*, int) override;
    bool PrepareDecode() override;

protected:
    // The palette as saved: a count, then bytes 0, 1, 2 of each entry.
    bool SavePalette();
    bool LoadPalette();
    bool ReadVersion();
    bool WriteVersion();
    // Mode 1 and the decode tables, after the tables are read.
    bool FinishLoad();
};

// The length field of a long run (11 or more), the same for the 256-colour and the full-colour
// codecs: 0 and 4 bits for 11 ... 26, 1 0 and 8 bits for 27 ... 282, 1 1 and 24 bits beyond.
inline constexpr int kLongestRunField = 283 + (1 << 24) - 1;
// Writes the field (in the coding pass only) with `coder`.
void WriteLongRunLength(CHuffmanCodeBase& coder, int length, BitCursor& out);
// Decodes the long-run length field; 0 when the field passes the end.
int ReadLongRunLength(CBitReader& reader);

// The table of the simple and standard codecs: 32,768 entries, indexed by the next 15 bits.
class CRowDecodeTable {
public:
    static constexpr int kIndexBits = 15;
    bool Build(const CHuffmanCodeBase& coder);
    void Free() { m_entries.Free(); }
    bool Exists() const { return !m_entries.IsEmpty(); }
    const uint32_t* GetEntries() const { return m_entries.GetData(); }

private:
    CMallocMemoryBlock<uint32_t> m_entries;
};

class CCodec256Simple : public CCodec256Base {
public:
    ~CCodec256Simple() override { FreeFastDecodeTable(); }
    int GetCodecType() const override { return kCodecSimple256; }
    const char* GetCodecName() const override { return "256色 圧縮（ｼﾝﾌﾟﾙ）"; }
    bool Save() override;
    bool Load() override;
    bool EncodeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                   int width) override;
    bool DecodeRow(int bitsPerPixel, const BYTE* previousRow, BYTE* out, CODED_ROW_RECORD* record,
                   int width) override;
    bool KeepsDecodePosition() const override { return true; }
    bool PrepareDecode() override { return BuildFastDecodeTable(); }
    bool BuildFastDecodeTable() override;
    bool AllocFastDecodeTable() override { return true; }
    void FreeFastDecodeTable() override { m_table.Free(); }
    bool UseFastDecoder() const override { return true; }

private:
    CRowDecodeTable m_table;
};

// Codes each pixel by the rank of its colour among the colours that follow its left neighbour.
class CCodec256Standard : public CCodec256Base {
public:
    static constexpr uint32_t kPairCountLimit = 4'294'967'040u;

    struct PairEntry {
        uint32_t count = 0;
        BYTE left = 0;
        BYTE colour = 0;
        BYTE unused[2] = {0, 0};
    };

    ~CCodec256Standard() override;
    int GetCodecType() const override { return kCodecStandard256; }
    const char* GetCodecName() const override { return "256色 圧縮（標準）"; }
    bool Save() override;
    bool Load() override;
    bool EncodeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                   int width) override;
    bool DecodeRow(int bitsPerPixel, const BYTE* previousRow, BYTE* out, CODED_ROW_RECORD* record,
                   int width) override;
    bool BeginPass() override;
    bool EndPass() override;
    bool KeepsDecodePosition() const override { return true; }
    bool PrepareDecode() override { return BuildFastDecodeTable(); }
    bool BuildFastDecodeTable() override;
    bool AllocFastDecodeTable() override { return true; }
    void FreeFastDecodeTable() override { m_table.Free(); }
    bool UseFastDecoder() const override { return true; }

    // colour[rank * 256 + left]
    const BYTE* GetInverseRanks() const { return m_inverseRanks.GetData(); }

private:
    bool CountRow(const BYTE* row, int width);
    bool RankPairs();

    CMallocMemoryBlock<PairEntry> m_pairs;
    CMallocMemoryBlock<BYTE> m_ranks;         // rank[left * 256 + colour]
    CMallocMemoryBlock<BYTE> m_inverseRanks;  // colour[rank * 256 + left]
    CRowDecodeTable m_table;
};

class CCodec256High;

// The coder of one context of the high-compression codec.
class CCodec256SubCoder : public CCodec256Base {
public:
    void SetOwner(CCodec256High* owner) { m_owner = owner; }
    bool WriteBytes(const void* data, uint32_t count) override;
    bool ReadBytes(void* data, uint32_t count) override;
    bool GetStreamPosition(uint32_t* position) override;

private:
    CCodec256High* m_owner = nullptr;
};

// Codes every symbol with one of 256 codes, chosen by the colour of the pixel to the left.
class CCodec256High : public CCodec256Base {
public:
    static constexpr int kContexts = 256;
    static constexpr int kIndexBits = 8;

    ~CCodec256High() override;
    int GetCodecType() const override { return kCodecHigh256; }
    const char* GetCodecName() const override { return "256色 圧縮（高圧縮）"; }
    bool BuildDecodeTables() override;
    bool BuildCodes() override { return true; }
    bool Save() override;
    bool Load() override;
    bool EncodeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                   int width) override;
    bool DecodeRow(int bitsPerPixel, const BYTE* previousRow, BYTE* out, CODED_ROW_RECORD* record,
                   int width) override;
    bool BeginPass() override;
    bool EndPass() override;
    bool KeepsDecodePosition() const override { return true; }
    bool PrepareDecode() override;

    CCodec256SubCoder* GetSubCoder(int context) const { return m_subCoders[context].get(); }
    bool HasContextTable() const { return !m_contextTable.IsEmpty(); }
    // Drops the context table, so that rows decode symbol by symbol.
    void FreeContextTable() { m_contextTable.Free(); }

private:
    bool CreateSubCoders();
    bool DecodeWithTable(CBitReader& reader, BYTE* out, int width);
    bool DecodeBySymbols(CBitReader& reader, BYTE* out, int width);
    bool SaveSubCoder(int context, const BYTE (*specials)[2]);
    bool LoadSubCoder(int context, const BYTE (*specials)[2]);

    std::array<std::unique_ptr<CCodec256SubCoder>, kContexts> m_subCoders;
    CMallocMemoryBlock<uint32_t> m_contextTable;
};

}  // namespace qmtrace
