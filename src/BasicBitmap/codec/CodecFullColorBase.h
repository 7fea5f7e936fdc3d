// The root of the full-colour codecs: a row codec for 24- and 32-bit rows.
#pragma once

#include "BasicBitmap/codec/RasterCodec.h"

namespace qmtrace {

class CCodecFullColorBase : public CRasterCodec {
public:
    ~CCodecFullColorBase() override = default;

    // The bytes of a pixel of the image being coded: 3 or 4, 0 when there is no image or it is
    // neither a 24- nor a 32-bit image.
    int GetSourceBytesPerPixel() const;

protected:
    // The version byte that every layer of a saved block starts with.
    bool SaveBlockVersion();
    bool LoadBlockVersion();
};

}  // namespace qmtrace
