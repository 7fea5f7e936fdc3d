// Coding the rows of a bitmap into a compressed colour raster: the codec's passes over every row,
// each row's code kept as a row record in the codec's block allocator, then the decode tables and
// the raster's descriptive fields.
#include <cstring>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/codec/RasterCodec.h"
#include "BasicBitmap/colorraster/ColorRasterTexts.h"
#include "BasicBitmap/colorraster/CompressRasterColor.h"
#include "foundation/ErrorRecord.h"
#include "foundation/ScopeExit.h"

namespace qmtrace {

namespace {

// Drives the codec over a rectangle of the source bitmap and leaves the raster ready for decoding.
// CompressRect settles the rectangle and the sample shift, then runs CodeOnePass once per codec
// pass; that calls CodeOneRow from y0 to y1 in order, because a row may be coded against the one
// above it. The passes share the codec's state and the previous-row buffer. The decode tables are
// built only after the last pass, and the raster's fields are filled last, so a failed coding
// leaves those fields as they were.
constexpr int kPreviousRowSpare = 16;
constexpr int kFullBits = 8;

void ShiftRowRight(BYTE* row, int64_t bytes, int shift) {
    for (int64_t i = 0; i < bytes; ++i) row[i] = static_cast<BYTE>(row[i] >> shift);
}

void ShiftRowLeft(BYTE* row, int64_t bytes, int shift) {
    for (int64_t i = 0; i < bytes; ++i) row[i] = static_cast<BYTE>(row[i] << shift);
}

// The codec's new blocks are zero-filled while a row's code is handed over.
class ZeroFillScope {
public:
    // The destructor clears the request instead of restoring an earlier state, so two scopes on
    // one codec must not be nested. Copying is deleted because a copy's end would clear the
    // request too early.
    explicit ZeroFillScope(CRasterCodec& codec) : m_codec(codec) {
        m_codec.SetZeroFillRequest(true);
    }
    ZeroFillScope(const ZeroFillScope&) = delete;
    ZeroFillScope& operator=(const ZeroFillScope&) = delete;
    ~ZeroFillScope() { m_codec.SetZeroFillRequest(false); }

private:
    CRasterCodec& m_codec;
};

}  // namespace

// The bitmap's rows are read in place: through its row table, its pixel block or its own
// compressed raster, with its bottom-up flag applied.
const BYTE* CCompressRasterColor::SourceRowAddress(int y) const {
    return m_sourceBitmap->GetRowAddress(y);
}

// Shifts whole rows, both ends of y0..y1 included, and not just the coded columns. A right shift
// followed by a left shift does not bring back the low bits: with shift 2, 183 becomes 45 and then
// 180.
void CCompressRasterColor::ShiftSourceRows(int y0, int y1, int shift, bool left) {
    const int64_t bytes = m_sourceBitmap->GetRowBytes();
    for (int y = y0; y <= y1; ++y) {
        BYTE* row = m_sourceBitmap->GetRowAddress(y);
        if (!row) continue;
        if (left) {
            ShiftRowLeft(row, bytes, shift);
        } else {
            ShiftRowRight(row, bytes, shift);
        }
    }
}

bool CCompressRasterColor::CompressRect(int sampleBitsArgument, int precisionBits,
                                        bool restoreSource, int settingsKind,
                                        const RASTER_CODEC_PARA* source, int x0, int y0, int x1,
                                        int y1) {
    if (!CheckBitmap()) return false;
    const CBitmapS& bitmap = *m_sourceBitmap;
    // A bound of -1 stands for that edge of the bitmap. The bounds are inclusive, so x0 = 0 and x1
    // = 99 give a rowWidth of 100.
    if (x0 == -1) x0 = 0;
    if (y0 == -1) y0 = 0;
    if (x1 == -1) x1 = bitmap.GetWidth() - 1;
    if (y1 == -1) y1 = bitmap.GetHeight() - 1;
    const int rowWidth = x1 - x0 + 1;
    const int passes = GetCodecPassCount();
    if (!AllocCodecRowRecords(y0, y1, x0, x1)) return false;

    const int bits = bitmap.GetBitsPerPixel();
    // Only 24- and 32-bit pixels are reduced, and only for a precision of 1 to 7. Precision 6
    // gives shift 2 and keptBits 6; precision 0 or 8 leaves the samples whole, with shift 0 and
    // keptBits 8.
    const bool reduce =
        precisionBits >= 1 && precisionBits < kFullBits && (bits == 24 || bits == 32);
    const int shift = reduce ? kFullBits - precisionBits : 0;
    const int keptBits = reduce ? precisionBits : kFullBits;
    // Rows held in memory are shifted in place; rows that the bitmap decodes on each request
    // would lose the shift, and their decoder its reference rows, so each is shifted in a copy.
    const bool shiftInPlace = !m_rowSource && reduce && bitmap.GetMemoryRow(y0) != nullptr;
    if (shiftInPlace) ShiftSourceRows(y0, y1, shift, false);
    // With a row source neither the bitmap nor a copy is shifted: CodeOneRow shifts the supplied
    // row itself.
    m_shiftCopies = reduce && !shiftInPlace && !m_rowSource;

    CMallocMemoryBlock<BYTE> previous;
    if (!previous.Alloc(int64_t{bitmap.GetRowBytes()} + kPreviousRowSpare, Fill::Zero) ||
        (m_shiftCopies &&
         !m_shiftedRow.Alloc(int64_t{bitmap.GetRowBytes()} + kPreviousRowSpare, Fill::Zero))) {
        return false;
    }
    // Runs after a failed pass as well as after success, so the shifted copy does not outlive the
    // coding.
    const ScopeExit dropCopies([this] {
        m_shiftCopies = false;
        m_shiftedRow.Free();
    });
    SetCodecSampleBits(sampleBitsArgument);
    for (int pass = 0; pass < passes; ++pass) {
        if (!CodeOnePass(pass, y0, y1, x0, rowWidth, shift, previous)) return false;
    }
    if (shiftInPlace && restoreSource) ShiftSourceRows(y0, y1, shift, true);
    if (!BuildCodecDecodeTables() || !PrepareCodecDecode()) return false;
    FillFieldsAfterCoding(keptBits, settingsKind, source);
    return true;
}

// One pass begins the codec, codes the rows, ends the pass and only then builds the codes, when
// the whole rectangle has been seen. Ending the pass runs under zero fill, as FinishCodecToBlock
// does for a row.
bool CCompressRasterColor::CodeOnePass(int pass, int y0, int y1, int x0, int rowWidth, int shift,
                                       CMemoryBlock<BYTE>& previous) {
    if (!BeginCodec(pass) || !BeginCodecPass()) return false;
    for (int y = y0; y <= y1; ++y) {
        if (!CodeOneRow(pass, y, y1, x0, rowWidth, shift, previous)) return false;
    }
    {
        const ZeroFillScope zeroFill(*m_codec);
        if (!EndCodecPass()) return false;
    }
    return BuildCodecCodes();
}

bool CCompressRasterColor::CodeOneRow(int pass, int y, int y1, int x0, int rowWidth, int shift,
                                      CMemoryBlock<BYTE>& previous) {
    if (!ResetCodecBits()) return false;
    // Row 0 has no row above it and is coded without a reference.
    const BYTE* previousRow = y == 0 ? nullptr : GetPreviousRowFor(previous.GetData(), y);
    const int64_t rowBytes = m_sourceBitmap->GetRowBytes();
    const BYTE* row = nullptr;
    if (m_rowSource) {
        BYTE* supplied = nullptr;
        if (!m_rowSource(pass, y, &supplied, m_rowSourceContext)) return false;
        // The source hands over the unshifted row each time it is asked.
        if (supplied && shift != 0) ShiftRowRight(supplied, rowBytes, shift);
        row = supplied;
    } else {
        row = SourceRowAddress(y);
        if (row && m_shiftCopies) {
            BYTE* copy = m_shiftedRow.GetData();
            // The copy is taken again from the unshifted row in every pass, so the shift is
            // applied once and does not add up.
            std::memcpy(copy, row, static_cast<size_t>(rowBytes));
            ShiftRowRight(copy, rowBytes, shift);
            row = copy;
        }
    }
    // An error already reported by the supplier of the row is kept; a null row without one becomes
    // a format error.
    if (!row) return IsErrorPending() ? false : ReportError(kTextBadFormat);
    // Steps to the first coded pixel: at 24 bits and x0 = 10 that is 30 bytes.
    row += int64_t{m_sourceBitmap->GetBitsPerPixel() / 8} * x0;

    if (!EncodeRowWithCodec(y, y1, previousRow, row, rowWidth)) return false;
    // The buffer is refilled only after the row is coded, so it still holds the earlier row during
    // EncodeRowWithCodec.
    if (IsRowDependent()) std::memcpy(previous.GetData(), row, static_cast<size_t>(rowBytes));
    BYTE* data = nullptr;
    {
        const ZeroFillScope zeroFill(*m_codec);
        data = FinishCodecToBlock();
    }
    if (IsErrorPending()) return false;
    if (!data) return true;  // a counting pass hands over nothing
    CODED_ROW_RECORD record;
    record.data = data;
    record.byteCount = GetCodecBytesWritten();
    record.fileOffset = 0;
    // The loaded flag lets FetchRowData return these bytes directly, without going to a raster
    // file.
    record.flags = kRowLoaded;
    return SetCodecRowRecord(&record, y);
}

void CCompressRasterColor::FillFieldsAfterCoding(int keptBits, int settingsKind,
                                                 const RASTER_CODEC_PARA* source) {
    const CBitmapS& bitmap = *m_sourceBitmap;
    width = bitmap.GetWidth();
    height = bitmap.GetHeight();
    resolutionX = bitmap.GetResolutionX();
    resolutionY = bitmap.GetResolutionY();
    bitsPerPixel = static_cast<uint16_t>(bitmap.GetBitsPerPixel());
    switch (bitsPerPixel) {
        case 8: colorType = RasterColorType::Colors256; break;
        case 24:
        case 32: colorType = RasterColorType::FullColor; break;
        default: colorType = RasterColorType::None; break;
    }
    codecType = static_cast<uint16_t>(GetCodecType());
    codec256SettingLow = static_cast<BYTE>(codec256Setting);
    fullColorSettingLow = static_cast<BYTE>(fullColorSetting);
    // -1 and 0xFFFF take the place of original dimensions and depth. OpenStorageFile caps the
    // depth at 32 bits before it uses it.
    originalWidth = -1;
    originalHeight = -1;
    originalBitsPerPixel = 0xFFFF;
    sampleBits = static_cast<BYTE>(keptBits);
    // Kinds 1 and 2 take the caller's settings or, without any, default set 0 or 1. Any other kind
    // leaves the settings untouched.
    if (settingsKind == 1 || settingsKind == 2) {
        if (source) {
            settings = *source;
        } else {
            GetDefaultCodecPara(&settings, settingsKind - 1);
        }
    }
}

}  // namespace qmtrace
