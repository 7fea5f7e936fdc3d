// Messages that several parts of the raster engine report.
#pragma once

namespace qmtrace {

inline constexpr char kTextNullArgument[] = "引数に、NULL が、指定されています。";
inline constexpr char kTextParaVersion[] = "自動トレースのパラメータのバージョンが、違います。";
inline constexpr char kTextNoLineNearPoint[] = "指定された点のそばに、線分がありません。";
inline constexpr char kTextNoLineNearby[] = "近くに、線分がありません。";
inline constexpr char kTextResultNotHeld[] =
    "解放しようとした結果は、このライブラリが渡したものではないか、既に解放されています。";

}  // namespace qmtrace
