/*
 * Resolves an attached image reference into the fields that the pixel, colour, row and fill
 * operations work from. Attaching copies the reference, takes over the kind's pointer or record
 * and cuts the clip rectangle down to the image; the operations then branch on the kind. Bitmaps
 * are locked before the work and unlocked after it, which the guard at the end does by scope. A
 * selected work bitmap takes the image's place in the pixel test. Failed reads show in the pending
 * error state, since a returned pixel alone cannot be told from background or black.
 */
#include "BasicBitmap/access/RasterAccess.h"

#include <algorithm>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/BitmapTexts.h"
#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Messages.h"
#include "foundation/geometry/Rect.h"

namespace qmtrace {

namespace {

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kWhite = 0xFFFFFF;

// The neighbours clockwise from the upper left, y growing downwards.
constexpr POINT kClockwise[8] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                 {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};

bool ReportAndShow(const char* text) {
    ReportError(text);
    ShowMessage(text);
    return false;
}

// The bytes lie in memory as blue, green, red, the reverse of the argument order: the bytes 0x10,
// 0x20, 0x30 become the colour 0x102030, with red 0x30 in the lowest bits.
COLORREF ColorOfBlueGreenRed(const BYTE* pixel) {
    return MakeColor(pixel[2], pixel[1], pixel[0]);
}

}  // namespace

CWorkBitmapSlot::CWorkBitmapSlot() = default;
CWorkBitmapSlot::~CWorkBitmapSlot() = default;

CRasterAccess::CRasterAccess() {
    Reset();
}

CRasterAccess::~CRasterAccess() = default;

bool CRasterAccess::PrepareWorkBitmap(int /*index*/) {
    return true;
}

// Returns the working fields to the state without an image. The stored references are left alone,
// and nothing is freed: the pointers are merely dropped. A selected work bitmap of -1 sends the
// pixel test to the image.
void CRasterAccess::Reset() {
    m_kind = ImageKind::None;
    m_bits = nullptr;
    m_width = m_height = m_rowBytes = m_planes = m_bitsPerPixel = 0;
    m_raster = nullptr;
    m_bitmap = nullptr;
    m_clipX1 = m_clipY1 = m_clipX2 = m_clipY2 = -1;
    m_invert = false;
    m_window = {-1, -1, -1, -1};
    m_foundX = m_foundY = -1;
    m_workMemorySize = 0;
    m_plane = m_savedPlane = nullptr;
    m_planeWidth = m_planeHeight = m_planeRowBytes = 0;
    m_extraPlaneCount = 0;
    m_extraPlanes.fill(nullptr);
    m_selectedWorkBitmap = -1;
}

// The result points at a member that the next attach overwrites, so a caller that needs the
// earlier reference for longer has to copy it.
const CImageReference* CRasterAccess::AttachImage(const CImageReference& reference) {
    m_previousReference = m_reference;
    m_reference = reference;
    ResolveAttachment();
    return &m_previousReference;
}

// Looks at m_raster without asking for the kind; the callers here do so only for a raster, since
// m_raster may be left over from an earlier attachment.
CBitmapS* CRasterAccess::GetColorBitmap() const {
    return m_raster ? m_raster->GetBitmap() : nullptr;
}

// The size that the clip rectangle is resolved against, 0 where there is no image. A colour
// bitmap's size goes before that of the raster it is attached to.
int CRasterAccess::GetImageWidth() const {
    switch (m_kind) {
        case ImageKind::BitmapRecord: return m_width;
        case ImageKind::Raster: {
            if (const CBitmapS* color = GetColorBitmap()) return color->GetWidth();
            return m_raster ? m_raster->GetWidth() : 0;
        }
        case ImageKind::Bitmap: return m_bitmap ? m_bitmap->GetWidth() : 0;
        default: return 0;
    }
}

int CRasterAccess::GetImageHeight() const {
    switch (m_kind) {
        case ImageKind::BitmapRecord: return m_height;
        case ImageKind::Raster: {
            if (const CBitmapS* color = GetColorBitmap()) return color->GetHeight();
            return m_raster ? m_raster->GetHeight() : 0;
        }
        case ImageKind::Bitmap: return m_bitmap ? m_bitmap->GetHeight() : 0;
        default: return 0;
    }
}

// Sets the fields of the reference's own kind; fields of other kinds may keep older values, so
// readers must go by m_kind first.
void CRasterAccess::ResolveAttachment() {
    const CImageReference& reference = m_reference;
    m_kind = reference.GetKind();
    const RECT clip = reference.GetClip();
    m_clipX1 = clip.left;
    m_clipY1 = clip.top;
    m_clipX2 = clip.right;
    m_clipY2 = clip.bottom;
    m_invert = false;
    switch (m_kind) {
        case ImageKind::BitmapRecord: {
            const BITMAP& record = reference.GetBitmapRecord();
            m_bits = static_cast<BYTE*>(record.bmBits);
            m_width = record.bmWidth;
            m_height = record.bmHeight;
            m_rowBytes = record.bmWidthBytes;
            m_planes = record.bmPlanes;
            m_bitsPerPixel = record.bmBitsPixel;
            m_invert = reference.IsInverted();
            break;
        }
        // A raster's invert flag is not taken over, so m_invert stays false for it.
        case ImageKind::Raster: m_raster = reference.GetRaster(); break;
        case ImageKind::Bitmap:
            m_bitmap = reference.GetBitmap();
            m_bits = nullptr;
            m_invert = reference.IsInverted();
            break;
        default: return;
    }
    // The size can be asked for only now, because it depends on the kind and the fields set above.
    const int width = GetImageWidth();
    const int height = GetImageHeight();
    // For an image 200 pixels wide, x from 10 to -1 becomes 10 to 199, and so does 10 to 500. An
    // image of width 0 ends with the right edge at -1, left of the left edge, so that no pixel is
    // inside.
    if (m_clipX1 < 0) m_clipX1 = 0;
    if (m_clipY1 < 0) m_clipY1 = 0;
    if (m_clipX2 < 0) m_clipX2 = width - 1;
    if (m_clipY2 < 0) m_clipY2 = height - 1;
    // Pixels beyond the image are not there to be read: they count as background.
    m_clipX2 = std::min(m_clipX2, width - 1);
    m_clipY2 = std::min(m_clipY2, height - 1);
}

// Opens the storage for reading. Images with no bitmap behind them need no opening and succeed, as
// do null pointers. EndAccess takes the same branches, so the kind must not change between the
// two.
bool CRasterAccess::BeginAccess() {
    switch (m_kind) {
        case ImageKind::Raster:
            return !m_raster || !GetColorBitmap() || m_raster->BeginBitmapAccess();
        case ImageKind::Bitmap: return !m_bitmap || m_bitmap->LockRaster();
        default: return true;
    }
}

bool CRasterAccess::EndAccess() {
    switch (m_kind) {
        case ImageKind::Raster:
            return !m_raster || !GetColorBitmap() || m_raster->EndBitmapAccess();
        case ImageKind::Bitmap:
            if (m_bitmap) m_bitmap->UnlockRaster();
            return true;
        default: return true;
    }
}

const BYTE* CRasterAccess::GetRecordRow(int y) const {
    if (!m_bits) return nullptr;
    // The product is formed in 64 bits: row 50000 with 50000 bytes a row starts at byte
    // 2500000000, which a 32-bit int cannot hold. The row number is not checked here, so callers
    // make sure first that it lies inside the image.
    return m_bits + static_cast<int64_t>(y) * m_rowBytes;
}

// Takes the row from the raster's row table. If it is not there, GetRowPointer is called for its
// effect on the table, which is then read again. Null means that the row could not be had.
const BYTE* CRasterAccess::GetRasterMonoRow(int y) {
    if (const BYTE* row = m_raster->GetRowTableRow(y)) return row;
    if (!m_raster->GetRowPointer(y, nullptr)) return nullptr;
    return m_raster->GetRowTableRow(y);
}

bool CRasterAccess::TestImagePixel(int x, int y) {
    switch (m_kind) {
        case ImageKind::BitmapRecord: {
            // The clip test comes before the row is fetched, as it keeps y inside the image. It
            // also makes pixels outside background even in an inverted image, since the flag is
            // applied only to bits that are read.
            if (!IsInClip(x, y)) return false;
            const BYTE* row = GetRecordRow(y);
            // Comparing with the flag flips the bit: in an inverted image a 0 bit is foreground
            // and a 1 bit background.
            return row && TestBit(row, x) != m_invert;
        }
        case ImageKind::Raster: {
            if (!IsInClip(x, y) || !m_raster) return false;
            // With a colour bitmap attached, the raster itself decides whether the coloured pixel
            // counts as foreground; the mono rows are used only without one.
            if (GetColorBitmap()) return m_raster->TestBitmapPixel(x, y);
            const BYTE* row = GetRasterMonoRow(y);
            return row && TestBit(row, x);
        }
        default: return false;
    }
}

bool CRasterAccess::TestPixel(int x, int y) {
    if (m_selectedWorkBitmap >= 0) return TestWorkBitmapPixel(m_selectedWorkBitmap, x, y);
    return TestImagePixel(x, y);
}

// Finds the row and the depth by kind, then reads the colour by depth. Errors give 0, which is
// also black, so a caller has to ask IsErrorPending to tell them apart. Outside the clip rectangle
// a one-bit image gives white and a deeper one black.
COLORREF CRasterAccess::GetPixelColor(int x, int y) {
    const BYTE* row = nullptr;
    int depth = 1;
    CBitmapS* palette = nullptr;
    int shift = 0;
    // Only pixels of the clip rectangle, which lies inside the image, are read.
    const bool inClip = y >= m_clipY1 && y <= m_clipY2 && x >= m_clipX1 && x <= m_clipX2;
    // Reduced rows are shorter and fewer than the size the bitmap reports, also beside an
    // original.
    const CBitmapS* served = m_kind == ImageKind::Bitmap               ? m_bitmap
                             : m_kind == ImageKind::Raster && m_raster ? GetColorBitmap()
                                                                       : nullptr;
    if (served && served->ServesExtendedRows()) {
        ReportError(kTextNoOriginalRaster);
        return 0;
    }
    switch (m_kind) {
        case ImageKind::BitmapRecord:
            depth = m_bitsPerPixel;
            if (inClip) row = GetRecordRow(y);
            break;
        case ImageKind::Raster:
            if (!m_raster) break;
            if (CBitmapS* color = GetColorBitmap()) {
                depth = color->GetBitsPerPixel();
                palette = color;
                // The number of places by which stored channels are short of 8 bits; it moves them
                // up at the end. One-bit bitmaps fetch no row here, as they are answered through
                // TestPixel.
                shift = 8 - color->GetEffectiveBits();
                if (inClip && depth != 1) row = m_raster->GetBitmapLine(y);
            }
            break;
        case ImageKind::Bitmap:
            if (!m_bitmap) break;
            depth = m_bitmap->GetBitsPerPixel();
            palette = m_bitmap;
            shift = 8 - m_bitmap->GetEffectiveBits();
            if (inClip && depth != 1) row = m_bitmap->GetRowAddress(y);
            break;
        default: break;
    }
    // Asked before a missing row is read as black, so that an error from fetching the row ends the
    // call with 0.
    if (IsErrorPending()) return 0;
    // One-bit images go through TestPixel, so inversion and a selected work bitmap take effect
    // here as well. A raster without a colour bitmap still has the starting depth of 1 and comes
    // this way too.
    if (depth == 1 || m_kind == ImageKind::None) return TestPixel(x, y) ? kBlack : kWhite;
    switch (depth) {
        case 4:
        case 8: {
            if (!row) return kBlack;
            if (palette && !palette->EnsureRasterData()) return 0;
            const int index = GetIndexedPixel(row, x, depth);
            // The host's palette may be shorter than the index: such pixels are black.
            if (!palette || index >= palette->GetPaletteCount()) return kBlack;
            return palette->GetPaletteColors()[index].ToColor();
        }
        case 24:
        case 32: {
            if (!row) return kBlack;
            // A pixel takes 3 or 4 bytes: x = 10 starts at byte 30 in a 24-bit row and at byte 40
            // in a 32-bit one. The fourth byte is not read.
            const COLORREF color = ColorOfBlueGreenRed(row + static_cast<int64_t>(x) * (depth / 8));
            // The shift moves all three channels at once: with 5 effective bits it is 3, and
            // 0x1F1F1F becomes 0xF8F8F8. No channel runs into the next as long as each value fits
            // its effective bits.
            return m_kind == ImageKind::BitmapRecord || shift <= 0 ? color : color << shift;
        }
        default: ReportError("対応していないビット数です。"); return 0;
    }
}

// Only a raster has a threshold to give. In the other cases the failure is recorded and shown, and
// the default is returned, so callers must look at the error state and not at the number.
int CRasterAccess::GetMonoThreshold() {
    switch (m_kind) {
        case ImageKind::Raster:
            if (m_raster) return m_raster->GetMonoThreshold();
            break;
        case ImageKind::BitmapRecord:
            ReportAndShow("BITMAP に対しては、カラーからモノクロへのしきい値は、取得できません。");
            return kDefaultMonoThreshold;
        default: break;
    }
    ReportAndShow("カラーからモノクロへのしきい値を、取得することができませんでした。");
    return kDefaultMonoThreshold;
}

// A raster without a colour bitmap and a BITMAP record both answer false, although neither is a
// compressed colour bitmap: the question is whether there is a CBitmapS with plain rows.
bool CRasterAccess::IsUncompressedBitmap() const {
    switch (m_kind) {
        case ImageKind::Raster: {
            const CBitmapS* color = GetColorBitmap();
            return color && !color->IsCompressed();
        }
        case ImageKind::Bitmap: return m_bitmap && !m_bitmap->IsCompressed();
        default: return false;
    }
}

// Gives the size of the raster as the bitmap reports it, which is asked separately from the image
// size used for the clip. Without an image the answer is 1, where GetImageWidth gives 0.
int CRasterAccess::GetRasterWidth() const {
    switch (m_kind) {
        case ImageKind::BitmapRecord: return m_width;
        case ImageKind::Raster: {
            if (const CBitmapS* color = GetColorBitmap()) return color->GetRasterWidth();
            return m_raster ? m_raster->GetWidth() : 1;
        }
        case ImageKind::Bitmap: return m_bitmap ? m_bitmap->GetRasterWidth() : 1;
        default: return 1;
    }
}

int CRasterAccess::GetRasterHeight() const {
    switch (m_kind) {
        case ImageKind::BitmapRecord: return m_height;
        case ImageKind::Raster: {
            if (const CBitmapS* color = GetColorBitmap()) return color->GetRasterHeight();
            return m_raster ? m_raster->GetHeight() : 1;
        }
        case ImageKind::Bitmap: return m_bitmap ? m_bitmap->GetRasterHeight() : 1;
        default: return 1;
    }
}

// Packs the matching neighbours at the front of out in clockwise order from the upper left and
// leaves the other entries untouched. If only the right and the lower neighbour match, out[0] is
// (x + 1, y), out[1] is (x, y + 1) and the result is 2.
int CRasterAccess::GetNeighborPixels(POINT out[8], int x, int y, bool wantForeground) {
    int count = 0;
    for (const POINT& step : kClockwise) {
        const POINT neighbor = {x + step.x, y + step.y};
        if (TestPixel(neighbor.x, neighbor.y) == wantForeground) out[count++] = neighbor;
    }
    return count;
}

int CRasterAccess::CountNeighborPixels(int x, int y, bool wantForeground) {
    POINT neighbors[8];
    return GetNeighborPixels(neighbors, x, y, wantForeground);
}

bool CRasterAccess::FillRect(int x1, int y1, int x2, int y2, bool foreground, bool mustBeInside) {
    // The corners may come in any order. What is written is the overlap with the clip rectangle;
    // an empty overlap counts as success with nothing written.
    const RECT rect = NormalizeRect({x1, y1, x2, y2});
    const RECT clip = GetClip();
    bool nonEmpty = false;
    RECT overlap = {};
    if (!IntersectRectChecked(nonEmpty, overlap, rect, clip, mustBeInside, true)) {
        return ReportError("ラスターデータの範囲外の領域に、書き込もうとしました。");
    }
    if (!nonEmpty) return true;
    switch (m_kind) {
        case ImageKind::BitmapRecord:
            if (!m_bits) return true;
            // In an inverted record a cleared bit reads as foreground, so foreground is set as 1
            // bits only when the image is not inverted. TestImagePixel then reads back what was
            // filled.
            if (foreground != m_invert) {
                SetBitRect(overlap.left, overlap.top, overlap.right, overlap.bottom, m_rowBytes,
                           m_bits);
            } else {
                ClearBitRect(overlap.left, overlap.top, overlap.right, overlap.bottom, m_rowBytes,
                             m_bits);
            }
            return true;
        case ImageKind::Raster:
            return !m_raster || m_raster->FillRect(overlap.left, overlap.top, overlap.right,
                                                   overlap.bottom, foreground ? 1 : 0, false);
        default: return true;
    }
}

// ---- Copying image rows into planes and work bitmaps ------------------------------------------

bool CRasterAccess::CopyImageRow(BYTE* dst, int y, int x1, int x2, RowUse use) {
    // Returning true without copying leaves dst as it was, so bits that the image does not cover
    // are background only if the caller cleared dst beforehand.
    if (x1 > m_clipX2 || x2 < m_clipX1) return true;
    // A work bitmap takes no rows outside the clip rectangle; for other uses the rows only have to
    // lie inside the image.
    if (use == RowUse::WorkBitmap && (y < m_clipY1 || y > m_clipY2)) return true;
    // Rows outside the image hold nothing.
    if (y < 0 || y >= GetImageHeight()) return true;
    int dstX = 0;
    // Bit 0 of dst stands for the x1 that was asked for, also when that lies left of the image:
    // with x1 = -3 and x2 = 10, pixels 0 to 10 go to bits 3 to 13, and bits 0 to 2 stay untouched.
    if (x1 < 0) {
        dstX = -x1;
        x1 = 0;
    }
    x2 = std::min(x2, m_clipX2);
    if (x1 > x2) return true;
    switch (m_kind) {
        case ImageKind::BitmapRecord: {
            const BYTE* row = GetRecordRow(y);
            if (row) CopyBits(dstX, dst, x1, x2, row, m_invert);
            return true;
        }
        case ImageKind::Raster: {
            if (!m_raster) return true;
            const BYTE* row = nullptr;
            if (GetColorBitmap()) {
                // The colour row is turned into one bit a pixel by the raster for the wanted
                // columns; the result is still addressed by image columns, so x1 and x2 serve
                // unchanged in the copy below.
                row = m_raster->GetMonoRow(y, x1, x2);
            } else {
                row = GetRasterMonoRow(y);
            }
            // A raster row that cannot be had is passed over for a work bitmap, but is a failure
            // for the other uses.
            if (!row) return use == RowUse::WorkBitmap;
            CopyBits(dstX, dst, x1, x2, row, false);
            return true;
        }
        default: return true;
    }
}

// ---- The guard --------------------------------------------------------------------------------

CRasterAccessGuard::CRasterAccessGuard(CRasterAccess* access, UINT flags)
    : m_access(access), m_flags(flags) {
    // Without an access object or the flag, the guard does nothing here, and the destructor tests
    // the same two conditions, so the ending matches the beginning.
    if (m_access && (m_flags & kBeginAccess)) m_access->BeginAccess();
}

CRasterAccessGuard::~CRasterAccessGuard() {
    if (!m_access || !(m_flags & kBeginAccess)) return;
    // Holds the error state while the access is ended, so that an error recorded by the guarded
    // work is still there for the caller. It must be created before EndAccess runs.
    const CErrorStateGuard keepState;
    m_access->EndAccess();
}

}  // namespace qmtrace
