// The snap window: a crop of the image round a point.
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "rasterengine/probes/RasterSnap.h"
#include "support/Errors.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

// The window as the host reads it, pixel by pixel in image coordinates.
bool WindowPixel(const RASTER_SNAP_RESULT& r, int x, int y) {
    // Rows run top down, bmWidthBytes apart, and the leftmost pixel of a byte is its highest bit.
    // With sr_Left at 33, x = 43 is column 10, so byte 1 is shifted right by 5. Nothing is checked
    // here: x and y must lie inside the window.
    const auto* row = static_cast<const BYTE*>(r.sr_Bitmap.bmBits) +
                      static_cast<size_t>(y - r.sr_Top) * r.sr_Bitmap.bmWidthBytes;
    const int column = x - r.sr_Left;
    return (row[column / 8] >> (7 - column % 8)) & 1;
}

// The bounds are inclusive. Where a window hangs over the picture's edge, the loop asks At for
// outside coordinates too, such as x = -42, so that part is compared as well. ASSERT_EQ leaves
// only this helper at the first mismatch; the calling test goes on and still frees its record.
void ExpectCrop(const RASTER_SNAP_RESULT& r, const Picture& picture, bool invert = false) {
    for (int y = r.sr_Top; y <= r.sr_Bottom; ++y) {
        for (int x = r.sr_Left; x <= r.sr_Right; ++x) {
            ASSERT_EQ(WindowPixel(r, x, y), picture.At(x, y) != invert) << x << "," << y;
        }
    }
}

// The filled squares touch the opposite corners (0, 0) and (149, 119), so there is ink right at
// the image's edge for the corner windows to get wrong.
Picture Drawing() {
    return Picture(150, 120)
        .DrawLine(3, 4, 140, 110, 3)
        .DrawCircle(20, 100, 15, 2)
        .FillRect(0, 0, 5, 5)
        .FillRect(144, 114, 149, 119);
}

TEST(RasterSnap, TheWindowIsACropOfTheImageAlsoAtItsCorners) {
    const Picture picture = Drawing();
    PackedPicture packed = picture.Pack(3);
    BITMAP bitmap = packed.Bitmap();
    RASTER_SNAP_PARA para;
    GetRasterSnapDefaultPara(&para);
    para.rs_WindowSize = 50;
    for (POINT p : {POINT{75, 60}, POINT{0, 0}, POINT{149, 119}, POINT{2, 117}}) {
        RASTER_SNAP_RESULT* r = nullptr;
        ASSERT_TRUE(BitmapSnap(&r, &bitmap, 0, p.x, p.y, &para));
        EXPECT_EQ(r->sr_Valid, 1);
        EXPECT_EQ(r->sr_WindowSize, 50);
        // From p.x - 42 to p.x + 42 there are 85 columns, which need 11 bytes, hence 88 pixels.
        // The height is the window size plus 8. The last three columns and rows lie past sr_Right
        // and sr_Bottom, where ExpectCrop does not look.
        EXPECT_EQ(r->sr_Bitmap.bmWidth, 88);
        EXPECT_EQ(r->sr_Bitmap.bmHeight, 58);
        EXPECT_EQ(r->sr_Bitmap.bmWidthBytes, 11);
        EXPECT_EQ(r->sr_Point.x, p.x);
        EXPECT_EQ(r->sr_Left, p.x - 42);
        EXPECT_EQ(r->sr_Right, p.x + 42);
        EXPECT_EQ(r->sr_Top, p.y - 27);
        EXPECT_EQ(r->sr_Bottom, p.y + 27);
        ExpectCrop(*r, picture);
        FreeRasterSnapResult(&r);
        EXPECT_EQ(r, nullptr);
        // r is already null here, so this checks that freeing twice does no harm.
        FreeRasterSnapResult(&r);
    }
}

