// The two-dimensional row coders of the full-colour core: the gradient rows of mode 200, and rows
// of residual cells in every predictor mode, decoded against the row above and read plainly.
#include <gtest/gtest.h>

#include "BasicBitmap/codec/CodecFullColorTestSupport.h"
#include "BasicBitmap/codec/FullColorPredictor.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

// A two-dimensional codec in a fixed mode. Mode 200 codes with the core's gradient rows; any
// other mode codes the residual cells of the predictor, as the automatic codecs do.
class CResidualCodec : public CCodecFullColor {
public:
    // Mode 200 with the vertical flag is only the default; StreamResidualCodec replaces both after
    // this constructor has run.
    CResidualCodec() {
        SetDimension(2);
        SetModeNumber(200);
        SetVerticalFlag(1);
    }
    int GetChannelSymbolCount() const override { return 128; }
    int GetLiteralRunLimit() const override { return 0; }
    bool IsRowDependent() const override { return true; }
    // Save and Load must keep the same order, version before body. A version that fails stops the
    // chain, so the body is not touched.
    bool Save() override { return SaveBlockVersion() && SaveVersion1(); }
    bool Load() override { return LoadBlockVersion() && LoadVersion1(); }

    // Modes other than 200 turn the row into residual cells of four bytes, pixel x at byte 4 * x,
    // and hand them to EncodeResidualCells. Counting and coding passes build the same cells, so
    // the symbols counted are those later written.
    bool EncodeRow(int y, int lastRow, const BYTE* previousRow, const BYTE* row,
                   int width) override {
        if (GetModeNumber() == 200) {
            return CCodecFullColor::EncodeRow(y, lastRow, previousRow, row, width);
        }
        const int p = GetSourceImage()->GetBitsPerPixel() / 8;
        // Without a row above, GetRowMode replaces a mode that needs one, so row 0 can be coded in
        // any mode.
        const int mode = GetRowMode(previousRow);
        const bool reference = HasUpperReference(mode, previousRow);
        std::vector<BYTE> cells(static_cast<size_t>(width) * 4, 0);
        // Pixel 0 is first copied as it is; the residual below overwrites it when the row above
        // serves as reference.
        std::copy_n(row, 3, cells.data());
        // Pixel 0 has no left neighbour, so the transform starts at pixel 1, with all pointers
        // moved by one pixel. At 32 bits and width 5 it reads from row + 4, writes from cell byte
        // 4 and covers 4 pixels. Width 1 has nothing to transform.
        if (width > 1 && !ApplyForwardColorTransform(mode, cells.data() + 4,
                                                     previousRow ? previousRow + p : nullptr,
                                                     row + p, p, width - 1)) {
            return false;
        }
        // With a reference, pixel 0 is predicted from above alone, which needs the mode's
        // counterpart in the upper family.
        if (reference && !ApplyForwardColorTransform(MapModeToUpperFamily(mode), cells.data(),
                                                     previousRow, row, p, 1)) {
            return false;
        }
        CRowOutput output;
        const bool coding = GetMode() == CoderMode::Coding;
        // Only the coding pass opens the bit output; the counting pass gives EncodeResidualCells a
        // null output instead.
        if (coding && !output.Begin(*GetBitBuffer(), int64_t{8} * width)) return false;
        // Without a reference nothing predicts pixel 0, so its three bytes are written plainly, 8
        // bits each.
        if (!reference) {
            for (int k = 0; k < 3; ++k) WriteBits(8, row[k], output.cursor);
        }
        // A raw pixel 0 must not be coded a second time as a cell. At width 1 without a reference,
        // first is 1 and the last index 0, so no cells follow and the row is just its 24 raw bits.
        const int first = reference ? 0 : 1;
        if (first <= width - 1 && !EncodeResidualCells(cells.data() + 4 * first, 4, first,
                                                       width - 1, coding ? &output : nullptr)) {
            return false;
        }
        if (coding) output.End();
        return true;
    }
};

class StreamResidualCodec : public FullColorStreamCodec<CResidualCodec> {
public:
    // The base constructor has already set mode 200 and the flag, so both are set again here with
    // the values the test wants.
    StreamResidualCodec(int bits, int mode, int vertical) : FullColorStreamCodec(bits) {
        SetModeNumber(mode);
        SetVerticalFlag(vertical);
    }
};

// Decodes the rows in order, each against the decoded row above, at `bitsOut` per pixel.
Image DecodeInOrder(CCodecFullColor& codec, int height, int width, int bitsOut) {
    // A row that fails ends the decoding, and the shorter image then fails the size check in
    // ExpectImage. The decoded row above is the reference, so one wrong row would also spoil those
    // below it.
    Image rows;
    for (int y = 0; y < height; ++y) {
        // One extra byte holding 0xCD guards the end of the row; if the decoder changes it, the
        // row counts as failed.
        std::vector<BYTE> row(static_cast<size_t>(width) * (bitsOut / 8) + 1, 0xCD);
        // The row above has the output depth, not that of the source image. The pointer is used
        // only before the next push_back, which may move the stored vectors.
        const BYTE* previous = y > 0 ? rows.back().data() : nullptr;
        if (!codec.DecodeRow(bitsOut, previous, row.data(), codec.GetRowRecord(y, false), width) ||
            row.back() != 0xCD) {
            return rows;
        }
        // The guard byte is dropped so that the stored row has exactly the pixel bytes.
        row.pop_back();
        rows.push_back(row);
    }
    return rows;
}

