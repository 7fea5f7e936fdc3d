/*
 * Finds the cheapest prediction and colour variant for a full-colour image, then codes its rows
 * with them. In an Idle pass EncodeRow only adds up residual costs of sampled rows, and EndPass
 * picks the mode from the sums. In the other passes PrepareResidualRow turns a row into residual
 * cells and EncodeResidualRow codes them, writing bits only in Coding mode. The cost sums and the
 * residual buffer are set up by BeginPass, so it must precede the rows of a pass.
 */
#include "BasicBitmap/codec/FullColor2D.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/codec/CodecTexts.h"
#include "BasicBitmap/codec/FullColorCodecCPairTables.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

namespace {

// The table is indexed by mode number, 100 * family + variant.
constexpr int kModeTableSize = 400;
constexpr uint64_t kUnsetCost = ~uint64_t{0};

// Images above these heights are sampled every second, third or fifth row.
int SamplingStep(int lastRow) {
    // The limits apply to the index of the last row: 99 still takes every row, 100 every second,
    // 500 every third and 1000 every fifth.
    return lastRow < 100 ? 1 : lastRow < 500 ? 2 : lastRow < 1000 ? 3 : 5;
}

constexpr std::array<int32_t, 256> MakeByteCost() {
    std::array<int32_t, 256> costs{};
    for (int b = 0; b < 256; ++b) {
        // Residuals wrap in a byte, so 255 stands for -1 and costs the same as 1. Byte 128 becomes
        // -128, so kMagnitudeCost must reach index 128.
        const int value = b < 128 ? b : b - 256;
        costs[b] = kMagnitudeCost[value < 0 ? -value : value];
    }
    return costs;
}

// The cost of a residual byte read as a signed value; the table lookup replaces an entropy
// estimate.
constexpr std::array<int32_t, 256> kResidualByteCost = MakeByteCost();

// The quantity a coded channel costs: its own residual, or its difference to the channel it
// refers to.
constexpr int QuantityOf(int channel, int reference) {
    if (reference < 0) return channel;
    // Each pair is summed once, lower channel first. That serves both directions, since a
    // difference and its negative have equal magnitude and so equal cost: channel 2 referring to 0
    // and channel 0 referring to 2 both use kChannel02.
    const int low = channel < reference ? channel : reference;
    const int high = channel < reference ? reference : channel;
    return low == 0 ? (high == 1 ? ModeCostSums::kChannel01 : ModeCostSums::kChannel02)
                    : ModeCostSums::kChannel12;
}

template <int Family, int Bpp>
void SampleRow(const BYTE* previousRow, const BYTE* row, int width, std::array<uint64_t, 6>& sums) {
    uint64_t s0 = 0, s1 = 0, s2 = 0, s01 = 0, s02 = 0, s12 = 0;
    // Starts at pixel 1 because the left neighbour is read; a row of width 0 or 1 adds nothing.
    for (int x = 1; x < width; ++x) {
        const BYTE* pixel = row + static_cast<size_t>(x) * Bpp;
        const BYTE* above = previousRow + static_cast<size_t>(x) * Bpp;
        BYTE r[3];
        for (int k = 0; k < 3; ++k) {
            int predicted = 0;
            if constexpr (Family == kFamilyLeft) {
                predicted = pixel[k - Bpp];
            } else if constexpr (Family == kFamilyGradient) {
                // The sum may leave the byte range, which the cast below absorbs. Left 200, above
                // 210 and above-left 100 predict 310; a pixel of 250 then gives -60, stored as 196
                // and costed as magnitude 60.
                predicted = pixel[k - Bpp] + above[k] - above[k - Bpp];
            } else {
                predicted = above[k];
            }
            r[k] = static_cast<BYTE>(pixel[k] - predicted);
        }
        s0 += kResidualByteCost[r[0]];
        s1 += kResidualByteCost[r[1]];
        s2 += kResidualByteCost[r[2]];
        // The differences wrap as well: residuals 2 and 254 (-2) differ by 4.
        s01 += kResidualByteCost[static_cast<BYTE>(r[0] - r[1])];
        s02 += kResidualByteCost[static_cast<BYTE>(r[0] - r[2])];
        s12 += kResidualByteCost[static_cast<BYTE>(r[1] - r[2])];
    }
    // Adds to the totals of the rows sampled before. Slots 0 to 2 are the channels themselves and
    // 3 to 5 the pairs 01, 02 and 12; QuantityOf must name the same slots.
    sums[0] += s0;
    sums[1] += s1;
    sums[2] += s2;
    sums[3] += s01;
    sums[4] += s02;
    sums[5] += s12;
}

// Turns the run-time family into a template argument, so the pixel loop does not test it for each
// byte.
template <int Bpp>
void SampleFamily(int family, const BYTE* previousRow, const BYTE* row, int width,
                  std::array<uint64_t, 6>& sums) {
    switch (family) {
        case kFamilyLeft: SampleRow<kFamilyLeft, Bpp>(previousRow, row, width, sums); break;
        case kFamilyGradient: SampleRow<kFamilyGradient, Bpp>(previousRow, row, width, sums); break;
        default: SampleRow<kFamilyUp, Bpp>(previousRow, row, width, sums); break;
    }
}

}  // namespace

