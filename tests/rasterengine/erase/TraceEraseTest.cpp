// Erasing as a kind-1 trace does it: the ends prepared while the line is followed, the ranges and
// polygons recorded per segment, the stage after the trace, and the paint data of what went.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/ErrorRecord.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/erase/EraseLists.h"
#include "rasterops/fill/RasterPaintData.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

class TraceEraseTest : public testing::Test {
protected:
    void SetUp() override {
        InitAutoTraceCalcPara(&para);
        para.at_TraceKind = RE_TRACE_KIND_LINE;
        para.at_EraseLines = 1;
        para.at_MixedImageMode = 1;
        para.at_EraseRasterResultFileName = m_file.c_str();
        ResetError();
    }
    void TearDown() override {
        if (result) CRasterEngine::FreeResult(&result);
        ResetEraseLists();
    }

    // Traces from (x, y) on the host's copy of `picture` (stored with its bits inverted when
    // `invert` is set); the copy keeps what the trace left.
    bool Trace(const Picture& picture, int x, int y, bool invert = false) {
        Load(picture, invert);
        return TraceLoaded(x, y, invert);
    }
    void Load(const Picture& picture, bool invert = false) {
        m_packed = (invert ? picture.Inverted() : picture).Pack(1);
        m_bitmap = m_packed.Bitmap();
    }
    bool TraceLoaded(int x, int y, bool invert = false) {
        return AutoBitmapTrace(&result, &m_bitmap, invert ? 1 : 0, x, y, {}, {}, &para);
    }
    Picture Image() const { return Picture::FromPacked(m_packed); }
    // The host's copy with the paint data painted back as ink.
    Picture Replayed() {
        EXPECT_TRUE(SetPaintDataToBitmapWorker(&m_bitmap, m_file.c_str(), 0, 0, 1)) << TakeError();
        return Image();
    }

    RASTER_AUTO_TRACE_CALC_PARA para;
    RASTER_AUTO_TRACE_RESULT* result = nullptr;

private:
    TempFolder m_folder;
    std::string m_file = m_folder.File("erased.pnt");
    PackedPicture m_packed;
    BITMAP m_bitmap;
};

// Pixels that are ink now but were not: erasing must never add any.
int CountAdded(const Picture& before, const Picture& after) {
    int added = 0;
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x) added += after.At(x, y) && !before.At(x, y);
    return added;
}

// A horizontal line (rows 38-42) crossed by a vertical one (columns 78-82), and a slanted line
// crossing both.
Picture Crossings() {
    Picture picture(160, 100);
    picture.FillRect(10, 38, 150, 42);
    picture.FillRect(78, 8, 82, 92);
    picture.DrawLine(20, 90, 140, 10, 5);
    return picture;
}

TEST_F(TraceEraseTest, ErasesTheClickedLineThroughItsCrossingsAndKeepsTheOthers) {
    const Picture before = Crossings();
    ASSERT_TRUE(Trace(before, 30, 40)) << TakeError();
    const Picture after = Image();
    EXPECT_EQ(CountAdded(before, after), 0);
    // The horizontal line is gone away from the junctions ...
    for (int x = 12; x <= 148; ++x) {
        if (std::abs(x - 80) < 12 || std::abs(x - 95) < 12) continue;
        for (int y = 38; y <= 42; ++y)
            EXPECT_FALSE(after.At(x, y)) << x << ", " << y << "\n" << after;
    }
    // ... and the lines it crosses are whole away from them.
    for (int y = 10; y <= 90; ++y) {
        if (std::abs(y - 40) < 10 || std::abs(y - 50) < 10) continue;
        const int x = static_cast<int>(20 + (90.0 - y) * 1.5);
        EXPECT_TRUE(after.At(80, y)) << y << "\n" << after;
        EXPECT_TRUE(after.At(x, y)) << x << ", " << y << "\n" << after;
    }
    EXPECT_EQ(Replayed(), before);
}

// A circle crossed by a line: the trace runs round the circle through both crossings, joining
// its arcs across them, and the line that crosses stays.
TEST_F(TraceEraseTest, ErasesACircleThroughItsCrossingsAndKeepsTheLineAcrossIt) {
    Picture picture(140, 130);
    picture.DrawCircle(70, 65, 45, 5);
    picture.FillRect(2, 63, 137, 67);
    ASSERT_TRUE(Trace(picture, 70, 110)) << TakeError();
    const Picture after = Image();
    EXPECT_EQ(CountAdded(picture, after), 0);
    for (int x = 2; x <= 137; ++x) {
        if (std::abs(x - 25) < 10 || std::abs(x - 115) < 10) continue;
        for (int y = 63; y <= 67; ++y)
            EXPECT_TRUE(after.At(x, y)) << x << ", " << y << "\n" << after;
    }
    EXPECT_FALSE(after.At(70, 110)) << after;
    EXPECT_FALSE(after.At(70, 20)) << after;
    EXPECT_EQ(Replayed(), picture);
}

