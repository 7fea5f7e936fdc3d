/*
 * Checks a colour error diffuser on small images in memory: its share and level tables against
 * worked values, and whole images against a plain second implementation. An image owns its pixels
 * and hands them to the diffuser through a reference, so the tests read the results from the same
 * bytes. The error left at a pixel passes to the right and to the row below, so the expected
 * values depend on walking the rows from the top and the pixels from the left.
 */
#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "rasterops/diffusion/ColorErrorDiffuser.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

// The record points into this object's own vector, so the pixels must not be resized after
// construction, and a copy would still refer to the first image's bytes. Rows are not padded: 5
// pixels at 24 bits make 15 bytes.
struct Image {
    int width, height, bits;
    std::vector<BYTE> pixels;
    BITMAP record{};
    CImageReference reference;

    Image(int w, int h, int b, BYTE fill)
        : width(w), height(h), bits(b), pixels(static_cast<size_t>(w) * h * b / 8, fill) {
        record.bmWidth = w;
        record.bmHeight = h;
        record.bmWidthBytes = w * b / 8;
        record.bmPlanes = 1;
        record.bmBitsPixel = static_cast<WORD>(b);
        record.bmBits = pixels.data();
        // The corners are inclusive, hence w - 1 and h - 1.
        reference.SetBitmapRecord(&record, 0, 0, w - 1, h - 1, false);
    }
};

TEST(ColorErrorDiffuser, SharesAddUpAndRoundAsTabled) {
    struct Case {
        int e, right, below, belowRight, belowLeft;
    };
    // Shares are rounded in turn from what is still left: for 16, a sixteenth is 1, then 15 *
    // 0.4667 gives 7, 8 * 0.625 gives 5, and 3 remain. The four shares in a row therefore add up
    // to e, also for negative errors.
    const Case cases[] = {{16, 7, 5, 1, 3},         {8, 3, 3, 1, 1},
                          {-8, -3, -3, -1, -1},     {1, 0, 1, 0, 0},
                          {2, 1, 1, 0, 0},          {3, 1, 1, 0, 1},
                          {999, 437, 313, 62, 187}, {-1000, -437, -313, -63, -187}};
    CColorErrorDiffuser diffuser;
    ASSERT_TRUE(diffuser.BuildShareTables(true, true, 0.5));
    for (const Case& c : cases) {
        // The tables begin at the error kShareLow, so subtracting it turns a negative error into a
        // valid index.
        const int i = c.e - CColorErrorDiffuser::kShareLow;
        EXPECT_EQ(diffuser.GetRightShares()[i], c.right) << c.e;
        EXPECT_EQ(diffuser.GetBelowShares()[i], c.below) << c.e;
        EXPECT_EQ(diffuser.GetBelowRightShares()[i], c.belowRight) << c.e;
        EXPECT_EQ(diffuser.GetBelowLeftShares()[i], c.belowLeft) << c.e;
    }
    // The factor 0.5 from the build call applies to this table, turning 16 into 8, while the
    // shares above still add up to the full error.
    EXPECT_EQ(diffuser.GetScaledErrors()[16 - CColorErrorDiffuser::kShareLow], 8);
}

TEST(ColorErrorDiffuser, LevelTablesTakeTheNearestLevel) {
    BYTE table[256];
    CColorErrorDiffuser::BuildLevelTable(table, 1);
    EXPECT_EQ(table[127], 0);
    EXPECT_EQ(table[128], 255);
    CColorErrorDiffuser::BuildLevelTable(table, 2);
    EXPECT_EQ(table[42], 0);
    EXPECT_EQ(table[43], 85);
    EXPECT_EQ(table[200], 170);
    CColorErrorDiffuser::BuildLevelTable(table, 3);
    // At 3 bits these values lie exactly 18 from two levels, and the top three bits decide: 91 is
    // between 73 and 109, and 91 >> 5 is 2, so level 2 (73) wins; 164 >> 5 is 5, which gives 182.
    for (auto [v, level] : {std::pair{18, 0}, {91, 73}, {164, 182}, {237, 255}}) {
        EXPECT_EQ(table[v], level) << v;
    }
}

TEST(ColorErrorDiffuser, ReducesToLevelsAndKeepsTheMean) {
    Image image(16, 16, 32, 100);
    // The fourth byte of a 32-bit pixel is not a colour; 77 is neither 0 nor 255, so the check
    // below notices if it is diffused.
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 77;
    CColorErrorDiffuser diffuser;
    // With -1 for green and blue they follow the 1 bit given for red, as the check on 0 and 255
    // covers the three colour bytes.
    ASSERT_TRUE(diffuser.Diffuse(image.reference, 1, -1, -1));
    long sum = 0;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        if (i % 4 == 3) {
            EXPECT_EQ(image.pixels[i], 77);
            continue;
        }
        EXPECT_TRUE(image.pixels[i] == 0 || image.pixels[i] == 255);
        if (i % 4 == 0) sum += image.pixels[i];
    }
    // About 100 of the 256 pixels must turn white to keep the mean. The margin of 12 leaves room
    // for the error dropped at the right and bottom edges.
    EXPECT_NEAR(sum / 256.0, 100.0, 12.0);
}

