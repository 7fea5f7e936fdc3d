// The saved form of a 1-bit raster: a version word, a header, a table of row kinds and offsets
// and the row codes, little-endian and unaligned, so every field is written and read bytewise.
// A form comes from files and from hosts' containers: nothing in it is trusted until checked.
#include <algorithm>
#include <cstring>
#include <vector>

#include "BasicBitmap/bitmap/CreatePara.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/MonoTexts.h"
#include "BasicBitmap/mono/RowCode.h"
#include "foundation/ErrorRecord.h"
#include "foundation/io/FileS.h"
#include "foundation/io/StreamReach.h"

namespace qmtrace {

namespace {

// The version word chooses the reader: 1 goes on to ReadSavedBody, 2 to LoadColor, and any other
// value is refused.
constexpr uint16_t kMonoFormVersion = 1;
constexpr uint16_t kColorFormVersion = 2;  // the saved form of the colour bitmap follows
// Six words of 4 bytes, in the order of HeaderWord.
constexpr int kHeaderBytes = 24;
// One byte for the row kind and four for the offset of its code.
constexpr int kEntryBytes = 5;
constexpr int64_t kHeaderEnd = 2 + kHeaderBytes;  // where the row table starts
// The largest value that fits the 16 bits each direction has in the resolution word.
constexpr int kLargestResolution = 65535;
constexpr char kTextVersionNotSupported[] =
    "このバージョンの圧縮ラスター読み込みには、対応していません。";

// The values index the header arrays and thereby fix the place of each word in the stream;
// reordering them would change the format.
enum HeaderWord {
    kResolutionWord,
    kCompressionWord,
    kExpansionWord,
    kWidthWord,
    kHeightWord,
    kDataSizeWord
};

// The lowest byte goes first: 0x12345678 is stored as 78 56 34 12.
void PutUInt32(BYTE* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}

uint32_t GetUInt32(const BYTE* in) {
    // Each byte is widened to unsigned before the shift; a plain byte would be promoted to int,
    // where 0xFF << 24 doesn't fit.
    return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}

// The table has one entry more than there are rows. The closing entry holds the end of the data,
// so the size of a row is the next offset minus its own, for the last row too. Three rows take 5 *
// 4 = 20 bytes.
int64_t TableBytes(int64_t height) {
    return kEntryBytes * (height + 1);
}

// The load settings of a creation record, or the defaults.
struct LoadSettings {
    // Negative bounds stand for the first and the last row; ReadSavedBody replaces them once the
    // height is known.
    int firstRow = -1;
    int lastRow = -1;
    bool oneBuffer = false;
    // When false, rows are entered as still in the file and their code is not read during the
    // load.
    bool loadRows = true;
};

LoadSettings LoadSettingsOf(const RASTER_BITMAP_CREATE_PARA* params) {
    LoadSettings settings;
    if (params) {
        settings.firstRow = params->firstRow;
        settings.lastRow = params->lastRow;
        settings.oneBuffer = params->oneBuffer != 0;
        settings.loadRows = params->loadRowData != 0;
    }
    return settings;
}

}  // namespace

// File mode uses the given file, and any other mode the raster's own Write. Size 0 succeeds
// without touching the stream, so empty parts need no special case in the callers.
bool CCompressRasterMono::WriteBytes(StreamMode mode, CFileS* file, const void* data, UINT size) {
    if (size == 0) return true;
    if (mode == StreamMode::File) return file && file->Write(data, size);
    return Write(data, size);
}

bool CCompressRasterMono::ReadBytes(StreamMode mode, CFileS* file, void* data, UINT size) {
    if (size == 0) return true;
    if (mode == StreamMode::File) return file && file->Read(data, size);
    return Read(data, size);
}

// Offsets count from the start of the form, which may lie behind other data in the stream.
// FormReaches has made sure that the 32-bit sum doesn't overflow when a form is loaded from the
// host's stream.
bool CCompressRasterMono::SeekTo(StreamMode mode, CFileS* file, UINT offset) {
    if (mode == StreamMode::File) {
        return file && file->Seek(int64_t{m_formStart} + offset, SeekOrigin::Begin);
    }
    return Seek(m_formStart + offset);
}

bool CCompressRasterMono::GetStreamPosition(StreamMode mode, CFileS* file, UINT* position) {
    if (mode == StreamMode::File) {
        int64_t value = 0;
        if (!file || !file->GetPosition(value)) return false;
        *position = static_cast<UINT>(value);
        return true;
    }
    return GetPosition(position);
}

// GetCompressInfo supplies the data size by measuring the rows, the same measure from which Save
// builds its offsets.
bool CCompressRasterMono::BuildHeader(int32_t header[6]) {
    RasterCompressInfo info;
    if (!GetCompressInfo(&info, false)) return false;
    // Clamping keeps the two halves of the word apart. A resolution of 300 by 600 is stored as 600
    // * 65536 + 300 = 39321900.
    const uint32_t x = static_cast<uint32_t>(std::clamp(m_resolutionX, 0, kLargestResolution));
    const uint32_t y = static_cast<uint32_t>(std::clamp(m_resolutionY, 0, kLargestResolution));
    header[kResolutionWord] = static_cast<int32_t>(y << 16 | x);
    header[kCompressionWord] = m_compressionMethod;
    header[kExpansionWord] = m_expansionMethod;
    header[kWidthWord] = m_width;
    header[kHeightWord] = m_height;
    header[kDataSizeWord] = info.dataBytes;
    return true;
}

// The work runs in a fixed order: get the rows into memory, flush the edit row, measure, then
// write the head with the table, and last the codes. Nothing is written before the whole table is
// known, so the stream needs no seeking back.
bool CCompressRasterMono::Save(StreamMode mode, CFileS* file, bool loadAll) {
    if (IsColorRaster()) return RefuseColor();
    // An open raster already has its rows, and reloading them would drop its edits. A paged
    // raster's rows are read back even when not asked for: a form needs them all.
    const bool unlock = (loadAll || !HasRowTable()) && !IsOpen();
    if (unlock && !UnlockData(true, -1, -1, false, true)) {
        LockData(false);
        return false;
    }
    // A row waiting in the edit-row cache of an open raster belongs to the content saved, as it
    // was decoded.
    bool ok = !IsOpen() || FlushEditRow(m_editRowInverted);
    // Rows still in the file are fetched before anything is measured, because the table and the
    // last loop both need the code itself in memory.
    for (int y = 0; ok && y < m_rowCount; ++y) {
        if (m_rows[y].kind == RowKind::InFile) ok = LoadRowOnDemand(y);
    }
    int32_t header[6] = {};
    ok = ok && BuildHeader(header);
    std::vector<BYTE> form;
    if (ok) {
        ok = Guarded([&] {
            // Version, header and table are built in one buffer: 100 rows need 26 + 5 * 101 = 531
            // bytes.
            form.resize(static_cast<size_t>(kHeaderEnd + TableBytes(m_rowCount)));
            return true;
        });
    }
    if (ok) {
        form[0] = static_cast<BYTE>(kMonoFormVersion);
        form[1] = static_cast<BYTE>(kMonoFormVersion >> 8);
        for (int i = 0; i < 6; ++i) PutUInt32(&form[2 + 4 * i], static_cast<uint32_t>(header[i]));
        // Offsets count from the start of the row data. Codes of 10, 0 and 7 bytes get the offsets
        // 0, 10 and 10, and the closing entry holds 17.
        uint32_t offset = 0;
        for (int y = 0; y < m_rowCount; ++y) {
            const uint32_t size = static_cast<uint32_t>(GetRowCodeSize(y));
            BYTE* entry = &form[static_cast<size_t>(kHeaderEnd + int64_t{kEntryBytes} * y)];
            // A row without bytes is written as blank whatever its kind in memory, and a row with
            // bytes keeps its kind, since CheckSavedEntries refuses a blank row that has any.
            entry[0] =
                static_cast<BYTE>(size > 0 && m_rows[y].code ? m_rows[y].kind : RowKind::Blank);
            PutUInt32(entry + 1, offset);
            offset += size;
        }
        BYTE* last = &form[static_cast<size_t>(kHeaderEnd + int64_t{kEntryBytes} * m_rowCount)];
        last[0] = 0;
        PutUInt32(last + 1, offset);
        ok = WriteBytes(mode, file, form.data(), static_cast<UINT>(form.size()));
        // The codes follow in the same order and with the same sizes as in the table; any
        // difference would shift all the rows behind it.
        for (int y = 0; ok && y < m_rowCount; ++y) {
            const int size = GetRowCodeSize(y);
            if (size > 0 && m_rows[y].code) {
                ok = WriteBytes(mode, file, m_rows[y].code, static_cast<UINT>(size));
            }
        }
    }
    if (unlock) {
        // The raster opened above is locked again even after a failed write, and the save succeeds
        // only if both steps did.
        const bool handedBack = LockData(ok);
        return ok && handedBack;
    }
    return ok;
}

bool CCompressRasterMono::SaveToFile(const char* name, bool loadAll) {
    CFileS file;
    if (!Guarded([&] { return file.Open(name, kFileOpenForWriting); })) return false;
    const bool saved = Save(StreamMode::File, &file, loadAll);
    // The file is closed whether or not the save worked, and a failing close makes the whole save
    // fail.
    const bool closed = file.Close();
    return saved && closed;
}

bool CCompressRasterMono::SaveFile(const char* name, const RASTER_SAVE_PARA* para) {
    if (IsColorRaster()) return SaveColorFile(name, para);
    return SaveToFile(name, true);
}

// Reads into a raster that holds no data. The version word decides the way on: a colour form is
// left entirely to LoadColor, a 1-bit form goes through ReadSavedBody. Whatever fails passes
// through `fail`, so the steps below needn't clean up after themselves.
bool CCompressRasterMono::Load(StreamMode mode, CFileS* file, int y1, int y2, bool oneBuffer,
                               bool seekEnd, const RASTER_BITMAP_CREATE_PARA* params) {
    if (!CheckNoData()) return false;
    const bool pagingIn = m_dataInWorkFile;
    const auto fail = [&] {
        if (pagingIn) {
            // The work file keeps the content; only the rows go.
            FreeCompressedData();
            m_hasContent = false;
        } else {
            Reset(true);
        }
        return false;
    };
    UINT start = 0;
    if (!GetStreamPosition(mode, file, &start)) return fail();
    // Has to be set before the first seek, because SeekTo adds it to its offsets.
    m_formStart = start;
    // These are the bounds as requested, possibly negative; ReadSavedBody overwrites them with the
    // real rows.
    m_loadFirstRow = y1;
    m_loadLastRow = y2;
    m_loadOneBuffer = oneBuffer;
    m_loadSeekEnd = seekEnd;
    BYTE version[2];
    if (!ReadBytes(mode, file, version, sizeof version)) return fail();
    const uint16_t versionWord = static_cast<uint16_t>(version[0] | version[1] << 8);
    if (versionWord == kColorFormVersion) {
        return LoadColor(mode, file, params) ? true : fail();
    }
    if (versionWord != kMonoFormVersion) {
        ReportError(kTextVersionNotSupported);
        return fail();
    }
    if (!ReadSavedBody(mode, file, params)) return fail();
    if (seekEnd) {
        // The end is computed, not taken from the position reached, since a load of some rows
        // stops short of it. With 100 rows and 1000 bytes of data the form ends at 26 + 505 + 1000
        // = 1531. The data size is stored in a signed word and must be widened as unsigned.
        const int64_t end =
            kHeaderEnd + TableBytes(m_height) + static_cast<uint32_t>(m_savedHeader[kDataSizeWord]);
        if (!SeekTo(mode, file, static_cast<UINT>(end))) return fail();
    }
    if (!AllocWorkRows()) return fail();
    m_hasContent = true;
    return true;
}

// Checks the header, then that the stream is long enough, then the table, and reads row codes
// last. Later steps count on the earlier ones: the offsets used for seeking, for instance, fit 32
// bits because of the check on the form's length.
bool CCompressRasterMono::ReadSavedBody(StreamMode mode, CFileS* file,
                                        const RASTER_BITMAP_CREATE_PARA* params) {
    const CString& fileName = file ? file->GetFileName() : m_name;
    const auto unreadable = [&] {
        return ReportErrorFormat(kTextCannotReadFile, fileName.c_str());
    };
    BYTE header[kHeaderBytes];
    if (!ReadBytes(mode, file, header, sizeof header)) return false;
    for (int i = 0; i < 6; ++i) m_savedHeader[i] = static_cast<int32_t>(GetUInt32(header + 4 * i));
    const int width = m_savedHeader[kWidthWord];
    const int height = m_savedHeader[kHeightWord];
    const uint32_t dataSize = static_cast<uint32_t>(m_savedHeader[kDataSizeWord]);
    const int compression = m_savedHeader[kCompressionWord];
    const int expansion = m_savedHeader[kExpansionWord];
    if (!CheckRasterSize(width, height)) return unreadable();
    if ((compression != 1 && compression != 2) || (expansion != 1 && expansion != 2)) {
        return unreadable();
    }
    // The whole form must lie in the stream, a file or the host's own, before anything is
    // allocated for it.
    const int64_t formBytes = kHeaderEnd + TableBytes(height) + dataSize;
    // Summed in 64 bits, so that a large height and data size can't wrap to a small number and
    // pass.
    if (formBytes > UINT32_MAX) return unreadable();
    if (!FormReaches(mode, file, formBytes)) {
        // A host's stream says itself why it ended.
        return mode == StreamMode::Virtual && IsErrorPending() ? false : unreadable();
    }
    int y1 = m_loadFirstRow;
    int y2 = m_loadLastRow;
    const LoadSettings settings = LoadSettingsOf(params);
    if (y1 < 0) y1 = 0;
    if (y2 < 0) y2 = height - 1;
    // With a height of 100, bounds of -1 and -1 become 0 and 99. A reversed range or one past the
    // last row is refused, not trimmed.
    if (y1 > y2 || y2 > height - 1) return unreadable();
    m_loadFirstRow = y1;
    m_loadLastRow = y2;
    m_compressionMethod = compression;
    m_expansionMethod = expansion;
    m_width = width;
    m_height = height;
    const uint32_t resolution = static_cast<uint32_t>(m_savedHeader[kResolutionWord]);
    // A zero word means that no resolution was saved; the raster then keeps the one it has.
    if (resolution != 0) {
        m_resolutionX = static_cast<int>(resolution & 0xFFFF);
        m_resolutionY = static_cast<int>(resolution >> 16);
    }

    // The table is read in pieces, so that a height that the stream does not hold fails when the
    // stream ends instead of allocating for it first.
    const int64_t entries = int64_t{y2} - y1 + 2;
    constexpr int64_t kPiece = 65536;
    std::vector<BYTE> piece;
    if (!Guarded([&] {
            piece.resize(static_cast<size_t>(std::min(entries, kPiece)) * kEntryBytes);
            m_savedEntries.clear();
            return true;
        })) {
        return false;
    }
    // The seek is needed even for row 0, because the check of the stream's length may have moved
    // the position.
    if (!SeekTo(mode, file, static_cast<UINT>(kHeaderEnd + int64_t{kEntryBytes} * y1))) {
        return false;
    }
    for (int64_t done = 0; done < entries;) {
        const int64_t count = std::min(entries - done, kPiece);
        if (!ReadBytes(mode, file, piece.data(), static_cast<UINT>(count * kEntryBytes))) {
            return false;
        }
        for (int64_t i = 0; i < count; ++i) {
            const BYTE* entry = &piece[static_cast<size_t>(i * kEntryBytes)];
            // Tested while it is still a plain byte, so that no unknown value becomes a RowKind.
            if (entry[0] > static_cast<BYTE>(RowKind::ByteCode)) return unreadable();
            if (!Guarded([&] {
                    m_savedEntries.push_back(
                        {static_cast<RowKind>(entry[0]), GetUInt32(entry + 1)});
                    return true;
                })) {
                return false;
            }
        }
        done += count;
    }
    if (!CheckSavedEntries(y1, y2, dataSize)) return unreadable();

    // The table covers the full height even when some rows are loaded; those outside y1 to y2 stay
    // default entries.
    if (!m_rows.Alloc(height)) return false;
    for (int y = 0; y < height; ++y) m_rows[y] = RowEntry();
    m_rowCount = height;
    // The length is noted here so that the row can be measured without being read. The saved
    // entries are kept on this path, while a full load drops them below.
    if (!settings.loadRows) {
        for (int y = y1; y <= y2; ++y) {
            m_rows[y].kind = RowKind::InFile;
            m_rows[y].length = GetRowSavedSize(y);
        }
        return true;
    }
    const bool loaded = ReadRowCodes(mode, file, y1, y2, m_loadOneBuffer);
    m_savedEntries.clear();
    m_savedEntries.shrink_to_fit();
    return loaded;
}

// Tests the promised length by seeking and reading single bytes through the two callbacks, so a
// false length is found without allocating for it. The positions given to StreamReaches count from
// the start of the form.
bool CCompressRasterMono::FormReaches(StreamMode mode, CFileS* file, int64_t formBytes) {
    // Positions of the host's stream are 32-bit.
    if (mode != StreamMode::File && int64_t{m_formStart} + formBytes > UINT32_MAX) return false;
    UINT here = 0;
    if (!GetStreamPosition(mode, file, &here)) return false;
    return StreamReaches(
        int64_t{here} - m_formStart, formBytes,
        [&](int64_t offset) { return SeekTo(mode, file, static_cast<UINT>(offset)); },
        [&] {
            BYTE byte = 0;
            return ReadBytes(mode, file, &byte, 1);
        });
}

// Entry 0 belongs to row y1, not to row 0. Offsets must not fall and must stay within the data: 0,
// 10, 7 would give the second row 7 - 10 bytes, which wraps to 4294967293 in unsigned arithmetic.
// The entry behind y2 is tested as `next` of the last row.
bool CCompressRasterMono::CheckSavedEntries(int y1, int y2, uint32_t dataSize) const {
    for (int y = y1; y <= y2; ++y) {
        const SavedRowEntry& entry = m_savedEntries[static_cast<size_t>(y - y1)];
        const SavedRowEntry& next = m_savedEntries[static_cast<size_t>(y - y1 + 1)];
        if (next.offset < entry.offset || next.offset > dataSize) return false;
        // No writer gives a row without code any bytes.
        if (entry.kind == RowKind::Blank && next.offset != entry.offset) return false;
    }
    return true;
}

// One seek to the first wanted row is enough: each code begins where the one before it ends, so
// the rows can be read in sequence. CheckSavedEntries must have passed the entries first.
bool CCompressRasterMono::ReadRowCodes(StreamMode mode, CFileS* file, int y1, int y2,
                                       bool oneBuffer) {
    const uint32_t firstOffset = m_savedEntries.front().offset;
    const int64_t dataStart = kHeaderEnd + TableBytes(m_height);
    if (!SeekTo(mode, file, static_cast<UINT>(dataStart + firstOffset))) return false;
    if (oneBuffer) {
        const uint32_t total = GetLoadedRowsSize(y1, y2);
        if (!ResetTotalData(total)) return false;
        BYTE* buffer = GetTotalBuffer();
        if (!ReadBytes(mode, file, buffer, total)) return false;
        for (int y = y1; y <= y2; ++y) {
            const SavedRowEntry& entry = m_savedEntries[static_cast<size_t>(y - y1)];
            const uint32_t size = GetRowSavedSize(y);
            m_rows[y].kind = entry.kind;
            // Offsets count from the start of all the data, but the buffer begins with row y1. If
            // that row is at 500, a row at 620 starts at byte 120.
            m_rows[y].code = size > 0 ? buffer + (entry.offset - firstOffset) : nullptr;
            m_rows[y].length = size;
            // The common buffer owns the bytes, so replacing such a row later must not free its
            // pointer.
            m_rows[y].ownsCode = false;
        }
        return true;
    }
    for (int y = y1; y <= y2; ++y) {
        const SavedRowEntry& entry = m_savedEntries[static_cast<size_t>(y - y1)];
        const uint32_t size = GetRowSavedSize(y);
        m_rows[y].kind = entry.kind;
        // The row keeps its saved kind with a null code and takes no part in the reading.
        if (size == 0) continue;
        CNewMemoryBlock<BYTE> block(Release::Always);
        // The row takes over the block after its bytes have arrived, so no row points to half-read
        // code. Rows loaded before a failure are released by the failure path of Load.
        if (!block.Alloc(size) || !ReadBytes(mode, file, block.GetData(), size)) return false;
        m_rows[y].code = block.Detach();
        m_rows[y].length = size;
        m_rows[y].ownsCode = true;
    }
    return true;
}

// A name opens a file of its own and takes precedence over `file`; without a name the caller's
// open file is read from its current position and stays open. The position is moved to the end of
// a 1-bit form afterwards.
bool CCompressRasterMono::LoadFromFile(const char* name, int y1, int y2, bool oneBuffer,
                                       const RASTER_BITMAP_CREATE_PARA* params, CFileS* file) {
    CFileS own;
    if (name) {
        if (!Guarded([&] { return own.Open(name, kFileOpenForReading); })) return false;
        file = &own;
    }
    if (!file) return ReportErrorFormat(kTextCannotReadFile, "");
    // A colour form needs a second step after Load, and a failure there fails the load as a whole.
    const bool loaded = Load(StreamMode::File, file, y1, y2, oneBuffer, true, params) &&
                        (!IsColorRaster() || FinishColorLoad());
    if (name) own.Close();
    return loaded;
}

bool CCompressRasterMono::LoadFile(const char* name, const RASTER_BITMAP_CREATE_PARA* params) {
    const LoadSettings settings = LoadSettingsOf(params);
    if (!LoadFromFile(name, settings.firstRow, settings.lastRow, settings.oneBuffer, params,
                      nullptr)) {
        return false;
    }
    // A colour raster's rows are its bitmap's, which has no paging of its own.
    return IsColorRaster() || LockData(true);
}

}  // namespace qmtrace
