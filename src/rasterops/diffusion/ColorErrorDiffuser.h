// Floyd-Steinberg error diffusion of a full-colour image, in place, to fewer levels per channel.
#pragma once

#include <cstdint>

#include "BasicBitmap/access/RasterAccess.h"
#include "foundation/MemoryBlock.h"
#include "platform/Types.h"

namespace qmtrace {

class CColorErrorDiffuser : public CRasterAccess {
public:
    // The errors whose shares come from the tables.
    static constexpr int kShareLow = -1000;
    static constexpr int kShareEntries = 2000;

    CColorErrorDiffuser() = default;
    ~CColorErrorDiffuser() override;

    // Reduces red, green and blue to the given bits each (1..7; 8 leaves the channel alone);
    // -1 for green or blue takes red's.
    bool Diffuse(const CImageReference& image, int bitsRed, int bitsGreen, int bitsBlue);

    // The share tables, once per diffuser. Without `keepLayout` the row layout is taken from the
    // attached image; a subclass that lays out its rows itself keeps its own.
    bool BuildShareTables(bool keepLayout, bool withScaled, double factor);
    void FreeTables();
    bool DiffuseImage(int bitsRed, int bitsGreen, int bitsBlue);

    // Each value to the nearest level of `bits`; a tie goes to level v >> (8 - bits).
    static bool BuildLevelTable(BYTE* table, int bits);
    // One channel of one row: `errorRow` holds what the row above passed down and receives what
    // this row passes on.
    bool DiffuseRow(BYTE* firstSample, const BYTE* levelTable, int* errorRow, int* workRow);

    BYTE* GetRowAddress(int y);
    int GetImageWidth() const;

    // The four shares of error e, which add up to e: right 7/16, below 5/16, below-right 1/16 and
    // below-left 3/16.
    static void ComputeShares(int e, int* right, int* below, int* belowRight, int* belowLeft);

    const int* GetRightShares() const { return m_right.GetData(); }
    const int* GetBelowShares() const { return m_below.GetData(); }
    const int* GetBelowRightShares() const { return m_belowRight.GetData(); }
    const int* GetBelowLeftShares() const { return m_belowLeft.GetData(); }
    const int* GetScaledErrors() const { return m_scaled.GetData(); }

protected:
    int32_t m_bytesPerPixel = 0;
    int32_t m_errorRowBytes = 0;

private:
    int GetAttachedBitCount() const;
    int GetImageHeightRows() const;

    CMallocMemoryBlock<int> m_right;
    CMallocMemoryBlock<int> m_below;
    CMallocMemoryBlock<int> m_belowRight;
    CMallocMemoryBlock<int> m_belowLeft;
    CMallocMemoryBlock<int> m_scaled;
};

}  // namespace qmtrace
