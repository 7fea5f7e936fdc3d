/*
 * Tests how 1-bit pictures get into and out of compressed mono rasters, between rasters, and
 * through the work file that a raster pages its rows out to. A test typically builds a Picture,
 * feeds it to a raster, runs an operation, and compares what ReadBack gives with a Picture changed
 * dot by dot in plain loops, so the expected result does not come from the raster code. A refused
 * call is checked by its false result and by the error text it leaves. The paging tests call
 * SetLockDataFile(true) to move the rows to the file, and HasRowTable tells whether they are in
 * memory.
 */
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/io/WorkFile.h"
#include "support/Errors.h"
#include "support/MessageCapture.h"
#include "support/Picture.h"
#include "support/RasterPictures.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// Both corners belong to the rectangle, so columns 13 to 50 give 50 - 13 + 1 = 38 dots. Nothing is
// clipped here: the caller must keep the rectangle inside the picture.
Picture Crop(const Picture& picture, int x1, int y1, int x2, int y2) {
    Picture part(x2 - x1 + 1, y2 - y1 + 1);
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) part.Set(x - x1, y - y1, picture.At(x, y));
    }
    return part;
}

TEST(RasterCopy, ABitmapRectangleBecomesTheRaster) {
    const Picture picture = Picture::Random(61, 23, 0.4, 6);
    PackedPicture packed = picture.Pack();
    BITMAP bitmap = packed.Bitmap();
    CCompressRasterMono raster;
    // Column 13 lies five dots into the second byte of a row, so copying whole bytes would not
    // give this result. Different resolutions across and down let the check below tell X from Y.
    ASSERT_TRUE(raster.CopyFromBitmapBits(&bitmap, true, false, false, 13, 4, 50, 19, 300, 200, 0,
                                          nullptr));
    EXPECT_EQ(raster.GetResolutionX(), 300);
    EXPECT_EQ(ReadBack(raster), Crop(picture, 13, 4, 50, 19));

    CCompressRasterMono inverted;
    ASSERT_TRUE(
        inverted.CopyFromBitmapBits(&bitmap, true, true, true, 5, 0, 9, 22, 300, 300, 0, nullptr));
    // Inverting before turning the rows over gives the same as the other order, because inversion
    // treats each dot on its own. With 23 rows, row 0 lands in row 22.
    Picture expected = Crop(picture, 5, 0, 9, 22).Inverted();
    Picture flipped(expected.Width(), expected.Height());
    for (int y = 0; y < expected.Height(); ++y) {
        for (int x = 0; x < expected.Width(); ++x) {
            flipped.Set(x, expected.Height() - 1 - y, expected.At(x, y));
        }
    }
    EXPECT_EQ(ReadBack(inverted), flipped) << "the first row in memory becomes the last";

    // The right edge is inclusive: a row of 61 dots ends at column 60, so a request up to 61 is
    // refused instead of being cut short.
    CCompressRasterMono outside;
    EXPECT_FALSE(
        outside.CopyFromBitmapBits(&bitmap, true, false, false, 0, 0, 61, 5, 300, 300, 0, nullptr));
    EXPECT_EQ(TakeError(), "指定した範囲が、ビットマップ（または、ラスター）の範囲外です。");
}

