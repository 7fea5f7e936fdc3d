// Pictures and round trips for the two-dimensional and automatic full-colour codecs: compress with
// a codec whose stream is a vector, save, load into a fresh codec and decode the rows in any
// order against the rows above.
#pragma once

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/codec/CodecTestSupport.h"
#include "support/Errors.h"

namespace qmtrace {

enum class PictureKind { Flat, Ramp, Noise, Photo };

// A picture of `bytesPerPixel`-byte pixels; byte 3 of 32-bit pixels holds a value that is not
// coded.
inline Image ColourPicture(PictureKind kind, int width, int height, int bytesPerPixel,
                           unsigned seed = 1) {
    std::mt19937 random(seed);
    Image image(height, std::vector<BYTE>(static_cast<size_t>(width) * bytesPerPixel, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            BYTE* pixel = &image[y][static_cast<size_t>(x) * bytesPerPixel];
            for (int k = 0; k < 3; ++k) {
                int value = 0;
                switch (kind) {
                    case PictureKind::Flat: value = 40 + 50 * k; break;
                    case PictureKind::Ramp: value = x * (k + 1) + 3 * y; break;
                    case PictureKind::Noise: value = static_cast<int>(random()); break;
                    case PictureKind::Photo:
                        // Smooth shading with a little noise and an occasional hard edge.
                        value = (x * 3 + y * 2) / 4 + k * 30 + static_cast<int>(random() % 5) +
                                ((x / 17 + y / 13) % 3 == 0 ? 90 : 0);
                        break;
                }
                pixel[k] = static_cast<BYTE>(value);
            }
            if (bytesPerPixel == 4) pixel[3] = 0xA5;
        }
    }
    return image;
}

// A codec with a vector stream and a source image of the picture's depth.
template <class Codec>
struct TestCodec {
    explicit TestCodec(int bitsPerPixel) {
        EXPECT_TRUE(source.Create(1, 1, 1, bitsPerPixel, 200, 200, true, false, false))
            << TakeError();
        codec.SetSourceImage(&source);
    }
    CBitmapS source;
    StreamCodec<Codec> codec;
};

// The colour bytes of `image` in pixels of another size.
inline Image WithDepth(const Image& image, int fromBytes, int toBytes) {
    Image out;
    for (const auto& row : image) {
        const size_t width = row.size() / fromBytes;
        std::vector<BYTE> converted(width * toBytes, 0);
        for (size_t x = 0; x < width; ++x)
            std::memcpy(&converted[x * toBytes], &row[x * fromBytes], 3);
        out.push_back(converted);
    }
    return out;
}

// Decodes row y of `coded` (the rows above taken from `image`); empty when decoding failed.
template <class Codec>
std::vector<BYTE> DecodeOneRow(Codec& codec, CRasterCodec& coded, const Image& image, int y,
                               int width, int bitsPerPixel) {
    std::vector<BYTE> row(static_cast<size_t>(width) * bitsPerPixel / 8 + 4, 0);
    const BYTE* previous = y > 0 ? image[y - 1].data() : nullptr;
    if (!codec.DecodeRow(bitsPerPixel, previous, row.data(), coded.GetRowRecord(y, false), width)) {
        return {};
    }
    row.resize(static_cast<size_t>(width) * bitsPerPixel / 8);
    return row;
}

// Whether bytes 0-2 of every pixel agree.
inline bool SameColours(const std::vector<BYTE>& a, const std::vector<BYTE>& b, int bytesPerPixel) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (i % bytesPerPixel < 3 && a[i] != b[i]) return false;
    }
    return true;
}

