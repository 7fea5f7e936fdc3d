/*
 * Checks two codes for 1-bit rows against fixed examples, against rows of generated pixels and
 * against damaged input. One code lists the lengths of alternating background and ink runs,
 * beginning with background; the other packs the bytes of the row as literals and as repeats of 00
 * or FF. A row starts as one bool a pixel, and the helpers turn it into runs and then run code, or
 * into packed bits and then byte code. What the decoders rebuild is compared with the packed bits
 * or the runs of the same pixels.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/mono/RowCode.h"

namespace qmtrace {
namespace {

using Bytes = std::vector<BYTE>;

// The runs of a row given as one flag a pixel.
std::vector<RASTER_RUN> RunsOf(const std::vector<bool>& pixels) {
    std::vector<RASTER_RUN> runs;
    for (int x = 0; x < static_cast<int>(pixels.size()); ++x) {
        if (!pixels[x]) continue;
        // Run ends are inclusive, so a pixel extends the last run only if that run ends at x - 1:
        // pixels 3, 4, 5 and 10 give 3..5 and 10..10.
        if (!runs.empty() && runs.back().x2 == x - 1) {
            runs.back().x2 = x;
        } else {
            runs.push_back({x, x, 0});
        }
    }
    return runs;
}

Bytes RunCode(const std::vector<bool>& pixels) {
    const std::vector<RASTER_RUN> runs = RunsOf(pixels);
    // n runs have at most n + 1 gaps around them and a length takes up to 3 bytes, hence 3 * (2n +
    // 1); the encoder's return value then cuts the buffer to size.
    Bytes code(3 * (2 * runs.size() + 1));
    code.resize(EncodeRunCode(code.data(), runs.data(), static_cast<int>(runs.size()), 0,
                              static_cast<int>(pixels.size()) - 1));
    return code;
}

Bytes Pack(const std::vector<bool>& pixels) {
    Bytes row((pixels.size() + 7) / 8, 0);
    for (size_t x = 0; x < pixels.size(); ++x) {
        if (pixels[x]) SetBit(row.data(), static_cast<int>(x));
    }
    return row;
}

Bytes ByteCode(const Bytes& row) {
    Bytes code(row.size() + 4 * (row.size() / 2 + 1));
    code.resize(EncodeByteCode(code.data(), row.data(), static_cast<int>(row.size())));
    return code;
}

// A length below 128 is one byte. Larger ones are stored high byte first under a marker in the top
// two bits: 10 for two bytes (1000 = 0x3E8 gives 83 E8), 11 for three (20000 = 0x4E20 gives C0 4E
// 20).
TEST(RowCode, RunLengthExamples) {
    EXPECT_EQ(RunCode(std::vector<bool>(100, false)), (Bytes{0x64}));
    EXPECT_EQ(RunCode(std::vector<bool>(200, false)), (Bytes{0x80, 0xC8}));
    EXPECT_EQ(RunCode(std::vector<bool>(20000, false)), (Bytes{0xC0, 0x4E, 0x20}));
    EXPECT_EQ(RunCode(std::vector<bool>(1000, false)), (Bytes{0x83, 0xE8}));

    std::vector<bool> row(16, false);
    for (int x : {3, 4, 5, 10}) row[x] = true;
    // Gap 0..2, ink 3..5, gap 6..9, ink 10, gap 11..15: the lengths 3, 3, 4, 1, 5 add up to the
    // width of 16.
    EXPECT_EQ(RunCode(row), (Bytes{0x03, 0x03, 0x04, 0x01, 0x05}));

    std::vector<bool> first(50, false);
    first[0] = true;
    // The first length is always a gap, so a row that begins with ink needs a leading zero.
    EXPECT_EQ(RunCode(first), (Bytes{0x00, 0x01, 49}));

    std::vector<bool> last(8, false);
    last[7] = true;
    const Bytes code = RunCode(last);
    EXPECT_EQ(code, (Bytes{0x07, 0x01, 0x00}));
    EXPECT_EQ(MeasureRunCode(code.data(), static_cast<uint32_t>(code.size()), 8), 2u)
        << "the final zero gap is never read";
}

TEST(RowCode, ByteCodeExamples) {
    EXPECT_EQ(ByteCode({0xFF}), (Bytes{0x41}));
    EXPECT_EQ(ByteCode({0x00}), (Bytes{0x81}));
    // 02 announces two literal bytes, 82 stands for two zero bytes and 01 announces one more
    // literal.
    EXPECT_EQ(ByteCode({0x12, 0x34, 0x00, 0x00, 0x56}),
              (Bytes{0x02, 0x12, 0x34, 0x82, 0x01, 0x56}));
    EXPECT_EQ(ByteCode(Bytes(100, 0x00)), (Bytes{0xE0, 100}));
    EXPECT_EQ(ByteCode(Bytes(5000, 0xFF)), (Bytes{0xF4, 0x00, 0x13, 0x88}));
}

class RowCodeRoundTrip : public testing::TestWithParam<int> {};

TEST_P(RowCodeRoundTrip, BothCodesRebuildTheRow) {
    const int width = GetParam();
    std::mt19937 random(static_cast<unsigned>(width));
    for (int trial = 0; trial < 6; ++trial) {
        std::vector<bool> pixels(static_cast<size_t>(width));
        for (int x = 0; x < width; ++x) {
            pixels[x] = trial == 0 ? (x % 2 == 0) : (random() % (trial + 1)) == 0;
        }
        const Bytes expected = Pack(pixels);

        const Bytes runCode = RunCode(pixels);
        Bytes row(expected.size(), 0);
        ExpandRunCode(row.data(), runCode.data(), static_cast<uint32_t>(runCode.size()), width,
                      false);
        EXPECT_EQ(row, expected) << "width " << width << " trial " << trial;

        const Bytes byteCode = ByteCode(expected);
        Bytes row2(expected.size(), 0);
        ExpandByteCode(row2.data(), byteCode.data(), static_cast<uint32_t>(byteCode.size()), width,
                       false);
        EXPECT_EQ(row2, expected);
        // The byte code must be consumed to its last byte; the run code gets no such check because
        // a final zero gap is not counted.
        EXPECT_EQ(MeasureByteCode(byteCode.data(), static_cast<uint32_t>(byteCode.size()), width),
                  byteCode.size());

        // The decoded runs of any span are the model's runs clipped to it.
        const int x1 = width / 3;
        const int x2 = width - 1 - width / 5;
        std::vector<RASTER_RUN> decoded(static_cast<size_t>(width) / 2 + 2);
        const int count = DecodeRunCode(decoded.data(), runCode.data(),
                                        static_cast<uint32_t>(runCode.size()), width, x1, x2, 7);
        std::vector<bool> span(pixels.begin() + x1, pixels.begin() + x2 + 1);
        const std::vector<RASTER_RUN> expectedRuns = RunsOf(span);
        ASSERT_EQ(count, static_cast<int>(expectedRuns.size()));
        for (int i = 0; i < count; ++i) {
            // Runs of the span count from its first pixel, so x1 is added back, and 7 is the
            // offset passed to the decoder. At width 9 the span is 3..7, and a run starting at its
            // pixel 0 is expected at 10.
            EXPECT_EQ(decoded[i].x1, expectedRuns[i].x1 + x1 + 7);
            EXPECT_EQ(decoded[i].x2, expectedRuns[i].x2 + x1 + 7);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widths, RowCodeRoundTrip,
                         testing::Values(1, 7, 8, 9, 127, 128, 129, 16383, 16384, 16385, 70000));

TEST(RowCode, TruncatedAndLyingCodesStayInsideTheRow) {
    // Lengths that promise more than the code holds, runs past the width, unknown items.
    const std::vector<Bytes> codes = {
        {0xC0},
        {0x02, 0xBF, 0xFF},
        {0x00, 0xFF, 0xFF, 0xFF},
        {0x05},
        {0x3F, 0x12},
        {0xF0, 0x00},
        {0xFC, 0x01, 0x02, 0x03},
        {0xE0},
        {0x01, 0x7F, 0x00, 0x7F},
    };
    for (const Bytes& code : codes) {
        Bytes row(3, 0);  // exactly a row of 20 pixels
        ExpandRunCode(row.data(), code.data(), static_cast<uint32_t>(code.size()), 20, false);
        // 20 pixels fill two bytes and the high half of the third, so its low four bits are
        // padding and must stay clear.
        EXPECT_EQ(row[2] & 0x0F, 0) << "no pixel past the width";
        Bytes row2(3, 0);
        ExpandByteCode(row2.data(), code.data(), static_cast<uint32_t>(code.size()), 20, false);
        EXPECT_EQ(row2[2] & 0x0F, 0);
        EXPECT_LE(MeasureRunCode(code.data(), static_cast<uint32_t>(code.size()), 20), code.size());
        EXPECT_LE(MeasureByteCode(code.data(), static_cast<uint32_t>(code.size()), 20),
                  code.size());
    }
}

}  // namespace
}  // namespace qmtrace
