/*
 * Runs a raster task through its begin, progress, cancel and end calls and checks that the raster
 * named in the task hears of them in that order. The raster writes down what it is told, and the
 * test reads the list after the task has ended.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ErrorRecord.h"
#include "rasterops/RasterTaskProgress.h"

namespace qmtrace {
namespace {

class ObservedRaster : public CCompressRasterMono {
public:
    bool OnProcessBegin() override { return events.push_back("begin"), true; }
    void OnProcessEnd(bool success) override { events.push_back(success ? "end" : "failed"); }
    bool OnProcessProgress(int value) override {
        return events.push_back("progress " + std::to_string(value)), true;
    }
    bool OnProcessCheckCancel() override { return events.push_back("cancel?"), cancel; }

    std::vector<std::string> events;
    bool cancel = false;
};

TEST(RasterTaskProgress, TheDefaultCallbacksReachTheRastersOwner) {
    // With an interval of 0 the session begins at once; the earlier value is kept and put back at
    // the end, since the setting outlives this test.
    const int interval = SetProgressInterval(0);
    ObservedRaster raster;
    RASTER_TASK_PROGRESS task;
    task.raster = &raster;
    task.processKind = 1;
    task.stepName = "test step";
    ASSERT_EQ(RasterTaskBegin(&task), 1);
    EXPECT_STREQ(raster.GetStepName(), "test step");
    EXPECT_EQ(RasterTaskProgress(50, &task), 1);
    EXPECT_EQ(RasterTaskCheckCancel(&task), 0);
    // The answer comes from the raster at the time of the call, so the same task now reports 1.
    raster.cancel = true;
    EXPECT_EQ(RasterTaskCheckCancel(&task), 1);
    ResetError();
    EXPECT_EQ(RasterTaskEnd(&task), 1);
    EXPECT_EQ(raster.GetProcessKind(), 0) << "the session is over";
    ASSERT_GE(raster.events.size(), 4u);
    EXPECT_EQ(raster.events.front(), "begin");
    EXPECT_EQ(raster.events[1], "progress 50");
    EXPECT_EQ(raster.events.back(), "end");
    SetProgressInterval(interval);
}

}  // namespace
}  // namespace qmtrace
