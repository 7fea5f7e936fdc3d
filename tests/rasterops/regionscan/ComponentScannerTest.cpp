/*
 * Runs the component scanner over packed pictures and compares its reports with a reference
 * labelling from the picture helper. A collecting subclass turns the reported records back into
 * plain pixels, so that the tests can compare sets of points whatever the batches were. Bitmap,
 * options and window are set before Prepare, and then ScanWindow searches the window or
 * ExtractComponent starts from one seed. The scan erases what it finds, so the ink left in the
 * packed picture shows how far it came. Further tests cover limits, refused input, cancelling and
 * failing allocations.
 */
#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>

#include "foundation/task/Progress.h"
#include "rasterops/fill/FloodFillEngine.h"
#include "rasterops/regionscan/ComponentScanner.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

// Keeps every component as the pixels its records stand for.
class CollectingScanner : public CComponentScanner {
public:
    const char* GetOperationName() override { return "テスト"; }

    // One component may arrive in several batches, the last with final set. A record is one point,
    // or three entries for a block: a mark in x, then the top left and bottom right corners.
    bool OnComponentPoints(std::span<const POINT> points, bool final) override {
        batchSizes.push_back(static_cast<int>(points.size()));
        // Equal sizes mean that the previous component was finished, since counts grows with final
        // alone. Later batches of the same component find one entry more in components and append
        // to it.
        if (components.size() == counts.size()) components.emplace_back();
        for (size_t i = 0; i < points.size(); ++i) {
            if (points[i].x != kPaintBlockMark) {
                components.back().push_back(points[i]);
                continue;
            }
            ++blocks;
            // Both corners belong to the block: (2, 3) and (4, 5) stand for nine pixels. The two
            // entries are read without a check, so a block must lie whole within one batch.
            for (int y = points[i + 1].y; y <= points[i + 2].y; ++y)
                for (int x = points[i + 1].x; x <= points[i + 2].x; ++x)
                    components.back().push_back({x, y});
            // Steps over the two corners; the loop itself steps over the mark.
            i += 2;
        }
        if (final) {
            counts.push_back(GetPixelCount());
            boxes.push_back(GetComponentBox());
        }
        return true;
    }

    std::vector<std::vector<POINT>> components;
    std::vector<int> counts;
    std::vector<RECT> boxes;
    // In entries, not pixels: a block adds three however large it is.
    std::vector<int> batchSizes;
    int blocks = 0;
};

std::vector<POINT> Sorted(std::vector<POINT> points) {
    std::sort(points.begin(), points.end(),
              [](POINT a, POINT b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return points;
}

// Sorting the pixels first puts the topmost, then leftmost pixel of a component in front.
// Components share no pixel, so these first pixels give an order that does not depend on the order
// of discovery.
std::vector<std::vector<POINT>> SortedAll(std::vector<std::vector<POINT>> all) {
    for (auto& component : all) component = Sorted(std::move(component));
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
        return a.empty() || (!b.empty() && (a[0].y != b[0].y ? a[0].y < b[0].y : a[0].x < b[0].x));
    });
    return all;
}

// Blots and specks with a blank border, as the tiles of noise removal carry.
Picture Blots(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Picture picture(width, height);
    std::uniform_real_distribution<double> x(4, width - 4), y(4, height - 4), r(1, 30);
    for (int i = 0; i < 25; ++i) picture.FillDisc(x(random), y(random), r(random));
    picture.FillRect(9, 9, width / 2, 40);
    std::uniform_int_distribution<int> px(1, width - 2), py(1, height - 2);
    // One speck in three is set and two are cleared, which gives loose dots as well as holes in
    // the blots.
    for (int i = 0; i < width * height / 60; ++i) picture.Set(px(random), py(random), i % 3 == 0);
    for (int i = 0; i < width; ++i) picture.Set(i, 0, false), picture.Set(i, height - 1, false);
    for (int i = 0; i < height; ++i) picture.Set(0, i, false), picture.Set(width - 1, i, false);
    return picture;
}