// Adds one sum for each channel. If channels 1 and 2 both refer to channel 0, the cost is the sum
// of channel 0 plus those of pairs 01 and 02. The variant must be a valid index of kColorVariants.
uint64_t VariantCost(const std::array<uint64_t, 6>& sums, int variant) {
    const ColorVariant& coded = kColorVariants[variant];
    uint64_t cost = 0;
    for (int k = 0; k < 3; ++k) cost += sums[QuantityOf(k, coded.reference[k])];
    return cost;
}

// ---- The two-dimensional codec ----

CCodecFullColor2D::CCodecFullColor2D() {
    SetDimension(2);
    SetModeNumber(200);
    SetVerticalFlag(1);
}

// Modes 100 to 199 need the row above only when the vertical flag is set. Every other number, the
// not yet chosen mode included, counts as dependent.
bool CCodecFullColor2D::IsRowDependent() const {
    const int mode = GetModeNumber();
    if (mode >= 100 && mode <= 199) return GetVerticalFlag() != 0;
    return true;
}

bool CCodecFullColor2D::Save() {
    return SaveBlockVersion() && SaveVersion1();
}

bool CCodecFullColor2D::Load() {
    return LoadBlockVersion() && LoadVersion1();
}

// ---- The automatic codec ----

CCodecFullColorAuto::CCodecFullColorAuto() {
    SetModeNumber(kModeNotChosen);
    SetVerticalFlag(1);
}

CCodecFullColorAuto::~CCodecFullColorAuto() = default;

// Without a fixed mode, pass 0 gathers costs, the extra passes follow, then come the count and the
// code pass. With two extra passes that makes 5 in all, counting in pass 3 and coding in pass 4. A
// fixed mode drops the cost pass.
int CCodecFullColorAuto::GetPassCount() const {
    return (IsFixedMode() ? 2 : 3) + GetExtraPassCount();
}

int CCodecFullColorAuto::GetCountPass() const {
    return GetExtraPassCount() + (IsFixedMode() ? 0 : 1);
}

int CCodecFullColorAuto::GetCodePass() const {
    return GetExtraPassCount() + (IsFixedMode() ? 1 : 2);
}

// Bit family - 1 admits a family to the choice; kVerticalFlagBit in the same mask is read by
// SetMode.
int CCodecFullColorAuto::SetCodecParam2(int familyMask) {
    m_familyMask = familyMask;
    return familyMask;
}

// Takes effect when IsFixedMode holds: PrepareResidualRow then sets this mode for each row.
int CCodecFullColorAuto::SetCodecParam3(int mode) {
    m_defaultMode = mode;
    return mode;
}

void CCodecFullColorAuto::SetMode(int mode) {
    SetModeNumber(mode);
    SetVerticalFlag((m_familyMask & kVerticalFlagBit) != 0 ? 1 : 0);
}

// The base Save writes a block version too, so two stand at the front. Load has to read both.
bool CCodecFullColorAuto::Save() {
    return SaveBlockVersion() && CCodecFullColor2D::Save();
}

bool CCodecFullColorAuto::Load() {
    return LoadBlockVersion() && CCodecFullColor2D::Load();
}

bool CCodecFullColorAuto::EncodeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                                    int width) {
    if (GetMode() == CoderMode::Idle) {
        return SampleModeCosts(y, lastRow, previousRow, row, width);
    }
    return EncodeModeRow(y, lastRow, previousRow, row, width);
}

bool CCodecFullColorAuto::BeginPass() {
    if (!CCodecFullColor::BeginPass()) return false;
    if (GetMode() != CoderMode::Idle) return EnsureResidualBuffer();
    // Extra passes come after the cost pass, or first when the mode is fixed. They must keep the
    // sums and the mode already found, so only a pass outside that range starts afresh.
    const int firstExtra = IsFixedMode() ? 0 : 1;
    const int pass = GetLastPass();
    const bool isExtraPass = pass >= firstExtra && pass < firstExtra + GetExtraPassCount();
    if (!isExtraPass) {
        m_statistics = Guarded([] { return std::make_unique<ModeCostSums>(); });
        if (!m_statistics) return false;
        SetModeNumber(kModeNotChosen);
    }
    return true;
}

bool CCodecFullColorAuto::EndPass() {
    // An Idle pass ends with the choice of the mode and does not reach the base class's EndPass.
    if (GetMode() == CoderMode::Idle) return ChooseMode();
    FreeResidualBuffer();
    return CCodecFullColor::EndPass();
}

