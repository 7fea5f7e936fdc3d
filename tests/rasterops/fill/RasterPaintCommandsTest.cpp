/*
 * Checks taking and setting paint data through a compressed raster's commands, and the worker
 * beneath them on a program bitmap. Taking writes the region around a seed to a work file and
 * fills in the parameter record; setting needs that same file and record to draw the region
 * elsewhere. The tests read the image back after each step, and one raster also records the
 * progress and cancel calls that reach it.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/access/ImageReference.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "rasterops/fill/RasterPaintData.h"
#include "support/Errors.h"
#include "support/Picture.h"
#include "support/RasterPictures.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// A disc of radius 50 with a hole of radius 10, and a small rectangle apart from it that a fill of
// the ring must not reach.
Picture Shapes() {
    return Picture(200, 150).FillDisc(90, 70, 50).FillDisc(90, 70, 10, false).FillRect(2, 2, 9, 5);
}

TEST(RasterPaintCommandsTest, TakingLeavesTheRasterAndSettingWritesTheRegion) {
    TempFolder folder;
    const std::string file = folder.File("region.dat");
    const Picture picture = Shapes();
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    RASTER_PAINT_DATA_PARA para;
    GetPaintDataDefaultPara(para);
    para.lpszWorkFileName = file.c_str();
    ASSERT_TRUE(raster.GetPaintData(90, 30, 90, 30, false, &para)) << TakeError();
    EXPECT_EQ(ReadBack(raster), picture);
    // The box is the disc's centre (90, 70) plus and minus 50. It is not shifted, because the seed
    // and the origin are the same point.
    EXPECT_EQ((RECT{para.nResultX1, para.nResultY1, para.nResultX2, para.nResultY2}),
              (RECT{40, 20, 140, 120}));

    CCompressRasterMono blank;
    FillRaster(blank, Picture(200, 150));
    // The region was taken with its origin at (90, 30), so setting it at (95, 30) moves it 5 to
    // the right.
    ASSERT_TRUE(blank.SetPaintData(95, 30, &para, 1, false)) << TakeError();
    Picture expected(200, 150);
    for (const POINT p : picture.Component({90, 30}, Connectivity::Four))
        expected.Set(p.x + 5, p.y);
    EXPECT_EQ(ReadBack(blank), expected);
}

// A raster that records what the command tells its owner, and may ask it to stop.
class WatchedRaster : public CCompressRasterMono {
public:
    bool OnProcessBegin() override {
        ++begins;
        return true;
    }
    void OnProcessEnd(bool) override { ++ends; }
    bool OnProcessProgress(int value) override {
        progress.push_back(value);
        return true;
    }
    bool OnProcessCheckCancel() override { return cancel; }

    int begins = 0;
    int ends = 0;
    std::vector<int> progress;
    bool cancel = false;
};

TEST(RasterPaintCommandsTest, TakingShowsItsProgressAndCanBeCancelled) {
    const int previous = SetProgressInterval(0);  // so that the session begins at once
    TempFolder folder;
    const std::string file = folder.File("region.dat");
    const Picture picture = Shapes();
    RASTER_PAINT_DATA_PARA para;
    GetPaintDataDefaultPara(para);
    para.lpszWorkFileName = file.c_str();
    // Both rounds expect one begin and one end, so a cancelled command must close its session too.
    for (const bool cancel : {false, true}) {
        WatchedRaster raster;
        FillRaster(raster, picture);
        raster.cancel = cancel;
        EXPECT_EQ(raster.GetPaintData(90, 30, 90, 30, false, &para), !cancel);
        EXPECT_EQ(raster.begins, 1);
        EXPECT_EQ(raster.ends, 1);
        EXPECT_FALSE(raster.progress.empty());
        if (cancel) {
            EXPECT_TRUE(IsErrorCancel());
            EXPECT_EQ(TakeError(), "キャンセルされました。");
        } else {
            EXPECT_EQ(raster.progress.back(), 100);
        }
        // The raster keeps its picture even when the taking is cancelled partway.
        EXPECT_EQ(ReadBack(raster), picture);
    }
    SetProgressInterval(previous);
}

TEST(RasterPaintCommandsTest, FillsProgramBitmapsAndPutsTheirRegionBack) {
    TempFolder folder;
    const std::string file = folder.File("region.dat");
    const Picture picture = Shapes();
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(200, 150, 1, 1, 400, 400, true, false, false)) << TakeError();
    const PackedPicture packed = picture.Pack();
    // Copies row by row, since the bitmap's rows need not lie as close together as the packed
    // ones.
    for (int y = 0; y < 150; ++y)
        std::memcpy(bitmap.GetRowAddress(y), packed.Row(y),
                    static_cast<size_t>(packed.bytesPerRow));
    const auto current = [&] {
        return Picture::FromBits(
            bitmap.GetRowAddress(0), 200, 150,
            static_cast<int>(bitmap.GetRowAddress(1) - bitmap.GetRowAddress(0)));
    };
    CImageReference reference;
    reference.SetWholeBitmap(&bitmap, false);
    RASTER_PAINT_DATA_PARA para;
    CRasterPaintData::GetDefaultPara(para);
    para.lpszWorkFileName = file.c_str();
    CRasterPaintData undone;
    // The last argument asks for the region to be put back: with true the bitmap ends as it began.
    ASSERT_TRUE(undone.GetPaintData(reference, 90, 30, 0, 0, false, para, nullptr, true))
        << TakeError();
    EXPECT_EQ(current(), picture);
    CRasterPaintData taken;
    // With false the region stays cleared. The ring is gone, and the rectangle, which was never
    // joined to it, is what remains.
    ASSERT_TRUE(taken.GetPaintData(reference, 90, 30, 0, 0, false, para, nullptr, false));
    EXPECT_EQ(current(), Picture(200, 150).FillRect(2, 2, 9, 5));
}

}  // namespace
}  // namespace qmtrace
