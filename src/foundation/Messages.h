// Notices that go to the user at once, outside the error record, and the pieces of reports.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qmtrace {

void ShowMessage(std::string_view text) noexcept;
[[gnu::format(printf, 1, 2)]] void ShowFormattedMessage(const char* format, ...) noexcept;

[[gnu::format(printf, 2, 3)]] void AppendFormat(std::string& text, const char* format, ...);

// A byte count for people to read: "9999", "10.0 K", "1.00 M", "12.3 M".
std::string GetSizeFormatText(int64_t bytes);

// The raster engine's status word. Nothing changes it, but saved codec blocks hold it.
constexpr int32_t GetRasterEngineErrorCode() {
    return 0;
}

void ShowRasterEngineErrorCode();

// Shows the status word, records the error and returns false.
bool ReportUnexpectedRasterEngineError();

// The unload-time check that the raster layer's document opens and closes balance. Nothing in
// the library opens one, so the two counts stay 0 and the check stays silent.
void CheckPdfOpenCloseCount() noexcept;

}  // namespace qmtrace