TEST(RasterCopy, RowsAndRectanglesCopyBetweenRasters) {
    const Picture picture = Picture::Random(100, 12, 0.4, 7);
    CCompressRasterMono source;
    FillRaster(source, picture);
    CCompressRasterMono target;
    ASSERT_TRUE(target.Create(100, 12));
    // The row range is given backwards, 8 to 5, and is still copied in ascending order: row 5 goes
    // to row 3 and row 8 to row 6, hence y - 2 below. The other target rows stay blank.
    ASSERT_TRUE(target.CopyRows(3, &source, 8, 5));
    Picture expected(100, 12);
    for (int y = 5; y <= 8; ++y) {
        for (int x = 0; x < 100; ++x) expected.Set(x, y - 2, picture.At(x, y));
    }
    EXPECT_EQ(ReadBack(target), expected);
    // Five rows starting at row 10 would end at row 14, while the last row is 11.
    EXPECT_FALSE(target.CopyRows(10, &source, 0, 4));
    EXPECT_EQ(TakeError(), "縦方向の指定で、範囲外が指定されました。");

    // Inside one raster, rows moving down or up overlap their sources.
    for (const int to : {2, 0}) {
        CCompressRasterMono same;
        FillRaster(same, picture);
        // With to = 2, rows 0 to 6 go down to 2 to 8; with to = 0, rows 2 to 8 go up to 0 to 6.
        // Either way rows 2 to 6 are both read and written.
        const int from = 2 - to;
        ASSERT_TRUE(same.CopyRows(to, &same, from, from + 6));
        // The expected rows come from the untouched picture. A copy running in the wrong direction
        // would read rows it had already overwritten and so repeat some of them.
        Picture moved = picture;
        for (int y = 0; y <= 6; ++y) {
            for (int x = 0; x < 100; ++x) moved.Set(x, to + y, picture.At(x, from + y));
        }
        EXPECT_EQ(ReadBack(same), moved) << to;
    }

    CCompressRasterMono narrower;
    // The raster is 101 dots wide and the source 100. Coded rows are copied only between equal
    // widths, so a single extra dot is enough for a refusal.
    ASSERT_TRUE(narrower.Create(101, 12));
    EXPECT_FALSE(narrower.CopyRowCode(0, &source, 0));
    EXPECT_EQ(TakeError(), "コピー元とコピー先の横方向のドット数が違います。");

    CCompressRasterMono part;
    // The new raster takes its size from the rectangle, here 54 by 8 dots. The second call asks
    // for column 100, one past the last.
    ASSERT_TRUE(part.CreateFromRect(&source, 17, 2, 70, 9));
    EXPECT_EQ(ReadBack(part), Crop(picture, 17, 2, 70, 9));
    EXPECT_FALSE(part.CreateFromRect(&source, 17, 2, 100, 9));
    EXPECT_EQ(TakeError(), "指定した範囲が、ラスターの範囲外です。");

    CCompressRasterMono copy;
    ASSERT_TRUE(copy.CopyRaster(&source, true));
    EXPECT_EQ(ReadBack(copy), picture);
}

TEST(RasterCopy, ProgramBitmapsInAndOut) {
    const Picture picture = Picture::Random(40, 9, 0.5, 8);
    CBitmapS bitmap;
    ASSERT_TRUE(bitmap.Create(40, 9, 1, 1, 200, 200, true, false, false));
    PackedPicture packed = picture.Pack();
    // Going row by row through GetRowAddress keeps the test independent of how the bitmap spaces
    // its rows in memory.
    for (int y = 0; y < 9; ++y) {
        std::copy(packed.Row(y), packed.Row(y) + packed.bytesPerRow, bitmap.GetRowAddress(y));
    }
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.CopyFromWholeBitmap(&bitmap, nullptr));
    EXPECT_EQ(ReadBack(raster), picture);
    // Starting at column 1 leaves 39 of the 40 columns, but the raster already holds rows of 40
    // dots, so the widths no longer match.
    EXPECT_FALSE(raster.CopyFromBitmap(&bitmap, true, 1, -1, -1, -1, 200, 200));
    EXPECT_EQ(TakeError(), "ｘ方向の範囲が、違います。");

    // Into a raster with content the rows must fit it; rows past the copied ones stay.
    CCompressRasterMono narrow;
    ASSERT_TRUE(narrow.Create(30, 9));
    EXPECT_FALSE(narrow.CopyFromBitmap(&bitmap, true, -1, -1, -1, -1, 200, 200));
    EXPECT_EQ(TakeError(), "ｘ方向の範囲が、違います。");
    CCompressRasterMono low;
    // The bitmap has nine rows and this raster only five. The widths agree, so it is the height
    // that gets refused.
    ASSERT_TRUE(low.Create(40, 5));
    EXPECT_FALSE(low.CopyFromBitmap(&bitmap, true, -1, -1, -1, -1, 200, 200));
    EXPECT_EQ(TakeError(), "縦方向の指定で、範囲外が指定されました。");
    CCompressRasterMono tall;
    ASSERT_TRUE(tall.Create(40, 12));
    // The raster is inked all over first, so that rows the copy must not touch can be told from
    // blank ones. Bitmap rows 2 to 8 land in rows 0 to 6, and rows 7 to 11 keep their ink.
    ASSERT_TRUE(tall.FillRect(0, 0, 39, 11, 1, true));
    ASSERT_TRUE(tall.CopyFromBitmap(&bitmap, true, -1, 2, -1, 8, 200, 200));
    Picture into(40, 12);
    into.FillRect(0, 0, 39, 11);
    for (int y = 2; y <= 8; ++y) {
        for (int x = 0; x < 40; ++x) into.Set(x, y - 2, picture.At(x, y));
    }
    EXPECT_EQ(ReadBack(tall), into);

    CBitmapS out;
    ASSERT_TRUE(out.Create(40, 9, 1, 1, 200, 200, true, false, false));
    ASSERT_TRUE(raster.CopyToBitmap(&out, false, true, -1, -1, -1, -1, -1, -1, -1, -1));
    // The first rectangle is the place in the bitmap, the second the source in the raster: columns
    // 20 to 29 land on 3 to 12, hence x + 17 below. This call also inverts, and it replaces only
    // part of the full copy made just before.
    ASSERT_TRUE(raster.CopyToBitmap(&out, true, true, 3, 0, 12, 8, 20, 0, 29, 8));
    for (int y = 0; y < 9; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool expected = x >= 3 && x <= 12 ? !picture.At(x + 17, y) : picture.At(x, y);
            EXPECT_EQ(TestBit(out.GetRowAddress(y), x), expected) << x << "," << y;
        }
    }
    // Twenty raster columns for ten bitmap columns would need scaling, which is refused.
    EXPECT_FALSE(raster.CopyToBitmap(&out, false, true, 0, 0, 9, 8, 0, 0, 19, 8));
    EXPECT_EQ(TakeError(), "縮尺には、対応していません。");
}

