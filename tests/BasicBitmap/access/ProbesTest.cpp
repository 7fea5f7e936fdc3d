/*
 * Checks the questions an access answers about strokes: their width at a point, the nearest
 * foreground, walks to a change of state, and pixel counts along a line. The pictures are plain
 * rectangles, so the expected numbers follow from their inclusive corners. Attach packs a picture
 * into the fixture and points the access at it, and a test may call it again to change pictures.
 * After a refused call the test takes the error text, which also leaves nothing pending for the
 * next check.
 */
#include <gtest/gtest.h>

#include "BasicBitmap/access/RasterAccess.h"
#include "support/Errors.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

class ProbeTest : public testing::Test {
protected:
    // The packed rows are kept in the fixture because the record refers to them and the access
    // reads them long after this method has returned.
    void Attach(const Picture& picture) {
        m_packed = picture.Pack();
        const BITMAP bitmap = m_packed.Bitmap();
        CImageReference reference;
        reference.SetBitmapRecord(&bitmap, -1, -1, -1, -1, false);
        access.AttachImage(reference);
    }

    CRasterAccess access;

private:
    PackedPicture m_packed;
};

TEST_F(ProbeTest, LineWidthIsTheSecondNarrowestAxis) {
    // The stroke is 50 pixels long and covers rows 8 to 10, so through (35, 9) the vertical and
    // both diagonals cross three pixels each.
    Attach(Picture(80, 20).FillRect(10, 8, 59, 10));
    int width = 0;
    ASSERT_TRUE(access.GetLineWidthAt(&width, 35, 9, 20, false));
    EXPECT_EQ(width, 3);
    EXPECT_FALSE(access.GetLineWidthAt(&width, 35, 2, 20, false));
    EXPECT_EQ(TakeError(), "指定された点に、データがありません。");

    Attach(Picture(60, 60).FillRect(5, 5, 54, 54));
    // The square's edges are about 25 pixels from (30, 30), too far for the limit of 10. With the
    // last argument false that is an error; with true the limit itself is the answer.
    EXPECT_FALSE(access.GetLineWidthAt(&width, 30, 30, 10, false));
    EXPECT_EQ(TakeError(), "線が太すぎて、線の幅を計算できません。");
    ASSERT_TRUE(access.GetLineWidthAt(&width, 30, 30, 10, true));
    EXPECT_EQ(width, 10);
}

TEST_F(ProbeTest, NearestForegroundIsThePointOrTheStrokeEdge) {
    Attach(Picture(60, 60).FillRect(20, 20, 39, 39));
    int x = -1, y = -1;
    ASSERT_TRUE(access.FindNearestForeground(&x, &y, 30, 30, 1, 20));
    EXPECT_EQ((POINT{x, y}), (POINT{30, 30}));
    // From inside the stroke: back from the first background dot to the stroke's edge.
    ASSERT_TRUE(access.FindNearestForeground(&x, &y, 30, 30, 0, 20));
    // The edges are almost equally far from (30, 30), 10 pixels on the left and 9 on the right, so
    // the test accepts a dot on whichever side.
    const bool onEdge = x == 20 || x == 39 || y == 20 || y == 39;
    EXPECT_TRUE(onEdge) << x << ", " << y;
    // From outside: the first stroke dot met on the growing circles.
    ASSERT_TRUE(access.FindNearestForeground(&x, &y, 15, 30, 0, 20));
    EXPECT_EQ((POINT{x, y}), (POINT{20, 30}));
    // The nearest stroke dot, (20, 20), is about 21 pixels from (5, 5), well beyond the reach of
    // 4.
    EXPECT_FALSE(access.FindNearestForeground(&x, &y, 5, 5, 0, 4));
    EXPECT_EQ(TakeError(), "指定された点のそばに、線分がありません。");
}

TEST_F(ProbeTest, WalksStopAtTheFirstPixelOfTheWantedState) {
    Attach(Picture(30, 10).FillRect(10, 0, 14, 9));
    int x = -1, y = -1;
    ASSERT_TRUE(access.FindForegroundAlong(&x, &y, 2, 4, 1, 0, true, nullptr));
    EXPECT_EQ((POINT{x, y}), (POINT{10, 4}));
    ASSERT_TRUE(access.FindBackgroundAlong(&x, &y, 12, 4, -1, 0, true, nullptr));
    EXPECT_EQ((POINT{x, y}), (POINT{9, 4}));
    // The start already has the wanted state. With the flag true that is refused, with the
    // caller's text or, for null, a standard one; with false the start itself is the answer.
    EXPECT_FALSE(access.FindForegroundAlong(&x, &y, 12, 4, 1, 0, true, "on the stroke"));
    EXPECT_EQ(TakeError(), "on the stroke");
    EXPECT_FALSE(access.FindForegroundAlong(&x, &y, 12, 4, 1, 0, true, nullptr));
    EXPECT_EQ(TakeError(), "指定する点の位置が、間違っています（計算できません）。");
    ASSERT_TRUE(access.FindForegroundAlong(&x, &y, 12, 4, 1, 0, false, nullptr));
    EXPECT_EQ((POINT{x, y}), (POINT{12, 4}));
    // The diagonal walk from (20, 4) leaves the picture after (25, 9) without meeting the stroke,
    // which covers columns 10 to 14.
    EXPECT_FALSE(access.FindForegroundAlong(&x, &y, 20, 4, 1, 1, false, nullptr));
    EXPECT_EQ(TakeError(), "ラスター領域を、はずれました。");
}

TEST_F(ProbeTest, CountsThePixelsOfASegment) {
    Attach(Picture(20, 20).FillRect(5, 0, 7, 19));
    int foreground = 0, background = 0;
    const POINT from = {0, 10};
    const POINT to = {19, 10};
    ASSERT_TRUE(access.CountLinePixels(&foreground, &background, &from, &to));
    // Both end points count: 20 pixels in all, of which columns 5, 6 and 7 are foreground.
    EXPECT_EQ(foreground, 3);
    EXPECT_EQ(background, 17);
}

TEST_F(ProbeTest, MeasuresWhereTheStrokeIsWideEnough) {
    // A stroke 9 pixels wide for x < 20 and 3 pixels wide beyond.
    Attach(Picture(40, 30).FillRect(0, 10, 19, 18).FillRect(20, 13, 39, 15));
    const POINT from = {2, 14};
    const POINT to = {37, 14};
    int count = -1;
    // Row 14 is the middle of both parts, with four stroke pixels on either side in the wide part
    // and one in the narrow part. The line has 18 pixels in each, x = 2 to 19 and 20 to 37, so a
    // limit of 3 gives 18 and a limit of 1 gives 36.
    ASSERT_TRUE(access.MeasureLineRun(&count, 3, -1, &from, &to, true, false));
    EXPECT_EQ(count, 18);
    ASSERT_TRUE(access.MeasureLineRun(&count, -1, 6, &from, &to, true, false));
    EXPECT_EQ(count, 18);
    ASSERT_TRUE(access.MeasureLineRun(&count, 1, -1, &from, &to, true, false));
    EXPECT_EQ(count, 36);
    ASSERT_TRUE(access.MeasureLineRun(&count, 3, -1, &from, &to, true, true));
    EXPECT_EQ(count, 1);
}

}  // namespace
}  // namespace qmtrace
