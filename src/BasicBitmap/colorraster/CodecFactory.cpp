// The codec factory: one creator per type code, and the choice of the code for a bitmap.
#include "BasicBitmap/colorraster/CodecFactory.h"

#include <algorithm>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/colorraster/ColorRasterTexts.h"
#include "foundation/ErrorRecord.h"

namespace qmtrace {

bool IsPaletteCodecType(int typeCode) {
    return typeCode >= 101 && typeCode <= 103;
}

bool IsFullColorCodecType(int typeCode) {
    return (typeCode >= 201 && typeCode <= 205) || (typeCode >= 301 && typeCode <= 303) ||
           (typeCode >= 310 && typeCode <= 312);
}

bool CCompressRasterColor::CreateCodec(int typeCode) {
    // The tables are searched in this order and the first entry with the code wins, so a code
    // present in both would be served by the first table.
    for (std::span<const RasterCodecEntry> table : {PaletteAndSteepCodecs(), FullColorCodecs()}) {
        for (const RasterCodecEntry& entry : table) {
            if (entry.typeCode != typeCode) continue;
            std::unique_ptr<CRasterCodec> codec = entry.create(this);
            // A creator that fails leaves the codec already held in place; the old one is
            // destroyed only by the assignment below.
            if (!codec) return false;
            m_codec = std::move(codec);
            return true;
        }
    }
    return ReportError(kTextUndefinedFormat);
}

bool CCompressRasterColor::CreateCodecForBitmap(CBitmapS* bitmap, RasterRowSource rowSource,
                                                void* context) {
    // Stored before the format is checked, so the row source stays set even when the bitmap is
    // refused.
    m_rowSource = rowSource;
    m_rowSourceContext = context;
    int code = 0;
    switch (bitmap->GetPixelFormat()) {
        case PixelFormat::Full24:
        case PixelFormat::Full32:
            code = fullColorSetting;
            // The setting is checked against the kind of image, not just against the tables: 102
            // in the full-colour setting is refused here, although it is a valid palette code.
            if (!IsFullColorCodecType(code)) return ReportError(kTextUndefinedFormat);
            break;
        case PixelFormat::Colors256:
            code = codec256Setting;
            if (!IsPaletteCodecType(code)) return ReportError(kTextUndefinedFormat);
            break;
        default: return ReportError(kTextBitmapFormatNotSupported);
    }
    // The order matters: SetBitmap hands the bitmap to the codec through m_codec, so it may run
    // only once CreateCodec has succeeded.
    return CreateCodec(code) && SetBitmap(bitmap);
}

}  // namespace qmtrace
