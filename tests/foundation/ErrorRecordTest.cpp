/*
 * Exercises the process-wide error record: what a report stores, how it is shown, and when it is
 * cleared or put back. Tests report into the shared record and then read it through TakeError, the
 * pending and cancel queries, or the captured message boxes. Because the record outlives a single
 * call, a test that reports several failures has to clear one before it judges the next.
 */
#include <gmock/gmock.h>

#include "foundation/ErrorRecord.h"
#include "foundation/Messages.h"
#include "platform/Exception.h"
#include "platform/Window.h"
#include "support/Errors.h"
#include "support/MessageCapture.h"

namespace qmtrace {
namespace {

using testing::ElementsAre;

TEST(ErrorRecordTest, ALaterReportReplacesTheFirstOnlyWhenItMayOverwrite) {
    ReportCancel();
    EXPECT_FALSE(ReportError("second"));
    EXPECT_FALSE(IsErrorCancel());
    ReportError("third", {.overwrite = false});
    EXPECT_EQ(TakeError(), "second");
    // Taking the error ends its pending state, but the record keeps the text.
    EXPECT_EQ(g_ErrorRecord.GetMessage(), "second");
}

TEST(ErrorRecordTest, ShowsTheCodeAndAtMostTwentyPoints) {
    MessageCapture boxes;
    CWnd owner;
    // Of the 25 points the box lists 20, so the text must end with the line numbered 20.
    ReportErrorWithPoints("cut", 5, std::vector<POINT>(25, {3, -4}));
    g_ErrorRecord.ShowInWindow(false, true, &owner);

    ASSERT_THAT(boxes.captions, ElementsAre(" ｴﾗｰ"));
    EXPECT_TRUE(boxes.texts[0].starts_with("cut\n\n(error code : 5)\n\n1 : x = 3, y = -4\n"));
    EXPECT_TRUE(boxes.texts[0].ends_with("\n20 : x = 3, y = -4\n"));
    EXPECT_FALSE(IsErrorPending());
}

TEST(ErrorRecordTest, ShowsACancellationOnlyOnRequest) {
    MessageCapture boxes;
    ReportCancel();
    g_ErrorRecord.Show(false, false);
    g_ErrorRecord.Show(true, true);
    g_ErrorRecord.Show(true, true);
    // Three calls give one box: the first does not ask for cancellations, and by the third the
    // second has used up the report.
    EXPECT_THAT(boxes.texts, ElementsAre("キャンセルされました。"));
}

TEST(ErrorRecordTest, StateGuardHidesAndRestoresAPendingFailure) {
    ReportCancel();
    {
        const CErrorStateGuard guard;
        EXPECT_FALSE(IsErrorPending());
        // This report lives only as long as the guard; leaving the scope puts the earlier
        // cancellation back in its place.
        ReportError("during clean-up");
    }
    EXPECT_TRUE(IsErrorCancel());
    EXPECT_EQ(TakeError(), kTextCancelled);
}

TEST(ErrorRecordTest, GuardedRecordsTheTextOfAnException) {
    const auto textOf = [](auto exception) {
        EXPECT_FALSE(Guarded([&]() -> bool { throw exception; }));
        return TakeError();
    };
    EXPECT_EQ(textOf(std::bad_alloc()), "ﾒﾓﾘが不足しています。");
    EXPECT_EQ(textOf(CException("disk")), "disk");
    // An int carries no message, so a general text stands in for it.
    EXPECT_EQ(textOf(7), "Error");
}

// A fallback may clear a failure of its own stage, never a cancel or a failed allocation.
TEST(ErrorRecordTest, OnlyARecoverableFailureIsClearedForAFallback) {
    struct Case {
        void (*report)();
        bool cleared;
    };
    // Running out of memory is kept whether it arrives as the known text or as a thrown bad_alloc.
    const Case cases[] = {
        {[] { ReportError("no line here"); }, true},
        {[] { ReportError(kTextOutOfMemory); }, false},
        {[] { Guarded([]() -> bool { throw std::bad_alloc(); }); }, false},
        {[] { ReportCancel(); }, false},
    };
    for (const Case& c : cases) {
        c.report();
        EXPECT_EQ(ClearRecoverableError(), c.cleared) << CurrentError().GetMessage();
        EXPECT_EQ(IsErrorPending(), !c.cleared);
        // Failures that were not cleared would otherwise still be pending in the next case.
        ResetError();
    }
    // With nothing pending there is nothing to hold a fallback back, so the answer is true.
    EXPECT_TRUE(ClearRecoverableError());
    EXPECT_FALSE(g_ErrorRecord.IsOutOfMemory());
}

TEST(MessagesTest, SizesChangeTheirUnitAtTheBoundaries) {
    // The unit follows the unrounded size: 999999 is still below a million and prints as 1000.0 K,
    // since 999.999 rounds up at one decimal.
    const std::pair<int64_t, const char*> cases[] = {{-5, "-5"},          {9999, "9999"},
                                                     {10000, "10.0 K"},   {999999, "1000.0 K"},
                                                     {1000000, "1.00 M"}, {12345678, "12.3 M"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(GetSizeFormatText(bytes), text);
}

}  // namespace
}  // namespace qmtrace
