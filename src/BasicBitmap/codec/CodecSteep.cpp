/*
 * Codes full-colour rows with embedded 256-colour codecs that call back into the steep codec for
 * their byte stream and coded row data. Steep A gathers one byte plane at a time and runs three
 * codecs in turn; each keeps its own codes, but the bit buffer, the row records and the size
 * figures are asked of plane 0 alone. Steep B has one embedded codec, which takes 24-bit rows as
 * they are and 32-bit rows through a packed copy. Begin must run before rows are coded, since it
 * sets the mode; for decoding, Load sets it to Coding.
 */
#include "BasicBitmap/codec/CodecSteep.h"

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/codec/CodecTexts.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

// A 256-colour codec inside a steep codec: its bytes and rows are the steep codec's.
template <class Codec>
class CSteepPart final : public Codec {
public:
    // The steep codec makes its parts inside its own constructor, so the pointer is only stored
    // here and not yet used.
    explicit CSteepPart(CRasterCodec* owner) : m_owner(owner) {}
    bool WriteBytes(const void* data, uint32_t count) override {
        return m_owner->WriteBytes(data, count);
    }
    bool ReadBytes(void* data, uint32_t count) override { return m_owner->ReadBytes(data, count); }
    bool GetStreamPosition(uint32_t* position) override {
        return m_owner->GetStreamPosition(position);
    }
    const BYTE* FetchRowData(CODED_ROW_RECORD* record) override {
        return m_owner->FetchRowData(record);
    }

private:
    // Not owned: the steep codec holds this part through a unique_ptr, so the owner outlives it.
    CRasterCodec* m_owner;
};

// Bytes per pixel of the depths the steep codecs take; 0 for any other.
int PixelBytes(int bitsPerPixel) {
    return bitsPerPixel == 24 ? 3 : bitsPerPixel == 32 ? 4 : 0;
}

// Bytes reserved behind the colour bytes of a row copy. ColourBytesOfRow counts them in its limit,
// so colour bytes plus spare still fit an int.
constexpr int kColourRowSpare = 24;

// The colour bytes of a row of `width` pixels, as the embedded codec's row width. A row whose
// bytes an int cannot count is refused: the codec would code or fill a row of the wrapped size
// and answer success for the whole.
bool ColourBytesOfRow(int width, int* colourBytes) {
    // The product is formed in 64 bits so that the test sees the true size. Width 715827874 gives
    // 2147483622 bytes and passes with the spare; 715827875 is refused. Width 0 passes with 0
    // bytes.
    const int64_t bytes = int64_t{3} * width;
    if (width < 0 || bytes + kColourRowSpare > INT32_MAX) return ReportError(kTextBadFormat);
    *colourBytes = static_cast<int>(bytes);
    return true;
}

}  // namespace

// The codes form two separate ranges, 301-303 and 310-312; a number between them, such as 305, is
// no steep codec.
bool IsSteepCodecType(int type) {
    return (type >= kCodecSteepASimple && type <= kCodecSteepAHigh) ||
           (type >= kCodecSteepBSimple && type <= kCodecSteepBHigh);
}

// A kind outside 0 to 2 gives null, which leaves the steep codec failing its IsValid test.
std::unique_ptr<CCodec256Base> CreateSteepPart(int kind, CRasterCodec* owner) {
    return Guarded([&]() -> std::unique_ptr<CCodec256Base> {
        switch (kind) {
            case 0: return std::make_unique<CSteepPart<CCodec256Simple>>(owner);
            case 1: return std::make_unique<CSteepPart<CCodec256Standard>>(owner);
            case 2: return std::make_unique<CSteepPart<CCodec256High>>(owner);
            default: return nullptr;
        }
    });
}

CCodecSteepA::CCodecSteepA(int type) : m_type(type) {
    m_planeRow.SetGrowth(1, 1);
    for (auto& plane : m_planes) {
        plane = CreateSteepPart(type - kCodecSteepASimple, this);
        // IsValid needs all three planes, so one failure settles it and the remaining planes stay
        // null.
        if (!plane) break;
    }
}

CCodecSteepA::~CCodecSteepA() = default;

const char* CCodecSteepA::GetCodecName() const {
    switch (m_type) {
        case kCodecSteepASimple: return "ﾌﾙｶﾗｰ 急峻Ａ(ｼﾝﾌﾟﾙ)圧縮";
        case kCodecSteepAStandard: return "ﾌﾙｶﾗｰ 急峻Ａ(標準)圧縮";
        default: return "ﾌﾙｶﾗｰ 急峻Ａ(高圧縮)";
    }
}

bool CCodecSteepA::BuildDecodeTables() {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    for (auto& plane : m_planes) {
        if (!plane->BuildDecodeTables()) return false;
    }
    return true;
}

// The planes are all codecs of one kind, so plane 0 answers for the three. An invalid codec
// answers 0 without reporting an error.
int CCodecSteepA::GetPassCount() const {
    return IsValid() ? m_planes[0]->GetPassCount() : 0;
}

