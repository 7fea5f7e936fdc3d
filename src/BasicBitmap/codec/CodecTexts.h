// The messages of the codecs.
#pragma once

namespace qmtrace {

// Damaged coded data: data that ends early is short, any other damage is a bad format.
inline constexpr char kTextBadFormat[] = "対応していない形式です。";
inline constexpr char kTextDataShort[] = "データが、足りません。";
inline constexpr char kTextWrongMode[] = "モードが違います。";
inline constexpr char kTextBadVersion[] = "対応していないバージョンのファイル形式です。";
inline constexpr char kTextCannotExpand[] = "この圧縮形式では、展開できません。";
inline constexpr char kTextBadBitmapFormat[] = "対応していないビットマップの形式です。";
inline constexpr char kTextUnsupportedType[] = "対応していないタイプです。";

}  // namespace qmtrace
