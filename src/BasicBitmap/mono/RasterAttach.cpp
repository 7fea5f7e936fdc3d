// Wrapping a caller's bitmap for the length of an operation, the bitmap member that holds it,
// and the colour-to-monochrome threshold with which the raster answers 1-bit questions.
#include <algorithm>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/ColorToMonoPara.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/MonoTexts.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Messages.h"

namespace qmtrace {

// ---- The bitmap's stream is the owner's saved-form stream --------------------------------

bool CRasterBitmapS::Write(const void* data, int64_t count) {
    // Without an owner, or with a count that does not fit a UINT, the base class's own stream
    // takes the call. The range is tested before the cast below, so the cast cannot cut a count
    // short.
    if (!m_owner || count < 0 || count > UINT32_MAX) return CBitmapS::Write(data, count);
    return m_owner->WriteBytes(m_streamMode, m_streamTarget, data, static_cast<UINT>(count));
}

int64_t CRasterBitmapS::Read(void* data, int64_t count) {
    if (!m_owner || count < 0 || count > UINT32_MAX) return CBitmapS::Read(data, count);
    // ReadBytes answers yes or no, so the result is the full count or 0, with no partial count in
    // between.
    return m_owner->ReadBytes(m_streamMode, m_streamTarget, data, static_cast<UINT>(count)) ? count
                                                                                            : 0;
}

bool CRasterBitmapS::Seek(int64_t position) {
    if (!m_owner || position < 0 || position > UINT32_MAX) return CBitmapS::Seek(position);
    return m_owner->SeekTo(m_streamMode, m_streamTarget, static_cast<UINT>(position));
}

bool CRasterBitmapS::GetPosition(int64_t* position) {
    if (!m_owner) return CBitmapS::GetPosition(position);
    UINT value = 0;
    // When the owner cannot tell its position, *position keeps the value the caller put there.
    if (!m_owner->GetStreamPosition(m_streamMode, m_streamTarget, &value)) return false;
    *position = value;
    return value > 0;
}

std::unique_ptr<CRasterBitmapS> NewRasterBitmap() {
    return Guarded([] { return std::make_unique<CRasterBitmapS>(); });
}

// ---- Bitmap member -----------------------------------------------------------------------

bool CCompressRasterMono::CreateBitmapMember() {
    if (m_bitmap) {
        return ReportError(
            "ビットマップが、存在していますので、ビットマップを構築することができません。");
    }
    std::unique_ptr<CRasterBitmapS> bitmap = NewRasterBitmap();
    if (!bitmap) return false;
    return SetBitmapMember(std::move(bitmap));
}

// The old member goes first, then the new one learns its owner, so that its stream calls reach
// this raster. A null pointer is accepted and leaves the raster without a bitmap.
bool CCompressRasterMono::SetBitmapMember(std::unique_ptr<CRasterBitmapS> bitmap) {
    FreeBitmapMember();
    if (bitmap) bitmap->SetOwner(this);
    m_bitmap = bitmap.release();
    m_ownsBitmap = true;
    return true;
}

void CCompressRasterMono::FreeBitmapMember() {
    // A member the raster does not own is forgotten rather than deleted. Either way the pointer is
    // cleared, so CheckBitmap reports its absence afterwards.
    if (m_bitmap && m_ownsBitmap) delete m_bitmap;
    m_bitmap = nullptr;
}

bool CCompressRasterMono::CheckBitmap() const {
    if (m_bitmap) return true;
    return ReportError("ビットマップが、構築されていません。");
}

int CCompressRasterMono::GetBitCount() const {
    // A raster without a bitmap is monochrome and answers 1, the same as one that holds a 1-bit
    // bitmap.
    return m_bitmap ? m_bitmap->GetBitsPerPixel() : 1;
}

BYTE* CCompressRasterMono::GetBitmapLine(int y) {
    if (!CheckBitmap()) return nullptr;
    if (y < 0 || y >= m_bitmap->GetHeight()) {
        ReportError(kTextRowsOutOfRange);
        return nullptr;
    }
    return m_bitmap->GetRowAddress(y);
}

// ---- Attach and detach -------------------------------------------------------------------

CBitmapS* CCompressRasterMono::Attach(const BITMAP* record, int reversed, int bottomUp,
                                      bool adoptSize) {
    if (!record) {
        ReportError(kTextBitmapRectOutside);
        return nullptr;
    }
    // A 1-bit image is accepted when the raster is also to take on its size, and refused
    // otherwise.
    if (record->bmPlanes == 1 && record->bmBitsPixel == 1 && !adoptSize) {
        ReportError("モノクロイメージは、Attach できません。");
        return nullptr;
    }
    // One attachment at a time: the count goes from 0 to 1 here and back to 0 in Detach.
    if (m_attachCount != 0) {
        ReportError("既に、ビットマップが、Attach されています。");
        return nullptr;
    }
    DropCachedRows();
    // Until the release at the end the wrapper belongs to this function, so each early return
    // frees it. After that the caller holds it and gives it back through Detach, which deletes it.
    std::unique_ptr<CBitmapS> wrapper = Guarded([] { return NewBitmapS(); });
    if (!wrapper || !wrapper->SetBitmapInfo(record)) return nullptr;
    wrapper->SetBottomUp(bottomUp != 0);
    // The member takes the image over; the wrapper stays with the caller as the handle. A raster
    // that holds a bitmap of its own refuses, rather than lose it.
    if (!CreateBitmapMember() || !m_bitmap->TakeOver(*wrapper, false, true)) return nullptr;
    m_bitmap->SetReversedPolarity(reversed != 0);
    m_bitmap->SetBottomUp(bottomUp != 0);
    if (adoptSize) {
        m_width = record->bmWidth;
        m_height = record->bmHeight;
    }
    ++m_attachCount;
    return wrapper.release();
}

void CCompressRasterMono::Detach(CBitmapS* bitmap) {
    if (m_attachCount == 0) {
        ShowMessage("ビットマップは、Attach されていませんので、Detach できません。");
        return;
    }
    DropCachedRows();
    delete bitmap;
    // The member only pointed at the caller's pixels: the raster lets go of them with the handle.
    FreeBitmapMember();
    --m_attachCount;
}

// ---- Threshold ---------------------------------------------------------------------------

void CCompressRasterMono::SetMonoThreshold(int threshold) {
    // Rows cached under the old threshold would give wrong 1-bit answers under a new one. Setting
    // the same value again keeps them.
    if (threshold != m_monoThreshold) DropCachedRows();
    m_monoThreshold = threshold;
}

bool CCompressRasterMono::SetPalette(int count, const COLORREF* colours) {
    if (!m_bitmap) return ReportError("モノクロイメージには、パレットを、セットできません。");
    static_assert(sizeof(CColorEntry) == sizeof(COLORREF));
    // A count without entries, as a host may pass, clears the table rather than read nothing.
    if (!colours) count = 0;
    return m_bitmap->SetPalette(count, reinterpret_cast<const CColorEntry*>(colours));
}

bool CCompressRasterMono::SetColorToMonoPara(const RASTER_COLOR_TO_MONO_PARA* para) {
    // The defaults are filled in first and replaced as a whole by a given record, so a null
    // pointer restores the default threshold and clears the palette.
    RASTER_COLOR_TO_MONO_PARA settings;
    GetDefaultColorToMonoPara(&settings);
    if (para) settings = *para;
    // The threshold is held to 0..255: 300 becomes 255 and -5 becomes 0. It is stored before the
    // palette is tried, so a raster without a bitmap keeps it although the call then fails.
    SetMonoThreshold(std::clamp(settings.cm_Threshold, 0, 255));
    return SetPalette(settings.cm_PaletteCount, settings.cm_Palette);
}

void CCompressRasterMono::GetDefaultColorToMonoPara(RASTER_COLOR_TO_MONO_PARA* para) {
    *para = {kDefaultMonoThreshold, 0, nullptr};
}

// ---- Line positions ----------------------------------------------------------------------

bool CCompressRasterMono::CreateLinePositions(int side) {
    if (side != 0 && side != 1) return false;
    FreeLinePositions(side);
    // The bitmap's height takes precedence over the raster's own when there is a bitmap.
    const int rows = m_bitmap ? m_bitmap->GetHeight() : m_height;
    const bool made = Guarded([&] {
        // Each row starts as (-1, -1), meaning no position yet. A negative height gives an empty
        // list.
        m_linePositions[side].assign(static_cast<size_t>(std::max(rows, 0)), POINT{-1, -1});
        return true;
    });
    // The flag tells a list of no rows, counted as 0, from a list that was not made, counted as
    // -1.
    m_linePositionsSet[side] = made;
    return made;
}

void CCompressRasterMono::FreeLinePositions(int side) {
    for (int s = 0; s < 2; ++s) {
        // A side other than 0 or 1 frees both lists.
        if (side == s || (side != 0 && side != 1)) {
            m_linePositions[s].clear();
            m_linePositions[s].shrink_to_fit();
            m_linePositionsSet[s] = false;
        }
    }
}

int CCompressRasterMono::GetLinePositionCount(int side) const {
    if ((side != 0 && side != 1) || !m_linePositionsSet[side]) return -1;
    return static_cast<int>(m_linePositions[side].size());
}

bool CCompressRasterMono::SetLinePosition(int side, int row, int a, int b) {
    // Refusing a negative first value keeps stored positions distinct from the -1 of the initial
    // fill.
    if (a < 0) return ReportError("既に、記憶されているラインの位置です。");
    // The side is tested first because it indexes the array. A list that was freed has size 0, so
    // it refuses every row.
    if ((side != 0 && side != 1) || row < 0 ||
        static_cast<size_t>(row) >= m_linePositions[side].size()) {
        return ReportError(kTextRowsOutOfRange);
    }
    m_linePositions[side][static_cast<size_t>(row)] = POINT{a, b};
    return true;
}

}  // namespace qmtrace
