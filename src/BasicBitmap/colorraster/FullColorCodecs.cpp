// The full-colour codecs by type code, bound to their raster.
#include "BasicBitmap/codec/CodecFullColor.h"
#include "BasicBitmap/codec/FullColorCodecC.h"
#include "BasicBitmap/colorraster/CodecFactory.h"
#include "foundation/ArrayEx.h"

namespace qmtrace {

namespace {

// Maps each full-colour type code to a function that builds its codec for a given raster. The
// builder sets the owning raster before it returns the codec, and the caller owns the result; a
// null from NewObject is passed on as null.
template <class Final>
std::unique_ptr<CRasterCodec> NewFullColorCodec(CCompressRasterColor* owner) {
    std::unique_ptr<Final> codec = NewObject<Final>();
    if (codec) codec->SetOwningRaster(owner);
    return codec;
}

constexpr RasterCodecEntry kCodecs[] = {
    {kFullColorTypeOneDimensional,
     NewFullColorCodec<CRasterBoundCodec<CCodecFullColor1D, kFullColorTypeOneDimensional>>},
    {kFullColorTypeTwoDimensional,
     NewFullColorCodec<CRasterBoundCodec<CCodecFullColor2D, kFullColorTypeTwoDimensional>>},
    {kFullColorTypeAutoA,
     NewFullColorCodec<CRasterBoundCodec<CCodecFullColorAutoA, kFullColorTypeAutoA>>},
    {kFullColorTypeAutoB,
     NewFullColorCodec<CRasterBoundCodec<CCodecFullColorAutoB, kFullColorTypeAutoB>>},
    {kFullColorTypeAutoC,
     NewFullColorCodec<CRasterBoundCodec<CCodecFullColorAutoC, kFullColorTypeAutoC>>},
};

}  // namespace

std::span<const RasterCodecEntry> FullColorCodecs() {
    // The table has static storage, so the span stays valid after the call.
    return kCodecs;
}

}  // namespace qmtrace
