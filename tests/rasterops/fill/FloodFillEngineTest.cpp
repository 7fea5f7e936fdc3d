/*
 * Checks a flood fill engine against a simple picture model that finds connected components on its
 * own. A test subclass gives the engine its rows and window and collects the batches of records it
 * reports; these are expanded into pixels and compared with the model's region, while the packed
 * image must have lost exactly those pixels. Further tests cover batch sizes, progress,
 * cancelling, refused seeds and failing allocations. Setup comes before Fill on every engine, and
 * a fill changes the image, so a second run needs a fresh one unless it is meant to go on from the
 * first.
 */
#include <algorithm>
#include <random>
#include <vector>

#include <gmock/gmock.h>

#include "foundation/task/Progress.h"
#include "rasterops/fill/FloodFillEngine.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

using testing::ElementsAre;

// Fills the packed rows of a picture and keeps every batch.
class PictureFloodFill : public CFloodFillEngine {
public:
    // The picture is held by reference and must outlive the fill; the tests read the result from
    // that same picture afterwards.
    PictureFloodFill(PackedPicture& packed, RECT window, bool inverted = false)
        : m_packed(packed), m_window(window), m_inverted(inverted) {}

    // The batch is copied before the answer is given, so a refused batch is kept as well. With
    // refuseAfter at 0 the first batch is refused, and a negative value accepts them all.
    bool StorePoints(std::span<const POINT> records, bool final) override {
        batches.emplace_back(records.begin(), records.end());
        finals.push_back(final);
        return refuseAfter < 0 || static_cast<int>(batches.size()) <= refuseAfter;
    }
    void GetWindowBounds(RECT& window) override { window = m_window; }
    // Rows outside the window give null, so the engine gets no address for pixels it must not
    // touch.
    BYTE* GetRowAddress(int y) override {
        return y >= m_window.top && y <= m_window.bottom ? m_packed.Row(y) : nullptr;
    }
    bool IsInverted() override { return m_inverted; }

    // The pixels that the records stand for, each as often as it was reported.
    std::vector<POINT> ReportedPixels(int* blockCount = nullptr) const {
        std::vector<POINT> pixels;
        int blocks = 0;
        for (const auto& batch : batches) {
            for (size_t i = 0; i < batch.size(); ++i) {
                if (batch[i].x != kPaintBlockMark) {
                    pixels.push_back(batch[i]);
                    continue;
                }
                // A block takes three records: the mark, the top left corner and the bottom right
                // corner, both inclusive. Reading the next two entries relies on a block not being
                // split between two batches.
                ++blocks;
                const POINT from = batch[i + 1];
                const POINT to = batch[i + 2];
                // Blocks are one byte wide: they start at a multiple of 8 and cover 8 pixels
                // across, such as x 400 to 407.
                EXPECT_EQ(from.x % 8, 0);
                EXPECT_EQ(to.x, from.x + 7);
                for (int y = from.y; y <= to.y; ++y)
                    for (int x = from.x; x <= to.x; ++x) pixels.push_back({x, y});
                // Skips the two corner records; the loop's own step skips the mark.
                i += 2;
            }
        }
        if (blockCount) *blockCount = blocks;
        return pixels;
    }

    std::vector<std::vector<POINT>> batches;
    std::vector<bool> finals;
    int refuseAfter = -1;

private:
    PackedPicture& m_packed;
    RECT m_window;
    bool m_inverted;
};

// Rounds half up for positive values: 10000 of 52000 is 19.23 and gives 19.
int RoundToPercent(double part, double whole) {
    return static_cast<int>(part / whole * 100.0 + 0.5);
}

