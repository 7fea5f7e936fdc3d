/*
 * Checks the forward and inverse colour transforms of the predictor modes against formulas written
 * out by hand. The hundreds of a mode pick the prediction (1 left, 2 left + up - up-left, 3 up)
 * and the rest picks one of 16 variants, which subtract channel residuals from one another.
 * NaiveResidual joins both steps as the reference; the parametrised tests run it, or a round trip,
 * over the modes from AllModes. The plain tests fix one example by hand, the refused arguments and
 * the mapping to the upper family.
 */
#include <array>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/codec/FullColorPredictor.h"

namespace qmtrace {
namespace {

using Triple = std::array<int, 3>;

// The coded residuals of each variant, written out one by one from the plain residuals d.
const std::array<std::function<Triple(const Triple&)>, 16> kNaiveVariants = {
    [](const Triple& d) {
        return Triple{d[0], d[1], d[2]};
    },
    [](const Triple& d) {
        return Triple{d[0], d[1] - d[0], d[2] - d[0]};
    },
    [](const Triple& d) {
        return Triple{d[0] - d[1], d[1], d[2] - d[1]};
    },
    [](const Triple& d) {
        return Triple{d[0] - d[2], d[1] - d[2], d[2]};
    },
    [](const Triple& d) {
        return Triple{d[0], d[1] - d[0], d[2]};
    },
    [](const Triple& d) {
        return Triple{d[0], d[1] - d[2], d[2]};
    },
    [](const Triple& d) {
        return Triple{d[0] - d[1], d[1], d[2]};
    },
    [](const Triple& d) {
        return Triple{d[0] - d[2], d[1], d[2]};
    },
    [](const Triple& d) {
        return Triple{d[0], d[1], d[2] - d[0]};
    },
    [](const Triple& d) {
        return Triple{d[0], d[1], d[2] - d[1]};
    },
    [](const Triple& d) {
        // The subtrahends are plain residuals, not coded ones, so an inverse has to restore
        // channels in chain order: here d[0], then d[1], then d[2]. The next variant needs d[0],
        // d[2], d[1], and the last one d[2], d[1], d[0].
        return Triple{d[0], d[1] - d[0], d[2] - d[1]};
    },
    [](const Triple& d) {
        return Triple{d[0], d[1] - d[2], d[2] - d[0]};
    },
    [](const Triple& d) {
        return Triple{d[0] - d[1], d[1], d[2] - d[0]};
    },
    [](const Triple& d) {
        return Triple{d[0] - d[2], d[1], d[2] - d[1]};
    },
    [](const Triple& d) {
        return Triple{d[0] - d[2], d[1] - d[0], d[2]};
    },
    [](const Triple& d) {
        return Triple{d[0] - d[1], d[1] - d[2], d[2]};
    },
};

// The cell of pixel x (x >= 1) of `row` as the mode defines it.
std::array<BYTE, 3> NaiveResidual(int mode, const BYTE* prev, const BYTE* row, int b, int x) {
    Triple d;
    for (int k = 0; k < 3; ++k) {
        const int left = row[(x - 1) * b + k];
        // A null prev counts as a row of zeros.
        const int up = prev ? prev[x * b + k] : 0;
        const int upLeft = prev ? prev[(x - 1) * b + k] : 0;
        const int predicted = mode / 100 == 1 ? left : mode / 100 == 2 ? left + up - upLeft : up;
        d[k] = row[x * b + k] - predicted;
    }
    // Differences are taken in int and cut to a byte only at the end, so they wrap modulo 256: -1
    // becomes 255.
    const Triple e = kNaiveVariants[mode % 100](d);
    return {static_cast<BYTE>(e[0]), static_cast<BYTE>(e[1]), static_cast<BYTE>(e[2])};
}

std::vector<int> AllModes() {
    std::vector<int> modes;
    for (int family = 1; family <= 3; ++family) {
        for (int variant = 0; variant < 16; ++variant) modes.push_back(family * 100 + variant);
    }
    return modes;
}

std::vector<BYTE> RandomBytes(size_t count, unsigned seed) {
    // A fixed seed yields the same bytes on each run, so a failing mode can be repeated.
    std::mt19937 random(seed);
    std::vector<BYTE> bytes(count);
    for (BYTE& byte : bytes) byte = static_cast<BYTE>(random());
    return bytes;
}

class PredictorModeTest : public testing::TestWithParam<int> {};

TEST_P(PredictorModeTest, ForwardMatchesTheFormulasAndInverseGivesThePixelsBack) {
    const int mode = GetParam();
    for (const int b : {3, 4}) {
        const int width = 37;
        const std::vector<BYTE> prev = RandomBytes(width * b, mode * 7 + b);
        const std::vector<BYTE> row = RandomBytes(width * b, mode * 11 + b);
        std::vector<BYTE> cells(width * 4, 0xEE);
        // Starts at pixel 1, because the left and gradient predictions read the pixel before the
        // pointers; hence width - 1 pixels.
        ASSERT_TRUE(ApplyForwardColorTransform(mode, cells.data() + 4, prev.data() + b,
                                               row.data() + b, b, width - 1));
        // Copying the row keeps pixel 0 plain, which the inverse needs as its starting point; only
        // the three channels of later pixels become residuals.
        std::vector<BYTE> decoded = row;
        for (int x = 1; x < width; ++x) {
            const auto expected = NaiveResidual(mode, prev.data(), row.data(), b, x);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(cells[x * 4 + k], expected[k]) << x << k;
            EXPECT_EQ(cells[x * 4 + 3], 0xEE) << "byte 3 of a cell is not written";
            // Cells are always 4 bytes apart, while the decoded row keeps b bytes a pixel.
            std::memcpy(&decoded[x * b], &cells[x * 4], 3);
        }
        ApplyInverseColorTransform(mode, prev.data(), decoded.data(), b, width);
        if (mode == 100 || mode == 200) continue;  // inverted by the basic inverse
        for (int x = 0; x < width; ++x) {
            for (int k = 0; k < 3; ++k) EXPECT_EQ(decoded[x * b + k], row[x * b + k]) << x;
        }
    }
}

// A first pixel has no left neighbour, so it is coded with the upper family of the same variant,
// yet the inverse takes the unmapped mode. The extreme values force wrapping: in variant 0 the
// cells are 255, 0 - 255 = 1 and 7 - 128 = 135.
TEST_P(PredictorModeTest, FirstPixelFromAboveIsInverted) {
    const int mode = GetParam();
    const std::array<BYTE, 4> above = {0, 255, 128, 9};
    const std::array<BYTE, 4> pixel = {255, 0, 7, 1};
    std::array<BYTE, 4> cell{};
    ASSERT_TRUE(ApplyForwardColorTransform(MapModeToUpperFamily(mode), cell.data(), above.data(),
                                           pixel.data(), 4, 1));
    std::array<BYTE, 4> decoded = cell;
    InverseFirstPixelFromAbove(mode, above.data(), decoded.data());
    for (int k = 0; k < 3; ++k) EXPECT_EQ(decoded[k], pixel[k]);
}

INSTANTIATE_TEST_SUITE_P(AllModes, PredictorModeTest, testing::ValuesIn(AllModes()));

// The predictions are 8 + 12 - 9 = 11, 19 + 22 - 20 = 21 and 25 + 31 - 28 = 28, leaving residuals
// -1, -1, 2. Variant 1 subtracts the first from the others: -1, 0, 3, stored as 255, 0, 3.
TEST(PredictorTest, GradientVariant01WorkedExample) {
    const BYTE prev[] = {9, 20, 28, 12, 22, 31};
    const BYTE row[] = {8, 19, 25, 10, 20, 30};
    BYTE cell[4] = {};
    ASSERT_TRUE(ApplyForwardColorTransform(201, cell, prev + 3, row + 3, 3, 1));
    EXPECT_EQ(cell[0], 255);
    EXPECT_EQ(cell[1], 0);
    EXPECT_EQ(cell[2], 3);
}

TEST(PredictorTest, ModesOutsideThe48AreRefusedOrLeftAlone) {
    const BYTE row[8] = {1, 2, 3, 0, 4, 5, 6, 0};
    BYTE cell[4] = {};
    for (const int mode : {-1, 0, 99, 116, 199, 216, 316, 400, 4095}) {
        EXPECT_FALSE(IsPredictorMode(mode));
        EXPECT_FALSE(ApplyForwardColorTransform(mode, cell, row, row + 4, 4, 1)) << mode;
    }
    // The mode is valid here; two bytes a pixel are refused.
    EXPECT_FALSE(ApplyForwardColorTransform(101, cell, row, row + 4, 2, 1));
    for (const int mode : {100, 200, 116, 4095}) {
        BYTE copy[8];
        std::memcpy(copy, row, 8);
        ApplyInverseColorTransform(mode, row, copy, 4, 2);
        EXPECT_EQ(std::memcmp(copy, row, 8), 0) << mode;
    }
    // With fewer than two pixels there is none with a left neighbour, so the bytes stay as they
    // are.
    for (const int count : {0, 1}) {
        BYTE copy[8];
        std::memcpy(copy, row, 8);
        ApplyInverseColorTransform(101, row, copy, 4, count);
        EXPECT_EQ(std::memcmp(copy, row, 8), 0);
    }
}

TEST(PredictorTest, UpperFamilyKeepsTheVariant) {
    EXPECT_EQ(MapModeToUpperFamily(101), 301);
    EXPECT_EQ(MapModeToUpperFamily(115), 315);
    EXPECT_EQ(MapModeToUpperFamily(208), 308);
    EXPECT_EQ(MapModeToUpperFamily(315), 315);
    EXPECT_EQ(MapModeToUpperFamily(300), 300);
}

}  // namespace
}  // namespace qmtrace
