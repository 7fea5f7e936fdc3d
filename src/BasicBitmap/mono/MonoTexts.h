// Messages of the compressed monochrome raster that several of its files report.
#pragma once

#include "BasicBitmap/bitmap/BitmapFill.h"  // the texts that bitmaps and rasters share

namespace qmtrace {

inline constexpr char kTextColorNotSupported[] =
    "このコマンドは、カラーイメージには、対応していません。";
inline constexpr char kTextDataExists[] = "圧縮データが、既に存在しています。";
inline constexpr char kTextNotOpenForEdit[] =
    "programming error ：圧縮イメージが、編集用にオープンされていません。";
inline constexpr char kTextNoWorkFileName[] =
    "Programming error : 圧縮イメージ用のテンポラリパスが設定されていません。または、ファイル名が"
    "正しくありません。";
inline constexpr char kTextRowsOutOfRange[] = "縦方向の指定で、範囲外が指定されました。";
inline constexpr char kTextRasterRectOutside[] = "指定した範囲が、ラスターの範囲外です。";
inline constexpr char kTextBitmapRectOutside[] = "指定した範囲が、ビットマップの範囲外です。";
inline constexpr char kTextWriteOutside[] =
    "ラスターデータの範囲外の領域に、書き込もうとしました。";
inline constexpr char kTextCannotReadFile[] = "ファイル( %s )から、データを読めません";

}  // namespace qmtrace
