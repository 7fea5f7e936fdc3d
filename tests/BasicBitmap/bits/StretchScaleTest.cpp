/*
 * Checks the horizontal part of a stretch scale record, which keeps the position tables for a pair
 * of column ranges. The first Build fixes the tables, later calls leave them as they are until
 * Release, and Release must leave the raster able to deliver its runs as before.
 */
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bits/StretchScale.h"
#include "BasicBitmap/mono/CompressRasterMono.h"

namespace qmtrace {
namespace {

TEST(StretchScale, IsBuiltOnceForItsFirstRectangles) {
    CCompressRasterMono raster;
    CStretchScaleRecord record;
    CStretchXScale& scale = record.GetX();
    EXPECT_FALSE(scale.IsBuilt());
    ASSERT_TRUE(scale.Build(&raster, 0, 0, 19, 0, 9));
    ASSERT_TRUE(scale.IsBuilt());
    EXPECT_EQ(scale.GetTableSize(), 17);
    EXPECT_EQ(scale.GetRunCapacity(), 27);
    // The same tables made directly by the raster class serve as the expected values.
    std::vector<int> start(17), end(17);
    std::vector<WORD> start16(17), end16(17);
    CCompressRasterMono::BuildPositionTables(start.data(), end.data(), 0, 19, 0, 9, 17,
                                             start16.data(), end16.data());
    // The tables hold one entry a source column.
    const auto first = [](const auto* table) { return std::vector(table, table + 10); };
    EXPECT_EQ(first(scale.GetStartTable()), first(start.data()));
    EXPECT_EQ(first(scale.GetEndTable()), first(end.data()));
    EXPECT_EQ(first(scale.GetEndTable16()), first(end16.data()));
    // A built part keeps its tables whatever the next rectangles.
    ASSERT_TRUE(scale.Build(&raster, 0, 0, 99, 0, 49));
    EXPECT_EQ(scale.GetTableSize(), 17);
    scale.Release();
    EXPECT_FALSE(scale.IsBuilt());
    EXPECT_EQ(scale.GetStartTable(), nullptr);
}

// Releasing the part frees the raster's run records; the raster makes them again on demand.
TEST(StretchScale, ReleaseHandsTheRasterItsRunRecordsBack) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(40, 3, 1));
    ASSERT_TRUE(raster.WriteRowSpan(1, 5, 12, 1));
    // Returns the count and capacity but not the pointer, since records made again may lie
    // elsewhere.
    const auto runsOfRow = [&] {
        int count = 0;
        int capacity = 0;
        RASTER_RUN* runs = nullptr;
        EXPECT_TRUE(raster.GetLineRuns(&count, &runs, 0, 39, 1, 0, &capacity));
        return std::pair(count, capacity);
    };
    // Read before Build, so that the raster has already handed out run records once when Release
    // frees them.
    const auto before = runsOfRow();
    CStretchScaleRecord record;
    ASSERT_TRUE(record.GetX().Build(&raster, 0, 0, 19, 0, 39));
    record.GetX().Release();
    EXPECT_EQ(runsOfRow(), before);
}

}  // namespace
}  // namespace qmtrace
