/*
 * Converts short pixel rows with ConvertRowPixels and compares the resulting bytes, then checks
 * which plane counts and depths CheckBitmapFormat takes. FullRow lays colours out at 3 or 4 bytes
 * a pixel, and SomeColours supplies varied values for the round trips. Many destination rows start
 * out filled with a marker byte, which tells a byte the conversion wrote from one it left alone.
 * The calls give the destination's depth, width and row bytes ahead of the source's.
 */
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/color/GrayLevels.h"
#include "BasicBitmap/convert/RowConvert.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

struct Bgr {
    BYTE blue, green, red;
};

std::vector<BYTE> FullRow(const std::vector<Bgr>& pixels, int stride) {
    // The fill survives only in the fourth byte of a 4-byte pixel, so the source padding is not
    // zero.
    std::vector<BYTE> row(pixels.size() * stride, 0xEE);
    for (size_t x = 0; x < pixels.size(); ++x) {
        row[x * stride] = pixels[x].blue;
        row[x * stride + 1] = pixels[x].green;
        row[x * stride + 2] = pixels[x].red;
    }
    return row;
}

std::vector<Bgr> SomeColours(int count) {
    std::vector<Bgr> pixels;
    for (int i = 0; i < count; ++i) {
        // The casts wrap modulo 256: at i = 2 the red sum 382 becomes 126.
        pixels.push_back({static_cast<BYTE>(37 * i + 11), static_cast<BYTE>(255 - 53 * i),
                          static_cast<BYTE>(91 * i + 200)});
    }
    return pixels;
}

TEST(RowConversion, FourBitsSpreadToBytesHighNibbleFirst) {
    const BYTE source[] = {0x12, 0x34, 0x5F};
    std::vector<BYTE> row(8, 0xAA);
    // Five pixels use only the high half of 0x5F, so its F must not reach the row, and the three
    // bytes past the fifth pixel are cleared.
    ASSERT_TRUE(ConvertRowPixels(row.data(), 1, 8, 5, 8, source, 1, 4, 5, 3, 8, nullptr));
    EXPECT_EQ(row, (std::vector<BYTE>{1, 2, 3, 4, 5, 0, 0, 0}));
}

// Packing keeps the top bits of each channel, and unpacking gives back a byte whose top bits are
// those, for every pixel of an odd-width row.
TEST(RowConversion, PackedDepthsKeepTheTopBitsOfEachChannel) {
    struct Case {
        int bits;
        int blueBits, greenBits, redBits;
    };
    for (const Case& c : {Case{12, 4, 4, 4}, Case{16, 5, 6, 5}, Case{20, 6, 7, 7}}) {
        for (int stride : {3, 4}) {
            SCOPED_TRACE(testing::Message() << c.bits << " bits from stride " << stride);
            const std::vector<Bgr> colours = SomeColours(7);
            const std::vector<BYTE> source = FullRow(colours, stride);
            std::vector<BYTE> packed(32, 0);
            ASSERT_TRUE(ConvertRowPixels(packed.data(), 1, c.bits, 7, 32, source.data(), 1,
                                         stride * 8, 7, 7 * stride, 8, nullptr));
            std::vector<BYTE> back(7 * stride, 0x77);
            ASSERT_TRUE(ConvertRowPixels(back.data(), 1, stride * 8, 7, 7 * stride, packed.data(),
                                         1, c.bits, 7, 32, 8, nullptr));
            // Shifts out the low bits that packing may lose: with 5 bits kept, 200 and 207 both
            // give 25.
            const auto top = [](BYTE value, int bits) { return value >> (8 - bits); };
            for (int x = 0; x < 7; ++x) {
                EXPECT_EQ(top(back[x * stride], c.blueBits), top(colours[x].blue, c.blueBits));
                EXPECT_EQ(top(back[x * stride + 1], c.greenBits),
                          top(colours[x].green, c.greenBits));
                EXPECT_EQ(top(back[x * stride + 2], c.redBits), top(colours[x].red, c.redBits));
                if (stride == 4) {
                    EXPECT_EQ(back[x * 4 + 3], 0);
                }
            }
        }
    }
}

TEST(RowConversion, SixteenBitsHoldBlueInTheTopBits) {
    const std::vector<BYTE> source = FullRow({{0xFF, 0x00, 0xFF}}, 3);
    BYTE word[2] = {};
    ASSERT_TRUE(ConvertRowPixels(word, 1, 16, 1, 2, source.data(), 1, 24, 1, 3, 8, nullptr));
    // The word is joined low byte first, and green at zero leaves its middle six bits clear.
    EXPECT_EQ(word[0] | word[1] << 8, 0xF81F);
}

