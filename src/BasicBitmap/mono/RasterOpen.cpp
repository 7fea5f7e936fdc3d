// Opening and closing the raster, and the three ways of writing rows while it is open: the
// edit-row cache, the row-pointer table of an edit, and bands borrowed into work bitmaps.
#include <algorithm>
#include <cstring>
#include <string>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/MonoTexts.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

bool CCompressRasterMono::CheckRasterSize(int width, int height) {
    if (width == 0) return ReportError("幅が、０のラスターは、構築できません。");
    if (width < 0) return ReportError("ラスターの幅が、負になっています。");
    if (height == 0) return ReportError("高さが、０のラスターは、構築できません。");
    if (height < 0) return ReportError("ラスターの高さが、負になっています。");
    return true;
}

// Opens are counted, and only the first does any work: a nested call returns true at once and its
// flags and row range are ignored. A monochrome open that fails closes itself again, so the caller
// must not close it.
bool CCompressRasterMono::Open(UINT flags, int y1, int y2) {
    // A surplus Close leaves -1 here; counting on from it would make the next Open stop at 0.
    if (m_openCount < 0) m_openCount = 0;
    if (++m_openCount > 1) return true;
    m_openFlags = flags;
    if (IsColorRaster()) return OpenColor();
    // Stays false until both steps below succeed, so that the Close after a failed open skips
    // FinishRows.
    m_openedForWork = false;
    m_editRowValid = false;
    m_editRowIndex = -1;
    FreeRunBuffer();
    // The unlock is forced because the count is already 1, and UnlockData otherwise returns
    // without loading for an open raster.
    if (UnlockData(true, y1, y2, (flags & 1) != 0, true) && PrepareRows(-1, -1)) {
        m_openedForWork = true;
        return true;
    }
    Close(false, false);
    return false;
}

// Only the Close that brings the count to 0 ends the work. It writes the cached edit row back, but
// drops the row table and borrowed bands as they are: their edits must have been compressed
// before, by CommitRowTable or ReturnRows.
bool CCompressRasterMono::Close(bool ok, bool invert) {
    // A Close without an Open counts as success and changes nothing else.
    if (--m_openCount < 0) {
        m_openCount = -1;
        return true;
    }
    if (m_openCount > 0) return true;
    if (IsColorRaster()) return CloseColor(ok);
    // A failed flush still closes the raster; the row keeps the code it had.
    const bool flushed = FlushEditRow(invert);
    ReleaseBorrowedRows(false);
    FreeRunBuffer();
    FreeRowTable();
    bool result = true;
    if (m_openedForWork) {
        result = FinishRows(ok);
        m_openedForWork = false;
    }
    return flushed && result;
}

// Always returns false, so that a failing caller can close and return in one statement.
bool CCompressRasterMono::CloseOnError(bool invert) {
    // The close runs as if nothing were pending, so that it can allocate, and the first failure
    // is what the caller sees, cancellation included.
    {
        const CErrorStateGuard keepFailure;
        Close(false, invert);
    }
    return false;
}

// Hands out the single edit buffer, so the pointer serves one row at a time: asking for another
// row compresses the current one and reuses the memory. With decode false the buffer is not
// filled, and the caller has to write the whole row.
bool CCompressRasterMono::GetRowForEdit(BYTE** row, int y, bool invert, bool clear, int* size,
                                        bool decode) {
    *row = m_editRow.GetData();
    if (size) *size = m_editRowSize;
    if (!*row) return ReportError(kTextNotOpenForEdit);
    if (y < 0 || y >= m_rowCount) return ReportError(kTextRowsOutOfRange);
    if (m_editRowValid) {
        // The row is already in the buffer; decoding it again would lose its edits.
        if (m_editRowIndex == y) return true;
        if (!FlushEditRow(invert)) return false;
    }
    if (decode && !ExpandRow(*row, y, invert, clear)) return false;
    // Marked valid only after a successful decode, so a half-decoded row is never flushed over its
    // code.
    m_editRowIndex = y;
    m_editRowValid = true;
    m_editRowInverted = invert;
    return true;
}

// The cache is emptied before compressing, so a row that fails is not tried again by a later
// flush.
bool CCompressRasterMono::FlushEditRow(bool invert) {
    if (!m_editRowValid) return true;
    const int row = m_editRowIndex;
    m_editRowValid = false;
    m_editRowIndex = -1;
    return CompressRowFromBits(row, m_editRow.GetData(), invert, 0, nullptr, -1, -1, 0);
}

// A row must be written where its edits are collected: in the row table if there is one, else in
// the band that borrowed it, else in the edit cache. The pointer comes from the first of these
// that applies.
bool CCompressRasterMono::GetWritableRow(BYTE** row, int y, int* size) {
    if (size) *size = -1;
    *row = nullptr;
    if (y < 0 || y >= m_rowCount) return ReportError(kTextRowsOutOfRange);
    if (m_hasRowPointers) {
        if (!GetRowPointer(y, size)) return false;
        *row = GetRowTableRow(y);
        return *row != nullptr;
    }
    if (m_rows[y].borrowedSlot != kNotBorrowed) {
        int rowBytes = 0;
        *row = GetBorrowedRowPointer(y, &rowBytes);
        if (size) *size = rowBytes;
        return *row != nullptr;
    }
    return GetRowForEdit(row, y, false, true, size, true);
}

