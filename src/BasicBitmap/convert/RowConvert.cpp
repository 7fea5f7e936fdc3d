/*
 * Converts one image row between depths. ConvertRowPixels tries its routes in a fixed order and
 * hands the pixels to a helper chosen by depth; the helpers take the byte size of a full-colour
 * pixel as a template argument, so one body serves 24 and 32 bits. Packing drops the low bits of
 * each sample, and unpacking restores 8 bits through the grey-level tables. The helpers do no
 * format checks of their own and rely on the tests made before the call.
 */
#include "BasicBitmap/convert/RowConvert.h"

#include <algorithm>
#include <cstring>

#include "BasicBitmap/color/GrayLevels.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

namespace {

// The members follow the byte order of a full-colour pixel in memory, so every braced initialiser
// below lists blue first.
struct Bgr {
    BYTE blue;
    BYTE green;
    BYTE red;
};

bool IsFullColor(int bits) {
    return bits == 24 || bits == 32;
}

// 16 bits belongs here although its pixels fill whole bytes, because the samples inside still have
// to be split.
bool IsPacked(int bits) {
    return bits == 12 || bits == 16 || bits == 20;
}

// ---- Full-colour pixels, 3 or 4 bytes ----------------------------------------------------

template <int Stride>
Bgr ReadFull(const BYTE* row, int x) {
    const BYTE* pixel = row + static_cast<size_t>(x) * Stride;
    return {pixel[0], pixel[1], pixel[2]};
}

template <int Stride>
void WriteFull(BYTE* row, int x, Bgr color) {
    BYTE* pixel = row + static_cast<size_t>(x) * Stride;
    pixel[0] = color.blue;
    pixel[1] = color.green;
    pixel[2] = color.red;
    if constexpr (Stride == 4) pixel[3] = 0;
}

// ---- Packing: 4-4-4 in pairs of three bytes, 5-6-5 words, 7-7-6 in pairs of five bytes ---

uint32_t Code20(Bgr c) {
    // Red takes bits 0 to 6, green 7 to 13 and blue 14 to 19. Blue 255, green 0, red 128 gives 63
    // << 14 | 64 = 0xFC040.
    return (uint32_t{c.red} >> 1) | (uint32_t{c.green} >> 1) << 7 | (uint32_t{c.blue} >> 2) << 14;
}

template <int Stride>
void Pack12(BYTE* dst, const BYTE* src, int n) {
    int x = 0;
    // Two pixels fill three bytes, in the order blue, green, red. Samples 12 34 56 and 78 9A BC
    // (hex) become 13 57 9B.
    for (; x + 1 < n; x += 2, dst += 3) {
        const Bgr a = ReadFull<Stride>(src, x);
        const Bgr b = ReadFull<Stride>(src, x + 1);
        dst[0] = static_cast<BYTE>((a.blue & 0xF0) | a.green >> 4);
        dst[1] = static_cast<BYTE>((a.red & 0xF0) | b.blue >> 4);
        dst[2] = static_cast<BYTE>((b.green & 0xF0) | b.red >> 4);
    }
    // An odd last pixel writes two bytes and leaves the third alone; the unused low half of the
    // second is zero.
    if (x < n) {
        const Bgr a = ReadFull<Stride>(src, x);
        dst[0] = static_cast<BYTE>((a.blue & 0xF0) | a.green >> 4);
        dst[1] = static_cast<BYTE>(a.red & 0xF0);
    }
}

template <int Stride>
void Pack16(BYTE* dst, const BYTE* src, int n) {
    for (int x = 0; x < n; ++x, dst += 2) {
        const Bgr c = ReadFull<Stride>(src, x);
        const unsigned word =
            (unsigned{c.blue} >> 3) << 11 | (unsigned{c.green} >> 2) << 5 | (unsigned{c.red} >> 3);
        // The low byte is stored first whatever the host's byte order: pure red is 0x001F, written
        // as 1F 00.
        dst[0] = static_cast<BYTE>(word);
        dst[1] = static_cast<BYTE>(word >> 8);
    }
}

template <int Stride>
void Pack20(BYTE* dst, const BYTE* src, int n) {
    int x = 0;
    for (; x + 1 < n; x += 2, dst += 5) {
        // The first pixel takes the low 20 bits. The second code is widened to 64 bits before its
        // shift, since the pair needs 40 bits.
        const uint64_t pair = uint64_t{Code20(ReadFull<Stride>(src, x))} |
                              uint64_t{Code20(ReadFull<Stride>(src, x + 1))} << 20;
        for (int i = 0; i < 5; ++i) dst[i] = static_cast<BYTE>(pair >> (8 * i));
    }
    // An odd last pixel takes three bytes, of which the top four bits are zero.
    if (x < n) {
        const uint32_t code = Code20(ReadFull<Stride>(src, x));
        for (int i = 0; i < 3; ++i) dst[i] = static_cast<BYTE>(code >> (8 * i));
    }
}

// ---- Unpacking: each sample left-aligned in a byte, widened through the grey levels -------

struct WidenTables {
    // Fetched once per row, not per pixel. The index is a byte with the sample in its top bits,
    // which is why the unpackers shift a sample up again before the lookup.
    const BYTE* bits4 = GetGraySection(4, GraySection::HighSample);
    const BYTE* bits5 = GetGraySection(5, GraySection::HighSample);
    const BYTE* bits6 = GetGraySection(6, GraySection::HighSample);
    const BYTE* bits7 = GetGraySection(7, GraySection::HighSample);
};

// Undoes the layout of Code20. The shift binds tighter than the mask, so each field is moved down,
// masked, then left-aligned: a 7-bit 0x7F looks up entry 0xFE.
Bgr Widen20(const WidenTables& t, uint32_t code) {
    return {t.bits6[(code >> 14 & 0x3F) << 2], t.bits7[(code >> 7 & 0x7F) << 1],
            t.bits7[(code & 0x7F) << 1]};
}

template <int Stride>
void Unpack12(BYTE* dst, const BYTE* src, int n) {
    const WidenTables t;
    const auto high = [&](int byte) { return t.bits4[byte & 0xF0]; };
    const auto low = [&](int byte) { return t.bits4[(byte & 0x0F) << 4]; };
    int x = 0;
    // Only src advances by pair; WriteFull finds the destination pixel from x.
    for (; x + 1 < n; x += 2, src += 3) {
        WriteFull<Stride>(dst, x, {high(src[0]), low(src[0]), high(src[1])});
        WriteFull<Stride>(dst, x + 1, {low(src[1]), high(src[2]), low(src[2])});
    }
    // Reads just the two bytes that Pack12 writes for an odd last pixel.
    if (x < n) WriteFull<Stride>(dst, x, {high(src[0]), low(src[0]), high(src[1])});
}

template <int Stride>
void Unpack16(BYTE* dst, const BYTE* src, int n) {
    const WidenTables t;
    for (int x = 0; x < n; ++x, src += 2) {
        // Built byte by byte, so neither the alignment of src nor the host's byte order matters.
        const unsigned word = unsigned{src[0]} | unsigned{src[1]} << 8;
        WriteFull<Stride>(dst, x,
                          {t.bits5[(word >> 11 & 0x1F) << 3], t.bits6[(word >> 5 & 0x3F) << 2],
                           t.bits5[(word & 0x1F) << 3]});
    }
}

template <int Stride>
void Unpack20(BYTE* dst, const BYTE* src, int n) {
    const WidenTables t;
    int x = 0;
    for (; x + 1 < n; x += 2, src += 5) {
        uint64_t pair = 0;
        for (int i = 0; i < 5; ++i) pair |= uint64_t{src[i]} << (8 * i);
        WriteFull<Stride>(dst, x, Widen20(t, static_cast<uint32_t>(pair & 0xFFFFF)));
        WriteFull<Stride>(dst, x + 1, Widen20(t, static_cast<uint32_t>(pair >> 20 & 0xFFFFF)));
    }
    // Three bytes hold 24 bits, so the mask drops the four that are not part of the pixel.
    if (x < n) {
        const uint32_t code = uint32_t{src[0]} | uint32_t{src[1]} << 8 | uint32_t{src[2]} << 16;
        WriteFull<Stride>(dst, x, Widen20(t, code & 0xFFFFF));
    }
}

// ---- Full colour to full colour ----------------------------------------------------------

// Copies the bytes that both pixels have and zeroes the destination's fourth byte; `widen` maps
// samples kept in the low bits to 8 bits.
template <int DstStride, int SrcStride>
void CopyFull(BYTE* dst, const BYTE* src, int n, const BYTE* widen) {
    // From 4 to 4 bytes this is 4, so the fourth byte is copied like the others, through `widen`
    // if given; the zeroing applies only from 3 to 4.
    constexpr int kShared = std::min(DstStride, SrcStride);
    for (int x = 0; x < n; ++x, dst += DstStride, src += SrcStride) {
        for (int i = 0; i < kShared; ++i) dst[i] = widen ? widen[src[i]] : src[i];
        if constexpr (DstStride > kShared) dst[3] = 0;
    }
}

// A depth other than 24 is taken as 32, so callers must have checked both depths first.
void CopyFullRow(BYTE* dst, int dstBits, const BYTE* src, int srcBits, int n, const BYTE* widen) {
    if (dstBits == 24) {
        srcBits == 24 ? CopyFull<3, 3>(dst, src, n, widen) : CopyFull<3, 4>(dst, src, n, widen);
    } else {
        srcBits == 24 ? CopyFull<4, 3>(dst, src, n, widen) : CopyFull<4, 4>(dst, src, n, widen);
    }
}

void ApplyBitFields(BYTE* dst, const BYTE* src, int n, const int32_t* fields) {
    // Shifts outside 0..31 leave nothing of the channel.
    const auto channel = [](uint32_t value, int32_t shift) {
        // The range test comes first because C++ leaves a 32-bit shift by 32 or more undefined.
        // The cast keeps eight bits from the shift upwards: 0x00112233 with shift 8 gives 0x22.
        return static_cast<BYTE>(shift >= 0 && shift < 32 ? value >> shift : 0);
    };
    for (int x = 0; x < n; ++x, src += 4, dst += 3) {
        const uint32_t value = uint32_t{src[0]} | uint32_t{src[1]} << 8 | uint32_t{src[2]} << 16 |
                               uint32_t{src[3]} << 24;
        dst[0] = channel(value, fields[kBitFieldBlueShift]);
        dst[1] = channel(value, fields[kBitFieldGreenShift]);
        dst[2] = channel(value, fields[kBitFieldRedShift]);
    }
}

void Expand4To8(BYTE* dst, int dstRowBytes, const BYTE* src, int n) {
    // Clears the whole row, so bytes past the last pixel end up zero. The clamp keeps a negative
    // size from turning into a huge size_t.
    std::memset(dst, 0, static_cast<size_t>(std::max(dstRowBytes, 0)));
    for (int x = 0; x < n; ++x) {
        const BYTE byte = src[x / 2];
        // The left pixel is in the high half: 0xA7 gives 0x0A, then 0x07. Values are not scaled.
        dst[x] = (x & 1) ? byte & 0x0F : byte >> 4;
    }
}

template <int Stride>
void PackRow(BYTE* dst, int dstBits, const BYTE* src, int n) {
    switch (dstBits) {
        case 12: Pack12<Stride>(dst, src, n); break;
        case 16: Pack16<Stride>(dst, src, n); break;
        // Stands for 20 bits; IsPacked has ruled out other depths before the call.
        default: Pack20<Stride>(dst, src, n); break;
    }
}

template <int Stride>
void UnpackRow(BYTE* dst, const BYTE* src, int srcBits, int n) {
    switch (srcBits) {
        case 12: Unpack12<Stride>(dst, src, n); break;
        case 16: Unpack16<Stride>(dst, src, n); break;
        default: Unpack20<Stride>(dst, src, n); break;
    }
}

}  // namespace

