// The codecs of 8-bit palette images and the steep full-colour codecs, bound to their raster.
#include "BasicBitmap/codec/Codec256.h"
#include "BasicBitmap/codec/CodecSteep.h"
#include "BasicBitmap/colorraster/CodecFactory.h"
#include "foundation/ArrayEx.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

namespace {

template <class Final, class... Arguments>
std::unique_ptr<Final> NewBoundCodec(CCompressRasterColor* owner, Arguments... arguments) {
    std::unique_ptr<Final> codec = NewObject<Final>(arguments...);
    if (codec) codec->SetOwningRaster(owner);
    return codec;
}

template <class Final>
std::unique_ptr<CRasterCodec> NewPaletteCodec(CCompressRasterColor* owner) {
    return NewBoundCodec<Final>(owner);
}

// A steep codec makes its 256-colour parts as it is built; without them it is no codec.
template <class Steep, int Type>
std::unique_ptr<CRasterCodec> NewSteepCodec(CCompressRasterColor* owner) {
    auto codec = NewBoundCodec<CRasterBoundCodec<Steep, Type>>(owner, Type);
    if (!codec) return nullptr;
    if (!codec->IsValid()) {
        if (!IsErrorPending()) ReportError(kTextOutOfMemory);
        return nullptr;
    }
    return codec;
}

constexpr RasterCodecEntry kCodecs[] = {
    {101, NewPaletteCodec<CRasterBoundCodec<CCodec256Simple, 101>>},
    {102, NewPaletteCodec<CRasterBoundCodec<CCodec256Standard, 102>>},
    {103, NewPaletteCodec<CRasterBoundCodec<CCodec256High, 103>>},
    {301, NewSteepCodec<CCodecSteepA, 301>},
    {302, NewSteepCodec<CCodecSteepA, 302>},
    {303, NewSteepCodec<CCodecSteepA, 303>},
    {310, NewSteepCodec<CCodecSteepB, 310>},
    {311, NewSteepCodec<CCodecSteepB, 311>},
    {312, NewSteepCodec<CCodecSteepB, 312>},
};

}  // namespace

std::span<const RasterCodecEntry> PaletteAndSteepCodecs() {
    return kCodecs;
}

}  // namespace qmtrace
