// The saved form of a compressed colour raster: an attribute block with the raster's fields, and a
// data section of the codec's tables, the row index and the coded rows. All of it comes from
// files: every size, count and field is checked before it sizes memory or decides what a codec
// writes.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "BasicBitmap/codec/RasterCodec.h"
#include "BasicBitmap/colorraster/CodecFactory.h"
#include "BasicBitmap/colorraster/ColorRasterTexts.h"
#include "BasicBitmap/colorraster/CompressRasterColor.h"
#include "BasicBitmap/huffman/CoderMemory.h"
#include "foundation/ArrayEx.h"
#include "foundation/ByteOrder.h"
#include "foundation/ErrorRecord.h"
#include "foundation/ScopeExit.h"
#include "foundation/io/StreamReach.h"

namespace qmtrace {

namespace {

constexpr BYTE kCodecPartVersion = 1;
constexpr BYTE kRowIndexVersion = 2;
constexpr BYTE kRefusedRowIndexVersion = 1;
constexpr int kSectionHeaderBytes = 8;
constexpr int kLargestEntryBits = 32;
constexpr int kBitsPerPackedField = 8;  // the bit packer takes at most a byte at a time
constexpr BYTE kTailFillByte = 0xFF;
constexpr int kLargestPixelBits = 32;

// Fields at any alignment, little-endian, in order.
class FieldWriter {
public:
    explicit FieldWriter(BYTE* out) : m_at(out) {}
    template <class T>
    void Put(T value) {
        StoreLittleEndian<T>(m_at, value);
        m_at += sizeof(T);
    }
    BYTE* At() { return m_at; }
    void Skip(size_t bytes) { m_at += bytes; }

private:
    BYTE* m_at;
};

class FieldReader {
public:
    explicit FieldReader(const BYTE* in) : m_at(in) {}
    template <class T>
    T Take() {
        const T value = LoadLittleEndian<T>(m_at);
        m_at += sizeof(T);
        return value;
    }
    const BYTE* At() const { return m_at; }
    void Skip(size_t bytes) { m_at += bytes; }

private:
    const BYTE* m_at;
};

bool CheckVersion() {
    return ReportError(kTextVersionNotSupported);
}

// The bits needed for `value`: 0 for 0.
int SignificantBits(uint32_t value) {
    return static_cast<int>(std::bit_width(value));
}

// A field of up to 32 bits, high bits first, in pieces the bit packer takes.
bool PutWideBits(CByteStreamBuffer& out, int bits, uint32_t value) {
    while (bits > 0) {
        const int piece = std::min(bits, kBitsPerPackedField);
        bits -= piece;
        const auto part = static_cast<BYTE>((value >> bits) & ((1u << piece) - 1));
        if (!out.PutBits(piece, part)) return false;
    }
    return true;
}

uint32_t GetWideBits(CByteStreamBuffer& in, int bits) {
    uint32_t value = 0;
    while (bits > 0) {
        const int piece = std::min(bits, kBitsPerPackedField);
        bits -= piece;
        value = value << piece | static_cast<uint32_t>(in.GetBits(piece));
    }
    return value;
}

}  // namespace

void CCompressRasterColor::PutAttributeImage(BYTE image[kAttributeImageSize]) const {
    FieldWriter out(image);
    out.Put<int32_t>(width);
    out.Put<int32_t>(height);
    out.Put<int32_t>(resolutionX);
    out.Put<int32_t>(resolutionY);
    out.Put<uint16_t>(bitsPerPixel);
    out.Put<uint16_t>(codecType);
    out.Put<uint8_t>(static_cast<uint8_t>(colorType));
    out.Put<int32_t>(originalWidth);
    out.Put<int32_t>(originalHeight);
    out.Put<uint16_t>(originalBitsPerPixel);
    out.Put<uint32_t>(savedCodedSize);
    out.Put<uint32_t>(restartInterval);
    out.Put<uint8_t>(sampleBits);
    out.Put<uint8_t>(codec256SettingLow);
    out.Put<uint8_t>(fullColorSettingLow);
    out.Put<int32_t>(bottomUp);
    out.Put<uint16_t>(static_cast<uint16_t>(rasterKind));
    out.Put<int16_t>(reductionX);
    out.Put<int16_t>(reductionY);
    out.Put<uint32_t>(statusFlags);
    out.Put<uint32_t>(codedSize);
    WriteCodecPara(settings, out.At());
}

void CCompressRasterColor::TakeAttributeImage(const BYTE image[kAttributeImageSize]) {
    FieldReader in(image);
    width = in.Take<int32_t>();
    height = in.Take<int32_t>();
    resolutionX = in.Take<int32_t>();
    resolutionY = in.Take<int32_t>();
    bitsPerPixel = in.Take<uint16_t>();
    codecType = in.Take<uint16_t>();
    colorType = static_cast<RasterColorType>(in.Take<uint8_t>());
    originalWidth = in.Take<int32_t>();
    originalHeight = in.Take<int32_t>();
    originalBitsPerPixel = in.Take<uint16_t>();
    savedCodedSize = in.Take<uint32_t>();
    restartInterval = in.Take<uint32_t>();
    sampleBits = in.Take<uint8_t>();
    codec256SettingLow = in.Take<uint8_t>();
    fullColorSettingLow = in.Take<uint8_t>();
    bottomUp = in.Take<int32_t>();
    rasterKind = static_cast<RasterKind>(in.Take<uint16_t>());
    reductionX = in.Take<int16_t>();
    reductionY = in.Take<int16_t>();
    statusFlags = in.Take<uint32_t>();
    codedSize = in.Take<uint32_t>();
    settings = ReadCodecPara(in.At());
}

// The colour type sizes the decoded rows and the codec type decides what a decoder writes into
// them, so the two must agree; the reductions are divisors. The full-colour row coders need at
// least the raw first pixel of a row. Rows are sized and indexed in int, by the codecs and by the
// bitmap that serves them: a width whose row of the deepest pixels no row buffer can hold, for
// this raster or for the image it was made from, is refused before anything is sized by it.
bool CCompressRasterColor::CheckAttributes() const {
    const RasterColorType expected =
        IsPaletteCodecType(codecType) ? RasterColorType::Colors256 : RasterColorType::FullColor;
    const bool rowCodecWidth = codecType < 201 || codecType > 205 || width >= 1;
    const auto rowFits = [this](int rowWidth) {
        return rowWidth < 0 || DecodedRowSize(kLargestPixelBits, rowWidth) <= INT32_MAX;
    };
    const bool sound = colorType == expected && width >= 0 && height >= 0 && rowCodecWidth &&
                       rowFits(width) && rowFits(originalWidth) && reductionX >= 1 &&
                       (reductionY >= 1 || reductionY == -1);
    return sound || ReportError(kTextBadFormat);
}

bool CCompressRasterColor::WriteAttributes() {
    const uint64_t total = GetTotalCodedSize();
    if (IsErrorPending()) return false;
    if (total > UINT32_MAX) return ReportError(kTextBadFormat);
    codedSize = static_cast<uint32_t>(total);
    BYTE block[1 + 2 + kAttributeImageSize];
    block[0] = kAttributeVersion;
    StoreLittleEndian<uint16_t>(block + 1, kAttributeImageSize);
    PutAttributeImage(block + 3);
    return StreamWrite(block, sizeof block);
}

bool CCompressRasterColor::ReadAttributes() {
    BYTE head[3];
    if (!StreamRead(head, 1)) return false;
    if (head[0] != kAttributeVersion) return CheckVersion();
    if (!StreamRead(head + 1, 2)) return false;
    const uint16_t length = LoadLittleEndian<uint16_t>(head + 1);
    std::vector<BYTE> image;
    if (!Guarded([&] {
            image.resize(length);
            return true;
        })) {
        return false;
    }
    if (!StreamRead(image.data(), length)) return false;
    if (length < kAttributeImageSize) return ReportError(kTextAttributesTooSmall);
    TakeAttributeImage(image.data());
    return CheckAttributes();
}

bool CCompressRasterColor::WriteData(const RASTER_DATA_WRITE_PARA* para) {
    // A section that was only located is read before it is written again.
    if (!LoadDeferredData(nullptr)) return false;
    if (!m_codec) return ReportError(kTextRasterFileNotOpen);
    {
        m_writeSink = NewObject<CGrowingByteBlock>();
        if (!m_writeSink) return false;
        const ScopeExit dropSink([this] { m_writeSink.reset(); });
        if (!WriteCodecPart() || !WriteRowIndex()) return false;
        uint64_t rowBytes = 0;
        if (!GetRowDataSize(para, &rowBytes)) return false;
        const int64_t codecAndIndexBytes = m_writeSink->writePosition;
        if (codecAndIndexBytes > UINT32_MAX || rowBytes > UINT32_MAX) {
            return ReportError(kTextBadFormat);
        }
        BYTE header[kSectionHeaderBytes];
        StoreLittleEndian<uint32_t>(header, static_cast<uint32_t>(codecAndIndexBytes));
        StoreLittleEndian<uint32_t>(header + 4, static_cast<uint32_t>(rowBytes));
        if (!Write(header, sizeof header)) return false;
        if (codecAndIndexBytes > 0 &&
            !Write(m_writeSink->bytes.GetData(), static_cast<UINT>(codecAndIndexBytes))) {
            return false;
        }
    }
    return WriteRowData(para);
}

bool CCompressRasterColor::WriteCodecPart() {
    return StreamWrite(&kCodecPartVersion, 1) && m_codec->Save();
}

bool CCompressRasterColor::WriteRowIndex() {
    uint32_t smallest = 0;
    uint32_t largest = 0;
    for (int y = 0; y < height; ++y) {
        const CODED_ROW_RECORD* record = GetRowRecord(y, true);
        if (!record) return false;
        const auto size = static_cast<uint32_t>(std::max(record->byteCount, 0));
        smallest = y == 0 ? size : std::min(smallest, size);
        largest = std::max(largest, size);
    }
    const int entryBits = SignificantBits(largest - smallest);
    CByteStreamBuffer entries;
    if (entryBits > 0) {
        for (int y = 0; y < height; ++y) {
            const auto size = static_cast<uint32_t>(GetRowRecord(y, true)->byteCount);
            if (!PutWideBits(entries, entryBits, size - smallest)) return false;
        }
    }
    BYTE head[1 + 4 + 1 + 4];
    FieldWriter out(head);
    out.Put<uint8_t>(kRowIndexVersion);
    out.Put<uint32_t>(0);  // the code word, which readers ignore
    out.Put<uint8_t>(static_cast<uint8_t>(entryBits));
    out.Put<uint32_t>(smallest);
    const int entryBytes = entryBits > 0 ? entries.GetLength() : 0;
    return StreamWrite(head, sizeof head) &&
           StreamWrite(entries.GetData(), static_cast<UINT>(entryBytes));
}

bool CCompressRasterColor::GetRowDataSize(const RASTER_DATA_WRITE_PARA* para, uint64_t* size) {
    *size = 0;
    if ((para && para->writeRows == 0) || height < 1) return true;
    *size = GetTotalCodedSize();
    return !IsErrorPending();
}

bool CCompressRasterColor::WriteRowData(const RASTER_DATA_WRITE_PARA* para) {
    if (para && para->writeRows == 0) return true;
    if (!OpenStorageFile(nullptr)) return false;
    const ScopeExit close([this] { CloseStorageFile(); });
    for (int y = 0; y < height; ++y) {
        CODED_ROW_RECORD* record = GetRowRecord(y, true);
        if (!record) return false;
        const BYTE* data = FetchRowData(record);
        if (!data || IsErrorPending()) return false;
        if (!StreamWrite(data, static_cast<UINT>(std::max(record->byteCount, 0)))) return false;
    }
    return true;
}

bool CCompressRasterColor::ReadData(RASTER_DATA_READ_PARA* para) {
    int64_t start = 0;
    BYTE header[kSectionHeaderBytes];
    if (!GetPosition(&start) || !StreamRead(header, sizeof header)) return false;
    const uint32_t codecAndIndexBytes = LoadLittleEndian<uint32_t>(header);
    const uint32_t rowBytes = LoadLittleEndian<uint32_t>(header + 4);
    const int64_t sectionEnd = start + kSectionHeaderBytes + int64_t{codecAndIndexBytes} + rowBytes;
    m_deferredPosition = -1;
    if (para->readSection == 0) return StreamSeek(sectionEnd);
    if (para->loadNow == 0 && IsFileBacked()) {
        m_sectionRecord = NewObject<RASTER_DATA_READ_PARA>();
        if (!m_sectionRecord) return false;
        m_deferredPosition = start;
        return StreamSeek(sectionEnd);
    }
    m_sectionEnd = start + kSectionHeaderBytes + int64_t{codecAndIndexBytes};
    m_sectionRowBytes = rowBytes;
    // The tables and the rows are sized by the section's own counts, so the stream must hold the
    // whole section first.
    return StreamReachesEnd(start + kSectionHeaderBytes, sectionEnd) && LoadCodec() &&
           ReadRowIndex(para) && ReadRowData(para);
}

bool CCompressRasterColor::StreamReachesEnd(int64_t here, int64_t end) {
    return StreamReaches(
        here, end, [this](int64_t to) { return StreamSeek(to); },
        [this] {
            BYTE byte = 0;
            return StreamRead(&byte, 1);
        });
}

// The codec part and the row index may not reach into the rows.
bool CCompressRasterColor::CheckWithinSection(int64_t bytes) {
    int64_t position = 0;
    if (!StreamGetPosition(&position)) return false;
    return position + bytes <= m_sectionEnd || ReportError(kTextShortData);
}

bool CCompressRasterColor::CheckSectionEndsHere() {
    int64_t position = 0;
    if (!StreamGetPosition(&position)) return false;
    return position == m_sectionEnd || ReportError(kTextBadFormat);
}

bool CCompressRasterColor::LoadCodec() {
    BYTE version = 0;
    if (!StreamRead(&version, 1)) return false;
    if (version != kCodecPartVersion) return CheckVersion();
    m_codec.reset();
    if (!CreateCodec(codecType)) return false;
    // The codec's tables come from the file; whatever its reader throws ends the load here.
    if (!Guarded([&] { return m_codec->Load(); })) {
        if (!IsErrorPending()) ReportError(kTextBadFormat);
        return false;
    }
    return CheckWithinSection(0);
}

bool CCompressRasterColor::ReadRowIndex(RASTER_DATA_READ_PARA* para) {
    BYTE version = 0;
    if (!StreamRead(&version, 1)) return false;
    if (version == kRowIndexVersion) return ReadRowIndexV2(para);
    if (version == kRefusedRowIndexVersion) return ReportError(kTextBadFormat);
    return CheckVersion();
}

bool CCompressRasterColor::ReadRowIndexV2(RASTER_DATA_READ_PARA* para) {
    const bool rowsStayInFile = m_storageMode == RasterStorageMode::File;
    BYTE head[4 + 1 + 4];
    if (!StreamRead(head, sizeof head)) return false;
    FieldReader in(head);
    in.Skip(4);  // the code word
    const int entryBits = in.Take<uint8_t>();
    const uint32_t base = in.Take<uint32_t>();
    if (entryBits > kLargestEntryBits || base > INT32_MAX) return ReportError(kTextBadFormat);
    if (!CheckRowsFitSection(*para, base)) return false;
    const int64_t entryBytes = (int64_t{entryBits} * height + 7) / 8;
    if (!CheckWithinSection(entryBytes)) return false;

    // The sizes are checked whole before any record or row slot is allocated.
    std::vector<BYTE> packed;
    std::vector<uint32_t> sizes;
    if (!Guarded([&] {
            packed.resize(static_cast<size_t>(entryBytes));
            return true;
        }) ||
        !StreamRead(packed.data(), static_cast<UINT>(entryBytes))) {
        return false;
    }
    CByteStreamBuffer entries;
    entries.SetReadData(packed.data(), static_cast<int>(entryBytes));
    uint64_t total = 0;
    if (!Guarded([&] {
            sizes.resize(static_cast<size_t>(height));
            return true;
        })) {
        return false;
    }
    for (int y = 0; y < height; ++y) {
        const uint64_t size =
            uint64_t{base} + (entryBits > 0 ? GetWideBits(entries, entryBits) : 0);
        if (size > INT32_MAX) return ReportError(kTextBadFormat);
        sizes[static_cast<size_t>(y)] = static_cast<uint32_t>(size);
        total += size;
    }
    if (total > UINT32_MAX) return ReportError(kTextBadFormat);
    if (para->rowsPresent == 1 && total > m_sectionRowBytes) return ReportError(kTextShortData);
    // The index ends the codec part, and its rows fill the section's rows: bytes left over in
    // either mean that the index was not read as it was written.
    if (para->rowsPresent == 1 && total < m_sectionRowBytes) return ReportError(kTextBadFormat);
    if (!CheckSectionEndsHere()) return false;

    if (!AllocCodecRowRecords(0, height - 1, 0, width - 1)) return false;
    const int tail = GetTailFillBytes();
    uint32_t offset = 0;
    for (int y = 0; y < height; ++y) {
        CODED_ROW_RECORD* record = GetRowRecord(y, true);
        if (!record) return false;
        const uint32_t size = sizes[static_cast<size_t>(y)];
        record->byteCount = static_cast<int32_t>(size);
        record->fileOffset = offset;
        offset += size;
        record->flags &= ~kRowLoaded;
        if (rowsStayInFile) {
            record->data = nullptr;
        } else {
            m_codec->SetZeroFillRequest(true);
            record->data = AllocFromCodecBlock(static_cast<int>(size) + tail);
            m_codec->SetZeroFillRequest(false);
            record->flags &= ~kRowOwnedByTable;
        }
        if (IsErrorPending()) return false;
    }
    if (para->rowsPresent == 0) offset = 0;
    if (!TrimCodecBlock(true) || !StreamGetPosition(&m_rowDataOffset)) return false;
    para->rowsStayInFile = rowsStayInFile ? 1 : 0;
    para->rowBytes = offset;
    para->rowCount = height;
    para->tailFill = tail;
    return true;
}

// The height sizes the row records before a row is read. No codec codes a row in no bytes, so
// the section holds at least one byte, and at least the smallest row size, for every row; rows
// that the section does not hold come from a source raster of the same height, or not at all.
bool CCompressRasterColor::CheckRowsFitSection(const RASTER_DATA_READ_PARA& para,
                                               uint32_t smallestRow) const {
    if (para.rowsPresent == 0) {
        const bool fromSource =
            para.takeRowsFromSource == 1 && para.source && para.source->height == height;
        return fromSource || ReportError(kTextBadFormat);
    }
    const uint64_t leastBytes = uint64_t{static_cast<uint32_t>(height)} * std::max(smallestRow, 1u);
    return leastBytes <= m_sectionRowBytes || ReportError(kTextShortData);
}

bool CCompressRasterColor::ReadRowData(RASTER_DATA_READ_PARA* para) {
    const int64_t afterRows = m_rowDataOffset + para->rowBytes;
    if (para->rowsStayInFile) return StreamSeek(afterRows);
    CCompressRasterColor* source = nullptr;
    bool sourceOpened = false;
    if (para->takeRowsFromSource == 1) {
        source = para->source;
        if (!source || source->height != height) return ReportError(kTextBadFormat);
        if (!StreamSeek(afterRows)) return false;
        if (!source->OpenStorageFile(nullptr)) return false;
        sourceOpened = true;
    } else if (para->rowsPresent == 0) {
        return ReportError(kTextBadFormat);
    }
    const ScopeExit closeSource([&] {
        if (sourceOpened) source->CloseStorageFile();
    });
    for (int y = 0; y < para->rowCount; ++y) {
        CODED_ROW_RECORD* record = GetRowRecord(y, true);
        if (!record) return false;
        const auto count = static_cast<UINT>(record->byteCount);
        if (source) {
            CODED_ROW_RECORD* theirs = source->GetRowRecord(y, true);
            if (!theirs) return false;
            if (theirs->byteCount != record->byteCount) return ReportError(kTextBadFormat);
            const BYTE* data = source->FetchRowData(theirs);
            if (!data || IsErrorPending()) return false;
            std::memcpy(record->data, data, count);
        } else if (!StreamRead(record->data, count)) {
            return false;
        }
        record->flags |= kRowLoaded;
        std::memset(record->data + count, kTailFillByte, static_cast<size_t>(para->tailFill));
    }
    return true;
}

}  // namespace qmtrace
