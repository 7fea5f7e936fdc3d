// The per-line erase at line ends on drawn junctions: the side edges of a line followed into a
// T junction, the outline across it, and the erase of the line that results.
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

CPointList StemPath(int top) {
    CPointList path;
    for (int y = 88; y >= top; --y) EXPECT_TRUE(path.Add({50, y}));
    return path;
}

TEST_F(EndEraseTest, CutsAStemOffAtTheEdgeOfTheBarItMeets) {
    Attach(TJunction());
    const CPointList path = StemPath(47);
    TraceEndEraseInfo end;
    ASSERT_TRUE(engine->PrepareEndEraseAt(end, path, path.GetSize(), path.GetSize() - 1, false,
                                          nullptr, false))
        << TakeError();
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
    const CPointList path = StemPath(47);
    TraceEndEraseInfo end;
    ASSERT_TRUE(engine->PrepareEndEraseAt(end, path, path.GetSize(), path.GetSize() - 1, false,
                                          nullptr, true))
        << TakeError();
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
    const CPointList path = StemPath(47);
    TraceEndEraseInfo end;
    ASSERT_TRUE(engine->PrepareEndEraseAt(end, path, path.GetSize(), path.GetSize() - 1, false,
                                          nullptr, false))
        << TakeError();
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

}  // namespace
}  // namespace qmtrace
