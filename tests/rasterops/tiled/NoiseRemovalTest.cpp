/*
 * Checks RemoveNoiseOrFillHoles, which erases small black components or fills small white ones,
 * tile by tile. Most tests go through Remove, which turns a Limits value into the long argument
 * list and returns the resulting picture. The expected picture is either drawn by hand, computed
 * by RemoveNaively from a labelling of the whole picture, or taken from a run with one tile larger
 * than the image. The remaining tests call the command directly, for drawing in place, for failing
 * allocations and for an observer that steps in before a component is handled.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rasterops/tiled/NoiseRemoval.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/RasterPictures.h"

namespace qmtrace {
namespace {

// One set of arguments for a run. A limit counts just when its flag is set, and `tile` serves as
// both width and height. Options of 0 behave as four-connected: the allocation test passes 0 and
// expects the four-connected labelling.
struct Limits {
    bool useCount = false;
    int count = 0;
    bool useSize = false;
    int width = 0;
    int height = 0;
    bool fillHoles = false;
    int options = 0;
    int tile = 64;
};

Picture Remove(const Picture& picture, const Limits& limits, RECT rect = {-1, -1, -1, -1},
               CCompressRasterMono* target = nullptr, POINT targetOffset = {0, 0}) {
    // A negative left edge stands for the whole picture, so this helper cannot pass a rectangle
    // that begins left of the raster.
    if (rect.left < 0) rect = {0, 0, picture.Width() - 1, picture.Height() - 1};
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    EXPECT_TRUE(raster.RemoveNoiseOrFillHoles(
        rect.left, rect.top, rect.right, rect.bottom, target, targetOffset.x, targetOffset.y,
        limits.useCount, limits.count, limits.useSize, limits.width, limits.height,
        limits.fillHoles, limits.options, limits.tile, limits.tile, nullptr));
    // A command that reports success must not leave an error pending either.
    EXPECT_EQ(TakeError(), "");
    return ReadRaster(raster);
}

// Every component of at most `limit` pixels that lies inside the picture goes.
Picture RemoveNaively(const Picture& picture, int limit, Connectivity connectivity) {
    Picture result = picture;
    for (const std::vector<POINT>& component : picture.Components(connectivity)) {
        // The limit is inclusive: with 6, a component of 6 pixels goes and one of 7 stays. Where
        // the component lies plays no part in the model.
        if (static_cast<int>(component.size()) > limit) continue;
        for (const POINT& p : component) result.Set(p.x, p.y, false);
    }
    return result;
}

TEST(NoiseRemovalTest, TheCountLimitErasesSpecksUpToItsSize) {
    const Picture picture = Picture::FromText({
        "..........",
        ".##....#..",
        ".#.....##.",
        "........#.",
        "..........",
    });
    // The left speck has 3 pixels and goes; the right one has 4 and stays, so the two sit on
    // either side of the limit.
    const Limits limits = {.useCount = true, .count = 3};
    EXPECT_EQ(Remove(picture, limits), Picture::FromText({
                                           "..........",
                                           ".......#..",
                                           ".......##.",
                                           "........#.",
                                           "..........",
                                       }));
}

TEST(NoiseRemovalTest, EqualsALabellingAndIsIndependentOfTheTileSize) {
    Picture picture = Picture::Random(150, 110, 0.25, 5);
    picture.FillRect(0, 0, 149, 0, false).FillRect(0, 109, 149, 109, false);
    picture.FillRect(0, 0, 0, 109, false).FillRect(149, 0, 149, 109, false);
    for (const auto& [options, connectivity] :
         {std::pair{kNoiseFourConnected, Connectivity::Four},
          std::pair{kNoiseEightConnected, Connectivity::Eight}}) {
        const Picture expected = RemoveNaively(picture, 6, connectivity);
        // A tile of 500 holds the 150 by 110 picture in one piece, while 17 and 40 cut through
        // many components that must still be counted whole.
        for (int tile : {17, 40, 500}) {
            const Limits limits = {.useCount = true, .count = 6, .options = options, .tile = tile};
            EXPECT_EQ(Remove(picture, limits), expected) << tile;
        }
    }
}

TEST(NoiseRemovalTest, SizeLimitsWithoutOrientationDoNotDependOnTheTileSize) {
    Picture picture(160, 120);
    for (int i = 0; i < 12; ++i) {
        // Lines of every length and direction, some longer than the tiles.
        picture.DrawLine(10 + 11 * i, 5 + 7 * i, 10 + 11 * i + (i % 3) * 9, 5 + 7 * i + i * 3, 1);
    }
    // The last two lines cross row 100 (the one for i = 11 runs from row 82 to 115), so they join
    // this full-width line in one component much larger than the limits.
    picture.FillRect(0, 100, 159, 100);
    for (bool holes : {false, true}) {
        Limits limits = {.useSize = true,
                         .width = 3,
                         .height = 30,
                         .fillHoles = holes,
                         .options = kNoiseEightConnected | kNoiseOrientationFree,
                         .tile = 500};
        const Picture whole = Remove(picture, limits);
        // Makes sure that the erasing run changed something, as equal results from runs that do
        // nothing would prove little. Hole filling is not held to this.
        if (!holes) {
            EXPECT_NE(whole, picture);
        }
        // Both tile sizes are below the height limit of 30, so a component within the limits can
        // be longer than a tile.
        for (int tile : {13, 29}) {
            limits.tile = tile;
            EXPECT_EQ(Remove(picture, limits), whole) << tile;
        }
    }
}

TEST(NoiseRemovalTest, TheSizeLimitsJudgeTheBoxAndTheConnectivity) {
    const Picture diagonal = Picture(12, 12).FillRect(4, 4, 4, 4).FillRect(5, 5, 5, 5);
    Limits limits = {.useSize = true, .width = 2, .height = 2, .options = kNoiseEightConnected};
    // Eight-connected, the two pixels form one component with a 2 by 2 box, which just fits.
    // Four-connected they are two boxes of 1 by 1, which fit as well.
    EXPECT_EQ(Remove(diagonal, limits), Picture(12, 12));
    limits.options = kNoiseFourConnected;
    EXPECT_EQ(Remove(diagonal, limits), Picture(12, 12));
    // With a width limit of 0 even a box one pixel wide is too wide, so both pixels stay.
    limits.width = 0;
    EXPECT_EQ(Remove(diagonal, limits), diagonal);
}

TEST(NoiseRemovalTest, WithoutOrientationALongThinLineGoesAndAcrossTilesToo) {
    const Picture line = Picture(120, 80).FillRect(30, 40, 69, 40);
    Limits limits = {.useSize = true, .width = 3, .height = 50};
    // The line is 40 wide and 1 high. As given, 40 exceeds the width limit of 3; with the limits
    // exchanged, 40 is within 50 and 1 within 3, so the orientation-free run erases it.
    EXPECT_EQ(Remove(line, limits), line);
    limits.options = kNoiseOrientationFree;
    EXPECT_EQ(Remove(line, limits), Picture(120, 80));
    limits.tile = 16;  // the line crosses several tiles
    EXPECT_EQ(Remove(line, limits), Picture(120, 80));
}

TEST(NoiseRemovalTest, WithoutOrientationEveryTileSeesALongLineWhole) {
    // Longer than the larger limit: kept, also by small tiles that would see only a piece of it
    // through margins of the smaller limit.
    const Picture line = Picture(260, 40).FillRect(50, 20, 199, 20);
    // The line is 150 pixels long, over both 3 and 100, so it fits in neither orientation.
    const Limits limits = {
        .useSize = true, .width = 3, .height = 100, .options = kNoiseOrientationFree, .tile = 16};
    EXPECT_EQ(Remove(line, limits), line);
}

TEST(NoiseRemovalTest, ASpeckAcrossTheRectangleEdgeStaysUnlessAllowed) {
    const Picture picture = Picture(40, 30).FillRect(9, 9, 10, 10).FillRect(20, 20, 20, 20);
    Limits limits = {.useCount = true, .count = 5};
    // Just one pixel of the 2 by 2 speck, (10, 10), lies in the rectangle. The speck stays whole,
    // while the single pixel at (20, 20) goes.
    EXPECT_EQ(Remove(picture, limits, {10, 10, 39, 29}), Picture(40, 30).FillRect(9, 9, 10, 10));
    limits.options = kNoiseMayCrossBorder;
    // Only the part inside the rectangle is written back.
    EXPECT_EQ(Remove(picture, limits, {10, 10, 39, 29}),
              Picture(40, 30).FillRect(9, 9, 10, 9).FillRect(9, 10, 9, 10));
}

TEST(NoiseRemovalTest, HoleFillingFillsSmallWhiteAreasOnly) {
    Picture ring = Picture(30, 20).FillRect(8, 5, 13, 10);
    // The hole is within the limit of 4, whereas the white around the block has 600 - 36 = 564
    // pixels and must not be filled.
    ring.FillRect(10, 7, 11, 7, false);  // a hole of 2 pixels
    const Limits limits = {.useCount = true, .count = 4, .fillHoles = true};
    EXPECT_EQ(Remove(ring, limits), Picture(30, 20).FillRect(8, 5, 13, 10));
}

TEST(NoiseRemovalTest, ErasedSpecksAreDrawnIntoTheTargetAtItsOffsets) {
    const Picture picture = Picture(50, 40).FillRect(5, 5, 5, 5).FillRect(20, 10, 30, 20);
    CCompressRasterMono target;
    ASSERT_TRUE(target.Create(60, 50));
    const Limits limits = {.useCount = true, .count = 3};
    EXPECT_EQ(Remove(picture, limits, {-1, -1, -1, -1}, &target, {7, 3}),
              Picture(50, 40).FillRect(20, 10, 30, 20));
    // The speck at (5, 5) moves by the offset (7, 3) to (12, 8). The large block was not erased
    // and so does not appear in the target.
    EXPECT_EQ(ReadRaster(target), Picture(60, 50).FillRect(12, 8, 12, 8));
}

TEST(NoiseRemovalTest, DirectModeClearsTheSpecksInPlace) {
    const Picture picture = Picture(50, 40).FillRect(5, 5, 6, 5).FillRect(20, 10, 30, 20);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    // The raster is its own target with offsets of 0, so each erased pixel falls on itself, and
    // kNoiseClearErased clears it there.
    ASSERT_TRUE(raster.RemoveNoiseOrFillHoles(0, 0, 49, 39, &raster, 0, 0, true, 3, false, 0, 0,
                                              false, kNoiseDirect | kNoiseClearErased, 16, 16,
                                              nullptr));
    EXPECT_EQ(ReadRaster(raster), Picture(50, 40).FillRect(20, 10, 30, 20));
}

TEST(NoiseRemovalTest, AFailedAllocationFailsTheCommandWithItsMessage) {
    const Picture picture = Picture::Random(60, 40, 0.2, 8);
    const Picture expected = RemoveNaively(picture, 2, Connectivity::Four);
    auto raster = std::make_unique<CCompressRasterMono>();
    FillRaster(*raster, picture);
    int failed = 0;
    const auto check = [&](bool done) {
        const std::string error = TakeError();
        if (done) {
            EXPECT_EQ(ReadRaster(*raster), expected);
        } else {
            ++failed;
            EXPECT_NE(error, "");
        }
        // Every run gets a new raster, since a run may have altered the old one. The lambda below
        // holds `raster` by reference and so sees the replacement.
        raster = std::make_unique<CCompressRasterMono>();
        FillRaster(*raster, picture);
    };
    ForEachFailingAllocation(
        [&] {
            // A run that returns true but leaves an error pending is counted as failed, so `check`
            // then demands its message.
            return raster->RemoveNoiseOrFillHoles(0, 0, 59, 39, nullptr, 0, 0, true, 2, false, 0, 0,
                                                  false, 0, 25, 25, nullptr) &&
                   !IsErrorPending();
        },
        check);
    EXPECT_GT(failed, 10);
}

class CountingObserver : public CComponentObserver {
public:
    bool OnComponent(int phase, std::span<const POINT> /*points*/, bool keep, int /*offsetX*/,
                     int /*offsetY*/, bool* proceed) override {
        // Counts a component once, in phase 0, and not again should it be reported in another
        // phase. Clearing `proceed` stops the erasing of this component, while the return value of
        // true lets the command go on to the next.
        if (phase == 0 && !keep) {
            ++erased;
            *proceed = false;  // keep the raster as it was
        }
        return true;
    }
    int erased = 0;
};

TEST(NoiseRemovalTest, AnObserverSeesEachComponentAndMaySkipItsHandling) {
    const Picture picture = Picture(40, 30).FillRect(5, 5, 5, 5).FillRect(30, 20, 31, 20);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    CountingObserver observer;
    ASSERT_TRUE(raster.RemoveNoiseOrFillHoles(0, 0, 39, 29, nullptr, 0, 0, true, 3, false, 0, 0,
                                              false, kNoiseDirect, 64, 64, &observer));
    // Both specks, of 1 and 2 pixels, are within the limit of 3 and are reported for erasing, yet
    // the picture stays as it was because the observer declined each.
    EXPECT_EQ(observer.erased, 2);
    EXPECT_EQ(ReadRaster(raster), picture);
}

}  // namespace
}  // namespace qmtrace
