// The erase stage on drawn figures whose lines, cuts and junction boxes are known: a line of a
// cross goes and the other stays, fragments in a junction box go, the cleared pixels are recorded
// once and only where there was ink, and a fill that runs into other lines gives the image back.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ErrorRecord.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/erase/EraseLists.h"
#include "rasterops/fill/RasterPaintData.h"
#include "rasterops/regionscan/RegionOperation.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

constexpr char kTextNeedsMixedMode[] = "線を消す設定の場合には、混在モードでないとできません。";
constexpr char kTextCrossingTooComplex[] = "交点が複雑などにより、線を消すことができませんでした。";

// An engine attached to the host's copy of `picture`, set up as after a kind-1 trace that erases,
// with the traced segments given by the test.
class EraseFixture {
public:
    explicit EraseFixture(const Picture& picture) : m_packed(picture.Pack(1)) {
        InitAutoTraceCalcPara(&para);
        para.at_TraceKind = RE_TRACE_KIND_LINE;
        para.at_EraseLines = 1;
        para.at_MixedImageMode = 1;
        m_bitmap = m_packed.Bitmap();
        m_image.SetBitmapRecord(&m_bitmap, 0, 0, m_bitmap.bmWidth - 1, m_bitmap.bmHeight - 1,
                                false);
        engine = NewRasterEngine();
        engine->AttachImage(m_image);
        engine->m_pKnownLines = NewTraceLineListPair();
        ResetEraseLists();
        ResetError();
    }

    // A segment whose ends are cut by the columns x = cutA and x = cutB over rows top..bottom (a
    // negative column: a free end), cleared from `test`.
    void AddSegment(int cutA, int cutB, int top, int bottom, CPoint test, int length) {
        RASTER_TRACE_LINE line;
        InitTraceLine(line);
        line.erase.used = 1;
        if (cutA >= 0) AddColumn(cutA, top, bottom, line.erase.firstA, line.erase.lastA);
        if (cutB >= 0) AddColumn(cutB, top, bottom, line.erase.firstB, line.erase.lastB);
        line.erase.testPoint = test;
        line.erase.ownFirst = 0;
        line.erase.ownLast = length;
        ASSERT_TRUE(AddTraceLineToPair(*engine->m_pKnownLines, line));
    }

    static void AddColumn(int x, int top, int bottom, int32_t& first, int32_t& last) {
        first = static_cast<int32_t>(g_ErasePixels.size());
        for (int y = top; y <= bottom; ++y) g_ErasePixels.push_back({x, y});
        last = static_cast<int32_t>(g_ErasePixels.size()) - 1;
    }

    bool Erase() { return engine->LoadCalcPara(&para) && engine->EraseTracedLines(); }

    Picture Image() const { return Picture::FromPacked(m_packed); }

    RASTER_AUTO_TRACE_CALC_PARA para;
    std::unique_ptr<CRasterEngine> engine;

private:
    PackedPicture m_packed;
    BITMAP m_bitmap;
    CImageReference m_image;
};

// A horizontal line (rows 18-22) crossed by a vertical one (columns 48-52).
Picture Cross() {
    Picture picture(100, 60);
    picture.FillRect(5, 18, 95, 22);
    picture.FillRect(48, 5, 52, 55);
    return picture;
}

Picture VerticalOfCross() {
    Picture picture(100, 60);
    picture.FillRect(48, 5, 52, 55);
    return picture;
}

// The horizontal line traced through the crossing: its left segment cut at column 47, its right
// segment at column 53, both just beside the vertical line.
void AddHorizontalOfCross(EraseFixture& fixture) {
    fixture.AddSegment(-1, 47, 16, 24, {25, 20}, 42);
    fixture.AddSegment(53, -1, 16, 24, {75, 20}, 42);
}

TEST(EraseStageTest, ErasesOneLineOfACrossAndKeepsTheOther) {
    EraseFixture fixture(Cross());
    AddHorizontalOfCross(fixture);
    ASSERT_TRUE(fixture.Erase()) << CurrentError().GetMessage();
    EXPECT_EQ(fixture.Image(), VerticalOfCross());
    // Every ink pixel of the line is recorded once, and nothing else.
    EXPECT_EQ(static_cast<int>(g_ErasedPixels.size()),
              Cross().CountInk() - VerticalOfCross().CountInk());
}

