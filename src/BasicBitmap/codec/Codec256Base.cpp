#include <cstring>

#include "BasicBitmap/codec/Codec256.h"
#include "BasicBitmap/codec/CodecTexts.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {
void CCodec256Base::PutRun(int length, BitCursor& out) {
    while (length > kLongestRunField) {
        PutRun(kLongestRunField, out);
        length -= kLongestRunField;
    }
    if (length <= 5) {
        PutSymbol(kFirstShortRun - 1 + length, out);
    } else if (length <= 10) {
        const int half = length / 2;
        PutSymbol(kFirstShortRun - 1 + half, out);
        PutSymbol(kFirstShortRun - 1 + length - half, out);
    } else {
        PutSymbol(kLongRun, out);
        WriteLongRunLength(*this, length, out);
    }
}

void WriteLongRunLength(CHuffmanCodeBase& coder, int length, BitCursor& out) {
    if (length <= 26) {
        coder.WriteBits(1, 0x00, out);
        coder.WriteBits(4, static_cast<BYTE>((length - 11) << 4), out);
    } else if (length <= 282) {
        coder.WriteBits(2, 0x80, out);
        coder.WriteBits(8, static_cast<BYTE>(length - 27), out);
    } else {
        const int extra = length - 283;
        coder.WriteBits(2, 0xC0, out);
        coder.WriteBits(8, static_cast<BYTE>(extra >> 16), out);
        coder.WriteBits(8, static_cast<BYTE>(extra >> 8), out);
        coder.WriteBits(8, static_cast<BYTE>(extra), out);
    }
}

bool CCodec256Base::ReadBits(int count, BYTE* out) {
    CBitReader* reader = GetDecodeSource();
    if (GetMode() != CoderMode::Coding || !reader) return ReportError(kTextWrongMode);
    *out = static_cast<BYTE>(reader->Peek(8));
    if (!reader->Skip(count)) return ReportError(kTextBadFormat);
    return true;
}

int ReadLongRunLength(CBitReader& reader) {
    int length = 0;
    if (reader.Read(1) == 0) {
        length = 11 + static_cast<int>(reader.Read(4));
    } else if (reader.Read(1) == 0) {
        length = 27 + static_cast<int>(reader.Read(8));
    } else {
        length = 283 + static_cast<int>(reader.Read(24));
    }
    return reader.IsOverrun() ? 0 : length;
}

bool CCodec256Base::EncodeRow(int, int, const BYTE*, const BYTE*, int) {
    return ReportError(kTextBadFormat);
}

bool CCodec256Base::DecodeRow(int, const BYTE*, BYTE*, CODED_ROW_RECORD*, int) {
    return ReportError(kTextBadFormat);
}

bool CCodec256Base::PrepareDecode() {
    return ReportError(kTextBadFormat);
}

bool CCodec256Base::WriteVersion() {
    const BYTE version = 1;
    return WriteBytes(&version, 1);
}

bool CCodec256Base::ReadVersion() {
    BYTE version = 0;
    if (!ReadBytes(&version, 1)) return false;
    if (version != 1) return ReportError(kTextBadVersion);
    return true;
}

bool CCodec256Base::SavePalette() {
    const int count = GetPaletteCount();
    if (count > 0xFFFF) return ReportError(kTextBadFormat);
    BYTE header[2] = {static_cast<BYTE>(count), static_cast<BYTE>(count >> 8)};
    if (!WriteBytes(header, 2)) return false;
    const uint32_t* entries = GetPaletteEntries();
    for (int i = 0; i < count; ++i) {
        BYTE bytes[3];
        std::memcpy(bytes, &entries[i], 3);
        if (!WriteBytes(bytes, 3)) return false;
    }
    return true;
}

bool CCodec256Base::LoadPalette() {
    BYTE header[2];
    if (!ReadBytes(header, 2)) return false;
    const int count = header[0] | header[1] << 8;
    if (!AllocPalette(count)) return false;
    uint32_t* entries = GetPaletteEntries();
    for (int i = 0; i < count; ++i) {
        BYTE bytes[4] = {0, 0, 0, 0};
        if (!ReadBytes(bytes, 3)) return false;
        std::memcpy(&entries[i], bytes, 4);
    }
    return true;
}

bool CCodec256Base::FinishLoad() {
    SetMode(CoderMode::Coding);
    return BuildDecodeTables() && PrepareDecode();
}

}  // namespace qmtrace
