// The black runs of 1-bit rows: scanning them, scaling them to another resolution, the gaps
// between them and mapping their ends through position tables. The row coder, the copies and the
// component scanner all stand on the scanner here, so it is written for speed.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace qmtrace {

// One run of a row, or with the pixel-list form of extraction one foreground pixel in `x`.
struct RASTER_RUN {
    int32_t x1;  // first column
    int32_t x2;  // last column, inclusive
    int32_t x;   // the pixel's column in the pixel-list form
};

// Writes the black runs of `byteCount` bytes and returns their number. Byte i stands for columns
// xBase + 8i .. xBase + 8i + 7. Unless `noScale`, both ends of every run are scaled by `scale`
// (rounding halves away from zero); runs that touch or overlap after scaling merge. `out` must
// hold byteCount * 4 + 1 records (a row of alternating pixels).
int ScanRowRuns(RASTER_RUN* out, const BYTE* bytes, int byteCount, double scale, int xBase,
                bool noScale);

// The runs of columns x1..x2 of a row, in row columns, and their number. With `pixelList` the
// foreground pixels instead, one a record in the `x` field, and their number; `out` must then
// hold one record a foreground pixel beside the runs of the range.
int ExtractRowRuns(RASTER_RUN* out, const BYTE* row, int x1, int x2, bool pixelList);

// `ExtractRowRuns` on row y of a top-down 1-bit image, as a pixel list whenever `capacity` is not
// 0.
int ExtractBitmapRowRuns(RASTER_RUN* out, const BITMAP& bitmap, int y, int x1, int x2,
                         int capacity);

// The runs of a whole row of `rowBytes` bytes scaled by `scale`, moved by `xOffset` source
// columns. With `reduce` and a strong reduction the row is first OR-reduced by the largest power
// of two (up to 32) below the reduction ratio, so that a scan reads few bytes. With `trace` the
// ratio and the factor are shown in message boxes. Fails only when the reduced row cannot be
// allocated.
bool ExtractScaledRowRuns(int* outCount, RASTER_RUN* out, const BYTE* row, int rowBytes,
                          double scale, int xOffset, bool trace, bool reduce);

// As `ExtractScaledRowRuns` over the bits firstBit..endBit - 1 of `row` alone: the other bits of
// the edge bytes read as clear.
bool ExtractScaledRangeRuns(int* outCount, RASTER_RUN* out, const BYTE* row, int firstBit,
                            int64_t endBit, double scale, int xOffset, bool trace, bool reduce);

// OR-reduce groups of K pixels of a 1-bit row of `srcBytes` bytes into one bit each. They write
// ceil(srcBytes / K) bytes and then one byte 0; source bytes past `srcBytes` count as clear.
void PackRow2(BYTE* dst, const BYTE* src, int srcBytes);
void PackRow4(BYTE* dst, const BYTE* src, int srcBytes);
void PackRow8(BYTE* dst, const BYTE* src, int srcBytes);
void PackRow16(BYTE* dst, const BYTE* src, int srcBytes);
void PackRow32(BYTE* dst, const BYTE* src, int srcBytes);

// The background runs of lo..hi between the sorted, disjoint foreground runs; the count goes to
// `outCount`. `out` must hold runCount + 1 records.
void GetGapRuns(int* outCount, RASTER_RUN* out, int runCount, const RASTER_RUN* runs, int lo,
                int hi);

// Maps every run's first column through `startMap` and its last through `endMap`, merging
// results that touch; returns the new count. `out` may be `runs`.
int MapRowRuns(RASTER_RUN* out, const RASTER_RUN* runs, int runCount, const int* startMap,
               const int* endMap);

}  // namespace qmtrace
