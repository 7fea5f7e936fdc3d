/*
 * Gathers the facts about a bitmap into a pair of records and prints such a pair as a Japanese
 * text report. InitRasterInfoPair first marks the fields as having no value, the caller may then
 * preset the coded size and ratios to -1, and CBitmapS::GetInfo fills the pair. An uncompressed
 * bitmap uses the first record only; a compressed one passes its original and extended rasters
 * through FillRasterInfo. GetRasterInfoText reads the finished pair and uses the values still
 * unset to decide which lines to leave out, so a record that was not initialised gives a
 * meaningless report.
 */
#include "BasicBitmap/bitmap/RasterInfo.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "BasicBitmap/bitmap/BitmapFill.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/colorraster/CompressRasterColor.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Messages.h"
#include "platform/Text.h"

namespace qmtrace {

namespace {

constexpr double kMillimetresPerInch = 25.4;
constexpr int kLongStorageName = 8;  // code page 932 bytes from which the name moves left

// The report's column widths count the bytes that the text takes in code page 932.
std::string RightAligned(const char* text, int width) {
    // A null text counts as empty. "自動" takes 4 bytes in code page 932, so width 9 puts 5 blanks
    // before it; a text wider than the column is printed whole, because the negative difference is
    // raised to 0 before it becomes an unsigned length.
    const std::string value = text ? text : "";
    const int bytes = static_cast<int>(ToCp932(value).size());
    return std::string(static_cast<size_t>(std::max(width - bytes, 0)), ' ') + value;
}

int Cp932Length(const char* text) {
    return static_cast<int>(ToCp932(text ? text : "").size());
}

// Uncompressed bytes of an image: the packed depths count as 24 bits.
int64_t UncompressedBytes(int width, int height, int bits) {
    // The product is formed in double because it can pass the int range: 20000 x 20000 x 24 is 9.6
    // billion bits. Rows are not padded, and the total is rounded to the nearest byte: 10 x 3
    // pixels of 1 bit are 3.75 bytes and give 4.
    if (bits == 12 || bits == 16 || bits == 20) bits = 24;
    return static_cast<int64_t>(std::floor(bits * double(width) * double(height) * 0.125 + 0.5));
}

// Packed and true-colour depths share one full-colour code, on which the report later decides
// whether to print the kept bits. Grey and Unknown fall to the unknown code.
int32_t TypeCodeOf(PixelFormat format) {
    switch (format) {
        case PixelFormat::Mono: return kRasterTypeMono;
        case PixelFormat::Colors256: return kRasterType256;
        case PixelFormat::Colors16: return kRasterType16;
        case PixelFormat::Full24:
        case PixelFormat::Full32:
        case PixelFormat::Colors4096:
        case PixelFormat::Colors65536:
        case PixelFormat::ColorsMillion: return kRasterTypeFullColor;
        default: return kRasterTypeUnknown;
    }
}

void AppendLevelLines(std::string& text, const RASTER_BITMAP_INFO& info) {
    // A level without a value drops both lines. A keepLevel of 0 prints "automatic", no value
    // prints nothing more, and other values print "manual" with the codec level.
    if (info.level != kInfoNoValue) {
        AppendFormat(text, "モード\t\t：    %s\n", RightAligned(info.levelName, 9).c_str());
        if (info.keepLevel == 0) {
            AppendFormat(text, "ﾚﾍﾞﾙ設定\t\t：   %s\n", RightAligned("自動", 9).c_str());
        } else if (info.keepLevel != kInfoNoValue) {
            AppendFormat(text, "ﾚﾍﾞﾙ設定\t\t：%s（ﾚﾍﾞﾙ：%d）\n", RightAligned("ﾏﾆｭｱﾙ", 9).c_str(),
                         info.codecLevel);
        }
    }
}

// The compression line; false when the raster is uncompressed and its section ends there.
bool AppendCompressionLine(std::string& text, const RASTER_BITMAP_INFO& info) {
    if (info.compressionType != kInfoNoValue) {
        AppendFormat(text, "圧縮形式\t\t： %s", RightAligned(info.compressionName, 9).c_str());
    }
    if (info.compressionType == kCompressionNone) {
        text += "\n";
        return false;
    }
    // The bracket needs a codec level of 0 or more. An interval of 0 or more is printed in rows,
    // -1 as "none", and the unset -2 leaves the level alone in the bracket.
    if (info.compressionType != kInfoNoValue && info.codecLevel >= 0) {
        if (info.sepYInterval >= 0) {
            AppendFormat(text, " (ﾚﾍﾞﾙ：%d，SepY：%dﾗｲﾝ毎)", info.codecLevel, info.sepYInterval);
        } else if (info.sepYInterval == -1) {
            AppendFormat(text, " (ﾚﾍﾞﾙ：%d，SepY：無し)", info.codecLevel);
        } else {
            AppendFormat(text, " (ﾚﾍﾞﾙ：%d)", info.codecLevel);
        }
    }
    text += "\n";
    return true;
}

void AppendSizeLine(std::string& text, const RASTER_BITMAP_INFO& info, double ratio) {
    AppendFormat(text, "ｻｲｽﾞ（圧縮率）\t：%10s", GetSizeFormatText(info.codedBytes).c_str());
    AppendFormat(text, " (%.1f %%)\n", ratio * 100);
}

void AppendStorageLine(std::string& text, const RASTER_BITMAP_INFO& info) {
    // "ﾒﾓﾘ/ﾌｧｲﾙ" is exactly 8 bytes, so it fails this test and takes the second format, which has
    // two more blanks before the name; the shorter names take the first.
    const char* format = Cp932Length(info.storageName) < kLongStorageName ? "格納場所\t\t： %s\n"
                                                                          : "格納場所\t\t：   %s\n";
    AppendFormat(text, format, RightAligned(info.storageName, 10).c_str());
}

double Millimetres(int pixels, int resolution) {
    // A resolution of 0 gives -1 instead of a division by zero. Otherwise 600 pixels at 300 dots
    // per inch give 600 * 25.4 / 300 = 50.8 mm.
    if (std::fabs(double(resolution)) < 1e-20) return -1.0;
    return pixels * kMillimetresPerInch / resolution;
}

}  // namespace

// Zeroes the record, which is all that codecParameter4 gets, then marks most numbers with
// kInfoNoValue and points the names at empty literals, so that they can be printed before being
// filled. The coded size and ratios become -2, not -1, so a caller who wants them left alone must
// preset them after this call.
void InitRasterInfo(RASTER_BITMAP_INFO* info) {
    *info = {};
    info->present = 1;
    info->height = info->width = kInfoNoValue;
    info->resolutionX = info->resolutionY = kInfoNoValue;
    info->imageBytes = info->rasterBytes = kInfoNoValue;
    info->bits = kInfoNoValue;
    info->typeCode = kRasterTypeUnknown;
    info->shortTypeName = info->longTypeName = "";
    info->rowsIndependent = info->fastRowAccess = kInfoNoValue;
    info->level = kInfoNoValue;
    info->levelName = "";
    info->keepLevel = kInfoNoValue;
    // 0 is neither "no value" nor kCompressionNone, so a raster whose codec is not loaded still
    // gets a compression line, with a blank name.
    info->compressionType = 0;
    info->compressionName = "";
    info->codecLevel = kInfoNoValue;
    info->codecMode = kInfoNoValue;
    info->sepYInterval = kInfoNoValue;
    info->keptBits[0] = info->keptBits[1] = info->keptBits[2] = kInfoNoValue;
    info->processFlags = 1;
    info->codedBytes = kInfoNoValue;
    info->imageRatio = info->rasterRatio = kInfoNoValue;
    info->storageCode = kStorageNotSet;
    info->storageName = "";
    info->storageFileName = "";
    info->reductionFactor = kInfoNoValue;
}

void InitRasterInfoPair(RASTER_BITMAP_INFO pair[2]) {
    InitRasterInfo(&pair[0]);
    InitRasterInfo(&pair[1]);
}

// The names are literals and stay valid for the whole run; a code outside the enumeration gives an
// empty text, never null.
const char* GetStorageName(int storageCode) {
    switch (storageCode) {
        case kStorageMemory: return "ﾒﾓﾘ";
        case kStorageFile: return "ﾌｧｲﾙ";
        case kStorageNotSet: return "未設定";
        case kStorageMemoryAndFile: return "ﾒﾓﾘ/ﾌｧｲﾙ";
        default: return "";
    }
}

bool IsCodedSizeKept(const RASTER_BITMAP_INFO& info) {
    // All three must be -1 before the measuring is skipped. With only one preset the size is still
    // worked out, and SetCodedSize then spares just that field.
    return info.codedBytes == kInfoKeep && info.imageRatio == kInfoKeep &&
           info.rasterRatio == kInfoKeep;
}

void SetCodedSize(RASTER_BITMAP_INFO* info, int64_t coded, double imageRatio, double rasterRatio) {
    if (info->codedBytes != kInfoKeep) info->codedBytes = coded;
    if (info->imageRatio != kInfoKeep) info->imageRatio = imageRatio;
    if (info->rasterRatio != kInfoKeep) info->rasterRatio = rasterRatio;
}

namespace {

constexpr int kLevelFastDisplay = 129;
constexpr int kLevelIntermediate1 = 130;
constexpr int kLevelHighest = 134;

int CountedBits(int bits) {
    return bits == 32 ? 24 : bits;
}

double RatioOf(int64_t coded, int64_t bytes) {
    return bytes > 0 ? static_cast<double>(coded) / static_cast<double>(bytes) : 0.0;
}

// Levels 129 and 130 give 1, and 131 to 134 give 0, without asking the codec. Level 0 depends on
// whether the loaded codec needs the preceding row; without a codec, or at another level, the
// answer stays "no value".
int32_t FastRowAccess(const CCompressRasterColor& raster, int level) {
    if (level == kLevelFastDisplay || level == kLevelIntermediate1) return 1;
    if (level > kLevelIntermediate1 && level <= kLevelHighest) return 0;
    if (level == 0 && raster.HasCodec()) return raster.IsRowDependent() ? 0 : 1;
    return kInfoNoValue;
}

// The restart interval as the report gives it: -1 when only the first row restarts.
int32_t ReportedInterval(const CCompressRasterColor& raster) {
    return raster.restartInterval == 0 ? -1 : static_cast<int32_t>(raster.restartInterval);
}

}  // namespace

// Expects an initialised record, since several fields are written only in some branches. A failed
// load returns before the record is touched; a failure while measuring returns with the size, type
// and codec fields already filled.
bool FillRasterInfo(CCompressRasterColor& raster, RASTER_BITMAP_INFO* info, bool load,
                    CBitmapS* owner) {
    if (load && !raster.LoadDeferredData(owner)) return false;
    // A reduction factor of 0 counts as 1, which keeps the divisions below defined. They drop the
    // remainder: 400 dots per inch reduced by 3 are given as 133.
    const int reduction = std::max<int>(raster.reductionX, 1);
    info->present = 1;
    info->height = raster.height;
    info->width = raster.width;
    info->resolutionX = raster.resolutionX / reduction;
    info->resolutionY = raster.resolutionY / reduction;
    // Without a full set of original measures the raster's own size serves for the image too, and
    // both ratios come out equal.
    const bool hasImageSize = raster.originalWidth > 0 && raster.originalHeight > 0 &&
                              raster.originalBitsPerPixel != 0xFFFF;
    info->imageBytes = hasImageSize ? UncompressedBytes(raster.originalWidth, raster.originalHeight,
                                                        CountedBits(raster.originalBitsPerPixel))
                                    : UncompressedBytes(raster.width, raster.height,
                                                        CountedBits(raster.bitsPerPixel));
    info->rasterBytes =
        UncompressedBytes(raster.width, raster.height, CountedBits(raster.bitsPerPixel));
    info->bits = CountedBits(raster.bitsPerPixel);
    info->typeCode = raster.GetRasterTypeCode();
    info->shortTypeName = info->longTypeName = raster.GetColorTypeName();
    const int level = raster.settings.level;
    info->level = level;
    info->levelName = GetCompressionLevelName(level);
    // In other cases keepLevel stays at "no value", so the report leaves out the line on automatic
    // or manual setting.
    if (raster.colorType == RasterColorType::FullColor && level != 0) {
        info->keepLevel = raster.settings.KeepsCubeLevel() ? 1 : 0;
    }
    info->fastRowAccess = FastRowAccess(raster, level);
    // The codec is asked for its details only when it exists and nothing is still deferred.
    // Otherwise the level and interval come from the raster's own settings and the size from its
    // stored codedSize, while the compression type and name keep their initial values.
    const bool loaded = raster.HasCodec() && !raster.HasDeferredData();
    if (loaded) {
        const bool dependent = raster.IsRowDependent();
        info->rowsIndependent = dependent ? 0 : 1;
        info->compressionType = raster.GetCodecType();
        info->compressionName = raster.GetCodecName();
        info->codecLevel = raster.GetCodecParam1();
        info->codecParameter4 = raster.GetCodecParam4();
        info->codecMode = raster.GetCodecMode();
        // A codec with independent rows leaves the interval unset, and the report then prints the
        // level alone.
        if (dependent) info->sepYInterval = ReportedInterval(raster);
    } else {
        info->codecLevel = raster.settings.cubeLevel;
        info->sepYInterval = ReportedInterval(raster);
    }
    info->keptBits[0] = info->keptBits[1] = info->keptBits[2] = raster.sampleBits;
    info->processFlags = static_cast<int32_t>(raster.statusFlags);
    if (!IsCodedSizeKept(*info)) {
        const int64_t coded = loaded ? static_cast<int64_t>(raster.GetTotalCodedSize())
                                     : static_cast<int64_t>(raster.codedSize);
        // Checked before the size is stored, so that a size from a failed measurement never
        // reaches the record.
        if (IsErrorPending()) return false;
        // The two ratios differ for a reduced raster: 75,000 coded bytes for 500 x 500 pixels of a
        // 1000 x 1000 image at 24 bits are 0.025 of the image's 3,000,000 bytes but 0.1 of the
        // raster's 750,000.
        SetCodedSize(info, coded, RatioOf(coded, info->imageBytes),
                     RatioOf(coded, info->rasterBytes));
    }
    info->storageCode = raster.GetStorageKindCode();
    info->storageName = GetStorageName(info->storageCode);
    // Borrowed from the raster, so the pointer must not be used after the raster is destroyed or
    // its file name changes.
    info->storageFileName = raster.rasterFileName.c_str();
    info->reductionFactor = raster.reductionX;
    return true;
}

// For an uncompressed bitmap `load` has no effect, and the level and codec fields are not written,
// so the pair must have come through InitRasterInfoPair.
bool CBitmapS::GetInfo(RASTER_BITMAP_INFO pair[2], bool load) {
    if (IsCompressed()) return GetCompressedInfo(pair, load);
    RASTER_BITMAP_INFO& info = pair[0];
    const int bits = GetBitsPerPixel();
    info.present = 1;
    info.height = GetHeight();
    info.width = GetWidth();
    info.resolutionX = GetResolutionX();
    info.resolutionY = GetResolutionY();
    info.imageBytes = info.rasterBytes = UncompressedBytes(info.width, info.height, bits);
    info.bits = bits;
    info.typeCode = TypeCodeOf(m_pixelFormat);
    info.shortTypeName = GetColorFormatName(true);
    info.longTypeName = GetColorFormatName(false);
    info.rowsIndependent = info.fastRowAccess = 1;
    info.compressionType = kCompressionNone;
    info.compressionName = "非圧縮";
    GetChannelBits(&info.keptBits[0], &info.keptBits[1], &info.keptBits[2]);
    if (!IsCodedSizeKept(info)) {
        // Here the packed depths count at their real width, unlike in imageBytes, and the ratio is
        // taken against 24 bits. At 16 bits, 100 x 100 pixels are 20,000 of 30,000 bytes, or
        // 0.667; 32 bits give 1.333.
        const int64_t real = static_cast<int64_t>(
            std::floor(bits * double(info.width) * double(info.height) * 0.125 + 0.5));
        const int64_t full = UncompressedBytes(info.width, info.height, 24);
        const double ratio = full > 0 ? double(real) / double(full) : 0.0;
        SetCodedSize(&info, real, ratio, ratio);
    }
    info.storageCode = kStorageMemory;
    info.storageName = GetStorageName(kStorageMemory);
    info.reductionFactor = 1;
    pair[1].present = 0;
    return true;
}

// Describes the original raster before the extended one; if the original fails, the second record
// is not touched.
bool CBitmapS::GetCompressedInfo(RASTER_BITMAP_INFO pair[2], bool load) {
    RASTER_BITMAP_INFO& original = pair[0];
    if (m_originalRaster) {
        if (!FillRasterInfo(*m_originalRaster, &original, load, this)) return false;
    } else {
        // Only the extended raster was loaded: the image is still described from the bitmap.
        original.present = 0;
        original.height = GetHeight();
        original.width = GetWidth();
        original.resolutionX = GetResolutionX();
        original.resolutionY = GetResolutionY();
        const int bits = GetBitsPerPixel();
        original.imageBytes = original.rasterBytes =
            UncompressedBytes(original.width, original.height, CountedBits(bits));
        original.bits = CountedBits(bits);
        // A 32-bit image is described as the 24 bits that its rasters keep.
        const PixelFormat format =
            m_pixelFormat == PixelFormat::Full32 ? PixelFormat::Full24 : m_pixelFormat;
        original.typeCode = TypeCodeOf(format);
        // The qualified name is needed because the class has a member of the same name, which
        // hides the free function here.
        original.shortTypeName = qmtrace::GetColorFormatName(true, format);
        original.longTypeName = qmtrace::GetColorFormatName(false, format);
    }
    if (!m_extendedRaster) {
        pair[1].present = 0;
        return true;
    }
    return FillRasterInfo(*m_extendedRaster, &pair[1], load, this);
}

// Width, height, resolution and type come from the first record even when its raster is not
// loaded, because GetCompressedInfo fills them from the bitmap. The returned pointer holds only
// until the next call, so a caller who keeps the report must copy it.
const char* GetRasterInfoText(const RASTER_BITMAP_INFO pair[2]) {
    static std::string s_text;
    s_text.clear();
    std::string& text = s_text;
    const RASTER_BITMAP_INFO& original = pair[0];
    const RASTER_BITMAP_INFO& extended = pair[1];
    AppendFormat(text, "幅\t（ﾋﾟｸｾﾙ）\t：%10d ﾋﾟｸｾﾙ\n", original.width);
    AppendFormat(text, "高さ\t（ﾋﾟｸｾﾙ）\t：%10d ﾋﾟｸｾﾙ\n", original.height);
    AppendFormat(text, "解像度\t（DPI）\t：%10d\n", original.resolutionX);
    AppendFormat(text, "ﾀｲﾌﾟ\t\t： %s\n", RightAligned(original.longTypeName, 10).c_str());
    AppendFormat(text, "非圧縮時のｻｲｽﾞ\t： %10s\n", GetSizeFormatText(original.imageBytes).c_str());
    // One-bit images get a short section of compression, size and storage, without levels or an
    // extended raster.
    if (original.bits == 1) {
        text += "\n";
        AppendFormat(text, "圧縮形式\t\t：   %s\n",
                     RightAligned(original.compressionName, 9).c_str());
        AppendSizeLine(text, original, original.imageRatio);
        AppendFormat(text, "格納場所\t\t： %s\n", RightAligned(original.storageName, 10).c_str());
    } else {
        text += "\n";
        if (!original.present) {
            text += "【ｵﾘｼﾞﾅﾙ ﾗｽﾀｰ】\t： 読み込まれていません。\n";
        } else {
            text += "【ｵﾘｼﾞﾅﾙ ﾗｽﾀｰ】\n";
            AppendLevelLines(text, original);
            // For an uncompressed bitmap the section ends at the compression line, so the size and
            // storage set by GetInfo are not printed.
            if (AppendCompressionLine(text, original)) {
                if (original.typeCode == kRasterTypeFullColor) {
                    text += "誤差拡散\t\t：        ";
                    text += (original.processFlags & 2) ? "あり\n" : "なし\n";
                    // One value can speak for all three channels, since FillRasterInfo gives them
                    // the same number and uncompressed bitmaps do not get this far.
                    AppendFormat(text, "有効ﾋﾞｯﾄ数\t：%9d ﾋﾞｯﾄ\n", original.keptBits[0]);
                }
                AppendSizeLine(text, original, original.imageRatio);
                AppendStorageLine(text, original);
            }
        }
        text += "\n";
        if (!extended.present) {
            text += "【拡張ﾗｽﾀｰ】\t：    未使用\n";
        } else {
            text += "【拡張ﾗｽﾀｰ】\t：        使用\n";
            AppendLevelLines(text, extended);
            if (AppendCompressionLine(text, extended)) {
                if (extended.typeCode == kRasterTypeFullColor) {
                    AppendFormat(text, "有効ﾋﾞｯﾄ数\t：%9d ﾋﾞｯﾄ\n", extended.keptBits[0]);
                }
                // The extended raster is measured against its own, possibly reduced, pixels,
                // whereas the original above uses the ratio to the whole image.
                AppendSizeLine(text, extended, extended.rasterRatio);
                AppendFormat(text, "縮小倍率\t\t：        1/%d\n", extended.reductionFactor);
                AppendStorageLine(text, extended);
            }
        }
    }
    text += "\n";
    // The printed size follows from the first record's pixels and resolution; a resolution of 0
    // shows as -1.00 mm.
    AppendFormat(text, "幅\t（mm）\t：%10.2f mm\n",
                 Millimetres(original.width, original.resolutionX));
    AppendFormat(text, "高さ\t（mm）\t：%10.2f mm\n",
                 Millimetres(original.height, original.resolutionY));
    return text.c_str();
}

}  // namespace qmtrace
