// The codecs of 8-bit palette images and the steep full-colour codecs, bound to their raster.
#include "BasicBitmap/codec/Codec256.h"
#include "BasicBitmap/colorraster/CodecFactory.h"
#include "foundation/ArrayEx.h"

namespace qmtrace {

namespace {

template <class Final>
std::unique_ptr<CRasterCodec> NewBoundCodec(CCompressRasterColor* owner) {
    std::unique_ptr<Final> codec = NewObject<Final>();
    if (!codec) return nullptr;
    codec->SetOwningRaster(owner);
    return codec;
}

using CRasterCodec101 = CRasterBoundCodec<CCodec256Simple, 101>;
using CRasterCodec102 = CRasterBoundCodec<CCodec256Standard, 102>;
using CRasterCodec103 = CRasterBoundCodec<CCodec256High, 103>;

constexpr RasterCodecEntry kCodecs[] = {
    {101, NewBoundCodec<CRasterCodec101>},
    {102, NewBoundCodec<CRasterCodec102>},
    {103, NewBoundCodec<CRasterCodec103>},
};

}  // namespace

std::span<const RasterCodecEntry> PaletteAndSteepCodecs() {
    return kCodecs;
}

}  // namespace qmtrace
