/*
 * Checks the lookup tables that convert between grey samples of 1 to 7 bits and 8-bit greys, and
 * the weighting of RGB into grey. Section copies one part of a depth's table into a vector of int,
 * which the tests compare with expected levels. QuantizerRanges shortens a quantizer to the greys
 * where its level changes, so a whole table can be stated in a few pairs.
 */
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/color/GrayLevels.h"

namespace qmtrace {
namespace {

// The depth must have a table, 1 to 7, since the pointer is read without a check.
std::vector<int> Section(int bits, GraySection section) {
    const BYTE* table = GetGraySection(bits, section);
    return std::vector<int>(table, table + kGraySectionBytes);
}

TEST(GrayLevelTables, ExistForDepthsOneToSeven) {
    EXPECT_EQ(GetGrayLevelTable(0), nullptr);
    EXPECT_EQ(GetGrayLevelTable(8), nullptr);
    EXPECT_NE(GetGrayLevelTable(1), nullptr);
    EXPECT_NE(GetGrayLevelTable(7), nullptr);
    EXPECT_EQ(GetGrayStretchTable(9), nullptr);
}

// Low entries look only at the lowest bits of the index and high entries only at the topmost, so
// the other bits must not matter. With 3 bits, sample 2 gives 2 × 255 / 7 = 72.9, rounded to 73,
// and index 8 starts again at 0.
TEST(GrayLevelTables, WidenLowAndHighSamples) {
    const std::vector<int> low1 = Section(1, GraySection::LowSample);
    const std::vector<int> high1 = Section(1, GraySection::HighSample);
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(low1[v], v % 2 ? 255 : 0);
        EXPECT_EQ(high1[v], v < 128 ? 0 : 255);
    }
    EXPECT_EQ(Section(4, GraySection::HighSample)[0xF0], 255);
    EXPECT_EQ(Section(4, GraySection::HighSample)[0x0F], 0);
    EXPECT_EQ(Section(4, GraySection::LowSample)[0x0F], 255);
    EXPECT_EQ(Section(4, GraySection::LowSample)[0xF0], 0);
    const std::vector<int> low3 = Section(3, GraySection::LowSample);
    EXPECT_EQ(std::vector<int>(low3.begin(), low3.begin() + 9),
              (std::vector<int>{0, 36, 73, 109, 146, 182, 219, 255, 0}));
}

// The largest top-aligned sample maps to 255: 128 with 1 bit, 252 with 6 bits. So 42 × 255 / 252 =
// 42.5 becomes 43, and 253, which would pass 255, is held there.
TEST(GrayLevelTables, StretchTopAlignedSamplesAndSaturate) {
    const std::vector<int> stretch1 = Section(1, GraySection::Stretch);
    EXPECT_EQ(std::vector<int>(stretch1.begin(), stretch1.begin() + 4),
              (std::vector<int>{0, 2, 4, 6}));
    EXPECT_EQ(stretch1[64], 128);
    EXPECT_EQ(stretch1[128], 255);
    EXPECT_EQ(Section(6, GraySection::Stretch)[42], 43);
    EXPECT_EQ(Section(6, GraySection::Stretch)[253], 255);
}

// The ranges of greys that each level receives, as (first grey, level).
std::vector<std::pair<int, int>> QuantizerRanges(int bits) {
    const std::vector<int> quantizer = Section(bits, GraySection::Quantize);
    std::vector<std::pair<int, int>> ranges;
    for (int g = 0; g < 256; ++g) {
        // The test for empty comes first, because back() needs an element.
        if (ranges.empty() || ranges.back().second != quantizer[g])
            ranges.push_back({g, quantizer[g]});
    }
    return ranges;
}

// The limits aren't the midpoints between levels: with 2 bits grey 43 is nearer to 85 than to 0,
// yet it stays 0 until 64.
TEST(GrayLevelTables, QuantizeGreysToTheLevelsOfTheDepth) {
    EXPECT_EQ(QuantizerRanges(2),
              (std::vector<std::pair<int, int>>{{0, 0}, {64, 85}, {128, 170}, {192, 255}}));
    EXPECT_EQ(QuantizerRanges(3), (std::vector<std::pair<int, int>>{{0, 0},
                                                                    {27, 36},
                                                                    {55, 73},
                                                                    {92, 109},
                                                                    {128, 146},
                                                                    {165, 182},
                                                                    {201, 219},
                                                                    {229, 255}}));
    const auto ranges4 = QuantizerRanges(4);
    ASSERT_EQ(ranges4.size(), 16u);
    EXPECT_EQ(ranges4[1], (std::pair<int, int>{13, 17}));
    EXPECT_EQ(ranges4[2], (std::pair<int, int>{26, 34}));
    EXPECT_EQ(ranges4[14], (std::pair<int, int>{230, 238}));
    EXPECT_EQ(ranges4[15], (std::pair<int, int>{243, 255}));
    for (int bits = 1; bits <= 7; ++bits) {
        const std::vector<int> low = Section(bits, GraySection::LowSample);
        // The low-sample section runs through all samples of the depth, so this set holds its
        // complete list of levels.
        const std::set<int> levels(low.begin(), low.end());
        const std::vector<int> quantizer = Section(bits, GraySection::Quantize);
        for (int g = 0; g < 256; ++g) {
            EXPECT_TRUE(levels.count(quantizer[g])) << bits << " bits, grey " << g;
            if (g > 0) {
                EXPECT_LE(quantizer[g - 1], quantizer[g]);
            }
        }
    }
}

TEST(RgbToGray, WeighsTheChannelsInItsOwnOrder) {
    EXPECT_EQ(RgbToGray(0, 0, 0), 0);
    EXPECT_EQ(RgbToGray(255, 255, 255), 255);
    EXPECT_EQ(RgbToGray(255, 0, 0), 76);
    EXPECT_EQ(RgbToGray(0, 255, 0), 150);
    EXPECT_EQ(RgbToGray(0, 0, 255), 29);
    // With the usual weights 0.299 and 0.114 this is 52.624 + 3.876 = 56.5, and the expected grey
    // is the lower neighbour.
    EXPECT_EQ(RgbToGray(176, 0, 34), 56);
}

}  // namespace
}  // namespace qmtrace
