#include <algorithm>

#include <gtest/gtest.h>

#include "BasicBitmap/access/RasterAccess.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

// Runs the removal on a work plane that holds the picture.
Picture RemoveThick(const Picture& picture, int width) {
    CRasterAccess access;
    EXPECT_TRUE(access.SetupWorkPlanes(picture.Width(), picture.Height(), 1));
    BYTE* plane = access.GetPlane();
    const int rowBytes = access.GetPlaneRowBytes();
    std::fill_n(plane, picture.Height() * rowBytes, 0);
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            if (picture.At(x, y)) plane[y * rowBytes + x / 8] |= 0x80 >> (x % 8);
        }
    }
    EXPECT_TRUE(access.RemoveThickParts(plane, access.GetExtraPlane(0), width));
    return Picture::FromBits(plane, picture.Width(), picture.Height(), rowBytes);
}

TEST(RemoveThickPartsTest, TheOpenedBlobGoesAndTheLinesStay) {
    Picture picture(60, 40);
    picture.FillRect(5, 20, 54, 20);  // a line one pixel wide
    picture.FillRect(30, 2, 31, 37);  // and one two pixels wide
    picture.FillRect(8, 4, 21, 15);   // a blob 14 pixels across
    // Three erosions and two dilations leave the blob less its outermost ring.
    Picture expected = picture;
    expected.FillRect(9, 5, 20, 14, false);
    EXPECT_EQ(RemoveThick(picture, 6), expected);
    const Picture thin = Picture(60, 40).FillRect(5, 20, 54, 20).FillRect(10, 3, 10, 30);
    for (int width : {2, 3, 8}) EXPECT_EQ(RemoveThick(thin, width), thin) << width;
}

TEST(RemoveThickPartsTest, WidthsBelowTwoClearEverythingAndTwoOrThreeErodeOnce) {
    const Picture block = Picture(30, 20).FillRect(5, 5, 14, 12).FillRect(20, 3, 20, 16);
    EXPECT_EQ(RemoveThick(block, 0), Picture(30, 20));
    EXPECT_EQ(RemoveThick(block, 1), Picture(30, 20));
    // One erosion leaves the block's inside, which is cleared; its rim and the line stay.
    Picture rim = block;
    rim.FillRect(6, 6, 13, 11, false);
    EXPECT_EQ(RemoveThick(block, 3), rim);
}

}  // namespace
}  // namespace qmtrace
