// The compressed colour raster as an object: construction, the operations that hand calls on to
// its codec, and the small queries of the bitmap's information report.
#include "BasicBitmap/colorraster/CompressRasterColor.h"

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/codec/RasterCodec.h"
#include "BasicBitmap/colorraster/ColorRasterTexts.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

// The codec settings have no initialiser in the class, so they are filled here; the other fields
// start from the values in their declarations. No codec exists yet after construction.
CCompressRasterColor::CCompressRasterColor() {
    GetDefaultCodecPara(&settings, 0);
}

// The members release themselves: the codec, the checkpoint copies, the write sink, the section
// record, the read buffer, the raster file and the row buffers.
CCompressRasterColor::~CCompressRasterColor() = default;

// Ownership passes to the raster and any codec held before is destroyed, so pointers obtained
// earlier from GetCodec become invalid. The source bitmap is not handed to the new codec; that
// takes a later call of SetBitmap. Passing null leaves the raster without a codec.
void CCompressRasterColor::AttachCodec(std::unique_ptr<CRasterCodec> codec) {
    m_codec = std::move(codec);
}

bool CCompressRasterColor::SetBitmap(CBitmapS* bitmap) {
    m_sourceBitmap = bitmap;
    // The codec gets its own pointer to the same bitmap, so both must be changed together. There
    // is no null test on m_codec: a codec has to be created or attached before this call. The
    // bitmap is not owned by the raster.
    m_codec->SetSourceImage(bitmap);
    return true;
}

bool CCompressRasterColor::CheckBitmap() const {
    // The message is recorded only when the left side is false, so a raster with a bitmap leaves
    // the error state untouched.
    return m_sourceBitmap != nullptr || ReportError(kTextNoBitmapSet);
}

int CCompressRasterColor::GetCodecPassCount() {
    // Like the other forwarding methods below, this uses m_codec without a test. A caller that may
    // meet a raster whose section is still deferred has to ask HasCodec first.
    return m_codec->GetPassCount();
}

bool CCompressRasterColor::BeginCodec(int pass) {
    return m_codec->Begin(pass);
}

int CCompressRasterColor::GetCodecType() const {
    return m_codec->GetCodecType();
}

bool CCompressRasterColor::IsRowDependent() const {
    return m_codec->IsRowDependent();
}

const char* CCompressRasterColor::GetCodecName() const {
    return m_codec->GetCodecName();
}

bool CCompressRasterColor::ResetCodecBits() {
    return m_codec->ResetBits();
}

BYTE* CCompressRasterColor::FinishCodecToBuffer() {
    return m_codec->FinishToBuffer();
}

BYTE* CCompressRasterColor::FinishCodecToBlock() {
    return m_codec->FinishToBlock();
}

BYTE* CCompressRasterColor::AllocFromCodecBlock(int bytes) {
    return m_codec->AllocFromBlock(bytes);
}

bool CCompressRasterColor::BuildCodecCodes() {
    return m_codec->BuildCodes();
}

int CCompressRasterColor::GetCodecBytesWritten() const {
    return m_codec->GetBytesWritten();
}

int CCompressRasterColor::SetCodecParam1(int value) {
    return m_codec->SetCodecParam1(value);
}

int CCompressRasterColor::GetCodecParam1() const {
    return m_codec->GetCodecParam1();
}

void CCompressRasterColor::SetCodecParam2(int value) {
    m_codec->SetCodecParam2(value);
}

void CCompressRasterColor::SetCodecParam3(int value) {
    m_codec->SetCodecParam3(value);
}

void CCompressRasterColor::SetCodecParam4(int value) {
    m_codec->SetCodecParam4(value);
}

int CCompressRasterColor::GetCodecParam4() const {
    return m_codec->GetCodecParam4();
}

int CCompressRasterColor::GetCodecMode() const {
    return m_codec->GetCodecMode();
}

bool CCompressRasterColor::IsCodecUnfilled() const {
    return m_codec->IsUnfilled();
}

int CCompressRasterColor::GetCodecMaxCodeLength() const {
    return m_codec->GetMaxCodeLength();
}

bool CCompressRasterColor::NotifyCodecStorageOpen() {
    return m_codec->OnStorageOpen();
}

bool CCompressRasterColor::NotifyCodecStorageClose() {
    return m_codec->OnStorageClose();
}

bool CCompressRasterColor::BeginCodecPass() {
    return m_codec->BeginPass();
}

bool CCompressRasterColor::EndCodecPass() {
    return m_codec->EndPass();
}

int64_t CCompressRasterColor::GetCodecCodedSize(int yFirst, int yLast) const {
    return m_codec->GetCodedSize(yFirst, yLast);
}

bool CCompressRasterColor::AllocCodecRowRecords(int y0, int y1, int x0, int x1) {
    return m_codec->AllocRowRecords(y0, y1, x0, x1);
}

bool CCompressRasterColor::SetCodecRowRecord(const CODED_ROW_RECORD* record, int y) {
    return m_codec->SetRowRecord(record, y);
}

bool CCompressRasterColor::PrepareCodecDecode() {
    return m_codec->PrepareDecode();
}

bool CCompressRasterColor::BuildCodecDecodeTables() {
    return m_codec->BuildDecodeTables();
}

int CCompressRasterColor::GetCodecState() const {
    // This is the codec's GetMode as a plain number, a different value from the one GetCodecMode
    // returns above.
    return static_cast<int>(m_codec->GetMode());
}

