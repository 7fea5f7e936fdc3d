/*
 * Checks timers that run no thread of their own and act when ProcessMessages is called. The timers
 * share one table of slots, so polling through any timer serves them all, and a slot left behind
 * by one test could disturb the next. FakeClock stands in for the time and counts how often it is
 * read, so that periods, the wrap of the clock and idle polls can be tested exactly.
 */
#include <memory>
#include <vector>

#include <gmock/gmock.h>

#include "foundation/task/IntervalTimer.h"
#include "support/Errors.h"
#include "support/FakeClock.h"

namespace qmtrace {
namespace {

class RecordingTimer : public CIntervalTimer {
public:
    // Stops here, not in the base: once the base's destructor runs, virtual calls no longer reach
    // this class, and the events list is already gone.
    ~RecordingTimer() override { Stop(); }

    std::vector<std::string> events;
    bool failTick = false;

protected:
    bool OnTimerStart() override { return Note("start"); }
    bool OnTimerStop() override { return Note("stop"); }
    bool OnTimer() override {
        Note("tick");
        // On a wanted failure the result of ReportError becomes the result of the tick, which
        // leaves the message behind too.
        return !failTick || ReportError("tick failed");
    }

private:
    bool Note(const char* event) {
        events.emplace_back(event);
        return true;
    }
};

using testing::ElementsAre;

TEST(IntervalTimerTest, TicksAfterEachPeriod) {
    FakeClock clock;
    RecordingTimer timer;
    // The first argument is the period, the second the delay. Without a delay, OnTimerStart runs
    // inside Start.
    ASSERT_TRUE(timer.Start(1000, 0));
    EXPECT_THAT(timer.events, ElementsAre("start"));
    clock.Advance(999);
    ASSERT_TRUE(timer.ProcessMessages());
    clock.Advance(1);
    ASSERT_TRUE(timer.ProcessMessages());
    // A second poll at the same moment must not tick again.
    ASSERT_TRUE(timer.ProcessMessages());
    EXPECT_THAT(timer.events, ElementsAre("start", "tick"));
    ASSERT_TRUE(timer.Stop());
    EXPECT_THAT(timer.events, ElementsAre("start", "tick", "stop"));
}

TEST(IntervalTimerTest, ADelayedTimerStartsOnlyWhenPolled) {
    FakeClock clock;
    RecordingTimer timer;
    // With a delay even the start event waits for a poll. The period kNeverFires allows no tick,
    // however far the clock moves afterwards.
    ASSERT_TRUE(timer.Start(kNeverFires, 500));
    EXPECT_TRUE(timer.events.empty());
    clock.Advance(499);
    ASSERT_TRUE(timer.ProcessMessages());
    EXPECT_TRUE(timer.events.empty());
    clock.Advance(1);
    ASSERT_TRUE(timer.ProcessMessages());
    clock.Advance(1'000'000'000);
    ASSERT_TRUE(timer.ProcessMessages());
    EXPECT_THAT(timer.events, ElementsAre("start"));
}

TEST(IntervalTimerTest, SurvivesTheWrapOfTheClock) {
    FakeClock clock;
    // The clock wraps after 101 more units. The tick falls due at 199, and after 250 units the
    // clock shows 149. A plain comparison right after the start would find the large old time
    // already past 199 and tick too early.
    clock.Set(UINT32_MAX - 100);
    RecordingTimer timer;
    ASSERT_TRUE(timer.Start(300, 0));
    clock.Advance(250);  // wraps
    ASSERT_TRUE(timer.ProcessMessages());
    EXPECT_THAT(timer.events, ElementsAre("start"));
    clock.Advance(50);
    ASSERT_TRUE(timer.ProcessMessages());
    EXPECT_THAT(timer.events, ElementsAre("start", "tick"));
}

TEST(IntervalTimerTest, PollsWithoutTimersWithoutReadingTheClock) {
    FakeClock clock;
    CIntervalTimer idle;
    // A timer with neither period nor delay takes no slot, so the poll finds an empty table and
    // has no need of the time.
    ASSERT_TRUE(idle.Start(0, 0));
    EXPECT_TRUE(idle.ProcessMessages());
    EXPECT_EQ(clock.Reads(), 0);
}

TEST(IntervalTimerTest, AFailedTickStopsThePollingOperation) {
    FakeClock clock;
    RecordingTimer timer;
    timer.failTick = true;
    ASSERT_TRUE(timer.Start(10, 0));
    clock.Advance(10);
    // An error in the callback comes out of the poll. The timer then no longer counts as running,
    // yet polling fails again one period later.
    EXPECT_FALSE(timer.ProcessMessages());
    EXPECT_FALSE(timer.IsRunning());
    EXPECT_EQ(TakeError(), "tick failed");
    clock.Advance(10);
    EXPECT_FALSE(timer.ProcessMessages());
    EXPECT_EQ(TakeError(), "tick failed");
}

// The sanitizers see a tick of a destroyed timer.
TEST(IntervalTimerTest, StartingTwiceLeavesNoSlotBehind) {
    FakeClock clock;
    {
        RecordingTimer timer;
        ASSERT_TRUE(timer.Start(10, 0));
        // The second Start gives up the first slot without a stop event.
        ASSERT_TRUE(timer.Start(10, 0));
        EXPECT_THAT(timer.events, ElementsAre("start", "start"));
    }
    clock.Advance(10);
    CIntervalTimer idle;
    // With the timer destroyed the table must be empty, so this poll does not read the clock.
    EXPECT_TRUE(idle.ProcessMessages());
    EXPECT_EQ(clock.Reads(), 2);  // the two registrations only
}

TEST(IntervalTimerTest, HoldsAtMostAHundredTimers) {
    FakeClock clock;
    std::vector<std::unique_ptr<CIntervalTimer>> timers;
    for (int i = 0; i < kTimerSlots; ++i) {
        timers.push_back(std::make_unique<CIntervalTimer>());
        ASSERT_TRUE(timers.back()->Start(5, 0));
    }
    CIntervalTimer extra;
    // All slots are taken, so one more timer is refused, and the refusal must not disturb the
    // others.
    EXPECT_FALSE(extra.Start(5, 0));
    EXPECT_EQ(TakeError(), "同時にオープンするタイマーの数が、多すぎます。");
    clock.Advance(5);
    // One poll through the first timer handles the whole full table, with each timer due.
    EXPECT_TRUE(timers.front()->ProcessMessages());

    // Ids stay unique while slots are freed and taken again.
    for (int round = 0; round < 3; ++round) {
        timers[round]->Stop();
        ASSERT_TRUE(timers[round]->Start(5, 0));
    }
    // Destroying the timers must free their slots, or the next Start would be refused as well.
    timers.clear();
    RecordingTimer after;
    EXPECT_TRUE(after.Start(5, 0));
}

}  // namespace
}  // namespace qmtrace
