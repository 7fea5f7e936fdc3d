// The per-line erase at line ends on drawn junctions: the side edges of a line followed into a
// T junction, the outline across it, and the erase of the line that results.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "rasterengine/RasterEngine.h"
#include "rasterengine/erase/EndErase.h"
#include "rasterengine/erase/EraseLists.h"
#include "support/Errors.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

class EndEraseTest : public testing::Test {
protected:
    void Attach(const Picture& picture) {
        m_packed = picture.Pack(1);
        m_bitmap = m_packed.Bitmap();
        m_image.SetBitmapRecord(&m_bitmap, 0, 0, m_bitmap.bmWidth - 1, m_bitmap.bmHeight - 1,
                                false);
        InitAutoTraceCalcPara(&m_para);
        m_para.at_TraceKind = RE_TRACE_KIND_LINE;
        m_para.at_EraseLines = 1;
        m_para.at_MixedImageMode = 1;
        engine = NewRasterEngine();
        ASSERT_TRUE(engine->LoadCalcPara(&m_para));
        engine->AttachImage(m_image);
        engine->m_pKnownLines = NewTraceLineListPair();
        ResetEraseLists();
        ResetError();
    }
    void TearDown() override { ResetEraseLists(); }

    Picture Image() const { return Picture::FromPacked(m_packed); }

    // Prepares the erase of the upper end of a stem traced up column 50 from row 88 to `top`.
    bool PrepareStemEnd(TraceEndEraseInfo& end, int top, bool simpleClose = false) {
        CPointList path;
        for (int y = 88; y >= top; --y) EXPECT_TRUE(path.Add({50, y}));
        return engine->PrepareEndEraseAt(end, path, path.GetSize(), path.GetSize() - 1, false,
                                         nullptr, simpleClose);
    }

    RASTER_AUTO_TRACE_CALC_PARA m_para;
    std::unique_ptr<CRasterEngine> engine;

private:
    PackedPicture m_packed;
    BITMAP m_bitmap;
    CImageReference m_image;
};

// A stem (columns 48-52) that runs up into a bar (rows 36-44).
Picture TJunction() {
    Picture picture(100, 100);
    picture.FillRect(10, 36, 90, 44);
    picture.FillRect(48, 45, 52, 90);
    return picture;
}

TEST_F(EndEraseTest, CutsAStemOffAtTheEdgeOfTheBarItMeets) {
    Attach(TJunction());
    TraceEndEraseInfo end;
    ASSERT_TRUE(PrepareStemEnd(end, 47)) << TakeError();
    ASSERT_EQ(end.valid, 1);
    EXPECT_EQ(end.freeEnd, 0);
    ASSERT_GE(end.firstPixel, 0);
    // The two side edges turn onto the bar's lower edge, which is one straight edge: the outline
    // is the single segment along it, and the stem's path runs on into it.
    ASSERT_EQ(g_JunctionSegments.size(), 1u);
    EXPECT_EQ(g_JunctionSegments[0].a.y, 44);
    EXPECT_EQ(g_JunctionSegments[0].b.y, 44);
    for (int i = end.firstPixel; i <= end.lastPixel; ++i) {
        EXPECT_EQ(g_ErasePixels[i].y, 44) << i;
        EXPECT_GE(g_ErasePixels[i].x, 40) << i;
        EXPECT_LE(g_ErasePixels[i].x, 60) << i;
    }
    EXPECT_EQ(end.endAtPath, 1);
    EXPECT_EQ(end.sideA, (CPoint{52, 47}));
    EXPECT_EQ(end.sideB, (CPoint{48, 47}));
}

TEST_F(EndEraseTest, ASimpleCloseIsOneSegmentBetweenTheSidePoints) {
    Attach(TJunction());
    TraceEndEraseInfo end;
    ASSERT_TRUE(PrepareStemEnd(end, 47, true)) << TakeError();
    ASSERT_EQ(end.valid, 1);
    ASSERT_EQ(g_JunctionSegments.size(), 1u);
    EXPECT_EQ(g_JunctionSegments[0].a, end.sideA);
    EXPECT_EQ(g_JunctionSegments[0].b, end.sideB);
}

// The whole road: both ends prepared, the range and the stage; the stem goes, the bar stays
// but for the cut.
TEST_F(EndEraseTest, ErasesTheStemAndKeepsTheBar) {
    Attach(TJunction());
    CTracePointList path;
    for (int y = 88; y >= 47; --y) ASSERT_TRUE(path.Add({50, y}));
    path.width = 5.0;
    TraceEndEraseInfo top;
    ASSERT_TRUE(engine->PrepareEndEraseAt(top, path, path.GetSize(), path.GetSize() - 1, false,
                                          nullptr, false))
        << TakeError();
    TraceEndEraseInfo bottom;
    bottom.valid = 1;
    bottom.freeEnd = 1;
    RASTER_TRACE_LINE line;
    InitTraceLine(line);
    ASSERT_TRUE(engine->FillEraseRange(line.erase, bottom, 0, top, path.GetSize() - 1, path));
    ASSERT_EQ(line.erase.used, 1);
    ASSERT_TRUE(AddTraceLineToPair(*engine->m_pKnownLines, line));
    ASSERT_TRUE(engine->EraseTracedLines()) << TakeError();
    Picture bar(100, 100);
    bar.FillRect(10, 36, 90, 44);
    // The bar loses no more than the cut along its lower edge.
    const Picture image = Image();
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            if (image.At(x, y) == bar.At(x, y)) continue;
            EXPECT_TRUE(y == 44 && x >= 40 && x <= 60) << x << ", " << y << "\n" << image;
        }
    }
}