TEST(RowConversion, TwelveBitsPackTwoPixelsInThreeBytes) {
    const std::vector<BYTE> source =
        FullRow({{0xA1, 0xB2, 0xC3}, {0xD4, 0xE5, 0xF6}, {0x18, 0x29, 0x3A}}, 3);
    std::vector<BYTE> packed(6, 0x55);
    ASSERT_TRUE(
        ConvertRowPixels(packed.data(), 1, 12, 3, 6, source.data(), 1, 24, 3, 9, 8, nullptr));
    // The top halves A, B, C, D, E, F, 1, 2, 3 follow one another. Three pixels need 4.5 bytes, so
    // the last half byte is zero and the sixth byte keeps its marker.
    EXPECT_EQ(packed, (std::vector<BYTE>{0xAB, 0xCD, 0xEF, 0x12, 0x30, 0x55}));
}

TEST(RowConversion, FullColourCopiesWidenSamplesKeptInTheLowBits) {
    const BYTE* widen = GetGraySection(6, GraySection::LowSample);
    const std::vector<BYTE> source = FullRow({{63, 0, 31}, {1, 62, 40}}, 3);
    for (int dstBits : {24, 32}) {
        const int stride = dstBits / 8;
        std::vector<BYTE> row(2 * stride, 0x99);
        // The 6 before the null pointer says how many low bits of each sample count, so even the
        // 24 to 24 bit copy goes through the widening: 63 becomes 255.
        ASSERT_TRUE(ConvertRowPixels(row.data(), 1, dstBits, 2, 2 * stride, source.data(), 1, 24, 2,
                                     6, 6, nullptr));
        for (int x = 0; x < 2; ++x) {
            for (int i = 0; i < 3; ++i) EXPECT_EQ(row[x * stride + i], widen[source[x * 3 + i]]);
        }
        EXPECT_EQ(row[0], 255);
        EXPECT_EQ(row[1], 0);
    }
}

TEST(RowConversion, SameDepthCopiesTheShorterRowAndClearsTheRest) {
    const BYTE source[] = {1, 2, 3};
    std::vector<BYTE> row(6, 0xAA);
    ASSERT_TRUE(ConvertRowPixels(row.data(), 1, 8, 6, 6, source, 1, 8, 3, 3, 8, nullptr));
    EXPECT_EQ(row, (std::vector<BYTE>{1, 2, 3, 0, 0, 0}));
}

TEST(RowConversion, BitFieldsPickTheChannelsOfThirtyTwoBitPixels) {
    // Red in bits 20-27, green in 10-17, blue in 0-7.
    const int32_t fields[kBitFieldWords] = {0, 20, 0, 10, 0, 0};
    const uint32_t value = 0x0AB00000u | 0x00030000u | 0x0000C000u | 0x5Du;
    const BYTE source[] = {static_cast<BYTE>(value), static_cast<BYTE>(value >> 8),
                           static_cast<BYTE>(value >> 16), static_cast<BYTE>(value >> 24)};
    BYTE row[3] = {};
    ASSERT_TRUE(ConvertRowPixels(row, 1, 24, 1, 3, source, 1, 32, 1, 4, 8, fields));
    EXPECT_EQ(row[0], 0x5D);
    // Green straddles two source bytes: 0x0AB3C05D shifted right by 10 ends in 0xF0.
    EXPECT_EQ(row[1], static_cast<BYTE>(value >> 10));
    EXPECT_EQ(row[2], 0xAB);
}

TEST(RowConversion, OtherPairsLeaveTheRowAlone) {
    const BYTE source[] = {0xFF, 0xFF, 0xFF};
    BYTE row[3] = {7, 7, 7};
    // The result is the only sign of an unsupported pair, here 24 to 8 bits, and the destination
    // must stay as it was.
    EXPECT_FALSE(ConvertRowPixels(row, 1, 8, 1, 3, source, 1, 24, 1, 3, 8, nullptr));
    EXPECT_EQ(row[0], 7);
}

TEST(BitmapFormats, MapTheDepthsAndRefuseOthers) {
    int planes = 0, bits = 0;
    EXPECT_TRUE(CheckBitmapFormat(&planes, &bits, 1, 4, 24, 8));
    EXPECT_EQ(bits, 8);
    // A 32-bit image takes the colour depth passed after its own, here 20, while the 4-bit image
    // above is worked in 8 bits.
    EXPECT_TRUE(CheckBitmapFormat(&planes, &bits, 1, 32, 20, 8));
    EXPECT_EQ(bits, 20);
    EXPECT_FALSE(CheckBitmapFormat(&planes, &bits, 1, 16, 24, 8));
    EXPECT_EQ(TakeError(),
              "プレーン数 1 ，ビットカウント 16 "
              "のビットマップイメージは、対応していません（ビットカウント 1, 24, 32 のみ）");
    EXPECT_FALSE(CheckBitmapFormat(&planes, &bits, 3, 8, 24, 8));
    EXPECT_EQ(TakeError(), "プレーン数が 3 のビットマップイメージは、対応していません（１のみ）");
    EXPECT_EQ(planes, 1);
}

}  // namespace
}  // namespace qmtrace
