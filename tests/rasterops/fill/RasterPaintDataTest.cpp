/*
 * Checks the worker that floods a region of a monochrome bitmap, stores it in a work file and can
 * later draw it from that file. The parameter record links the two halves: it carries the file
 * name and options into the taking, and the results and origin from there into the setting. The
 * tests compare the bitmap with a picture model and look at the file's size and bytes where the
 * layout matters. They also cover undo, limits, broken files, pixels outside the image and failing
 * allocations.
 */
#include <climits>
#include <vector>

#include <gmock/gmock.h>

#include "BasicBitmap/access/ImageReference.h"
#include "foundation/ByteOrder.h"
#include "foundation/task/Progress.h"
#include "rasterops/fill/RasterPaintData.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// A picture held as a host's bitmap, with the reference that workers are given.
struct HostImage {
    explicit HostImage(const Picture& picture, bool invert = false)
        : packed(picture.Pack(1)), bitmap(packed.Bitmap()) {
        reference.SetBitmapRecord(&bitmap, 0, 0, packed.width - 1, packed.height - 1, invert);
    }
    Picture Current() const { return Picture::FromPacked(packed); }

    PackedPicture packed;
    BITMAP bitmap;
    CImageReference reference;
};

class PaintDataTest : public testing::Test {
protected:
    // The defaults must be set before the rest, as a record that is merely zeroed is refused. The
    // file name is borrowed from the fixture, so the record must not outlive it.
    RASTER_PAINT_DATA_PARA Para() {
        RASTER_PAINT_DATA_PARA para;
        CRasterPaintData::GetDefaultPara(para);
        para.lpszWorkFileName = fileName.c_str();
        return para;
    }

    // The folder has to stay ahead of the file name, whose initial value is made from it.
    TempFolder folder;
    std::string fileName = folder.File("paint.dat");
};

// A blot with a hole and a tail, and a separate speck.
Picture Blot() {
    // The ring between radius 8 and 40 holds the seed (70, 30), the hole's centre is (70, 60), and
    // the speck at (5, 5) belongs to neither region.
    Picture picture(160, 120);
    picture.FillDisc(70, 60, 40).FillDisc(70, 60, 8, false).DrawLine(100, 60, 150, 100, 2);
    picture.Set(5, 5);
    return picture;
}

TEST_F(PaintDataTest, TakesARegionOutAndPutsItBackShifted) {
    const Picture picture = Blot();
    HostImage image(picture);
    RASTER_PAINT_DATA_PARA para = Para();
    CRasterPaintData take;
    // The seed and origin are both (70, 30), and the last argument leaves the region cleared from
    // the image.
    ASSERT_TRUE(take.GetPaintData(image.reference, 70, 30, 70, 30, false, para, nullptr, false))
        << TakeError();
    const std::vector<POINT> region = picture.Component({70, 30}, Connectivity::Four);
    Picture removed = picture;
    for (const POINT p : region) removed.Set(p.x, p.y, false);
    EXPECT_EQ(image.Current(), removed);
    EXPECT_EQ(para.nResultX, 70);
    EXPECT_EQ(para.nResultOriginY, 30);
    EXPECT_EQ(para.dResultPixelCount, 0.0);  // counted only under a pixel limit

    CRasterPaintData put;
    // The shift is the new position minus the stored origin: 80 - 70 moves the region 10 to the
    // right. The tail ends near x 150, so its tip comes to the edge of the picture, and range
    // checking is off.
    ASSERT_TRUE(put.SetPaintData(image.reference, 80, 30, para, true, false)) << TakeError();
    Picture shifted = removed;
    for (const POINT p : region) shifted.Set(p.x + 10, p.y);
    EXPECT_EQ(image.Current(), shifted);
}

