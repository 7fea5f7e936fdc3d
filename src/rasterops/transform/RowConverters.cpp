/*
 * Spreads the error of each converted pixel over its right and lower neighbours, per colour
 * channel when choosing palette indices and on one grey channel when binarising. Setup builds the
 * share tables and zeroed rows. The pixels of a row must then be converted from left to right,
 * since each one adds error to the next column, and NextRow must run between rows. Column x is
 * kept at entry x + 1, so the neighbours of the first and last pixel fall into spare entries and
 * need no test.
 */
#include "rasterops/transform/RowConverters.h"

#include <algorithm>
#include <cstring>

#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/color/LookupPalette.h"
#include "BasicBitmap/color/ToneCurve.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"

namespace qmtrace {
namespace {

// The binarising clamps keep long runs of extreme values from growing the error rows.
constexpr int kLeastMonoValue = -255;
constexpr int kMostMonoValue = 512;
constexpr int kMonoThreshold = 128;
constexpr int kWhite = 255;
constexpr double kLeastMonoRatio = 0.001;
constexpr double kMostMonoRatio = 0.999;

// The share tables begin with the error kShareLow, which is therefore entry 0.
int ShareIndex(int error) {
    return error - CColorErrorDiffuser::kShareLow;
}

}  // namespace

CRowErrorDiffuser::CRowErrorDiffuser(int channels) : m_nChannels(channels) {}

CRowErrorDiffuser::~CRowErrorDiffuser() = default;

bool CRowErrorDiffuser::Setup(int width, CLookupPalette* palette, bool weightTable, double factor) {
    if (!BuildShareTables(true, weightTable, factor)) return false;
    m_pPalette = palette;
    m_nWidth = width;
    m_nRowEntries = width + 2;
    for (int k = 0; k < m_nChannels; ++k) {
        Channel& channel = m_channels[k];
        if (!channel.current.Alloc(m_nRowEntries, Fill::Zero) ||
            !channel.next.Alloc(m_nRowEntries, Fill::Zero) ||
            !channel.pairs.Alloc(m_nRowEntries, Fill::Zero)) {
            channel.current.Free();
            channel.next.Free();
            channel.pairs.Free();
            // With no entries IsSetUp answers false and NextRow does nothing.
            m_nRowEntries = 0;
            return false;
        }
    }
    return true;
}

bool CRowErrorDiffuser::NextRow() {
    if (m_nRowEntries <= 0) return true;
    for (int k = 0; k < m_nChannels; ++k) {
        Channel& channel = m_channels[k];
        if (m_bPairRows) {
            // The palette path keeps both rows in one array, so advancing is a shift inside each
            // pair.
            for (TRANSFORM_ERROR_PAIR& pair : channel.pairs.Span()) pair = {pair.nNext, 0};
        } else {
            std::memcpy(channel.current.GetData(), channel.next.GetData(),
                        sizeof(int32_t) * static_cast<size_t>(m_nRowEntries));
            std::fill_n(channel.next.GetData(), m_nRowEntries, 0);
        }
    }
    return true;
}

int CPaletteRowDiffuser::DiffuseToPaletteIndex(int x, COLORREF color, double ratio) {
    // A ratio below -0.5 asks for the default one.
    if (ratio < -0.5) ratio = GetDefaultHalfRatio();
    const int* weights = GetScaledErrors();
    int corrected[3];
    for (int k = 0; k < 3; ++k) {
        const int error = m_channels[k].pairs[x + 1].nCurrent;
        // Where a weight table exists it replaces the ratio, which then has no effect.
        const int weighted = weights ? weights[ShareIndex(error)] : TruncateToInt(error * ratio);
        // Channel 0 is red, the low byte. A value of 250 with a weighted error of 10 is held at
        // 255, and the 5 above it is dropped rather than spread.
        corrected[k] = std::clamp(weighted + static_cast<int>((color >> (8 * k)) & 0xFF), 0, 255);
    }
    const int index = m_pPalette->GetNearestIndex(corrected[0], corrected[1], corrected[2]);
    const CColorEntry* entries = m_pPalette->GetEntries();
    // An index outside the palette counts as black here, so the whole corrected colour becomes the
    // error.
    const CColorEntry chosen = (entries && index >= 0 && index < m_pPalette->GetEntryCount())
                                   ? entries[index]
                                   : CColorEntry{0, 0, 0, 0};
    const int chosenChannels[3] = {chosen.red, chosen.green, chosen.blue};
    for (int k = 0; k < 3; ++k) {
        const int share = ShareIndex(corrected[k] - chosenChannels[k]);
        TRANSFORM_ERROR_PAIR* pairs = m_channels[k].pairs.GetData();
        pairs[x + 2].nCurrent += GetRightShares()[share];
        pairs[x + 1].nNext += GetBelowShares()[share];
        pairs[x + 2].nNext += GetBelowRightShares()[share];
        pairs[x].nNext += GetBelowLeftShares()[share];
    }
    // From now on NextRow shifts the pairs instead of the plain rows.
    m_bPairRows = true;
    return index;
}

bool CMonoRowConverter::Setup(int width) {
    return CRowErrorDiffuser::Setup(width, nullptr, false, 1.0) && BuildToneTable();
}

bool CMonoRowConverter::BuildToneTable() {
    if (!m_pToneTable.Alloc(256)) return false;
    // Setup reads the ratio here, so it has to be set beforehand.
    m_dRatio = std::clamp(m_dRatio, kLeastMonoRatio, kMostMonoRatio);
    CToneCurve curve;
    curve.Set(0.0, 255.0, 0.0, 255.0, m_dRatio);
    for (int i = 0; i < 256; ++i) m_pToneTable[i] = static_cast<BYTE>(RoundToInt(curve.Map(i)));
    return true;
}

bool CMonoRowConverter::ConvertPixel(int x, int gray) {
    int32_t* current = m_channels[0].current.GetData();
    int32_t* next = m_channels[0].next.GetData();
    int value = m_pToneTable[gray] + current[x + 1];
    int output = 0;
    if (value < kLeastMonoValue) {
        value = kLeastMonoValue;
    } else if (value >= kMostMonoValue + 1) {
        value = kMostMonoValue;
        output = kWhite;
    } else if (value >= kMonoThreshold) {
        output = kWhite;
    }
    // A value of 130 turns white and passes on 130 - 255 = -125; a value of 100 stays black and
    // passes on 100. The clamps keep this error between -255 and 257.
    const int share = ShareIndex(value - output);
    current[x + 2] += GetRightShares()[share];
    next[x] += GetBelowLeftShares()[share];
    next[x + 1] += GetBelowShares()[share];
    next[x + 2] += GetBelowRightShares()[share];
    return output == 0;
}

}  // namespace qmtrace
