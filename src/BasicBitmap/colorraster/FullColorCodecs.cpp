// The full-colour codecs by type code, bound to their raster.
#include "BasicBitmap/codec/CodecFullColor.h"
#include "BasicBitmap/colorraster/CodecFactory.h"
#include "foundation/ArrayEx.h"

namespace qmtrace {

namespace {

template <class Final>
std::unique_ptr<CRasterCodec> NewFullColorCodec(CCompressRasterColor* owner) {
    std::unique_ptr<Final> codec = NewObject<Final>();
    if (codec) codec->SetOwningRaster(owner);
    return codec;
}

constexpr RasterCodecEntry kCodecs[] = {
    {kFullColorTypeOneDimensional,
     NewFullColorCodec<CRasterBoundCodec<CCodecFullColor1D, kFullColorTypeOneDimensional>>},
};

}  // namespace

std::span<const RasterCodecEntry> FullColorCodecs() {
    return kCodecs;
}

}  // namespace qmtrace