std::unique_ptr<StreamResidualCodec> CompressAndLoad(const Image& image, int width, int bits,
                                                     int mode, int vertical, int level) {
    // The level is set before compressing because it fixes the cube, and with it the symbols being
    // counted.
    StreamResidualCodec codec(bits, mode, vertical);
    codec.SetCodecParam1(level);
    EXPECT_TRUE(Compress(codec, image, width)) << TakeError();
    EXPECT_TRUE(codec.Save()) << TakeError();
    // The loaded codec starts with mode 0 and flag 0, so the checks below show that both values
    // came from the saved block.
    auto loaded = std::make_unique<StreamResidualCodec>(bits, 0, 0);
    loaded->stream = codec.stream;
    EXPECT_TRUE(loaded->Load()) << TakeError();
    EXPECT_EQ(loaded->GetModeNumber(), mode);
    EXPECT_EQ(loaded->GetVerticalFlag(), vertical);
    // The saved block does not carry the coded rows, so they are copied over separately; the
    // compressing codec goes away on return.
    CopyRows(codec, *loaded, static_cast<int>(image.size()), width);
    return loaded;
}

// Compares colour bytes only, each side at its own pixel step. At 32 bits the decoder must also
// have written 0 to the fourth byte, whatever the source held there.
void ExpectImage(const Image& decoded, const Image& image, int bitsIn, int bitsOut) {
    ASSERT_EQ(decoded.size(), image.size()) << TakeError();
    for (size_t y = 0; y < image.size(); ++y) {
        ASSERT_EQ(ColourBytes(decoded[y], bitsOut / 8), ColourBytes(image[y], bitsIn / 8))
            << "row " << y;
        for (size_t at = 3; bitsOut == 32 && at < decoded[y].size(); at += 4) {
            ASSERT_EQ(decoded[y][at], 0) << "row " << y;
        }
    }
}

TEST(FullColorResidualRows, EveryModeComesBack) {
    // Three families of sixteen variants give modes 100 to 115, 200 to 215 and 300 to 315, each
    // with and without the vertical flag.
    for (int family = 1; family <= 3; ++family) {
        for (int variant = 0; variant < 16; ++variant) {
            const int mode = 100 * family + variant;
            for (const int vertical : {0, 1}) {
                SCOPED_TRACE(testing::Message() << "mode " << mode << " vertical " << vertical);
                const int bits = variant % 2 == 0 ? 24 : 32;
                // Widths spread over 1 to 40 without a further loop: mode 100 gets 1 + 1 % 40 = 2,
                // and mode 311 gets 1 + 80 % 40 = 1, the single-pixel row.
                const int width = 1 + (variant * 7 + family) % 40;
                const Image image = MakeFullColorImage(
                    width, 6, bits, variant % 3 == 0 ? Picture::Noise : Picture::Mixed,
                    static_cast<uint32_t>(mode));
                const auto codec = CompressAndLoad(image, width, bits, mode, vertical, 8);
                ExpectImage(DecodeInOrder(*codec, 6, width, 24), image, bits, 24);
                ExpectImage(DecodeInOrder(*codec, 6, width, 32), image, bits, 32);
            }
        }
    }
}

struct GradientCase {
    int level;
    int width;
    Picture picture;
};

// Runs mode 200 at several levels, from a cube of one triple at level 0 to the largest at level
// 15.
class FullColorGradientRows : public ::testing::TestWithParam<GradientCase> {};

