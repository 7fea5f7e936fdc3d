// A millisecond clock for the timers that moves only when a test moves it.
#pragma once

#include <cstdint>

#include "foundation/task/IntervalTimer.h"

namespace qmtrace {

// While it lives, the timers read this clock; it starts at 0 and counts how often it is read.
class FakeClock {
public:
    FakeClock() : m_previous(SetTickCountFunction(Read)) { s_now = 0, s_step = 0, s_reads = 0; }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    ~FakeClock() { SetTickCountFunction(m_previous); }

    void Set(uint32_t now) { s_now = now; }
    void Advance(uint32_t milliseconds) { s_now += milliseconds; }  // wraps like the real one
    // From now on every read moves the clock on by this much after answering.
    void AdvanceOnEveryRead(uint32_t milliseconds) { s_step = milliseconds; }
    int Reads() const { return s_reads; }

private:
    static uint32_t Read() {
        ++s_reads;
        const uint32_t now = s_now;
        s_now += s_step;
        return now;
    }

    static inline uint32_t s_now = 0;
    static inline uint32_t s_step = 0;
    static inline int s_reads = 0;
    TickCountFunction m_previous;
};

}  // namespace qmtrace