// Orders by row and then by column, so that two lists can be compared whatever order they were
// found in. Duplicates stay, so a pixel reported twice makes the comparison fail.
std::vector<POINT> Sorted(std::vector<POINT> points) {
    std::sort(points.begin(), points.end(),
              [](POINT a, POINT b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return points;
}

// Windows include their right and bottom edges, hence the - 1.
RECT WholeWindow(const Picture& picture) {
    return {0, 0, picture.Width() - 1, picture.Height() - 1};
}

// The largest component of the model inside a window, in picture coordinates.
std::vector<POINT> LargestRegion(const Picture& picture, RECT window, Connectivity connectivity) {
    // Only the window is copied, so parts that are joined solely by pixels outside it count as
    // separate regions, just as a fill confined to the window would see them.
    Picture inside(window.right - window.left + 1, window.bottom - window.top + 1);
    for (int y = window.top; y <= window.bottom; ++y)
        for (int x = window.left; x <= window.right; ++x)
            inside.Set(x - window.left, y - window.top, picture.At(x, y));
    std::vector<POINT> region;
    for (auto& component : inside.Components(connectivity))
        if (component.size() > region.size()) region = std::move(component);
    // The components were found relative to the window's corner; this moves them back to picture
    // coordinates.
    for (POINT& p : region) p = {p.x + window.left, p.y + window.top};
    return region;
}

// The picture is taken by value, so the caller's own stays as it was.
Picture Without(Picture picture, const std::vector<POINT>& region) {
    for (const POINT p : region) picture.Set(p.x, p.y, false);
    return picture;
}

// Discs and bars with holes: solid areas for the blocks, ragged edges for the pixels.
Picture Blobs(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    Picture picture(width, height);
    for (int i = 0; i < 12; ++i) {
        // The seed fixes the generator, but the standard leaves the distributions' results to the
        // library, so the shapes may differ between platforms. The tests therefore derive what
        // they expect from the picture itself.
        std::uniform_real_distribution<double> x(0, width), y(0, height), r(4, width / 4.0);
        picture.FillDisc(x(random), y(random), r(random));
    }
    picture.FillRect(width / 5, height / 3, width - 3, height / 3 + 40);
    std::uniform_int_distribution<int> px(0, width - 1), py(0, height - 1);
    // Clears single pixels at random, about one in 150: up to 800 in a picture of 400 by 300,
    // fewer where they fall on clear ground or on each other.
    for (int i = 0; i < width * height / 150; ++i) picture.Set(px(random), py(random), false);
    return picture;
}

// One run of the model test; fillClear chooses whether clear or set pixels form the region.
struct FillCase {
    int width;
    int height;
    unsigned seed;
    UINT options;
    bool fillClear;
    RECT window;  // all -1: the whole picture
};

class FloodFillModelTest : public testing::TestWithParam<FillCase> {};

TEST_P(FloodFillModelTest, FillsTheConnectedRegionAndReportsEachPixelOnce) {
    const FillCase& c = GetParam();
    const Picture ink = Blobs(c.width, c.height, c.seed);
    // Filling clear pixels works on the same shapes seen the other way round.
    const Picture target = c.fillClear ? ink.Inverted() : ink;
    // Some windows start and end inside a byte, such as x 13 to 390, so the edges must be cut to
    // single pixels there.
    const RECT window = c.window.left < 0 ? WholeWindow(ink) : c.window;
    // Options of 0 count as four-connected, which one of the cases below relies on.
    const Connectivity connectivity =
        (c.options & CFloodFillEngine::kEightConnected) ? Connectivity::Eight : Connectivity::Four;

    // The largest region inside the window, so that blocks have room.
    const std::vector<POINT> region = LargestRegion(target, window, connectivity);
    ASSERT_FALSE(region.empty());
    // An entry from the middle of the list is sure to lie in the region, which a computed centre
    // would not be if there were holes.
    const POINT seed = region[region.size() / 2];

    PackedPicture image = ink.Pack(3);
    PictureFloodFill fill(image, window);
    fill.SetOptions(c.options);
    ASSERT_TRUE(fill.Setup());
    ASSERT_TRUE(fill.Fill(seed.x, seed.y, c.fillClear, nullptr)) << TakeError();

    int blocks = 0;
    // Comparing lists, not sets, is what proves that each pixel is reported once, whether alone or
    // as part of a block.
    EXPECT_EQ(Sorted(fill.ReportedPixels(&blocks)), Sorted(region));
    EXPECT_EQ(fill.GetArea(), static_cast<double>(region.size()));
    // Filling clear pixels sets them. The model can only clear a region, so the picture is
    // inverted, cleared there and inverted back.
    const Picture expected =
        c.fillClear ? Without(ink.Inverted(), region).Inverted() : Without(ink, region);
    EXPECT_EQ(Picture::FromPacked(image), expected);
    // The smallest case may be too ragged to hold a whole block, so blocks are demanded of the
    // large pictures only.
    if (c.width >= 300) {
        EXPECT_GT(blocks, 0);
    }
    EXPECT_TRUE(fill.finals.back());
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FloodFillModelTest,
    testing::Values(
        FillCase{61, 43, 1, CFloodFillEngine::kFourConnected, false, {-1, -1, -1, -1}},
        FillCase{400, 300, 2, CFloodFillEngine::kFourConnected, false, {-1, -1, -1, -1}},
        FillCase{400, 300, 3, CFloodFillEngine::kEightConnected, false, {-1, -1, -1, -1}},
        FillCase{401, 333, 4, CFloodFillEngine::kEightConnected, true, {-1, -1, -1, -1}},
        FillCase{397, 310, 5, CFloodFillEngine::kFourConnected, true, {-1, -1, -1, -1}},
        FillCase{420, 320, 6, 0, false, {13, 9, 390, 301}},
        FillCase{420, 320, 7, CFloodFillEngine::kEightConnected, false, {77, 5, 411, 250}}));

TEST(FloodFillEngineTest, ASolidSquareIsMostlyBlocks) {
    // The square spans x 400 to 599, which begins and ends on byte edges, so blocks can cover its
    // full width.
    PackedPicture image = Picture(1000, 1000).FillRect(400, 400, 599, 599).Pack();
    PictureFloodFill fill(image, {0, 0, 999, 999});
    ASSERT_TRUE(fill.Setup());
    ASSERT_TRUE(fill.Fill(500, 500, false, nullptr));
    int blocks = 0;
    const std::vector<POINT> pixels = fill.ReportedPixels(&blocks);
    EXPECT_EQ(Sorted(pixels), Sorted(Picture(1000, 1000)
                                         .FillRect(400, 400, 599, 599)
                                         .Component({500, 500}, Connectivity::Four)));
    EXPECT_EQ(fill.GetArea(), 40000.0);
    EXPECT_EQ(fill.GetBoundingBox(), (RECT{400, 400, 599, 599}));
    EXPECT_GT(blocks, 0);
    size_t records = 0;
    for (const auto& batch : fill.batches) records += batch.size();
    // Reported one by one the pixels would take 40000 records. A block replaces its pixels with
    // three, so the total must fall below half.
    EXPECT_LT(records, 40000u / 2);
    EXPECT_EQ(Picture::FromPacked(image).CountInk(), 0);
}

// The smallest region: no full batch comes first, so its one record arrives in a batch already
// marked as final.
TEST(FloodFillEngineTest, ALonePixelIsOneFinalBatch) {
    PackedPicture image = Picture::FromText({"...", ".#.", "..."}).Pack();
    PictureFloodFill fill(image, {0, 0, 2, 2});
    ASSERT_TRUE(fill.Setup());
    ASSERT_TRUE(fill.Fill(1, 1, false, nullptr));
    EXPECT_THAT(fill.batches, ElementsAre(ElementsAre(POINT{1, 1})));
    EXPECT_THAT(fill.finals, ElementsAre(true));
    EXPECT_EQ(fill.GetArea(), 1.0);
    EXPECT_EQ(fill.GetBoundingBox(), (RECT{1, 1, 1, 1}));
}

TEST(FloodFillEngineTest, DiagonalsJoinOnlyWithEightNeighbours) {
    const Picture diagonal = Picture::FromText({"#...", ".#..", "..#.", "...#"});
    // When both options are given, eight-connected wins: the area is 4, as with that option alone.
    for (const auto& [options, area] :
         {std::pair{CFloodFillEngine::kFourConnected, 1.0},
          std::pair{CFloodFillEngine::kEightConnected, 4.0},
          std::pair{CFloodFillEngine::kFourConnected | CFloodFillEngine::kEightConnected, 4.0}}) {
        PackedPicture image = diagonal.Pack();
        PictureFloodFill fill(image, {0, 0, 3, 3});
        fill.SetOptions(options);
        ASSERT_TRUE(fill.Setup());
        ASSERT_TRUE(fill.Fill(1, 1, false, nullptr));
        EXPECT_EQ(fill.GetArea(), area);
    }
}

TEST(FloodFillEngineTest, StopsAtTheBorderAfterReportingThePixelsSoFar) {
    // The bar runs to x 19, the last column of the window, while the seed at x 5 is well inside
    // it.
    const Picture bar = Picture(20, 5).FillRect(2, 2, 19, 2);
    PackedPicture image = bar.Pack();
    PictureFloodFill fill(image, {0, 0, 19, 4});
    fill.SetOptions(CFloodFillEngine::kStopAtBorder);
    ASSERT_TRUE(fill.Setup());
    EXPECT_FALSE(fill.Fill(5, 2, false, nullptr));
    EXPECT_EQ(TakeError(), "ペイントデータの取得が、ラスターイメージの境界まで、達しました。");
    // The fill fails, yet what was found still arrives in one final batch, so the caller can put
    // those pixels back.
    EXPECT_TRUE(fill.IsBorderReached());
    EXPECT_THAT(fill.finals, ElementsAre(true));
    const std::vector<POINT> reported = fill.ReportedPixels();
    EXPECT_FALSE(reported.empty());
    // The pixel on the border itself is not reported, and the image check below shows that it is
    // not cleared either. Exactly the reported pixels have gone.
    for (const POINT p : reported) EXPECT_LT(p.x, 19);
    EXPECT_EQ(Picture::FromPacked(image), Without(bar, reported));
}

TEST(FloodFillEngineTest, RefusesASeedOfTheOtherColourOrOutside) {
    const Picture picture = Picture::FromText({"##.", "#.."});
    PackedPicture image = picture.Pack();
    PictureFloodFill fill(image, {0, 0, 2, 1});
    ASSERT_TRUE(fill.Setup());
    // The seed lies inside the window but is clear, while the fill looks for set pixels. The next
    // seed, x 3, is one past the last column; neither attempt may alter the image.
    EXPECT_FALSE(fill.Fill(2, 1, false, nullptr));
    EXPECT_EQ(TakeError(),
              "指定された位置のラスターデータの色が、正しくありませんので、計算できません。");
    EXPECT_TRUE(fill.IsWrongColor());
    EXPECT_FALSE(fill.Fill(3, 0, false, nullptr));
    EXPECT_EQ(TakeError(), "指定された位置が、ラスターの範囲外です。");
    EXPECT_EQ(Picture::FromPacked(image), picture);

    // Seen inverted, the clear pixels are the region.
    PictureFloodFill inverted(image, {0, 0, 2, 1}, true);
    ASSERT_TRUE(inverted.Setup());
    // The three clear pixels touch along their sides, so they form one region. The fill sets them
    // in the real image, which brings the ink from 3 to 6.
    ASSERT_TRUE(inverted.Fill(2, 1, false, nullptr));
    EXPECT_EQ(inverted.GetArea(), 3.0);
    EXPECT_EQ(Picture::FromPacked(image).CountInk(), 6);
}

class CountingProgress : public CProgressNotify {
public:
    bool OnProcessProgress(int percent) override {
        percents.push_back(percent);
        return true;
    }
    // Counts first and compares afterwards: with cancelAfter at 0 the first check cancels, with
    // 1000 it is the 1001st.
    bool OnProcessCheckCancel() override { return ++checks > cancelAfter; }

    std::vector<int> percents;
    int checks = 0;
    int cancelAfter = 1000;
};

TEST(FloodFillEngineTest, LargeRegionsComeInBatchesWithProgress) {
    // A comb of one-pixel lines is filled without blocks: 100 teeth of 250 pixels and a spine.
    Picture comb(200, 260);
    comb.FillRect(0, 0, 199, 0);
    // Teeth stand in every other column, and row 0 belongs to the spine, so each of the 100 teeth
    // adds 249 pixels: 200 + 24900 = 25100.
    for (int x = 0; x < 200; x += 2) comb.FillRect(x, 1, x, 249);
    PackedPicture image = comb.Pack();
    PictureFloodFill fill(image, {0, 0, 199, 259});
    CountingProgress progress;
    ASSERT_TRUE(fill.Setup());
    ASSERT_TRUE(fill.Fill(0, 0, false, &progress));
    const double area = 200 + 100 * 249;
    EXPECT_EQ(fill.GetArea(), area);
    ASSERT_EQ(fill.batches.size(), 3u);
    // A batch holds 10000 records, so 25100 single pixels come as 10000, 10000 and 5100, and only
    // the last is marked final.
    EXPECT_THAT(fill.finals, ElementsAre(false, false, true));
    EXPECT_EQ(fill.batches[0].size(), 10000u);
    EXPECT_EQ(fill.batches[2].size(), static_cast<size_t>(area) - 20000);
    // Progress is measured against the window's 52000 pixels, not the region's size, which is not
    // known beforehand. The steps are 0, 19, 38 and then 100 at the end.
    EXPECT_THAT(progress.percents, ElementsAre(0, RoundToPercent(10000, 200 * 260),
                                               RoundToPercent(20000, 200 * 260), 100));
}

// A batch that fills up is handed over as not final even if no pixel follows. The end is then told
// by an empty batch, so a receiver must accept a span without records.
TEST(FloodFillEngineTest, AnExactBatchIsFollowedByAnEmptyFinalOne) {
    PackedPicture image = Picture(10000, 1).FillRect(0, 0, 9999, 0).Pack();
    PictureFloodFill fill(image, {0, 0, 9999, 0});
    ASSERT_TRUE(fill.Setup());
    ASSERT_TRUE(fill.Fill(0, 0, false, nullptr));
    ASSERT_EQ(fill.batches.size(), 2u);
    EXPECT_EQ(fill.batches[0].size(), 10000u);
    EXPECT_TRUE(fill.batches[1].empty());
    EXPECT_THAT(fill.finals, ElementsAre(false, true));
}

TEST(FloodFillEngineTest, CancellingOrARefusedBatchStopsTheFill) {
    Picture solid = Picture(300, 300).FillRect(0, 0, 299, 299);
    PackedPicture image = solid.Pack();
    PictureFloodFill fill(image, {0, 0, 299, 299});
    CountingProgress progress;
    progress.cancelAfter = 0;
    ASSERT_TRUE(fill.Setup());
    EXPECT_FALSE(fill.Fill(150, 150, false, &progress));
    EXPECT_TRUE(IsErrorCancel());
    EXPECT_EQ(TakeError(), "キャンセルされました。");

    // The cancelled fill may already have cleared pixels, so the second run starts from a fresh
    // picture.
    image = solid.Pack();
    PictureFloodFill refusing(image, {0, 0, 299, 299});
    refusing.refuseAfter = 0;
    ASSERT_TRUE(refusing.Setup());
    EXPECT_FALSE(refusing.Fill(150, 150, false, nullptr));
    // After the refusal no further batch is offered, not even an empty final one.
    EXPECT_EQ(refusing.batches.size(), 1u);
}

// Counts what it is given without allocating.
class CountingFill : public CFloodFillEngine {
public:
    explicit CountingFill(PackedPicture& packed) : m_packed(packed) {}
    // Storing the batches would add allocations of its own to the runs below; a plain sum does
    // not.
    bool StorePoints(std::span<const POINT> records, bool) override {
        stored += static_cast<int64_t>(records.size());
        return true;
    }
    void GetWindowBounds(RECT& window) override {
        window = {0, 0, m_packed.width - 1, m_packed.height - 1};
    }
    BYTE* GetRowAddress(int y) override { return m_packed.Row(y); }
    bool IsInverted() override { return false; }
    int64_t stored = 0;

private:
    PackedPicture& m_packed;
};

TEST(FloodFillEngineTest, AFailedAllocationFailsWithItsRecord) {
    const Picture picture = Blobs(300, 200, 8);
    const std::vector<POINT> region =
        LargestRegion(picture, WholeWindow(picture), Connectivity::Four);
    const POINT seed = region[region.size() / 2];
    struct Outcome {
        bool filled;
        bool recorded;
        double area;
    };
    const PackedPicture original = picture.Pack();
    PackedPicture image = original;
    const auto runs = ForEachFailingAllocation(
        [&] {
            // Each run starts from the full picture, since a run that failed midway may have
            // cleared part of it. Copying into the existing buffer needs no new memory.
            std::copy(original.bits.begin(), original.bits.end(), image.bits.begin());
            CountingFill fill(image);
            // A failed Setup skips the fill, so a failure in either step comes out as false.
            const bool filled = fill.Setup() && fill.Fill(seed.x, seed.y, false, nullptr);
            return Outcome{filled, IsErrorPending(), fill.GetArea()};
        },
        [&](const Outcome& outcome) {
            // A run hit by a failure must report it and leave an error record behind; returning
            // false alone is not enough.
            EXPECT_FALSE(outcome.filled);
            EXPECT_TRUE(outcome.recorded);
            // Clears the record, which would otherwise still be pending in the next run and hide a
            // missing one.
            ResetError();
        });
    EXPECT_GT(runs, 3);
}

}  // namespace
}  // namespace qmtrace