bool CCodecFullColorAuto::OnRowDecoded(int, const BYTE*, BYTE* row, const CODED_ROW_RECORD*,
                                       int width, int bytesPerPixel) {
    // The three tables are allocated and freed as a set, so the first one tells whether there is a
    // mapping to undo.
    if (m_inversePairTables[0].IsEmpty()) return true;
    const BYTE* tables[3] = {m_inversePairTables[0].GetData(), m_inversePairTables[1].GetData(),
                             m_inversePairTables[2].GetData()};
    UnmapPairResiduals(row, width, bytesPerPixel, tables);
    return true;
}

bool CCodecFullColorAuto::SampleModeCosts(int y, int lastRow, const BYTE* previousRow,
                                          const BYTE* row, int width) {
    // A row without a row above is left out for every family, so that all of them are compared
    // over the same rows.
    if (y % SamplingStep(lastRow) != 0 || !previousRow) return true;
    if (!m_statistics) return ReportError(kTextWrongMode);
    const int bytesPerPixel = GetSourceBytesPerPixel();
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return ReportError(kTextBadBitmapFormat);
    for (int family = kFamilyLeft; family <= kFamilyUp; ++family) {
        if ((m_familyMask & (1 << (family - 1))) == 0) continue;
        auto& sums = m_statistics->sums[family - 1];
        if (bytesPerPixel == 3) {
            SampleFamily<3>(family, previousRow, row, width, sums);
        } else {
            SampleFamily<4>(family, previousRow, row, width, sums);
        }
    }
    return true;
}

bool CCodecFullColorAuto::ChooseMode() {
    std::array<uint64_t, kModeTableSize> costs;
    costs.fill(kUnsetCost);
    const ModeCostSums empty;
    const ModeCostSums& statistics = m_statistics ? *m_statistics : empty;
    int64_t bestCost = std::numeric_limits<int64_t>::max();
    // Stays 0 if the mask admits no family.
    int bestMode = 0;
    for (int family = kFamilyLeft; family <= kFamilyUp; ++family) {
        if ((m_familyMask & (1 << (family - 1))) == 0) continue;
        for (int variant = 0; variant < kVariantCount; ++variant) {
            costs[100 * family + variant] = VariantCost(statistics.sums[family - 1], variant);
        }
    }
    // Must visit exactly the modes filled above: an unset entry would turn into -1 as a signed
    // number and win.
    for (int family = kFamilyLeft; family <= kFamilyUp; ++family) {
        if ((m_familyMask & (1 << (family - 1))) == 0) continue;
        for (int mode = 100 * family; mode < 100 * family + kVariantCount; ++mode) {
            const auto cost = static_cast<int64_t>(costs[mode]);
            // The strict comparison keeps the lower mode number on a tie, so 100 wins over 200 at
            // equal cost.
            if (cost < bestCost) {
                bestCost = cost;
                bestMode = mode;
            }
        }
    }
    SetMode(bestMode);
    return true;
}

const char* CCodecFullColorAuto::GetModeName(const std::string& suffix) const {
    // The text is kept in m_name, so the returned pointer holds only until the next call changes
    // it. Mode 105 with the vertical flag shows as 1-05縦; families other than the left one show no
    // direction.
    const int mode = GetModeNumber();
    if (!IsPredictorMode(mode)) {
        m_name = "ﾌﾙｶﾗｰ 圧縮（自動）";
        return m_name.c_str();
    }
    const int family = ModeFamily(mode);
    const char* direction = family != kFamilyLeft ? "" : GetVerticalFlag() ? "縦" : "横";
    char text[160];
    std::snprintf(text, sizeof text, "ﾌﾙｶﾗｰ 圧縮（自動%s：%d-%02d%s）", suffix.c_str(), family,
                  ModeVariant(mode), direction);
    m_name = text;
    return m_name.c_str();
}

bool CCodecFullColorAuto::EnsureResidualBuffer() {
    if (m_residualBuffer) return true;
    m_residualBuffer = NewMallocByteBlock();
    m_residualBufferSize = 0;
    return m_residualBuffer != nullptr;
}

void CCodecFullColorAuto::FreeResidualBuffer() {
    m_residualBuffer.reset();
    // The size has to fall with the buffer; otherwise PrepareResidualRow would take a new, empty
    // block for large enough and skip its allocation.
    m_residualBufferSize = 0;
}