// A line cut back to the middle of a segment ends in its ink: the erase ends there at a cut
// across the ink, and nothing beyond it goes. Where the ink is too wide to cut across, nothing of
// the segment goes.
TEST(EraseStageTest, ASegmentCutBackInItsInkIsErasedUpToTheCut) {
    CTracePointList path;
    for (int x = 5; x <= 95; ++x) ASSERT_TRUE(path.Add(CPoint{x, 20}));
    for (const bool wide : {false, true}) {
        EraseFixture fixture(wide ? Picture(100, 60).FillRect(5, 0, 95, 59) : Cross());
        fixture.AddSegment(-1, -1, 0, 0, {50, 20}, 90);
        RASTER_TRACE_LINE& line = fixture.engine->m_pKnownLines->first[0];
        line.firstIndex = 0;
        line.lastIndex = 40;
        fixture.para.at_MaxLineWidth = 20;
        ASSERT_TRUE(fixture.engine->LoadCalcPara(&fixture.para));
        ASSERT_TRUE(fixture.engine->EndEraseInLine(line, path, 40)) << TakeError();
        ASSERT_TRUE(fixture.Erase()) << TakeError();
        if (wide) {
            EXPECT_EQ(line.erase.used, 0);
            EXPECT_EQ(fixture.Image(), Picture(100, 60).FillRect(5, 0, 95, 59));
            continue;
        }
        EXPECT_EQ(line.erase.ownLast, 40);
        // The cut at x = 45 goes with the line up to it; the crossing beyond stays.
        const Picture after = fixture.Image();
        for (int y = 0; y < 60; ++y) {
            for (int x = 0; x < 100; ++x) {
                if (x <= 45) {
                    EXPECT_FALSE(after.At(x, y)) << x << ", " << y;
                } else if (x >= 47) {
                    EXPECT_EQ(after.At(x, y), Cross().At(x, y)) << x << ", " << y;
                }
            }
        }
    }
}

TEST(EraseStageTest, NothingIsTouchedWhenErasingIsNotRequested) {
    EraseFixture fixture(Cross());
    AddHorizontalOfCross(fixture);
    fixture.para.at_EraseLines = 0;
    ASSERT_TRUE(fixture.Erase());
    EXPECT_EQ(fixture.Image(), Cross());
    EXPECT_TRUE(g_ErasedPixels.empty());
}

// The kinds 2 and 3 never erase.
TEST(EraseStageTest, ClosedFigureKindsIgnoreTheRequest) {
    EraseFixture fixture(Cross());
    AddHorizontalOfCross(fixture);
    fixture.para.at_TraceKind = RE_TRACE_KIND_CLOSED_FIGURE;
    ASSERT_TRUE(fixture.Erase());
    EXPECT_EQ(fixture.Image(), Cross());
}

// Two cuts at the left end leave a piece of the line between them, inside the junction box: it
// goes, while the vertical line that leaves the box stays.
TEST(EraseStageTest, ClearsTheFragmentLeftInsideAJunctionBox) {
    EraseFixture fixture(Cross());
    RASTER_TRACE_LINE line;
    InitTraceLine(line);
    line.erase.used = 1;
    EraseFixture::AddColumn(44, 16, 24, line.erase.firstB, line.erase.lastB);
    int32_t first = 0;
    EraseFixture::AddColumn(47, 16, 24, first, line.erase.lastB);
    line.erase.testPoint = {25, 20};
    line.erase.ownLast = 40;
    ASSERT_TRUE(AddTraceLineToPair(*fixture.engine->m_pKnownLines, line));
    ASSERT_TRUE(fixture.Erase()) << CurrentError().GetMessage();
    Picture expected = Cross();
    expected.FillRect(5, 18, 47, 22, false);
    EXPECT_EQ(fixture.Image(), expected);
}

// A test point already cleared by the cuts needs no fill, so not the mixed mode either.
TEST(EraseStageTest, ABodyAlreadyGoneNeedsNoFill) {
    Picture picture(40, 20);
    picture.FillRect(10, 8, 12, 12);
    EraseFixture fixture(picture);
    fixture.para.at_MixedImageMode = 0;
    fixture.AddSegment(10, 12, 8, 12, {10, 10}, 2);
    ASSERT_TRUE(fixture.Erase()) << CurrentError().GetMessage();
    // The middle column touches the outline of both junction boxes, so it stays.
    Picture expected = picture;
    expected.FillRect(10, 8, 10, 12, false).FillRect(12, 8, 12, 12, false);
    EXPECT_EQ(fixture.Image(), expected);
}

TEST(EraseStageTest, ABodyToFillNeedsTheMixedMode) {
    EraseFixture fixture(Cross());
    AddHorizontalOfCross(fixture);
    fixture.para.at_MixedImageMode = 0;
    EXPECT_FALSE(fixture.Erase());
    EXPECT_EQ(TakeError(), std::string(kTextNeedsMixedMode));
}

// Without the cuts the fill from the horizontal line runs on into the vertical one and far beyond
// the limit of its length: the stage fails and the host's pixels stay as they were.
TEST(EraseStageTest, AFillThatHitsItsLimitGivesItsPixelsBack) {
    Picture picture(400, 400);
    for (int y = 10; y < 390; y += 8) picture.FillRect(10, y, 390, y + 3);
    picture.FillRect(10, 10, 13, 390);
    for (const bool repaint : {false, true}) {
        EraseFixture fixture(picture);
        fixture.para.at_RepaintErasedPixels = repaint ? 1 : 0;
        fixture.AddSegment(-1, -1, 0, 0, {200, 11}, 0);
        EXPECT_FALSE(fixture.Erase());
        EXPECT_EQ(TakeError(), std::string(kTextCrossingTooComplex));
        EXPECT_EQ(fixture.Image(), picture);
        EXPECT_TRUE(g_ErasedPixels.empty());
    }
}

