/*
 * Runs CRasterAccess against images built as Picture objects, so that each result is compared with
 * pixels worked out by simple loops or rectangles. An image is packed, wrapped in a
 * CImageReference and attached. The work plane tests then lay out planes with SetupWorkPlanes
 * before loading a window of the image, and pass points in image coordinates. The WorkBitmaps
 * tests build a numbered slot first and then select it or copy the image into it. Refused calls
 * are checked through their return value and the pending error text.
 */
#include <random>

#include <gtest/gtest.h>

#include "BasicBitmap/access/RasterAccess.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "foundation/geometry/PointList.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

class WorkPlaneTest : public testing::Test {
protected:
    // The clip edges are inclusive image coordinates, and -1 leaves that side unlimited.
    // SetupWorkPlanes must still be called before a window can be loaded.
    void Attach(const Picture& picture, RECT clip = {-1, -1, -1, -1}) {
        m_packed = picture.Pack();
        const BITMAP bitmap = m_packed.Bitmap();
        CImageReference reference;
        reference.SetBitmapRecord(&bitmap, clip.left, clip.top, clip.right, clip.bottom, false);
        access.AttachImage(reference);
    }

    // The current plane as a picture of the window.
    Picture Plane() const {
        BITMAP plane;
        access.GetWorkPlaneBitmap(&plane);
        return Picture::FromBits(static_cast<const BYTE*>(plane.bmBits), plane.bmWidth,
                                 plane.bmHeight, plane.bmWidthBytes);
    }

    CRasterAccess access;

private:
    // Outlives Attach, so that the packed rows are still there when later loads read the image.
    PackedPicture m_packed;
};

// The part of the picture that a window of it shows, clear outside the picture.
Picture Window(const Picture& picture, int x1, int y1, int width, int height) {
    Picture window(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) window.Set(x, y, picture.At(x1 + x, y1 + y));
    }
    return window;
}

TEST_F(WorkPlaneTest, LayoutGrowsTheWorkMemory) {
    ASSERT_TRUE(access.AllocWorkMemory(16));
    EXPECT_FALSE(access.AllocWorkMemory(16));
    EXPECT_EQ(TakeError(), "既に、メモリアロケーションされています。");
    // 100 pixels need 13 bytes a row, and each plane has 50 + 4 guard rows, so a plane takes 54 *
    // 13 = 702 bytes. The current, saved and three extra planes lie one after another, 3510 bytes
    // in all.
    ASSERT_TRUE(access.SetupWorkPlanes(100, 50, 3));
    EXPECT_EQ(access.GetPlaneRowBytes(), 13);
    EXPECT_EQ(access.GetExtraPlaneCount(), 3);
    EXPECT_EQ(access.GetSavedPlane() - access.GetPlane(), 54 * 13);
    EXPECT_EQ(access.GetExtraPlane(2) - access.GetSavedPlane(), 3 * 54 * 13);
    // The last extra plane and its guard rows lie inside the memory: clearing them is safe.
    std::fill(access.GetExtraPlane(2) - 2 * 13, access.GetExtraPlane(2) + 52 * 13, BYTE{0xFF});

    CRasterAccess fresh;
    // Works without an earlier AllocWorkMemory. Seven pixels take one byte, so rows are not padded
    // to a word.
    ASSERT_TRUE(fresh.SetupWorkPlanes(7, 3, 0));
    EXPECT_EQ(fresh.GetPlaneRowBytes(), 1);
}

TEST_F(WorkPlaneTest, LoadsAWindowOfTheImage) {
    const Picture picture = Picture::Random(70, 30, 0.45, 11);
    Attach(picture, {-1, -1, -1, 24});
    ASSERT_TRUE(access.SetupWorkPlanes(40, 20, 0));
    // The windows start on a byte boundary, at bit 5 of a byte, before the image, and where they
    // run past its right edge. The second ends exactly on clip row 24; the last has just its first
    // ten rows inside the clip.
    for (const auto& [x1, y1] :
         std::vector<std::pair<int, int>>{{0, 0}, {13, 5}, {-6, -3}, {45, 15}}) {
        ASSERT_TRUE(access.LoadWorkPlane(x1, y1, x1 + 39, y1 + 19));
        Picture expected = Window(picture, x1, y1, 40, 20);
        for (int y = 0; y < 20; ++y) {
            // Rows below the clip stay clear.
            if (y1 + y > 24) {
                for (int x = 0; x < 40; ++x) expected.Set(x, y, false);
            }
        }
        EXPECT_EQ(Plane(), expected) << x1 << ", " << y1;
        // The window is kept as asked for, even where it sticks out of the image.
        EXPECT_EQ(access.GetPlaneWindow(), (RECT{x1, y1, x1 + 39, y1 + 19}));
    }
    // The saved plane survives changes of the current one.
    ASSERT_TRUE(access.LoadWorkPlane(0, 0, 39, 19));
    access.SaveWorkPlane();
    std::fill(access.GetPlane(), access.GetPlane() + 20 * access.GetPlaneRowBytes(), BYTE{0xFF});
    access.RestoreWorkPlane();
    EXPECT_EQ(Plane(), Window(picture, 0, 0, 40, 20));
    access.ClearWorkPlanes();
    EXPECT_EQ(Plane(), Picture(40, 20));
}

