// The two row codes of the compressed raster, as plain functions on byte strings.
//
// The run-length code is a sequence of lengths read from column 0: a gap of background, a run of
// foreground, a gap, and so on. A length takes one byte (0-127), two (10xxxxxx, up to 16,383) or
// three (11xxxxxx, up to 4,194,303). The byte code covers the bytes of the expanded row with
// literal items and fills of 0x00 or 0xFF.
//
// Every reader stops at the code's length and at the row's width, whatever the code says: codes
// also come from files.
#pragma once

#include <cstdint>

#include "BasicBitmap/bits/RowRuns.h"
#include "platform/Types.h"

namespace qmtrace {

inline constexpr int kLongestLengthBytes = 3;
inline constexpr int64_t kLargestLength = 0x3FFFFF;

// Writes one length at code + pos, a negative one as 0, and returns the position after it.
int EncodeLength(BYTE* code, int pos, int64_t length);

// The run-length code of runs (sorted, each moved by `offset`) in a row whose last column is
// `lastColumn`; the final gap reaches at least that column. Returns the code's length.
// `code` must hold kLongestLengthBytes * (2 * runCount + 1) bytes.
uint32_t EncodeRunCode(BYTE* code, const RASTER_RUN* runs, int runCount, int offset,
                       int lastColumn);

// The byte code of `count` row bytes; returns its length. `code` must hold
// count + 4 * (count / 2 + 1) bytes.
uint32_t EncodeByteCode(BYTE* code, const BYTE* bytes, int count);

// Sets the foreground pixels of a run-length code in `row` (clears them with `invert`); the
// other pixels stay.
void ExpandRunCode(BYTE* row, const BYTE* code, uint32_t length, int width, bool invert);

// Sets the foreground pixels of a run-length code that lie in x1..x2 (0 <= x1 <= x2 < width).
void OrRunCodeSpan(BYTE* row, const BYTE* code, uint32_t length, int width, int x1, int x2);

// ORs the bytes of a byte code into `row` (with `invert`, clears their set bits), up to the
// row's last byte, the bits past the width masked.
void ExpandByteCode(BYTE* row, const BYTE* code, uint32_t length, int width, bool invert);

// ORs the bytes of a byte code into `row` from byte 0 up to byte `lastByte`.
void OrByteCode(BYTE* row, const BYTE* code, uint32_t length, int width, int lastByte);

// The foreground runs of a run-length code that meet x1..x2, clipped to it and moved by
// `offset`; returns their number. `out` must hold (x2 - x1) / 2 + 2 records.
int DecodeRunCode(RASTER_RUN* out, const BYTE* code, uint32_t length, int width, int x1, int x2,
                  int offset);

// The bytes that a reader takes from a code before the row ends: what a saved form keeps.
uint32_t MeasureRunCode(const BYTE* code, uint32_t length, int width);
uint32_t MeasureByteCode(const BYTE* code, uint32_t length, int width);

}  // namespace qmtrace