TEST(ColorErrorDiffuser, LevelsAndEightBitsStayUnchanged) {
    // 85 is itself a 2-bit level, so no error arises and nothing is passed on.
    Image level(5, 3, 24, 85);
    CColorErrorDiffuser diffuser;
    ASSERT_TRUE(diffuser.Diffuse(level.reference, 2, 2, 2));
    EXPECT_EQ(level.pixels, std::vector<BYTE>(level.pixels.size(), 85));
    Image any(5, 3, 24, 123);
    CColorErrorDiffuser keep;
    ASSERT_TRUE(keep.Diffuse(any.reference, 8, 8, 8));
    EXPECT_EQ(any.pixels, std::vector<BYTE>(any.pixels.size(), 123));
}

TEST(ColorErrorDiffuser, OneColumnCarriesBelowSharesDown) {
    // 100 at 1 bit gives 0 and passes 100: 31 + 19 down (below and below-left), 44 and 6 dropped.
    Image image(1, 2, 24, 100);
    CColorErrorDiffuser diffuser;
    ASSERT_TRUE(diffuser.Diffuse(image.reference, 1, -1, -1));
    // A row is 3 bytes long here, so index 3 is the first byte of the second pixel.
    EXPECT_EQ(image.pixels[0], 0);
    EXPECT_EQ(image.pixels[3], 255);  // 100 + 50 = 150 rounds up
}

// Floyd-Steinberg written out plainly over a whole error plane: the nearest level of b bits (a
// tie to level v >> (8 - b)), shares rounded half away from zero, the first column's below-left
// share kept below it, and whatever leaves the right edge dropped.
std::vector<BYTE> DiffuseNaively(std::vector<BYTE> pixels, int width, int height, int stride,
                                 const int bits[3]) {
    const auto round = [](double v) { return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5); };
    for (int channel = 0; channel < 3; ++channel) {
        const int b = bits[channel];
        if (b >= 8) continue;
        // One extra row takes the shares that the last image row sends down, so those writes need
        // no check of their own.
        std::vector<int> carried(static_cast<size_t>(width) * (height + 1), 0);
        for (int y = 0; y < height; ++y) {
            // The share to the right starts afresh in each row, which drops what left the previous
            // row's edge.
            int right = 0;
            for (int x = 0; x < width; ++x) {
                BYTE& sample = pixels[static_cast<size_t>((y * width + x) * stride + channel)];
                const int sum = sample + carried[static_cast<size_t>(y * width + x)] + right;
                // The clamp serves only to choose the level. The error is taken from the unclamped
                // sum, so a sum of 270 that becomes 255 still passes on 15.
                const int v = std::clamp(sum, 0, 255);
                int level = -1;
                for (int k = 0; k < (1 << b); ++k) {
                    const int candidate = round(k * 255.0 / ((1 << b) - 1));
                    const int distance = std::abs(v - candidate);
                    const bool closer = level < 0 || distance < std::abs(v - level);
                    const bool tieToOwn = distance == std::abs(v - level) && k == v >> (8 - b);
                    if (closer || tieToOwn) level = candidate;
                }
                sample = static_cast<BYTE>(level);
                const int e = sum - level;
                const int s1 = round(e * 0.0625);
                const int s7 = round((e - s1) * 0.4666666666666667);
                const int s5 = round((e - s1 - s7) * 0.625);
                // The last share is the remainder, not a rounded product, so rounding cannot lose
                // or create error.
                const int s3 = e - s1 - s7 - s5;
                right = s7;
                int* below = &carried[static_cast<size_t>((y + 1) * width)];
                below[x] += s5;
                below[x > 0 ? x - 1 : 0] += s3;
                if (x + 1 < width) below[x + 1] += s1;
            }
        }
    }
    return pixels;
}

TEST(ColorErrorDiffuser, AgreesWithAPlainDiffusionPerChannel) {
    std::mt19937 random(12);
    for (const int depth : {24, 32}) {
        Image image(7, 5, depth, 0);
        for (BYTE& value : image.pixels) value = static_cast<BYTE>(random() % 256);
        const std::vector<BYTE> before = image.pixels;
        // Red, green and blue at 1, 2 and 3 bits: red is byte 2, blue byte 0.
        const int byteBits[3] = {3, 2, 1};
        CColorErrorDiffuser diffuser;
        ASSERT_TRUE(diffuser.Diffuse(image.reference, 1, 2, 3)) << TakeError();
        // The plain version touches three channels, so at 32 bits this comparison also requires
        // the random fourth bytes to stay as they were.
        const std::vector<BYTE> expected = DiffuseNaively(before, 7, 5, depth / 8, byteBits);
        EXPECT_EQ(image.pixels, expected) << depth;
    }
}

TEST(ColorErrorDiffuser, RefusesOtherDepths) {
    Image grey(4, 2, 8, 100);
    CColorErrorDiffuser diffuser;
    EXPECT_FALSE(diffuser.Diffuse(grey.reference, 1, -1, -1));
    EXPECT_EQ(TakeError(), "フルカラー以外の誤差拡散には、対応していません。");
    EXPECT_EQ(grey.pixels, std::vector<BYTE>(grey.pixels.size(), 100));
}

}  // namespace
}  // namespace qmtrace