TEST(ComponentScannerTest, FindsTheComponentsOfALabellingAndClearsThem) {
    for (const auto& [options, connectivity] :
         {std::pair{CComponentScanner::kFourConnected, Connectivity::Four},
          std::pair{CComponentScanner::kEightConnected, Connectivity::Eight}}) {
        const Picture picture = Blots(203, 157, 3);
        PackedPicture packed = picture.Pack(2);
        BITMAP bitmap = packed.Bitmap();
        CollectingScanner scanner;
        scanner.SetBitmap(&bitmap);
        scanner.SetOptions(options);
        // The window's corners are inclusive, so a picture of 203 x 157 ends at (202, 156).
        scanner.SetWindow({0, 0, 202, 156});
        ASSERT_TRUE(scanner.Prepare());
        ASSERT_TRUE(scanner.ScanWindow());
        const auto expected = picture.Components(connectivity);
        EXPECT_EQ(scanner.GetComponentCount(), static_cast<int>(expected.size()));
        EXPECT_EQ(SortedAll(scanner.components), SortedAll(expected));
        // Makes sure that the blots really brought block records, or the unfolding in the
        // collector would go untested.
        EXPECT_GT(scanner.blocks, 0);
        // The reported pixels were erased in the bitmap's own bits, which belong to packed.
        EXPECT_EQ(Picture::FromPacked(packed).CountInk(), 0);
        scanner.FreeBuffers();
    }
}

TEST(ComponentScannerTest, CornersJoinOnlyWithEightNeighbours) {
    // The two pixels, (1, 1) and (2, 2), touch at a corner alone.
    const Picture picture = Picture::FromText({"....", ".#..", "..#.", "...."});
    for (const auto& [options, count] : {std::pair{CComponentScanner::kFourConnected, 2},
                                         std::pair{CComponentScanner::kEightConnected, 1}}) {
        PackedPicture packed = picture.Pack();
        BITMAP bitmap = packed.Bitmap();
        CollectingScanner scanner;
        scanner.SetBitmap(&bitmap);
        scanner.SetOptions(options);
        scanner.SetWindow({0, 0, 3, 3});
        ASSERT_TRUE(scanner.Prepare());
        ASSERT_TRUE(scanner.ScanWindow());
        EXPECT_EQ(scanner.GetComponentCount(), count);
    }
}

TEST(ComponentScannerTest, ASolidRectangleIsCountedBoxedAndReportedOnce) {
    const Picture picture = Picture(60, 40).FillRect(8, 6, 47, 31);
    PackedPicture packed = picture.Pack();
    BITMAP bitmap = packed.Bitmap();
    CollectingScanner scanner;
    scanner.SetBitmap(&bitmap);
    scanner.SetWindow({0, 0, 59, 39});
    // A tiny capacity forces many batches. A batch goes out once it holds at least 7 entries, and
    // a record adds up to 3, so 6 entries and a block make the largest batch, 9.
    scanner.SetBufferCapacity(7);
    ASSERT_TRUE(scanner.Prepare());
    ASSERT_TRUE(scanner.ExtractComponent(20, 20));
    ASSERT_EQ(scanner.counts.size(), 1u);
    // Columns 8 to 47 are 40 and rows 6 to 31 are 26, and 40 x 26 = 1040.
    EXPECT_EQ(scanner.counts[0], 1040);
    EXPECT_EQ(scanner.boxes[0], (RECT{8, 6, 47, 31}));
    EXPECT_EQ(Sorted(scanner.components[0]),
              Sorted(picture.Component({20, 20}, Connectivity::Four)));
    EXPECT_GT(scanner.blocks, 0);
    // The last batch is left out of the lower bound because it carries whatever remains.
    for (size_t i = 0; i + 1 < scanner.batchSizes.size(); ++i) {
        EXPECT_GE(scanner.batchSizes[i], 7);
        EXPECT_LE(scanner.batchSizes[i], 9);
    }
    EXPECT_LE(scanner.batchSizes.back(), 9);
}

TEST(ComponentScannerTest, LimitsBoundTheCountAndTheWindowTheReport) {
    const Picture picture = Picture(60, 40).FillRect(8, 6, 47, 31);
    PackedPicture packed = picture.Pack();
    BITMAP bitmap = packed.Bitmap();
    CollectingScanner scanner;
    scanner.SetBitmap(&bitmap);
    scanner.SetWindow({10, 10, 19, 14});
    scanner.SetCountLimit(100);
    ASSERT_TRUE(scanner.Prepare());
    // The seed lies outside the window, yet the component is followed: the window cuts what is
    // reported, not what is walked.
    ASSERT_TRUE(scanner.ExtractComponent(30, 30));
    // The count stops at the limit although the rectangle has 1040 pixels, while the box still
    // spans the whole of it.
    EXPECT_EQ(scanner.counts[0], 100);
    EXPECT_EQ(scanner.boxes[0], (RECT{8, 6, 47, 31}));
    // The report holds the part inside the window, 10 x 5 = 50 pixels.
    EXPECT_EQ(
        Sorted(scanner.components[0]),
        Sorted(Picture(60, 40).FillRect(10, 10, 19, 14).Component({10, 10}, Connectivity::Four)));
    EXPECT_EQ(Picture::FromPacked(packed).CountInk(), 0);
}

