// How every operation reports failure: it records a message in the process-wide error record and
// returns false. A new report replaces the one before; the first failure of a chain survives
// because allocators and many operations give up silently while an error is pending.
#pragma once

#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/ErrorTexts.h"
#include "platform/Types.h"

namespace qmtrace {

class CWnd;

inline constexpr int kNoErrorCode = -1;

// What a report may say beside its message.
struct ErrorDetails {
    bool cancel = false;    // the user cancelled
    bool overwrite = true;  // replace a failure that is already recorded
    int code = kNoErrorCode;
    std::span<const POINT> points;  // the places in the image that the failure concerns
};

// The record of one failure. Recording never throws, and the recording members return false so
// that a failing operation can return their result.
class CErrorRecord {
public:
    bool SetError(std::string_view message, const ErrorDetails& details = {}) noexcept;
    bool SetFromException(const std::exception& exception, bool overwrite = true) noexcept;
    bool SetWithPoints(std::string_view message, int code, std::span<const POINT> points) noexcept;
    bool SetErrorCode(int code) noexcept;

    // Forgets the failure. The message stays readable.
    void Reset() noexcept;
    void Copy(const CErrorRecord& source) noexcept;

    bool IsSet() const { return m_set; }
    bool IsCancel() const { return m_cancel; }
    // Whether the failure is a failed allocation, by either of the texts that report one.
    bool IsOutOfMemory() const;
    int GetCode() const { return m_code; }
    const std::string& GetMessage() const { return m_message; }
    std::span<const POINT> GetPoints() const { return m_points; }

    // Shows a recorded failure in a message box; a cancellation only with `asCancel`.
    void Show(bool asCancel, bool reset) noexcept;
    void ShowInWindow(bool asCancel, bool reset, CWnd* owner) noexcept;

private:
    void Store(std::string_view message, std::span<const POINT> points) noexcept;
    std::string ComposeText() const;

    bool m_set = false;
    bool m_cancel = false;
    int m_code = 0;
    std::string m_message;
    std::vector<POINT> m_points;
};

// Constructed before, and destroyed after, the library's other static objects.
extern CErrorRecord g_ErrorRecord;

namespace detail {
inline constinit thread_local CErrorRecord* t_errorRedirect = nullptr;
}

// The record that the calling thread reports into: `g_ErrorRecord`, except on a task's thread.
inline CErrorRecord& CurrentError() {
    return detail::t_errorRedirect ? *detail::t_errorRedirect : g_ErrorRecord;
}

inline bool IsErrorPending() {
    return CurrentError().IsSet();
}

inline bool IsErrorCancel() {
    return CurrentError().IsCancel();
}

inline void ResetError() {
    CurrentError().Reset();
}

// A cancel or a failed allocation: no stage may clear it to take a fallback, for the work after
// it would be cut short without a word.
inline bool IsErrorUnrecoverable() {
    return IsErrorCancel() || CurrentError().IsOutOfMemory();
}

// Clears a failure that the caller answers with a fallback. False, with the failure kept, when
// it is one that no fallback may hide.
inline bool ClearRecoverableError() {
    if (IsErrorUnrecoverable()) return false;
    ResetError();
    return true;
}

// Each of these returns false.
bool ReportError(std::string_view message, const ErrorDetails& details = {}) noexcept;
[[gnu::format(printf, 1, 2)]] bool ReportErrorFormat(const char* format, ...) noexcept;
bool ReportErrorWithPoints(std::string_view message, int code,
                           std::span<const POINT> points) noexcept;
bool ReportException(const std::exception& exception, bool overwrite = true) noexcept;
bool ReportCancel() noexcept;

// Runs `work`. An exception becomes a recorded error and an empty result: false, 0 or null.
template <class Work>
auto Guarded(Work&& work) noexcept -> std::invoke_result_t<Work> {
    try {
        return work();
    } catch (const std::exception& exception) {
        ReportException(exception);
    } catch (...) {
        ReportException(std::exception());
    }
    return std::invoke_result_t<Work>();
}

// Lets clean-up code run as if no failure were pending. At the end of the scope the record is as
// it was before, whatever was reported meanwhile.
class CErrorStateGuard {
public:
    CErrorStateGuard() noexcept;
    CErrorStateGuard(const CErrorStateGuard&) = delete;
    CErrorStateGuard& operator=(const CErrorStateGuard&) = delete;
    ~CErrorStateGuard();

private:
    CErrorRecord m_saved;
};

// Sends the calling thread's reports to a record of its own for a scope, so that the tasks of
// `CMultiTask` do not race on the global one.
class CErrorRedirect {
public:
    explicit CErrorRedirect(CErrorRecord& record) { detail::t_errorRedirect = &record; }
    CErrorRedirect(const CErrorRedirect&) = delete;
    CErrorRedirect& operator=(const CErrorRedirect&) = delete;
    ~CErrorRedirect() { detail::t_errorRedirect = m_previous; }

private:
    CErrorRecord* m_previous = detail::t_errorRedirect;
};

// Runs a callback of the host. What the host's own calls into the library report meanwhile goes
// to a record of the callback's own, so the operation that called it keeps its record as it was.
template <class Callback, class... Args>
auto CallHost(Callback callback, Args... args) {
    CErrorRecord own;
    const CErrorRedirect redirect(own);
    return callback(args...);
}

}  // namespace qmtrace
