// The compressed colour rasters as a bitmap holds them: their byte stream is the bitmap's own, so
// that their attribute blocks and data sections land inside the bitmap's file in order with its
// other bytes. The two final classes are the bitmap's two roles: the image at its own size, and
// a copy reduced for display.
#pragma once

#include <memory>

#include "BasicBitmap/colorraster/CompressRasterColor.h"

namespace qmtrace {

class CCompressRasterColorIO : public CCompressRasterColor {
public:
    // Every stream call needs an owner; the bitmap sets itself around each save and load.
    void SetOwner(CBitmapS* owner) { m_owner = owner; }
    CBitmapS* GetOwner() const { return m_owner; }

    bool Write(const void* data, UINT count) override;
    bool Read(void* data, UINT count) override;
    bool GetPosition(int64_t* position) override;
    bool Seek(int64_t position) override;

private:
    CBitmapS* m_owner = nullptr;
};

class CCompressRasterColorOriginal final : public CCompressRasterColorIO {
public:
    CCompressRasterColorOriginal();
};

class CCompressRasterColorExtended final : public CCompressRasterColorIO {
public:
    static constexpr int16_t kDefaultReduction = 4;
    CCompressRasterColorExtended();
};

// Null with the error recorded when the raster cannot be made.
std::unique_ptr<CCompressRasterColorIO> CreateCompressRasterColorOriginal();
std::unique_ptr<CCompressRasterColorIO> CreateCompressRasterColorExtended();

}  // namespace qmtrace
