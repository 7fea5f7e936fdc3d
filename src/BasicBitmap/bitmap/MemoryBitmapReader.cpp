#include "BasicBitmap/bitmap/MemoryBitmapReader.h"

#include <algorithm>
#include <cstring>

#include "BasicBitmap/bitmap/BitmapFill.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/BitmapTexts.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

CMemoryBitmapReader::CMemoryBitmapReader(CBitmapS& source) : m_source(source) {
    m_openEnabled = false;
}

int CMemoryBitmapReader::GetWidth() {
    return m_source.GetWidth();
}

int CMemoryBitmapReader::GetHeight() {
    return m_source.GetHeight();
}

int CMemoryBitmapReader::GetPlanes() {
    return m_source.GetPlanes();
}

int CMemoryBitmapReader::GetBitCount() {
    return m_source.GetBitsPerPixel();
}

int CMemoryBitmapReader::GetXResolution() {
    return m_source.GetResolutionX();
}

int CMemoryBitmapReader::GetYResolution() {
    return m_source.GetResolutionY();
}

int CMemoryBitmapReader::GetBytesPerRow() {
    return m_source.GetRowBytes();
}

bool CMemoryBitmapReader::BeginRows() {
    m_rowIndex = 0;
    return true;
}

bool CMemoryBitmapReader::SeekRow(int row) {
    m_rowIndex = row;
    return true;
}

bool CMemoryBitmapReader::GetPaletteEntry(int index, BYTE* red, BYTE* green, BYTE* blue) {
    BYTE blueGreenRed[4] = {};  // the entry comes with its fourth byte
    // The loader asks for a full table; entries the source lacks are black, as in a file
    // whose palette is short.
    if (!m_source.EnsureRasterData()) return false;
    if (index >= 0 && index >= m_source.GetPaletteCount()) {
        *blue = *green = *red = 0;
        return true;
    }
    if (!m_source.GetPaletteEntry(blueGreenRed, index)) return false;
    *blue = blueGreenRed[0];
    *green = blueGreenRed[1];
    *red = blueGreenRed[2];
    return true;
}

bool CMemoryBitmapReader::ReadRow(BYTE* buffer, int size) {
    // Reduced rows are shorter than the width the reader reports, whether or not an original
    // stands beside the extended raster that serves them.
    if (m_source.ServesExtendedRows()) return ReportError(kTextNoOriginalRaster);
    if (m_rowIndex < 0 || m_rowIndex >= m_source.GetHeight()) {
        return ReportError(kTextAreaOutsideBitmap);
    }
    const int sourceBits = m_source.GetBitsPerPixel();
    const int wanted = GetWantedBitCount();
    const bool converts = wanted != -1 && wanted != sourceBits;
    if (converts && (sourceBits != 32 || wanted != 24)) {
        return ReportError("ビット数が、異なっているため、読み込めません。");
    }
    // A compressed source keeps its samples in the low bits of each byte; they are delivered at
    // full strength, as an image file holds them, or every copy would come out darker.
    if ((sourceBits == 24 || sourceBits == 32) && m_source.GetEffectiveBits() < 8) {
        const int deliveredBits = converts ? wanted : sourceBits;
        int rowBits = 0;
        const BYTE* row = m_source.GetRowAs(m_rowIndex, deliveredBits, &rowBits);
        if (IsErrorPending()) return false;
        if (!row) return ReportError(kTextAreaOutsideBitmap);
        const int64_t length = int64_t{deliveredBits / 8} * m_source.GetWidth();
        std::memcpy(buffer, row, static_cast<size_t>(std::clamp<int64_t>(length, 0, size)));
        ++m_rowIndex;
        return true;
    }
    const BYTE* row = m_source.GetRowAddress(m_rowIndex);
    if (IsErrorPending()) return false;
    if (!row) return ReportError(kTextAreaOutsideBitmap);
    if (converts) {
        const int width = std::min(m_source.GetWidth(), size / 3);
        for (int x = 0; x < width; ++x) std::memcpy(buffer + 3 * x, row + 4 * x, 3);
    } else {
        std::memcpy(buffer, row, static_cast<size_t>(std::clamp(m_source.GetRowBytes(), 0, size)));
    }
    ++m_rowIndex;
    return true;
}

}  // namespace qmtrace
