// Serving the rows of a compressed colour raster. Codecs that code a row against the row above
// need every row from the last restart row first; two row buffers keep the last two decoded rows
// and checkpoint copies of every 200th row keep jumps cheap. The coded bytes of a row come from
// memory or from the raster file.
#include <algorithm>
#include <cstring>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bitmap/PixelFormat.h"
#include "BasicBitmap/codec/RasterCodec.h"
#include "BasicBitmap/colorraster/ColorRasterTexts.h"
#include "BasicBitmap/colorraster/CompressRasterColor.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

namespace {

// Turns a row number into decoded pixels, and a row record into coded bytes. DecodeRow returns
// restart rows and cached rows directly; for other dependent rows it finds the closest usable
// start and lets DecodeForward work up to the row asked for. All decoding passes through
// DecodeInto, which numbers a buffer only on success, and that number is what the cache lookups
// trust. The coded bytes come through FetchRowData, which for a file-backed raster needs
// OpenStorageFile first unless the row is already loaded; opens and closes are counted and must be
// paired.
constexpr int kRowAlignment = 2;
constexpr int kRowSpare = 2;
constexpr int kReadBufferSpare = 4;
constexpr BYTE kTailFillByte = 0xFF;
constexpr int kLargestPixelBits = 32;

}  // namespace

// The row buffers and the checkpoint copies share this size, which lets a checkpoint be copied
// back whole.
int64_t CCompressRasterColor::DecodedRowSize(int bits, int rowWidth) const {
    return CalcRowBytes(1, bits, rowWidth, kRowAlignment) + kRowSpare;
}

// The cached rows and the checkpoint copies hold rows of one depth and width.
void CCompressRasterColor::DropCacheOnFormatChange(int bits, int rowWidth) {
    if (bits == m_cachedBits && rowWidth == m_cachedWidth) return;
    m_rowA.row = -1;
    m_rowB.row = -1;
    m_checkpoints.reset();
    m_checkpointCount = 0;
    m_cachedBits = bits;
    m_cachedWidth = rowWidth;
}

CCompressRasterColor::RowBuffer* CCompressRasterColor::CachedRow(int y) {
    if (m_rowA.row == y) return &m_rowA;
    if (m_rowB.row == y) return &m_rowB;
    return nullptr;
}

bool CCompressRasterColor::HasCheckpoint(int y) const {
    // The division rounds down, so the answer for a y between checkpoints is about the one below:
    // with interval 200, row 250 asks for entry 1, the copy of row 200.
    if (checkpointSwitch == 0 || checkpointInterval <= 0 || !m_checkpoints) return false;
    const int entry = y / checkpointInterval;
    return entry >= 0 && entry < m_checkpointCount && m_checkpoints[entry] != nullptr;
}

bool CCompressRasterColor::SaveCheckpoint(const BYTE* row, int size, int y) {
    if (checkpointSwitch == 0 || checkpointInterval <= 0 || y % checkpointInterval != 0) {
        return true;
    }
    if (HasCheckpoint(y)) return true;
    return Guarded([&] {
        if (!m_checkpoints) {
            // For height 1000 and interval 200 this gives 7 entries, while the last checkpoint
            // row, 800, uses entry 4.
            const int count = height / checkpointInterval + 2;
            m_checkpoints = std::make_unique<std::unique_ptr<BYTE[]>[]>(count);
            m_checkpointCount = count;
        }
        const int entry = y / checkpointInterval;
        // A row beyond the table is simply not kept. That is no failure, since checkpoints only
        // save decoding work.
        if (entry >= m_checkpointCount) return true;
        // The copy is filled before it is stored, so a failed allocation leaves the entry null and
        // HasCheckpoint still answers correctly.
        auto copy = std::make_unique_for_overwrite<BYTE[]>(static_cast<size_t>(size));
        std::memcpy(copy.get(), row, static_cast<size_t>(size));
        m_checkpoints[entry] = std::move(copy);
        return true;
    });
}

