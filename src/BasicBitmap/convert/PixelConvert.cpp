/*
 * Copies a rectangle of one image into a rectangle of another by nearest position, changing pixel
 * depth on the way. CopyRect passes through CopySelectingRaster, which may switch the source to
 * its reduced raster, and CopyClipped, which cuts both rectangles, to ConvertRect. ConvertRect
 * builds index, palette, tone and exclusion tables once, then converts row by row; an averaging
 * shrink goes to ReduceCopy instead. The destination it attaches stays attached, and the coverage
 * pass reads that afterwards. The choice of raster also decides, through m_reducedRaster, which
 * column window table SetColumnWindow consults for each source row. All rectangles are inclusive
 * at both ends.
 */
#include "BasicBitmap/convert/PixelConvert.h"

#include <cstring>

#include "BasicBitmap/bitmap/BitmapFill.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/color/GrayLevels.h"
#include "BasicBitmap/color/Palette.h"
#include "BasicBitmap/convert/PixelRows.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/geometry/LinearMap.h"

namespace qmtrace {

namespace {

constexpr const char* kPlanesMessage = "ビットマップのプレーン数が、１ではありません。";
constexpr const char* kDepthPairMessage = "この色数には、対応していません。";

// A raster without a colour bitmap counts as one plane. A missing bitmap or another kind of image
// gives 0, which ConvertRect refuses just like a multi-plane image.
int GetImagePlanes(const CImageReference& image) {
    switch (image.GetKind()) {
        case ImageKind::BitmapRecord: return image.GetBitmapRecord().bmPlanes;
        case ImageKind::Raster: {
            const CBitmapS* color = image.GetRaster() ? image.GetRaster()->GetBitmap() : nullptr;
            return color ? color->GetPlanes() : 1;
        }
        case ImageKind::Bitmap: return image.GetBitmap() ? image.GetBitmap()->GetPlanes() : 0;
        default: return 0;
    }
}

// The width and height of the image's own record.
void GetImageSize(const CImageReference& image, int* width, int* height) {
    *width = *height = 0;
    switch (image.GetKind()) {
        case ImageKind::BitmapRecord:
            *width = image.GetBitmapRecord().bmWidth;
            *height = image.GetBitmapRecord().bmHeight;
            break;
        case ImageKind::Raster:
            // The colour bitmap's size wins over the raster's own when there is one. A null raster
            // leaves both sizes 0.
            if (CCompressRasterMono* raster = image.GetRaster()) {
                if (const CBitmapS* color = raster->GetBitmap()) {
                    *width = color->GetWidth();
                    *height = color->GetHeight();
                } else {
                    *width = raster->GetWidth();
                    *height = raster->GetHeight();
                }
            }
            break;
        case ImageKind::Bitmap:
            if (const CBitmapS* bitmap = image.GetBitmap()) {
                *width = bitmap->GetWidth();
                *height = bitmap->GetHeight();
            }
            break;
        default: break;
    }
}

// A plain bitmap record falls to the default and counts as uncompressed.
bool IsCompressedTarget(const CImageReference& image) {
    switch (image.GetKind()) {
        case ImageKind::Raster: {
            const CBitmapS* color = image.GetRaster() ? image.GetRaster()->GetBitmap() : nullptr;
            return color && color->IsCompressed();
        }
        case ImageKind::Bitmap: return image.GetBitmap() && image.GetBitmap()->IsCompressed();
        default: return false;
    }
}

// Widens 32-bit samples kept in fewer than 8 bits.
const BYTE* GetWideningTable(const CImageReference& image) {
    const int bits = GetImageEffectiveBits(image);
    // Null tells the pixel readers to copy the samples unchanged, which is the case from 8 bits
    // up.
    return bits < 8 ? GetGraySection(bits, GraySection::LowSample) : nullptr;
}

// Both ends belong to the range, so low > high matches nothing.
bool InBounds(BYTE value, BYTE low, BYTE high) {
    return value >= low && value <= high;
}

}  // namespace

CPixelConvert::CPixelConvert() = default;
CPixelConvert::~CPixelConvert() = default;

// Does nothing when Select was never called, so a guard can be declared first and armed only if
// needed. It also runs on early error returns.
CRasterSelectionGuard::~CRasterSelectionGuard() {
    if (m_reference) m_reference->SelectRaster(m_previous);
}

// Keeps the pointer, not a copy, so the reference must outlive the guard.
void CRasterSelectionGuard::Select(const CImageReference* reference, bool extended) {
    m_selection = extended ? 1 : 0;
    m_previous = reference->SelectRaster(extended);
    m_reference = reference;
}

bool CPixelConvert::CopyRect(const CImageReference& dst, int x1, int y1, int x2, int y2,
                             const CImageReference& src, int sx1, int sy1, int sx2, int sy2,
                             RASTER_CONVERT_PARA* para, bool useExtended) {
    // With both flags set the copy runs without exclusion, and the background is judged afterwards
    // on the finished destination pixels, after stretching and tone mapping.
    const bool coverage = para->coverage && para->backgroundExclusion;
    const int32_t exclusion = para->backgroundExclusion;
    if (coverage) para->backgroundExclusion = 0;
    const bool copied =
        CopySelectingRaster(dst, x1, y1, x2, y2, src, sx1, sy1, sx2, sy2, para, useExtended);
    // Restored before the result is looked at, so the caller's record comes back intact when the
    // copy fails too.
    para->backgroundExclusion = exclusion;
    if (!copied) return false;
    if (!coverage) return true;
    return RunCoveragePass(dst, x1, y1, x2, y2, para);
}

// Rewrites only the fourth byte: 0 for a pixel whose three colour bytes all lie in the background
// box, 255 for the rest. It runs after the copy, so a refusal here leaves the converted pixels in
// place.
bool CPixelConvert::RunCoveragePass(const CImageReference& dst, int x1, int y1, int x2, int y2,
                                    const RASTER_CONVERT_PARA* para) {
    if (dst.GetBitCount() != 32) {
        return ReportError(
            "32ビットのラスター以外のラスターでは、各ピクセルの密度を、計算できません");
    }
    CRasterAccess check;
    check.AttachImage(dst);
    if (!check.IsUncompressedBitmap()) {
        return ReportError("圧縮されているラスターでは、各ピクセルの密度を、計算できません。");
    }
    const auto& box = para->background;
    for (int y = y1; y <= y2; ++y) {
        // The image reference is the one ConvertRect attached, so this pass has to follow a
        // completed copy on the same object.
        BYTE* row = LocateImageRow(GetImageReference(), y);
        if (IsErrorPending()) return false;
        if (!row) continue;
        for (int x = x1; x <= x2; ++x) {
            BYTE* pixel = row + static_cast<int64_t>(x) * 4;
            // One byte outside its range is enough to make the pixel foreground.
            const bool background = InBounds(pixel[0], box.byte0Low, box.byte0High) &&
                                    InBounds(pixel[1], box.byte1Low, box.byte1High) &&
                                    InBounds(pixel[2], box.byte2Low, box.byte2High);
            pixel[3] = background ? 0 : 255;
        }
    }
    return true;
}

bool CPixelConvert::CopySelectingRaster(const CImageReference& dst, int x1, int y1, int x2, int y2,
                                        const CImageReference& src, int sx1, int sy1, int sx2,
                                        int sy2, RASTER_CONVERT_PARA* para, bool useExtended) {
    // Cleared on each call because the object may be used again after a copy that read the reduced
    // raster.
    m_reducedRaster = 0;
    if (!useExtended) return CopyClipped(dst, x1, y1, x2, y2, src, sx1, sy1, sx2, sy2, para);

    // The raster choice is asked for only when the source has a second raster. The view and source
    // extents are passed as sizes, hence the + 1 on inclusive coordinates.
    const bool extended =
        src.HasExtendedRaster() &&
        src.SelectRasterForDisplay(nullptr, nullptr, nullptr, nullptr, x2 - x1 + 1, y2 - y1 + 1,
                                   sx1, sy1, sx2 - sx1 + 1, sy2 - sy1 + 1, para);
    if (extended) {
        int reducedWidth = 0;
        int reducedHeight = 0;
        {
            // Selects the reduced raster just long enough to read its size, then puts the former
            // selection back, since the mapping below still needs the size from the image's own
            // record.
            CRasterAccess probe;
            probe.AttachImage(src);
            const bool previous = src.SelectRaster(true);
            reducedWidth = probe.GetRasterWidth();
            reducedHeight = probe.GetRasterHeight();
            src.SelectRaster(previous);
        }
        int width = 0;
        int height = 0;
        GetImageSize(src, &width, &height);
        CLinearMap xMap;
        CLinearMap yMap;
        // Maps first position to first and last to last. With 1000 columns reduced to 250, column
        // 999 becomes 249 and column 500 becomes 500 * 249 / 999 = 124.6, rounded to 125.
        if (!xMap.Set(0, 0, width - 1, reducedWidth - 1) ||
            !yMap.Set(0, 0, height - 1, reducedHeight - 1)) {
            return false;
        }
        sx1 = RoundToInt(xMap.Evaluate(sx1));
        sx2 = RoundToInt(xMap.Evaluate(sx2));
        sy1 = RoundToInt(yMap.Evaluate(sy1));
        sy2 = RoundToInt(yMap.Evaluate(sy2));
        // From here on source rows are numbered in the reduced raster, so SetColumnWindow must
        // take the extended table.
        m_reducedRaster = 1;
    }
    // Declared before the lock so that its destructor puts the selection back after UnlockRaster,
    // and also when locking fails.
    CRasterSelectionGuard selection;
    if (extended) selection.Select(&src, true);
    if (!src.LockRaster()) return false;
    // ConvertRect reads only originalSamplingDensity. The reduced raster's density is therefore
    // placed in that field of a private copy, leaving the caller's record alone.
    RASTER_CONVERT_PARA copy = *para;
    if (extended) copy.originalSamplingDensity = copy.extendedSamplingDensity;
    const bool copied = CopyClipped(dst, x1, y1, x2, y2, src, sx1, sy1, sx2, sy2, &copy);
    src.UnlockRaster();
    return copied;
}

bool CPixelConvert::CopyClipped(const CImageReference& dst, int x1, int y1, int x2, int y2,
                                const CImageReference& src, int sx1, int sy1, int sx2, int sy2,
                                const RASTER_CONVERT_PARA* para) {
    CRasterAccess source;
    source.AttachImage(src);
    // Held until the function returns, so the access spans the whole conversion.
    CRasterAccessGuard access(&source, CRasterAccessGuard::kBeginAccess);
    if (IsErrorPending()) return false;
    RECT target = {x1, y1, x2, y2};
    RECT from = {sx1, sy1, sx2, sy2};
    // Limits are the last valid column and row, matching the inclusive rectangles.
    const RECT limits = {0, 0, source.GetRasterWidth() - 1, source.GetRasterHeight() - 1};
    bool clipped = false;
    if (!FitRegionIntoRange(target, from, limits, true, false, &clipped)) return false;
    // ConvertRect mirrors rows within the rectangle it is given, so the part cut away must change
    // sides first. For rows 0..99 cut to 0..79, top becomes 0 + (99 - 79) = 20 and bottom 99 - 0 =
    // 99; the first source row then still lands on row 99.
    if (clipped && para->verticalFlip) {
        const int top = y1 + (y2 - target.bottom);
        const int bottom = y2 - (target.top - y1);
        target.top = top;
        target.bottom = bottom;
    }
    return ConvertRect(dst, target.left, target.top, target.right, target.bottom, src, from.left,
                       from.top, from.right, from.bottom, para);
}

namespace {

// What one copy needs to turn a source pixel into a destination pixel.
struct CopyTables {
    // One source position per destination column, already multiplied by the units ConvertRect
    // chose for the depth, so it may be a pixel, byte or nibble position.
    const int* columns = nullptr;
    // One word per palette index; its lowest byte becomes pixel byte 0.
    const uint32_t* palette = nullptr;
    // Nonzero keeps the palette index, 0 makes it background. Read for 8-bit sources.
    const int32_t* include = nullptr;
    const BYTE* widen = nullptr;  // full-colour samples kept in fewer than 8 bits
    const BYTE* box = nullptr;    // low, high of byte 2, of byte 1, of byte 0
    bool exclusion = false;
    // A negative low bound means no window is in force. Low 1 with high 0 is an empty window that
    // keeps no column.
    int windowLow = -1;
    int windowHigh = -1;
};

inline void PutPalette3(BYTE* out, uint32_t word) {
    out[0] = static_cast<BYTE>(word);
    out[1] = static_cast<BYTE>(word >> 8);
    out[2] = static_cast<BYTE>(word >> 16);
}

// The box runs from byte 2 down to byte 0, so pixel byte 0 is checked against its last pair.
inline bool IsBoxed(const BYTE* pixel, const BYTE* box) {
    return InBounds(pixel[0], box[4], box[5]) && InBounds(pixel[1], box[2], box[3]) &&
           InBounds(pixel[2], box[0], box[1]);
}

// Even positions sit in the high half of a byte: for 0xA5, position 0 gives 10 and position 1
// gives 5.
inline int Nibble(const BYTE* row, int n) {
    const BYTE b = row[n >> 1];
    return (n & 1) ? (b & 0x0F) : (b >> 4);
}

// Source pixels of one depth, decoded to three bytes at source position c.
struct Palette4Pixels {
    static void Get(BYTE* out, const BYTE* row, int c, const CopyTables& t) {
        PutPalette3(out, t.palette[Nibble(row, c)]);
    }
};
struct Palette8Pixels {
    static void Get(BYTE* out, const BYTE* row, int c, const CopyTables& t) {
        PutPalette3(out, t.palette[row[c]]);
    }
};
struct Direct24Pixels {
    static void Get(BYTE* out, const BYTE* row, int c, const CopyTables& t) {
        // Here c is a byte offset, three per pixel, and needs no further scaling.
        const BYTE* p = row + c;
        if (t.widen) {
            out[0] = t.widen[p[0]];
            out[1] = t.widen[p[1]];
            out[2] = t.widen[p[2]];
        } else {
            std::memcpy(out, p, 3);
        }
    }
};
struct Direct32Pixels {
    static void Get(BYTE* out, const BYTE* row, int c, const CopyTables& t) {
        Direct24Pixels::Get(out, row + static_cast<int64_t>(c) * 3, c, t);
    }
};
struct Packed12Pixels {
    static void Get(BYTE* out, const BYTE* row, int c, const CopyTables&) {
        // Here c counts nibbles, so a pixel may start in the middle of a byte. Multiplying by 17
        // spreads 0..15 over 0..255: 10 becomes 170 and 15 becomes 255.
        out[0] = static_cast<BYTE>(Nibble(row, c) * 17);
        out[1] = static_cast<BYTE>(Nibble(row, c + 1) * 17);
        out[2] = static_cast<BYTE>(Nibble(row, c + 2) * 17);
    }
};
struct Packed16Pixels {
    static void Get(BYTE* out, const BYTE* row, int c, const CopyTables&) {
        // The word is read low byte first and holds fields of 5, 6 and 5 bits from the top. Each
        // is moved to the top of a byte to index its table: 0x07E0 gives 0x07, 0xFC and 0x00. The
        // 0x07 is the middle field's upper bits, so the lookup relies on a table that heeds only
        // the top five.
        const unsigned v = row[c] | (row[c + 1] << 8);
        out[0] = GetGraySection(5, GraySection::HighSample)[v >> 8];
        out[1] = GetGraySection(6, GraySection::HighSample)[(v >> 3) & 0xFF];
        out[2] = GetGraySection(5, GraySection::HighSample)[(v << 3) & 0xFF];
    }
};
struct Packed20Pixels {
    static void Get(BYTE* out, const BYTE* row, int c, const CopyTables&) {
        // Positions advance by 5 nibbles, so c / 5 recovers the pixel number: 15 is pixel 3. The
        // 20 bits split into fields of 6, 7 and 7 from the top, each shifted to the top of a byte
        // for its table.
        const uint32_t u = Read20BitPixel(row, c / 5);
        out[0] = GetGraySection(6, GraySection::HighSample)[((u >> 14) & 0x3F) << 2];
        out[1] = GetGraySection(7, GraySection::HighSample)[((u >> 7) & 0x7F) << 1];
        out[2] = GetGraySection(7, GraySection::HighSample)[(u & 0x7F) << 1];
    }
};

// Source column of table entry c.
template <class Pixels>
constexpr int kColumnUnits = 1;
// Window bounds are source columns while 24-bit entries are byte offsets, so ConvertRow32 divides
// by 3: entry 30 is column 10. The other depths that reach the window test have one unit per
// column.
template <>
constexpr int kColumnUnits<Direct24Pixels> = 3;

template <class Pixels>
void ConvertRow24(BYTE* dst, const BYTE* src, int count, const CopyTables& t) {
    for (int i = 0; i < count; ++i) Pixels::Get(dst + i * 3, src, t.columns[i], t);
}

// 32-bit destinations: `fourth` is the fourth byte without exclusion, -1 to leave it.
template <class Pixels>
void ConvertRow32(BYTE* dst, const BYTE* src, int count, const CopyTables& t, int fourth,
                  bool keyed) {
    for (int i = 0; i < count; ++i) {
        BYTE* out = dst + i * 4;
        const int c = t.columns[i];
        Pixels::Get(out, src, c, t);
        // Without exclusion the fourth byte gets the fixed value or stays as the destination had
        // it.
        if (!keyed) {
            if (fourth >= 0) out[3] = static_cast<BYTE>(fourth);
            continue;
        }
        bool kept;
        // A window takes precedence: colour is not consulted at all while one is in force.
        if (t.windowLow >= 0) {
            const int column = c / kColumnUnits<Pixels>;
            kept = column >= t.windowLow && column <= t.windowHigh;
        } else if constexpr (std::is_same_v<Pixels, Palette8Pixels>) {
            // The palette was judged once per index in ConvertRect, which saves a box test on
            // every pixel.
            kept = t.include[src[c]] != 0;
        } else {
            // Tests the converted bytes, after any widening, since the bounds describe output
            // values.
            kept = !IsBoxed(out, t.box);
        }
        if (kept) {
            out[3] = 255;
        } else {
            // Background loses its colour as well as its fourth byte.
            std::memset(out, 0, 4);
        }
    }
}

// Takes the start of the row and x1 separately, because x1 may be odd and fall inside a byte. Each
// write keeps the other half: putting 7 into 0xAB gives 0x7B at an even x and 0xA7 at an odd one.
void CopyRow4(BYTE* dst, int x1, const BYTE* src, int count, const int* columns) {
    for (int i = 0; i < count; ++i) {
        const int x = x1 + i;
        const int v = Nibble(src, columns[i]);
        BYTE& out = dst[x >> 1];
        out = (x & 1) ? static_cast<BYTE>((out & 0xF0) | v)
                      : static_cast<BYTE>((out & 0x0F) | (v << 4));
    }
}

// Moves palette indexes as they are; neither palette is looked at.
void CopyRow8(BYTE* dst, const BYTE* src, int count, const int* columns) {
    for (int i = 0; i < count; ++i) dst[i] = src[columns[i]];
}

// The depths whose pixels turn into full colour.
bool HasColorSamples(int bits) {
    return bits == 4 || bits == 8 || bits == 12 || bits == 16 || bits == 20 || bits == 24 ||
           bits == 32;
}

// Indexed images convert only to their own depth or to full colour, so 4 to 8 and 24 to 8 are
// refused.
bool HasConversion(int srcBits, int dstBits) {
    if (srcBits == dstBits && (srcBits == 4 || srcBits == 8)) return true;
    return (dstBits == 24 || dstBits == 32) && HasColorSamples(srcBits);
}

// Converts the pixels x1 .. x1 + count - 1 of one row of a pair that has a conversion.
void ConvertRow(BYTE* dstRow, int dstBits, int x1, const BYTE* src, int srcBits, int count,
                const CopyTables& t) {
    if (srcBits == 4 && dstBits == 4) {
        CopyRow4(dstRow, x1, src, count, t.columns);
        return;
    }
    if (srcBits == 8 && dstBits == 8) {
        CopyRow8(dstRow + x1, src, count, t.columns);
        return;
    }
    if (dstBits == 24) {
        // The row is advanced to x1 here, so the converters count destination pixels from 0.
        BYTE* dst = dstRow + static_cast<int64_t>(x1) * 3;
        switch (srcBits) {
            case 4: ConvertRow24<Palette4Pixels>(dst, src, count, t); return;
            case 8: ConvertRow24<Palette8Pixels>(dst, src, count, t); return;
            case 12: ConvertRow24<Packed12Pixels>(dst, src, count, t); return;
            case 16: ConvertRow24<Packed16Pixels>(dst, src, count, t); return;
            case 20: ConvertRow24<Packed20Pixels>(dst, src, count, t); return;
            case 24: ConvertRow24<Direct24Pixels>(dst, src, count, t); return;
            case 32: ConvertRow24<Direct32Pixels>(dst, src, count, t); return;
            default: return;
        }
    }
    if (dstBits == 32) {
        BYTE* dst = dstRow + static_cast<int64_t>(x1) * 4;
        // Exclusion reaches 8-, 24- and 32-bit sources only. In the calls below, 4- and 8-bit
        // sources otherwise write 0 to the fourth byte, 24-bit ones 255, and the rest leave it
        // untouched.
        const bool keyed = t.exclusion;
        switch (srcBits) {
            case 4: ConvertRow32<Palette4Pixels>(dst, src, count, t, 0, false); return;
            case 8: ConvertRow32<Palette8Pixels>(dst, src, count, t, 0, keyed); return;
            case 12: ConvertRow32<Packed12Pixels>(dst, src, count, t, -1, false); return;
            case 16: ConvertRow32<Packed16Pixels>(dst, src, count, t, -1, false); return;
            case 20: ConvertRow32<Packed20Pixels>(dst, src, count, t, -1, false); return;
            case 24: ConvertRow32<Direct24Pixels>(dst, src, count, t, 255, keyed); return;
            case 32: ConvertRow32<Direct32Pixels>(dst, src, count, t, -1, keyed); return;
            default: return;
        }
    }
}

// Maps bytes 0 and 1 with one lookup and byte 2 with another; a fourth byte is not changed. Bytes
// 10 and 20 form index 20 * 256 + 10 = 5130, whose entry holds tone[10] in its low byte and
// tone[20] in its high byte.
void ApplyTone(BYTE* row, int count, int bytesPerPixel, const BYTE* tone, const uint16_t* pairs) {
    for (int i = 0; i < count; ++i) {
        BYTE* p = row + static_cast<int64_t>(i) * bytesPerPixel;
        const uint16_t mapped = pairs[p[0] | (p[1] << 8)];
        p[0] = static_cast<BYTE>(mapped);
        p[1] = static_cast<BYTE>(mapped >> 8);
        p[2] = tone[p[2]];
    }
}

}  // namespace

bool CPixelConvert::ConvertRect(const CImageReference& dst, int x1, int y1, int x2, int y2,
                                const CImageReference& src, int sx1, int sy1, int sx2, int sy2,
                                const RASTER_CONVERT_PARA* para) {
    // Attached before any check, because both ReduceCopy and the later coverage pass work on this
    // image.
    AttachImage(dst);
    CRasterAccess source;
    source.AttachImage(src);
    if (GetImagePlanes(dst) != 1 || GetImagePlanes(src) != 1) return ReportError(kPlanesMessage);
    if (IsCompressedTarget(dst)) return ReportError(kTextCompressedNotSupported);
    const int srcBits = src.GetBitCount();
    const int dstBits = dst.GetBitCount();
    const int width = x2 - x1 + 1;
    const int height = y2 - y1 + 1;
    // An empty rectangle is a success with nothing written, and is accepted before the depth pair
    // is examined.
    if (width <= 0 || height <= 0) return true;

    // Shrinking in one direction is enough. A 200-column source into 100 columns is averaged if
    // the mode asks for it; equal or larger targets keep the nearest-position path below.
    const bool reduces = width < sx2 - sx1 + 1 || height < sy2 - sy1 + 1;
    if ((para->mode & 3) == 2 && reduces && (dstBits == 24 || dstBits == 32) &&
        HasColorSamples(srcBits)) {
        int sampling[3] = {1, 1, 0};
        GetSamplingSteps(&sampling[0], &sampling[1], para->originalSamplingDensity);
        // Leaves before the tone and exclusion tables below are built, so the record is handed on
        // for the reduction to apply.
        return ReduceCopy(x1, y1, x2, y2, src, sx1, sy1, sx2, sy2, sampling, para);
    }

    const bool wide = dstBits == 24 || dstBits == 32;
    if (!HasConversion(srcBits, dstBits)) return ReportError(kDepthPairMessage);
    BYTE tone[256];
    bool toneApplies = false;
    // All three outputs share one array, so a single curve serves every channel; null inputs stand
    // for the identity.
    BuildToneTables(&toneApplies, para, tone, tone, tone, nullptr, nullptr, nullptr);
    // Same-depth 4- and 8-bit copies move palette indexes, not levels, so a tone curve must not
    // touch them.
    toneApplies = toneApplies && (dstBits == 24 || dstBits == 32);
    CNewMemoryBlock<uint16_t> tonePairs;
    if (toneApplies) {
        // One entry for each possible pair of bytes, laid out as ApplyTone indexes it.
        if (!tonePairs.Alloc(65536)) return false;
        for (int hi = 0; hi < 256; ++hi) {
            for (int lo = 0; lo < 256; ++lo) {
                tonePairs[hi * 256 + lo] = static_cast<uint16_t>(tone[hi] * 256 + tone[lo]);
            }
        }
    }

    // Units per source pixel as the readers expect them: bytes for 16 and 24 bits, nibbles for 12
    // and 20. Column 10 becomes 30 at 24 bits and 50 at 20 bits. Indexed pixels keep 1.
    int units = 1;
    if (wide && (srcBits == 24 || srcBits == 12)) units = 3;
    if (wide && srcBits == 16) units = 2;
    if (wide && srcBits == 20) units = 5;
    CNewMemoryBlock<int> columns;
    CNewMemoryBlock<int> rows;
    if (!columns.Alloc(width) || !rows.Alloc(height)) return false;
    if (!BuildStretchIndexTable(columns.GetData(), width, x1, sx1, x2, sx2, units) ||
        !BuildStretchIndexTable(rows.GetData(), height, y1, sy1, y2, sy2, 1)) {
        return false;
    }

    CopyTables tables;
    tables.columns = columns.GetData();
    CPaletteS palette;
    // Stands in when the source has no colours, so every index turns black instead of reading
    // through a null pointer.
    uint32_t noColors[256] = {};
    const bool paletteSource = srcBits == 4 || srcBits == 8;
    int colorCount = 0;
    const CColorEntry* colors = nullptr;
    if (wide && paletteSource) {
        // As many words as an index of this depth can address, whatever number of colours the
        // image reports.
        const int entries = srcBits == 4 ? 16 : 256;
        tables.palette = noColors;
        if (!GetImagePalette(src, &colorCount, &colors)) return false;
        if (colorCount > 0) {
            tables.palette = palette.MakeColorWords(colorCount, colors, entries);
            if (!tables.palette) return false;
        }
    }
    if (srcBits == 24 || srcBits == 32) tables.widen = GetWideningTable(src);

    int32_t include[256] = {};
    tables.exclusion = para->backgroundExclusion != 0;
    if (tables.exclusion) {
        const auto& box = para->background;
        // Byte 2 comes first and byte 0 last, the order IsBoxed expects.
        const BYTE bounds[6] = {box.byte2Low,  box.byte2High, box.byte1Low,
                                box.byte1High, box.byte0Low,  box.byte0High};
        for (int i = 0; i < 6; ++i) m_box[i] = static_cast<BYTE>(bounds[i] >> m_levelShift);
        tables.box = m_box;
        if (paletteSource && tables.palette) {
            // Entries past the image's colour count keep include 0, so pixels using them are
            // treated as background.
            const int count = std::min(colorCount, srcBits == 4 ? 16 : 256);
            for (int i = 0; i < count; ++i) {
                BYTE pixel[3];
                PutPalette3(pixel, tables.palette[i]);
                include[i] = IsBoxed(pixel, m_box) ? 0 : 1;
            }
        }
        tables.include = include;
    }

    const int bytesPerPixel = dstBits / 8;
    int previousRow = -1;
    bool haveRow = false;
    for (int y = y1; y <= y2; ++y) {
        const int r = rows[y - y1];
        // Runs before the row is converted, as it sets the window that the tables pick up below.
        SetColumnWindow(r, para);
        // Mirrors within the rectangle: for rows 10..19, y = 10 writes row 19 and y = 19 writes
        // row 10.
        const int d = para->verticalFlip ? y1 + y2 - y : y;
        // When enlarging, neighbouring destination rows often share a source row. The finished row
        // is copied, with tone and exclusion already applied; the same source row has the same
        // window, so the result is the same.
        if (haveRow && r == previousRow) {
            // A flipped copy fills from the bottom up, so the row written just before is the one
            // below. For rows 0..9, y = 4 writes row 5 and y = 3 wrote row 6.
            const int from = para->verticalFlip ? d + 1 : d - 1;
            BYTE* target = LocateImageRow(dst, d);
            const BYTE* earlier = LocateImageRow(dst, from);
            if (IsErrorPending()) return false;
            if (target && earlier) CopyRowPixels(target, earlier, dstBits, x1, width);
            continue;
        }
        const BYTE* sourceRow = LocateImageRow(src, r);
        BYTE* target = LocateImageRow(dst, d);
        if (IsErrorPending()) return false;
        if (sourceRow && target) {
            // Refreshed per source row. ConvertRow32 looks at the window only when exclusion is
            // on.
            tables.windowLow = m_windowLow;
            tables.windowHigh = m_windowHigh;
            ConvertRow(target, dstBits, x1, sourceRow, srcBits, width, tables);
            // Done in place on the converted pixels, starting at x1 so that pixels left of the
            // rectangle stay as they were.
            if (toneApplies) {
                ApplyTone(target + static_cast<int64_t>(x1) * bytesPerPixel, width, bytesPerPixel,
                          tone, tonePairs.GetData());
            }
        }
        previousRow = r;
        haveRow = true;
    }
    return true;
}

// Leaves the window in members for the caller to read and returns true on every path, also when
// the row has no window.
bool CPixelConvert::SetColumnWindow(int y, const RASTER_CONVERT_PARA* para) {
    m_sourceRow = y;
    if (!para->columnWindow) {
        m_windowLow = m_windowHigh = -1;
        return true;
    }
    // Each raster has its own table because row numbers differ between them.
    const auto* table = static_cast<const CColumnWindowTable*>(
        m_reducedRaster ? para->extendedColumnWindows : para->originalColumnWindows);
    // Starts as an empty window, so a missing table, a row outside it or a first value of -1 keeps
    // no column, unlike -1, -1, which switches the window test off.
    m_windowLow = 1;
    m_windowHigh = 0;
    if (table && table->pairs && y >= 0 && y < table->count && table->pairs[2 * y] != -1) {
        // Pairs lie one after another: row 3 uses entries 6 and 7, both bounds inclusive.
        m_windowLow = table->pairs[2 * y];
        m_windowHigh = table->pairs[2 * y + 1];
    }
    return true;
}

}  // namespace qmtrace
