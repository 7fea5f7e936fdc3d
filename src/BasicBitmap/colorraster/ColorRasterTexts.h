// The messages of the compressed colour rasters.
#pragma once

namespace qmtrace {

// Damaged data: "BAD" for a file that breaks the format, "SHORT" for one that ends too early.
inline constexpr char kTextBadFormat[] = "対応していない形式です。";
inline constexpr char kTextShortData[] = "データが、足りません。";

inline constexpr char kTextVersionNotSupported[] = "対応していないバージョンのファイル形式です。";
inline constexpr char kTextUndefinedFormat[] = "定義されていない形式です。";
inline constexpr char kTextBitmapFormatNotSupported[] = "対応していないビットマップの形式です。";
inline constexpr char kTextNoBitmapSet[] = "ビットマップが、セットされていません。";
inline constexpr char kTextRasterFileNotOpen[] = "ラスターファイルが、オープンされていません。";
inline constexpr char kTextNoRasterFileName[] = "ラスターファイル名が、指定されていません。";
inline constexpr char kTextAttributesTooSmall[] =
    "圧縮ファイルが、正しくありません（属性データ領域が、小さすぎます）。";
inline constexpr char kTextRowDataMissing[] = "system error 87157844";
inline constexpr char kTextSeekInSection[] = "system error 78422545";

}  // namespace qmtrace
