/*
 * Compresses steep-edged colour images with two families of codecs, decodes them again and
 * compares the bytes. Two things travel from the compressing codec to a second one: what Save
 * writes, through a byte vector that Load reads back, and the coded rows, copied record by record.
 * Further tests check that an 8-bit source, a 16-bit decode and a codec whose construction ran out
 * of memory are refused with the expected error text.
 */
#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/codec/CodecSteep.h"
#include "BasicBitmap/codec/CodecTestSupport.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"

namespace qmtrace {
namespace {

// A steep codec whose byte stream is a vector.
template <class Steep>
class StreamSteep : public Steep {
public:
    explicit StreamSteep(int type) : Steep(type) {}
    bool WriteBytes(const void* data, uint32_t count) override {
        const auto* bytes = static_cast<const BYTE*>(data);
        stream.insert(stream.end(), bytes, bytes + count);
        return true;
    }
    bool ReadBytes(void* data, uint32_t count) override {
        // readAt never passes stream.size(), so the unsigned subtraction can't wrap. With 10 bytes
        // and readAt 8, a request for 3 fails, copies nothing and leaves readAt at 8.
        if (count > stream.size() - readAt) return ReportError(kTextDataShort);
        std::memcpy(data, stream.data() + readAt, count);
        readAt += count;
        return true;
    }

    std::vector<BYTE> stream;
    size_t readAt = 0;
};

// A colour image of `bits` per pixel with steep edges and grey areas.
Image ColourImage(int width, int height, int bytesPerPixel, unsigned seed) {
    // Values 0 to 5 in runs of 1 to 12 channel bytes, so a run can begin in the middle of a pixel.
    // Times 40 they give 0 to 200, which fits a byte and makes each change a step of at least 40.
    const Image channels = RandomImage(width * 3, height, 6, 12, seed);
    Image image(height, std::vector<BYTE>(static_cast<size_t>(width) * bytesPerPixel, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int k = 0; k < 3; ++k) {
                image[y][x * bytesPerPixel + k] = static_cast<BYTE>(channels[y][3 * x + k] * 40);
            }
            // Columns 0 to 2, 7 to 9 and so on turn grey. As 90 is no multiple of 40, a grey pixel
            // differs from a coloured neighbour in all three channels. An image of width 1 is grey
            // throughout.
            if (x % 7 < 3) {
                for (int k = 0; k < 3; ++k) image[y][x * bytesPerPixel + k] = 90;
            }
            if (bytesPerPixel == 4) image[y][x * 4 + 3] = 0xEE;  // neither coded nor restored
        }
    }
    return image;
}

template <class Steep>
void CheckRoundTrip(int type, int bits) {
    SCOPED_TRACE(testing::Message() << "type " << type << ", " << bits << " bits");
    const int bytesPerPixel = bits / 8;
    for (int width : {1, 37}) {
        const Image image = ColourImage(width, 6, bytesPerPixel, 4);
        CBitmapS source;
        // One line is enough: the pixels come from `image`, and this bitmap is never filled.
        ASSERT_TRUE(source.Create(width, 1, 1, bits, 200, 200, true, false, false)) << TakeError();
        StreamSteep<Steep> codec(type);
        ASSERT_TRUE(codec.IsValid());
        codec.SetSourceImage(&source);
        ASSERT_TRUE(Compress(codec, image, width)) << TakeError();
        ASSERT_TRUE(codec.Save());

        StreamSteep<Steep> loaded(type);
        loaded.stream = codec.stream;
        ASSERT_TRUE(loaded.Load()) << TakeError();
        CopyRows(codec, loaded, 6, width);
        Image expected = image;
        // DecodeAll starts from zeroed rows, so an untouched byte 3 reads 0, not 0xEE. For 24 bits
        // the loop ends at once.
        for (auto& row : expected) {
            for (size_t i = 3; bytesPerPixel == 4 && i < row.size(); i += 4) row[i] = 0;
        }
        EXPECT_EQ(DecodeAll(loaded, loaded, 6, width, bits, bytesPerPixel), expected);
    }
}

TEST(CodecSteepTest, EveryTypeRestoresTheColourBytes) {
    for (int bits : {24, 32}) {
        for (int type : {kCodecSteepASimple, kCodecSteepAStandard, kCodecSteepAHigh}) {
            CheckRoundTrip<CCodecSteepA>(type, bits);
        }
        for (int type : {kCodecSteepBSimple, kCodecSteepBStandard, kCodecSteepBHigh}) {
            CheckRoundTrip<CCodecSteepB>(type, bits);
        }
    }
}

TEST(CodecSteepTest, OtherDepthsAreRefused) {
    CBitmapS source;
    ASSERT_TRUE(source.Create(4, 1, 1, 8, 200, 200, true, false, false));
    for (int type : {kCodecSteepBSimple, kCodecSteepASimple}) {
        std::unique_ptr<CRasterCodec> codec;
        if (type == kCodecSteepBSimple) {
            codec = std::make_unique<CCodecSteepB>(type);
        } else {
            codec = std::make_unique<CCodecSteepA>(type);
        }
        codec->SetSourceImage(&source);
        EXPECT_FALSE(Compress(*codec, Image(2, std::vector<BYTE>(4, 1)), 4));
        EXPECT_EQ(TakeError(), kTextBadBitmapFormat);
        std::vector<BYTE> row(16);
        CODED_ROW_RECORD record;
        EXPECT_FALSE(codec->DecodeRow(16, nullptr, row.data(), &record, 4));
        EXPECT_EQ(TakeError(), kTextBadBitmapFormat);
    }
}

}  // namespace
}  // namespace qmtrace

namespace qmtrace {
namespace {

TEST(CodecSteepTest, ACodecWithoutItsPartsRefusesWork) {
    std::unique_ptr<CCodecSteepA> a;
    std::unique_ptr<CCodecSteepB> b;
    {
        const FailingAllocation failure(1);
        a = std::make_unique<CCodecSteepA>(kCodecSteepAHigh);
    }
    {
        const FailingAllocation failure(1);
        b = std::make_unique<CCodecSteepB>(kCodecSteepBHigh);
    }
    EXPECT_FALSE(a->IsValid());
    EXPECT_FALSE(b->IsValid());
    // Drops whatever the failed constructions reported, so that the text checked below comes from
    // the refused calls.
    ResetError();
    EXPECT_FALSE(a->AllocRowRecords(0, 1, 0, 1));
    EXPECT_FALSE(a->Load());
    EXPECT_FALSE(b->AllocRowRecords(0, 1, 0, 1));
    EXPECT_FALSE(b->Load());
    EXPECT_EQ(TakeError(), kTextOutOfMemory);
}

}  // namespace
}  // namespace qmtrace