TEST(RasterSnap, SmallWindowsAreWidenedWithoutWorkMemoryAndTheInvertFlagApplies) {
    const Picture picture = Drawing();
    PackedPicture packed = picture.Pack();
    BITMAP bitmap = packed.Bitmap();
    RASTER_SNAP_PARA para;
    GetRasterSnapDefaultPara(&para);
    para.rs_WindowSize = 20;
    para.rs_WorkMemorySize = 0;  // grows to what the window needs
    RASTER_SNAP_RESULT* r = nullptr;
    ASSERT_TRUE(BitmapSnap(&r, &bitmap, 1, 60, 50, &para));
    EXPECT_EQ(r->sr_Bitmap.bmWidth, 88);
    EXPECT_EQ(r->sr_Bitmap.bmHeight, 38);
    ExpectCrop(*r, picture, true);
    FreeRasterSnapResult(&r);

    // The record reports the size the window was cut with: a size below the least height gives
    // the window of that height.
    for (const auto& [asked, used, height] :
         {std::tuple{20, 30, 38}, std::tuple{0, 30, 38}, std::tuple{-1, 30, 38},
          std::tuple{INT32_MIN, 30, 38}, std::tuple{79, 79, 87}, std::tuple{81, 81, 89}}) {
        // Sizes below 30 are raised to 30 and larger ones kept, odd or not; the height is the used
        // size plus 8, so 20 gives 38 and 81 gives 89.
        para.rs_WindowSize = asked;
        ASSERT_TRUE(BitmapSnap(&r, &bitmap, 0, 60, 50, &para)) << asked;
        EXPECT_EQ(r->sr_WindowSize, used) << asked;
        EXPECT_EQ(r->sr_Bitmap.bmHeight, height) << asked;
        FreeRasterSnapResult(&r);
    }
}

TEST(RasterSnap, AColourCopyGivesTheSameWindowAndStaysUnchanged) {
    const Picture picture = Drawing();
    const int width = picture.Width();
    const int height = picture.Height();
    // Rows are padded to a multiple of four bytes: 150 pixels take 450 bytes, rounded up to 452.
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    std::vector<BYTE> pixels(static_cast<size_t>(rowBytes) * height, 0xFF);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!picture.At(x, y)) continue;
            BYTE* p = &pixels[static_cast<size_t>(y) * rowBytes + 3 * x];
            p[0] = 20, p[1] = 40, p[2] = 60;
        }
    }
    const std::vector<BYTE> before = pixels;
    BITMAP bitmap = {0, width, height, rowBytes, 1, 24, pixels.data()};
    RASTER_SNAP_RESULT* r = nullptr;
    // A null parameter record stands for the defaults, which is where the size of 200 comes from.
    ASSERT_TRUE(BitmapSnap(&r, &bitmap, 0, 70, 60, nullptr)) << TakeError();
    EXPECT_EQ(r->sr_WindowSize, 200);
    ExpectCrop(*r, picture);
    FreeRasterSnapResult(&r);
    EXPECT_EQ(pixels, before);
}

TEST(RasterSnap, BadRequestsAreRefused) {
    PackedPicture packed = Picture(10, 10).Pack();
    BITMAP bitmap = packed.Bitmap();
    RASTER_SNAP_PARA para;
    GetRasterSnapDefaultPara(&para);
    para.rs_Version = 2;
    RASTER_SNAP_RESULT* r = nullptr;
    EXPECT_FALSE(BitmapSnap(&r, &bitmap, 0, 5, 5, &para));
    EXPECT_EQ(TakeError(), "ラスタースナップのパラメータのバージョンが、違います。");
    EXPECT_EQ(r, nullptr);

    BITMAP twoPlanes = bitmap;
    twoPlanes.bmPlanes = 2;
    BITMAP empty = bitmap;
    empty.bmHeight = 0;
    BITMAP shortRows = bitmap;
    // Ten pixels need at least two bytes even at one bit each, so a one-byte row cannot hold them.
    shortRows.bmWidthBytes = 1;
    for (const BITMAP& bad : {twoPlanes, empty, shortRows}) {
        EXPECT_FALSE(BitmapSnap(&r, &bad, 0, 5, 5, nullptr));
        EXPECT_EQ(TakeError(), "このタイプのビットマップには、対応していません。");
    }
}

}  // namespace
}  // namespace qmtrace
