// Copies of colour rasters: whole rasters, rectangles of a caller's image in and out, cut-outs,
// and copies under the mirror and rotation flags, either as an affine transform or, for a whole
// uncompressed full-colour image, as a direct rotation of its pixels.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "BasicBitmap/access/ImageReference.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/convert/PixelConvert.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/ErrorRecord.h"
#include "foundation/geometry/LinearMap.h"

namespace qmtrace {

namespace {

constexpr int kAllowDirectRotation = 1;  // bit of the option word
// The three turns together; CanRotateDirect accepts no flag outside this mask.
constexpr int kRotationFlags = kRotate90 | kTurn180 | kRotate270;
// Options of the colour transform: the destination bitmap is uncompressed and written directly.
constexpr int kDirectDestination = static_cast<int>(0xC0000000u);
// Flags that still let a full-colour copy into a caller's image go through the pixel-format copy.
constexpr int kPixelCopyFlags = kCopyPaletteIndices | kDirectDestination;
constexpr int kAreaAveraging = 2;  // resampling method of the pixel-format copy

// A caller's image as a raster, for the length of one operation: the raster's bitmap points at
// the caller's pixels, which it never frees.
std::unique_ptr<CCompressRasterMono> WrapRecord(const BITMAP* record) {
    // A failed allocation, record or adoption gives null. The result lives in a unique_ptr, so the
    // wrapping raster goes away at the end of the caller's scope.
    auto raster = Guarded([] { return std::make_unique<CCompressRasterMono>(); });
    std::unique_ptr<CBitmapS> bitmap = NewBitmapS();
    if (!raster || !bitmap || !bitmap->SetBitmapInfo(record) ||
        !raster->AdoptBitmap(std::move(bitmap))) {
        return nullptr;
    }
    return raster;
}

// Row y of a bitmap's memory, in storage order.
BYTE* StoredRow(CBitmapS& bitmap, int y) {
    // In a bottom-up bitmap of 100 rows, stored row 0 is asked for as row 99.
    return bitmap.GetMemoryRow(bitmap.IsBottomUp() ? bitmap.GetHeight() - 1 - y : y);
}

// Where destination pixel (X, Y) of a rotation comes from.
struct SourcePlace {
    int x;
    int y;
};

// Works backwards from the destination, so that each of its pixels gets exactly one source pixel.
// For a source 4 wide and 3 high, destination (0, 0) comes from (3, 0) under kRotate90, from (0,
// 2) under kRotate270 and from (3, 2) under the half turn.
SourcePlace RotationSource(int flags, int X, int Y, int sourceWidth, int sourceHeight) {
    if (flags & kRotate90) return {sourceWidth - 1 - Y, X};
    if (flags & kRotate270) return {Y, sourceHeight - 1 - X};
    return {sourceWidth - 1 - X, sourceHeight - 1 - Y};
}

// The strides are bytes per pixel, 3 or 4, fixed at compile time so that the inner loop has no
// depth to test. The sizes must already fit, as CanRotateDirect checks, because source places are
// not tested here.
template <int DstStride, int SrcStride>
bool RotateRows(CBitmapS& dst, CBitmapS& src, int flags) {
    const int width = dst.GetWidth();
    for (int Y = 0; Y < dst.GetHeight(); ++Y) {
        BYTE* row = StoredRow(dst, Y);
        if (!row) return ReportError("ビットマップが、構築されていません。");
        for (int X = 0; X < width; ++X) {
            const SourcePlace from = RotationSource(flags, X, Y, src.GetWidth(), src.GetHeight());
            // The source row is fetched for each pixel because under a quarter turn it changes
            // with X.
            const BYTE* sourceRow = StoredRow(src, from.y);
            if (!sourceRow) return ReportError("ビットマップが、構築されていません。");
            BYTE* pixel = row + static_cast<size_t>(X) * DstStride;
            // Just the three colour bytes are copied. A fourth byte in the source is not carried
            // over, and one in the destination is set to 255 instead.
            std::memcpy(pixel, sourceRow + static_cast<size_t>(from.x) * SrcStride, 3);
            if constexpr (DstStride == 4) pixel[3] = 255;
        }
    }
    return true;
}

}  // namespace

// The matrix that maps a list of points under the transform flags and puts the smallest mapped
// corner on (x, y).
bool ComputeTransformMatrix(double* a, double* b, double* c, double* d, double* e, double* f,
                            double x, double y, int count, const double* points, int flags) {
    *a = 1;
    *b = 0;
    *d = 0;
    *e = 1;
    // The first flag that is set decides; the others are not looked at.
    if (flags & kRotate90) {
        *a = 0, *b = 1, *d = -1, *e = 0;
    } else if (flags & kTurn180) {
        *a = -1, *b = 0, *d = 0, *e = -1;
    } else if (flags & kRotate270) {
        *a = 0, *b = -1, *d = 1, *e = 0;
    } else if (flags & kMirrorX) {
        *a = -1, *b = 0, *d = 0, *e = 1;
    } else if (flags & kMirrorY) {
        *a = 1, *b = 0, *d = 0, *e = -1;
    }
    // Two numbers for each point. A count of 0 or less gives an empty list, and the offsets are
    // then simply x and y.
    std::vector<double> mapped;
    if (!Guarded([&] {
            mapped.resize(2 * static_cast<size_t>(std::max(count, 0)));
            return true;
        })) {
        return false;
    }
    double smallestX = 0;
    double smallestY = 0;
    for (int i = 0; i < count; ++i) {
        const double px = points[2 * i];
        const double py = points[2 * i + 1];
        mapped[2 * i] = *a * px + *b * py;
        mapped[2 * i + 1] = *d * px + *e * py;
        // The first point sets the minimum. Starting from 0 would be wrong for an outline that
        // lies wholly above 0, such as one from 10 to 19.
        if (i == 0 || mapped[2 * i] < smallestX) smallestX = mapped[2 * i];
        // Under kRotate90 the corners (0, 0) and (3, 2) give y values from -3 to 0. The smallest
        // is -3, so the offset becomes y + 3 and the point (3, 0) lands on (x, y).
        if (i == 0 || mapped[2 * i + 1] < smallestY) smallestY = mapped[2 * i + 1];
    }
    *c = x - smallestX;
    *f = y - smallestY;
    return true;
}

bool CCompressRasterMono::GetTransformMatrix(double* a, double* b, double* c, double* d, double* e,
                                             double* f, double x, double y, double x1, double y1,
                                             double x2, double y2, int flags) {
    // The four corners in order, closed by the first one again. The repeated point does not affect
    // the smallest values.
    const double outline[] = {x1, y1, x2, y1, x2, y2, x1, y2, x1, y1};
    return ComputeTransformMatrix(a, b, c, d, e, f, x, y, 5, outline, flags);
}

// ---- Whole copies ------------------------------------------------------------------------

bool CCompressRasterMono::CopyColorContent(CCompressRasterMono* source) {
    if (!source || !source->CheckBitmap()) return source ? false : CheckBitmap();
    const auto widthOf = [](const CCompressRasterMono& r) {
        return r.m_bitmap ? r.m_bitmap->GetWidth() : r.m_width;
    };
    const auto heightOf = [](const CCompressRasterMono& r) {
        return r.m_bitmap ? r.m_bitmap->GetHeight() : r.m_height;
    };
    // Size and depth are compared before anything is changed, so a refused copy leaves this raster
    // untouched.
    if (widthOf(*this) != widthOf(*source)) {
        return ReportError("幅が異なっているため、実行できません。");
    }
    if (heightOf(*this) != heightOf(*source)) {
        return ReportError("高さが異なっているため、実行できません。");
    }
    if (GetBitCount() != source->GetBitCount()) {
        return ReportError("１ピクセル当たりのビット数が異なっているため、実行できません。");
    }
    // A raster without a bitmap counts as 1 bit and so passes the depth test against a 1-bit
    // bitmap. This check stops it before the bitmap is used below.
    if (!CheckBitmap()) return false;
    // The resolution is remembered because CopyColorBitmap takes over the source's. It is put back
    // at the end, so that this raster receives the content but keeps its own resolution.
    const int resolutionX = m_resolutionX;
    const int resolutionY = m_resolutionY;
    DropCachedRows();
    bool copied = false;
    // The storage decides the way: a compressed source is taken over whole, a compressed
    // destination is rebuilt, and two plain bitmaps have their rows copied in place.
    if (source->m_bitmap->IsCompressed()) {
        // The source's coded rows are taken over as they are, in their storage kinds.
        Reset(true);
        const RASTER_STORAGE_CHANGE_PARA keepKinds = {1, RASTER_STORAGE_CHANGE_PARA::kKeepKind,
                                                      RASTER_STORAGE_CHANGE_PARA::kKeepKind};
        copied = CopyRaster(source, true, &keepKinds);
    } else if (m_bitmap->IsCompressed()) {
        // Compressed rows are rebuilt from the source, never written into a decoding buffer.
        copied = CopyColorBitmap(source->m_bitmap, nullptr);
    } else {
        // Rows and palette are separate copies, and both must succeed.
        copied = m_bitmap->CopyRowsFrom(*source->m_bitmap) && CopyPaletteFrom(source);
    }
    if (!copied) return false;
    SetResolution(resolutionX, resolutionY);
    return true;
}

bool CCompressRasterMono::CopyPaletteFrom(const CCompressRasterMono* source) {
    // Two monochrome rasters have no palette to copy, which counts as success. If just one of them
    // has a bitmap, the check below reports the other.
    if (!m_bitmap && !source->m_bitmap) return true;
    if (!CheckBitmap() || !source->CheckBitmap()) return false;
    return m_bitmap->CopyPalette(*source->m_bitmap);
}

bool CCompressRasterMono::IsUncompressedBitmap() const {
    // A raster without a bitmap gives false here, as a compressed one does.
    return m_bitmap && !m_bitmap->IsCompressed();
}

const RASTER_BITMAP_CREATE_PARA* CCompressRasterMono::GetCreatePara() const {
    // The result is never null: without a record of its own the raster answers with the shared
    // default.
    return m_createPara ? m_createPara : &GetDefaultBitmapCreatePara();
}

// ---- A caller's image in and out ---------------------------------------------------------

bool CCompressRasterMono::CopyColorFromBitmapBits(const BITMAP* bm, bool withContent, bool invert,
                                                  bool bottomUp, int x1, int y1, int x2, int y2,
                                                  int paletteCount, const COLORREF* palette) {
    const RASTER_BITMAP_CREATE_PARA* record = GetCreatePara();
    const bool uncompressed = IsUncompressedCreatePara(record);
    const bool whole = x1 == 0 && y1 == 0 && x2 == bm->bmWidth - 1 && y2 == bm->bmHeight - 1;
    // A whole image that is to be compressed, and not inverted, is loaded in one step. Everything
    // else goes through a new bitmap and the transform below.
    if (whole && withContent && !invert && !uncompressed) {
        return AdoptBitmapBits(bm, bottomUp, paletteCount, palette);
    }
    std::unique_ptr<CCompressRasterMono> wrapped = WrapRecord(bm);
    if (!wrapped || !wrapped->SetPalette(paletteCount, palette)) return false;
    int depth = bm->bmBitsPixel;
    // Above 8 bits an uncompressed raster takes the depth its record names: a 32-bit image with
    // uncompressedDepth 24 becomes a 24-bit one. Images of 8 bits or fewer keep their depth.
    if (uncompressed && depth >= 9) depth = record->original.uncompressedDepth;
    // CreateColor refuses a raster that still holds a bitmap, so the old one has to go first.
    FreeBitmapMember();
    // The new bitmap is not filled for a whole image, as the transform then covers it.
    if (!CreateColor(x2 - x1 + 1, y2 - y1 + 1, depth, record, paletteCount, palette, !whole)) {
        return false;
    }
    // Direct writing is asked for only if the record wants plain storage and the bitmap made
    // really is uncompressed.
    const int options = uncompressed && IsUncompressedBitmap() ? kDirectDestination : 0;
    const double e = bottomUp ? -1 : 1;
    // Moves the rectangle to the origin, turning it over for a bottom-up image. With y1 = 10 and
    // y2 = 19, bottom-up maps source row 19 to 0 and row 10 to 9, while top-down maps row 10 to 0.
    const double f = bottomUp ? y2 : -y1;
    return AffineTransformRectColor(wrapped.get(), 0, 0, bm->bmWidth - 1, bm->bmHeight - 1, options,
                                    1, 0, -x1, 0, e, f, 0, 0, 0, nullptr);
}

bool CCompressRasterMono::AdoptBitmapBits(const BITMAP* bm, bool bottomUp, int paletteCount,
                                          const COLORREF* palette) {
    std::unique_ptr<CBitmapS> image = NewBitmapS();
    if (!image || !image->SetBitmapInfo(bm)) return false;
    if (paletteCount > 0 && palette &&
        !image->SetPalette(paletteCount, reinterpret_cast<const CColorEntry*>(palette))) {
        return false;
    }
    // A copy of the record, so that the change on the next line does not reach the raster's own
    // one.
    RASTER_BITMAP_CREATE_PARA record = *GetCreatePara();
    if (m_createPara) record.buildWhileReading = 1;
    std::unique_ptr<CBitmapS> loaded = NewBitmapS();
    UINT flags = 0;
    // The new bitmap is complete before the old one is freed, so a failed copy leaves the raster
    // as it was.
    if (!loaded || !loaded->CopyFrom(*image, &flags, &record, bottomUp, nullptr)) return false;
    DropCachedRows();
    FreeBitmapMember();
    if (!AdoptBitmap(std::move(loaded))) return false;
    m_width = m_bitmap->GetWidth();
    m_height = m_bitmap->GetHeight();
    return SetPalette(paletteCount, palette);
}

bool CCompressRasterMono::CopyColorToBitmapBits(const BITMAP* bm, int x1, int y1, int x2, int y2,
                                                int sx1, int sy1, int sx2, int sy2, int flags,
                                                int paletteCount, const COLORREF* palette) {
    // The image is compared with the working depth, which is 24 for every raster from 12 to 32
    // bits. Even a 32-bit raster therefore needs a 24-bit image here.
    if (bm->bmBitsPixel != GetWorkBitCount()) {
        return ReportError("異なるビット数のカラーイメージへのコピーは、できません。");
    }
    // The pixel-format copy takes full colour with no flags beyond those it can ignore. A 16-bit
    // raster fails the first test and goes through the transform, as does a copy that is mirrored
    // or turned.
    if (GetBitCount() >= 24 && bm->bmBitsPixel >= 24 && (flags & ~kPixelCopyFlags) == 0) {
        // Full colour is averaged over the source area, and a reduced view may be served from
        // the extended raster.
        RASTER_CONVERT_PARA para;
        InitRasterConvertPara(&para);
        para.mode = kAreaAveraging;
        CImageReference from;
        from.SetWholeRaster(this);
        CImageReference to;
        to.SetBitmapRecord(bm, 0, 0, bm->bmWidth - 1, bm->bmHeight - 1, false);
        CPixelConvert converter;
        return converter.CopyRect(to, x1, y1, x2, y2, from, sx1, sy1, sx2, sy2, &para, true);
    }
    CLinearMap mapX;
    CLinearMap mapY;
    // Each axis has its own straight-line map from source to destination: columns 0 to 9 going to
    // 10 to 28 give a slope of 2 and an intercept of 10.
    if (!mapX.Set(sx1, x1, sx2, x2) || !mapY.Set(sy1, y1, sy2, y2)) {
        return ReportError("比例計算が、できません。");
    }
    std::unique_ptr<CCompressRasterMono> wrapped = WrapRecord(bm);
    if (!wrapped) return false;
    if (paletteCount != 0 && !wrapped->SetPalette(paletteCount, palette)) return false;
    // The wrapper is the destination here and this raster the source. As the wrapper points at the
    // caller's pixels, the result needs no copying back.
    return wrapped->AffineTransformRect(this, sx1, sy1, sx2, sy2, flags | kDirectDestination,
                                        mapX.slope, 0, mapX.intercept, 0, mapY.slope,
                                        mapY.intercept, 0, 0, nullptr);
}

bool CCompressRasterMono::CreateColorFromRect(CCompressRasterMono* source, int x1, int y1, int x2,
                                              int y2) {
    // Both corners belong to the rectangle, so x1 = 10 and x2 = 19 make a raster 10 wide. The
    // content is copied only if the raster could be made.
    return CreateLike(x2 - x1 + 1, y2 - y1 + 1, source, -1) &&
           CopyRasterRect(0, 0, 0, source, x1, y1, x2, y2, 0);
}

// ---- Copies under the transform flags ----------------------------------------------------

bool CCompressRasterMono::CopyTransformedFrom(int x, int y, int flags, CCompressRasterMono* source,
                                              int x1, int y1, int x2, int y2, int option) {
    // The direct rotation is used when it applies. Otherwise the flags become a matrix that puts
    // the smallest corner of the turned rectangle on (x, y), and the transform does the work.
    if (CanRotateDirect(x, y, flags, source, x1, y1, x2, y2, option)) {
        return RotateDirect(flags, source);
    }
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    if (!GetTransformMatrix(&a, &b, &c, &d, &e, &f, x, y, x1, y1, x2, y2, flags)) return false;
    return AffineTransformRectColor(source, x1, y1, x2, y2, flags, a, b, c, d, e, f, 0, 0, 0,
                                    nullptr);
}

bool CCompressRasterMono::CanRotateDirect(int x, int y, int flags,
                                          const CCompressRasterMono* source, int x1, int y1, int x2,
                                          int y2, int option) const {
    // The two depths may differ from each other, since RotateRows exists for each pairing of 24
    // and 32 bits.
    const auto fullColor = [](const CCompressRasterMono& raster) {
        const int bits = raster.GetBitCount();
        return raster.IsUncompressedBitmap() && (bits == 24 || bits == 32);
    };
    // Asks for at least one turn and no other flag, with both rectangles starting at the origin.
    // The source is tested for null before it is used, and the full-colour test also proves that
    // both bitmaps exist, which the code below relies on.
    if (!(option & kAllowDirectRotation) || (flags & kRotationFlags) == 0 ||
        (flags & ~kRotationFlags) != 0 || !source || !fullColor(*this) || !fullColor(*source) ||
        x != 0 || y != 0 || x1 != 0 || y1 != 0) {
        return false;
    }
    const int width = m_bitmap->GetWidth();
    const int height = m_bitmap->GetHeight();
    // A quarter turn swaps the sides: a source of 640 by 480 fits when this raster is 480 by 640,
    // so x2 = 639 is compared with the height and y2 = 479 with the width.
    const bool quarterTurn = (flags & (kRotate90 | kRotate270)) != 0;
    const bool fitsThis =
        quarterTurn ? x2 == height - 1 && y2 == width - 1 : x2 == width - 1 && y2 == height - 1;
    // The rectangle must also be the entire source, because the rotation reads the source's full
    // size and knows nothing of the rectangle.
    return fitsThis && x2 == source->m_bitmap->GetWidth() - 1 &&
           y2 == source->m_bitmap->GetHeight() - 1;
}

// Relies on CanRotateDirect for the bitmaps, depths and sizes, and checks none of them again.
bool CCompressRasterMono::RotateDirect(int flags, CCompressRasterMono* source) {
    if (IsErrorPending()) return false;
    CBitmapS& dst = *m_bitmap;
    CBitmapS& src = *source->m_bitmap;
    // The pixels are about to change under the cached rows, so those are dropped first.
    DropCachedRows();
    const bool dst32 = dst.GetBitsPerPixel() == 32;
    const bool src32 = src.GetBitsPerPixel() == 32;
    // The destination's bytes per pixel come first in the template arguments, the source's second.
    if (dst32) return src32 ? RotateRows<4, 4>(dst, src, flags) : RotateRows<4, 3>(dst, src, flags);
    return src32 ? RotateRows<3, 4>(dst, src, flags) : RotateRows<3, 3>(dst, src, flags);
}

}  // namespace qmtrace