// The returned row belongs to the raster's row buffers, and later calls may overwrite it. A
// rowWidth of -1 means the full width. The caller's previousRow is used only by codecs whose rows
// stand alone; dependent rows find their reference in the cache.
BYTE* CCompressRasterColor::DecodeRow(int y, const CODED_ROW_RECORD* /*record*/, int bits,
                                      const BYTE* previousRow, int rowWidth) {
    if (rowWidth == -1) rowWidth = width;
    if (!GetRowRecord(y, true)) return nullptr;
    int rowBits = 0;
    switch (colorType) {
        case RasterColorType::Colors256: rowBits = 8; break;
        case RasterColorType::FullColor:
            if (bits != 24 && bits != 32) {
                ReportError(kTextBitmapFormatNotSupported);
                return nullptr;
            }
            rowBits = bits;
            break;
        default: ReportError(kTextBadFormat); return nullptr;
    }
    if (rowWidth < 1 || rowWidth > width) {
        ReportError(kTextBadFormat);
        return nullptr;
    }
    const int64_t rowSize = DecodedRowSize(rowBits, rowWidth);
    // This must come before any cache lookup, or a row decoded at 24 bits could be served to a
    // caller asking for 32.
    DropCacheOnFormatChange(bits, rowWidth);

    if (!IsRowDependent()) {
        // Each row stands alone: nothing is cached.
        m_rowA.row = -1;
        if (!m_rowA.bytes.Reserve(rowSize)) return nullptr;
        return DecodeInto(m_rowA, y, previousRow, bits, rowWidth, rowSize, false)
                   ? m_rowA.bytes.GetData()
                   : nullptr;
    }
    if (IsRestartRow(y)) return DecodeRestartRow(y, bits, rowWidth, rowSize);
    if (RowBuffer* cached = CachedRow(y)) return cached->bytes.GetData();
    // With rows 40 and 41 cached, a request for 45 goes on from 42, while one for 39 finds both
    // buffers too far down and needs a new starting point.
    if (HeldAtOrBelow(m_rowA, y) < 0 && HeldAtOrBelow(m_rowB, y) < 0) {
        if (!ReloadStartingPoint(y, bits, rowWidth, rowSize)) return nullptr;
        // The reload may land on y itself, when y has a checkpoint copy; then nothing is left to
        // decode.
        if (RowBuffer* cached = CachedRow(y)) return cached->bytes.GetData();
    }
    const int from = std::max(HeldAtOrBelow(m_rowA, y), HeldAtOrBelow(m_rowB, y)) + 1;
    return DecodeForward(from, y, bits, rowWidth, rowSize);
}

bool CCompressRasterColor::IsRestartRow(int y) const {
    return y == 0 || (restartInterval != 0 && static_cast<uint32_t>(y) % restartInterval == 0);
}

int CCompressRasterColor::HeldAtOrBelow(const RowBuffer& buffer, int y) {
    return buffer.row > y ? -1 : buffer.row;
}

// Decodes row y into `target`. The row is numbered, and so served from the cache, only when the
// codec succeeded: a failed row is never served as good.
bool CCompressRasterColor::DecodeInto(RowBuffer& target, int y, const BYTE* reference, int bits,
                                      int rowWidth, int64_t rowSize, bool keepCheckpoint) {
    target.row = -1;
    CODED_ROW_RECORD* record = GetRowRecord(y, true);
    if (!record) return false;
    if (!DecodeRowWithCodec(target.bytes.GetData(), record, bits, reference, rowWidth)) {
        return IsErrorPending() ? false : ReportError(kTextBadFormat);
    }
    // A codec may return success and still have reported an error; such a row is not numbered
    // either.
    if (IsErrorPending()) return false;
    if (keepCheckpoint && !SaveCheckpoint(target.bytes.GetData(), static_cast<int>(rowSize), y)) {
        return false;
    }
    target.row = y;
    return true;
}

BYTE* CCompressRasterColor::DecodeRestartRow(int y, int bits, int rowWidth, int64_t rowSize) {
    m_rowA.row = -1;
    if (!m_rowA.bytes.Reserve(rowSize)) return nullptr;
    return DecodeInto(m_rowA, y, nullptr, bits, rowWidth, rowSize, false) ? m_rowA.bytes.GetData()
                                                                          : nullptr;
}

// Neither cached row lies at or below y: start again from the nearest restart row or checkpoint
// copy below it.
bool CCompressRasterColor::ReloadStartingPoint(int y, int bits, int rowWidth, int64_t rowSize) {
    // With restart interval 64, checkpoint interval 200 and y = 250, the restart row is 192. A
    // copy of row 200 is closer and wins; without it the search goes down to row 0, and row 192 is
    // decoded.
    const int64_t restart =
        restartInterval != 0
            ? static_cast<int64_t>(static_cast<uint32_t>(y) / restartInterval * restartInterval)
            : 0;
    int64_t checkpoint = -1;
    if (checkpointInterval > 0) {
        for (int64_t c = int64_t{y} / checkpointInterval * checkpointInterval; c >= 0;
             c -= checkpointInterval) {
            if (HasCheckpoint(static_cast<int>(c))) {
                checkpoint = c;
                break;
            }
        }
    }
    // The restart row is at least 0 and a missing checkpoint is -1, so the copy below runs only
    // when a checkpoint was found. On a tie the copy is used, which saves a decode.
    if (restart > checkpoint) {
        return DecodeRestartRow(static_cast<int>(restart), bits, rowWidth, rowSize) != nullptr;
    }
    m_rowA.row = -1;
    if (!m_rowA.bytes.Reserve(rowSize)) return false;
    std::memcpy(m_rowA.bytes.GetData(), m_checkpoints[checkpoint / checkpointInterval].get(),
                static_cast<size_t>(rowSize));
    m_rowA.row = static_cast<int>(checkpoint);
    return true;
}