bool CCodecSteepA::Begin(int pass) {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    for (auto& plane : m_planes) {
        if (!plane->Begin(pass)) return false;
    }
    // The mode is copied only after every plane has begun; if one fails, the steep codec keeps its
    // former mode although earlier planes have already started the pass.
    SetMode(m_planes[0]->GetMode());
    return true;
}

bool CCodecSteepA::IsRowDependent() const {
    return IsValid() && m_planes[0]->IsRowDependent();
}

bool CCodecSteepA::ResetBits() {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    for (auto& plane : m_planes) plane->ResetBits();
    return true;
}

// While coding, EncodeRow makes all planes write to plane 0's bit buffer, so finishing plane 0
// finishes the bits of all three.
BYTE* CCodecSteepA::FinishToBuffer() {
    return IsValid() ? m_planes[0]->FinishToBuffer() : nullptr;
}

BYTE* CCodecSteepA::FinishToBlock() {
    return IsValid() ? m_planes[0]->FinishToBlock() : nullptr;
}

BYTE* CCodecSteepA::AllocFromBlock(int bytes) {
    return IsValid() ? m_planes[0]->AllocFromBlock(bytes) : nullptr;
}

int CCodecSteepA::GetBytesWritten() const {
    return IsValid() ? m_planes[0]->GetBytesWritten() : 0;
}

bool CCodecSteepA::BuildCodes() {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    for (auto& plane : m_planes) {
        if (!plane->BuildCodes()) return false;
    }
    return true;
}

bool CCodecSteepA::BeginPass() {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    for (auto& plane : m_planes) {
        if (!plane->BeginPass()) return false;
    }
    return true;
}

bool CCodecSteepA::EndPass() {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    for (auto& plane : m_planes) {
        if (!plane->EndPass()) return false;
    }
    return true;
}

bool CCodecSteepA::PrepareDecode() {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    for (auto& plane : m_planes) {
        if (!plane->PrepareDecode()) return false;
    }
    SetMode(m_planes[0]->GetMode());
    return true;
}

int64_t CCodecSteepA::GetCodedSize(int yFirst, int yLast) const {
    return IsValid() ? m_planes[0]->GetCodedSize(yFirst, yLast) : 0;
}

// One record serves the whole row, because the codes of planes 1 and 2 follow those of plane 0
// without records of their own. Plane 0 therefore holds them all.
bool CCodecSteepA::AllocRowRecords(int y0, int y1, int x0, int x1) {
    return IsValid() ? m_planes[0]->AllocRowRecords(y0, y1, x0, x1) : ReportError(kTextOutOfMemory);
}

bool CCodecSteepA::SetRowRecord(const CODED_ROW_RECORD* record, int y) {
    return IsValid() ? m_planes[0]->SetRowRecord(record, y) : ReportError(kTextOutOfMemory);
}

CODED_ROW_RECORD* CCodecSteepA::GetRowRecord(int y, bool bottomUp) {
    if (!IsValid()) {
        ReportError(kTextOutOfMemory);
        return nullptr;
    }
    return m_planes[0]->GetRowRecord(y, bottomUp);
}

bool CCodecSteepA::Save() {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    if (!SaveBlockVersion()) return false;
    for (auto& plane : m_planes) {
        if (!plane->Save()) return false;
    }
    return true;
}

// Reads in the order Save wrote: the steep codec's version, then planes 0, 1 and 2. The parts
// share one byte stream, so another order would misread everything that follows.
bool CCodecSteepA::Load() {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    if (!LoadBlockVersion()) return false;
    for (auto& plane : m_planes) {
        if (!plane->Load()) return false;
    }
    SetMode(CoderMode::Coding);
    return true;
}

bool CCodecSteepA::EncodeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                             int width) {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    const int stride = GetSourceBytesPerPixel();
    if (stride == 0) return ReportError(kTextBadBitmapFormat);
    if (!m_planeRow.Reserve(int64_t{width} + 8)) return false;
    BYTE* planeRow = m_planeRow.GetData();
    for (int k = 0; k < kPlanes; ++k) {
        // Picks every stride-th byte: at stride 4, plane 1 takes pixel 2 from row[9]. The fourth
        // byte of a 32-bit pixel is never read.
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) planeRow[x] = row[x * stride + k];
        CCodec256Base& plane = *m_planes[k];
        // Sharing plane 0's buffer puts the three codes of a row one after another in a single
        // stream. The other modes have no need of this.
        if (m_planes[0]->GetMode() == CoderMode::Coding) {
            plane.SetBitBuffer(m_planes[0]->GetBitBuffer());
        }
        if (!plane.EncodeRow(y, lastRow, previousRow, planeRow, width)) return false;
    }
    return true;
}

