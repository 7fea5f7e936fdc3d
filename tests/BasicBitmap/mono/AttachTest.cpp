/*
 * Wraps callers' BITMAP records in a CCompressRasterMono and checks that grey pixels read as black
 * or white without being copied or changed. Attach returns a handle that Detach takes back, and a
 * raster holds one attachment at a time and none while it has a bitmap of its own. Refused calls
 * leave a text for TakeError, while misuse of Detach or Reset raises a message box that
 * MessageCapture collects.
 */
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/ColorToMonoPara.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "support/Errors.h"
#include "support/MessageCapture.h"

namespace qmtrace {
namespace {

// A 24-bit top-down image whose pixels are grey levels, blue, green, red in memory.
struct GreyImage {
    // The record points into this vector, so a copy of the struct would still refer to the first
    // object's pixels.
    std::vector<BYTE> pixels;
    BITMAP record;

    GreyImage(int width, int height, std::initializer_list<BYTE> levels) {
        // Rows are padded to a multiple of 4 bytes: a width of 2 needs 6 bytes and takes 8.
        const int rowBytes = (width * 3 + 3) / 4 * 4;
        pixels.assign(static_cast<size_t>(rowBytes) * height, 0);
        auto level = levels.begin();
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                BYTE* pixel = &pixels[static_cast<size_t>(y) * rowBytes + 3 * x];
                pixel[0] = pixel[1] = pixel[2] = *level;
                // The last level repeats once the list runs out, so {100} fills a whole image. The
                // list must hold at least one level.
                if (level + 1 != levels.end()) ++level;
            }
        }
        record = {0, width, height, rowBytes, 1, 24, pixels.data()};
    }
};

TEST(Attach, WrapsTheCallersPixelsAndThresholdsThem) {
    GreyImage image(4, 2, {100, 200, 128, 127, 0, 255, 10, 250});
    const std::vector<BYTE> before = image.pixels;
    CCompressRasterMono raster;
    CBitmapS* handle = raster.Attach(&image.record, 0, 0, true);
    ASSERT_NE(handle, nullptr) << TakeError();
    EXPECT_EQ(raster.GetAttachCount(), 1);
    // The address lies inside the caller's buffer, which shows that the pixels are used in place.
    EXPECT_EQ(raster.GetBitmapLine(1), image.pixels.data() + image.record.bmWidthBytes);
    // A pixel is set when its level is strictly below the threshold of 128: 127 is set and 128 is
    // not.
    const bool expected[2][4] = {{true, false, false, true}, {true, false, true, false}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(raster.TestBitmapPixel(x, y), expected[y][x]);
    }
    // Row 0 was already converted at 128, so level 200 turns black only if that result is dropped.
    raster.SetMonoThreshold(201);
    EXPECT_TRUE(raster.TestBitmapPixel(1, 0)) << "a new threshold converts the row again";

    EXPECT_EQ(raster.Attach(&image.record, 0, 0, true), nullptr);
    EXPECT_EQ(TakeError(), "既に、ビットマップが、Attach されています。");
    raster.Detach(handle);
    EXPECT_EQ(raster.GetAttachCount(), 0);
    MessageCapture boxes;
    // With nothing attached, Detach reports through a message box, not through the error text.
    raster.Detach(nullptr);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_EQ(boxes.texts[0], "ビットマップは、Attach されていませんので、Detach できません。");
    EXPECT_EQ(image.pixels, before);
}