TEST(RasterCopy, FillsClipUnlessStrict) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(20, 20));
    // The corners come in reverse order and reach outside the raster. They are put in order and
    // cut to 0 to 5 both ways; the same area in strict mode is refused as a whole.
    ASSERT_TRUE(raster.FillRect(5, 5, -5, -5, 1, false));
    Picture expected(20, 20);
    expected.FillRect(0, 0, 5, 5);
    EXPECT_EQ(ReadBack(raster), expected);
    EXPECT_FALSE(raster.FillRect(-5, -5, 5, 5, 1, true));
    EXPECT_EQ(TakeError(), "ラスターデータの範囲外の領域に、書き込もうとしました。");
    // Column 20 is one past the last, 19. Without strict mode the call succeeds although it draws
    // nothing; the final comparison shows that no call after the first fill changed a dot.
    EXPECT_TRUE(raster.SetPixel(20, 3, 1, false));
    EXPECT_FALSE(raster.SetPixel(20, 3, 1, true));
    EXPECT_EQ(TakeError(), "ラスターデータの範囲外の領域に、書き込もうとしました。");
    EXPECT_EQ(ReadBack(raster), expected);
}

TEST(RasterCopy, WideAlternatingRowsSurviveEveryStep) {
    TempFolder folder;
    Picture picture(70000, 3);
    // Row 1 switches colour at every dot, which makes 70,000 runs of length one. Its code is
    // longer than 65,535 bytes, so a length kept in 16 bits would be cut off on the way through
    // the file.
    for (int x = 0; x < 70000; x += 2) picture.Set(x, 1);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    EXPECT_GT(raster.GetRowCodeSize(1), 65535);
    const std::string path = folder.File("wide.bin");
    ASSERT_TRUE(raster.SaveToFile(path.c_str(), true));
    CCompressRasterMono loaded;
    ASSERT_TRUE(loaded.LoadFile(path.c_str(), nullptr));
    EXPECT_EQ(ReadBack(loaded), picture);
}

// ---- Swapping and progress ---------------------------------------------------------------

class CountingRaster : public CCompressRasterMono {
public:
    using CCompressRasterMono::CCompressRasterMono;
    // The hooks count their calls and give the answer that lets a process go on: true for begin
    // and progress, false for the cancel check.
    bool OnProcessBegin() override { return ++calls, true; }
    void OnProcessEnd(bool) override { ++calls; }
    bool OnProcessProgress(int) override { return ++calls, true; }
    bool OnProcessCheckCancel() override { return ++calls, false; }
    int calls = 0;
};

TEST(RasterProgress, OnlyTheRootIsAskedAndOnlyWhileAProcessRuns) {
    CountingRaster root;
    CountingRaster middle(&root);
    CountingRaster leaf(&middle);
    // No process kind is set yet, so the calls on the leaf succeed without reaching a hook.
    EXPECT_TRUE(leaf.BeginProcess());
    EXPECT_TRUE(leaf.ReportProgress(50));
    EXPECT_FALSE(leaf.CheckCancel());
    EXPECT_EQ(root.calls, 0);
    // From here the root has a process. Calls made on the leaf pass over the middle raster and
    // reach the root: begin, progress, cancel check and end make 4.
    root.SetProcessKind(1);
    EXPECT_TRUE(leaf.BeginProcess());
    EXPECT_TRUE(leaf.ReportProgress(50));
    EXPECT_FALSE(leaf.CheckCancel());
    leaf.EndProcess(true);
    EXPECT_EQ(root.calls, 4);
    EXPECT_EQ(middle.calls + leaf.calls, 0);
}

