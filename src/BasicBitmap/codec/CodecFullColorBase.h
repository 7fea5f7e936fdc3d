// The root of the full-colour codecs: a row codec for 24- and 32-bit rows.
#pragma once

#include "BasicBitmap/codec/RasterCodec.h"

namespace qmtrace {

class CCodecFullColorBase : public CRasterCodec {
public:
    ~CCodecFullColorBase() override = default;
};

}  // namespace qmtrace
