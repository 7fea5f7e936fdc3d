/*
 * Checks the copying, scaling and filling of one-bit-per-pixel rows. Each test builds small byte
 * rows, runs one routine on them and compares whole buffers with a model computed bit by bit or
 * with bytes worked out by hand, so stray writes inside a buffer show as well as wrong pixels.
 * Column 0 is the top bit of byte 0, and both ends of a column range belong to it.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bits/BitRow.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

bool Bit(const std::vector<BYTE>& row, int x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

std::vector<BYTE> RandomBytes(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<BYTE> bytes(count);
    for (BYTE& byte : bytes) byte = static_cast<BYTE>(random());
    return bytes;
}

TEST(BitCopy, EqualsAPerBitCopyAtEveryOffset) {
    // Buffers of exactly the bytes the ranges touch, so that a sanitizer sees any stray access.
    for (int srcX1 = 0; srcX1 < 16; ++srcX1) {
        for (const int length : {1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 130}) {
            const int srcX2 = srcX1 + length - 1;
            for (int dstX = 0; dstX < 16; ++dstX) {
                for (const bool invert : {false, true}) {
                    // Built from byte 0 so that the model can index it with unshifted columns; the
                    // routine gets only the trimmed copy below.
                    const std::vector<BYTE> full = RandomBytes(srcX2 / 8 + 1, srcX1 * 131 + length);
                    // Only bytes srcX1 >> 3 .. srcX2 >> 3 may be read.
                    const std::vector<BYTE> src(full.begin() + (srcX1 >> 3), full.end());
                    const int dstEnd = dstX + length - 1;
                    // Random old contents, so that a bit changed outside the range differs from
                    // the model.
                    std::vector<BYTE> dst = RandomBytes(dstEnd / 8 + 1, dstX * 17 + length);
                    std::vector<BYTE> expected = dst;
                    for (int i = 0; i < length; ++i) {
                        // Comparing with invert flips the bit when invert is true and keeps it
                        // otherwise.
                        const bool bit = Bit(full, srcX1 + i) != invert;
                        BYTE& byte = expected[(dstX + i) >> 3];
                        const BYTE mask = static_cast<BYTE>(0x80 >> ((dstX + i) & 7));
                        byte = bit ? (byte | mask) : (byte & ~mask);
                    }
                    // As src starts at byte srcX1 >> 3, the columns are counted from there: srcX1
                    // = 11 with length 7 becomes columns 3..9.
                    CopyBits(dstX, dst.data(), srcX1 & 7, (srcX1 & 7) + length - 1, src.data(),
                             invert);
                    ASSERT_EQ(dst, expected)
                        << srcX1 << "+" << length << " to " << dstX << (invert ? " inverted" : "");
                }
            }
        }
    }
}

TEST(BitCopy, ChangesOnlyTheDestinationRange) {
    // Source bits 5..20 to destination bit 2.
    const std::vector<BYTE> src = {0xFF, 0xFF, 0xFF};
    std::vector<BYTE> dst = {0x00, 0x00, 0x00};
    CopyBits(2, dst.data(), 5, 20, src.data(), false);
    // Sixteen ones land on bits 2..17: two bits of the first byte and six of the last stay 0.
    EXPECT_EQ(dst, (std::vector<BYTE>{0x3F, 0xFF, 0xC0}));
    std::vector<BYTE> filled = {0xFF, 0xFF, 0xFF};
    CopyBits(2, filled.data(), 5, 20, src.data(), true);
    EXPECT_EQ(filled, (std::vector<BYTE>{0xC0, 0x00, 0x3F}));
}

TEST(ScaledBitCopy, EnlargingDoublesEveryPixel) {
    const std::vector<BYTE> src = {0xA5};
    std::vector<BYTE> dst(2, 0);
    ASSERT_TRUE(CopyBitsScaled(0, 15, dst.data(), 0, 7, src.data(), false, nullptr));
    // 0xA5 is 10100101; each bit twice gives 11001100 00110011.
    EXPECT_EQ(dst, (std::vector<BYTE>{0xCC, 0x33}));
    // Starts all ones, as the inverted copy has to show that it clears pixels too.
    std::vector<BYTE> filled(2, 0xFF);
    ASSERT_TRUE(CopyBitsScaled(0, 15, filled.data(), 0, 7, src.data(), true, nullptr));
    EXPECT_EQ(filled, (std::vector<BYTE>{0x33, 0xCC}));
}

TEST(ScaledBitCopy, ReducingRoundsHalvesAwayFromZeroAndDropsWhatFallsPast) {
    // Puts ink in source column x alone and halves eight columns to four. Column 1 goes to 0.5,
    // rounded to 1; column 2 goes to 1; column 7 goes to 3.5, rounded to 4, which is outside 0..3
    // and leaves the row blank.
    const auto reduceOne = [](int x) {
        std::vector<BYTE> src(1, static_cast<BYTE>(0x80 >> x));
        std::vector<BYTE> dst(1, 0);
        EXPECT_TRUE(CopyBitsScaled(0, 3, dst.data(), 0, 7, src.data(), false, nullptr));
        return dst[0];
    };
    EXPECT_EQ(reduceOne(1), 0x40);
    EXPECT_EQ(reduceOne(2), 0x40);
    EXPECT_EQ(reduceOne(7), 0x00);
}

TEST(ScaledBitCopy, IgnoresTheNeighboursOfTheSourceRange) {
    // Ink left and right of source columns 3..12 must not reach the copy.
    const std::vector<BYTE> src = {0xE0, 0x07};
    // The source range has ten columns, so 3 and 5 reduce it and 20 enlarges it.
    for (const int width : {3, 5, 20}) {
        std::vector<BYTE> dst(4, 0);
        ASSERT_TRUE(CopyBitsScaled(0, width - 1, dst.data(), 3, 12, src.data(), false, nullptr));
        EXPECT_EQ(dst, std::vector<BYTE>(4, 0)) << width;
    }
}

TEST(BitRectangles, EqualThePixelsOfThePicture) {
    const int width = 37;
    const int height = 5;
    const int rowBytes = 6;
    // Includes a rectangle within one byte, one across a byte boundary, one filling a byte
    // exactly, and one with its corners given in reverse.
    for (const auto& [x1, y1, x2, y2] : std::vector<std::array<int, 4>>{
             {0, 0, 36, 4}, {3, 1, 5, 1}, {12, 4, 9, 0}, {7, 2, 8, 3}, {8, 0, 15, 4}}) {
        std::vector<BYTE> bits(rowBytes * height, 0);
        SetBitRect(x1, y1, x2, y2, rowBytes, bits.data());
        Picture expected(width, height);
        expected.FillRect(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
        EXPECT_EQ(Picture::FromBits(bits.data(), width, height, rowBytes), expected);
        // The corners are exchanged here, so clearing must accept either order as well.
        ClearBitRect(x2, y2, x1, y1, rowBytes, bits.data());
        EXPECT_EQ(bits, std::vector<BYTE>(rowBytes * height, 0));
    }
}

}  // namespace
}  // namespace qmtrace
