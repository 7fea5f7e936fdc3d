/*
 * Runs a small CMultiTask subclass and the row splitting helpers, and compares what they leave
 * behind with known values. Each task notes the task count and its thread id in its own slot, so a
 * test can tell afterwards which tasks ran and where. Errors travel through shared state: a
 * failing task reports one, Execute returns false, and the test collects the text with TakeError.
 * The splitting tests work on inclusive row ranges and also change the global g_TaskCount, which
 * has to be put back for later tests.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "foundation/task/MultiTask.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

using testing::ElementsAre;

// Fills its own row of a table from each task and fails the tasks it is told to.
class RowFiller : public CMultiTask {
public:
    // The rows start at 0, so a task that never ran can be told from one that stored its count.
    // `count` must cover the largest index executed, as ExecuteTask writes without a range check.
    explicit RowFiller(int count) : rows(count, 0), threads(count) {}

    // Tasks may run at the same time without a lock because each one writes only the elements at
    // its own index.
    bool ExecuteTask(int index, int count) override {
        rows[index] = count;
        threads[index] = std::this_thread::get_id();
        // A negative failFrom lets every task succeed; failFrom = 3 in a run of 8 makes tasks 3 to
        // 7 fail. The slots are filled before this test, so failing tasks leave their mark too.
        if (index == failFrom || (failFrom >= 0 && index > failFrom)) {
            return ReportErrorFormat("task %d failed", index);
        }
        return true;
    }

    std::vector<int> rows;
    std::vector<std::thread::id> threads;
    int failFrom = -1;
};

TEST(MultiTaskTest, RunsEveryTaskOnItsOwnThread) {
    RowFiller filler(6);
    ASSERT_TRUE(filler.AreThreadsAllowed());
    // An error is left pending on purpose: a successful Execute has to clear it.
    ReportError("stale");
    EXPECT_TRUE(filler.Execute(6));
    EXPECT_FALSE(IsErrorPending());
    EXPECT_THAT(filler.rows, testing::Each(6));
    // The caller does a share of the work itself: the last task runs on its thread, the first on
    // another.
    EXPECT_EQ(filler.threads.back(), std::this_thread::get_id());
    EXPECT_NE(filler.threads.front(), std::this_thread::get_id());
}

TEST(MultiTaskTest, ReportsTheFirstFailureInIndexOrder) {
    RowFiller filler(8);
    filler.failFrom = 3;
    EXPECT_FALSE(filler.Execute(8));
    EXPECT_EQ(TakeError(), "task 3 failed");
    EXPECT_THAT(filler.rows, testing::Each(8));  // the others ran all the same
}

TEST(MultiTaskTest, RefusesTooManyTasksAndRunsOneInTheCaller) {
    RowFiller filler(20);
    EXPECT_FALSE(filler.Execute(20));
    EXPECT_EQ(TakeError(), "CPU の数が、多すぎます。");
    // Checked before the next Execute, which fills rows[0].
    EXPECT_THAT(filler.rows, testing::Each(0));
    EXPECT_TRUE(filler.Execute(1));
    EXPECT_EQ(filler.threads[0], std::this_thread::get_id());
    EXPECT_TRUE(filler.Execute(0));

    CMultiTask unsupplied;
    EXPECT_FALSE(unsupplied.Execute(1));
    EXPECT_EQ(TakeError(), "マルチタスクの実行関数が、指定されていません。");
}

TEST(MultiTaskTest, ASecondExecutorRunsItsTasksInTurn) {
    // `first` executes nothing; it has to be alive before `second` is made, since that is what
    // denies `second` its threads.
    RowFiller first(2);
    RowFiller second(4);
    EXPECT_FALSE(second.AreThreadsAllowed());
    second.failFrom = 2;
    EXPECT_FALSE(second.Execute(4));
    EXPECT_EQ(TakeError(), "task 2 failed");
    // Task 2 stored its 4 before failing, and task 3 was not started, so its row is still 0.
    EXPECT_THAT(second.rows, ElementsAre(4, 4, 4, 0));  // stops at the first failure
    for (const std::thread::id& thread : {second.threads[0], second.threads[2]}) {
        EXPECT_EQ(thread, std::this_thread::get_id());
    }
}

TEST(SplitTest, SplitsRowsIntoRanges) {
    std::vector<RowRange> ranges(3);
    SplitCount(10, ranges);
    // Ends are inclusive, so 10 rows in 3 ranges give 3, 4 and 3 rows.
    EXPECT_THAT(ranges, ElementsAre(RowRange{0, 2}, RowRange{3, 6}, RowRange{7, 9}));
    SplitRowRange(100, 109, ranges);
    EXPECT_THAT(ranges, ElementsAre(RowRange{100, 102}, RowRange{103, 106}, RowRange{107, 109}));
    std::vector<RowRange> many(4);
    SplitCount(2, many);
    // With fewer rows than ranges, the surplus entries at the end equal a default RowRange.
    EXPECT_THAT(many, ElementsAre(RowRange{0, 0}, RowRange{1, 1}, RowRange{}, RowRange{}));

    // The ranges partition the rows, in order.
    for (int count = 1; count < 60; ++count) {
        for (int n = 1; n <= 12; ++n) {
            std::vector<RowRange> table(n);
            // The rows run from -7 to count - 8, which is `count` rows and crosses zero once count
            // exceeds 7.
            SplitRowRange(-7, count - 8, table);
            int next = -7;
            for (const RowRange& range : table) {
                // Real ranges can be negative here as well, so a negative pair counts as empty
                // only once the last row has been passed.
                if (range.start < 0 && range.end < 0 && next > count - 8) continue;
                ASSERT_EQ(range.start, next) << count << " " << n;
                ASSERT_LE(range.start, range.end);
                next = range.end + 1;
            }
            EXPECT_EQ(next, count - 7);
        }
    }
}

TEST(BandSplitterTest, CutsBandsOfAHeight) {
    CBandSplitter splitter;
    // The ends are given in falling order, yet the bands rise from row 0. 100 rows at a height of
    // 32 need 4 bands, which come out even at 25 rows.
    ASSERT_TRUE(splitter.Divide(32, 99, 0, false));
    ASSERT_EQ(splitter.GetBandCount(), 4);
    std::vector<RowRange> bands;
    for (int band = 0; band < 4; ++band) {
        RowRange range;
        splitter.GetBand(band, range.start, range.end);
        bands.push_back(range);
    }
    EXPECT_THAT(bands,
                ElementsAre(RowRange{0, 24}, RowRange{25, 49}, RowRange{50, 74}, RowRange{75, 99}));
    EXPECT_FALSE(splitter.Divide(0, 0, 99, false));
    EXPECT_EQ(TakeError(), "分割サイズの値が不正（０以下）です。");

    const int saved = g_TaskCount;
    g_TaskCount = 4;
    // 150 rows would fit one band of 200, but with the last argument true they are cut into 4, the
    // task count; 100 rows stay whole.
    ASSERT_TRUE(splitter.Divide(200, 0, 149, true));
    EXPECT_EQ(splitter.GetBandCount(), 4);
    ASSERT_TRUE(splitter.Divide(200, 0, 99, true));
    EXPECT_EQ(splitter.GetBandCount(), 1);
    g_TaskCount = saved;
}

}  // namespace
}  // namespace qmtrace
