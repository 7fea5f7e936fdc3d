// The process-wide lists of line erasing. While the lines of a trace are traced, the per-line
// erase collects the pixels that cut each line off inside its junctions and the polygons over
// the lines' bodies; the erase stage then clears them and records every pixel it clears. There is
// one set per process: at most one engine erases lines at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/Types.h"
#include "rasterops/filters/LineWidth.h"

namespace qmtrace {

// One straight piece of a junction outline.
struct RASTER_JUNCTION_SEGMENT {
    CPoint a = {0, 0};
    CPoint b = {0, 0};
};

// A cross-section examined near a line end while its reference section is looked for.
struct RASTER_END_SECTION {
    LineWidthCrossSection section;
    int32_t width = -1;
    bool centred = false;
    int32_t index = -1;  // the path index measured at
};

// Written by the per-line erase (junction outlines, polygons, sections) and by the erase stage
// (the cleared pixels); emptied by ResetEraseLists.
extern std::vector<CPoint> g_ErasePixels;  // the pixels of every junction segment, in walk order
extern std::vector<RASTER_JUNCTION_SEGMENT> g_JunctionSegments;
extern std::vector<CPoint> g_ErasePolygonPoints;  // the line polygons, one after another
extern std::vector<CPoint> g_ErasedPixels;        // every pixel cleared, in clearing order
extern std::vector<RASTER_END_SECTION> g_EndSections;

// Empties the lists before a trace that erases; the storage of the cleared pixels is released.
bool ResetEraseLists();

// Appends to a list; a failed allocation is recorded as an error.
bool AppendErasePoint(std::vector<CPoint>& list, CPoint point);

// Writes the cleared pixels as a paint-data work file with the given origin.
bool WriteErasedPixels(const char* fileName, int originX, int originY);

// The polygon points. A point equal to the last one is skipped, except as the first point of a
// polygon just started.
void StartNewPolygon();
bool AddPolygonPoint(CPoint point);
int GetPolygonPointCount();

}  // namespace qmtrace
