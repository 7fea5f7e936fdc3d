/*
 * Rounds colour samples to a reduced set of levels and spreads each rounding error over neighbours
 * not yet visited. Diffuse attaches the image and tabulates the error shares, then DiffuseImage
 * builds the level tables and feeds the rows to DiffuseRow from y = 0 upwards. Blue, green and red
 * run independently, each with an error row that carries what one row leaves for the next. The
 * pixel step comes from the share-table setup, so that must precede DiffuseRow.
 */
#include "rasterops/diffusion/ColorErrorDiffuser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/color/GrayLevels.h"
#include "BasicBitmap/convert/PixelRows.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"

namespace qmtrace {

namespace {

constexpr const char* kNotFullColourMessage = "フルカラー以外の誤差拡散には、対応していません。";

}  // namespace

CColorErrorDiffuser::~CColorErrorDiffuser() {
    FreeTables();
}

// Each share is a fraction of what the earlier ones left: 1/16 of e, 7/15 of the rest, then 5/8 of
// what remains. The last is a plain subtraction, so rounding neither loses nor adds error. For e =
// 100 this gives 6, 44 and 31, leaving 19 for below-left.
void CColorErrorDiffuser::ComputeShares(int e, int* right, int* below, int* belowRight,
                                        int* belowLeft) {
    const int s1 = RoundToInt(e * 0.0625);
    const int s7 = RoundToInt((e - s1) * 0.4666666666666667);
    const int s5 = RoundToInt((e - s1 - s7) * 0.625);
    *right = s7;
    *below = s5;
    *belowRight = s1;
    *belowLeft = e - s1 - s7 - s5;
}

int CColorErrorDiffuser::GetAttachedBitCount() const {
    switch (GetKind()) {
        case ImageKind::BitmapRecord: return GetImageReference().GetBitmapRecord().bmBitsPixel;
        case ImageKind::Raster: {
            const CBitmapS* color = GetRaster() ? GetRaster()->GetBitmap() : nullptr;
            return color ? color->GetBitsPerPixel() : 1;
        }
        case ImageKind::Bitmap: return GetBitmap() ? GetBitmap()->GetBitsPerPixel() : 1;
        default: return 1;
    }
}

int CColorErrorDiffuser::GetImageWidth() const {
    switch (GetKind()) {
        case ImageKind::BitmapRecord: return GetImageReference().GetBitmapRecord().bmWidth;
        case ImageKind::Raster: {
            if (!GetRaster()) return 0;
            const CBitmapS* color = GetRaster()->GetBitmap();
            return color ? color->GetWidth() : GetRaster()->GetWidth();
        }
        case ImageKind::Bitmap: return GetBitmap() ? GetBitmap()->GetWidth() : 0;
        default: return 0;
    }
}

int CColorErrorDiffuser::GetImageHeightRows() const {
    switch (GetKind()) {
        case ImageKind::BitmapRecord: return GetImageReference().GetBitmapRecord().bmHeight;
        case ImageKind::Raster: {
            if (!GetRaster()) return 0;
            const CBitmapS* color = GetRaster()->GetBitmap();
            return color ? color->GetHeight() : GetRaster()->GetHeight();
        }
        case ImageKind::Bitmap: return GetBitmap() ? GetBitmap()->GetHeight() : 0;
        default: return 0;
    }
}

BYTE* CColorErrorDiffuser::GetRowAddress(int y) {
    const RECT clip = GetClip();
    // Both clip ends are inclusive: the row at clip.bottom still counts.
    if (y < clip.top || y > clip.bottom) return nullptr;
    return LocateImageRow(GetImageReference(), y);
}

bool CColorErrorDiffuser::Diffuse(const CImageReference& image, int bitsRed, int bitsGreen,
                                  int bitsBlue) {
    AttachImage(image);
    if (!BuildShareTables(false, false, 1.0)) return false;
    if (bitsGreen == -1) bitsGreen = bitsRed;
    if (bitsBlue == -1) bitsBlue = bitsRed;
    if (!DiffuseImage(bitsRed, bitsGreen, bitsBlue)) return false;
    // BuildShareTables skips the layout while tables exist, so freeing them lets the next Diffuse
    // measure its own image.
    FreeTables();
    return true;
}

bool CColorErrorDiffuser::BuildShareTables(bool keepLayout, bool withScaled, double factor) {
    // m_right is allocated first and a failed allocation frees everything, so a filled m_right
    // means the four share tables are complete. The arguments then have no effect.
    if (!m_right.IsEmpty()) return true;
    if (!keepLayout) {
        m_bytesPerPixel = GetAttachedBitCount() / 8;
        m_errorRowBytes = 4 * GetImageWidth();
    }
    if (!m_right.Alloc(kShareEntries) || !m_below.Alloc(kShareEntries) ||
        !m_belowRight.Alloc(kShareEntries) || !m_belowLeft.Alloc(kShareEntries) ||
        (withScaled && !m_scaled.Alloc(kShareEntries))) {
        FreeTables();
        return false;
    }
    for (int i = 0; i < kShareEntries; ++i) {
        const int e = i + kShareLow;
        ComputeShares(e, &m_right[i], &m_below[i], &m_belowRight[i], &m_belowLeft[i]);
        if (withScaled) m_scaled[i] = RoundToInt(e * factor);
    }
    return true;
}

void CColorErrorDiffuser::FreeTables() {
    m_right.Free();
    m_below.Free();
    m_belowRight.Free();
    m_belowLeft.Free();
    m_scaled.Free();
}

bool CColorErrorDiffuser::BuildLevelTable(BYTE* table, int bits) {
    // Other depths leave the table unfilled yet return true; DiffuseImage skips such channels and
    // does not read their tables.
    if (bits < 1 || bits > 7) return true;
    const BYTE* levels = GetGraySection(bits, GraySection::LowSample);
    const int top = (1 << bits) - 1;
    const int shift = 8 - bits;
    for (int v = 0; v < 256; ++v) {
        // The top bits pick a starting level, and only its direct neighbours are compared with it.
        // With 3 bits, v = 100 gives q = 100 >> 5 = 3, so levels 2, 3 and 4 compete.
        const int q = v >> shift;
        int level = levels[q];
        if (q > 0 && std::abs(v - levels[q - 1]) < std::abs(level - v)) level = levels[q - 1];
        if (q < top && std::abs(levels[q + 1] - v) < std::abs(level - v)) level = levels[q + 1];
        table[v] = static_cast<BYTE>(level);
    }
    return true;
}

bool CColorErrorDiffuser::DiffuseRow(BYTE* firstSample, const BYTE* levelTable, int* errorRow,
                                     int* workRow) {
    const int width = GetImageWidth();
    const int* right = m_right.GetData();
    const int* below = m_below.GetData();
    const int* belowRight = m_belowRight.GetData();
    const int* belowLeft = m_belowLeft.GetData();
    // workRow may still hold the previous row's values. Entry 0 is cleared here, and each later
    // entry is assigned as x + 1 before anything is added to it.
    workRow[0] = 0;
    int carry = 0;
    BYTE* sample = firstSample;
    for (int x = 0; x < width; ++x, sample += m_bytesPerPixel) {
        const int sum = *sample + errorRow[x] + carry;
        // Only the lookup is clamped; the error keeps the full sum. If the table maps 255 to 255,
        // a sum of 300 leaves 45 to pass on.
        const int level = levelTable[std::clamp(sum, 0, 255)];
        *sample = static_cast<BYTE>(level);
        const int error = sum - level;
        int toRight, toBelow, toBelowRight, toBelowLeft;
        if (error >= kShareLow && error < kShareLow + kShareEntries) {
            const int i = error - kShareLow;
            toRight = right[i];
            toBelow = below[i];
            toBelowRight = belowRight[i];
            toBelowLeft = belowLeft[i];
        } else {
            ComputeShares(error, &toRight, &toBelow, &toBelowRight, &toBelowLeft);
        }
        carry = toRight;
        workRow[x + 1] = toBelowRight;
        if (x == 0) {
            // The left edge has no below-left pixel, so that share joins the one below.
            workRow[0] += toBelow + toBelowLeft;
        } else {
            workRow[x] += toBelow;
            workRow[x - 1] += toBelowLeft;
        }
    }
    // errorRow is replaced only now because the loop still reads it. Entry width is not copied, so
    // the share beyond the right edge is dropped.
    std::memcpy(errorRow, workRow, static_cast<size_t>(std::min(m_errorRowBytes, 4 * width)));
    return true;
}

bool CColorErrorDiffuser::DiffuseImage(int bitsRed, int bitsGreen, int bitsBlue) {
    const int height = GetImageHeightRows();
    const ImageKind kind = GetKind();
    const int bits = GetAttachedBitCount();
    if ((kind != ImageKind::BitmapRecord && kind != ImageKind::Raster &&
         kind != ImageKind::Bitmap) ||
        (bits != 24 && bits != 32)) {
        return ReportError(kNotFullColourMessage);
    }
    CMallocMemoryBlock<BYTE> levels;
    if (!levels.Alloc(3 * 256)) return false;
    BYTE* blueTable = levels.GetData();
    BYTE* greenTable = blueTable + 256;
    BYTE* redTable = greenTable + 256;
    BuildLevelTable(blueTable, bitsBlue);
    BuildLevelTable(greenTable, bitsGreen);
    BuildLevelTable(redTable, bitsRed);

    const int64_t rowEntries = int64_t{GetImageWidth()} + 8;
    CMallocMemoryBlock<int> rows;
    // Each channel gets an error row and a work row, and the 8 spare entries cover DiffuseRow's
    // write at index width. With width 100 a row has 108 entries, so green's errors start at 216
    // and its work row at 324. The zero fill means the first row inherits no error.
    if (!rows.Alloc(6 * rowEntries, Fill::Zero)) return false;
    int* errors[3];
    int* work[3];
    for (int channel = 0; channel < 3; ++channel) {
        errors[channel] = rows.GetData() + 2 * channel * rowEntries;
        work[channel] = errors[channel] + rowEntries;
    }
    // Returns at once after Diffuse; a direct call to DiffuseImage builds the tables here.
    if (!BuildShareTables(false, false, 1.0)) return false;

    const int channelBits[3] = {bitsBlue, bitsGreen, bitsRed};
    const BYTE* tables[3] = {blueTable, greenTable, redTable};
    for (int y = 0; y < height; ++y) {
        BYTE* row = GetRowAddress(y);
        // A pending error ends the run, while a null row without one, such as a row outside the
        // clip, is skipped and leaves the error rows as they are.
        if (IsErrorPending()) return false;
        if (!row) continue;
        for (int channel = 0; channel < 3; ++channel) {
            // Only depths that have levels are reduced; 8 and anything else keep the channel.
            if (channelBits[channel] >= 1 && channelBits[channel] <= 7)
                DiffuseRow(row + channel, tables[channel], errors[channel], work[channel]);
        }
    }
    return true;
}

}  // namespace qmtrace