// Mode 200: pixel 0 of a row below another is its difference to the pixel above, never part of
// a run; the rest are gradient residuals, read plainly from the row's bytes alone.
TEST_P(FullColorGradientRows, ComeBackAndReadPlainly) {
    const GradientCase c = GetParam();
    const int height = 7;
    const Image image = MakeFullColorImage(c.width, height, 24, c.picture);
    const auto codec = CompressAndLoad(image, c.width, 24, 200, 1, c.level);
    ExpectImage(DecodeInOrder(*codec, height, c.width, 32), image, 24, 32);

    // The plain reader works from the code lengths and the row's bytes, so it checks the format
    // apart from the table decoder, which could share a mistake with the encoder.
    const std::vector<BYTE> own = OwnLengths(*codec);
    const auto channels = ChannelLengths(*codec);
    for (int y = 0; y < height; ++y) {
        const CODED_ROW_RECORD* record = codec->GetRowRecord(y, false);
        // Row 0 has no row above, so it opens with a raw pixel and holds width - 1 triples. Later
        // rows hold width triples, which is why the index into them shifts by one only for row 0.
        const bool raw = y == 0;
        const NaiveRow plain = NaiveReadRow(*codec, own, channels, record->data, record->byteCount,
                                            raw, c.width - (raw ? 1 : 0));
        ASSERT_TRUE(plain.ok) << "row " << y;
        for (int x = raw ? 1 : 0; x < c.width; ++x) {
            const std::array<int, 3>& got = plain.triples[x - (raw ? 1 : 0)];
            for (int k = 0; k < 3; ++k) {
                const auto at = [&](int row, int column) {
                    return int{image[row][3 * column + k]};
                };
                int expected = 0;
                if (y == 0) {
                    expected = at(0, x) - at(0, x - 1);
                } else if (x == 0) {
                    expected = at(y, 0) - at(y - 1, 0);
                } else {
                    // The prediction is left + above - upper left. With left 20, above 30 and
                    // upper left 25 it is 25, so a pixel of 28 leaves 28 - 20 - 30 + 25 = 3.
                    expected = at(y, x) - at(y, x - 1) - at(y - 1, x) + at(y - 1, x - 1);
                }
                // Residuals count modulo 256: a step from 200 to 10 is -190, which is the same
                // byte as 66.
                ASSERT_EQ(static_cast<BYTE>(got[k]), static_cast<BYTE>(expected))
                    << "row " << y << " x " << x;
            }
        }
        // Width 400 is the case that tells: had pixel 0 joined the run, the first item would be a
        // long run. At width 2 two zeros are written as single symbols in any case.
        if (y > 0 && c.picture == Picture::Flat) {
            // A flat picture: pixel 0 stands alone, the rest is one run.
            ASSERT_GE(plain.items.size(), 1u);
            EXPECT_EQ(plain.items[0], "cube 0");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    LevelsWidthsPictures, FullColorGradientRows,
    ::testing::Values(GradientCase{8, 1, Picture::Noise}, GradientCase{8, 2, Picture::Flat},
                      GradientCase{8, 3, Picture::Ramp}, GradientCase{0, 40, Picture::Mixed},
                      GradientCase{15, 300, Picture::Mixed}, GradientCase{8, 400, Picture::Flat},
                      GradientCase{4, 500, Picture::Noise}));

TEST(FullColorResidualRows, ASavedModeOutsideTheFortyEightIsRefused) {
    const Image image = MakeFullColorImage(9, 3, 24, Picture::Mixed);
    for (const int mode : {116, 199, 400, kFullColorModeNotChosen}) {
        // Compressing in mode 200 and changing the mode just before Save gives a block that is
        // sound but for its mode number.
        StreamResidualCodec source(24, 200, 1);
        ASSERT_TRUE(Compress(source, image, 9));
        source.SetModeNumber(mode);
        ASSERT_TRUE(source.Save());
        StreamResidualCodec loaded(24, 0, 0);
        loaded.stream = source.stream;
        ASSERT_TRUE(loaded.Load()) << TakeError();
        // The mode field has 12 bits, so the unchosen mode reads back as 4095, all bits set. Load
        // takes unknown modes as they are; it is DecodeRow that refuses them.
        EXPECT_EQ(loaded.GetModeNumber(), mode == kFullColorModeNotChosen ? 4095 : mode);
        CopyRows(source, loaded, 3, 9);
        std::vector<BYTE> row(9 * 3);
        // Row 1 is decoded with a row above, so the refusal cannot be put down to a missing
        // reference.
        const BYTE* previous = image[0].data();
        EXPECT_FALSE(loaded.DecodeRow(24, previous, row.data(), loaded.GetRowRecord(1, false), 9));
        EXPECT_EQ(TakeError(), kTextUnsupportedType) << mode;
    }
}

// Mode word 0xFFFF: mode 4095, the vertical flag and 8 sample bits.
TEST(FullColorResidualRows, TheModeWordOfAnUnchosenModeLoads) {
    StreamResidualCodec codec(24, kFullColorModeNotChosen, 1);
    const Image image = MakeFullColorImage(4, 2, 24, Picture::Ramp);
    // The mode must be a real one while rows are compressed; the unchosen one returns just before
    // Save.
    codec.SetModeNumber(200);
    ASSERT_TRUE(Compress(codec, image, 4));
    codec.SetModeNumber(kFullColorModeNotChosen);
    ASSERT_TRUE(codec.Save());
    // Byte 0 is the version, so the word sits in bytes 1 and 2: 4095 in bits 0 to 11, sample bits
    // 8 stored as 7 in bits 12 to 14, and the flag in bit 15 fill all sixteen.
    EXPECT_EQ(codec.stream[1], 0xFF);
    EXPECT_EQ(codec.stream[2], 0xFF);
    StreamResidualCodec loaded(24, 0, 0);
    loaded.stream = codec.stream;
    ASSERT_TRUE(loaded.Load()) << TakeError();
    EXPECT_EQ(loaded.GetModeNumber(), 4095);
    EXPECT_EQ(loaded.GetVerticalFlag(), 1);
    EXPECT_EQ(loaded.GetSampleBits(), 8);
}

}  // namespace
}  // namespace qmtrace