TEST_F(WorkPlaneTest, ListsPlaneNeighboursInRowOrderInsideAndClockwiseAtTheBorder) {
    // With every pixel set, position alone decides which neighbours are reported.
    Attach(Picture(10, 10).FillRect(0, 0, 9, 9));
    ASSERT_TRUE(access.SetupWorkPlanes(6, 6, 0));
    ASSERT_TRUE(access.LoadWorkPlane(2, 2, 7, 7));
    POINT neighbors[8];
    ASSERT_EQ(access.GetNeighborWorkPixels(neighbors, 4, 4), 8);
    EXPECT_EQ(std::vector<POINT>(neighbors, neighbors + 8),
              (std::vector<POINT>{{3, 3}, {4, 3}, {5, 3}, {3, 4}, {5, 4}, {3, 5}, {4, 5}, {5, 5}}));
    // (2, 4) lies on the window's left edge: the points left of it are outside the plane.
    ASSERT_EQ(access.GetNeighborWorkPixels(neighbors, 2, 4), 5);
    // At the border the list starts above the point and runs clockwise, unlike the row order used
    // inside, so callers can't count on a fixed order.
    EXPECT_EQ(std::vector<POINT>(neighbors, neighbors + 5),
              (std::vector<POINT>{{2, 3}, {3, 3}, {3, 4}, {3, 5}, {2, 5}}));
    // (7, 7) is the window's bottom right corner, which leaves (6, 6), (7, 6) and (6, 7).
    EXPECT_EQ(access.CountNeighborWorkPixels(7, 7), 3);
    // Loading fills the current plane alone; the saved one stays clear until SaveWorkPlane.
    EXPECT_EQ(access.GetNeighborSavedPixels(neighbors, 4, 4), 0);
    access.SaveWorkPlane();
    EXPECT_EQ(access.GetNeighborSavedPixels(neighbors, 4, 4), 8);
}

TEST_F(WorkPlaneTest, SetsListedPointsInsideThePlane) {
    Attach(Picture(10, 10));
    ASSERT_TRUE(access.SetupWorkPlanes(4, 4, 0));
    ASSERT_TRUE(access.LoadWorkPlane(3, 3, 6, 6));
    CPointList points;
    for (const CPoint point : {CPoint{3, 3}, CPoint{6, 4}, CPoint{2, 3}, CPoint{7, 7}}) {
        ASSERT_TRUE(points.Add(point));
    }
    // Points outside the window are skipped without failing the call. (3, 3) and (6, 4) land at
    // (0, 0) and (3, 1) of the plane, and the blank image adds nothing.
    ASSERT_TRUE(access.SetWorkPixels(points));
    EXPECT_EQ(Plane(), Picture(4, 4).FillRect(0, 0, 0, 0).FillRect(3, 1, 3, 1));
}

// A worker that counts the refills of its work bitmaps.
class CCountingAccess : public CRasterAccess {
public:
    bool PrepareWorkBitmap(int index) override {
        ++refills[index];
        return true;
    }
    // Indexed by slot; 0 to 2 are the indexes that CreateWorkBitmap accepts.
    int refills[3] = {};
};

TEST(WorkBitmaps, FollowTheTestedPixel) {
    const Picture picture = Picture::Random(200, 120, 0.5, 4);
    PackedPicture packed = picture.Pack();
    const BITMAP bitmap = packed.Bitmap();
    CImageReference reference;
    reference.SetBitmapRecord(&bitmap, 5, 5, 190, 110, false);
    CCountingAccess access;
    access.AttachImage(reference);
    ASSERT_TRUE(access.CreateWorkBitmap(1, 32, 24, 4, 4, false));
    // Returns the index selected before, here -1 for none.
    EXPECT_EQ(access.SelectWorkBitmap(1), -1);
    std::mt19937 random(8);
    int x = 100;
    int y = 60;
    for (int step = 0; step < 3000; ++step) {
        // Steps run from -3 to 3, and the limits let the walk leave the picture on each side. The
        // cast comes before the subtraction because an unsigned remainder below 3 would wrap
        // around.
        x = std::clamp(x + static_cast<int>(random() % 7) - 3, -10, 210);
        y = std::clamp(y + static_cast<int>(random() % 7) - 3, -10, 130);
        const bool inClip = x >= 5 && x <= 190 && y >= 5 && y <= 110;
        ASSERT_EQ(access.TestPixel(x, y), inClip && picture.At(x, y)) << x << ", " << y;
    }
    // Shows that the window really moved during the walk; otherwise the comparisons would say
    // nothing about refilling.
    EXPECT_GT(access.refills[1], 1);
    EXPECT_EQ(access.SelectWorkBitmap(-1), 1);
    EXPECT_EQ(access.GetSelectedWorkBitmap(), -1);
}