// ---- Row-pointer table -------------------------------------------------------------------

bool CCompressRasterMono::CreateRowTable() {
    if (IsColorRaster()) return RefuseColor();
    // Rows of the table are expanded from their codes: a row waiting in the edit-row cache goes
    // back first, as it was decoded, or its later flush would overwrite what the edit wrote into
    // the table.
    if (!FlushEditRow(m_editRowInverted)) return false;
    // The entries start empty, and GetRowPointer expands a row when it is first asked for, so
    // untouched rows cost no pixel memory.
    if (!Guarded([&] {
            m_rowPointers.clear();
            m_rowPointers.reserve(static_cast<size_t>(m_rowCount));
            for (int y = 0; y < m_rowCount; ++y) m_rowPointers.emplace_back(Release::Always);
            return true;
        })) {
        m_rowPointers.clear();
        return false;
    }
    m_rowPointerCount = m_rowCount;
    m_hasRowPointers = true;
    return true;
}

// Makes sure row y is expanded in the table; GetRowTableRow then gives its address. A second call
// leaves the pixels and their edits alone.
bool CCompressRasterMono::GetRowPointer(int y, int* size) {
    if (size) *size = -1;
    if (!m_hasRowPointers || y < 0 || y >= m_rowPointerCount) {
        return ReportError(kTextRowsOutOfRange);
    }
    CNewMemoryBlock<BYTE>& entry = m_rowPointers[static_cast<size_t>(y)];
    if (!entry.IsEmpty()) return true;
    const int rowSize = WorkRowSize();
    if (!entry.Alloc(rowSize, Fill::Zero)) return false;
    if (size) *size = rowSize;
    if (!ExpandRow(entry.GetData(), y, false, true)) {
        // An emptied entry counts as not expanded, so CompressRowTable cannot store a half-decoded
        // row.
        entry.Free();
        return false;
    }
    return true;
}

BYTE* CCompressRasterMono::GetRowTableRow(int y) const {
    if (!m_hasRowPointers || y < 0 || y >= m_rowPointerCount) return nullptr;
    return const_cast<BYTE*>(m_rowPointers[static_cast<size_t>(y)].GetData());
}

// Discards the pixels without compressing them.
void CCompressRasterMono::FreeRowTable() {
    m_rowPointers.clear();
    m_rowPointers.shrink_to_fit();
    m_hasRowPointers = false;
    m_rowPointerCount = 0;
}

bool CCompressRasterMono::CompressRowTable() {
    if (IsColorRaster()) return RefuseColor();
    if (!m_hasRowPointers) return true;
    for (int y = 0; y < m_rowPointerCount; ++y) {
        const BYTE* row = m_rowPointers[static_cast<size_t>(y)].GetData();
        // Rows that were never expanded have no data and keep their code. The first failure stops
        // the loop, with earlier rows already stored.
        if (row && !CompressRowFromBits(y, row, false, 0, nullptr, -1, -1, 0)) return false;
    }
    return true;
}

// The table is freed only after every expanded row is compressed, so a failure leaves the pixels
// in place.
bool CCompressRasterMono::CommitRowTable() {
    if (!CompressRowTable()) return false;
    FreeRowTable();
    return true;
}

// An edit inside a running one shares its table and reports created as false. That flag has to be
// handed to EndEdit or EndEditCommit, so that only the outermost edit closes the raster.
bool CCompressRasterMono::BeginEdit(bool* created) {
    *created = false;
    if (IsColorRaster()) return RefuseColor();
    if (m_hasRowPointers) return true;
    if (!Open(0, -1, -1)) return false;
    if (!CreateRowTable()) return CloseOnError(false);
    *created = true;
    return true;
}

// Frees the table without storing it, so changes not yet compressed are lost; EndEditCommit is the
// ending that stores them.
bool CCompressRasterMono::EndEdit(bool created, bool ok) {
    if (!created) return ok;
    if (IsColorRaster()) return RefuseColor();
    FreeRowTable();
    return ok ? Close(true, false) : CloseOnError(false);
}

bool CCompressRasterMono::EndEditCommit(bool created, bool ok) {
    if (!created) return ok;
    if (IsColorRaster()) return RefuseColor();
    bool committed;
    if (ok) {
        committed = CommitRowTable();
    } else {
        // The caller's failure is kept; the commit runs as if nothing were pending.
        const CErrorStateGuard keepFailure;
        // Even when the caller failed, the rows edited so far are compressed before the raster is
        // closed as failed.
        committed = CommitRowTable();
    }
    if (!committed) return CloseOnError(false);
    return ok ? Close(true, false) : CloseOnError(false);
}

