// Paging the raster to its work file: while nobody has it open, a raster whose place is the
// work file keeps its saved form there and its rows out of memory. Rows are written only when
// they changed since they were read back, and stay in memory, still marked changed, until a
// save succeeds.
#include <algorithm>

#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/MonoTexts.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Messages.h"
#include "foundation/io/FileS.h"

namespace qmtrace {

int g_RasterPagingTrace = 0;

namespace {

constexpr int64_t kHeaderEnd = 26;
constexpr int kEntryBytes = 5;

template <class... Values>
void Trace(const char* format, Values... values) {
    if (g_RasterPagingTrace == 0) return;
    if constexpr (sizeof...(values) == 0) {
        ShowFormattedMessage("%s", format);
    } else {
        ShowFormattedMessage(format, values...);
    }
}

}  // namespace

bool CCompressRasterMono::SetLockDataFile(bool request) {
    m_keepInFile = request;
    const StorePlace place =
        request && m_storage.workFileAllowed != 0 ? StorePlace::WorkFile : StorePlace::Memory;
    // Content whose reading back failed is still content: it must come out of the file first.
    const bool content = m_hasContent || m_dataInWorkFile;
    if (content && !ChangeStorePlace(m_storePlace, place)) return false;
    m_storePlace = place;
    return true;
}

bool CCompressRasterMono::ChangeStorePlace(StorePlace oldPlace, StorePlace newPlace) {
    Trace("[%s]", m_name.c_str());
    if (oldPlace == newPlace) return true;
    if (newPlace == StorePlace::WorkFile) {
        m_storePlace = StorePlace::WorkFile;
        const bool locked = LockData(true);
        m_storePlace = oldPlace;
        return locked;
    }
    if (!UnlockData(false, -1, -1, false, true)) return false;
    // The rows are in memory for good now; the work file is not needed any more.
    m_dataInWorkFile = false;
    m_changedSinceLoad = true;
    return true;
}

bool CCompressRasterMono::LockData(bool ok) {
    Trace("lock a : prev_rc [%x]", ok ? 1 : 0);
    bool result = true;
    if (m_hasContent && m_openCount < 1 && m_storePlace == StorePlace::WorkFile) {
        result = LockDataFile(ok);
    }
    m_loaded = false;
    return result;
}

bool CCompressRasterMono::LockDataFile(bool ok) {
    Trace("lock b : prev_rc [%x]", ok ? 1 : 0);
    bool result = true;
    if (HasRowTable()) {
        const bool mustSave = !m_loaded || m_changedSinceLoad;
        bool dropRows = true;
        if (ok && mustSave) {
            if (m_partialLoad && m_loaded) {
                // A band cannot stand for the whole raster: its changes are dropped and the file
                // keeps what it had.
                result = ReportError(
                    "Programming error : "
                    "一部分しかロードしないのに、全体を保存しようとしました。\n\n"
                    "(CCompressRasterMono::LockDataFile)");
            } else if (!m_nameIsWorkFile) {
                result = ReportError(kTextNoWorkFileName);
                m_dataInWorkFile = false;
                dropRows = false;
            } else {
                result = SaveToFile(m_name.c_str(), false);
                m_workFileWritten = true;
                if (result) {
                    m_changedSinceLoad = false;
                } else {
                    // The file is broken now: the rows in memory are the content.
                    m_dataInWorkFile = false;
                    dropRows = false;
                }
            }
        } else if (!ok && !m_dataInWorkFile) {
            // The file does not hold the content (it was never saved, or its last save failed):
            // dropping the rows would lose the raster.
            dropRows = false;
        }
        if (dropRows) {
            FreeCompressedData();
            m_dataInWorkFile = true;
        }
    }
    m_rasterFile.reset();
    Trace("save rc[%d]", result ? 1 : 0);
    return result;
}

bool CCompressRasterMono::UnlockData(bool force, int y1, int y2, bool partial, bool loadRows) {
    Trace("unlock a");
    // Content whose reading back failed is still in the work file, and is read again: a raster
    // of that size without rows must not be worked on.
    const bool content = m_hasContent || m_dataInWorkFile;
    if (!content || m_storePlace != StorePlace::WorkFile || (!force && IsOpen())) return true;
    const bool fromFile = m_dataInWorkFile;
    if (!UnlockDataFile(y1, y2, partial, loadRows)) return false;
    if (fromFile) {
        m_loaded = true;
        m_partialLoad = partial;
        m_changedSinceLoad = false;
    }
    return true;
}

bool CCompressRasterMono::UnlockDataFile(int y1, int y2, bool partial, bool loadRows) {
    Trace("unlock b");
    if (!m_dataInWorkFile) return true;
    Trace("load start");
    FreeCompressedData();
    m_hasContent = false;
    if (!m_nameIsWorkFile) return ReportError(kTextNoWorkFileName);
    const int height = m_savedHeader[4] > 0 ? m_savedHeader[4] : m_height;
    if (y1 != -1 || y2 != -1) {
        y1 = std::clamp(y1, 0, std::max(height - 1, 0));
        y2 = std::clamp(y2, 0, std::max(height - 1, 0));
        if (y1 > y2) std::swap(y1, y2);
    }
    RASTER_BITMAP_CREATE_PARA params;
    GetDefaultCreatePara(&params);
    if (!loadRows) params.loadRowData = 0;  // the rows stay in the file until asked for
    bool result = LoadFromFile(m_name.c_str(), y1, y2, partial, &params, nullptr);
    if (result && !loadRows) {
        if (m_rasterFile) {
            result = ReportError(
                "programming error : "
                "ラインデータを読み込むためのラスターファイルが、オープンされたままです。");
        } else {
            m_rasterFile = Guarded([] { return NewStdioFileS(); });
            result = m_rasterFile &&
                     Guarded([&] { return m_rasterFile->Open(m_name, kFileOpenForReading); });
            if (!result) m_rasterFile.reset();
        }
    }
    Trace("load finish   rc[%d]", result ? 1 : 0);
    return result;
}

bool CCompressRasterMono::LoadRowOnDemand(int y) {
    if (y < 0 || y >= m_rowCount) return ReportError(kTextRowsOutOfRange);
    RowEntry& row = m_rows[y];
    if (row.kind != RowKind::InFile) return true;
    const int index = y - m_loadFirstRow;
    if (index < 0 || index + 1 >= static_cast<int>(m_savedEntries.size())) {
        return ReportError(kTextRowsOutOfRange);
    }
    const RowKind kind = m_savedEntries[static_cast<size_t>(index)].kind;
    const uint32_t size = GetRowSavedSize(y);
    if (size == 0) {
        row = RowEntry{kind, false, row.borrowedSlot, nullptr, 0};
        return true;
    }
    if (!EnsureLoadBuffer()) return false;
    if (!m_rasterFile) {
        return ReportError(
            "programming error : "
            "ラインデータを読み込むためのラスターファイルが、オープンしていません。");
    }
    const TotalDataBuffer& buffer = (*m_totalData)[0];
    if (uint64_t{m_loadFillOffset} + size > buffer.size) return ReportError(kTextRowsOutOfRange);
    BYTE* place = buffer.buffer + m_loadFillOffset;
    if (!m_rasterFile->Seek(GetRowFileOffset(y), SeekOrigin::Begin) ||
        !m_rasterFile->Read(place, size)) {
        return false;
    }
    row = RowEntry{kind, false, row.borrowedSlot, place, size};
    m_loadFillOffset += size;
    return true;
}

bool CCompressRasterMono::EnsureLoadBuffer() {
    if (HasTotalData()) return true;
    if (m_savedEntries.size() < 2) return ReportError(kTextRowsOutOfRange);
    if (!ResetTotalData(GetLoadedRowsSize(m_loadFirstRow, m_loadLastRow))) return false;
    m_loadFillOffset = 0;
    return true;
}

int64_t CCompressRasterMono::GetRowFileOffset(int y) const {
    const size_t index = static_cast<size_t>(y - m_loadFirstRow);
    return kHeaderEnd + int64_t{kEntryBytes} * (m_height + 1) + m_savedEntries[index].offset;
}

int64_t CCompressRasterMono::GetFormEnd() const {
    return kHeaderEnd + int64_t{kEntryBytes} * (m_height + 1) +
           static_cast<uint32_t>(m_savedHeader[5]);
}

uint32_t CCompressRasterMono::GetLoadedRowsSize(int y1, int y2) const {
    const size_t first = static_cast<size_t>(y1 - m_loadFirstRow);
    const size_t next = static_cast<size_t>(y2 + 1 - m_loadFirstRow);
    if (y1 < m_loadFirstRow || next >= m_savedEntries.size() || first > next) {
        return 0;
    }
    return m_savedEntries[next].offset - m_savedEntries[first].offset;
}

}  // namespace qmtrace
