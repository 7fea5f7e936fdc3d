// The full-colour codec core and the one-dimensional codec: the colour cube and its tables, the
// row format read plainly beside the table decoder, the saved block, and damaged code.
#include <numeric>

#include <gtest/gtest.h>

#include "BasicBitmap/codec/CodecFullColorTestSupport.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"

namespace qmtrace {
namespace {

using Codec1D = FullColorStreamCodec<CCodecFullColor1D>;

// Compresses, saves and loads into a fresh codec that holds copies of the rows.
std::unique_ptr<Codec1D> CompressAndLoad(const Image& image, int width, int bits, int level) {
    // The level is given only to the compressing codec; the loaded one has to take it from the
    // saved block.
    Codec1D codec(bits);
    codec.SetCodecParam1(level);
    EXPECT_TRUE(Compress(codec, image, width)) << TakeError();
    EXPECT_TRUE(codec.Save()) << TakeError();
    auto loaded = std::make_unique<Codec1D>(bits);
    loaded->stream = codec.stream;
    EXPECT_TRUE(loaded->Load()) << TakeError();
    // Load must consume the block to its last byte, since whatever a container stores next would
    // otherwise be read from the wrong place.
    EXPECT_EQ(loaded->readAt, loaded->stream.size());
    CopyRows(codec, *loaded, static_cast<int>(image.size()), width);
    return loaded;
}

// Decodes every row in a random order at `bits` per pixel and compares bytes 0 to 2; each row
// also read plainly from its bytes alone.
void ExpectRowsBack(Codec1D& codec, const Image& image, int width, int bitsIn, int bitsOut) {
    // Rows are decoded with a null previous row. That is what permits the random order: the
    // one-dimensional codec refers only to pixels of the same row.
    const int height = static_cast<int>(image.size());
    std::vector<int> order(height);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    const std::vector<BYTE> own = OwnLengths(codec);
    const auto channels = ChannelLengths(codec);
    for (const int y : order) {
        // The extra last byte keeps 0xCD unless the decoder writes beyond width pixels.
        std::vector<BYTE> row(static_cast<size_t>(width) * (bitsOut / 8) + 1, 0xCD);
        CODED_ROW_RECORD* record = codec.GetRowRecord(y, false);
        ASSERT_TRUE(codec.DecodeRow(bitsOut, nullptr, row.data(), record, width)) << TakeError();
        EXPECT_EQ(row.back(), 0xCD) << "written past the row";
        row.pop_back();
        // The fourth byte of each 32-bit pixel must be written as 0, not left at the 0xCD it was
        // filled with.
        for (size_t at = 3; bitsOut == 32 && at < row.size(); at += 4) ASSERT_EQ(row[at], 0);
        const std::vector<BYTE> expected = ColourBytes(image[y], bitsIn / 8);
        ASSERT_EQ(ColourBytes(row, bitsOut / 8), expected) << "row " << y;

        // Pixel 0 is always raw in this codec, so the plain reader expects three raw bytes and
        // then width - 1 triples.
        const NaiveRow plain =
            NaiveReadRow(codec, own, channels, record->data, record->byteCount, true, width - 1);
        ASSERT_TRUE(plain.ok) << "row " << y;
        // The pixels are rebuilt by adding up differences as plain integers, without wrapping to a
        // byte. A step from 200 to 40 must therefore be stored as -160; its byte equivalent 96
        // would fail here.
        std::array<int, 3> pixel = plain.raw;
        for (int x = 0; x < width; ++x) {
            if (x > 0) {
                for (int k = 0; k < 3; ++k) pixel[k] += plain.triples[x - 1][k];
            }
            for (int k = 0; k < 3; ++k) ASSERT_EQ(pixel[k], expected[3 * x + k]) << y << "," << x;
        }
    }
}

TEST(FullColorCube, NumbersTheTriplesShellByShell) {
    CCodecFullColor1D codec;
    // The default level is 8: each channel spans -8 to 8, so the cube has 17 * 17 * 17 = 4913
    // triples, followed by 20 more symbols.
    EXPECT_EQ(codec.GetCubeSize(), 4913);
    EXPECT_EQ(codec.GetSymbolCount(), 4933);
    ASSERT_TRUE(codec.BuildSymbolIndex());
    // An index entry must tell 17 values per channel apart, which takes 5 bits, as 4 reach only
    // 16.
    EXPECT_EQ(codec.GetIndexBits(), 5);
    // Triples are numbered by their largest magnitude. Shell 0 is the zero triple alone, shell 1
    // holds the 27 - 1 = 26 others up to magnitude 1 as numbers 1 to 26, and so shell 2 starts at
    // 27.
    EXPECT_EQ(codec.CubeSymbol(0, 0, 0), 0);
    EXPECT_EQ(codec.CubeSymbol(-1, -1, -1), 1);
    EXPECT_EQ(codec.CubeSymbol(1, 1, 1), 26);
    EXPECT_EQ(codec.CubeSymbol(-2, -2, -2), 27);
    EXPECT_EQ(codec.CubeSymbol(8, 8, 8), 4912);
    const auto cube = NaiveCube(8);
    for (int s = 0; s < 4913; s += 97) {
        EXPECT_EQ(codec.CubeSymbol(cube[s][0], cube[s][1], cube[s][2]), s);
    }

    ASSERT_TRUE(codec.BuildInverseTables());
    const uint32_t* inverse = codec.GetInverseTable1D();
    // The one-dimensional table packs a triple as d0 + 256 * d1 + 65536 * d2 modulo 2^24, borrows
    // included, so one addition moves a whole pixel. (1, -1, 0) is -255 or 0xFFFF01; added to
    // 0x0A0A0A and cut to 24 bits, it gives 0x0A090B, channel 0 up by one and channel 1 down by
    // one.
    EXPECT_EQ(inverse[codec.CubeSymbol(-1, 0, 0)], 0xFFFFFFu);
    EXPECT_EQ(inverse[codec.CubeSymbol(1, -1, 0)], static_cast<uint32_t>(1 - 256) & 0xFFFFFF);
    // The tables depend on the dimension, so they are built again after it changes.
    codec.SetDimension(2);
    ASSERT_TRUE(codec.BuildInverseTables());
    // In the two-dimensional table each channel keeps its own byte, with no borrow into the next:
    // (2, -3, 1) gives 02, FD and 01.
    EXPECT_EQ(codec.GetInverseTable2D()[codec.CubeSymbol(-1, 0, 0)], 0xFFu);
    EXPECT_EQ(codec.GetInverseTable2D()[codec.CubeSymbol(2, -3, 1)], 0x01FD02u);
}

TEST(FullColorCube, SizesFollowTheLevel) {
    struct Case {
        int level, cube, indexBits;
    };
    // The side is 2 * level + 1 and index bits are the fewest that tell that many values apart:
    // level 3 has side 7, cube 343 and 3 bits, while level 0 has a single triple and needs none.
    for (const Case c : {Case{0, 1, 0}, Case{3, 343, 3}, Case{7, 3375, 4}, Case{15, 29791, 5}}) {
        CCodecFullColor1D codec;
        EXPECT_EQ(codec.SetCodecParam1(c.level), 2 * c.level + 1);
        EXPECT_EQ(codec.GetCubeSize(), c.cube);
        EXPECT_EQ(codec.GetSymbolCount(), c.cube + 20);
        ASSERT_TRUE(codec.BuildSymbolIndex());
        EXPECT_EQ(codec.GetIndexBits(), c.indexBits);
        // The largest triple has the last number and the last index entry.
        EXPECT_EQ(codec.CubeSymbol(c.level, c.level, c.level), c.cube - 1);
    }
}

TEST(FullColorRowModes, FamiliesFallBackWithoutARowAbove) {
    CCodecFullColor1D codec;
    // What the row above contains plays no part here; the cases differ in whether a pointer is
    // passed at all.
    const BYTE above[4] = {};
    struct Case {
        int mode, vertical;
        bool withRow;
        int rowMode;
        bool reference;
    };
    const Case cases[] = {
        {215, 0, false, 115, false}, {307, 0, false, 107, false}, {104, 0, false, 104, false},
        {104, 1, false, 104, false}, {215, 0, true, 215, true},   {205, 0, true, 205, true},
        {104, 0, true, 104, false},  {104, 1, true, 104, true},   {300, 0, true, 300, true},
    };
    // Without a row above, families 2 and 3 drop to the same variant of family 1: 215 becomes 115.
    // With one, they refer to it whatever the flag says, whereas family 1 does so only when the
    // flag is set.
    for (const Case& c : cases) {
        codec.SetModeNumber(c.mode);
        codec.SetVerticalFlag(c.vertical);
        const BYTE* previous = c.withRow ? above : nullptr;
        const int rowMode = codec.GetRowMode(previous);
        EXPECT_EQ(rowMode, c.rowMode) << c.mode;
        EXPECT_EQ(codec.HasUpperReference(rowMode, previous), c.reference) << c.mode;
    }
}

// `bits` is the depth of the source; each case is decoded at both 24 and 32 bits.
struct RoundTripCase {
    int level;
    int width;
    Picture picture;
    int bits;
};

class FullColor1DRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(FullColor1DRoundTrip, RowsComeBackInAnyOrderAndReadPlainly) {
    const RoundTripCase c = GetParam();
    const Image image = MakeFullColorImage(c.width, 9, c.bits, c.picture);
    const auto codec = CompressAndLoad(image, c.width, c.bits, c.level);
    // The checks inside CompressAndLoad do not stop the test, so this one keeps a codec that
    // failed to load from being decoded.
    ASSERT_FALSE(IsErrorPending()) << TakeError();
    ExpectRowsBack(*codec, image, c.width, c.bits, 24);
    ExpectRowsBack(*codec, image, c.width, c.bits, 32);
}

INSTANTIATE_TEST_SUITE_P(LevelsWidthsPictures, FullColor1DRoundTrip,
                         ::testing::Values(RoundTripCase{8, 1, Picture::Noise, 24},
                                           RoundTripCase{8, 2, Picture::Flat, 32},
                                           RoundTripCase{8, 3, Picture::Ramp, 24},
                                           RoundTripCase{0, 3, Picture::Noise, 32},
                                           RoundTripCase{0, 300, Picture::Mixed, 24},
                                           RoundTripCase{8, 300, Picture::Mixed, 32},
                                           RoundTripCase{15, 300, Picture::Mixed, 24},
                                           RoundTripCase{15, 211, Picture::Ramp, 32},
                                           RoundTripCase{8, 1000, Picture::Noise, 24},
                                           RoundTripCase{3, 700, Picture::Flat, 24}));

// Triples whose counts follow the Fibonacci numbers give codes far longer than 16 bits, in the
// own code (level 15: cube symbols) and in a channel code (level 0: every difference escapes).
TEST(FullColor1DLongCodes, TableAndPlainReadingAgree) {
    // Huffman codes grow longest when each count is about the sum of all smaller ones, as with
    // Fibonacci numbers: every merge then adds one more level. 25 such counts can reach 24 bits.
    for (const int level : {15, 0}) {
        SCOPED_TRACE(level);
        std::vector<int> steps;  // +d then -d, d = 1 ... 15 per channel in turn
        uint64_t a = 1, b = 1;
        // Value i is added as often as the next Fibonacci number says: 1, 1, 2, 3, 5 and so on,
        // 196417 steps in all.
        for (int i = 0; i < 25; ++i) {
            for (uint64_t k = 0; k < a; ++k) steps.push_back(i);
            const uint64_t next = a + b;
            a = b;
            b = next;
        }
        // Shuffling mixes rare and common steps along the rows while the counts, and so the code
        // lengths, stay the same.
        std::shuffle(steps.begin(), steps.end(), std::mt19937(5));
        // Pixel 0 is raw, which leaves 1000 differences in a row, or 500 steps of up and down. The
        // row count rounds 392834 differences up to 393 rows.
        const int width = 1001;
        const int rows = static_cast<int>((steps.size() * 2 + width - 2) / (width - 1));
        Image image(rows, std::vector<BYTE>(static_cast<size_t>(width) * 3, 128));
        size_t next = 0;
        for (auto& row : image) {
            // Raised pixels sit at odd positions and the even ones stay at 128, so each step
            // yields +d and then -d. No zero difference comes between them that would start a run.
            for (int x = 1; x + 1 < width && next < steps.size(); x += 2, ++next) {
                const int i = steps[next];
                // Level 15: distinct cube triples; level 0: channel 0 magnitudes 1 ... 25.
                const int d0 = level == 0 ? i + 1 : i % 15 + 1;
                // At level 15 the index splits into two channels that both stay within 15: i = 14
                // gives (15, 1) and i = 15 gives (1, 2). At level 0 channel 1 stays still, so the
                // skewed counts gather in channel 0.
                const int d1 = level == 0 ? 0 : i / 15 + 1;
                row[3 * x] = static_cast<BYTE>(128 + d0);
                row[3 * x + 1] = static_cast<BYTE>(128 + d1);
            }
        }
        const auto codec = CompressAndLoad(image, width, 24, level);
        // Confirms that the picture really produced a code longer than 16 bits; otherwise the
        // round trip below would not reach the decoder's path for long codes.
        if (level == 15) {
            EXPECT_GT(LongestLength(OwnLengths(*codec)), 16);
        } else {
            EXPECT_GT(LongestLength(ChannelLengths(*codec)[0]), 16);
        }
        ExpectRowsBack(*codec, image, width, 24, 32);
    }
}

// The run symbols and the long-run field: "cube 0" for runs of 1 and 2, "run L" for 3 ... 10,
// and the field's prefix and length beyond.
TEST(FullColor1DFormat, RunsAndEscapes) {
    struct Case {
        int run;
        std::vector<std::string> items;
    };
    // The run lengths sit on the edges of each form. Prefix 0 covers 16 lengths, 11 to 26, prefix
    // 10 covers 256 lengths, 27 to 282, and prefix 11 takes over from 283.
    const Case cases[] = {
        {1, {"cube 0", "escape 0 100 0 0"}},        {2, {"cube 0", "cube 0", "escape 0 100 0 0"}},
        {3, {"run 3", "escape 0 100 0 0"}},         {10, {"run 10", "escape 0 100 0 0"}},
        {11, {"long 0 11", "escape 0 100 0 0"}},    {26, {"long 0 26", "escape 0 100 0 0"}},
        {27, {"long 10 27", "escape 0 100 0 0"}},   {282, {"long 10 282", "escape 0 100 0 0"}},
        {283, {"long 11 283", "escape 0 100 0 0"}}, {300, {"long 11 300", "escape 0 100 0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        // Three pixels join the run: the raw first one and two steps after it. For run 3 the width
        // is 6, with zero differences at pixels 1 to 3, the first step at pixel 4 and the second
        // at pixel 5.
        const int width = c.run + 3;
        Image image(2, std::vector<BYTE>(static_cast<size_t>(width) * 3, 10));
        // After the run: one step of 100 in channel 0 (an escape), then one of -200 (signs 1).
        image[0][3 * (width - 2)] = 110;
        image[0][3 * (width - 1)] = static_cast<BYTE>(110 - 100);
        image[0][3 * (width - 1) + 1] = 5;
        image[1] = image[0];
        const auto codec = CompressAndLoad(image, width, 24, 8);
        const CODED_ROW_RECORD* record = codec->GetRowRecord(0, false);
        const NaiveRow plain = NaiveReadRow(*codec, OwnLengths(*codec), ChannelLengths(*codec),
                                            record->data, record->byteCount, true, width - 1);
        ASSERT_TRUE(plain.ok);
        std::vector<std::string> expected = c.items;
        // The last difference is (-100, -5, 0). Escapes keep magnitudes apart from signs, with one
        // sign bit per channel, so channels 0 and 1 being negative give 1 + 2 = 3.
        expected.push_back("escape 3 100 5 0");
        EXPECT_EQ(plain.items, expected);
        EXPECT_EQ(plain.raw, (std::array<int, 3>{10, 10, 10}));
        ExpectRowsBack(*codec, image, width, 24, 24);
    }
}

TEST(FullColor1DSavedForm, BlockStartsWithVersionModeWordAndLevel) {
    const Image image = MakeFullColorImage(20, 4, 24, Picture::Mixed);
    Codec1D codec(24);
    ASSERT_TRUE(Compress(codec, image, 20)) << TakeError();
    ASSERT_TRUE(codec.Save()) << TakeError();
    // Guards the four-byte slice below. The word 0x7064 is stored low byte first, 0x64 being mode
    // 100 and 0x70 the sample bits, and the last byte of the four is level 8.
    ASSERT_GE(codec.stream.size(), 4u);
    // Mode 100 in bits 0-11, sample bits 8 as 7 in bits 12-14, no vertical flag.
    EXPECT_EQ(std::vector<BYTE>(codec.stream.begin(), codec.stream.begin() + 4),
              (std::vector<BYTE>{0x01, 0x64, 0x70, 0x08}));

    // Saving the loaded codec repeats the bytes.
    Codec1D loaded(24);
    loaded.stream = codec.stream;
    ASSERT_TRUE(loaded.Load()) << TakeError();
    // The stream still holds the bytes that were loaded, so it is emptied to leave those of the
    // second save alone.
    loaded.stream.clear();
    ASSERT_TRUE(loaded.Save()) << TakeError();
    EXPECT_EQ(loaded.stream, codec.stream);
}

TEST(FullColor1DSavedForm, LoadRefusesWhatTheTablesCannotServe) {
    const Image image = MakeFullColorImage(20, 4, 24, Picture::Mixed);
    Codec1D codec(24);
    ASSERT_TRUE(Compress(codec, image, 20) && codec.Save()) << TakeError();
    struct Case {
        size_t at;
        BYTE value;
        const char* message;
    };
    // Byte 0 is the version and byte 3 the level. 16 is the first level past the limit of 15, and
    // 255 the largest a byte can hold.
    const Case cases[] = {
        {0, 2, kTextBadVersion},
        {3, 16, kTextBadFormat},
        {3, 255, kTextBadFormat},
    };
    for (const Case& c : cases) {
        Codec1D loaded(24);
        loaded.stream = codec.stream;
        loaded.stream[c.at] = c.value;
        EXPECT_FALSE(loaded.Load());
        EXPECT_EQ(TakeError(), c.message);
    }
    // The size stays below the full length, so some part of the block is missing each time, from
    // nothing at all up to a cut near the end.
    for (size_t size = 0; size < codec.stream.size(); size += 7) {
        Codec1D loaded(24);
        loaded.stream.assign(codec.stream.begin(), codec.stream.begin() + size);
        EXPECT_FALSE(loaded.Load());
        EXPECT_EQ(TakeError(), kTextDataShort) << size;
    }
}

TEST(FullColor1DSettings, ALevelAboveFifteenIsRefusedWhenAPassBegins) {
    const Image image = MakeFullColorImage(20, 4, 24, Picture::Mixed);
    // SetCodecParam1 takes these values without an error, and the refusal comes from Compress. For
    // 100000 the cube would have 200001^3 triples, far beyond 32 bits, so the level has to be
    // checked before sizes are worked out from it.
    for (const int level : {16, -1, 100000, INT32_MIN}) {
        Codec1D codec(24);
        codec.SetCodecParam1(level);
        EXPECT_FALSE(Compress(codec, image, 20));
        EXPECT_EQ(TakeError(), kTextBadFormat);
    }
}

TEST(FullColor1DDecoding, RefusesOtherDepthsAndModes) {
    const Image image = MakeFullColorImage(20, 2, 24, Picture::Mixed);
    auto codec = CompressAndLoad(image, 20, 24, 8);
    std::vector<BYTE> row(20 * 4);
    for (const int bits : {8, 16}) {
        EXPECT_FALSE(
            codec->DecodeRow(bits, nullptr, row.data(), codec->GetRowRecord(0, false), 20));
        EXPECT_EQ(TakeError(), kTextBadBitmapFormat);
    }
    // The codec was able to decode until now, so the mode change alone accounts for this refusal.
    codec->SetMode(CoderMode::Counting);
    EXPECT_FALSE(codec->DecodeRow(24, nullptr, row.data(), codec->GetRowRecord(0, false), 20));
    EXPECT_EQ(TakeError(), kTextWrongMode);
}

// Code that ends early is short; code that would carry the row past its end is damage; any other
// damage ends in pixels or a recorded error, never outside the row.
TEST(FullColor1DDecoding, DamagedRowsAreShortOrBad) {
    const int width = 40;
    Image image = MakeFullColorImage(width, 3, 24, Picture::Mixed);
    // Pixels 25 to 39 of row 1 repeat pixel 24, so the row ends in a run of at least 15 zero
    // triples. The narrower read further down depends on it.
    for (int x = 25; x < width; ++x) {
        for (int k = 0; k < 3; ++k) image[1][3 * x + k] = image[1][3 * 24 + k];
    }
    const auto codec = CompressAndLoad(image, width, 24, 8);
    std::vector<BYTE> row(static_cast<size_t>(width) * 3);

    const CODED_ROW_RECORD* full = codec->GetRowRecord(0, false);
    const std::vector<BYTE> bytes(full->data, full->data + full->byteCount);
    // Cut: every shorter piece of a row's bytes. Only the fill bits may go unnoticed.
    const std::vector<BYTE> expected = ColourBytes(image[0], 3);
    int failures = 0;
    // The record gives the shorter size while the code stays that of row 0. A piece that still
    // decodes must have lost nothing but fill, so its pixels have to be right.
    for (int size = 0; size < static_cast<int>(bytes.size()); ++size) {
        std::vector<BYTE> piece(bytes.begin(), bytes.begin() + size);
        CODED_ROW_RECORD cut{piece.data(), size, 0, kRowLoaded};
        if (codec->DecodeRow(24, nullptr, row.data(), &cut, width)) {
            EXPECT_EQ(ColourBytes(row, 3), expected) << size;
            continue;
        }
        ++failures;
        EXPECT_EQ(TakeError(), kTextDataShort) << size;
    }
    // At most two of the cuts may decode, which allows for fill at the end of the row and no more.
    EXPECT_GE(failures, static_cast<int>(bytes.size()) - 2);

    // A run that passes the end of a narrower row.
    EXPECT_FALSE(codec->DecodeRow(24, nullptr, row.data(), codec->GetRowRecord(1, false), 30));
    EXPECT_EQ(TakeError(), kTextBadFormat);

    // A row of one pixel codes no symbol: its own code is empty, and a wider row read with it is
    // damage.
    const Image single = MakeFullColorImage(1, 2, 24, Picture::Noise);
    // Such a row is three raw bytes, and with no triple ever counted its code has no symbols.
    const auto empty = CompressAndLoad(single, 1, 24, 8);
    // The filler after the three raw bytes makes the record long enough, so the error must be bad
    // format rather than short data.
    std::vector<BYTE> filled(bytes.size() + 3, 0x5A);
    std::copy_n(empty->GetRowRecord(0, false)->data, 3, filled.data());
    CODED_ROW_RECORD wider{filled.data(), static_cast<int>(filled.size()), 0, kRowLoaded};
    EXPECT_FALSE(empty->DecodeRow(24, nullptr, row.data(), &wider, 5));
    EXPECT_EQ(TakeError(), kTextBadFormat);

    // Every single flipped bit.
    std::mt19937 random(11);
    // Bits are taken from the highest of each byte down: bit 10 flips 0x20 in byte 1.
    for (int bit = 0; bit < 8 * static_cast<int>(bytes.size()); ++bit) {
        std::vector<BYTE> damaged = bytes;
        damaged[bit / 8] ^= static_cast<BYTE>(0x80 >> bit % 8);
        CODED_ROW_RECORD record{damaged.data(), static_cast<int>(damaged.size()), 0, kRowLoaded};
        // Each trial gets a fresh buffer with a guard byte, which must survive whether the row
        // decodes or fails.
        std::vector<BYTE> guarded(row.size() + 1, 0xCD);
        if (!codec->DecodeRow(24, nullptr, guarded.data(), &record, width)) {
            // The message is taken once into a variable because it is compared with two texts and
            // printed.
            const std::string message = TakeError();
            EXPECT_TRUE(message == kTextBadFormat || message == kTextDataShort) << message;
        }
        EXPECT_EQ(guarded.back(), 0xCD);
    }
}

TEST(FullColor1DMemory, AnyFailedAllocationEndsWithAnError) {
    const Image image = MakeFullColorImage(30, 4, 24, Picture::Mixed);
    // The image is built beforehand, so its own allocations are not among those made to fail.
    const int64_t failures = ForEachFailingAllocation(
        [&] {
            // Guarded encloses the steps in which the standard library allocates and would throw,
            // creating the codecs and copying the stream; the codec's own calls report failure by
            // returning false.
            auto codec = Guarded([] { return std::make_unique<Codec1D>(24); });
            bool done = codec && Compress(*codec, image, 30) && codec->Save();
            if (done) {
                auto loaded = Guarded([] { return std::make_unique<Codec1D>(24); });
                done = loaded && Guarded([&] {
                           loaded->stream = codec->stream;
                           return true;
                       }) &&
                       loaded->Load();
            }
            // The pending state is read before it is reset, and the reset keeps an error from
            // reaching the next trial. Outcome 0 is success, 1 a failure with a recorded error and
            // 2 a silent failure; only 1 is accepted.
            const bool pending = IsErrorPending();
            ResetError();
            return done ? 0 : pending ? 1 : 2;
        },
        [](int outcome) { EXPECT_EQ(outcome, 1); });
    // Shows that allocations were really made to fail; with none, the outcome check would not have
    // run.
    EXPECT_GT(failures, 0);
}

// The cube coder of the automatic codecs: the cube of its owner's level and eleven symbols more;
// its tables by the owner's option word.
class OptionCodec : public CCodecFullColor1D {
public:
    // Reads the field at each call, so the test can change the options while the coder stays
    // attached.
    int GetCodecParam4() const override { return options; }
    int options = 0;
};

TEST(ColorCubeCoder, FollowsTheOwnersLevelAndOptions) {
    OptionCodec owner;
    CColorCubeHuffmanCoder coder;
    coder.SetOwner(&owner);
    // The coder takes its size from the owner at each query: 4913 + 11 at level 8, then 125 + 11 =
    // 136 at level 2, with no call to the coder in between.
    EXPECT_EQ(coder.GetSymbolCount(), 4924);
    owner.SetCodecParam1(2);
    EXPECT_EQ(coder.GetSymbolCount(), 125 + 11);
    struct Case {
        int options;
        bool wide;
    };
    // In these cases bit 1 asks for wide tables and bit 3 overrules it: 2 and 3 are wide, but 10,
    // which is 8 + 2, is not.
    for (const Case c :
         {Case{0, false}, Case{2, true}, Case{3, true}, Case{10, false}, Case{8, false}}) {
        owner.options = c.options;
        EXPECT_EQ(coder.UsesWideTables(), c.wide) << c.options;
    }

    // A code over the cube, read back through the short table and the long tables.
    owner.SetCodecParam1(8);
    owner.options = 2;
    // Begin(0) opens the counting pass and Begin(1) the coding pass; BuildCodes has to come
    // between them, once all counts are in.
    ASSERT_TRUE(coder.Begin(0));
    BitCursor counting;
    for (int s = 0; s < coder.GetSymbolCount(); ++s) {
        // Every seventh symbol is counted 301 times and the others once, so code lengths differ
        // widely, while each symbol still gets a code.
        for (int k = 0; k < 1 + (s % 7 == 0 ? 300 : 0); ++k) coder.PutSymbol(s, counting);
    }
    ASSERT_TRUE(coder.BuildCodes());
    ASSERT_TRUE(coder.Begin(1));
    // The codes stay as they are, and only the decode tables are rebuilt, with 15 index bits for
    // the wide form and 10 for the other.
    for (const int options : {2, 8}) {
        owner.options = options;
        ASSERT_TRUE(coder.BuildShortDecodeTable() && coder.BuildLongDecodeTables());
        EXPECT_EQ(coder.GetShortTableSize(), options == 2 ? 1 << 15 : 1 << 10);
        CBitOutputBuffer buffer;
        ASSERT_TRUE(buffer.Reserve(100000));
        // Writing starts at the highest bit, bit 7, of byte 0.
        BitCursor out{buffer.bytes.GetData(), 0, 7};
        // 0, 7 and 14 are common symbols with short codes. The others are rare with long ones, and
        // 4923 is the last number of the alphabet.
        const int symbols[] = {0, 1, 7, 4923, 4000, 14, 2};
        for (const int s : symbols) coder.PutSymbol(s, out);
        // byteIndex is the byte being filled, so one is added to count it in the length. The
        // overrun check then shows that the symbols were read from written bytes alone.
        CBitReader reader(buffer.bytes.GetData(), out.byteIndex + 1, 0, true);
        for (const int s : symbols) EXPECT_EQ(DecodeChannelSymbol(coder, reader), uint32_t(s));
        EXPECT_FALSE(reader.IsOverrun());
    }
}

}  // namespace
}  // namespace qmtrace
