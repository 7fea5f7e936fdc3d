// The edge trace: the border of a figure, walked round its Moore neighbourhood.
#include <set>
#include <utility>

#include <gtest/gtest.h>

#include "rasterengine/probes/TraceEdge.h"
#include "support/Errors.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Owns the packed picture and the latest trace result, so one picture can be traced several times
// with different settings.
struct EdgeRun {
    explicit EdgeRun(const Picture& picture) : packed(picture.Pack(1)), bitmap(packed.Bitmap()) {}

    bool Trace(int x, int y, int mode = 0, int maxPoints = 80000) {
        RASTER_TRACE_EDGE_PARA para;
        GetTraceEdgeDefaultPara(&para);
        para.te_Mode = mode;
        para.te_MaxPoints = maxPoints;
        // The previous result is released before the pointer is filled again; on the first call it
        // is still null.
        FreeAutoTraceResult(&result);
        return TraceBitmapEdge(&result, &bitmap, 0, x, y, &para);
    }
    // Valid only after a Trace that succeeded, since result is dereferenced unchecked.
    const RASTER_AUTO_TRACE_LINE& Line() const { return result->tr_Lines[0]; }
    // The set drops repeats, so the closing point, equal to the first, counts once.
    PixelSet Pixels() const {
        PixelSet set;
        for (int i = 0; i < Line().tl_PointCount; ++i) {
            set.insert({Line().tl_Points[i].x, Line().tl_Points[i].y});
        }
        return set;
    }
    ~EdgeRun() { FreeAutoTraceResult(&result); }

    // Members are initialised in declaration order, and bitmap is made from packed, so packed has
    // to stay above it.
    PackedPicture packed;
    BITMAP bitmap;
    RASTER_AUTO_TRACE_RESULT* result = nullptr;
};

// The ink pixels with a background 4-neighbour.
PixelSet Border(const Picture& picture) {
    // Edge pixels ask At for neighbours outside the picture, such as x = -1. The filled 20 by 20
    // shape below relies on background there; otherwise its border would come out empty.
    PixelSet set;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            if (picture.At(x, y) && (!picture.At(x - 1, y) || !picture.At(x + 1, y) ||
                                     !picture.At(x, y - 1) || !picture.At(x, y + 1))) {
                set.insert({x, y});
            }
        }
    }
    return set;
}

TEST(TraceEdge, ASquareFromJustOutsideGivesItsBorderClosed) {
    EdgeRun run(Picture(12, 12).FillRect(4, 4, 6, 6));
    ASSERT_TRUE(run.Trace(2, 5)) << TakeError();
    ASSERT_EQ(run.result->tr_LineCount, 1);
    const RASTER_AUTO_TRACE_LINE& line = run.Line();
    // A 3 by 3 square has 8 border pixels, and the start is repeated at the end to close the line,
    // which makes 9 points.
    ASSERT_EQ(line.tl_PointCount, 9);
    EXPECT_EQ(line.tl_Points[0].x, line.tl_Points[8].x);
    EXPECT_EQ(line.tl_Points[0].y, line.tl_Points[8].y);
    EXPECT_EQ(run.Pixels().count({5, 5}), 0u);
    EXPECT_EQ(run.Pixels().size(), 8u);
    EXPECT_EQ(run.result->tr_Closed, 1);
    EXPECT_EQ(line.tl_Start.ae_Kind, RE_TRACE_END_CLOSED);
    EXPECT_DOUBLE_EQ(line.tl_Width, -1.0);
}

TEST(TraceEdge, TheOutlineOfABlobIsItsBorderPixels) {
    const Picture blob =
        Picture(60, 50).FillDisc(25, 22, 12).FillRect(30, 10, 50, 16).DrawLine(25, 22, 45, 45, 4);
    const Picture shapes[] = {blob, Picture(30, 30).DrawLine(5, 5, 25, 20, 3),
                              Picture(20, 20).FillRect(0, 0, 19, 19)};
    for (const Picture& picture : shapes) {
        EdgeRun run(picture);
        // (0, 0) is background in the first two shapes, well away from the figure, and ink in the
        // third.
        ASSERT_TRUE(run.Trace(0, 0)) << TakeError();
        const RASTER_AUTO_TRACE_LINE& line = run.Line();
        EXPECT_EQ(line.tl_Points[0].x, line.tl_Points[line.tl_PointCount - 1].x);
        EXPECT_EQ(line.tl_Points[0].y, line.tl_Points[line.tl_PointCount - 1].y);
        // Equal sets mean that no border pixel is missed and no inner one is added. A pixel that
        // touches background only diagonally must stay out.
        EXPECT_EQ(run.Pixels(), Border(picture));
        // Neighbouring points may differ by one in x, in y or in both, so a diagonal step passes
        // and a gap does not.
        for (int i = 1; i < line.tl_PointCount; ++i) {
            EXPECT_LE(std::abs(line.tl_Points[i].x - line.tl_Points[i - 1].x), 1);
            EXPECT_LE(std::abs(line.tl_Points[i].y - line.tl_Points[i - 1].y), 1);
        }
    }
}