// With the repaint and a result file, the image comes back whole and the file replays the erase.
TEST(EraseStageTest, RepaintsAndWritesTheErasedPixels) {
    TempFolder folder;
    const std::string name = folder.File("erased.dat");
    EraseFixture fixture(Cross());
    AddHorizontalOfCross(fixture);
    fixture.para.at_RepaintErasedPixels = 1;
    fixture.para.at_EraseRasterResultFileName = name.c_str();
    ASSERT_TRUE(fixture.Erase()) << CurrentError().GetMessage();
    EXPECT_EQ(fixture.Image(), Cross());

    // Replaying the file clears the line again; replaying it as ink restores the cross.
    PackedPicture host = Cross().Pack();
    BITMAP bitmap = host.Bitmap();
    ASSERT_TRUE(SetPaintDataToBitmapWorker(&bitmap, name.c_str(), 0, 0, 0));
    EXPECT_EQ(Picture::FromPacked(host), VerticalOfCross());
    ASSERT_TRUE(SetPaintDataToBitmapWorker(&bitmap, name.c_str(), 0, 0, 1));
    EXPECT_EQ(Picture::FromPacked(host), Cross());
}

// Whichever allocation fails, the stage reports it and never records more than it cleared; once
// the host's image is given back with the repaint, the image is whole.
TEST(EraseStageTest, AFailedAllocationFailsCleanly) {
    TempFolder folder;
    const std::string name = folder.File("erased.dat");
    int64_t number = 0;
    for (;; ++number) {
        EraseFixture fixture(Cross());
        AddHorizontalOfCross(fixture);
        fixture.para.at_RepaintErasedPixels = 1;
        fixture.para.at_EraseRasterResultFileName = name.c_str();
        bool erased = false;
        bool happened = false;
        {
            const FailingAllocation failure(number);
            erased = fixture.Erase();
            happened = failure.Happened();
        }
        if (!happened) break;
        EXPECT_EQ(erased, !IsErrorPending()) << "allocation " << number;
        ResetError();
        EXPECT_EQ(fixture.Image(), Cross()) << "allocation " << number;
    }
    EXPECT_GT(number, 0);
}

// The file holds the recorded pixels in recording order, shifted to the caller's origin.
TEST(EraseStageTest, WritesThePixelsInRecordingOrder) {
    TempFolder folder;
    const std::string name = folder.File("order.dat");
    ResetEraseLists();
    g_ErasedPixels = {{3, 4}, {1, 2}, {7, 0}};
    ASSERT_TRUE(WriteErasedPixels(name.c_str(), 11, -5));
    std::FILE* file = std::fopen(name.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::vector<int32_t> words(12);
    EXPECT_EQ(std::fread(words.data(), 4, words.size(), file), 11u);
    std::fclose(file);
    words.resize(11);
    const std::vector<int32_t> expected = {1, 11, -5, 3, 4, 1, 2, 7, 0, 2147483645, 2147483645};
    EXPECT_EQ(words, expected);
    ResetEraseLists();
}

// A polygon over the image's edge: the piece of ink inside that does not touch the outline goes;
// the line that crosses the outline and the ink outside stay.
TEST(EraseStageTest, RegionPolygonClearsOnlyWhatDoesNotTouchItsOutline) {
    Picture picture(30, 30);
    picture.FillRect(3, 3, 5, 5);      // inside, apart
    picture.FillRect(0, 12, 29, 13);   // crosses the outline
    picture.FillRect(20, 20, 22, 22);  // outside
    EraseFixture fixture(picture);
    ASSERT_TRUE(fixture.engine->LoadCalcPara(&fixture.para));
    ASSERT_TRUE(fixture.engine->EnsureWorkMemory(fixture.para.at_WorkMemorySize));
    CRegionPolygon polygon;
    for (const CPoint p :
         {CPoint{-4, -4}, CPoint{15, -4}, CPoint{15, 16}, CPoint{-4, 16}, CPoint{-4, -4}})
        ASSERT_TRUE(polygon.AddPoint(p.x, p.y));
    ASSERT_TRUE(fixture.engine->EraseRegionPolygon(polygon)) << CurrentError().GetMessage();
    Picture expected = picture;
    expected.FillRect(3, 3, 5, 5, false);
    EXPECT_EQ(fixture.Image(), expected);
    EXPECT_EQ(g_ErasedPixels.size(), 9u);
}

}  // namespace
}  // namespace qmtrace
