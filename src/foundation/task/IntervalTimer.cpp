/*
 * Keeps polled timers in one process-wide table and runs their callbacks inside ProcessMessages,
 * so nothing fires between polls. Start fills a slot for the delay or, without one, for the
 * period; the delay's callback frees its slot and registers the period. Callbacks receive an id
 * alone and find their owner through the table. A failing tick parks its error in the owner and
 * clears the owner's running flag, and the poll puts the error back. The table has no lock, so its
 * users must share one thread.
 */
#include "foundation/task/IntervalTimer.h"

#include <array>
#include <chrono>

namespace qmtrace {
namespace {

using TimerProc = void (*)(uint32_t id);

// One entry of the process-wide timer table; an id of 0 marks a free slot.
struct TimerSlot {
    uint32_t id = 0;
    CIntervalTimer* owner = nullptr;
    uint32_t interval = 0;
    TimerProc proc = nullptr;
    uint32_t tick = 0;  // at registration or at the last firing
};

// Two slots more than are ever searched.
std::array<TimerSlot, kTimerSlots + 2> g_timerSlots;
int g_highestTimerSlot = -1;
uint32_t g_nextTimerId = 1;

uint32_t SteadyTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

TickCountFunction g_tickCountFunction = SteadyTickCount;

void UpdateHighestTimerSlot() {
    g_highestTimerSlot = -1;
    for (int slot = kTimerSlots - 1; slot >= 0; --slot) {
        if (g_timerSlots[slot].id != 0) {
            g_highestTimerSlot = slot;
            return;
        }
    }
}

bool IsTimerIdUsed(uint32_t id) {
    for (int slot = 0; slot <= g_highestTimerSlot; ++slot) {
        if (g_timerSlots[slot].id == id) return true;
    }
    return false;
}

// A new timer id; 0 when none could be taken.
uint32_t SetTimerEx() {
    // After 2^32 − 1 the counter wraps to 0, which ends the loop: that registration is refused and
    // the next one starts from 1.
    uint32_t id = g_nextTimerId++;
    while (id != 0 && IsTimerIdUsed(id)) id = g_nextTimerId++;
    return id;
}

TimerSlot* FindTimerSlot(uint32_t id) {
    for (int slot = 0; slot < kTimerSlots; ++slot) {
        if (g_timerSlots[slot].id == id) return &g_timerSlots[slot];
    }
    return nullptr;
}

CIntervalTimer* OwnerOf(uint32_t id) {
    TimerSlot* slot = FindTimerSlot(id);
    return slot ? slot->owner : nullptr;
}

}  // namespace

uint32_t GetTickCount() {
    return g_tickCountFunction();
}

TickCountFunction SetTickCountFunction(TickCountFunction function) {
    const TickCountFunction previous = g_tickCountFunction;
    g_tickCountFunction = function ? function : SteadyTickCount;
    return previous;
}

CIntervalTimer::~CIntervalTimer() {
    Stop();
}

// With Start(100, 500), OnTimerStart runs in the first poll at least 500 ms later, so its failure
// comes out of that poll, not out of Start.
bool CIntervalTimer::Start(uint32_t period, uint32_t delay) {
    m_period = period;
    m_delay = delay;
    return delay != 0 ? StartDelayTimer() : StartPeriodTimer();
}

bool CIntervalTimer::Stop() {
    const bool delayStopped = StopDelayTimer();
    const bool periodStopped = StopPeriodTimer();
    return delayStopped && periodStopped;
}

bool CIntervalTimer::ProcessMessages() {
    return FireDueTimers(*this);
}

bool CIntervalTimer::RegisterTimer(uint32_t interval, uint32_t& id, bool notifyStart,
                                   TimerProc proc) {
    if (interval == 0) return true;
    // A slot left behind by a second start would outlive this timer.
    KillTimerSlot(id, false);
    const uint32_t newId = SetTimerEx();
    if (newId == 0) return ReportError("タイマーの設定が、できませんでした。");

    TimerSlot* freeSlot = FindTimerSlot(0);
    if (!freeSlot) {
        UpdateHighestTimerSlot();
        return ReportError("同時にオープンするタイマーの数が、多すぎます。");
    }
    *freeSlot = {newId, this, interval, proc, GetTickCount()};
    UpdateHighestTimerSlot();
    // Set before OnTimerStart so that the hook can call Stop. If the hook fails, the slot stays
    // registered until Stop or the destructor frees it.
    id = newId;
    return !notifyStart || OnTimerStart();
}

bool CIntervalTimer::KillTimerSlot(uint32_t& id, bool notifyStop) {
    if (id == 0) return true;
    if (TimerSlot* slot = FindTimerSlot(id)) *slot = TimerSlot();
    // Cleared before OnTimerStop, so a Stop from inside the hook finds 0 and does not call it
    // again.
    id = 0;
    UpdateHighestTimerSlot();
    return !notifyStop || OnTimerStop();
}

void CIntervalTimer::OnTickFailed() {
    m_running = false;
    m_savedError.Copy(CurrentError());
    ResetError();
}

void CIntervalTimer::DelayTimerProc(uint32_t id) {
    CIntervalTimer* owner = OwnerOf(id);
    if (!owner) return;
    if (!owner->StopDelayTimer() || !owner->StartPeriodTimer()) owner->OnTickFailed();
}

void CIntervalTimer::PeriodTimerProc(uint32_t id) {
    CIntervalTimer* owner = OwnerOf(id);
    if (owner && !owner->OnTimer()) owner->OnTickFailed();
}

bool CIntervalTimer::FireDueTimers(CIntervalTimer& caller) {
    // Callbacks may register and release timers, so the highest slot is read anew each time.
    for (int slot = 0; slot <= g_highestTimerSlot; ++slot) {
        // A free slot has interval 0 and a null proc; without the id test it would count as due.
        if (g_timerSlots[slot].id != 0 && !FireTimerIfDue(caller, slot)) return false;
    }
    return true;
}

bool CIntervalTimer::FireTimerIfDue(CIntervalTimer& caller, int slot) {
    TimerSlot& timer = g_timerSlots[slot];
    if (timer.interval == kNeverFires) return true;
    // Unsigned subtraction holds across the wrap: tick 0xFFFFFFF0 and now 0x10 give 32 ms.
    if (GetTickCount() - timer.tick < timer.interval) return true;

    timer.proc(timer.id);
    // Late ticks are not made up: a 100 ms timer polled after 350 ms fires once. If the callback
    // freed the slot, this write does no harm, since registration overwrites the whole slot.
    timer.tick = GetTickCount();
    if (!caller.m_running) {
        CurrentError().Copy(caller.m_savedError);
        return false;
    }
    return !IsErrorPending();
}

}  // namespace qmtrace