TEST(RasterSwap, ContentsChangePlacesButParentsAndProcessesStay) {
    CCompressRasterMono parent;
    CCompressRasterMono a(&parent);
    CCompressRasterMono b;
    const Picture pictureA = Picture::Random(30, 4, 0.5, 1);
    const Picture pictureB = Picture::Random(12, 9, 0.5, 2);
    FillRaster(a, pictureA);
    FillRaster(b, pictureB);
    // Only one of the two rasters has a parent and a process kind, so either would show up on the
    // other side if the swap moved it along with the size and the rows.
    a.SetProcessKind(3);
    ASSERT_TRUE(a.SwapContents(&b));
    EXPECT_EQ(a.GetWidth(), 12);
    EXPECT_EQ(ReadBack(a), pictureB);
    EXPECT_EQ(ReadBack(b), pictureA);
    EXPECT_EQ(a.GetParent(), &parent);
    EXPECT_EQ(b.GetParent(), nullptr);
    EXPECT_EQ(a.GetProcessKind(), 3);
    EXPECT_EQ(b.GetProcessKind(), 0);
}

TEST(RasterPagingBand, ABandCannotStandForTheWholeRaster) {
    // Declared before the raster, the folder is destroyed after it, so it is still there for as
    // long as the raster may use its work file.
    const TempWorkFolder folder;
    const Picture picture = Picture::Random(50, 10, 0.4, 3);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    ASSERT_TRUE(raster.SetLockDataFile(true));
    const std::vector<BYTE> before = ReadFileBytes(raster.GetName());
    // Only rows 2 to 4 are loaded. A save at the close would put three rows in place of ten, so
    // Close refuses it, and the edit made to row 3 is given up.
    ASSERT_TRUE(raster.Open(1, 2, 4));
    BYTE* row = nullptr;
    ASSERT_TRUE(raster.GetWritableRow(&row, 3, nullptr));
    SetRowBits(row, 0, 49);
    EXPECT_FALSE(raster.Close(true, false));
    EXPECT_EQ(TakeError(),
              "Programming error : 一部分しかロードしないのに、全体を保存しようとしました。\n\n"
              "(CCompressRasterMono::LockDataFile)");
    EXPECT_EQ(ReadFileBytes(raster.GetName()), before) << "the file keeps the whole raster";
    EXPECT_EQ(ReadBack(raster), picture);
}

TEST(RasterPagingBand, SavingAnOpenPagedRasterKeepsItsEdits) {
    const TempWorkFolder folder;
    const Picture picture = Picture::Random(30, 6, 0.4, 5);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    ASSERT_TRUE(raster.SetLockDataFile(true));
    ASSERT_TRUE(raster.Open(0, -1, -1));
    ASSERT_TRUE(raster.WriteRowSpan(2, 0, 29, 1));  // waits in the edit-row cache
    const std::string path = folder.File("saved.bin");
    // The raster is still open here, so the save has to take in the pending edit of row 2. Without
    // that, the saved file would hold the old row while the raster shows the new one.
    ASSERT_TRUE(raster.SaveToFile(path.c_str(), true));
    ASSERT_TRUE(raster.Close(true, false));
    Picture expected = picture;
    expected.FillRect(0, 2, 29, 2);
    EXPECT_EQ(ReadBack(raster), expected);
    CCompressRasterMono loaded;
    ASSERT_TRUE(loaded.LoadFile(path.c_str(), nullptr));
    EXPECT_EQ(ReadBack(loaded), expected);
}

TEST(RasterPagingBand, APagedRasterSavesItsRowsUnasked) {
    const TempWorkFolder folder;
    const Picture picture = Picture::Random(40, 6, 0.4, 4);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    ASSERT_TRUE(raster.SetLockDataFile(true));
    const std::string path = folder.File("saved.bin");
    // The rows are in the work file and nobody has opened the raster, so the save must fetch them
    // itself. It also leaves none of them in memory afterwards.
    ASSERT_TRUE(raster.SaveToFile(path.c_str(), false));
    EXPECT_FALSE(raster.HasRowTable());
    CCompressRasterMono loaded;
    ASSERT_TRUE(loaded.LoadFile(path.c_str(), nullptr));
    EXPECT_EQ(ReadBack(loaded), picture);
}

