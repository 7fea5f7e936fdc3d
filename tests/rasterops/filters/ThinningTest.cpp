/*
 * Checks the thinning of ink strokes to lines one pixel wide, both through the function
 * ThinRasterLines on raw planes and through the filter object on a bound bitmap. The fixture
 * builds the filter's two sub-pass tables once per test, and its Thin helper passes them to the
 * raw function with guarded input and output planes. The tests look at exact results for small
 * shapes, at topology for a larger drawing, at the rules in the tables themselves and at the
 * behaviour when the sub-pass limit is reached.
 */
#include <vector>

#include <gtest/gtest.h>

#include "rasterops/filters/FilterModel.h"
#include "rasterops/filters/Thinning.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

class ThinningTest : public testing::Test {
protected:
    // A fatal assertion here keeps the test body from running, so the tests can use the filter and
    // its tables without checking them again.
    void SetUp() override {
        filter = NewThinningFilter();
        ASSERT_NE(filter, nullptr);
        ASSERT_TRUE(filter->BuildTables());
    }

    struct Outcome {
        bool ok;
        Picture picture;
        int subPasses;
    };

    // Runs the raw function on fresh planes. The picture passed in is left alone, and the result
    // is taken from whichever plane resultIn names.
    Outcome Thin(const Picture& picture, int mode, int maxSubPasses = 1000, bool failAtLimit = true,
                 ThinResultIn resultIn = ThinResultIn::In) {
        const int rowBytes = (picture.Width() + 7) / 8 + 1;
        GuardedPlane in(picture, rowBytes);
        GuardedPlane out(Picture(picture.Width(), picture.Height()), rowBytes);
        // No run can report -1, so a count that the function fails to set shows up.
        int subPasses = -1;
        const bool ok = ThinRasterLines(out.Data(), in.Data(), rowBytes, in.Size(),
                                        filter->GetTable(0), filter->GetTable(1), resultIn,
                                        maxSubPasses, failAtLimit, &subPasses, nullptr, mode);
        GuardedPlane& result = resultIn == ThinResultIn::Out ? out : in;
        // The planes are wider than the picture: 24 pixels take 3 bytes plus a spare one, so 32
        // pixels come back and the last 8 are cut off.
        return {ok, Crop(result.ToPicture(), picture.Width()), subPasses};
    }

    static Picture Crop(const Picture& full, int width) {
        Picture picture(width, full.Height());
        for (int y = 0; y < full.Height(); ++y) {
            for (int x = 0; x < width; ++x) picture.Set(x, y, full.At(x, y));
        }
        return picture;
    }

    std::unique_ptr<CThinningFilter> filter;
};

// The block covers x 9 to 10 and the line stands at x 13, so both share byte 1 in rows 5 and 6.
// Without the repair passes the block vanishes altogether, while the line stays in both runs.
TEST_F(ThinningTest, ATwoByTwoBlockKeepsItsTopLeftPixelOnlyWithTheRepairPasses) {
    // Other ink in the same bytes must not matter.
    const Picture block = Picture(24, 12).FillRect(9, 5, 10, 6).FillRect(13, 2, 13, 9);
    Picture expected = Picture(24, 12).FillRect(13, 2, 13, 9);
    const Outcome repaired = Thin(block, kThinRepair);
    ASSERT_TRUE(repaired.ok);
    // FillRect changes expected in place and returns it, which adds the one surviving pixel to the
    // line.
    EXPECT_EQ(repaired.picture, expected.FillRect(9, 5, 9, 5));

    const Outcome plain = Thin(block, 0);
    ASSERT_TRUE(plain.ok);
    EXPECT_EQ(plain.picture, Picture(24, 12).FillRect(13, 2, 13, 9));
}

TEST_F(ThinningTest, AOnePixelLineStaysAndFinishesAfterTwoSubPasses) {
    for (int mode : {0, kThinRepair, kThinRepair | kThinSwapSubPasses}) {
        for (const Picture& line :
             {Picture(30, 9).FillRect(3, 4, 26, 4), Picture(9, 30).FillRect(4, 3, 4, 26)}) {
            for (ThinResultIn place : {ThinResultIn::In, ThinResultIn::Out}) {
                const Outcome outcome = Thin(line, mode, 1000, true, place);
                ASSERT_TRUE(outcome.ok);
                EXPECT_EQ(outcome.picture, line);
                // A line with nothing to clear reports 1, whereas a run that is cut off by a limit
                // of 3 reports 3.
                EXPECT_EQ(outcome.subPasses, 1);
            }
        }
    }
}

TEST_F(ThinningTest, AStrokeTwoPixelsThickBecomesOneThickAndStaysConnected) {
    const Picture stroke = Picture(40, 10).FillRect(4, 4, 35, 5);
    const Outcome outcome = Thin(stroke, kThinRepair);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.picture.Components(Connectivity::Eight).size(), 1u);
    // The two columns at either end are left out, as the ends of the stroke may wear away. In
    // between, the sum of 1 means that exactly one of the two rows is still set.
    for (int x = 6; x <= 33; ++x) {
        EXPECT_EQ(outcome.picture.At(x, 4) + outcome.picture.At(x, 5), 1) << x;
    }
}

