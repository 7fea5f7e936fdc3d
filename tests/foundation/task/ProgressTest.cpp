/*
 * Feeds percentages and running values into the progress classes and compares what comes out. A
 * recording subclass stands at the end of the chain: Setup places one step of several inside the
 * range of a RASTER_PROGRESS_PARA, ProcessProgress maps a value into it, and values that are
 * passed on reach the overridden hook. Setup must come first, since without a record nothing is
 * passed on.
 */
#include <algorithm>
#include <vector>

#include <gmock/gmock.h>

#include "foundation/task/Progress.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

using testing::ElementsAre;

// `percents` holds just the values that got through, so suppressed repeats show up as absent
// entries. `cancel` is the answer given when the base class asks.
class RecordingProgress : public CProgressSubRange {
public:
    std::vector<int> percents;
    bool cancel = false;

    bool OnProcessProgress(int percent) override {
        percents.push_back(percent);
        return true;
    }
    bool OnProcessCheckCancel() override { return cancel; }
};

TEST(ProgressTest, MapsAStepIntoTheRange) {
    RASTER_PROGRESS_PARA para;
    RecordingProgress progress;
    // Step 1 of 4 covers 25 to 50, so 50 percent of it is 37.5, shown as 38. The repeat and the
    // lower value 10 add nothing.
    progress.Setup(1, 4, &para);
    ASSERT_TRUE(progress.ProcessProgress(50));
    ASSERT_TRUE(progress.ProcessProgress(50));
    ASSERT_TRUE(progress.ProcessProgress(10));
    EXPECT_THAT(progress.percents, ElementsAre(38));

    para = {20, 60, 1, 1, 0};
    RecordingProgress ends;
    ends.Setup(0, 2, &para);
    ends.ProcessProgress(0);
    ends.Setup(1, 2, &para);
    ends.ProcessProgress(100);
    EXPECT_THAT(ends.percents, ElementsAre(20, 60));
}

// Passes over one range make the overall display run once from start to end, never back.
TEST(ProgressTest, ManyPassesRiseFromStartToEnd) {
    RASTER_PROGRESS_PARA para{7, 93, 1, 1, 0};
    RecordingProgress progress;
    constexpr int kPasses = 5;
    for (int pass = 0; pass < kPasses; ++pass) {
        progress.Setup(pass, kPasses, &para);
        for (int value = 0; value <= 100; value += 7) progress.ProcessProgress(value);
        // The loop stops at 98, the last multiple of 7, so the end of the pass is sent separately.
        progress.ProcessProgress(100);
    }
    ASSERT_FALSE(progress.percents.empty());
    EXPECT_EQ(progress.percents.front(), 7);
    EXPECT_EQ(progress.percents.back(), 93);
    EXPECT_TRUE(std::is_sorted(progress.percents.begin(), progress.percents.end()));
}

TEST(ProgressTest, PassesOnOnlyWhatTheRecordAllows) {
    RecordingProgress unset;
    // Cancelling is requested, yet the answer stays false as long as there is no record to allow
    // the question.
    unset.cancel = true;
    EXPECT_TRUE(unset.ProcessProgress(50));
    EXPECT_FALSE(unset.ProcessCheckCancel());
    unset.Setup(0, 1, nullptr);
    EXPECT_TRUE(unset.ProcessProgress(50));
    EXPECT_FALSE(unset.ProcessCheckCancel());
    EXPECT_TRUE(unset.percents.empty());

    RASTER_PROGRESS_PARA para;
    RecordingProgress asked;
    asked.cancel = true;
    asked.Setup(0, 1, &para);
    EXPECT_TRUE(asked.ProcessCheckCancel());
    EXPECT_TRUE(IsErrorCancel());
    EXPECT_EQ(TakeError(), "キャンセルされました。");

    // Changed after Setup, so the record has to be read at the time of the call. In this mode
    // values go through unmapped, even falling ones such as 3 then 2.
    para.bPassThrough = 1;
    asked.ProcessProgress(3);
    asked.ProcessProgress(2);
    EXPECT_THAT(asked.percents, ElementsAre(3, 2));
}

TEST(ProgressTest, NarrowsRanges) {
    RASTER_PROGRESS_PARA para{40, 60, 1, 1, 0};
    // Taking 15 off each end of 40 to 60 would cross over at 55 and 45; both ends settle on the
    // middle, 50.
    NarrowRasterProgressRange(para, 15, 15);
    EXPECT_EQ(para.nStartPercent, 50);
    EXPECT_EQ(para.nEndPercent, 50);
    InitRasterProgressPara(para);
    NarrowRasterProgress(para, 10);
    EXPECT_EQ(para.nStartPercent, 10);
    EXPECT_EQ(para.nEndPercent, 90);
}

TEST(ProgressTest, QuantisesRunningValues) {
    // One step is 100 wide here. 50 rounds up to step 1; 60 is still step 1, so Update returns
    // false and hands back 0. Values beyond 1000 are held at step 10, which is new just once.
    CProgressQuantizer quantizer(0, 1000, 10);
    int step = -1;
    EXPECT_TRUE(quantizer.Update(step, 0));
    EXPECT_EQ(step, 0);
    EXPECT_TRUE(quantizer.Update(step, 50));
    EXPECT_EQ(step, 1);
    EXPECT_FALSE(quantizer.Update(step, 60));
    EXPECT_EQ(step, 0);
    EXPECT_TRUE(quantizer.Update(step, 5000));
    EXPECT_EQ(step, 10);
    EXPECT_FALSE(quantizer.Update(step, 1e9));
}

}  // namespace
}  // namespace qmtrace