// Row from - 1 must be in one of the two buffers. They swap roles at each step: with row 41 in A,
// row 42 goes to B, 43 to A and 44 to B. If a row fails, the reference row stays cached, and a
// later call can go on from it.
BYTE* CCompressRasterColor::DecodeForward(int from, int y, int bits, int rowWidth,
                                          int64_t rowSize) {
    RowBuffer* target = nullptr;
    for (int n = from; n <= y; ++n) {
        RowBuffer& reference = m_rowA.row == n - 1 ? m_rowA : m_rowB;
        target = &reference == &m_rowA ? &m_rowB : &m_rowA;
        target->row = -1;
        if (!target->bytes.Reserve(rowSize)) return nullptr;
        // A restart row inside the run is decoded without a reference, even though the row above
        // it is at hand.
        const BYTE* referenceData = IsRestartRow(n) ? nullptr : reference.bytes.GetData();
        if (!DecodeInto(*target, n, referenceData, bits, rowWidth, rowSize, true)) return nullptr;
    }
    return target ? target->bytes.GetData() : nullptr;
}

// A record without memory of its own is read from the file at every call, and its bytes last only
// until the next fetch reuses the read buffer. A record with memory is filled once and then marked
// as loaded.
const BYTE* CCompressRasterColor::FetchRowData(CODED_ROW_RECORD* record) {
    if (record->data && (record->flags & kRowLoaded) != 0) return record->data;
    if (!IsFileBacked()) {
        ReportError(kTextRowDataMissing);
        return nullptr;
    }
    if (!m_rasterFile.IsOpen()) {
        ReportError(kTextRasterFileNotOpen);
        return nullptr;
    }
    const int64_t count = std::max(record->byteCount, 0);
    // The longest code, rounded up to bytes, sets the fill after the row: 13 bits give 2 bytes.
    // Memory behind record->data must have room for these too, as they are copied with the row.
    const int tail = GetTailFillBytes();
    if (!m_readBuffer.Reserve(count + tail + kReadBufferSpare)) return nullptr;
    BYTE* bytes = m_readBuffer.GetData();
    if (!m_rasterFile.Seek(m_rowDataOffset + record->fileOffset, SeekOrigin::Begin) ||
        !m_rasterFile.Read(bytes, static_cast<size_t>(count))) {
        return nullptr;
    }
    std::memset(bytes + count, kTailFillByte, static_cast<size_t>(tail));
    if (record->data) {
        std::memcpy(record->data, bytes, static_cast<size_t>(count + tail));
        record->flags |= kRowLoaded;
    }
    return bytes;
}

const BYTE* FetchCodecRowData(CRasterCodec* codec, CODED_ROW_RECORD* record) {
    CCompressRasterColor* owner = codec->GetOwner();
    return owner ? owner->FetchRowData(record) : codec->FetchRowData(record);
}

bool CCompressRasterColor::OpenStorageFile(CBitmapS* owner) {
    if (!IsFileBacked()) {
        if (m_openCount >= 1) {
            ++m_openCount;
            return true;
        }
        if (!m_codec) return ReportError(kTextRasterFileNotOpen);
        if (!NotifyCodecStorageOpen()) return false;
        m_openCount = 1;
        return true;
    }
    if (rasterFileName.empty()) return ReportError(kTextNoRasterFileName);
    if (m_openCount >= 1) {
        ++m_openCount;
        return true;
    }
    // The deferred section comes first because loading it is what creates the codec checked next.
    if (!LoadDeferredData(owner)) return false;
    if (!m_codec) return ReportError(kTextRasterFileNotOpen);
    if (!NotifyCodecStorageOpen()) return false;
    // The width of a row as the image had it, in bytes; the file may say anything.
    const int pixelBytes = std::min<int>(originalBitsPerPixel, kLargestPixelBits) / 8;
    if (!m_rasterFile.Open(rasterFileName, kFileOpenForReading) ||
        !m_readBuffer.Reserve(int64_t{pixelBytes} * std::max(width, 0))) {
        // Undo what was done, so that the next open starts afresh.
        m_rasterFile.Close();
        NotifyCodecStorageClose();
        return false;
    }
    // The count is set only once everything has succeeded, so a failed open needs no matching
    // close.
    m_openCount = 1;
    return true;
}

// Only the close that matches the first open releases anything; a close without an open does
// nothing.
void CCompressRasterColor::CloseStorageFile() {
    if (m_openCount >= 2) {
        --m_openCount;
        return;
    }
    if (m_openCount == 0) return;
    if (m_codec) NotifyCodecStorageClose();
    if (IsFileBacked()) {
        m_rasterFile.Close();
        m_readBuffer.Free();
    }
    m_openCount = 0;
}

}  // namespace qmtrace