TEST_F(PaintDataTest, GetThenSetRestoresTheImageInEveryMode) {
    const Picture picture = Blot();
    for (const bool fillClear : {false, true}) {
        for (const bool invert : {false, true}) {
            HostImage image(picture, invert);
            RASTER_PAINT_DATA_PARA para = Para();
            para.nConnectivity = 8;
            // Set pixels as seen: ink, or the white around it when seen inverted.
            const bool wantInk = fillClear == invert;
            // The second seed is the centre of the hole, so the region there is the hole, closed
            // in by the ring.
            const POINT seed = wantInk ? POINT{70, 30} : POINT{70, 60};
            CRasterPaintData take;
            ASSERT_TRUE(take.GetPaintData(image.reference, seed.x, seed.y, 0, 0, fillClear, para,
                                          nullptr, false))
                << TakeError();
            EXPECT_NE(image.Current(), picture);
            CRasterPaintData put;
            // The region is drawn in the colour it had before: set pixels come back set, clear
            // ones clear. With the origin and position both at 0, nothing moves.
            ASSERT_TRUE(put.SetPaintData(image.reference, 0, 0, para, !fillClear, false));
            EXPECT_EQ(image.Current(), picture) << fillClear << invert;
        }
    }
}

TEST_F(PaintDataTest, UndoLeavesTheImageAsItWasInEveryMode) {
    const Picture picture = Blot();
    // Both modes are run with both kinds of information, as the result must not depend on how the
    // region is put back.
    for (const int mode : {1, 0}) {
        for (const int infoMode : {0, 1}) {
            HostImage image(picture);
            RASTER_PAINT_DATA_PARA para = Para();
            para.nMode = mode;
            para.nInfoMode = infoMode;
            CRasterPaintData take;
            ASSERT_TRUE(
                take.GetPaintData(image.reference, 70, 30, 70, 30, false, para, nullptr, true));
            EXPECT_EQ(image.Current(), picture) << mode << infoMode;
            EXPECT_EQ(para.nResultX, 70);
        }
    }
    // The file still holds the region.
    HostImage image(picture);
    RASTER_PAINT_DATA_PARA para = Para();
    CRasterPaintData take;
    // Undo changes the image, not the file: the region taken here can still be drawn on a blank
    // picture.
    ASSERT_TRUE(take.GetPaintData(image.reference, 70, 30, 0, 0, false, para, nullptr, true));
    HostImage blank(Picture(160, 120));
    CRasterPaintData put;
    ASSERT_TRUE(put.SetPaintData(blank.reference, 0, 0, para, true, false));
    EXPECT_EQ(blank.Current().CountInk(),
              static_cast<int>(picture.Component({70, 30}, Connectivity::Four).size()));
}

// Asks to stop at the first check.
class CancelNow : public CProgressNotify {
public:
    bool OnProcessCheckCancel() override { return true; }
};

TEST_F(PaintDataTest, AStoppedFillIsPutBackWithItsOwnError) {
    // The band touches the left and right edges, so the fill from its middle must meet the border.
    // It has 200 * 101 = 20200 pixels, far more than the limit of 500 used below.
    const Picture picture = Picture(200, 200).FillRect(0, 50, 199, 150);
    {
        HostImage image(picture);
        RASTER_PAINT_DATA_PARA para = Para();
        para.bStopAtBorder = 1;
        CRasterPaintData take;
        EXPECT_FALSE(
            take.GetPaintData(image.reference, 100, 100, 0, 0, false, para, nullptr, true));
        // Putting the region back comes after the failure and must not replace its message. The
        // same holds for the limit and the cancel below.
        EXPECT_EQ(TakeError(), "ペイントデータの取得が、ラスターイメージの境界まで、達しました。");
        EXPECT_EQ(image.Current(), picture);
    }
    {
        HostImage image(picture);
        RASTER_PAINT_DATA_PARA para = Para();
        para.dPixelLimit = 500;
        CRasterPaintData take;
        EXPECT_FALSE(
            take.GetPaintData(image.reference, 100, 100, 0, 0, false, para, nullptr, true));
        EXPECT_TRUE(take.IsPixelLimitExceeded());
        EXPECT_EQ(TakeError(), "塗りつぶしのイメージが、大きすぎます。");
        EXPECT_EQ(image.Current(), picture);
    }
    {
        HostImage image(picture);
        RASTER_PAINT_DATA_PARA para = Para();
        CancelNow cancel;
        CRasterPaintData take;
        EXPECT_FALSE(
            take.GetPaintData(image.reference, 100, 100, 0, 0, false, para, &cancel, true));
        // Cancelling leaves both the cancel mark and a message, so a caller can tell it from other
        // failures.
        EXPECT_TRUE(IsErrorCancel());
        EXPECT_EQ(TakeError(), "キャンセルされました。");
        EXPECT_EQ(image.Current(), picture);
    }
    // Without undo the failed fill's file is removed.
    HostImage image(picture);
    RASTER_PAINT_DATA_PARA para = Para();
    para.bStopAtBorder = 1;
    CRasterPaintData take;
    // With undo off the image is not checked; what counts here is that no unfinished file stays
    // behind.
    EXPECT_FALSE(take.GetPaintData(image.reference, 100, 100, 0, 0, false, para, nullptr, false));
    TakeError();
    EXPECT_EQ(folder.CountFiles(), 0);
}