TEST_F(TraceEraseTest, AnInvertedImageLosesItsLineToo) {
    Picture line(120, 40);
    line.FillRect(10, 18, 110, 22);
    ASSERT_TRUE(Trace(line, 60, 20, true)) << TakeError();
    EXPECT_EQ(Image().Inverted().CountInk(), 0) << Image();
}

TEST_F(TraceEraseTest, ARingGoesWhole) {
    Picture ring(100, 100);
    ring.DrawCircle(50, 50, 30, 4);
    ASSERT_TRUE(Trace(ring, 80, 50)) << TakeError();
    EXPECT_EQ(Image().CountInk(), 0) << Image();
    EXPECT_EQ(Replayed(), ring);
}

// On noise the trace may fail or erase anything, but it takes only ink, and what it took is in the
// paint data.
TEST_F(TraceEraseTest, OnNoiseOnlyInkGoesAndThePaintDataHasItAll) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const Picture noise = Picture::Random(90, 90, 0.45, seed);
        for (const CPoint click : {CPoint{20, 20}, CPoint{45, 45}, CPoint{70, 30}}) {
            if (Trace(noise, click.x, click.y)) {
                EXPECT_EQ(CountAdded(noise, Image()), 0) << seed;
                EXPECT_EQ(Replayed(), noise) << seed;
                CRasterEngine::FreeResult(&result);
            } else {
                ResetError();
                EXPECT_EQ(CountAdded(noise, Image()), 0) << seed;
            }
        }
    }
}

// The widths are measured on the line as it was; the line is then cleared again, or left painted
// back when the host asks for that.
TEST_F(TraceEraseTest, MeasuringTheErasedWidthsLeavesTheLineAsTheEraseLeftIt) {
    Picture line(120, 40);
    line.FillRect(10, 18, 110, 22);
    para.at_MeasureErasedWidths = 1;
    ASSERT_TRUE(Trace(line, 60, 20)) << TakeError();
    ASSERT_GE(result->tr_LineCount, 1);
    EXPECT_NEAR(result->tr_Lines[0].tl_Width, 5.0, 1.0);
    EXPECT_EQ(Image().CountInk(), 0) << Image();
    CRasterEngine::FreeResult(&result);

    para.at_RepaintErasedPixels = 1;
    ASSERT_TRUE(Trace(line, 60, 20)) << TakeError();
    EXPECT_NEAR(result->tr_Lines[0].tl_Width, 5.0, 1.0);
    EXPECT_EQ(Image(), line);
}

// Without its paint data the host could not undo the erase, so a file that cannot be written
// fails the trace with the image left as it was.
TEST_F(TraceEraseTest, AnUnwritablePaintDataFileLeavesTheImageWhole) {
    const Picture before = Crossings();
    const TempFolder folder;
    const std::string unwritable = folder.File("missing/erased.pnt");
    para.at_EraseRasterResultFileName = unwritable.c_str();
    EXPECT_FALSE(Trace(before, 30, 40));
    EXPECT_TRUE(IsErrorPending());
    EXPECT_EQ(result, nullptr);
    EXPECT_EQ(Image(), before);
}

// The points of every result line, in order.
std::vector<CPoint> ResultPoints(const RASTER_AUTO_TRACE_RESULT* traced) {
    std::vector<CPoint> points;
    for (int i = 0; traced && i < traced->tr_LineCount; ++i) {
        const RASTER_AUTO_TRACE_LINE& line = traced->tr_Lines[i];
        points.insert(points.end(), line.tl_Points, line.tl_Points + line.tl_PointCount);
    }
    return points;
}

