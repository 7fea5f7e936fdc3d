// The row cache of a raster whose codec codes rows against the row above: every access order
// gives the rows a sequential decode gives, at the costs the restart rows and checkpoints allow.
#include <algorithm>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include "BasicBitmap/colorraster/ColorRasterFixtures.h"
#include "BasicBitmap/colorraster/ColorRasterTexts.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

constexpr int kHeight = 2000;
constexpr int kWidth = 4;  // one 32-bit number a row

class RowCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        raster = CreateCompressRasterColorOriginal();
        auto owned = std::make_unique<CCountingCodec>();
        codec = owned.get();
        raster->AttachCodec(std::move(owned));
        raster->width = kWidth;
        raster->height = kHeight;
        raster->colorType = RasterColorType::Colors256;
        ASSERT_TRUE(raster->AllocCodecRowRecords(0, kHeight - 1, 0, kWidth - 1));
        // A restart row decodes to its byte count: its own number.
        for (int y = 0; y < kHeight; ++y) raster->GetRowRecord(y, false)->byteCount = y;
        ASSERT_TRUE(raster->OpenStorageFile(nullptr));
    }
    void TearDown() override { raster->CloseStorageFile(); }

    // The number row y decodes to, or -1 when it fails.
    int64_t Row(int y) {
        const BYTE* row = raster->DecodeRow(y, nullptr, 8, nullptr, -1);
        if (!row) return -1;
        uint32_t value = 0;
        std::memcpy(&value, row, 4);
        return value;
    }
    // Decodes spent on reading row y.
    int DecodesFor(int y) {
        const int before = codec->decodes;
        EXPECT_EQ(Row(y), y);
        return codec->decodes - before;
    }

    std::unique_ptr<CCompressRasterColorIO> raster;
    CCountingCodec* codec = nullptr;
};

TEST_F(RowCacheTest, ReadingDownwardsDecodesEachRowOnce) {
    for (int y = 0; y < kHeight; ++y) ASSERT_EQ(Row(y), y);
    EXPECT_EQ(codec->decodes, kHeight);
    EXPECT_EQ(Row(kHeight - 2), kHeight - 2);  // both of the last two rows stay cached
    EXPECT_EQ(codec->decodes, kHeight);
}

TEST_F(RowCacheTest, JumpsCostAtMostTheDistanceToACheckpointOrRestartRowBelow) {
    EXPECT_EQ(DecodesFor(450), 451);
    EXPECT_TRUE(raster->HasCheckpoint(200));
    EXPECT_TRUE(raster->HasCheckpoint(400));
    EXPECT_EQ(DecodesFor(250), 50);  // from the copy of row 200
}

TEST_F(RowCacheTest, AFirstJumpStartsAtTheRestartRowBelow) {
    EXPECT_EQ(DecodesFor(1500), 501);  // rows 1000 ... 1500
    EXPECT_FALSE(raster->HasCheckpoint(800));
    EXPECT_TRUE(raster->HasCheckpoint(1200));
    EXPECT_TRUE(raster->HasCheckpoint(1400));
}

TEST_F(RowCacheTest, AHigherCachedRowBelowWinsOverACloserCheckpoint) {
    ASSERT_EQ(Row(800), 800);
    ASSERT_EQ(Row(9), 9);
    ASSERT_EQ(Row(10), 10);
    EXPECT_EQ(DecodesFor(900), 890);  // rows 11 ... 900
}

TEST_F(RowCacheTest, AnyOrderGivesTheSequentialRows) {
    std::vector<int> order(kHeight);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (const int y : order) ASSERT_EQ(Row(y), y) << "row " << y;
    for (int y = kHeight - 1; y >= 0; y -= 37) ASSERT_EQ(Row(y), y);
}

TEST_F(RowCacheTest, AFailedRowIsNeverServedAsGood) {
    codec->failingRecord = raster->GetRowRecord(5, true);
    EXPECT_EQ(Row(7), -1);
    EXPECT_EQ(TakeError(), kTextBadFormat);
    EXPECT_EQ(Row(5), -1);
    EXPECT_EQ(TakeError(), kTextBadFormat);
    EXPECT_EQ(Row(4), 4);
    codec->failingRecord = nullptr;
    EXPECT_EQ(Row(7), 7);
}

TEST_F(RowCacheTest, AnotherDepthOrWidthStartsAfresh) {
    ASSERT_EQ(Row(20), 20);
    const int before = codec->decodes;
    ASSERT_NE(raster->DecodeRow(20, nullptr, 32, nullptr, -1), nullptr);
    EXPECT_EQ(codec->decodes - before, 21);
}

TEST_F(RowCacheTest, RowsOutsideTheRasterAreRefused) {
    EXPECT_EQ(Row(kHeight), -1);
    EXPECT_EQ(TakeError(), kTextBadFormat);
    EXPECT_EQ(Row(-1), -1);
    EXPECT_EQ(TakeError(), kTextBadFormat);
    EXPECT_EQ(raster->DecodeRow(0, nullptr, 8, nullptr, kWidth + 1), nullptr);
    EXPECT_EQ(TakeError(), kTextBadFormat);
}

TEST_F(RowCacheTest, BottomUpRastersServeTheirRecordsInReverse) {
    raster->bottomUp = 1;
    EXPECT_EQ(raster->GetRowRecord(0, true), raster->GetRowRecord(kHeight - 1, false));
    EXPECT_EQ(raster->GetRowRecord(0, false)->byteCount, 0);
}

TEST(RowCache, ARasterWithoutCodecHasNoRows) {
    auto raster = CreateCompressRasterColorOriginal();
    raster->height = 3;
    EXPECT_EQ(raster->DecodeRow(0, nullptr, 8, nullptr, -1), nullptr);
    EXPECT_EQ(TakeError(), kTextRasterFileNotOpen);  // no codec yet
}

}  // namespace
}  // namespace qmtrace
