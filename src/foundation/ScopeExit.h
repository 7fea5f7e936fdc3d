// Clean-up that runs on every way out of a scope.
#pragma once

#include <utility>

namespace qmtrace {

template <class Action>
class [[nodiscard]] ScopeExit {
public:
    explicit ScopeExit(Action action) : m_action(std::move(action)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() {
        if (m_armed) m_action();
    }

    // For clean-up that only a failure needs.
    void Dismiss() { m_armed = false; }

private:
    Action m_action;
    bool m_armed = true;
};

}  // namespace qmtrace