// Compresses, saves, loads into a fresh codec and decodes every row in a shuffled order.
// `configure` sets up both codecs before compressing and loading. Returns the saved block.
template <class Codec, class Configure>
std::vector<BYTE> CheckRoundTrip(const Image& image, int bitsPerPixel, Configure configure) {
    const int height = static_cast<int>(image.size());
    const int bytesPerPixel = bitsPerPixel / 8;
    const int width = static_cast<int>(image[0].size()) / bytesPerPixel;
    TestCodec<Codec> coder(bitsPerPixel);
    configure(coder.codec);
    EXPECT_TRUE(Compress(coder.codec, image, width)) << TakeError();
    EXPECT_TRUE(coder.codec.Save()) << TakeError();

    TestCodec<Codec> loaded(bitsPerPixel);
    configure(loaded.codec);
    loaded.codec.stream = coder.codec.stream;
    EXPECT_TRUE(loaded.codec.Load()) << TakeError();
    EXPECT_EQ(loaded.codec.readAt, loaded.codec.stream.size()) << "the whole block is read";
    EXPECT_EQ(loaded.codec.GetCodecMode(), coder.codec.GetCodecMode());
    {
        // Saving what was loaded repeats the block.
        TestCodec<Codec> again(bitsPerPixel);
        configure(again.codec);
        again.codec.stream = coder.codec.stream;
        EXPECT_TRUE(again.codec.Load()) << TakeError();
        again.codec.stream.clear();
        EXPECT_TRUE(again.codec.Save()) << TakeError();
        EXPECT_EQ(again.codec.stream, coder.codec.stream) << "saved again after loading";
    }
    CopyRows(coder.codec, loaded.codec, height, width);

    std::vector<int> order(height);
    for (int y = 0; y < height; ++y) order[y] = y;
    std::shuffle(order.begin(), order.end(), std::mt19937(height));
    for (int outBits : {24, 32}) {
        // The rows above are those the decoder gave, in the depth it writes.
        const Image expected = WithDepth(image, bytesPerPixel, outBits / 8);
        for (const int y : order) {
            const auto row = DecodeOneRow(loaded.codec, loaded.codec, expected, y, width, outBits);
            if (row.empty()) {
                ADD_FAILURE() << "row " << y << ": " << TakeError();
                return coder.codec.stream;
            }
            if (!SameColours(row, expected[y], outBits / 8)) {
                ADD_FAILURE() << "row " << y << " differs, " << outBits << " bits out";
                return coder.codec.stream;
            }
        }
    }
    return coder.codec.stream;
}

// Every truncation and many bit flips of the saved block and of the rows end in pixels or a
// recorded error.
template <class Codec>
void CheckDamageIsContained(int options) {
    const int width = 50;
    const Image image = ColourPicture(PictureKind::Photo, width, 5, 3);
    TestCodec<Codec> coder(24);
    coder.codec.SetCodecParam4(options);
    ASSERT_TRUE(Compress(coder.codec, image, width)) << TakeError();
    ASSERT_TRUE(coder.codec.Save());
    const std::vector<BYTE> block = coder.codec.stream;
    std::mt19937 random(options);
    for (int trial = 0; trial < 200; ++trial) {
        TestCodec<Codec> loaded(24);
        loaded.codec.stream = block;
        const bool truncate = trial % 2 == 0;
        if (truncate) {
            loaded.codec.stream.resize(random() % block.size());
        } else {
            loaded.codec.stream[random() % block.size()] ^= static_cast<BYTE>(1 << (random() % 8));
        }
        if (!loaded.codec.Load()) {
            EXPECT_FALSE(TakeError().empty()) << "a failed load records why";
            continue;
        }
        CopyRows(coder.codec, loaded.codec, 5, width);
        for (int y = 0; y < 5; ++y) {
            if (DecodeOneRow(loaded.codec, loaded.codec, image, y, width, 24).empty()) {
                EXPECT_FALSE(TakeError().empty());
            }
        }
    }
    // Damaged rows with intact tables.
    TestCodec<Codec> loaded(24);
    loaded.codec.stream = block;
    ASSERT_TRUE(loaded.codec.Load());
    for (int y = 0; y < 5; ++y) {
        const CODED_ROW_RECORD* original = coder.codec.GetRowRecord(y, false);
        for (int cut = 0; cut < original->byteCount; ++cut) {
            TestCodec<Codec> rows(24);
            rows.codec.stream = block;
            ASSERT_TRUE(rows.codec.Load());
            rows.codec.AllocRowRecords(0, 4, 0, width - 1);
            auto* data = static_cast<BYTE*>(std::malloc(std::max(cut, 1)));
            std::memcpy(data, original->data, cut);
            if (cut > 0 && cut % 3 == 0) data[cut / 2] ^= 0x10;
            const CODED_ROW_RECORD record{data, cut, 0, kRowOwnedByTable | kRowLoaded};
            rows.codec.SetRowRecord(&record, y);
            const auto row = DecodeOneRow(rows.codec, rows.codec, image, y, width, 24);
            if (row.empty()) {
                const std::string error = TakeError();
                EXPECT_TRUE(error == kTextDataShort || error == kTextBadFormat) << error;
            }
        }
    }
}

}  // namespace qmtrace