// A corner: the stem's left edge runs straight on up the bar's end, so only its right side is cut;
// the outline follows the bar's lower edge across the stem.
TEST_F(EndEraseTest, ClosesACornerAlongTheEdgeOfTheBar) {
    Picture corner(100, 100);
    corner.FillRect(48, 36, 90, 44).FillRect(48, 45, 52, 90);
    Attach(corner);
    TraceEndEraseInfo end;
    ASSERT_TRUE(PrepareStemEnd(end, 47)) << TakeError();
    ASSERT_EQ(end.valid, 1);
    EXPECT_EQ(end.endAtPath, 1);
    ASSERT_EQ(g_JunctionSegments.size(), 1u);
    for (int i = end.firstPixel; i <= end.lastPixel; ++i) {
        EXPECT_GE(g_ErasePixels[i].y, 43) << i;
        EXPECT_LE(g_ErasePixels[i].y, 45) << i;
        EXPECT_GE(g_ErasePixels[i].x, 46) << i;
        EXPECT_LE(g_ErasePixels[i].x, 60) << i;
    }
}

// A segment across a diagonal band whose ends are edge pixels with the background only diagonally
// beyond them: the ink beside each end touches diagonally round it unless the cut is carried on
// to the background.
TEST_F(EndEraseTest, ASegmentAcrossADiagonalLineCutsItInTwo) {
    Picture band(40, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = y; x <= y + 8 && x < 40; ++x) band.Set(x, y);
    Attach(band);
    ASSERT_TRUE(engine->AddJunctionSegment({21, 20}, {24, 17})) << TakeError();
    ASSERT_TRUE(engine->ClearPixelRange(0, static_cast<int>(g_ErasePixels.size()) - 1));
    EXPECT_EQ(Image().Components(Connectivity::Eight).size(), 2u) << Image();
    // Only edge pixels next to the ends are added, never the ink inside.
    EXPECT_LE(g_ErasePixels.size(), 9u);
}

// A staircase edge of ten diagonal steps: each gains the background pixel of its square.
TEST_F(EndEraseTest, DiagonalStepsGainTheirCornerPixels) {
    Picture stairs(20, 20);
    for (int i = 0; i <= 10; ++i) stairs.Set(i + 2, i + 2);
    Attach(stairs);
    CPointList edge;
    for (int i = 0; i <= 10; ++i) ASSERT_TRUE(edge.Add({i + 2, i + 2}));
    ASSERT_TRUE(AddDiagonalCornerPixels(*engine, edge, 0, 10)) << TakeError();
    ASSERT_EQ(edge.GetSize(), 21);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(edge[11 + i], (CPoint{i + 2, i + 3})) << i;
}

// A stem that runs into the round edge of a disc: both side edges turn onto arcs, which cross
// behind both cut corners; the outline runs along the disc's edge through their crossing.
TEST_F(EndEraseTest, ClosesAlongTheRoundEdgeItRunsInto) {
    Picture disc(100, 100);
    disc.FillDisc(50, -5, 45).FillRect(48, 38, 52, 95);
    Attach(disc);
    TraceEndEraseInfo end;
    ASSERT_TRUE(PrepareStemEnd(end, 42)) << TakeError();
    ASSERT_EQ(end.valid, 1);
    EXPECT_EQ(end.endAtPath, 1);
    ASSERT_EQ(g_JunctionSegments.size(), 2u);
    EXPECT_EQ(g_JunctionSegments[0].a, g_JunctionSegments[1].a);
    for (int i = end.firstPixel; i <= end.lastPixel; ++i) {
        const double r = std::hypot(g_ErasePixels[i].x - 50.0, g_ErasePixels[i].y + 5.0);
        EXPECT_NEAR(r, 44.5, 1.5) << g_ErasePixels[i].x << ", " << g_ErasePixels[i].y;
    }
}

// Outlines built from given sides. The line comes up column 50 to row 45; the sides' cut points
// lie on the circle round (50, -5) of radius 45.
class OutlineTest : public EndEraseTest {
protected:
    void SetUp() override {
        Picture disc(100, 100);
        disc.FillDisc(50, -5, 45).FillRect(48, 38, 52, 95);
        Attach(disc);
        for (int y = 88; y >= 45; --y) ASSERT_TRUE(m_path.Add({50, y}));
        m_context.path = &m_path;
        m_context.requestedCount = m_path.GetSize();
        InitTraceDirection(m_context.element);
        m_context.element.elementKind = kElementLine;
        ASSERT_TRUE(m_context.element.fit.line.SetFromTwoPoints(CDPoint(50, 88), CDPoint(50, 45)));
        m_context.element.fit.lineStart = CDPoint(50, 88);
        m_context.element.fit.lineEnd = CDPoint(50, 45);
        m_context.skip = 3;
        for (EndEraseSide& side : m_context.sides) InitEndEraseSide(side);
        m_context.sides[0].sidePoint = {52, 45};
        m_context.sides[1].sidePoint = {48, 45};
    }