// Whatever fails in the erase or after it, while the result is stored or when the host's End
// callback refuses, the host gets no result and its image back as it was, with or without paint
// data. A trace that succeeds all the same has lost nothing to a failed allocation: its lines and
// what it erased are those of a run without one.
TEST_F(TraceEraseTest, AFailureLeavesTheImageWholeOrChangesNothing) {
    // A speck a row below the horizontal line, which only the clearing of its polygon takes.
    Picture before = Crossings();
    before.FillRect(50, 44, 51, 45);
    ASSERT_TRUE(Trace(before, 30, 40)) << TakeError();
    const std::vector<CPoint> lines = ResultPoints(result);
    const Picture erased = Image();
    CRasterEngine::FreeResult(&result);
    Load(before);
    int64_t number = -1;
    int64_t failed = 0;
    const auto check = [&](bool ok) {
        const bool outOfMemory = CurrentError().IsOutOfMemory();
        const std::string error = TakeError();
        const Picture after = Image();
        const std::vector<CPoint> points = ResultPoints(result);
        if (result) CRasterEngine::FreeResult(&result);
        Load(before);
        ++number;
        if (HasFailure()) return;  // the first wrong run tells enough
        if (ok) {
            EXPECT_EQ(error, "") << "allocation " << number;
            EXPECT_EQ(points, lines) << "allocation " << number;
            EXPECT_EQ(after, erased) << "allocation " << number;
        } else {
            ++failed;
            EXPECT_TRUE(outOfMemory) << "allocation " << number << ": " << error;
            EXPECT_EQ(after, before) << "allocation " << number;
        }
    };
    ForEachFailingAllocation([&] { return TraceLoaded(30, 40); }, check);
    EXPECT_GT(failed, 100);
    if (result) CRasterEngine::FreeResult(&result);

    para.at_Callback.cb_Delay = 0;
    para.at_Callback.cb_Period = 1;
    para.at_Callback.cb_Begin = [](void*) { return 1; };
    para.at_Callback.cb_End = [](void*) { return 0; };
    for (const bool paintData : {true, false}) {
        if (!paintData) para.at_EraseRasterResultFileName = nullptr;
        EXPECT_FALSE(Trace(before, 30, 40));
        EXPECT_EQ(TakeError(), "CALLBACK 関数が、処理の中止を返しました。");
        EXPECT_EQ(result, nullptr);
        EXPECT_EQ(Image(), before) << (paintData ? "with" : "without") << " paint data";
    }
}

TEST_F(TraceEraseTest, MeasuringTheErasedWidthsNeedsTheWorkFile) {
    Picture line(120, 40);
    line.FillRect(10, 18, 110, 22);
    para.at_MeasureErasedWidths = 1;
    para.at_EraseRasterResultFileName = nullptr;
    EXPECT_FALSE(Trace(line, 60, 20));
    EXPECT_EQ(TakeError(),
              "ポイントストップで、ラスターを削除する場合には、ワークファイル名"
              "（at_EraseRasterResultFileName）の指定が必要です。");
}

// With small dots to remove, the line ends are examined on the peeled work bitmap, which the
// engine then reads: a speck is not there.
TEST_F(TraceEraseTest, TheEndsAreExaminedOnThePeeledBitmap) {
    Picture tee(100, 100);
    tee.FillRect(10, 36, 90, 44).FillRect(48, 45, 52, 90).Set(70, 70);
    para.at_SmallDotSize = 2;
    auto engine = NewRasterEngine();
    PackedPicture packed = tee.Pack(1);
    BITMAP bitmap = packed.Bitmap();
    CImageReference image;
    image.SetBitmapRecord(&bitmap, 0, 0, 99, 99, false);
    ASSERT_TRUE(engine->LoadCalcPara(&para));
    engine->AttachImage(image);
    EXPECT_TRUE(engine->IsPeelRequested());
    EXPECT_EQ(engine->GetPeelBitmapIndex(), 0);
    CPointList path;
    for (int y = 88; y >= 47; --y) ASSERT_TRUE(path.Add({50, y}));
    TraceEndEraseInfo end;
    ASSERT_TRUE(engine->PrepareEndEraseAt(end, path, path.GetSize(), path.GetSize() - 1, false,
                                          nullptr, false))
        << TakeError();
    EXPECT_EQ(end.valid, 1);
    EXPECT_EQ(engine->GetSelectedWorkBitmap(), 0);
    EXPECT_FALSE(engine->TestPixel(70, 70));
    EXPECT_TRUE(engine->TestPixel(50, 60));
    EXPECT_EQ(engine->GetWorkBitmapSlot(0).width, 120);

    para.at_SmallDotSize = 0;
    ASSERT_TRUE(engine->LoadCalcPara(&para));
    EXPECT_EQ(engine->GetPeelBitmapIndex(), -1);
    EXPECT_TRUE(engine->PrepareEraseWorkBitmap());
}

}  // namespace
}  // namespace qmtrace
