// The image reader over a bitmap already in memory: it lets a bitmap be copied through the same
// loading path that image files take.
#pragma once

#include "foundation/io/BaseBitmap.h"

namespace qmtrace {

class CBitmapS;

class CMemoryBitmapReader : public CBaseBitmap {
public:
    // The source stays the caller's.
    explicit CMemoryBitmapReader(CBitmapS& source);

    bool ReadHeader() override { return true; }
    int GetWidth() override;
    int GetHeight() override;
    int GetPlanes() override;
    int GetBitCount() override;
    int GetXResolution() override;
    int GetYResolution() override;
    int GetBytesPerRow() override;

    bool BeginRows() override;
    bool ReadRow(BYTE* buffer, int size) override;
    bool GetPaletteEntry(int index, BYTE* red, BYTE* green, BYTE* blue) override;
    bool SeekRow(int row) override;
    bool CanSeekRow() override { return true; }

private:
    CBitmapS& m_source;
    int32_t m_rowIndex = 0;
};

}  // namespace qmtrace
