// Messages that several files report. Texts that differ only slightly are different messages:
// hosts match on them.
#pragma once

namespace qmtrace {

inline constexpr char kTextMemoryException[] = "ﾒﾓﾘが不足しています。";
inline constexpr char kTextOutOfMemory[] = "メモリが、足りません。";
inline constexpr char kTextCancelled[] = "キャンセルされました。";

}  // namespace qmtrace
