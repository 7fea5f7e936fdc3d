// Where the bytes of a raster and its codec go: normally the raster's own stream; into a memory
// sink while a data section is built, whose sizes lead it; from a memory buffer while a deferred
// section is read back from the raster file.
#include <algorithm>
#include <cstring>
#include <vector>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/codec/RasterCodec.h"
#include "BasicBitmap/colorraster/ColorRasterTexts.h"
#include "BasicBitmap/colorraster/CompressRasterColor.h"
#include "foundation/ArrayEx.h"
#include "foundation/ByteOrder.h"
#include "foundation/ErrorRecord.h"
#include "foundation/ScopeExit.h"
#include "foundation/io/StreamReach.h"

namespace qmtrace {

namespace {

constexpr int kSectionHeaderBytes = 8;

}  // namespace

bool CGrowingByteBlock::Append(const BYTE* data, size_t count) {
    if (count == 0) return true;
    const int64_t end = writePosition + static_cast<int64_t>(count);
    if (!bytes.Reserve(end)) return false;
    std::memcpy(bytes.GetData() + writePosition, data, count);
    writePosition = end;
    return true;
}

bool CCompressRasterColor::StreamWrite(const BYTE* data, UINT count) {
    if (count == 0) return true;
    if (m_writeSink) return m_writeSink->Append(data, count);
    return Write(data, count);
}

// Only the bytes actually loaded into the section buffer can be read, not its stepped capacity.
bool CCompressRasterColor::StreamRead(BYTE* data, UINT count) {
    if (count == 0) return true;
    if (!m_readFromMemory) return Read(data, count);
    CSectionReadBuffer& buffer = *m_sectionBuffer;
    if (buffer.writePosition - buffer.readPosition < static_cast<int64_t>(count)) {
        return ReportError(kTextShortData);
    }
    std::memcpy(data, buffer.bytes.GetData() + buffer.readPosition, count);
    buffer.readPosition += count;
    return true;
}

bool CCompressRasterColor::StreamGetPosition(int64_t* position) {
    if (!m_readFromMemory) return GetPosition(position);
    *position = m_sectionBuffer->fileOffset + m_sectionBuffer->readPosition;
    return true;
}

bool CCompressRasterColor::StreamSeek(int64_t position) {
    if (m_readFromMemory) return ReportError(kTextSeekInSection);
    return Seek(position);
}

void CCompressRasterColor::EndSectionRead() {
    m_readFromMemory = false;
    m_sectionBuffer = nullptr;
}

int CCompressRasterColor::GetTailFillBytes() const {
    if (!m_codec || IsCodecUnfilled()) return 0;
    return (std::max(GetCodecMaxCodeLength(), 0) + 7) / 8;
}

// Reads the section that `ReadData` only located: its codec part and row index. The rows stay
// in the raster file and are fetched when used.
bool CCompressRasterColor::LoadDeferredData(CBitmapS* owner) {
    if (m_deferredPosition < 0) return true;
    if (!ReadDeferredSection()) {
        // A half-loaded codec would later decode with tables it never finished reading.
        m_codec.reset();
        return false;
    }
    m_deferredPosition = -1;
    m_sectionRecord.reset();
    if (rasterKind == RasterKind::Original && owner) {
        // The codec keeps the palette as the bitmap does, red first; only the fourth byte is
        // the bitmap's own.
        const int count = GetPaletteCount();
        std::vector<CColorEntry> colors;
        if (!Guarded([&] {
                colors.resize(static_cast<size_t>(std::max(count, 0)));
                return true;
            })) {
            return false;
        }
        const uint32_t* entries = GetPaletteEntries();
        for (size_t i = 0; i < colors.size(); ++i) {
            BYTE bytes[4];
            StoreLittleEndian<uint32_t>(bytes, entries[i]);
            colors[i] = {bytes[0], bytes[1], bytes[2], 0};
        }
        if (!owner->SetPalette(count, colors.data())) return false;
    }
    return true;
}

bool CCompressRasterColor::ReadDeferredSection() {
    CStdioFileS file;
    BYTE header[kSectionHeaderBytes];
    if (!file.Open(rasterFileName, kFileOpenForReading) ||
        !file.Seek(m_deferredPosition, SeekOrigin::Begin) || !file.Read(header, sizeof header)) {
        return false;
    }
    const uint32_t codecAndIndexBytes = LoadLittleEndian<uint32_t>(header);
    m_sectionRowBytes = LoadLittleEndian<uint32_t>(header + 4);
    CSectionReadBuffer buffer;
    if (!file.GetPosition(buffer.fileOffset)) return false;
    // The tables are read into memory and the rows sized by the section's counts: the file must
    // hold the whole section before either is trusted.
    const int64_t sectionEnd = buffer.fileOffset + codecAndIndexBytes + m_sectionRowBytes;
    if (!StreamReaches(
            buffer.fileOffset, sectionEnd,
            [&file](int64_t to) { return file.Seek(to, SeekOrigin::Begin); },
            [&file] {
                BYTE byte = 0;
                return file.Read(&byte, 1);
            })) {
        return ReportError(kTextShortData);
    }
    if (codecAndIndexBytes > 0) {
        if (!buffer.bytes.Reserve(codecAndIndexBytes)) return false;
        if (!file.Read(buffer.bytes.GetData(), codecAndIndexBytes)) {
            // A section that ends early in the file is short data, whatever the file says.
            return ReportError(kTextShortData);
        }
    }
    buffer.writePosition = codecAndIndexBytes;
    file.Close();

    m_sectionBuffer = &buffer;
    m_readFromMemory = true;
    const ScopeExit endRead([this] { EndSectionRead(); });
    m_sectionEnd = buffer.fileOffset + codecAndIndexBytes;
    if (!m_sectionRecord) m_sectionRecord = NewObject<RASTER_DATA_READ_PARA>();
    if (!m_sectionRecord) return false;
    *m_sectionRecord = kDefaultDataReadPara;
    return LoadCodec() && ReadRowIndex(m_sectionRecord.get());
}

}  // namespace qmtrace
