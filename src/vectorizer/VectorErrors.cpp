/*
 * Looks up the message for a vectoriser result code in a table of English and Japanese texts and
 * returns it in the language that the options select.
 */
#include "vectorizer/VectorErrors.h"

#include <string_view>

#include "platform/Text.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {

namespace {

struct ErrorText {
    std::string_view english;
    std::string_view japanese;
};

// Indexed by the code; the last entry is the text of every code outside 0-20. Codes 15 and 16
// are reserved and share that text.
constexpr ErrorText kErrorTexts[] = {
    {"No error", "ベクトル変換　正常終了です"},
    {"Vectorize error (out of memory)", "ベクトル変換エラー（メモリが足りません）"},
    {"Vectorize error (EMS error)", "ベクトル変換エラー（ＥＭＳエラーです）"},
    {"Vectorize error (file input error)", "ベクトル変換エラー（ファイル読み込みエラーです）"},
    {"Vectorize error (many data)", "ベクトル変換エラー（データが多すぎます）"},
    {"Vectorize error (exists long line)", "ベクトル変換エラー（長い線があります）"},
    {"Vectorize error (file read error)", "ベクトル変換エラー（ファイル読み込みエラーです）"},
    {"Vectorize error (file open error)", "ベクトル変換エラー（ファイルが開けません）"},
    {"Vectorize error (file close error)", "ベクトル変換エラー（ファイルがクローズできません）"},
    {"Vectorize error (time out)", "ベクトル変換エラー（タイムアウトエラーです）"},
    {"Vectorize error (illegal DPI value)", "ベクトル変換エラー（指定したＤＰＩ値ではできません）"},
    {"Vectorize error (no vector data)", "ベクトル変換エラー（ベクタデータが存在しません）"},
    {"Vectorize error (complex pattern)", "ベクトル変換エラー（複雑なパターンがあります）"},
    {"Cancel Vectorize", "キャンセルされました"},
    {"Vectorize error (exists wide line)", "ベクトル変換エラー（太い線があります）"},
    {"Vectorize error", "ベクトル変換エラー"},
    {"Vectorize error", "ベクトル変換エラー"},
    {"Vectorize error (work file name is not set)",
     "ベクトル変換エラー（ワークファイル名が、指定されていません。）"},
    {"Vectorize error (no snap point)", "指定された点の近くに、ラスター図形の頂点が、ありません。"},
    {"Vectorize error (oversize)", "ベクトル変換エラー（イメージのサイズが、大きすぎます）"},
    {"Vectorize error (not initialize parameters",
     "ベクトル変換エラー（パラメータが、初期化されていません）"},
    {"Vectorize error", "ベクトル変換エラー"},
};
// Index 21 of 22 entries. The general text has to stay last, so the text of a new code goes in
// front of it.
constexpr int kGeneralText = std::size(kErrorTexts) - 1;

}  // namespace

const char* GetVectorErrorText(int code) {
    // Code 19 picks its own entry, while -1, 21 and 500 all land on the general one, so the index
    // stays inside the table.
    const ErrorText& text = kErrorTexts[code >= 0 && code < kGeneralText ? code : kGeneralText];
    // A language value other than 1, such as 2, falls through to English.
    if (g_VectOptions.language == 1) return LastingCp932(text.japanese);
    // Usable as a C string because the view covers a whole literal, whose terminating zero follows
    // its last character.
    return text.english.data();
}

}  // namespace qmtrace
