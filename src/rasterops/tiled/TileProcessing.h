// Tiled processing of a compressed raster: a rectangle too large to expand at once is cut into
// tiles, and each tile with a margin of its neighbourhood and a blank border is handed to a
// callback as a 1-bit bitmap, and its result goes back without the margin and border. The margin
// lets the callback see what lies around the tile; the border gives it blank rows and columns to
// read beyond the margin. The rows that a row of tiles reads are expanded once for all its tiles,
// and the results of a row of tiles go back together.
#pragma once

#include <cstdint>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/task/Progress.h"
#include "platform/Types.h"

namespace qmtrace {

// What a tile callback is told about its tile. Rectangles are inclusive.
struct RASTER_TILE_INFO {
    int32_t nTileIndex = 0;  // row band x number of column bands + column band
    int32_t nTileCount = 0;
    RECT tile = {};  // the tile in raster coordinates
    RECT work = {};  // the whole work rectangle
    int32_t nTileWidth = 0;
    int32_t nMarginX = 0;
    int32_t nBorderX = 0;
    int32_t nTileHeight = 0;
    int32_t nMarginY = 0;
    int32_t nBorderY = 0;
    RECT extended = {};    // the tile grown by the margins, cut at the raster's edges
    RECT inBitmap = {};    // the tile in the coordinates of the tile bitmap
    int32_t nOffsetX = 0;  // raster = tile bitmap + offset
    int32_t nOffsetY = 0;
    BITMAP* bitmap = nullptr;  // the tile bitmap, 1 bit, rows top-down; the callback may change it
    RASTER_PROGRESS_PARA* progress = nullptr;  // the tile's share of the progress range
};

}  // namespace qmtrace
