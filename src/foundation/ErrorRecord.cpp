/*
 * Keeps the latest failure as a record of message, code, points and cancel flag, and shows it to
 * the user on request. The Report functions pass failures to the record that CurrentError() yields
 * and return false, so a failing function can report and return in one statement. An error already
 * set stays unless the new one asks to overwrite it. CErrorStateGuard puts the record aside for a
 * scope, so clean-up can't disturb it.
 */
#include "foundation/ErrorRecord.h"

#include <algorithm>
#include <new>
#include <stdexcept>
#include <utility>

#include "platform/Exception.h"
#include "platform/MessageBox.h"
#include "platform/Text.h"
#include "platform/Window.h"

namespace qmtrace {
namespace {

// Limits the displayed text only; the record itself keeps all the points.
constexpr size_t kMostPointsShown = 20;

const char* TextOf(const std::exception& exception) {
    // A container asked for more than can be addressed is out of memory too.
    if (dynamic_cast<const std::bad_alloc*>(&exception) ||
        dynamic_cast<const std::length_error*>(&exception)) {
        // IsOutOfMemory recognises this state by comparing the text, so the same constant has to
        // be used in both places.
        return kTextMemoryException;
    }
    const bool hasText = dynamic_cast<const CException*>(&exception) && *exception.what();
    return hasText ? exception.what() : "Error";
}

}  // namespace

// The low priority number has it constructed ahead of ordinary global objects, whose constructors
// may then already use it.
[[gnu::init_priority(101)]] CErrorRecord g_ErrorRecord;

bool CErrorRecord::SetError(std::string_view message, const ErrorDetails& details) noexcept {
    if (m_set && !details.overwrite) return false;
    m_set = true;
    m_cancel = details.cancel;
    m_code = details.code;
    Store(message, details.points);
    return false;
}

bool CErrorRecord::SetFromException(const std::exception& exception, bool overwrite) noexcept {
    return SetError(TextOf(exception), {.overwrite = overwrite});
}

bool CErrorRecord::SetWithPoints(std::string_view message, int code,
                                 std::span<const POINT> points) noexcept {
    return SetError(message, {.code = code, .points = points});
}

bool CErrorRecord::SetErrorCode(int code) noexcept {
    // Changes the code alone: `m_set` stays, so this doesn't turn an empty record into an error.
    m_code = code;
    return false;
}

bool CErrorRecord::IsOutOfMemory() const {
    return m_set && (m_message == kTextOutOfMemory || m_message == kTextMemoryException);
}

void CErrorRecord::Reset() noexcept {
    // The message text is left behind, so `m_set` must be tested before the message is used.
    m_set = false;
    m_cancel = false;
    m_code = 0;
    // Assigning a new vector gives the memory back, which clear() would not.
    m_points = std::vector<POINT>();
}

void CErrorRecord::Copy(const CErrorRecord& source) noexcept {
    m_set = source.m_set;
    m_cancel = source.m_cancel;
    m_code = source.m_code;
    Store(source.m_message, source.m_points);
}

void CErrorRecord::Store(std::string_view message, std::span<const POINT> points) noexcept {
    try {
        // Either allocation may fail. `m_set` is already in place by then, so the error survives
        // with a shorter text and no points.
        m_message = message;
        m_points = std::vector<POINT>(points.begin(), points.end());
    } catch (const std::bad_alloc&) {
        // Short enough for the room that a string always has.
        m_message = "Error";
        m_points.clear();
    }
}

std::string CErrorRecord::ComposeText() const {
    std::string text = m_message;
    if (m_code > 0) text += Format("\n\n(error code : %d)", m_code);
    if (!m_points.empty()) text += "\n\n";
    for (size_t i = 0; i < std::min(m_points.size(), kMostPointsShown); ++i) {
        text += Format("%zu : x = %d, y = %d\n", i + 1, m_points[i].x, m_points[i].y);
    }
    return text;
}

void CErrorRecord::Show(bool asCancel, bool reset) noexcept {
    ShowInWindow(asCancel, reset, AfxGetMainWnd());
}

void CErrorRecord::ShowInWindow(bool asCancel, bool reset, CWnd* owner) noexcept {
    if (!m_set) return;
    const auto show = [&](std::string_view text) {
        if (!owner) return AfxMessageBox(text);
        ShowMessageBox({.text = text, .caption = asCancel ? " ｷｬﾝｾﾙ" : " ｴﾗｰ", .warning = true});
    };
    // A cancellation is shown only when the caller asks with `asCancel`; other errors are shown
    // either way.
    if (asCancel || !m_cancel) {
        try {
            show(ComposeText());
        } catch (const std::bad_alloc&) {
            // Composing needs memory, so when it runs out the stored message is shown without code
            // or points.
            show(m_message);
        }
    }
    // Also runs when nothing was shown, so a silent cancellation is cleared too.
    if (reset) Reset();
}

bool ReportError(std::string_view message, const ErrorDetails& details) noexcept {
    return CurrentError().SetError(message, details);
}

bool ReportErrorFormat(const char* format, ...) noexcept {
    va_list arguments;
    va_start(arguments, format);
    // Formatting may itself run out of memory; Guarded keeps that from leaving this noexcept
    // function, and va_end still runs.
    Guarded([&] { return ReportError(FormatV(format, arguments)); });
    va_end(arguments);
    return false;
}

bool ReportErrorWithPoints(std::string_view message, int code,
                           std::span<const POINT> points) noexcept {
    return CurrentError().SetWithPoints(message, code, points);
}

bool ReportException(const std::exception& exception, bool overwrite) noexcept {
    return CurrentError().SetFromException(exception, overwrite);
}

bool ReportCancel() noexcept {
    return ReportError(kTextCancelled, {.cancel = true});
}

// Moved, not copied: clean-up after exhausted memory must not need any.
CErrorStateGuard::CErrorStateGuard() noexcept : m_saved(std::exchange(CurrentError(), {})) {}

// Whatever was recorded during the guard's life is discarded here in favour of the saved state.
CErrorStateGuard::~CErrorStateGuard() {
    CurrentError() = std::move(m_saved);
}

}  // namespace qmtrace
