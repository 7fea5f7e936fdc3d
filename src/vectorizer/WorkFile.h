// The vectoriser's work files: byte streams of the C run-time, so that a host can hand in its own
// (tmpfile() or fopen). Reads and writes do nothing once the run has an error code, and a short
// one sets it: 6 for reading, 7 for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/Types.h"

namespace qmtrace {

FILE* OpenWorkFile(const char* name, const char* mode);

// Closes a set file and forgets it; a failed close returns 8 and leaves it set.
int CloseWorkFile(FILE*& file);

// Back to the start, with the stream's error state cleared. A null file is skipped.
void RewindWorkFile(FILE* file);

// The position, or -1 when it cannot be told.
int64_t GetWorkFilePosition(FILE* file);

// Moves to `position`; false (and error 6) when the seek fails.
bool SeekWorkFile(FILE* file, int64_t position);

// The items written or read.
size_t WriteWorkBytes(const void* buffer, size_t size, size_t count, FILE* file);
size_t ReadWorkBytes(void* buffer, size_t size, size_t count, FILE* file);

// Little-endian 32-bit values and single bytes.
bool WriteWorkInt(int32_t value, FILE* file);
bool ReadWorkInt(int32_t& value, FILE* file);
bool WriteWorkByte(int value, FILE* file);  // the low byte of value
bool ReadWorkByte(BYTE& value, FILE* file);

}  // namespace qmtrace