bool CCodecFullColorAuto::PrepareResidualRow(RESIDUAL_ROW_INFO& info) {
    if (IsFixedMode()) SetMode(m_defaultMode);
    const int bytesPerPixel = GetSourceBytesPerPixel();
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return ReportError(kTextBadBitmapFormat);
    if (!EnsureResidualBuffer()) return false;
    const int width = info.width;
    const int64_t needed = int64_t{kResidualCellBytes} * width + 16;
    // The buffer only grows, so later rows of the same or a smaller width reuse it.
    if (m_residualBufferSize < needed) {
        // The fourth byte of every cell stays 0: nothing writes it after this fill.
        if (!m_residualBuffer->Alloc(needed, Fill::Zero)) return false;
        m_residualBufferSize = needed;
    }
    BYTE* cells = m_residualBuffer->GetData();
    const BYTE* row = info.row;
    const BYTE* previousRow = info.previousRow;
    const int rowMode = GetRowMode(previousRow);
    const bool upper = HasUpperReference(rowMode, previousRow);

    // Pixel 0 has no left neighbour and starts as its raw colour bytes. The transform below begins
    // at pixel 1, with all row pointers moved on by one pixel.
    std::memcpy(cells, row, 3);
    if (width >= 2 &&
        !ApplyForwardColorTransform(rowMode, cells + kResidualCellBytes,
                                    previousRow ? previousRow + bytesPerPixel : nullptr,
                                    row + bytesPerPixel, bytesPerPixel, width - 1)) {
        return ReportError(kTextUnsupportedType);
    }
    // With a usable row above, pixel 0 is predicted from it instead, and its residual replaces the
    // raw bytes.
    if (upper && !ApplyForwardColorTransform(MapModeToUpperFamily(rowMode), cells, previousRow, row,
                                             bytesPerPixel, 1)) {
        return ReportError(kTextUnsupportedType);
    }
    // Remapping works on finished residuals, so it has to follow both transforms.
    if (HasRemapTables()) {
        const BYTE* tables[3] = {m_forwardPairTables[0].GetData(), m_forwardPairTables[1].GetData(),
                                 m_forwardPairTables[2].GetData()};
        RemapPairResiduals(cells, width, tables);
    }
    info.upperReference = upper ? 1 : 0;
    info.residuals = cells;
    info.stride = kResidualCellBytes;
    return true;
}

bool CCodecFullColorAuto::EncodeModeRow(int y, int lastRow, const BYTE* previousRow,
                                        const BYTE* row, int width) {
    const bool coding = GetMode() == CoderMode::Coding;
    CRowOutput output;
    if (coding) {
        if (!GetBitBuffer()) return ReportError(kTextWrongMode);
        // Room for 8 bytes a pixel before the row; the residual coder grows it beyond.
        if (!output.Begin(*GetBitBuffer(), int64_t{4} * width)) return false;
    }
    RESIDUAL_ROW_INFO info = ResidualRowRequest(y, lastRow, previousRow, row, width);
    if (!PrepareResidualRow(info)) return false;

    int first = 0;
    // Without an upper reference pixel 0 goes out as plain samples and residual coding starts at
    // cell 1. A counting pass skips it too, as it uses no residual codes.
    if (!info.upperReference) {
        if (coding) {
            const int bits = GetSampleBits();
            for (int k = 0; k < 3; ++k) {
                // Moves the sample to the top of the byte: with 5 bits, 19 becomes 152.
                WriteBits(bits, static_cast<BYTE>(row[k] << (8 - bits)), output.cursor);
            }
        }
        first = 1;
    }
    RESIDUAL_CODE_STATE state;
    state.lastIndex = width - 1;
    state.cell = info.residuals + first * info.stride;
    state.stride = info.stride;
    state.firstIndex = first;
    // Without an output the residual coder works in the counting pass and writes nothing.
    state.output = coding ? &output : nullptr;
    if (!EncodeResidualRow(state)) return false;
    if (coding) output.End();
    return true;
}

// On failure the tables already allocated stay until FreeRemapTables releases them.
bool CCodecFullColorAuto::AllocRemapTables() {
    for (auto& table : m_forwardPairTables) {
        if (!table.Alloc(kPairTableSize)) return false;
    }
    return true;
}

void CCodecFullColorAuto::FreeRemapTables() {
    for (auto& table : m_forwardPairTables) table.Free();
}

bool CCodecFullColorAuto::AllocInversePairTables() {
    for (auto& table : m_inversePairTables) {
        if (!table.Alloc(kPairTableSize)) return false;
    }
    return true;
}

void CCodecFullColorAuto::FreeInversePairTables() {
    for (auto& table : m_inversePairTables) table.Free();
}

// ---- Type 203 ----

bool CCodecFullColorAutoA::EncodeResidualRow(RESIDUAL_CODE_STATE& state) {
    // A row of one pixel sent as plain samples has first index 1 and last index 0, so no cells
    // remain.
    if (state.firstIndex > state.lastIndex) return true;
    return EncodeResidualCells(state.cell, state.stride, state.firstIndex, state.lastIndex,
                               state.output);
}

}  // namespace qmtrace