TEST(WorkBitmaps, LeaveThePartsBeforeTheImageClear) {
    PackedPicture packed = Picture(20, 20).FillRect(0, 0, 19, 19).Pack();
    const BITMAP bitmap = packed.Bitmap();
    CImageReference reference;
    reference.SetBitmapRecord(&bitmap, -1, -1, -1, -1, false);
    CRasterAccess access;
    access.AttachImage(reference);
    ASSERT_TRUE(access.CreateWorkBitmap(0, 10, 10, 2, 2, false));
    ASSERT_TRUE(access.CopyToWorkBitmap(0, 1, 2));
    const CWorkBitmapSlot& slot = access.GetWorkBitmapSlot(0);
    // The 10 x 10 window is placed around (1, 2): left is 1 - 5 = -4 and top 2 - 5 = -3. The inner
    // rectangle is the window less the margin of 2 on each side.
    EXPECT_EQ(slot.window, (RECT{-4, -3, 5, 6}));
    EXPECT_EQ(slot.inner, (RECT{-2, -1, 3, 4}));
    CBitmapS& window = *slot.bitmap;
    Picture expected(10, 10);
    // Image pixel (0, 0) falls at column 0 - (-4) = 4 and row 0 - (-3) = 3 of the window.
    expected.FillRect(4, 3, 9, 9);
    Picture read(10, 10);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            // The leftmost pixel is the highest bit: x = 9 reads byte 1, shifted by 6.
            read.Set(x, y, (window.GetRowAddress(y)[x >> 3] >> (7 - (x & 7))) & 1);
        }
    }
    EXPECT_EQ(read, expected);
}

TEST(WorkBitmaps, RefuseBadIndexesAndSecondCreations) {
    CRasterAccess access;
    EXPECT_FALSE(access.CreateWorkBitmap(3, 8, 8, 1, 1, false));
    EXPECT_EQ(TakeError(), "ワークビットマップのインデックス値が、範囲を超えています。");
    ASSERT_TRUE(access.CreateWorkBitmap(2, 8, 8, 1, 1, false));
    EXPECT_FALSE(access.CreateWorkBitmap(2, 8, 8, 1, 1, false));
    EXPECT_EQ(TakeError(), "ワークビットマップは、既に、構築されています。");
    // The last argument allows a built slot to be built again.
    EXPECT_TRUE(access.CreateWorkBitmap(2, 8, 8, 1, 1, true));
    EXPECT_FALSE(access.CopyToWorkBitmap(0, 1, 1));
    EXPECT_EQ(TakeError(), "ワークビットマップのインデックス値が、範囲を超えています。");
    // Only built slots can be selected.
    EXPECT_EQ(access.SelectWorkBitmap(0), -1);
    // SelectWorkBitmap(0) would return -1 after a success too, as nothing was selected before, so
    // this line is what proves the refusal.
    EXPECT_EQ(access.GetSelectedWorkBitmap(), -1);
}

TEST(WorkBitmaps, FailCleanlyAtEveryAllocation) {
    PackedPicture packed = Picture::Random(60, 40, 0.5, 3).Pack();
    const BITMAP bitmap = packed.Bitmap();
    CImageReference reference;
    reference.SetBitmapRecord(&bitmap, -1, -1, -1, -1, false);
    const int64_t failures = ForEachFailingAllocation(
        [&] {
            // A new object for each run keeps a failed attempt from affecting the next. The image
            // is packed outside, so its allocations are not among those made to fail.
            CRasterAccess access;
            access.AttachImage(reference);
            return access.CreateWorkBitmap(0, 40, 30, 2, 2, false) &&
                   access.CopyToWorkBitmap(0, 30, 20) && access.AllocWorkMemory(64) &&
                   access.SetupWorkPlanes(50, 20, 2) && access.LoadWorkPlane(0, 0, 49, 19);
        },
        [](bool done) {
            EXPECT_FALSE(done);
            EXPECT_FALSE(TakeError().empty());
        });
    // Guards against a pass in which hardly any allocation was made to fail.
    EXPECT_GT(failures, 2);
}

}  // namespace
}  // namespace qmtrace
