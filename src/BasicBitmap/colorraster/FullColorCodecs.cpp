// The full-colour codecs 201 to 205 by type code. Until they are part of the build a bitmap that
// names one of them is told the format is undefined.
#include "BasicBitmap/colorraster/CodecFactory.h"

namespace qmtrace {

std::span<const RasterCodecEntry> FullColorCodecs() {
    return {};
}

}  // namespace qmtrace
