/*
 * Checks when a session tells its raster that a process begins and ends, and how the two raster
 * guards open and close. A session sets the process kind and step name on the raster at once, but
 * calls the begin hook only when the progress interval has passed, from Start or from a later
 * progress report. Its destructor calls the end hook if the process had begun and takes the
 * raster's state back. The outcome it reports depends on whether an error is pending, so the tests
 * take the error afterwards.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/ScopeExit.h"
#include "rasterops/RasterProcessSession.h"
#include "support/Errors.h"
#include "support/FakeClock.h"

namespace qmtrace {
namespace {

class WatchedRaster : public CCompressRasterMono {
public:
    bool OnProcessBegin() override {
        events.push_back(std::string("begin ") + GetStepName());
        // Returning false refuses the process, which makes Start fail.
        return acceptBegin;
    }
    void OnProcessEnd(bool success) override {
        events.push_back(success ? "end ok" : "end failed");
    }

    std::vector<std::string> events;
    bool acceptBegin = true;
};

// Runs with the given progress interval and puts the old one back.
class SessionTest : public testing::Test {
protected:
    // Call it once per test: a second call would store the first test value as the old interval
    // and TearDown would put that back.
    void UseInterval(int milliseconds) { m_previous = SetProgressInterval(milliseconds); }
    void TearDown() override {
        if (m_previous >= 0) SetProgressInterval(m_previous);
    }

private:
    // A negative value means that the interval was never changed, so there is nothing to restore.
    int m_previous = -1;
};

TEST_F(SessionTest, WithoutADelayTheProcessBeginsAtOnceAndEndsWithTheSession) {
    UseInterval(0);
    WatchedRaster raster;
    {
        CRasterProcessSession session(&raster, kProcessDilation, "膨張");
        EXPECT_EQ(raster.GetProcessKind(), kProcessDilation);
        EXPECT_EQ(raster.GetProcessSession(), &session);
        ASSERT_TRUE(session.Start());
        EXPECT_TRUE(session.HasBegun());
        // The session is told nothing directly; the pending error alone turns its end into "end
        // failed".
        ReportError("the work failed");
    }
    EXPECT_EQ(raster.events, (std::vector<std::string>{"begin 膨張", "end failed"}));
    EXPECT_EQ(TakeError(), "the work failed");
    EXPECT_EQ(raster.GetProcessKind(), kProcessNone);
    EXPECT_STREQ(raster.GetStepName(), "ラスター処理");
    EXPECT_EQ(raster.GetProcessSession(), nullptr);
}

TEST_F(SessionTest, AShortCommandNeverBeginsTheProcess) {
    UseInterval(60000);
    WatchedRaster raster;
    {
        CRasterProcessSession session(&raster, kProcessNoiseRemoval, "雑音除去");
        ASSERT_TRUE(session.Start());
        // The interval is a minute, so this report comes long before it has passed. No begin means
        // no end either, and the raster's kind is still reset.
        EXPECT_TRUE(raster.ReportProgress(50));
        EXPECT_FALSE(session.HasBegun());
    }
    EXPECT_TRUE(raster.events.empty());
    EXPECT_EQ(raster.GetProcessKind(), kProcessNone);
    EXPECT_EQ(raster.GetProcessSession(), nullptr);
}

TEST_F(SessionTest, AfterTheDelayAProgressReportBeginsTheProcess) {
    UseInterval(1000);
    FakeClock clock;
    WatchedRaster raster;
    {
        CRasterProcessSession session(&raster, kProcessDilation, "膨張");
        ASSERT_TRUE(session.Start());
        // The limit is inclusive: after 999 ms a report does nothing, after 1000 ms it begins the
        // process.
        clock.Advance(999);
        EXPECT_TRUE(raster.ReportProgress(10));
        EXPECT_FALSE(session.HasBegun());
        clock.Advance(1);
        EXPECT_TRUE(raster.ReportProgress(20));
        EXPECT_TRUE(session.HasBegun());
        clock.Advance(5000);
        EXPECT_TRUE(raster.ReportProgress(30));  // the timer began once and stopped
    }
    EXPECT_EQ(raster.events, (std::vector<std::string>{"begin 膨張", "end ok"}));
}

TEST_F(SessionTest, ARefusedBeginFailsTheStartAndAChildReportsToItsParent) {
    UseInterval(0);
    WatchedRaster parent;
    parent.acceptBegin = false;
    CCompressRasterMono child(&parent);
    CRasterProcessSession session(&child, kProcessHoleFilling, "穴埋め");
    // A session on a child raster attaches to the parent, so the hooks and the process kind are
    // the parent's.
    EXPECT_EQ(session.GetRaster(), &parent);
    EXPECT_EQ(parent.GetProcessKind(), kProcessHoleFilling);
    EXPECT_FALSE(session.Start());
    EXPECT_EQ(parent.events, std::vector<std::string>{"begin 穴埋め"});
}

TEST_F(SessionTest, ADefaultSessionFinishesWithoutARaster) {
    CRasterProcessSession session;
    EXPECT_STREQ(session.GetStepName(), "ラスター処理");
    EXPECT_TRUE(session.Start());
    session.Finish();
}

TEST(RasterGuardTest, TheOpenGuardNeedsARasterAndClosesOnce) {
    CRasterOpenGuard none;
    EXPECT_FALSE(none.Open());
    EXPECT_EQ(TakeError(), "ラスターがセットされていませんので、ラスターをオープンできません。");
    EXPECT_TRUE(none.Close());

    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(16, 8));
    {
        CRasterOpenGuard guard;
        ASSERT_TRUE(guard.Open(&raster));
        EXPECT_TRUE(raster.IsOpen());
        // The guard is closed here and again by its destructor; the second time must do nothing.
        EXPECT_TRUE(guard.Close());
        EXPECT_FALSE(raster.IsOpen());
    }
    EXPECT_FALSE(raster.IsOpen());
}

TEST(RasterGuardTest, TheEditGuardClosesAfterAFailureAndKeepsItsMessage) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(16, 8));
    {
        CRasterEditGuard guard(&raster);
        ASSERT_TRUE(guard.Begin());
        EXPECT_TRUE(raster.IsOpen());
        ReportError("the command failed");
        // End closes the raster even though the command failed, returns false, and leaves the
        // message for the caller.
        EXPECT_FALSE(guard.End());
        EXPECT_FALSE(raster.IsOpen());
    }
    EXPECT_EQ(TakeError(), "the command failed");
    EXPECT_FALSE(raster.IsOpen());

    ReportError("pending");
    CRasterEditGuard refused(&raster);
    // Begin refuses while an error is pending, so an edit can't start on top of an earlier failure
    // or hide its message.
    EXPECT_FALSE(refused.Begin());
    EXPECT_EQ(TakeError(), "pending");
}

}  // namespace
}  // namespace qmtrace
