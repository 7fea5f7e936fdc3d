// The row-wise error diffusers of the colour transform: one that reduces colours to a
// destination palette and one that binarises grey values for a 1-bit destination. Both keep the
// errors of the current and the next destination row and are advanced when the row changes.
#pragma once

#include <cstdint>

#include "foundation/MemoryBlock.h"
#include "rasterops/diffusion/ColorErrorDiffuser.h"

namespace qmtrace {

class CLookupPalette;

// The error of one pixel carried into the current row and collected for the next.
struct TRANSFORM_ERROR_PAIR {
    int32_t nCurrent;
    int32_t nNext;
};

class CRowErrorDiffuser : public CColorErrorDiffuser {
public:
    static constexpr int kMostChannels = 3;

    explicit CRowErrorDiffuser(int channels);
    ~CRowErrorDiffuser() override;

    // Builds the share tables (with the weight table scaled by `factor` when asked), keeps the
    // palette and allocates cleared error rows for `width` pixels in every used channel.
    bool Setup(int width, CLookupPalette* palette, bool weightTable, double factor);
    // Moves the next row's errors into the current row and clears the next row.
    bool NextRow();

    int GetChannelCount() const { return m_nChannels; }
    bool IsSetUp() const { return m_nRowEntries > 0; }

    CLookupPalette* m_pPalette = nullptr;
    int32_t m_nRowEntries = 0;  // width + 2: pixel x is at index x + 1
    int32_t m_nWidth = 0;
    bool m_bPairRows = false;  // the palette diffusion uses the pair rows
    int32_t m_nChannels;
    struct Channel {
        CNewMemoryBlock<int32_t> current;
        CNewMemoryBlock<int32_t> next;
        CNewMemoryBlock<TRANSFORM_ERROR_PAIR> pairs;
    } m_channels[kMostChannels];
};

class CPaletteRowDiffuser : public CRowErrorDiffuser {
public:
    CPaletteRowDiffuser() : CRowErrorDiffuser(3) {}

    // The destination palette index for `color` at column x of the current row; spreads the
    // error of the choice over the pair rows.
    int DiffuseToPaletteIndex(int x, COLORREF color, double ratio);
};

class CMonoRowConverter : public CRowErrorDiffuser {
public:
    CMonoRowConverter() : CRowErrorDiffuser(1) {}

    bool Setup(int width);
    bool BuildToneTable();
    // True for a black (set) pixel.
    bool ConvertPixel(int x, int gray);

    double m_dRatio = 0.5;
    CNewMemoryBlock<BYTE> m_pToneTable;
};

}  // namespace qmtrace
