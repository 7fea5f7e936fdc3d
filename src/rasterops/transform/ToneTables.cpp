/*
 * Fills one table per colour channel in two steps: a tone curve bends the input value, then a
 * straight line between the foreground and background channel turns the bent level into a byte.
 * The raster variant only fetches the colours and the mid-point and leaves the work to the general
 * one.
 */
#include "rasterops/transform/ToneTables.h"

#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/color/ToneCurve.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/Numeric.h"
#include "foundation/geometry/LinearMap.h"

namespace qmtrace {
namespace {

int Channel(COLORREF color, int shift) {
    return static_cast<int>((color >> shift) & 0xFF);
}

}  // namespace

bool BuildToneTable(CCompressRasterMono* raster, int count, BYTE* red, BYTE* green, BYTE* blue) {
    // The raster keeps no tone mid-point of its own; it is the conversion record's.
    const double midTone = GetDefaultConvertPara().double26;
    return BuildToneTables(count, red, green, blue, raster->GetForegroundColor(),
                           raster->GetBackgroundColor(), midTone);
}

bool BuildToneTables(int count, BYTE* red, BYTE* green, BYTE* blue, COLORREF foreground,
                     COLORREF background, double midTone) {
    const double top = count - 1;
    CToneCurve curve;
    if (!curve.Set(0.0, top, 0.0, top, midTone)) return false;
    CLinearMap channels[3];
    for (int k = 0; k < 3; ++k) {
        // With foreground 0 and background 200 over 256 entries, level 0 gives 0, level 51 gives
        // 40 and level 255 gives 200.
        if (!channels[k].Set(top, Channel(background, 8 * k), 0.0, Channel(foreground, 8 * k)))
            return false;
    }
    BYTE* tables[3] = {red, green, blue};
    for (int i = 0; i < count; ++i) {
        const int level = RoundToInt(curve.Map(i)) & 0xFF;
        for (int k = 0; k < 3; ++k) {
            tables[k][i] = static_cast<BYTE>(RoundToInt(channels[k].Evaluate(level)) & 0xFF);
        }
    }
    return true;
}

}  // namespace qmtrace
