// The codecs by type code, and the thin final classes that bind a codec to the raster that owns
// it: the codec's saved tables go to the raster's byte stream, and its row decoders fetch their
// bytes from the raster.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "BasicBitmap/codec/RasterCodec.h"
#include "BasicBitmap/colorraster/CompressRasterColor.h"

namespace qmtrace {

// A codec class bound to its owning raster, with its type code and, where the codec class does
// not name itself, its display name (null otherwise).
template <class Codec, int TypeCode, const char* Name = nullptr>
class CRasterBoundCodec : public Codec {
public:
    using Codec::Codec;

    void SetOwningRaster(CCompressRasterColor* raster) { m_raster = raster; }

    int GetCodecType() const override { return TypeCode; }
    const char* GetCodecName() const override {
        if constexpr (Name != nullptr) {
            return Name;
        } else {
            return Codec::GetCodecName();
        }
    }
    bool WriteBytes(const void* data, uint32_t count) override {
        return m_raster->StreamWrite(static_cast<const BYTE*>(data), count);
    }
    bool ReadBytes(void* data, uint32_t count) override {
        return m_raster->StreamRead(static_cast<BYTE*>(data), count);
    }
    bool GetStreamPosition(uint32_t* position) override {
        int64_t wide = 0;
        if (!m_raster->StreamGetPosition(&wide)) return false;
        *position = static_cast<uint32_t>(wide);
        return true;
    }
    CCompressRasterColor* GetOwner() const override { return m_raster; }
    const BYTE* FetchRowData(CODED_ROW_RECORD* record) override {
        return m_raster->FetchRowData(record);
    }

private:
    CCompressRasterColor* m_raster = nullptr;
};

// Makes the codec of one type code, not yet bound to a raster; null with the error recorded.
using RasterCodecCreator = std::unique_ptr<CRasterCodec> (*)(CCompressRasterColor* owner);

struct RasterCodecEntry {
    int typeCode;
    RasterCodecCreator create;
};

// The codecs of 8-bit palette images and the steep full-colour codecs.
std::span<const RasterCodecEntry> PaletteAndSteepCodecs();
// The full-colour codecs 201 to 205, in a table of their own.
std::span<const RasterCodecEntry> FullColorCodecs();

// The type codes a bitmap's setting may name, by the kind of image.
bool IsPaletteCodecType(int typeCode);
bool IsFullColorCodecType(int typeCode);

}  // namespace qmtrace
