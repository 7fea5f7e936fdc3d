// The two-dimensional full-colour codec and the automatic codecs built on it. The two-dimensional
// codec codes each row against the row above with the gradient prediction. The automatic codecs
// first sample the rows to estimate what each of the 48 predictor modes would cost, keep the
// cheapest for the whole image, and code the residual rows that mode gives.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "BasicBitmap/codec/CodecFullColor.h"
#include "BasicBitmap/codec/FullColorPredictor.h"
#include "foundation/MemoryBlock.h"

namespace qmtrace {

inline constexpr int kFullColorTypeTwoDimensional = 202;
inline constexpr int kFullColorTypeAutoA = 203;
inline constexpr char kFullColorTwoDimensionalName[] = "ﾌﾙｶﾗｰ 2次元圧縮";

class CCodecFullColor2D : public CCodecFullColor {
public:
    static constexpr int kChannelSymbols = 128;

    // Dimension 2, mode 200, vertical flag 1.
    CCodecFullColor2D();

    int GetCodecType() const override { return kFullColorTypeTwoDimensional; }
    const char* GetCodecName() const override { return kFullColorTwoDimensionalName; }
    // Rows depend on the row above unless a family-1 mode codes pixel 0 raw.
    bool IsRowDependent() const override;
    int GetChannelSymbolCount() const override { return kChannelSymbols; }
    int GetLiteralRunLimit() const override { return 0; }
    bool Save() override;
    bool Load() override;
};

// What the sampling pass gathers: per family the estimated bit costs of the three channels'
// residuals and of their three pairwise differences.
struct ModeCostSums {
    enum Quantity { kChannel0, kChannel1, kChannel2, kChannel01, kChannel02, kChannel12 };
    std::array<std::array<uint64_t, 6>, 3> sums{};  // [family - 1][quantity]
};

// The estimated bits of a residual of magnitude v (0 ... 255).
inline constexpr const std::array<int32_t, 256> kMagnitudeCost = {
    1,  3,  4,  5,  6,  7,  7,  8,  8,  9,  9,  10, 10, 10, 11, 11, 11, 11, 11, 12, 12, 12, 12, 12,
    12, 13, 13, 13, 13, 13, 13, 13, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 14, 15, 15, 15, 15, 15,
    15, 15, 15, 15, 15, 15, 15, 15, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
    16, 16, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17, 17,
    17, 17, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18, 18,
    18, 18, 18, 18, 18, 18, 18, 18, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19,
    19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19, 19,
    19, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20,
    20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20,
    20, 20, 20, 20, 20, 20, 20, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,
    21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21, 21,
};

// The cost of variant `variant` from one family's sums: the sum of the three quantities it codes.
uint64_t VariantCost(const std::array<uint64_t, 6>& sums, int variant);

class CCodecFullColorAuto : public CCodecFullColor2D {
public:
    static constexpr int kDefaultFamilyMask = 7;
    static constexpr int kDefaultMode = 200;
    static constexpr int kVerticalFlagBit = 8;

    // Dimension 2, mode not chosen, vertical flag 1, all families, default mode 200.
    CCodecFullColorAuto();
    ~CCodecFullColorAuto() override;

    int GetPassCount() const override;
    int GetCountPass() const override;
    int GetCodePass() const override;
    int SetCodecParam2(int familyMask) override;
    int GetCodecParam2() const override { return m_familyMask; }
    int SetCodecParam3(int mode) override;
    int GetCodecParam3() const override { return m_defaultMode; }
    bool Save() override;
    bool Load() override;
    bool EncodeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                   int width) override;
    bool BeginPass() override;
    bool EndPass() override;
    // Undoes the pair remap of codec C; the other codecs have no remap tables.
    bool OnRowDecoded(int bitsPerPixel, const BYTE* previousRow, BYTE* row,
                      const CODED_ROW_RECORD* record, int width, int bytesPerPixel) override;

    // Passes of a subclass between the sampling pass and the counting pass.
    virtual int GetExtraPassCount() const { return 0; }
    // Codes the residual cells of one row.
    virtual bool EncodeResidualRow(RESIDUAL_CODE_STATE& state) = 0;

    using CHuffmanCodeBase::SetMode;
    // Sets the predictor mode; the vertical flag comes from bit 3 of the family mask.
    void SetMode(int mode);
    // No family is sampled: every row uses the default mode.
    bool IsFixedMode() const { return (m_familyMask & 7) == 0; }

    // The sampling pass: adds one row's estimated residual costs.
    bool SampleModeCosts(int y, int lastRow, const BYTE* previousRow, const BYTE* row, int width);
    // Sets the cheapest mode of the sampled families.
    bool ChooseMode();
    const ModeCostSums* GetModeCostSums() const { return m_statistics.get(); }
    // The display name of the current mode with `suffix` for the codec.
    const char* GetModeName(const std::string& suffix) const;

    // The residual buffer of the counting and coding passes.
    bool EnsureResidualBuffer();
    void FreeResidualBuffer();
    // Fills the residual buffer for one row of the current mode.
    bool PrepareResidualRow(RESIDUAL_ROW_INFO& info);
    // Counts or codes one row: its raw first pixel, if any, and its residual cells.
    bool EncodeModeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row, int width);

    // The pair-remap tables of codec C: three forward tables while it codes, three inverse ones
    // for decoding.
    bool AllocRemapTables();
    void FreeRemapTables();
    bool AllocInversePairTables();
    void FreeInversePairTables();
    bool HasRemapTables() const { return !m_forwardPairTables[0].IsEmpty(); }
    BYTE* GetForwardPairTable(int channel) { return m_forwardPairTables[channel].GetData(); }
    BYTE* GetInversePairTable(int channel) { return m_inversePairTables[channel].GetData(); }

private:
    int32_t m_familyMask = kDefaultFamilyMask;
    int32_t m_defaultMode = kDefaultMode;
    std::unique_ptr<ModeCostSums> m_statistics;
    std::unique_ptr<CMallocMemoryBlock<BYTE>> m_residualBuffer;
    int64_t m_residualBufferSize = 0;
    mutable std::string m_name;
    std::array<CMallocMemoryBlock<BYTE>, 3> m_forwardPairTables;
    std::array<CMallocMemoryBlock<BYTE>, 3> m_inversePairTables;
};

// The automatic codec of type 203: residual rows coded with the cube, escape and run symbols of
// the two-dimensional codec.
class CCodecFullColorAutoA : public CCodecFullColorAuto {
public:
    int GetCodecType() const override { return kFullColorTypeAutoA; }
    const char* GetCodecName() const override { return GetModeName("A"); }
    bool EncodeResidualRow(RESIDUAL_CODE_STATE& state) override;
};

}  // namespace qmtrace