// ---- Borrowed rows -----------------------------------------------------------------------

bool CCompressRasterMono::BorrowRows(int* slot, int y1, int y2, bool invert) {
    *slot = -1;
    if (IsColorRaster()) return RefuseColor();
    if (!IsOpen()) return ReportError(kTextNotOpenForEdit);
    if (y1 > y2) std::swap(y1, y2);
    if (y1 < 0 || y2 >= m_rowCount) return ReportError(kTextRowsOutOfRange);
    // A slot is free while its firstRow is -1.
    int index = 0;
    while (index < kBorrowSlots && m_borrowed[index].firstRow != -1) ++index;
    if (index == kBorrowSlots) {
        return ReportError("ラスターエンジンで、ワーク用のビットマップの数が多すぎます。");
    }
    // A row waiting in the edit-row cache goes back to its code first, as it was decoded: the
    // band must hold its edits, and the cache must not write the row over the band when it is
    // flushed later.
    if (m_editRowValid && m_editRowIndex >= y1 && m_editRowIndex <= y2 &&
        !FlushEditRow(m_editRowInverted)) {
        return false;
    }
    // The work bitmap holds only the borrowed rows.
    std::unique_ptr<CBitmapS> bitmap = Guarded([] { return NewBitmapS(); });
    if (!bitmap || !bitmap->Create(m_width, y2 - y1 + 1, 1, 1, m_resolutionX, m_resolutionY, true,
                                   false, true)) {
        return false;
    }
    for (int y = y1; y <= y2; ++y) {
        BYTE* row = bitmap->GetRowAddress(y - y1);
        if (!row || !ExpandRow(row, y, invert, true)) return false;
    }
    // The rows are marked and the slot taken only after the whole band is expanded, so a failure
    // above leaves the raster as it was and the bitmap frees itself.
    for (int y = y1; y <= y2; ++y) m_rows[y].borrowedSlot = static_cast<uint8_t>(index);
    m_borrowed[index].firstRow = y1;
    m_borrowed[index].lastRow = y2;
    m_borrowed[index].bitmap = std::move(bitmap);
    *slot = index;
    return true;
}

// Returns null, without reporting an error, for a row that no band holds.
BYTE* CCompressRasterMono::GetBorrowedRowPointer(int y, int* rowBytes) {
    if (y < 0 || y >= m_rowCount) return nullptr;
    const int index = m_rows[y].borrowedSlot;
    if (index >= kBorrowSlots) return nullptr;
    BorrowedRows& slot = m_borrowed[index];
    if (!slot.bitmap) return nullptr;
    if (rowBytes) *rowBytes = (slot.bitmap->GetWidth() + 7) / 8;
    // Band rows count from 0: in a band 100..131, raster row 110 is bitmap row 10.
    return slot.bitmap->GetRowAddress(y - slot.firstRow);
}

// The bands are released even when writing back fails; the rows not yet compressed then lose their
// edits and the call returns false.
bool CCompressRasterMono::ReturnRows(bool keepMarks, bool invert) {
    if (IsColorRaster()) return RefuseColor();
    if (!IsOpen()) return ReportError(kTextNotOpenForEdit);
    const bool written = WriteBackBorrowedRows(invert);
    ReleaseBorrowedRows(keepMarks);
    return written;
}

bool CCompressRasterMono::WriteBackBorrowedRows(bool invert) {
    if (IsColorRaster()) return RefuseColor();
    for (int slot = 0; slot < kBorrowSlots; ++slot) {
        if (!WriteBackBorrowedSlot(slot, invert)) return false;
    }
    return true;
}

// Compresses the band but leaves it borrowed, so it can be edited and written again. An empty slot
// counts as success.
bool CCompressRasterMono::WriteBackBorrowedSlot(int slot, bool invert) {
    if (!IsOpen()) return ReportError(kTextNotOpenForEdit);
    BorrowedRows& band = m_borrowed[slot];
    if (band.firstRow == -1 || !band.bitmap) return true;
    for (int y = band.firstRow; y <= band.lastRow; ++y) {
        const BYTE* row = band.bitmap->GetRowAddress(y - band.firstRow);
        if (!row || !CompressRowFromBits(y, row, invert, 0, nullptr, -1, -1, 0)) return false;
    }
    return true;
}

// With keepMarks the rows still name their slot although its bitmap is gone, and
// GetBorrowedRowPointer returns null for them until the slot is filled again.
void CCompressRasterMono::ReleaseBorrowedRows(bool keepMarks) {
    for (BorrowedRows& band : m_borrowed) {
        if (band.firstRow == -1) continue;
        if (!keepMarks) {
            // The range is cut to the present row count, so that the loop stays inside m_rows.
            const int last = std::min(band.lastRow, m_rowCount - 1);
            for (int y = std::max(band.firstRow, 0); y <= last; ++y) {
                m_rows[y].borrowedSlot = kNotBorrowed;
            }
        }
        band.bitmap.reset();
        band.firstRow = band.lastRow = -1;
    }
}

}  // namespace qmtrace