bool CCodecSteepA::DecodeRow(int bitsPerPixel, const BYTE*, BYTE* out, CODED_ROW_RECORD* record,
                             int width) {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    const int stride = PixelBytes(bitsPerPixel);
    if (stride == 0) return ReportError(kTextBadBitmapFormat);
    if (!m_planeRow.Reserve(int64_t{width} + 8)) return false;
    BYTE* planeRow = m_planeRow.GetData();
    for (int k = 0; k < kPlanes; ++k) {
        CCodec256Base& plane = *m_planes[k];
        // Plane k begins at the bit where plane k - 1 stopped, so a codec that does not keep its
        // position cannot be used here.
        if (!plane.KeepsDecodePosition()) return ReportError(kTextCannotExpand);
        // The position must be handed over before DecodeRow runs. Only plane 0 starts from the row
        // record; planes 1 and 2 carry on from the saved position.
        if (k > 0) plane.SetSavedPosition(m_planes[k - 1]->GetSavedPosition());
        plane.SetStartAtRecord(k == 0);
        if (!plane.DecodeRow(bitsPerPixel, nullptr, planeRow, record, width)) return false;
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) out[x * stride + k] = planeRow[x];
    }
    if (stride == 4) {
        // The fourth byte was not coded, so it is set to 0 rather than left with whatever the
        // output held.
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) out[x * 4 + 3] = 0;
    }
    return true;
}

// The kind is the distance from the first type code, so 312 gives kind 2.
CCodecSteepB::CCodecSteepB(int type)
    : m_type(type), m_codec(CreateSteepPart(type - kCodecSteepBSimple, this)) {
    m_colourRow.SetGrowth(1, 1);
}

CCodecSteepB::~CCodecSteepB() = default;

const char* CCodecSteepB::GetCodecName() const {
    switch (m_type) {
        case kCodecSteepBSimple: return "ﾌﾙｶﾗｰ 急峻Ｂ(ｼﾝﾌﾟﾙ)圧縮";
        case kCodecSteepBStandard: return "ﾌﾙｶﾗｰ 急峻Ｂ(標準)圧縮";
        default: return "ﾌﾙｶﾗｰ 急峻Ｂ(高圧縮)";
    }
}

bool CCodecSteepB::Begin(int pass) {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    if (!m_codec->Begin(pass)) return false;
    SetMode(m_codec->GetMode());
    return true;
}

// The embedded codec writes its own block behind the steep codec's version, and Load reads the two
// in the same order.
bool CCodecSteepB::Save() {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    return SaveBlockVersion() && m_codec->Save();
}

bool CCodecSteepB::Load() {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    if (!LoadBlockVersion() || !m_codec->Load()) return false;
    SetMode(CoderMode::Coding);
    return true;
}

bool CCodecSteepB::EncodeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                             int width) {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    const int stride = GetSourceBytesPerPixel();
    if (stride == 0) return ReportError(kTextBadBitmapFormat);
    int colourBytes = 0;
    if (!ColourBytesOfRow(width, &colourBytes)) return false;
    // A 24-bit row already is the colour bytes in order, so it is coded in place without a copy.
    if (stride == 3) return m_codec->EncodeRow(y, lastRow, previousRow, row, colourBytes);
    if (!m_colourRow.Reserve(int64_t{colourBytes} + kColourRowSpare)) return false;
    BYTE* colours = m_colourRow.GetData();
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
        // Closes the gap left by the fourth byte: pixel 2 moves from row[8..10] to colours[6..8].
        for (size_t k = 0; k < 3; ++k) colours[3 * x + k] = row[4 * x + k];
    }
    return m_codec->EncodeRow(y, lastRow, previousRow, colours, colourBytes);
}

bool CCodecSteepB::DecodeRow(int bitsPerPixel, const BYTE* previousRow, BYTE* out,
                             CODED_ROW_RECORD* record, int width) {
    if (!IsValid()) return ReportError(kTextOutOfMemory);
    const int stride = PixelBytes(bitsPerPixel);
    if (stride == 0) return ReportError(kTextBadBitmapFormat);
    int colourBytes = 0;
    if (!ColourBytesOfRow(width, &colourBytes)) return false;
    if (stride == 3) return m_codec->DecodeRow(bitsPerPixel, previousRow, out, record, colourBytes);
    if (!m_colourRow.Reserve(int64_t{colourBytes} + kColourRowSpare)) return false;
    BYTE* colours = m_colourRow.GetData();
    // The codec fills three bytes a pixel, while the output has four, so the row is decoded into
    // the packed buffer and spread out afterwards.
    if (!m_codec->DecodeRow(bitsPerPixel, previousRow, colours, record, colourBytes)) return false;
    for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
        for (size_t k = 0; k < 3; ++k) out[4 * x + k] = colours[3 * x + k];
        // Encoding dropped this byte, so there is no value to restore.
        out[4 * x + 3] = 0;
    }
    return true;
}

}  // namespace qmtrace