TEST(ComponentScannerTest, RefusesSeedsOutsideAndBitmapsItCannotRead) {
    PackedPicture packed = Picture(16, 4).Pack();
    BITMAP bitmap = packed.Bitmap();
    CollectingScanner scanner;
    scanner.SetBitmap(&bitmap);
    ASSERT_TRUE(scanner.Prepare());
    // Columns run from 0 to 15, so 16 is the first one outside.
    EXPECT_FALSE(scanner.ExtractComponent(16, 0));
    EXPECT_EQ(TakeError(), "範囲外の座標が，指定されました。");
    // A seed on a blank pixel is no error: the call succeeds and reports no component.
    EXPECT_TRUE(scanner.ExtractComponent(3, 3));
    EXPECT_TRUE(scanner.counts.empty());

    std::vector<BYTE> colour(16 * 4 * 3);
    // A row of 16 pixels takes 48 bytes at 24 bits and, in the bitmap below, 8 bytes at 4 bits.
    // Both sizes are consistent, so the depth is what gets refused.
    BITMAP full = {0, 16, 4, 48, 1, 24, colour.data()};
    EXPECT_FALSE(scanner.Run(&full, -1, -1, -1, -1));
    EXPECT_EQ(TakeError(), "ﾌﾙｶﾗｰ ｲﾒｰｼﾞ のテストには、対応していません。");
    BITMAP four = {0, 16, 4, 8, 1, 4, colour.data()};
    EXPECT_FALSE(scanner.Run(&four, -1, -1, -1, -1));
    EXPECT_EQ(TakeError(), "このタイプのビットマップには、対応していません。");
}

class CancellingProgress : public CProgressNotify {
public:
    // Lets three checks pass and cancels at the fourth.
    bool OnProcessCheckCancel() override { return ++checks > 3; }
    int checks = 0;
};

TEST(ComponentScannerTest, ACancelledScanStopsWithTheComponentsSoFarCleared) {
    // Two pieces of two pixels, in rows 1 and 5. The cancel falls between them, so one is counted
    // and erased and the other keeps its 2 pixels.
    const Picture picture = Picture(20, 10).FillRect(2, 1, 3, 1).FillRect(2, 5, 3, 5);
    PackedPicture packed = picture.Pack();
    BITMAP bitmap = packed.Bitmap();
    CollectingScanner scanner;
    CancellingProgress progress;
    scanner.SetProgress(&progress);
    scanner.SetBitmap(&bitmap);
    scanner.SetWindow({0, 0, 19, 9});
    ASSERT_TRUE(scanner.Prepare());
    EXPECT_FALSE(scanner.ScanWindow());
    EXPECT_EQ(scanner.GetComponentCount(), 1);
    EXPECT_EQ(Picture::FromPacked(packed).CountInk(), 2);
}

// Counts components without allocating.
class CountingScanner : public CComponentScanner {
public:
    const char* GetOperationName() override { return "テスト"; }
};

TEST(ComponentScannerTest, AFailedAllocationFailsWithItsRecord) {
    const Picture picture = Blots(120, 90, 6);
    const PackedPicture original = picture.Pack();
    PackedPicture packed = original;
    const size_t expected = picture.Components(Connectivity::Eight).size();
    const auto runs = ForEachFailingAllocation(
        [&] {
            // The scan erases its input, so the bits are restored before each run. Copying into
            // storage that already exists needs no allocation that could fail here instead of in
            // the scanner.
            std::copy(original.bits.begin(), original.bits.end(), packed.bits.begin());
            BITMAP bitmap = packed.Bitmap();
            CountingScanner scanner;
            scanner.SetBitmap(&bitmap);
            scanner.SetOptions(CComponentScanner::kEightConnected);
            scanner.SetWindow({0, 0, 119, 89});
            const bool scanned = scanner.Prepare() && scanner.ScanWindow();
            return std::tuple{scanned, IsErrorPending(), scanner.GetComponentCount()};
        },
        [&](const std::tuple<bool, bool, int>& outcome) {
            EXPECT_FALSE(std::get<0>(outcome));
            EXPECT_TRUE(std::get<1>(outcome));
            // A failure may come after some components were counted, so the count is bounded and
            // not fixed.
            EXPECT_LE(std::get<2>(outcome), static_cast<int>(expected));
            // Without this, the next run would see the old record as its own.
            ResetError();
        });
    // Guards against a loop that never made an allocation fail and so checked nothing.
    EXPECT_GT(runs, 2);
}

}  // namespace
}  // namespace qmtrace