TEST_F(PaintDataTest, APixelLimitAllowsExactlyItsCount) {
    const Picture bar = Picture(120, 3).FillRect(0, 1, 100, 1);  // 101 pixels
    // The limit is inclusive: 101 pixels fail under 100 and pass under 101. A limit also switches
    // the counting on, so the result then holds 101.
    for (const auto& [limit, ok] : {std::pair{100.0, false}, std::pair{101.0, true}}) {
        HostImage image(bar);
        RASTER_PAINT_DATA_PARA para = Para();
        para.dPixelLimit = limit;
        CRasterPaintData take;
        EXPECT_EQ(take.GetPaintData(image.reference, 0, 1, 0, 0, false, para, nullptr, false), ok);
        if (ok) {
            EXPECT_EQ(para.dResultPixelCount, 101.0);
        } else {
            EXPECT_EQ(TakeError(), "塗りつぶしのイメージが、大きすぎます。");
        }
    }
}

TEST_F(PaintDataTest, RefusesBadParametersAndWritesNothing) {
    HostImage image(Blot());
    // A zeroed record lacks what the defaults set, and it is refused before its other fields are
    // reported on.
    RASTER_PAINT_DATA_PARA para = {};
    para.lpszWorkFileName = fileName.c_str();
    CRasterPaintData take;
    EXPECT_FALSE(take.GetPaintData(image.reference, 70, 30, 0, 0, false, para, nullptr, false));
    EXPECT_EQ(TakeError(),
              "塗りつぶしデータ取得のパラメータが、初期化されていません。GetDefaultPara() "
              "で、初期化してから、パラメータをセットして下さい。");
    // One object serves for the whole series, with one wrong field at a time, so each message can
    // be traced to that field.
    para = Para();
    para.nConnectivity = 6;
    EXPECT_FALSE(take.GetPaintData(image.reference, 70, 30, 0, 0, false, para, nullptr, false));
    EXPECT_EQ(TakeError(), "定義されていない連結性です。４または８以外は、設定できません。");
    para = Para();
    para.nMode = 2;
    EXPECT_FALSE(take.GetPaintData(image.reference, 70, 30, 0, 0, false, para, nullptr, false));
    EXPECT_EQ(TakeError(), "パラメータのモード設定（mode）の値が、範囲外です。");
    para = Para();
    para.lpszWorkFileName = nullptr;
    EXPECT_FALSE(take.GetPaintData(image.reference, 70, 30, 0, 0, false, para, nullptr, false));
    EXPECT_EQ(TakeError(),
              "ラスターの塗りつぶしデータを取得するのに、ワークファイル名が、設定されていません。");
    EXPECT_EQ(image.Current(), Blot());
    // The parameters are checked before the file is made, so the refusals leave none behind.
    EXPECT_EQ(folder.CountFiles(), 0);
}