bool CCompressRasterColor::EncodeRowWithCodec(int y, int lastRow, const BYTE* previousRow,
                                              const BYTE* row, int rowWidth) {
    return m_codec->EncodeRow(y, lastRow, previousRow, row, rowWidth);
}

bool CCompressRasterColor::DecodeRowWithCodec(BYTE* out, CODED_ROW_RECORD* record, int bits,
                                              const BYTE* previousRow, int rowWidth) {
    // The codec takes the same arguments in another order: the bit count and the previous row come
    // before the output and the record. Keep this in mind when adding a parameter, since the two
    // orders do not match.
    return m_codec->DecodeRow(bits, previousRow, out, record, rowWidth);
}

bool CCompressRasterColor::TrimCodecBlock(bool /*flag*/) {
    return m_codec->TrimBlock();
}

void CCompressRasterColor::SetCodecSampleBits(int bits) {
    m_codec->SetSampleBits(bits);
}

CODED_ROW_RECORD* CCompressRasterColor::GetRowRecord(int y, bool useOrientation) const {
    // A deferred section has not created its codec yet: its rows are not readable before the
    // raster file is opened.
    if (!m_codec) {
        ReportError(kTextRasterFileNotOpen);
        return nullptr;
    }
    // Valid rows are 0 to height - 1: in a raster of 100 rows, both -1 and 100 are refused before
    // the codec is asked.
    if (y < 0 || y >= height) {
        ReportError(kTextBadFormat);
        return nullptr;
    }
    // The order is reversed only when the caller asks for it and the raster is bottom-up. Row 0 of
    // a bottom-up raster of 100 rows is then kept in record 99; a caller passing false addresses
    // the records directly.
    return m_codec->GetRowRecord(y, useOrientation && bottomUp != 0);
}

const BYTE* CCompressRasterColor::GetPreviousRowFor(const BYTE* previousRow, int y) const {
    // The zero test comes first because it guards the modulo against division by zero. With an
    // interval of 1000, rows 0, 1000 and 2000 get null. With 0, every row gets back the pointer
    // passed in, so the caller itself must pass null for row 0.
    const bool restarts = restartInterval != 0 && static_cast<uint32_t>(y) % restartInterval == 0;
    return restarts ? nullptr : previousRow;
}

bool CCompressRasterColor::SetPalette(int count, const uint32_t* entries) {
    return m_codec->SetPalette(count, entries);
}

int CCompressRasterColor::GetPaletteCount() const {
    return m_codec->GetPaletteCount();
}

const uint32_t* CCompressRasterColor::GetPaletteEntries() const {
    return m_codec->GetPaletteEntries();
}

uint64_t CCompressRasterColor::GetTotalCodedSize() const {
    // A missing codec is tested here because GetRowRecord would record an error for it; a raster
    // with a deferred section thus reports 0 quietly.
    if (height < 1 || !m_codec) return 0;
    uint64_t total = 0;
    for (int y = 0; y < height; ++y) {
        const CODED_ROW_RECORD* record = GetRowRecord(y, true);
        // One missing record makes the whole result 0 rather than a partial sum, and the error
        // from GetRowRecord stays recorded.
        if (!record) return 0;
        // Negative counts add nothing. Cast directly to unsigned, a count of -1 would add a huge
        // number; with this test, rows of 120, -1 and 80 bytes total 200.
        total += static_cast<uint64_t>(record->byteCount > 0 ? record->byteCount : 0);
    }
    return total;
}

int CCompressRasterColor::GetStorageKindCode() const {
    // The report codes are not the enumeration's own values: FileKept is 2 in the enumeration but
    // 4 here, while 2 is returned for a value outside it. The mode therefore must not be cast in
    // place of this switch.
    switch (m_storageMode) {
        case RasterStorageMode::Memory: return 0;
        case RasterStorageMode::File: return 1;
        case RasterStorageMode::FileKept: return 4;
    }
    return 2;
}

int CCompressRasterColor::GetRasterTypeCode() const {
    switch (colorType) {
        case RasterColorType::Colors256: return 103;
        case RasterColorType::FullColor: return 104;
        // None, and a value outside the enumeration, gives the general code 100.
        default: return 100;
    }
}

const char* CCompressRasterColor::GetColorTypeName() const {
    switch (colorType) {
        case RasterColorType::Colors256: return "256色";
        case RasterColorType::FullColor: return "ﾌﾙｶﾗｰ";
        default: return "";
    }
}

const char* GetCompressionLevelName(int code) {
    // Only the low byte selects the name, so higher bits may carry other data: 0x0203 gets the
    // same name as 0x03. A byte that matches no level falls out of the switch to the empty string,
    // never to null.
    switch (static_cast<CompressionLevel>(code & 0xFF)) {
        case CompressionLevel::Manual: return "詳細設定";
        case CompressionLevel::FastDisplay: return "自動（高速表示）";
        case CompressionLevel::Intermediate1: return "自動（中間１）";
        case CompressionLevel::Intermediate2: return "自動（中間２）";
        case CompressionLevel::Intermediate3: return "自動（中間３）";
        case CompressionLevel::High: return "自動（高圧縮）";
        case CompressionLevel::Highest: return "自動（最高圧縮）";
    }
    return "";
}

// Takes the address of the caller's pointer so that it can be cleared too; a second call then
// deletes null, which does nothing. Other copies of the pointer are left dangling.
void ReleaseCompressRasterColor(CCompressRasterColor** holder) {
    if (!holder) return;
    // The virtual destructor makes this right for the derived rasters as well. The object must not
    // also be held by a unique_ptr, which would delete it a second time.
    delete *holder;
    *holder = nullptr;
}

}  // namespace qmtrace