    // Side `k` cut at `cut`, its edge fitted as an arc of the circle from `far` to the cut.
    void CutOnCircle(int k, CPoint cut, const CDPoint& far, double radius) {
        EndEraseSide& side = m_context.sides[k];
        side.cut = 1;
        side.cutPoint = cut;
        side.element.elementKind = kElementArc;
        const CDPoint at(cut.x, cut.y);
        const int sense = far.x < at.x ? kArcDecreasing : kArcIncreasing;
        ASSERT_TRUE(
            side.element.fit.arc.SetCenterAndEnds(CDPoint(50, 40 - radius), far, at, sense));
        side.element.fit.arcStart = far;
        side.element.fit.arcEnd = at;
    }

    CPointList m_path;
    EndEraseContext m_context;
};

// Both edges follow one circle, so their figures do not cross: an arc that touches side A's edge
// at its cut point joins the two cut points along the circle.
TEST_F(OutlineTest, JoinsCutsOnOneCircleByATangentArc) {
    CutOnCircle(0, {55, 40}, CDPoint(80, 30), 45);
    CutOnCircle(1, {45, 40}, CDPoint(20, 30), 45);
    ASSERT_TRUE(engine->BuildJunctionOutline(m_context)) << TakeError();
    ASSERT_EQ(g_JunctionSegments.size(), 2u);
    EXPECT_EQ(g_JunctionSegments[0].a, (CPoint{55, 40}));
    EXPECT_EQ(g_JunctionSegments[1].b, (CPoint{45, 40}));
    EXPECT_EQ(g_JunctionSegments[0].b, (CPoint{50, 40}));
}

// Side A's edge turns round a small circle, too far to be followed across the line's end; side
// B's edge runs on up column 47. The pixel of B's edge on A's circle is joined by an arc.
TEST_F(OutlineTest, JoinsATightArcToTheOtherEdgeWhereItMeetsItsCircle) {
    EndEraseSide& k = m_context.sides[0];
    k.cut = 1;
    k.cutPoint = {53, 40};
    k.element.elementKind = kElementArc;
    ASSERT_TRUE(k.element.fit.arc.SetCenterAndEnds(CDPoint(40, 40), CDPoint(40, 27),
                                                   CDPoint(53, 40), kArcIncreasing));
    k.element.fit.arcStart = CDPoint(40, 27);
    k.element.fit.arcEnd = CDPoint(53, 40);
    EndEraseSide& o = m_context.sides[1];
    for (int y = 45; y >= 20; --y) ASSERT_TRUE(o.edge.Add({47, y}));
    o.part1Last = o.part1LastWithCorners = o.edge.GetSize() - 1;
    ASSERT_TRUE(engine->BuildJunctionOutline(m_context)) << TakeError();
    ASSERT_EQ(g_JunctionSegments.size(), 2u);
    EXPECT_EQ(g_JunctionSegments[0].a, (CPoint{53, 40}));
    EXPECT_EQ(g_JunctionSegments[1].b, (CPoint{47, 29}));
    const CPoint middle = g_JunctionSegments[0].b;
    EXPECT_NEAR(std::hypot(middle.x - 40.0, middle.y - 40.0), 13.0, 1.5);
}

// The two edges the line runs into are straight and meet in a point behind both cut corners: the
// outline runs from each cut point to that point.
TEST_F(OutlineTest, EdgesMeetingBehindBothCornersCloseThroughTheirCrossing) {
    const auto cutOnLine = [&](int k, CPoint cut, const CDPoint& far) {
        EndEraseSide& side = m_context.sides[k];
        side.cut = 1;
        side.cutPoint = cut;
        side.element.elementKind = kElementLine;
        const CDPoint at(cut.x, cut.y);
        ASSERT_TRUE(side.element.fit.line.SetFromTwoPoints(far, at));
        side.element.fit.lineStart = far;
        side.element.fit.lineEnd = at;
    };
    cutOnLine(0, {55, 40}, CDPoint(60, 50));
    cutOnLine(1, {45, 40}, CDPoint(40, 50));
    ASSERT_TRUE(engine->BuildJunctionOutline(m_context)) << TakeError();
    ASSERT_EQ(g_JunctionSegments.size(), 2u);
    EXPECT_EQ(g_JunctionSegments[0].a, (CPoint{50, 30}));
    EXPECT_EQ(g_JunctionSegments[0].b, (CPoint{55, 40}));
    EXPECT_EQ(g_JunctionSegments[1].a, (CPoint{50, 30}));
    EXPECT_EQ(g_JunctionSegments[1].b, (CPoint{45, 40}));
}

}  // namespace
}  // namespace qmtrace