TEST(RasterPagingBand, AnUnchangedRasterIsNotWrittenAgain) {
    const TempWorkFolder folder;
    CCompressRasterMono raster;
    FillRaster(raster, Picture::Random(30, 6, 0.4, 7));
    ASSERT_TRUE(raster.SetLockDataFile(true));
    const std::filesystem::path file(raster.GetName());
    // Setting the time back by an hour makes a new write visible even where the file system keeps
    // coarse times.
    const auto old = std::filesystem::last_write_time(file) - std::chrono::hours(1);
    std::filesystem::last_write_time(file, old);
    ASSERT_TRUE(raster.Open(0, -1, -1));
    // This close asks for a save, but no row was edited, so the file is left alone. SetPixel,
    // called without an Open around it, has its change in the file by the time it returns.
    ASSERT_TRUE(raster.Close(true, false));
    EXPECT_EQ(std::filesystem::last_write_time(file), old);
    ASSERT_TRUE(raster.SetPixel(1, 1, 1, true));
    EXPECT_NE(std::filesystem::last_write_time(file), old);
}

TEST(RasterPagingBand, RowsCopyFromAndIntoPagedRasters) {
    const TempWorkFolder folder;
    const Picture picture = Picture::Random(40, 8, 0.4, 8);
    CCompressRasterMono source;
    FillRaster(source, picture);
    ASSERT_TRUE(source.SetLockDataFile(true));
    // Makes sure the rows really are out of memory; otherwise the copy would not have to load
    // them.
    ASSERT_FALSE(source.HasRowTable());
    CCompressRasterMono copy;
    ASSERT_TRUE(copy.CopyRaster(&source, true));
    EXPECT_EQ(ReadBack(copy), picture);
    CCompressRasterMono target;
    ASSERT_TRUE(target.Create(40, 8));
    ASSERT_TRUE(target.SetLockDataFile(true));
    // The target is paged out and not open, so CopyRows must load and save its rows by itself. A
    // missing row table afterwards shows that it also released them.
    ASSERT_TRUE(target.CopyRows(0, &source, 0, 7));
    EXPECT_FALSE(target.HasRowTable());
    EXPECT_EQ(ReadBack(target), picture);
}

TEST(RasterPagingBand, AFailedPageInKeepsTheWorkFile) {
    const TempWorkFolder folder;
    CCompressRasterMono raster;
    const Picture picture = Picture::Random(30, 6, 0.4, 6);
    FillRaster(raster, picture);
    ASSERT_TRUE(raster.SetLockDataFile(true));
    const std::vector<BYTE> form = ReadFileBytes(raster.GetName());
    // Three bytes replace the saved form, so loading must fail. The good bytes are kept in form
    // for the end of the test.
    WriteFileBytes(raster.GetName(), std::vector<BYTE>{0x01, 0x00, 0x07});
    EXPECT_FALSE(raster.Open(0, -1, -1));
    EXPECT_TRUE(IsErrorPending());
    // The error is cleared after each failure, so that a pending error proves something about the
    // step just made.
    ResetError();
    EXPECT_EQ(raster.GetOpenCount(), 0);
    EXPECT_FALSE(raster.HasContent());
    // The one file left is the work file. A failed load must not delete it, since it is the only
    // place the raster can get its rows from.
    EXPECT_EQ(folder.CountFiles(), 1);
    // Every later use reads the file again, and fails while it cannot be read.
    EXPECT_FALSE(raster.SetPixel(1, 1, 1, true));
    EXPECT_TRUE(IsErrorPending());
    ResetError();
    PackedPicture out = Picture(30, 6).Pack();
    BITMAP bitmap = out.Bitmap();
    EXPECT_FALSE(raster.CopyToBitmapBits(&bitmap, false, true, -1, -1, -1, -1, -1, -1, -1, -1,
                                         kCopyPaletteIndices, 0, nullptr));
    EXPECT_TRUE(IsErrorPending());
    ResetError();
    EXPECT_FALSE(raster.SetLockDataFile(false)) << "the content is still in the file";
    EXPECT_TRUE(IsErrorPending());
    ResetError();
    // The raster has held on to its work file through all these failures, so putting the bytes
    // back is enough to bring the picture back.
    WriteFileBytes(raster.GetName(), form);
    EXPECT_EQ(ReadBack(raster), picture);
}

}  // namespace
}  // namespace qmtrace
