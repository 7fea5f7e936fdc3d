// The three tone tables of the colour transform: a tone curve whose output is spread between the
// source raster's foreground and background colours, one table per channel.
#pragma once

#include "platform/Types.h"

namespace qmtrace {

class CCompressRasterMono;

inline constexpr int kToneTableEntries = 256;

// From the raster's foreground and background colours and its tone mid-point.
bool BuildToneTable(CCompressRasterMono* raster, int count, BYTE* red, BYTE* green, BYTE* blue);
// Value 0 maps onto the foreground channel, count - 1 onto the background channel.
bool BuildToneTables(int count, BYTE* red, BYTE* green, BYTE* blue, COLORREF foreground,
                     COLORREF background, double midTone);

}  // namespace qmtrace
