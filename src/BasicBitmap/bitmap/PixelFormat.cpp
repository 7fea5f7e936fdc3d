/*
 * Turns a depth, given as planes times bits per pixel, into a format flag, and from that flag
 * finds a display name or the length of a row. PixelFormatFromDepth makes the choice for
 * GetPixelFormat and CalcRowBytes alike, so a new depth starts there and then needs its own row
 * formula and a line in the name table.
 */
#include "BasicBitmap/bitmap/PixelFormat.h"

namespace qmtrace {

namespace {

struct FormatName {
    PixelFormat format;
    const char* shortName;
    const char* longName;
};

constexpr FormatName kFormatNames[] = {
    {PixelFormat::Mono, "ﾓﾉｸﾛ", "ﾓﾉｸﾛ"},
    {PixelFormat::Grey, "ｸﾞﾚｰ", "ｸﾞﾚｰ"},
    {PixelFormat::Full24, "ﾌﾙｶﾗｰ(24ﾋﾞｯﾄ)", "ﾌﾙｶﾗｰ(24 ビット)"},
    {PixelFormat::Full32, "ﾌﾙｶﾗｰ(32ﾋﾞｯﾄ)", "ﾌﾙｶﾗｰ(32 ビット)"},
    {PixelFormat::Colors256, "256 色", "256 色"},
    {PixelFormat::Colors16, "16 色", "16 色"},
    {PixelFormat::Colors4096, "4096 色", "4096 色 (12 ビット)"},
    {PixelFormat::Colors65536, "65536 色", "65536 色 (16 ビット) R:5bits G:6bits B:5bits"},
    {PixelFormat::ColorsMillion, "104 万色", "104 万色 (20 ビット) R:7bits G:7bits B:6bits"},
};

// Rounds up, so an odd count of half bytes still gets its last byte: 5 pixels of 12 bits are 15
// halves and take 8 bytes.
int64_t Halves(int64_t count) {
    return (count + 1) / 2;
}

}  // namespace

PixelFormat PixelFormatFromDepth(int planes, int bitsPerPixel) {
    // Only the product counts: 4 planes of 1 bit and 1 plane of 4 bits both give Colors16.
    switch (static_cast<int64_t>(planes) * bitsPerPixel) {
        case 1: return PixelFormat::Mono;
        case 4: return PixelFormat::Colors16;
        case 8: return PixelFormat::Colors256;
        case 12: return PixelFormat::Colors4096;
        case 16: return PixelFormat::Colors65536;
        case 20: return PixelFormat::ColorsMillion;
        case 24: return PixelFormat::Full24;
        case 32: return PixelFormat::Full32;
        default: return PixelFormat::Unknown;
    }
}

PixelFormat GetPixelFormat(const BITMAP& bitmap) {
    return PixelFormatFromDepth(bitmap.bmPlanes, bitmap.bmBitsPixel);
}

const char* GetColorFormatName(bool shortForm, PixelFormat format) {
    for (const FormatName& name : kFormatNames) {
        if (name.format == format) return shortForm ? name.shortName : name.longName;
    }
    return "";
}

int64_t CalcRowBytes(int planes, int bitsPerPixel, int64_t width, int alignment) {
    // One byte a pixel stands for 256 colours and also for an unknown depth, which is not reported
    // as an error.
    int64_t bytes = width;
    switch (PixelFormatFromDepth(planes, bitsPerPixel)) {
        case PixelFormat::Mono: bytes = (width + 7) / 8; break;
        case PixelFormat::Colors16: bytes = Halves(width); break;
        case PixelFormat::Full24:
        case PixelFormat::Full32:
            bytes = static_cast<int64_t>(planes) * bitsPerPixel / 8 * width;
            break;
        case PixelFormat::Colors4096: bytes = Halves(3 * width); break;
        case PixelFormat::Colors65536: bytes = 2 * width; break;
        case PixelFormat::ColorsMillion: bytes = Halves(5 * width); break;
        default: break;
    }
    // An alignment of 1 or less leaves the length alone. Five 24-bit pixels take 15 bytes, and
    // alignment 4 makes that (15 + 3) / 4 * 4 = 16.
    if (alignment > 1) bytes = (bytes + alignment - 1) / alignment * alignment;
    return bytes;
}

}  // namespace qmtrace