TEST(TraceEdge, ModeOneGivesTheRingRoundThePoint) {
    const Picture ring = Picture(60, 60).DrawCircle(30, 30, 15, 3);
    EdgeRun run(ring);
    ASSERT_TRUE(run.Trace(30, 30, 1)) << TakeError();
    // The inner border: pixels of the ring next to the hole, all nearer the centre than the axis.
    for (auto [x, y] : run.Pixels()) {
        EXPECT_TRUE(ring.At(x, y));
        // Squared distances keep this in integers: (30, 44) gives 196 and passes, while (30, 45)
        // gives 225 and fails.
        EXPECT_LT((x - 30) * (x - 30) + (y - 30) * (y - 30), 15 * 15);
    }
    // The loop above would also accept an empty or very short line, so the count makes sure the
    // walk really goes round.
    EXPECT_GT(run.Line().tl_PointCount, 40);
}

TEST(TraceEdge, ModeOneWalksTheFiguresBelowUntilItLeavesTheImage) {
    EdgeRun run(Picture(30, 40).FillRect(10, 10, 20, 14).FillRect(5, 25, 25, 28));
    // Column 15 meets both rectangles below the start, but neither encloses the point, so the
    // search runs on past the last row.
    EXPECT_FALSE(run.Trace(15, 2, 1));
    EXPECT_EQ(TakeError(), "ラスター領域を、はずれました。");
    // This start lies on ink, inside the upper rectangle, and gets a different message.
    EXPECT_FALSE(run.Trace(15, 12, 1));
    EXPECT_EQ(TakeError(), "指定する点の位置が、間違っています（計算できません）。");
}

TEST(TraceEdge, FailuresHaveTheirMessages) {
    EdgeRun dot(Picture(10, 10).FillRect(4, 4, 4, 4));
    EXPECT_FALSE(dot.Trace(3, 3));
    EXPECT_EQ(TakeError(), "図形が、１点しかないため、辺（輪郭）をとることができません。");

    EdgeRun big(Picture(40, 40).FillRect(5, 5, 30, 30));
    // The 26 by 26 square has 100 border pixels, far over the limit of 20.
    EXPECT_FALSE(big.Trace(2, 2, 0, 20));
    EXPECT_EQ(TakeError(), "辺（輪郭）のトレース長が、長すぎます。");
    // A limit of 0 is taken literally and does not mean unlimited.
    EXPECT_FALSE(big.Trace(2, 2, 0, 0));
    EXPECT_EQ(TakeError(), "辺（輪郭）のトレース長が、長すぎます。");

    EdgeRun ring(Picture(60, 60).DrawCircle(30, 30, 15, 3));
    // The same ring gives more than 40 points in the mode 1 test above, so 30 is too few; mode 1
    // has its own message for this.
    EXPECT_FALSE(ring.Trace(30, 30, 1, 30));
    EXPECT_EQ(TakeError(),
              "閉図形のトレース長が、長すぎます。閉図形が、閉じていない可能性が、あります。");
}

TEST(TraceEdge, AStartInsideASolidAreaCannotBeWalked) {
    PackedPicture packed = Picture(20, 20).FillRect(0, 0, 19, 19).Pack();
    BITMAP bitmap = packed.Bitmap();
    CImageReference image;
    image.SetBitmapRecord(&bitmap, 0, 0, 19, 19, false);
    RASTER_TRACE_EDGE_PARA para;
    GetTraceEdgeDefaultPara(&para);
    para.te_Mode = 5;  // walks nothing
    CTraceEdge edge;
    EXPECT_FALSE(edge.Run(image, 10, 10, &para));
    EXPECT_EQ(TakeError(), "ベクトル化する図形が、ありません。");

    // A start pixel whose whole row is ink up to the image's edges.
    PackedPicture band = Picture(20, 20).FillRect(0, 5, 19, 15).Pack();
    BITMAP bandBitmap = band.Bitmap();
    image.SetBitmapRecord(&bandBitmap, 0, 0, 19, 19, false);
    CTraceEdge walker;
    walker.AttachImage(image);
    // para still holds mode 5 from the run above, which would walk nothing here either.
    para.te_Mode = 0;
    ASSERT_TRUE(walker.Run(image, 10, 2, &para)) << TakeError();
}

TEST(TraceEdge, AVersionOtherThanOneIsRefused) {
    EdgeRun run(Picture(10, 10).FillRect(4, 4, 6, 6));
    RASTER_TRACE_EDGE_PARA para;
    GetTraceEdgeDefaultPara(&para);
    para.te_Version = 2;
    // Called directly because EdgeRun::Trace fills its own parameter record and leaves no way to
    // change the version.
    EXPECT_FALSE(TraceBitmapEdge(&run.result, &run.bitmap, 0, 5, 5, &para));
    EXPECT_EQ(TakeError(), "閉図形トレースのパラメータのバージョンが、違います。");
}

}  // namespace
}  // namespace qmtrace