TEST_F(PaintDataTest, ReportingLeavesTheImageAndGivesTheShiftedBox) {
    const Picture square = Picture(100, 100).FillRect(10, 20, 29, 29);
    HostImage image(square);
    RASTER_PAINT_DATA_PARA para = Para();
    CRasterPaintData take;
    ASSERT_TRUE(take.GetPaintData(image.reference, 15, 25, 10, 20, false, para, nullptr, true));
    // This mode works out the results from the file without drawing, so the other picture must
    // stay empty.
    para.nInfoMode = 1;
    HostImage other(Picture(100, 100));
    CRasterPaintData report;
    ASSERT_TRUE(report.SetPaintData(other.reference, 50, 60, para, true, false));
    EXPECT_EQ(other.Current().CountInk(), 0);
    // The origin (10, 20) is placed at (50, 60), a shift of 40 both ways: x 10 to 29 becomes 50 to
    // 69, and y 20 to 29 becomes 60 to 69. The count is 20 * 10 = 200.
    EXPECT_EQ((RECT{para.nResultX1, para.nResultY1, para.nResultX2, para.nResultY2}),
              (RECT{50, 60, 69, 69}));
    EXPECT_EQ(para.dResultPixelCount, 200.0);
    EXPECT_EQ(para.bResultFillClear, 0);
}

TEST_F(PaintDataTest, AnEmptyFileChangesNothing) {
    ASSERT_TRUE(CreateEmptyPaintWorkFile(fileName.c_str()));
    // Even without a region the file has its 12-byte head and its 8-byte end record, 20 bytes in
    // total.
    EXPECT_EQ(ReadFileBytes(fileName),
              (std::vector<BYTE>{1, 0, 0,    0,    0,    0,    0,    0,    0,    0,
                                 0, 0, 0xFD, 0xFF, 0xFF, 0x7F, 0xFD, 0xFF, 0xFF, 0x7F}));
    HostImage image(Blot());
    RASTER_PAINT_DATA_PARA para = Para();
    para.nInfoMode = 2;
    CRasterPaintData put;
    ASSERT_TRUE(put.SetPaintData(image.reference, 3, 4, para, true, true));
    EXPECT_EQ(image.Current(), Blot());
    // An empty region has its low corner at INT_MAX and its high corner at INT_MIN. The position
    // (3, 4) is not added, as INT_MAX + 3 would overflow.
    EXPECT_EQ((RECT{para.nResultX1, para.nResultY1, para.nResultX2, para.nResultY2}),
              (RECT{INT_MAX, INT_MAX, INT_MIN, INT_MIN}));
    EXPECT_EQ(para.dResultPixelCount, 0.0);
}

TEST_F(PaintDataTest, ALongLineFillsOneBatchThenAnEmptyOne) {
    HostImage image(Picture(10000, 1).FillRect(0, 0, 9999, 0));
    RASTER_PAINT_DATA_PARA para = Para();
    CRasterPaintData take;
    ASSERT_TRUE(take.GetPaintData(image.reference, 0, 0, 0, 0, false, para, nullptr, false));
    const std::vector<BYTE> bytes = ReadFileBytes(fileName);
    // A head of 12 bytes, 8 for each of the 10000 pixels and 8 for the end record make 80020. The
    // empty final batch adds nothing.
    ASSERT_EQ(bytes.size(), 12u + 10000u * 8u + 8u);
    EXPECT_EQ(LoadLittleEndian<int32_t>(bytes.data() + bytes.size() - 8), kPaintEndMark);
}

TEST_F(PaintDataTest, ABrokenFileFails) {
    HostImage image(Blot());
    RASTER_PAINT_DATA_PARA para = Para();
    CRasterPaintData take;
    ASSERT_TRUE(take.GetPaintData(image.reference, 70, 30, 0, 0, false, para, nullptr, true));
    std::vector<BYTE> bytes = ReadFileBytes(fileName);
    // Cuts off the end record of 8 bytes and half of the record before it, so reading runs out in
    // the middle of a record.
    WriteFileBytes(fileName, std::span(bytes).first(bytes.size() - 12));
    CRasterPaintData truncated;
    EXPECT_FALSE(truncated.SetPaintData(image.reference, 0, 0, para, true, false));
    EXPECT_FALSE(TakeError().empty());

    // The shortening worked on a view, so the vector is still whole and this file differs from a
    // good one in its first byte alone.
    bytes[0] = 2;
    WriteFileBytes(fileName, bytes);
    CRasterPaintData wrongVersion;
    EXPECT_FALSE(wrongVersion.SetPaintData(image.reference, 0, 0, para, true, false));
    EXPECT_EQ(TakeError(),
              "閉図形領域のデータをセットするのに、データのバージョンが、異なります。");
}

