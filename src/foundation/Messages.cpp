/*
 * Formats texts for the user and shows them in a message box, with ShowMessage as the one way to
 * the box. ReportUnexpectedRasterEngineError both shows a box and leaves an error record. The two
 * counters serve the balance check at the end.
 */
#include "foundation/Messages.h"

#include <new>

#include "foundation/ErrorRecord.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"

namespace qmtrace {

namespace {

// The raster layer's document open and close counts.
int g_nPdfOpenCount = 0;
int g_nPdfCloseCount = 0;

}  // namespace

void ShowMessage(std::string_view text) noexcept {
    AfxMessageBox(text);
}

void ShowFormattedMessage(const char* format, ...) noexcept {
    va_list arguments;
    va_start(arguments, format);
    // Formatting can run out of memory. Catching that here keeps the exception inside a noexcept
    // function, and a fixed text that needs no formatting is shown instead.
    try {
        ShowMessage(FormatV(format, arguments));
    } catch (const std::bad_alloc&) {
        ShowMessage(kTextMemoryException);
    }
    va_end(arguments);
}

void AppendFormat(std::string& text, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    text += FormatV(format, arguments);
    va_end(arguments);
}

std::string GetSizeFormatText(int64_t bytes) {
    const auto count = static_cast<double>(bytes);
    // The units are decimal, 1 K being 1000 bytes: 2,500,000 passes the first two limits and gives
    // "2.50 M".
    if (bytes < 10'000) return Format("%d", static_cast<int32_t>(bytes));
    if (bytes < 1'000'000) return Format("%.1f K", count * 0.001);
    if (bytes < 10'000'000) return Format("%.2f M", count * 1e-6);
    return Format("%.1f M", count * 1e-6);
}

void ShowRasterEngineErrorCode() {
    ShowFormattedMessage("エラー( %d ) が、起きました。", GetRasterEngineErrorCode());
}

bool ReportUnexpectedRasterEngineError() {
    ShowRasterEngineErrorCode();
    return ReportError("ラスタエンジンに、予期しないエラーが、発生しました。");
}

void CheckPdfOpenCloseCount() noexcept {
    if (g_nPdfOpenCount == g_nPdfCloseCount) return;
    ShowFormattedMessage(
        "【警告】\n\nCRaster::PDF_Open() と CRaster::PDF_Close() の回数が、一致しません。\n"
        "メモリ上に、データが、残っています。\n\nPDF_Open()  の回数：%d\nPDF_Close() の回数：%d",
        g_nPdfOpenCount, g_nPdfCloseCount);
}

}  // namespace qmtrace