// `outPlanes` is set to 1 even when the format is refused, whereas `outBits` is written only for
// an accepted depth.
bool CheckBitmapFormat(int* outPlanes, int* outBits, int planes, int bits, int fullColorBits,
                       int fourBitBits) {
    *outPlanes = 1;
    if (planes != 1) {
        return ReportErrorFormat(
            "プレーン数が %d のビットマップイメージは、対応していません（１のみ）", planes);
    }
    switch (bits) {
        case 1:
        case 8: *outBits = bits; return true;
        case 4: *outBits = fourBitBits; return true;
        case 24:
        case 32: *outBits = fullColorBits; return true;
        default:
            return ReportErrorFormat(
                "プレーン数 %d ，ビットカウント %d "
                "のビットマップイメージは、対応していません（ビットカウント 1, 24, 32 のみ）",
                planes, bits);
    }
}

bool ConvertRowPixels(BYTE* dst, int dstPlanes, int dstBits, int dstWidth, int dstRowBytes,
                      const BYTE* src, int srcPlanes, int srcBits, int srcWidth, int srcRowBytes,
                      int effectiveBits, const int32_t* bitFields) {
    // Negative widths become 0, so the pixel loops do nothing.
    const int n = std::max(std::min(dstWidth, srcWidth), 0);
    const bool samePlanes = dstPlanes == srcPlanes;
    const bool fullToFull = samePlanes && IsFullColor(dstBits) && IsFullColor(srcBits);
    // Null means that samples are used as they are, which covers 0, negative values and 8 or more.
    const BYTE* widen = effectiveBits >= 1 && effectiveBits < 8
                            ? GetGraySection(effectiveBits, GraySection::LowSample)
                            : nullptr;
    // Samples kept at under 8 bits are widened whatever the two depths, so that a row read back
    // at its own depth is as bright as one converted.
    if (fullToFull && widen && !bitFields) {
        CopyFullRow(dst, dstBits, src, srcBits, n, widen);
        return true;
    }
    // This must follow the widening test, or rows of equal depth would be copied unwidened. It
    // goes by row bytes, not width: with 12 destination and 9 source bytes, 9 are copied and 3
    // zeroed.
    if (samePlanes && dstBits == srcBits) {
        const int shared = std::max(std::min(dstRowBytes, srcRowBytes), 0);
        std::memcpy(dst, src, static_cast<size_t>(shared));
        if (dstRowBytes > shared)
            std::memset(dst + shared, 0, static_cast<size_t>(dstRowBytes - shared));
        return true;
    }
    if (!samePlanes) return false;
    if (dstBits == 8 && srcBits == 4) {
        Expand4To8(dst, dstRowBytes, src, n);
        return true;
    }
    if (IsPacked(dstBits) && IsFullColor(srcBits)) {
        srcBits == 24 ? PackRow<3>(dst, dstBits, src, n) : PackRow<4>(dst, dstBits, src, n);
        return true;
    }
    if (IsFullColor(dstBits) && IsPacked(srcBits)) {
        dstBits == 24 ? UnpackRow<3>(dst, src, srcBits, n) : UnpackRow<4>(dst, src, srcBits, n);
        return true;
    }
    // Equal depths have returned by now, so this is 24 to 32 or 32 to 24 with no widening.
    if (fullToFull && !bitFields) {
        CopyFullRow(dst, dstBits, src, srcBits, n, nullptr);
        return true;
    }
    // Bit fields apply only in this direction; 24 to 32 with bit fields finds no route and returns
    // false.
    if (dstBits == 24 && srcBits == 32 && bitFields) {
        ApplyBitFields(dst, src, n, bitFields);
        return true;
    }
    return false;
}

}  // namespace qmtrace
