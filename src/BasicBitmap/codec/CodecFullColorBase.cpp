// What every full-colour codec shares: the depth of the coded image and the version byte of each
// layer of a saved block.
#include "BasicBitmap/codec/CodecFullColorBase.h"

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/codec/CodecTexts.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

constexpr BYTE kBlockVersion = 1;

}  // namespace

int CCodecFullColorBase::GetSourceBytesPerPixel() const {
    const CBitmapS* image = GetSourceImage();
    if (!image) return 0;
    const int bits = image->GetBitsPerPixel();
    return bits == 24 || bits == 32 ? bits / 8 : 0;
}

bool CCodecFullColorBase::SaveBlockVersion() {
    return WriteBytes(&kBlockVersion, 1);
}

bool CCodecFullColorBase::LoadBlockVersion() {
    BYTE version = 0;
    if (!ReadBytes(&version, 1)) return false;
    return version == kBlockVersion || ReportError(kTextBadVersion);
}

}  // namespace qmtrace
