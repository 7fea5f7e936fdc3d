// The messages that several files of the bitmap share.
#pragma once

namespace qmtrace {

inline constexpr char kTextCannotChangeDepth[] =
    "この形式のビットマップは、１ピクセル当たりのビット数を、変更できません。";
inline constexpr char kTextNoOriginalRaster[] = "オリジナルラスターが、ありません。";
inline constexpr char kTextUnsupportedFileFormat[] = "対応していないファイル形式です。";

}  // namespace qmtrace
