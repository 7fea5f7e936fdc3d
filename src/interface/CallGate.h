// One call of the library runs at a time. A host callback that calls into the library while a
// call runs (a progress callback that starts another conversion, a cancel callback that frees the
// result) would pull the state from under the running call, so such a call is refused with its
// own error and the running call goes on as if it had not been made. The callbacks' reports go to
// a record of their own (CallHost), so a refusal's message does not reach the running call.
#pragma once

#include <atomic>
#include <type_traits>

#include "foundation/ErrorRecord.h"

namespace qmtrace {

inline constexpr char kTextAnotherCallRunning[] =
    "ライブラリの別の処理の実行中には、この関数を呼び出すことはできません。";

// Held by an export for the length of its work; only the outermost export of the process gets in.
// The flag is atomic so that a call from another thread is refused as well, not raced.
class CRunningCall {
public:
    CRunningCall() noexcept : m_entered(!s_running.exchange(true)) {}
    CRunningCall(const CRunningCall&) = delete;
    CRunningCall& operator=(const CRunningCall&) = delete;
    ~CRunningCall() {
        if (m_entered) s_running.store(false);
    }
    bool Entered() const { return m_entered; }

private:
    static inline std::atomic<bool> s_running = false;
    bool m_entered;
};

// Runs `work` when no other call is running; otherwise answers `refused` (nothing for a call
// without a result).
template <class Work, class Result = std::invoke_result_t<Work>>
Result WhenIdle(Work work, Result refused = Result()) {
    const CRunningCall call;
    if (!call.Entered()) return refused;
    return work();
}

template <class Work>
void WhenIdleVoid(Work work) {
    const CRunningCall call;
    if (call.Entered()) work();
}

// The raster engine's answer to a refused call: 0 and the message.
inline int RefuseEngineCall() {
    return ReportError(kTextAnotherCallRunning);
}

}  // namespace qmtrace
