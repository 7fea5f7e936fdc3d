// One call of the library runs at a time. A host callback that calls into the library while a
// call runs (a progress callback that starts another conversion, a cancel callback that frees the
// result) would pull the state from under the running call, so such a call is refused with its
// own error and the running call goes on as if it had not been made. The callbacks' reports go to
// a record of their own (CallHost), so a refusal's message does not reach the running call. A
// call from another thread meanwhile is refused as well; its reports go to a record of its own
// thread, which is what qm_GetErrorString answers on that thread until its next call gets in.
#pragma once

#include <atomic>
#include <type_traits>

#include "foundation/ErrorRecord.h"

namespace qmtrace {

inline constexpr char kTextAnotherCallRunning[] =
    "ライブラリの別の処理の実行中には、この関数を呼び出すことはできません。";

namespace detail {
// Whether the calling thread runs the call that holds the library; its calls meanwhile come from
// the running call's callbacks.
inline constinit thread_local bool t_runsTheCall = false;
// The record of the calls a thread makes while another thread's call runs, and whether the
// thread's last answer stands in it.
inline thread_local CErrorRecord t_ownThreadRecord;
inline constinit thread_local bool t_answeredOnOwnThread = false;
}  // namespace detail

// Held by an export for the length of its work; only the outermost export of the process gets in.
// The flag is atomic so that a call from another thread is refused as well, not raced.
class CRunningCall {
public:
    CRunningCall() noexcept : m_entered(!s_running.exchange(true)) {
        if (!m_entered) return;
        detail::t_runsTheCall = true;
        detail::t_answeredOnOwnThread = false;
    }
    CRunningCall(const CRunningCall&) = delete;
    CRunningCall& operator=(const CRunningCall&) = delete;
    ~CRunningCall() {
        if (!m_entered) return;
        detail::t_runsTheCall = false;
        s_running.store(false);
    }
    bool Entered() const { return m_entered; }
    // Whether the call that holds the library runs on another thread.
    bool HeldByAnotherThread() const { return !m_entered && !detail::t_runsTheCall; }

private:
    static inline std::atomic<bool> s_running = false;
    bool m_entered;
};

// For a call made while another thread's call runs: what it reports goes to the calling thread's
// own record, and qm_GetErrorString on that thread answers from it.
class COwnThreadAnswer {
public:
    COwnThreadAnswer() { detail::t_answeredOnOwnThread = true; }

private:
    CErrorRedirect m_redirect{detail::t_ownThreadRecord};
};

// The record that qm_GetErrorString reads on this thread, when its last answer stands there.
inline const CErrorRecord* OwnThreadAnswer() {
    return detail::t_answeredOnOwnThread ? &detail::t_ownThreadRecord : nullptr;
}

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

// The raster engine's answer to a refused call: 0 and the message, reported to the refused
// caller: a callback's own record, or the record of the thread that called.
inline int RefuseEngineCall(const CRunningCall& call) {
    if (!call.HeldByAnotherThread()) return ReportError(kTextAnotherCallRunning);
    const COwnThreadAnswer answer;
    ResetError();
    return ReportError(kTextAnotherCallRunning);
}

}  // namespace qmtrace