TEST_F(PaintDataTest, RangeCheckingRefusesPixelsOutsideTheImage) {
    const Picture picture = Picture(40, 40).FillRect(30, 10, 35, 12);
    HostImage image(picture);
    RASTER_PAINT_DATA_PARA para = Para();
    CRasterPaintData take;
    ASSERT_TRUE(take.GetPaintData(image.reference, 30, 10, 0, 0, false, para, nullptr, true));
    CRasterPaintData strict;
    // Placed at x 10, the columns 30 to 35 become 40 to 45, outside an image whose last column is
    // 39.
    EXPECT_FALSE(strict.SetPaintData(image.reference, 10, 0, para, true, true));
    EXPECT_EQ(TakeError(), "ラスターデータの範囲外の領域に、書き込もうとしました。");
    HostImage blank(Picture(40, 40));
    CRasterPaintData lenient;
    // Placed at x 7, the region covers columns 37 to 42. Without range checking the last three are
    // dropped and 37 to 39 are drawn.
    ASSERT_TRUE(lenient.SetPaintData(blank.reference, 7, 0, para, true, false));
    EXPECT_EQ(blank.Current(), Picture(40, 40).FillRect(37, 10, 39, 12));
}

TEST_F(PaintDataTest, TheHostBitmapMustBeMonochrome) {
    // A valid file is made first, so that the refusal below is due to the bitmap's 8 bits per
    // pixel and not to a missing file.
    ASSERT_TRUE(CreateEmptyPaintWorkFile(fileName.c_str()));
    std::vector<BYTE> pixels(16 * 4);
    const BITMAP grey = {0, 16, 4, 16, 1, 8, pixels.data()};
    EXPECT_FALSE(SetPaintDataToBitmapWorker(&grey, fileName.c_str(), 0, 0, 1));
    EXPECT_EQ(TakeError(), "このタイプのビットマップには、対応していません。");

    HostImage image(Picture(16, 4));
    HostImage source(Picture(16, 4).FillRect(3, 1, 5, 2));
    RASTER_PAINT_DATA_PARA para = Para();
    CRasterPaintData take;
    ASSERT_TRUE(take.GetPaintData(source.reference, 3, 1, 0, 0, false, para, nullptr, true));
    // The numbers after the file name are the position and the colour. The source was taken with
    // its origin at 0, so columns 3 to 5 land on 4 to 6.
    ASSERT_TRUE(SetPaintDataToBitmapWorker(&image.bitmap, fileName.c_str(), 1, 0, 1));
    EXPECT_EQ(image.Current(), Picture(16, 4).FillRect(4, 1, 6, 2));
    // The same region drawn at the same place with colour 0 clears exactly what was set before.
    ASSERT_TRUE(SetPaintDataToBitmapWorker(&image.bitmap, fileName.c_str(), 1, 0, 0));
    EXPECT_EQ(image.Current().CountInk(), 0);
}

TEST_F(PaintDataTest, AFailedAllocationFailsWithItsRecord) {
    const Picture picture = Blot();
    HostImage image(picture);
    const std::vector<BYTE> original = image.packed.bits;
    RASTER_PAINT_DATA_PARA para = Para();
    const auto runs = ForEachFailingAllocation(
        [&] {
            // Restores the bytes in place. The bitmap record was made from this buffer, so
            // replacing the vector's storage would leave the record pointing at the old one.
            std::copy(original.begin(), original.end(), image.packed.bits.begin());
            const auto take = NewObject<CRasterPaintData>();
            // The object itself is allocated inside the run, so its own failure is tried as well;
            // a null result skips the taking and counts as not taken.
            const bool taken = take && take->GetPaintData(image.reference, 70, 30, 0, 0, false,
                                                          para, nullptr, true);
            return std::pair{taken, IsErrorPending()};
        },
        [&](std::pair<bool, bool> outcome) {
            EXPECT_FALSE(outcome.first);
            EXPECT_TRUE(outcome.second);
            // Without this the next run would find the old error still pending, and a failure that
            // left no record could go unnoticed.
            ResetError();
        });
    EXPECT_GT(runs, 3);
    // Only the last run, which no failure reached, keeps its file.
    EXPECT_EQ(folder.CountFiles(), 1);
}

}  // namespace
}  // namespace qmtrace
