// Polled timers for long operations: a one-shot delay, then a periodic tick, fired only when the
// operation calls ProcessMessages, on its own thread. A failing tick is handed back to the
// polling operation as its own failure.
#pragma once

#include <cstdint>

#include "foundation/ErrorRecord.h"

namespace qmtrace {

// Milliseconds from a monotonic clock, wrapping at 2^32.
uint32_t GetTickCount();

// Replaces the clock, for tests; returns the one before.
using TickCountFunction = uint32_t (*)();
TickCountFunction SetTickCountFunction(TickCountFunction function);

// A period that never elapses.
inline constexpr uint32_t kNeverFires = UINT32_MAX;

// At most this many timers exist at once.
inline constexpr int kTimerSlots = 100;

// A subclass that overrides OnTimerStop stops the timer in its own destructor: by the time the
// base destructor stops it, only the base's operations are left.
class CIntervalTimer {
public:
    CIntervalTimer() = default;
    CIntervalTimer(const CIntervalTimer&) = delete;
    CIntervalTimer& operator=(const CIntervalTimer&) = delete;
    virtual ~CIntervalTimer();

    // After `delay` ms (at once when 0) registers the periodic timer, which calls OnTimerStart,
    // then OnTimer every `period` ms. A period of 0 registers nothing.
    bool Start(uint32_t period, uint32_t delay);
    // Releases both timers; OnTimerStop when the periodic one was registered.
    bool Stop();

    // Fires every due timer. False when the operation must stop, with the reason recorded.
    bool ProcessMessages();

    bool IsRunning() const { return m_running; }

protected:
    // Each returns false to fail the tick.
    virtual bool OnTimerStart() { return true; }
    virtual bool OnTimerStop() { return true; }
    virtual bool OnTimer() { return true; }

private:
    using TimerProc = void (*)(uint32_t id);

    bool RegisterTimer(uint32_t interval, uint32_t& id, bool notifyStart, TimerProc proc);
    bool KillTimerSlot(uint32_t& id, bool notifyStop);
    bool StartDelayTimer() { return RegisterTimer(m_delay, m_delayId, false, DelayTimerProc); }
    bool StartPeriodTimer() { return RegisterTimer(m_period, m_periodId, true, PeriodTimerProc); }
    bool StopDelayTimer() { return KillTimerSlot(m_delayId, false); }
    bool StopPeriodTimer() { return KillTimerSlot(m_periodId, true); }
    void OnTickFailed();

    static void DelayTimerProc(uint32_t id);
    static void PeriodTimerProc(uint32_t id);
    static bool FireDueTimers(CIntervalTimer& caller);
    static bool FireTimerIfDue(CIntervalTimer& caller, int slot);

    uint32_t m_delayId = 0;
    uint32_t m_delay = 0;
    uint32_t m_periodId = 0;
    uint32_t m_period = 0;
    bool m_running = true;
    CErrorRecord m_savedError;  // the failure of a tick, until the polling takes it back
};

}  // namespace qmtrace