TEST_F(ThinningTest, TheLimitFailsWithItsMessageOnlyWhenAsked) {
    const Picture thick = Picture(30, 30).FillRect(5, 5, 24, 24);
    const Outcome failed = Thin(thick, kThinRepair, 1, true);
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(TakeError(), "線が太すぎて、細線化できません。");
    // A failed run does not restore the plane: the ink already cleared by its one sub-pass is
    // gone, so callers cannot count on their input after a failure.
    EXPECT_LT(failed.picture.CountInk(), thick.CountInk());

    const Outcome partial = Thin(thick, kThinRepair, 3, false);
    EXPECT_TRUE(partial.ok);
    EXPECT_EQ(TakeError(), "");
    EXPECT_EQ(partial.subPasses, 3);
}

// A drawing whose strokes keep 3 blank pixels from the edges.
Picture Drawing() {
    Picture picture(90, 70);
    picture.DrawLine(5, 6, 80, 20, 4.5);
    picture.DrawCircle(45, 42, 18, 5);
    picture.DrawRect(8, 30, 30, 62, 3);
    picture.DrawLine(60, 62, 84, 34, 2);
    picture.FillRect(70, 50, 80, 60);
    return picture;
}

TEST_F(ThinningTest, WithRepairTheResultIsAFixedPointInsideTheInkWithTheSameTopology) {
    const Picture drawing = Drawing();
    for (int mode : {kThinRepair, kThinRepair | kThinSwapSubPasses}) {
        const Outcome thin = Thin(drawing, mode);
        ASSERT_TRUE(thin.ok);
        for (int y = 0; y < drawing.Height(); ++y) {
            for (int x = 0; x < drawing.Width(); ++x) {
                if (thin.picture.At(x, y)) {
                    ASSERT_TRUE(drawing.At(x, y)) << x << "," << y;
                }
            }
        }
        // Equal numbers of 8-connected pieces and of holes show that no stroke was broken or lost
        // and no loop was opened or filled.
        EXPECT_EQ(thin.picture.Components(Connectivity::Eight).size(),
                  drawing.Components(Connectivity::Eight).size());
        EXPECT_EQ(thin.picture.CountHoles(), drawing.CountHoles());
        // The second run uses the same mode and must find nothing to clear, so its count is that
        // of a finished line.
        const Outcome again = Thin(thin.picture, mode);
        ASSERT_TRUE(again.ok);
        EXPECT_EQ(again.picture, thin.picture);
        EXPECT_EQ(again.subPasses, 1);
    }
}

// A nonzero entry keeps the pixel. The last index has all nine bits set, and centre plus one
// neighbour is the end of a line, which must stay or lines would shrink from their tips.
TEST_F(ThinningTest, TheRulesNeverClearAFullNeighbourhoodOrALineEnd) {
    for (int pass = 0; pass < 2; ++pass) {
        const BYTE* table = filter->GetTable(pass);
        EXPECT_NE(table[kNeighborTableSize - 1], 0);
        for (int neighbour : {kBitN, kBitNE, kBitE, kBitSE, kBitS, kBitSW, kBitW, kBitNW}) {
            EXPECT_NE(table[1 << kBitCentre | 1 << neighbour], 0);
        }
        // Seven set neighbours around one clear side: cleared (7, not 6).
        EXPECT_EQ(table[(kNeighborTableSize - 1) & ~(1 << (pass == 0 ? kBitS : kBitN))], 0);
    }
}

TEST_F(ThinningTest, TheFilterThinsABoundBitmapAndTheRepairPassesKeepEqualRangesEqual) {
    PackedPicture packed = Picture(20, 12).FillRect(2, 3, 17, 7).Pack();
    BITMAP bitmap = packed.Bitmap();
    ASSERT_TRUE(filter->AttachBitmap(bitmap, 0, 0, 19, 11));
    ASSERT_TRUE(filter->Thin(CNeighborLutFilter::kCycleUntilConverged, 100));
    const Picture thin = Picture::FromPacked(packed);
    EXPECT_EQ(thin.Components(Connectivity::Eight).size(), 1u);
    // The bar is 16 by 5, or 80 pixels, and comes down to fewer than 20 in one piece.
    EXPECT_LT(thin.CountInk(), 20);

    PackedPicture block = Picture(20, 12).FillRect(2, 2, 17, 9).Pack();
    bitmap = block.Bitmap();
    ASSERT_TRUE(filter->AttachBitmap(bitmap, 0, 0, 19, 11));
    // Eight rows of ink cannot be thinned within a limit of 1. The filter reports this with its
    // own message, which differs from that of ThinRasterLines.
    EXPECT_FALSE(filter->Thin(CNeighborLutFilter::kCycleUntilConverged, 1));
    EXPECT_EQ(TakeError(), "太い線があるため、細線化できません");

    GuardedPlane plane(Picture::Random(40, 12, 0.5, 9), 6);
    // The copy equals the plane, so the repair passes have nothing to put right and must set the
    // flag, which is false before each call.
    std::vector<BYTE> copy(plane.Data(), plane.Data() + plane.Size());
    bool unchanged = false;
    ThinningRowPassA(&unchanged, copy.data(), plane.Data(), 6, plane.Size());
    EXPECT_TRUE(unchanged);
    unchanged = false;
    ThinningRowPassB(&unchanged, copy.data(), plane.Data(), 6, 3 * 6);  // shorter than four rows
    EXPECT_TRUE(unchanged);
}

}  // namespace
}  // namespace qmtrace
