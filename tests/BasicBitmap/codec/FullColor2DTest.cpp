/*
 * Checks how the automatic full-colour codecs choose a prediction mode, how they turn rows into
 * residuals and what they save, with the fixed-mode two-dimensional codec alongside. A mode number
 * is family times 100 plus variant: the family picks the neighbour that predicts a pixel, the
 * variant which channels are coded as differences to another channel. The mode choice is tested by
 * feeding rows to the first pass alone and comparing with sums worked out here independently. The
 * later tests compress, save, load and decode through CheckRoundTrip, or change saved bytes and
 * expect a recorded error, which TakeError fetches.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "BasicBitmap/codec/CodecTexts.h"
#include "BasicBitmap/codec/FullColor2D.h"
#include "BasicBitmap/codec/FullColor2DTestSupport.h"
#include "BasicBitmap/codec/FullColorCodecC.h"

namespace qmtrace {
namespace {

// The quantities each variant codes, as the mode choice lists them.
using Sums = std::array<uint64_t, 6>;
// Entries 0 to 2 of the sums belong to the plain channels, 3 to 5 to the differences 0-1, 0-2 and
// 1-2. Variant 1, for example, adds S0, S01 and S02: channel 0 plain and the other two as
// differences to it.
uint64_t ListedVariantCost(const Sums& s, int v) {
    const uint64_t S0 = s[0], S1 = s[1], S2 = s[2], S01 = s[3], S02 = s[4], S12 = s[5];
    const uint64_t listed[16] = {
        S0 + S1 + S2,   S0 + S01 + S02, S1 + S01 + S12, S2 + S02 + S12,
        S0 + S01 + S2,  S0 + S12 + S2,  S01 + S1 + S2,  S02 + S1 + S2,
        S0 + S1 + S02,  S0 + S1 + S12,  S0 + S01 + S12, S0 + S02 + S12,
        S1 + S01 + S02, S1 + S02 + S12, S2 + S01 + S02, S2 + S01 + S12,
    };
    return listed[v];
}

TEST(AutoCodecModeChoiceTest, VariantCostsAreTheListedSums) {
    // Powers of ten give each sum its own decimal digit, so a missing, wrong or doubled term shows
    // in the total: variant 1 must give 1 + 1000 + 10000 = 11001.
    const Sums sums = {1, 10, 100, 1000, 10000, 100000};
    for (int v = 0; v < 16; ++v) EXPECT_EQ(VariantCost(sums, v), ListedVariantCost(sums, v)) << v;
}

TEST(AutoCodecModeChoiceTest, MagnitudeCostFollowsTheEstimate) {
    // The entries below 9 are written out because the formula used further down does not give them
    // all: it has no value at 0, gives 1 instead of 3 at 1, and 9 instead of 8 at 8.
    const int small[9] = {1, 3, 4, 5, 6, 7, 7, 8, 8};
    for (int v = 0; v < 9; ++v) EXPECT_EQ(kMagnitudeCost[v], small[v]);
    EXPECT_EQ(kMagnitudeCost[16], 11);
    EXPECT_EQ(kMagnitudeCost[32], 14);
    EXPECT_EQ(kMagnitudeCost[64], 16);
    EXPECT_EQ(kMagnitudeCost[128], 19);
    EXPECT_EQ(kMagnitudeCost[255], 21);
    // The powers of two skipped in this loop are the ones compared with fixed numbers above. At 32
    // the formula is exactly 12.5 + 1.5 = 14, where a tiny rounding error would truncate to 13.
    for (int v = 9; v < 256; ++v) {
        if ((v & (v - 1)) == 0) continue;  // powers of two lie on the truncation edge
        EXPECT_EQ(kMagnitudeCost[v], static_cast<int>(2.5 * std::log2(v) + 1.5)) << v;
    }
}

// The sums the sampling pass should reach, computed pixel by pixel with the estimate itself.
ModeCostSums NaiveSums(const Image& image, int bytesPerPixel, int mask, int step) {
    ModeCostSums expected;
    auto cost = [](int residual) {
        // Residuals count modulo 256 as signed bytes, so 200 becomes -56 and costs as much as 56.
        // The magnitude therefore stays within 0 to 128, even for differences of two residuals.
        const int m = std::abs(static_cast<int8_t>(residual));
        return m < 9 ? kMagnitudeCost[m] : static_cast<int>(std::floor(2.5 * std::log2(m) + 1.5));
    };
    // Row 0 has no row above and adds nothing, although 0 is a multiple of any step. With step 2
    // the rows 2, 4, 6 and so on are summed.
    for (size_t y = 1; y < image.size(); ++y) {
        if (y % step != 0) continue;
        const int width = static_cast<int>(image[y].size()) / bytesPerPixel;
        for (int family = 1; family <= 3; ++family) {
            // Bit 0 of the mask enables family 1, bit 1 family 2 and bit 2 family 3; mask 5
            // therefore sums families 1 and 3 and leaves the sums of family 2 untouched.
            if (!(mask >> (family - 1) & 1)) continue;
            for (int x = 1; x < width; ++x) {
                int r[3];
                for (int k = 0; k < 3; ++k) {
                    const int X = image[y][x * bytesPerPixel + k];
                    const int L = image[y][(x - 1) * bytesPerPixel + k];
                    const int U = image[y - 1][x * bytesPerPixel + k];
                    const int UL = image[y - 1][(x - 1) * bytesPerPixel + k];
                    // Family 1 predicts from the left pixel, family 2 from left + above - upper
                    // left, family 3 from the pixel above. The prediction is not clamped to a
                    // byte; cost() does the wrapping.
                    r[k] = X - (family == 1 ? L : family == 2 ? L + U - UL : U);
                }
                auto& sums = expected.sums[family - 1];
                sums[0] += cost(r[0]);
                sums[1] += cost(r[1]);
                sums[2] += cost(r[2]);
                // Subtracting the unwrapped residuals is fine here, because cost() reduces the
                // result modulo 256 and gets the same byte as from wrapped ones.
                sums[3] += cost(r[0] - r[1]);
                sums[4] += cost(r[0] - r[2]);
                sums[5] += cost(r[1] - r[2]);
            }
        }
    }
    return expected;
}

// The step is the row distance expected for that height, written down rather than calculated.
// Heights 100 and 101 lie on either side of the change from step 1 to step 2.
struct SamplingCase {
    int height;
    int step;
    int mask;
};

TEST(AutoCodecModeChoiceTest, SamplingPassSumsTheSampledRows) {
    for (const SamplingCase c : {SamplingCase{100, 1, 7}, SamplingCase{101, 2, 7},
                                 SamplingCase{600, 3, 5}, SamplingCase{1001, 5, 2}}) {
        const Image image = ColourPicture(PictureKind::Noise, 5, c.height, 3, c.height);
        TestCodec<CCodecFullColorAutoA> coder(24);
        CCodecFullColorAuto& codec = coder.codec;
        codec.SetCodecParam2(c.mask);
        ASSERT_TRUE(codec.Begin(0) && codec.BeginPass());
        for (int y = 0; y < c.height; ++y) {
            ASSERT_TRUE(codec.EncodeRow(y, c.height - 1, y ? image[y - 1].data() : nullptr,
                                        image[y].data(), 5));
        }
        const ModeCostSums expected = NaiveSums(image, 3, c.mask, c.step);
        // The sums are compared after the last row but before EndPass, which is the call after
        // which a predictor mode has to be set.
        EXPECT_EQ(codec.GetModeCostSums()->sums, expected.sums) << c.height;
        ASSERT_TRUE(codec.EndPass());
        EXPECT_TRUE(IsPredictorMode(codec.GetCodecMode()));
    }
}

// The mode chosen for an image by the sampling pass alone.
int ChosenMode(const Image& image, int mask) {
    TestCodec<CCodecFullColorAutoA> coder(24);
    CCodecFullColorAuto& codec = coder.codec;
    codec.SetCodecParam2(mask);
    const int height = static_cast<int>(image.size());
    // Three bytes per pixel are taken for granted, matching the 24-bit coder above, so callers
    // must pass pictures of that depth.
    const int width = static_cast<int>(image[0].size()) / 3;
    EXPECT_TRUE(codec.Begin(0) && codec.BeginPass());
    for (int y = 0; y < height; ++y) {
        codec.EncodeRow(y, height - 1, y ? image[y - 1].data() : nullptr, image[y].data(), width);
    }
    EXPECT_TRUE(codec.EndPass());
    return codec.GetCodecMode();
}

TEST(AutoCodecModeChoiceTest, FirstModeOfTheSmallestCostWins) {
    // A single row offers no row to sample, so the costs of all enabled modes tie at zero. The
    // result is then the first variant of the lowest family in the mask: 6 leaves out family 1 and
    // gives 200.
    const Image single = ColourPicture(PictureKind::Noise, 9, 1, 3);
    EXPECT_EQ(ChosenMode(single, 7), 100);
    EXPECT_EQ(ChosenMode(single, 6), 200);
    EXPECT_EQ(ChosenMode(single, 4), 300);
    // In a flat picture each residual and each channel difference is 0, so all the modes cost the
    // same and the tie again goes to the first.
    EXPECT_EQ(ChosenMode(ColourPicture(PictureKind::Flat, 9, 9, 3), 7), 100);
    // Every column the same: the pixel above predicts exactly; the left one does not.
    Image columns(6, std::vector<BYTE>(3 * 20));
    for (auto& row : columns) {
        for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<BYTE>(i * 37 % 251);
    }
    // Mask 5 leaves out family 2 on purpose: with equal rows left + above - upper left is exact as
    // well, and 200 would win the tie as the earlier mode.
    EXPECT_EQ(ChosenMode(columns, 5), 300);
    // Equal channels: coding two as differences to the third is cheapest.
    Image grey = ColourPicture(PictureKind::Noise, 20, 6, 3);
    for (auto& row : grey) {
        for (size_t x = 0; x < row.size(); x += 3) row[x + 1] = row[x + 2] = row[x];
    }
    // The three channel residuals are equal here, so their differences are 0 and cost the least.
    // Variant 1 is the first in the list with one plain channel and two differences; variant 0
    // codes three plain channels.
    EXPECT_EQ(ChosenMode(grey, 1), 101);
}

TEST(AutoCodecModeChoiceTest, PassesFollowTheFamilyMask) {
    CCodecFullColorAutoA a;
    EXPECT_EQ(a.GetPassCount(), 3);
    EXPECT_EQ(a.GetCountPass(), 1);
    EXPECT_EQ(a.GetCodePass(), 2);
    // Mask 8 has none of the three family bits, so there is nothing to choose between. The
    // sampling pass drops out, and the counting and coding passes each move one place forward.
    a.SetCodecParam2(8);
    EXPECT_TRUE(a.IsFixedMode());
    EXPECT_EQ(a.GetPassCount(), 2);
    EXPECT_EQ(a.GetCountPass(), 0);
    EXPECT_EQ(a.GetCodePass(), 1);
    // This codec has one more pass ahead of counting than the A codec, and keeps it when the mode
    // is fixed: 4 passes become 3, not 2.
    CCodecFullColorAutoC c;
    EXPECT_EQ(c.GetPassCount(), 4);
    EXPECT_EQ(c.GetCountPass(), 2);
    EXPECT_EQ(c.GetCodePass(), 3);
    c.SetCodecParam2(0);
    EXPECT_EQ(c.GetPassCount(), 3);
    EXPECT_EQ(c.GetCountPass(), 1);
    EXPECT_EQ(c.GetCodePass(), 2);
}

TEST(AutoCodecModeChoiceTest, ModeNamesAndTheVerticalFlag) {
    CCodecFullColorAutoA a;
    EXPECT_STREQ(a.GetCodecName(), "ﾌﾙｶﾗｰ 圧縮（自動）");
    a.SetMode(207);
    EXPECT_STREQ(a.GetCodecName(), "ﾌﾙｶﾗｰ 圧縮（自動A：2-07）");
    // Only family 1 names carry the trailing sign that tells the two settings of the vertical flag
    // apart; 207 above and 300 below go without it.
    a.SetMode(115);
    EXPECT_EQ(a.GetVerticalFlag(), 0) << "the default mask 7 has no vertical bit";
    EXPECT_STREQ(a.GetCodecName(), "ﾌﾙｶﾗｰ 圧縮（自動A：1-15横）");
    a.SetCodecParam2(1 | 8 | 16);
    a.SetMode(103);
    EXPECT_EQ(a.GetVerticalFlag(), 1);
    EXPECT_STREQ(a.GetCodecName(), "ﾌﾙｶﾗｰ 圧縮（自動A：1-03縦）");
    a.SetMode(300);
    EXPECT_STREQ(a.GetCodecName(), "ﾌﾙｶﾗｰ 圧縮（自動A：3-00）");
    CCodecFullColorAutoB b;
    b.SetMode(200);
    EXPECT_STREQ(b.GetCodecName(), "ﾌﾙｶﾗｰ 圧縮（自動B12：2-00）");
    // The number after the letter is the option word in two digits, so 5 reads as 05. Before it is
    // set the name shows 12.
    b.SetCodecParam4(5);
    EXPECT_STREQ(b.GetCodecName(), "ﾌﾙｶﾗｰ 圧縮（自動B05：2-00）");
    CCodecFullColorAutoC c;
    c.SetMode(314);
    EXPECT_STREQ(c.GetCodecName(), "ﾌﾙｶﾗｰ 圧縮（自動C12：3-14）");
    CCodecFullColor2D twoD;
    EXPECT_STREQ(twoD.GetCodecName(), "ﾌﾙｶﾗｰ 2次元圧縮");
    EXPECT_EQ(twoD.GetCodecMode(), 200);
    EXPECT_EQ(twoD.GetVerticalFlag(), 1);
}

TEST(AutoCodecResidualRowTest, FirstRowsAndPixelZero) {
    const Image image = ColourPicture(PictureKind::Noise, 6, 2, 4);
    struct Case {
        int mask;
        int mode;
        bool upperOnSecondRow;
    };
    // Family 2 takes pixel 0 of the second row from above even with mask 0, whereas family 1 does
    // so only when bit 8 of the mask is set.
    for (const Case c : {Case{0, 215, true}, Case{0, 105, false}, Case{8, 105, true}}) {
        TestCodec<CCodecFullColorAutoA> coder(32);
        CCodecFullColorAuto& codec = coder.codec;
        codec.SetCodecParam2(c.mask);
        codec.SetCodecParam3(c.mode);
        for (int y = 0; y < 2; ++y) {
            RESIDUAL_ROW_INFO info;
            info.width = 6;
            info.row = image[y].data();
            info.previousRow = y ? image[0].data() : nullptr;
            ASSERT_TRUE(codec.PrepareResidualRow(info)) << TakeError();
            EXPECT_EQ(info.upperReference, y == 1 && c.upperOnSecondRow) << c.mode;
            EXPECT_EQ(info.stride, 4);
            // The first row has nothing above it and falls back to family 1 with the same variant:
            // mode 215 is coded as 115 there, while 105 stays 105.
            const int rowMode = y == 0 ? 100 + c.mode % 100 : c.mode;
            BYTE expected[4 * 6] = {};
            // Pixel 0 starts out as its raw colours. Only three bytes are copied, so the fourth
            // byte of the expected residual stays 0.
            std::memcpy(expected, image[y].data(), 3);
            // The transform starts at pixel 1, four bytes in, because it reads the left neighbour
            // just before the pointer it gets. That leaves 5 of the 6 pixels.
            ApplyForwardColorTransform(rowMode, expected + 4, y ? image[0].data() + 4 : nullptr,
                                       image[y].data() + 4, 4, 5);
            if (info.upperReference) {
                // With a row above in use, the raw colours of pixel 0 are replaced by a residual
                // of one pixel, computed with the mode's counterpart that needs no left neighbour.
                ApplyForwardColorTransform(MapModeToUpperFamily(c.mode), expected, image[0].data(),
                                           image[y].data(), 4, 1);
            }
            for (int x = 0; x < 6; ++x) {
                for (int k = 0; k < 4; ++k) {
                    // The picture holds 0xA5 in the fourth byte of each pixel, so a zero here
                    // shows that this byte does not leak into the residuals.
                    EXPECT_EQ(info.residuals[x * 4 + k], k < 3 ? expected[x * 4 + k] : 0);
                }
            }
        }
    }
}

TEST(AutoCodecResidualRowTest, ModesOutsideThe48AreRefused) {
    TestCodec<CCodecFullColorAutoA> coder(24);
    coder.codec.SetCodecParam2(0);
    // Variants run from 0 to 15, so 116 is the first number past family 1. Mask 0 keeps the codec
    // from replacing it with a mode of its own choice.
    coder.codec.SetCodecParam3(116);
    const Image image = ColourPicture(PictureKind::Ramp, 4, 1, 3);
    RESIDUAL_ROW_INFO info;
    info.width = 4;
    info.row = image[0].data();
    EXPECT_FALSE(coder.codec.PrepareResidualRow(info));
    EXPECT_EQ(TakeError(), kTextUnsupportedType);
}

std::vector<int> AllModes() {
    std::vector<int> modes;
    for (int family = 1; family <= 3; ++family) {
        for (int variant = 0; variant < 16; ++variant) modes.push_back(family * 100 + variant);
    }
    return modes;
}

class FixedModeRoundTripTest : public testing::TestWithParam<int> {};

TEST_P(FixedModeRoundTripTest, AutoCodecARestoresTheColours) {
    const int mode = GetParam();
    // Both masks leave the mode fixed. They differ in pixel 0 of the rows in family 1, which is
    // raw with 0 and predicted from above with 8.
    for (const int mask : {0, 8}) {
        for (const int bits : {24, 32}) {
            SCOPED_TRACE(testing::Message() << "mask " << mask << ", " << bits << " bits");
            const Image image = ColourPicture(PictureKind::Photo, 23, 5, bits / 8, mode);
            CheckRoundTrip<CCodecFullColorAutoA>(image, bits, [&](CCodecFullColorAutoA& codec) {
                codec.SetCodecParam2(mask);
                codec.SetCodecParam3(mode);
            });
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllModes, FixedModeRoundTripTest, testing::ValuesIn(AllModes()));

TEST(AutoCodecRoundTripTest, PicturesWidthsAndLevels) {
    for (const PictureKind kind :
         {PictureKind::Flat, PictureKind::Ramp, PictureKind::Noise, PictureKind::Photo}) {
        // Width 1 leaves only pixel 0, which has no left neighbour, and width 2 a single ordinary
        // pixel; both are edge cases of the row coding.
        for (const int width : {1, 2, 3, 300}) {
            for (const int level : {0, 8, 15}) {
                SCOPED_TRACE(testing::Message() << "kind " << static_cast<int>(kind) << ", width "
                                                << width << ", level " << level);
                const Image image = ColourPicture(kind, width, 7, 3, width);
                auto configure = [&](CCodecFullColor& codec) { codec.SetCodecParam1(level); };
                CheckRoundTrip<CCodecFullColorAutoA>(image, 24, configure);
                CheckRoundTrip<CCodecFullColor2D>(image, 24, configure);
            }
        }
    }
}

// Samples kept with fewer bits: the raw first pixels are written with those bits and the saved
// mode word carries them (bits - 1 in bits 12-14).
template <class Codec>
void CheckFewerSampleBits(size_t modeWordAt) {
    for (const int bits : {1, 5, 7}) {
        for (const int width : {1, 33}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
            Image image = ColourPicture(PictureKind::Noise, width, 6, 4, bits + width);
            for (auto& row : image) {
                for (size_t i = 0; i < row.size(); ++i) {
                    // The samples must fit the bit count set on the codec, since raw pixels are
                    // written with just that many bits: for 5 bits the mask is 0x1F. Byte 3 is not
                    // coded and keeps its value.
                    if (i % 4 < 3) row[i] &= static_cast<BYTE>((1 << bits) - 1);
                }
            }
            const auto block = CheckRoundTrip<Codec>(image, 32, [&](CCodecFullColor& codec) {
                codec.SetSampleBits(bits);
                codec.SetCodecParam2(9);  // family 1 with pixel 0 of each row raw or from above
            });
            ASSERT_GT(block.size(), modeWordAt + 1);
            // The mode word is stored low byte first, so its bits 12-14 are bits 4-6 of the second
            // byte. Samples of 5 bits must show 4 there.
            EXPECT_EQ(block[modeWordAt + 1] >> 4 & 7, bits - 1);
        }
    }
}

TEST(AutoCodecRoundTripTest, SamplesOfFewerBits) {
    // The argument is the offset of the mode word, which depends on what each codec saves ahead of
    // it: one byte for the first two, two for the A codec and ten for the B codec.
    CheckFewerSampleBits<CCodecFullColor1D>(1);
    CheckFewerSampleBits<CCodecFullColor2D>(1);
    CheckFewerSampleBits<CCodecFullColorAutoA>(2);
    CheckFewerSampleBits<CCodecFullColorAutoB>(10);
}

TEST(AutoCodecSavedFormTest, BlocksStartWithTheirVersionsAndModeWord) {
    const Image image = ColourPicture(PictureKind::Ramp, 8, 3, 3);
    const auto twoD = CheckRoundTrip<CCodecFullColor2D>(image, 24, [](auto&) {});
    ASSERT_GE(twoD.size(), 4u);
    EXPECT_EQ(twoD[0], 0x01);
    // Together with the next byte this is the mode word 0xF0C8: the low 12 bits are 0x0C8 = 200,
    // and bits 12-14 hold 7 for samples of 8 bits.
    EXPECT_EQ(twoD[1], 0xC8);
    EXPECT_EQ(twoD[2], 0xF0);
    EXPECT_EQ(twoD[3], 0x08);
    const auto automatic = CheckRoundTrip<CCodecFullColorAutoA>(image, 24, [](auto&) {});
    ASSERT_GE(automatic.size(), 3u);
    EXPECT_EQ(automatic[0], 0x01);
    EXPECT_EQ(automatic[1], 0x01);
}

// A codec saved before it chose a mode writes the mode word 0xFFFF; it loads, and a row it is
// asked to decode is refused.
template <class Codec>
void CheckUnchosenMode() {
    TestCodec<Codec> coder(24);
    ASSERT_TRUE(coder.codec.Save()) << TakeError();
    TestCodec<Codec> loaded(24);
    loaded.codec.stream = coder.codec.stream;
    ASSERT_TRUE(loaded.codec.Load()) << TakeError();
    // These values are the fields of 0xFFFF: twelve set bits give mode 4095, and 7 in bits 12-14
    // gives 8 sample bits.
    EXPECT_EQ(loaded.codec.GetCodecMode(), 4095);
    EXPECT_EQ(loaded.codec.GetVerticalFlag(), 1);
    EXPECT_EQ(loaded.codec.GetSampleBits(), 8);
    const BYTE coded[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    CODED_ROW_RECORD record{const_cast<BYTE*>(coded), 4, 0, kRowLoaded};
    BYTE above[16] = {}, row[16] = {};
    EXPECT_FALSE(loaded.codec.DecodeRow(24, above, row, &record, 4));
    EXPECT_EQ(TakeError(), kTextUnsupportedType);
}

TEST(AutoCodecSavedFormTest, AModeNotYetChosenLoadsButDecodesNothing) {
    CheckUnchosenMode<CCodecFullColorAutoA>();
    CheckUnchosenMode<CCodecFullColorAutoB>();
    CheckUnchosenMode<CCodecFullColorAutoC>();
}

TEST(AutoCodecSavedFormTest, WrongVersionsAndShortBlocksAreRecorded) {
    const Image image = ColourPicture(PictureKind::Photo, 16, 4, 3);
    TestCodec<CCodecFullColorAutoA> coder(24);
    ASSERT_TRUE(Compress(coder.codec, image, 16)) << TakeError();
    ASSERT_TRUE(coder.codec.Save());
    const std::vector<BYTE> block = coder.codec.stream;
    // The block opens with two version bytes, and a wrong value in either must be refused.
    for (const size_t at : {size_t{0}, size_t{1}}) {
        TestCodec<CCodecFullColorAutoA> loaded(24);
        loaded.codec.stream = block;
        loaded.codec.stream[at] = 2;
        EXPECT_FALSE(loaded.codec.Load());
        EXPECT_EQ(TakeError(), kTextBadVersion);
    }
    // The cut sizes are 0, 1, 2, 3, 4, 6, 8, 11 and so on: dense over the header fields, sparser
    // over the longer tables. The full size is never reached, so each load has to fail.
    for (size_t size = 0; size < block.size(); size += 1 + size / 4) {
        TestCodec<CCodecFullColorAutoA> loaded(24);
        loaded.codec.stream.assign(block.begin(), block.begin() + size);
        EXPECT_FALSE(loaded.codec.Load()) << size;
        EXPECT_EQ(TakeError(), kTextDataShort) << size;
    }
}

TEST(AutoCodecDamageTest, DamageEndsInPixelsOrARecordedError) {
    CheckDamageIsContained<CCodecFullColorAutoA>(0);
    CheckDamageIsContained<CCodecFullColor2D>(0);
}

}  // namespace
}  // namespace qmtrace
