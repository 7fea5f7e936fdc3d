/*
 * Checks how a palette is built, searched and compared, and how its entries become colour words.
 * Build either takes the given colours or, with none, supplies a default set; GetNearestIndex then
 * answers from whichever is in force. The same object is rebuilt within a test, so a new Build
 * must replace the earlier entries.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "BasicBitmap/color/Palette.h"
#include "BasicBitmap/color/ToneCurve.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

// Levels fall from 255, with index = red × 32 + green × 4 + blue. Steps 1, 2 and 1 give 219, 182
// and 170.
TEST(Palette, DefaultPaletteHasEightByEightByFourLevels) {
    CPaletteS palette;
    ASSERT_TRUE(palette.Build(0, nullptr));
    ASSERT_EQ(palette.GetEntryCount(), 256);
    EXPECT_EQ(palette.GetEntries()[0], (CColorEntry{255, 255, 255, 0}));
    EXPECT_EQ(palette.GetEntries()[3], (CColorEntry{255, 255, 0, 0}));
    EXPECT_EQ(palette.GetEntries()[255], (CColorEntry{0, 0, 0, 0}));
    EXPECT_EQ(palette.GetEntries()[1 * 32 + 2 * 4 + 1], (CColorEntry{219, 182, 170, 0}));
    // Without a table of its own the palette answers from the default entries.
    EXPECT_EQ(palette.GetNearestIndex(1, 2, 3), 255);
    EXPECT_EQ(palette.GetNearestIndex(256 + 255, 255, 255), 0);
}

TEST(Palette, RefusesANegativeCount) {
    CPaletteS palette;
    EXPECT_FALSE(palette.Build(-1, nullptr));
    EXPECT_EQ(TakeError(), "パレット数が、負になっています");
}

// The three equal colours at the end count once, leaving 3 entries.
TEST(Palette, SearchesOnlyTheEffectiveEntries) {
    const CColorEntry colors[] = {
        {0, 0, 0, 0}, {100, 100, 100, 0}, {200, 0, 0, 0}, {200, 0, 0, 0}, {200, 0, 0, 0}};
    CPaletteS palette;
    ASSERT_TRUE(palette.Build(5, colors));
    EXPECT_EQ(palette.GetEffectiveCount(), 3);
    EXPECT_EQ(palette.GetNearestIndex(210, 5, 5), 2);
    // Equal distances: the lower index.
    const CColorEntry twins[] = {{10, 0, 0, 0}, {30, 0, 0, 0}, {30, 0, 0, 0}, {0, 0, 9, 0}};
    ASSERT_TRUE(palette.Build(4, twins));
    EXPECT_EQ(palette.GetNearestIndex(20, 0, 0), 0);
    EXPECT_EQ(palette.GetNearestIndex(30, 0, 0), 1);
    // A differing fourth byte doesn't make a colour distinct.
    const CColorEntry same[] = {{5, 5, 5, 0}, {5, 5, 5, 1}};
    ASSERT_TRUE(palette.Build(2, same));
    EXPECT_EQ(palette.GetEffectiveCount(), 1);
}

// Red is the highest of the three bytes; words beyond the given colours are 0.
TEST(Palette, MakesColourWords) {
    const CColorEntry colors[] = {{1, 2, 3, 0}, {0xFF, 0x80, 0x01, 0}};
    CPaletteS palette;
    const UINT* words = palette.MakeColorWords(2, colors, 3);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words[0], 0x010203u);
    EXPECT_EQ(words[1], 0xFF8001u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(palette.MakeColorWords(2, colors, 0), nullptr);
}

TEST(PaletteComparison, IgnoresTheFourthByte) {
    const CColorEntry a[] = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    const CColorEntry b[] = {{1, 2, 3, 9}, {4, 5, 6, 0}};
    const CColorEntry c[] = {{1, 2, 3, 0}, {4, 5, 7, 0}};
    EXPECT_TRUE(IsSamePalette(2, a, 2, b));
    EXPECT_FALSE(IsSamePalette(2, a, 2, c));
    EXPECT_FALSE(IsSamePalette(2, a, 1, a));
    EXPECT_TRUE(IsSamePalette(0, nullptr, 0, nullptr));
}

}  // namespace
}  // namespace qmtrace
