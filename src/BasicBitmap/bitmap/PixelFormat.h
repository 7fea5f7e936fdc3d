// The pixel-format flag that every bitmap carries, derived from planes x bits per pixel.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace qmtrace {

enum class PixelFormat : int32_t {
    Unknown = 0,
    Mono = 1,
    Grey = 2,  // named in texts; no depth gives it
    Full24 = 4,
    Full32 = 8,
    Colors256 = 16,
    Colors16 = 32,
    Colors4096 = 64,      // 4 bits a channel
    Colors65536 = 128,    // 5-6-5 bits
    ColorsMillion = 256,  // 7-7-6 bits
};

PixelFormat PixelFormatFromDepth(int planes, int bitsPerPixel);
PixelFormat GetPixelFormat(const BITMAP& bitmap);

// The name of a format for people, short or long; empty for an unknown flag.
const char* GetColorFormatName(bool shortForm, PixelFormat format);

// Bytes of one row, rounded up to a multiple of `alignment`.
int64_t CalcRowBytes(int planes, int bitsPerPixel, int64_t width, int alignment);

}  // namespace qmtrace