TEST(Attach, RefusesAMonochromeRecordUnlessItTakesItsSize) {
    std::vector<BYTE> bits(8, 0);
    const BITMAP record = {0, 16, 4, 2, 1, 1, bits.data()};
    CCompressRasterMono raster;
    EXPECT_EQ(raster.Attach(&record, 0, 0, false), nullptr);
    EXPECT_EQ(TakeError(), "モノクロイメージは、Attach できません。");
    // Rows are 2 bytes long, so this sets the four leftmost pixels of row 1.
    bits[2] = 0xF0;  // row 1
    for (const int reversed : {0, 1}) {
        // The final true lets the raster take on the record's width and height, without which a
        // 1-bit record is refused.
        CBitmapS* handle = raster.Attach(&record, reversed, 0, true);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(raster.GetWidth(), 16);
        EXPECT_EQ(raster.GetHeight(), 4);
        for (int x = 0; x < 16; ++x) {
            const bool set = x < 4;
            EXPECT_EQ(raster.TestBitmapPixel(x, 1), reversed ? !set : set) << x;
        }
        std::vector<BYTE> out(8, 0);
        BITMAP drawn = {0, 16, 4, 2, 1, 1, out.data()};
        ASSERT_TRUE(raster.CopyToBitmapBits(&drawn, false, true, -1, -1, -1, -1, -1, -1, -1, -1,
                                            kCopyPaletteIndices, 0, nullptr));
        // Reversal inverts every bit on the way out, so the blank row 0 comes back as 0xFF.
        EXPECT_EQ(out[2], reversed ? 0x0F : 0xF0);
        EXPECT_EQ(out[0], reversed ? 0xFF : 0x00);
        raster.Detach(handle);
    }
}

// A raster that holds a bitmap of its own keeps it; after a detach the raster no longer points at
// the caller's pixels and can wrap another image.
TEST(Attach, ARasterWithItsOwnBitmapRefusesAndKeepsIt) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.CreateColor(3, 2, 24, nullptr, 0, nullptr, false));
    // A marker in the raster's own pixels shows later that the refused Attach left them alone.
    raster.GetBitmap()->GetRowAddress(1)[4] = 77;
    GreyImage image(4, 2, {100});
    EXPECT_EQ(raster.Attach(&image.record, 0, 0, true), nullptr);
    EXPECT_EQ(TakeError(),
              "ビットマップが、存在していますので、ビットマップを構築することができません。");
    EXPECT_EQ(raster.GetAttachCount(), 0);
    ASSERT_TRUE(raster.HasBitmap());
    EXPECT_EQ(raster.GetBitmap()->GetWidth(), 3);
    EXPECT_EQ(raster.GetBitmap()->GetRowAddress(1)[4], 77);

    CCompressRasterMono wrapper;
    CBitmapS* handle = wrapper.Attach(&image.record, 0, 0, true);
    ASSERT_NE(handle, nullptr) << TakeError();
    wrapper.Detach(handle);
    EXPECT_FALSE(wrapper.HasBitmap());
}

TEST(Attach, ColorToMonoSettingsNeedABitmapForThePalette) {
    CCompressRasterMono raster;
    RASTER_COLOR_TO_MONO_PARA para;
    CCompressRasterMono::GetDefaultColorToMonoPara(&para);
    EXPECT_EQ(para.cm_Threshold, 128);
    para.cm_Threshold = 200;
    // The call fails for want of a bitmap to take the palette, yet the threshold is already stored
    // by then.
    EXPECT_FALSE(raster.SetColorToMonoPara(&para));
    EXPECT_EQ(TakeError(), "モノクロイメージには、パレットを、セットできません。");
    EXPECT_EQ(raster.GetMonoThreshold(), 200);

    GreyImage image(2, 1, {150});
    CBitmapS* handle = raster.Attach(&image.record, 0, 0, true);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(raster.SetColorToMonoPara(&para));
    // Level 150 is black at 200 but would be white at the default 128.
    EXPECT_TRUE(raster.TestBitmapPixel(0, 0));
    raster.Detach(handle);
}

TEST(Attach, ResetWarnsAboutAPendingAttachment) {
    GreyImage image(2, 1, {150});
    CCompressRasterMono raster;
    CBitmapS* handle = raster.Attach(&image.record, 0, 0, true);
    ASSERT_NE(handle, nullptr);
    MessageCapture boxes;
    raster.Reset(true);
    EXPECT_EQ(boxes.texts,
              std::vector<std::string>{
                  "ラスターに、ビットマップを Attach しましたが、Detach されていません。"});
    EXPECT_FALSE(raster.HasContent());
    EXPECT_EQ(raster.GetAttachCount(), 0);
    // Reset drops the attachment but does not free the handle, so the test deletes it.
    delete handle;
}

}  // namespace
}  // namespace qmtrace
