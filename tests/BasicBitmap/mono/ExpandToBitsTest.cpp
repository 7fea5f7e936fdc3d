/*
 * Draws one-bit rasters into packed bitmaps at reduced, equal and enlarged sizes and checks the
 * pixels that come out. A test usually fills a raster from a Picture, packs a destination picture
 * into bytes, lets ExpandToBits or CopyToBitmapBits draw there, and unpacks the bytes for the
 * comparison. Rectangles are passed as inclusive corners, so a width of 20 ends at column 19. The
 * parameterised suite repeats its cases for expansion methods 1 and 2. The remaining tests cover
 * refused arguments, rows kept in the work file, failing allocations and attached images.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/bits/SkipLine.h"
#include "BasicBitmap/bits/StretchScale.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "foundation/io/WorkFile.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"
#include "support/RasterPictures.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// The first corner pair is the source range and the second the destination range, both inclusive.
// Five source cells over ten destination cells give each source cell twice, so cell 7 reads source
// 3. Ten over five give each destination cell a pair, so cell 3 covers source 6 to 7.
TEST(PositionTables, ReduceAndEnlargeByHalvesAndDoubles) {
    int start[16];
    int end[16];
    CCompressRasterMono::BuildPositionTables(start, end, 0, 4, 0, 9, 16, nullptr, nullptr);
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(start[k], k / 2) << k;
        EXPECT_EQ(end[k], k / 2) << k;
    }
    CCompressRasterMono::BuildPositionTables(start, end, 0, 9, 0, 4, 16, nullptr, nullptr);
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(start[k], 2 * k);
        EXPECT_EQ(end[k], 2 * k + 1);
    }
}

class ExpandMethods : public testing::TestWithParam<int> {};

// A width of 77 is no multiple of 8: the last byte of a row holds only 5 pixels, which brings the
// partial byte at the row end into the comparison.
TEST_P(ExpandMethods, OneToOneIsExactAndInvertedIsTheComplement) {
    const Picture picture = Picture::Random(77, 13, 0.4, 21);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    raster.SetExpansionMethod(GetParam());
    for (const bool invert : {false, true}) {
        PackedPicture out = Picture(77, 13).Pack();
        BITMAP bitmap = out.Bitmap();
        // With all eight corners at -1 the whole raster goes to the whole bitmap, as the
        // comparison with the full picture shows.
        ASSERT_TRUE(raster.CopyToBitmapBits(&bitmap, invert, true, -1, -1, -1, -1, -1, -1, -1, -1,
                                            kCopyPaletteIndices, 0, nullptr));
        EXPECT_EQ(Picture::FromPacked(out), invert ? picture.Inverted() : picture);
    }
}

// Column 13 is the second of the source pair 12 and 13 that shares destination column 6. A
// reduction that merely took the first column of each pair would lose the line.
TEST_P(ExpandMethods, ReductionKeepsAThinVerticalLine) {
    Picture picture(40, 40);
    picture.FillRect(13, 0, 13, 39);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    raster.SetExpansionMethod(GetParam());
    PackedPicture out = Picture(20, 20).Pack();
    ASSERT_TRUE(raster.ExpandToBits(0, 0, 19, 19, 20, 20, out.bytesPerRow, out.bits.data(), 0, 0,
                                    39, 39, false, true, 1, nullptr, false));
    const Picture reduced = Picture::FromPacked(out);
    // One column, the same on every row.
    int column = 0;
    while (column < 20 && !reduced.At(column, 0)) ++column;
    // The search stops at 20 when row 0 has no ink, so this has to be fatal before the column is
    // used as an index below.
    ASSERT_LT(column, 20);
    EXPECT_NEAR(column, 6, 1);  // source column 13 halved
    for (int y = 0; y < 20; ++y) EXPECT_TRUE(reduced.At(column, y)) << y;
    // Twenty rows with one pixel each make 20, so together with the loop above this rules out ink
    // in any other column.
    EXPECT_EQ(reduced.CountInk(), 20);
}

// Two source rows drawn into 43: destination row 22 lies halfway, where the line through the
// rectangles' edges is worked out as slope and intercept and comes out just below one half, so
// the row shows the first source row, as its neighbours above do.
TEST_P(ExpandMethods, HalfwayRowsFollowTheLineThroughTheEdges) {
    // Only the second source row has ink, across the full width, so a single column is enough to
    // tell which source row a destination row was taken from.
    Picture picture(8, 2);
    picture.FillRect(0, 1, 7, 1);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    raster.SetExpansionMethod(GetParam());
    // The bitmap has 44 rows but the drawing starts at row 1, leaving 43 rows for the two source
    // rows.
    PackedPicture out = Picture(8, 44).Pack();
    ASSERT_TRUE(raster.ExpandToBits(0, 1, 7, 43, 8, 44, out.bytesPerRow, out.bits.data(), 0, 0, 7,
                                    1, false, true, 0, nullptr, false))
        << TakeError();
    const Picture drawn = Picture::FromPacked(out);
    // Row 22 has 21 destination rows on either side of it. Rows 1 to 22 must be blank and rows 23
    // to 43 inked, so rounding the middle row upwards would fail at exactly one row.
    for (int y = 1; y <= 43; ++y) EXPECT_EQ(drawn.At(3, y), y >= 23) << y;
}

// Any rectangle into any rectangle: the pixels around the destination stay as they were, the
// inverted drawing is the complement and the flipped one the mirror image of the plain one.
TEST_P(ExpandMethods, RandomRectanglesKeepTheirSurroundings) {
    // The seed depends only on the method, so a failing round number can be reproduced by running
    // the same method again.
    std::mt19937 random(GetParam() * 31);
    // Both bounds are included: pick(1, 70) adds a remainder of 0 to 69 to 1. The upper bound must
    // not be below the lower one, and equal bounds simply return that value.
    const auto pick = [&](int lo, int hi) {
        return lo + static_cast<int>(random() % (hi - lo + 1));
    };
    for (int round = 0; round < 120; ++round) {
        const Picture picture = Picture::Random(pick(1, 70), pick(1, 30), 0.3, random());
        CCompressRasterMono raster;
        FillRaster(raster, picture);
        raster.SetExpansionMethod(GetParam());
        // Each second corner is drawn from the first one onwards, so a rectangle is never reversed
        // or empty but may shrink to a single pixel.
        const int sx1 = pick(0, picture.Width() - 1);
        const int sx2 = pick(sx1, picture.Width() - 1);
        const int sy1 = pick(0, picture.Height() - 1);
        const int sy2 = pick(sy1, picture.Height() - 1);
        // The destination starts as noise rather than blank, so a stray write outside the
        // rectangle can show up whether it sets or clears pixels.
        const Picture around = Picture::Random(pick(1, 90), pick(1, 40), 0.5, random());
        const int x1 = pick(0, around.Width() - 1);
        const int x2 = pick(x1, around.Width() - 1);
        const int y1 = pick(0, around.Height() - 1);
        const int y2 = pick(y1, around.Height() - 1);
        const int yMode = pick(0, 1);
        // Each call packs a new copy of the surroundings, so the three drawings do not build on
        // one another. The check inside is an EXPECT because a fatal ASSERT cannot be used in a
        // function that returns a value.
        const auto draw = [&](bool invert, bool flip) {
            PackedPicture out = around.Pack();
            EXPECT_TRUE(raster.ExpandToBits(x1, y1, x2, y2, around.Width(), around.Height(),
                                            out.bytesPerRow, out.bits.data(), sx1, sy1, sx2, sy2,
                                            invert, true, yMode, nullptr, flip))
                << TakeError();
            return Picture::FromPacked(out);
        };
        const Picture plain = draw(false, false);
        const Picture inverted = draw(true, false);
        const Picture flipped = draw(false, true);
        for (int y = 0; y < around.Height(); ++y) {
            for (int x = 0; x < around.Width(); ++x) {
                const bool inside = x >= x1 && x <= x2 && y >= y1 && y <= y2;
                if (!inside) {
                    ASSERT_EQ(plain.At(x, y), around.At(x, y)) << round << " at " << x << "," << y;
                    ASSERT_EQ(inverted.At(x, y), around.At(x, y)) << round;
                    ASSERT_EQ(flipped.At(x, y), around.At(x, y)) << round;
                } else {
                    // The complement is demanded only inside the rectangle; inversion must not
                    // touch the surroundings, which the other branch compares with the original
                    // noise.
                    ASSERT_EQ(inverted.At(x, y), !plain.At(x, y)) << round;
                    // Mirroring happens within the destination rectangle, not the whole bitmap.
                    // With y1 = 3 and y2 = 7, row 4 of the flipped drawing must equal row 6 of the
                    // plain one.
                    ASSERT_EQ(flipped.At(x, y), plain.At(x, y1 + y2 - y)) << round;
                }
            }
        }
    }
}

// A further expansion method gets all of the suite's cases by being added to this list.
INSTANTIATE_TEST_SUITE_P(Methods, ExpandMethods, testing::Values(1, 2));

// Nine by five pixels become 27 by 15, so each source pixel fills a 3 by 3 block: destination
// columns 24 to 26 all divide down to source column 8.
TEST(ExpandToBits, IntegerEnlargementReplicatesPixels) {
    const Picture picture = Picture::Random(9, 5, 0.5, 4);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    PackedPicture out = Picture(27, 15).Pack();
    ASSERT_TRUE(raster.ExpandToBits(0, 0, 26, 14, 27, 15, out.bytesPerRow, out.bits.data(), 0, 0, 8,
                                    4, false, true, 0, nullptr, false));
    const Picture large = Picture::FromPacked(out);
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 27; ++x) EXPECT_EQ(large.At(x, y), picture.At(x / 3, y / 3));
    }
}

// The drawing is one-to-one at an offset, on a destination that is ink everywhere. Blank source
// pixels must therefore clear ink inside the rectangle, while the ink around it has to stay.
TEST(ExpandToBits, FlipAndClearLeaveOutsidePixelsAlone) {
    const Picture picture = Picture::Random(10, 6, 0.5, 9);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    Picture background(30, 10);
    background.FillRect(0, 0, 29, 9);
    PackedPicture out = background.Pack();
    // Columns 7 to 16 begin on the last bit of the first byte and end on the first bit of the
    // third, so both edges share a byte with pixels that must survive.
    ASSERT_TRUE(raster.ExpandToBits(7, 2, 16, 7, 30, 10, out.bytesPerRow, out.bits.data(), 0, 0, 9,
                                    5, false, true, 0, nullptr, true));
    const Picture result = Picture::FromPacked(out);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 30; ++x) {
            const bool inside = x >= 7 && x <= 16 && y >= 2 && y <= 7;
            // Row 2 shows source row 5 and row 7 shows source row 0, which is the vertical flip.
            EXPECT_EQ(result.At(x, y), inside ? picture.At(x - 7, 5 - (y - 2)) : true)
                << x << "," << y;
        }
    }
}

TEST(ExpandToBits, RefusesADestinationPastTheBitmap) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(10, 10));
    // Ten rows of two bytes, filled with a pattern so that a write by a refused call would be
    // noticed.
    std::vector<BYTE> bits(20, 0x5A);
    // The bitmap is 16 pixels wide, so its last column is 15 and a right edge of 16 is one too
    // far.
    EXPECT_FALSE(raster.ExpandToBits(0, 0, 16, 9, 16, 10, 2, bits.data(), 0, 0, 9, 9, false, true,
                                     0, nullptr, false));
    EXPECT_EQ(TakeError(), "範囲外の領域（出力領域に対して）が、指定されました。");
    EXPECT_EQ(bits, std::vector<BYTE>(20, 0x5A));
    // Describes the same 20 bytes as a one-bit bitmap of 16 by 10 pixels with 2 bytes a row, for
    // the entry point that takes a bitmap record.
    BITMAP bitmap = {0, 16, 10, 2, 1, 1, bits.data()};
    EXPECT_FALSE(raster.CopyToBitmapBits(&bitmap, false, true, 0, 0, 16, 9, -1, -1, -1, -1,
                                         kCopyPaletteIndices, 0, nullptr));
    EXPECT_EQ(TakeError(), "指定した範囲が、ビットマップの範囲外です。");
    // The destination is left at -1, so the fault can only lie in the source, whose right edge of
    // 10 is one past the last raster column.
    EXPECT_FALSE(raster.CopyToBitmapBits(&bitmap, false, true, -1, -1, -1, -1, 0, 0, 10, 9,
                                         kCopyPaletteIndices, 0, nullptr));
    EXPECT_EQ(TakeError(), "指定した範囲が、ラスターの範囲外です。");
    // Here the source runs from column 5 to column 4. Both lie within the raster, but a reversed
    // range is refused as well.
    EXPECT_FALSE(raster.ExpandToBits(0, 0, 9, 9, 16, 10, 2, bits.data(), 5, 0, 4, 9, false, true, 0,
                                     nullptr, false));
    EXPECT_EQ(TakeError(), "範囲外のラスター領域が、指定されました。");
    // The rectangles are valid from here on, so that the unsupported method is the only reason
    // left for a refusal.
    raster.SetExpansionMethod(3);
    EXPECT_FALSE(raster.ExpandToBits(0, 0, 9, 9, 16, 10, 2, bits.data(), 0, 0, 9, 9, false, true, 0,
                                     nullptr, false));
    EXPECT_EQ(TakeError(), "この伸長方式には、対応していません。");
    // After all the refusals the raster must not be left open.
    EXPECT_FALSE(raster.IsOpen());
    CCompressRasterMono color;
    ASSERT_TRUE(color.CreateColor(10, 10, 24, nullptr, 0, nullptr, true));
    EXPECT_FALSE(color.ExpandToBits(0, 0, 9, 9, 16, 10, 2, bits.data(), 0, 0, 9, 9, false, true, 0,
                                    nullptr, false));
    EXPECT_EQ(TakeError(), "対応していないイメージのタイプです。");
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// Draws the same reduction from rows in memory and from rows in the work file, with a step that
// passes over source rows, and expects identical pictures.
TEST(ExpandToBits, ASparseStepFromTheWorkFileEqualsTheStepInMemory) {
    const TempWorkFolder folder;
    // Copied by value before the slot is overwritten. The slot is shared beyond this test, so the
    // copy is what the last statement puts back.
    const CSkipLineSlot saved = *GetSkipLineSlot(9);
    const double thresholds[] = {2.0, -1.0};
    const int skips[] = {0, 3};
    ASSERT_TRUE(SetSkipLineSlot(9, 2, thresholds, skips));
    const Picture picture = Picture::Random(200, 200, 0.05, 12);
    CCompressRasterMono memory;
    CCompressRasterMono paged;
    FillRaster(memory, picture);
    FillRaster(paged, picture);
    ASSERT_TRUE(paged.SetLockDataFile(true));
    std::vector<Picture> results;
    for (CCompressRasterMono* raster : {&memory, &paged}) {
        raster->SetYStepSelection(9, 1);
        // The reduction is 200 rows to 50. The step comes out as 4, one more than the skip of 3 in
        // the second entry of the slot.
        EXPECT_EQ(raster->GetYStep(0, 0, 49, 49, 0, 0, 199, 199, 0), 4);
        PackedPicture out = Picture(50, 50).Pack();
        ASSERT_TRUE(raster->ExpandToBits(0, 0, 49, 49, 50, 50, out.bytesPerRow, out.bits.data(), 0,
                                         0, 199, 199, false, true, 0, nullptr, false));
        results.push_back(Picture::FromPacked(out));
    }
    // Two blank pictures would also be equal, so the first must be shown to carry ink before the
    // comparison means anything.
    EXPECT_GT(results[0].CountInk(), 100);
    EXPECT_EQ(results[0], results[1]);
    EXPECT_FALSE(paged.HasRowTable()) << "the rows went back to the work file";
    // SetSkipLineSlot takes plain arrays, so the saved entries are unpacked one by one before they
    // can be handed back.
    std::vector<double> savedThresholds;
    std::vector<int> savedSkips;
    for (int i = 0; i < saved.GetCount(); ++i) {
        savedThresholds.push_back(saved.GetThreshold(i));
        savedSkips.push_back(saved.GetSkip(i));
    }
    SetSkipLineSlot(9, saved.GetCount(), savedThresholds.data(), savedSkips.data());
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// Nine source rows fall onto one destination row, with ink in the first, the middle and the last
// of them, so leaving out any of these rows loses a pixel.
TEST(ExpandToBits, OneDestinationRowTakesEverySourceRow) {
    Picture picture(16, 9);
    picture.Set(2, 0);
    picture.Set(9, 8);
    picture.Set(12, 4);
    for (const int method : {1, 2}) {
        CCompressRasterMono raster;
        FillRaster(raster, picture);
        raster.SetExpansionMethod(method);
        std::vector<BYTE> out(2, 0);
        ASSERT_TRUE(raster.ExpandToBits(0, 0, 15, 0, 16, 1, 2, out.data(), 0, 0, 15, 8, false, true,
                                        0, nullptr, false));
        // The leftmost pixel is the highest bit. Column 2 gives 0x20 in the first byte; columns 9
        // and 12 give 0x40 and 0x08 in the second, together 0x48.
        EXPECT_EQ(out[0], 0x20) << method;
        EXPECT_EQ(out[1], 0x48) << method;
    }
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

TEST(ExpandToBits, APreparedScaleRecordServesRepeatedCalls) {
    const Picture picture = Picture::Random(90, 40, 0.3, 31);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    PackedPicture once = Picture(30, 20).Pack();
    ASSERT_TRUE(raster.ExpandToBits(0, 0, 29, 19, 30, 20, once.bytesPerRow, once.bits.data(), 0, 0,
                                    89, 39, false, true, 0, nullptr, false));
    CStretchScaleRecord record;
    // The first pass hands over a fresh record and the second the one that the first left built.
    // Both use the same rectangles as the reference, which was drawn without a record.
    for (int call = 0; call < 2; ++call) {
        PackedPicture again = Picture(30, 20).Pack();
        ASSERT_TRUE(raster.ExpandToBits(0, 0, 29, 19, 30, 20, again.bytesPerRow, again.bits.data(),
                                        0, 0, 89, 39, false, true, 0, &record, false));
        EXPECT_EQ(again.bits, once.bits);
        EXPECT_TRUE(record.GetX().IsBuilt());
    }
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// Drawing from a raster whose rows are in its work file, with every allocation failing in turn:
// the call fails with a message, the raster is closed and keeps its rows in the file.
TEST(ExpandToBits, AFailedDrawingLeavesThePagedRasterAsItWas) {
    const TempWorkFolder folder;
    const Picture picture = Picture::Random(90, 40, 0.3, 14);
    for (const int method : {1, 2}) {
        CCompressRasterMono raster;
        FillRaster(raster, picture);
        raster.SetExpansionMethod(method);
        ASSERT_TRUE(raster.SetLockDataFile(true)) << TakeError();
        PackedPicture out = Picture(30, 20).Pack();
        // Counts the attempts that failed, because the checks in the second lambda would prove
        // nothing if no allocation had ever been refused.
        int failures = 0;
        ForEachFailingAllocation(
            [&] {
                return raster.ExpandToBits(0, 0, 29, 19, 30, 20, out.bytesPerRow, out.bits.data(),
                                           0, 0, 89, 39, false, true, 0, nullptr, true);
            },
            [&](bool drawn) {
                // An attempt that succeeds has no failure state to check.
                if (drawn) return;
                ++failures;
                EXPECT_TRUE(IsErrorPending()) << method;
                // The pending error is cleared so that the next attempt has to report its own.
                ResetError();
                EXPECT_FALSE(raster.IsOpen()) << method;
                EXPECT_FALSE(raster.HasRowTable()) << method;
            });
        EXPECT_GT(failures, 0) << method;
        // Reads the raster only after all the attempts, so damage left by any one of them would
        // show here.
        EXPECT_EQ(ReadBack(raster), picture) << method;
    }
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

// A 1-bit image attached to a raster draws as the same picture held as row codes does, in
// either polarity.
TEST(ExpandToBits, AnAttachedImageDrawsAsItsRowCodesDo) {
    std::mt19937 random(23);
    const auto pick = [&](int lo, int hi) {
        return lo + static_cast<int>(random() % (hi - lo + 1));
    };
    for (int round = 0; round < 60; ++round) {
        const Picture picture = Picture::Random(pick(1, 70), pick(1, 25), 0.3, random());
        // Odd rounds hold the picture inverted and say so when attaching, so both polarities stand
        // for the same picture and one expected result serves both.
        const bool reversed = round % 2 == 1;
        PackedPicture packed = (reversed ? picture.Inverted() : picture).Pack();
        const BITMAP record = packed.Bitmap();
        CCompressRasterMono attached;
        // The record describes the bytes in packed, which lives until after the Detach at the end
        // of the round.
        CBitmapS* handle = attached.Attach(&record, reversed ? 1 : 0, 0, true);
        ASSERT_NE(handle, nullptr) << TakeError();
        CCompressRasterMono coded;
        FillRaster(coded, picture);
        const int sx1 = pick(0, picture.Width() - 1);
        const int sx2 = pick(sx1, picture.Width() - 1);
        const int sy1 = pick(0, picture.Height() - 1);
        const int sy2 = pick(sy1, picture.Height() - 1);
        const int width = pick(1, 100);
        const int height = pick(1, 40);
        const bool invert = pick(0, 1) == 1;
        const int yMode = pick(0, 1);
        const auto draw = [&](CCompressRasterMono& raster) {
            // The fixed seed gives both drawings the same starting pixels, so a difference can
            // only come from the drawing itself.
            PackedPicture out = Picture::Random(width, height, 0.5, 1).Pack();
            EXPECT_TRUE(raster.ExpandToBits(0, 0, width - 1, height - 1, width, height,
                                            out.bytesPerRow, out.bits.data(), sx1, sy1, sx2, sy2,
                                            invert, true, yMode, nullptr, false))
                << TakeError();
            return Picture::FromPacked(out);
        };
        EXPECT_EQ(draw(attached), draw(coded)) << round;
        attached.Detach(handle);
    }
}

}  // namespace
}  // namespace qmtrace
