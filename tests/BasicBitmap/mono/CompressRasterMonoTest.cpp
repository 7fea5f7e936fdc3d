/*
 * Exercises a black-and-white raster that stores its rows as codes, by comparing it with an
 * uncompressed picture that went through the same edits. The usual path is to fill or create a
 * raster, edit it between Open and Close, decode it again with ReadBack and compare. Edits can
 * wait in an edit row, a borrowed band or a row table, and many tests check that moving between
 * these loses nothing. Further tests cover the saved bytes, rows paged out to a work file, the row
 * buffer cache on its own and failing allocations. Error state outlasts the call that set it, so
 * tests that expect a failure take or reset it before going on.
 */
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterRectSource.h"
#include "BasicBitmap/mono/RowBufferCache.h"
#include "foundation/ErrorRecord.h"
#include "foundation/io/FileS.h"
#include "foundation/io/WorkFile.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/MessageCapture.h"
#include "support/Picture.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

using Bytes = std::vector<BYTE>;

// The raster's pixels, read back row by row through its codes.
Picture ReadBack(CCompressRasterMono& raster) {
    Picture picture(raster.GetWidth(), raster.GetHeight());
    // Whole bytes for the pixels plus 8 spare ones: a width of 9 gives 16 / 8 + 8 = 10 bytes.
    std::vector<BYTE> row(static_cast<size_t>(raster.GetWidth() + 7) / 8 + 8);
    // One open surrounds the loop, so a paged raster does not have to fetch its rows anew for each
    // line.
    EXPECT_TRUE(raster.Open(0, -1, -1));
    for (int y = 0; y < raster.GetHeight(); ++y) {
        EXPECT_TRUE(raster.ExpandRow(row.data(), y, false, true));
        for (int x = 0; x < raster.GetWidth(); ++x) picture.Set(x, y, TestBit(row.data(), x));
    }
    EXPECT_TRUE(raster.Close(true, false));
    return picture;
}

// Works on a raster without content, since CompressFromBits refuses one that already has codes.
// The packed bits end with this function, so the codes must not refer to them afterwards.
void Fill(CCompressRasterMono& raster, Picture& picture) {
    PackedPicture packed = picture.Pack();
    BITMAP bitmap = packed.Bitmap();
    ASSERT_TRUE(raster.CompressFromBits(bitmap.bmWidth, bitmap.bmHeight, bitmap.bmWidthBytes,
                                        packed.bits.data(), false, false, -1, -1, -1, -1));
}

TEST(CompressRaster, StartsEmptyWithItsDefaults) {
    CCompressRasterMono raster;
    EXPECT_FALSE(raster.HasContent());
    EXPECT_EQ(raster.GetCompressionMethod(), 1);
    EXPECT_EQ(raster.GetExpansionMethod(), 1);
    EXPECT_EQ(raster.GetResolutionX(), 400);
    EXPECT_EQ(raster.GetResolutionY(), 400);
    EXPECT_STREQ(raster.GetStepName(), "ラスター処理");
    EXPECT_TRUE(raster.CreateTotalData());
    // Total data can be created once; a second call is refused and reports an error.
    EXPECT_FALSE(raster.CreateTotalData());
    EXPECT_EQ(TakeError(), "既に、トータルデータが、存在しています（programming mistake）");
}

TEST(CompressRaster, CheckRasterSizeNamesTheFirstFault) {
    // Both sizes are wrong here, and the error must name the width, which is checked before the
    // height. Zero and negative sizes have separate messages.
    EXPECT_FALSE(CCompressRasterMono::CheckRasterSize(0, -1));
    EXPECT_EQ(TakeError(), "幅が、０のラスターは、構築できません。");
    EXPECT_FALSE(CCompressRasterMono::CheckRasterSize(-3, 5));
    EXPECT_EQ(TakeError(), "ラスターの幅が、負になっています。");
    EXPECT_FALSE(CCompressRasterMono::CheckRasterSize(5, 0));
    EXPECT_EQ(TakeError(), "高さが、０のラスターは、構築できません。");
    EXPECT_FALSE(CCompressRasterMono::CheckRasterSize(5, -1));
    EXPECT_EQ(TakeError(), "ラスターの高さが、負になっています。");
}

class CompressRasterWidths : public testing::TestWithParam<int> {};

TEST_P(CompressRasterWidths, CompressedRowsEqualTheBitmap) {
    Picture picture = Picture::Random(GetParam(), 9, 0.4, 7);
    CCompressRasterMono raster;
    Fill(raster, picture);
    EXPECT_EQ(ReadBack(raster), picture);
    // The raster still holds its codes, so even a 1 by 1 picture must be refused before anything
    // is changed.
    EXPECT_FALSE(raster.CompressFromBits(1, 1, 1, Bytes{0}.data(), false, false, -1, -1, -1, -1));
    EXPECT_EQ(TakeError(), "圧縮データが、既に存在しています。");
    EXPECT_EQ(ReadBack(raster), picture) << "a refused compression leaves the raster alone";
}

TEST_P(CompressRasterWidths, EditsEqualAPerPixelModel) {
    const int width = GetParam();
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(width, 12));
    Picture model(width, 12);
    // Seeding with the width repeats the same edits on each run, so a failure at one width can be
    // reproduced.
    std::mt19937 random(static_cast<unsigned>(width));
    ASSERT_TRUE(raster.Open(0, -1, -1));  // one open around the loop, so rows recompress once
    for (int step = 0; step < 60; ++step) {
        const int y = static_cast<int>(random() % 12);
        // The two ends come in either order. The raster is given them as they are, while the model
        // sorts them, so the raster must accept a span from right to left.
        const int a = static_cast<int>(random() % width);
        const int b = static_cast<int>(random() % width);
        const int value = static_cast<int>(random() % 2);
        switch (step % 3) {
            case 0:
                ASSERT_TRUE(raster.SetPixel(a, y, value, true));
                model.Set(a, y, value == 1);
                break;
            case 1:
                ASSERT_TRUE(raster.WriteRowSpan(y, a, b, value));
                for (int x = std::min(a, b); x <= std::max(a, b); ++x) model.Set(x, y, value == 1);
                break;
            default:
                // With y at 11 the rectangle reaches row 13 although the last row is 11, so the
                // raster must clip it to its height.
                ASSERT_TRUE(raster.FillRect(a, y, b, y + 2, value, false));
                model.FillRect(std::min(a, b), y, std::max(a, b), y + 2, value == 1);
        }
    }
    ASSERT_TRUE(raster.Close(true, false));
    EXPECT_EQ(ReadBack(raster), model);
}

TEST_P(CompressRasterWidths, PagedEditsAndBorrowedBandsEqualTheModel) {
    const TempWorkFolder folder;
    const int width = GetParam();
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(width, 10));
    // From here on the rows live in the work file whenever the raster is closed.
    ASSERT_TRUE(raster.SetLockDataFile(true));
    Picture model(width, 10);
    std::mt19937 random(static_cast<unsigned>(width) + 1);
    for (int step = 0; step < 24; ++step) {
        // Each operation opens and closes the raster itself, so the rows go to the work file and
        // come back every time.
        const int y = static_cast<int>(random() % 10);
        const int a = static_cast<int>(random() % width);
        const int b = static_cast<int>(random() % width);
        const int value = static_cast<int>(random() % 2);
        if (step % 2 == 0) {
            ASSERT_TRUE(raster.FillRect(a, y, b, y + 1, value, false));
            // With y at 9 the fill asks for row 10, one past the end; the model stops at row 9 and
            // the raster must do the same.
            model.FillRect(std::min(a, b), y, std::max(a, b), std::min(y + 1, 9), value == 1);
        } else {
            ASSERT_TRUE(raster.Open(0, -1, -1));
            int slot = -1;
            // Up to three rows are borrowed but just row y is edited, so the others must come back
            // from the band unchanged.
            ASSERT_TRUE(raster.BorrowRows(&slot, y, std::min(y + 2, 9), false));
            BYTE* row = nullptr;
            // The row now lies in the borrowed band, and edits made through this pointer have to
            // be finished before ReturnRows puts the band back into codes.
            ASSERT_TRUE(raster.GetWritableRow(&row, y, nullptr));
            if (value) {
                SetRowBits(row, std::min(a, b), std::max(a, b));
            } else {
                ClearRowBits(row, std::min(a, b), std::max(a, b));
            }
            ASSERT_TRUE(raster.ReturnRows(false, false));
            ASSERT_TRUE(raster.Close(true, false));
            for (int x = std::min(a, b); x <= std::max(a, b); ++x) model.Set(x, y, value == 1);
        }
        // Both branches end with the raster closed, and a closed paged raster must not keep its
        // row table in memory.
        EXPECT_FALSE(raster.HasRowTable());
    }
    EXPECT_EQ(ReadBack(raster), model);
}

// The widths lie on either side of a byte boundary, of 128 and of 16384, where run lengths and
// padding are likeliest to go wrong; 70000 no longer fits in 16 bits.
INSTANTIATE_TEST_SUITE_P(Widths, CompressRasterWidths,
                         testing::Values(1, 7, 8, 9, 127, 128, 129, 16383, 16385, 70000));

TEST(CompressRaster, CompressInfoCountsTheMeasuredCodes) {
    CCompressRasterMono raster;
    Picture blank(10, 8);
    Fill(raster, blank);
    RasterCompressInfo info;
    ASSERT_TRUE(raster.GetCompressInfo(&info, false));
    // For 8 rows the 64 information bytes come to 8 a row, and each compressed blank row has a
    // code of 1 byte. Uncompressed, 10 pixels need 2 bytes, so 8 rows take 16.
    EXPECT_EQ(info.infoBytes, 64);
    EXPECT_EQ(info.dataBytes, 8);
    EXPECT_EQ(info.totalBytes, 72);
    EXPECT_EQ(info.uncompressedBytes, 16);
    // The ratio is compressed over uncompressed, 72 / 16 = 4.5, so a value above 1 means the codes
    // take more room than the bitmap.
    EXPECT_DOUBLE_EQ(info.ratio, 4.5);

    CCompressRasterMono created;
    ASSERT_TRUE(created.Create(10, 8));
    ASSERT_TRUE(created.GetCompressInfo(&info, false));
    // Rows that were created but never compressed have no codes yet, unlike the blank rows above
    // with one byte each.
    EXPECT_EQ(info.dataBytes, 0);
}

TEST(CompressRaster, LineRunsClipToTheRowAndComeFromTheCache) {
    Picture picture = Picture::FromText({"#..##...#."});
    CCompressRasterMono raster;
    Fill(raster, picture);
    ASSERT_TRUE(raster.Open(0, -1, -1));
    int count = 0;
    RASTER_RUN* runs = nullptr;
    // The request runs past both ends of a 10-pixel row. Clipped, it yields the black runs 0 to 0,
    // 3 to 4 and 8 to 8, with both ends inclusive.
    ASSERT_TRUE(raster.GetLineRuns(&count, &runs, -5, 15, 0, 0, nullptr));
    ASSERT_EQ(count, 3);
    EXPECT_EQ(runs[0].x1, 0);
    EXPECT_EQ(runs[1].x1, 3);
    EXPECT_EQ(runs[1].x2, 4);
    EXPECT_EQ(runs[2].x2, 8);
    RASTER_RUN* again = nullptr;
    ASSERT_TRUE(raster.GetLineRuns(&count, &again, -5, 15, 0, 0, nullptr));
    // The same pointer for the same request shows that the answer came from the cache and was not
    // built again.
    EXPECT_EQ(again, runs);
    EXPECT_EQ(count, 3);

    // A rewrite of the row must not leave the old answer in the cache.
    ASSERT_TRUE(raster.WriteRowSpan(0, 0, 9, 0));
    // The span may still wait in the edit row. Flushing puts it into the row's codes, from which
    // the runs are then taken.
    ASSERT_TRUE(raster.FlushEditRow(false));
    ASSERT_TRUE(raster.GetLineRuns(&count, &again, -5, 15, 0, 0, nullptr));
    EXPECT_EQ(count, 0);
    ASSERT_TRUE(raster.Close(true, false));
}

TEST(CompressRaster, OpensNestAndAnUnmatchedCloseIsHarmless) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(20, 3));
    EXPECT_TRUE(raster.Open(0, -1, -1));
    EXPECT_TRUE(raster.Open(0, -1, -1));
    EXPECT_EQ(raster.GetOpenCount(), 2);
    EXPECT_TRUE(raster.Close(true, false));
    EXPECT_TRUE(raster.IsOpen());
    EXPECT_TRUE(raster.Close(true, false));
    // This close has no open to match, yet it must succeed.
    EXPECT_TRUE(raster.Close(true, false));
    // Two opens and three closes leave 2 - 3 = -1: the count is not held at 0, so code that tests
    // for a closed raster must accept negative values.
    EXPECT_EQ(raster.GetOpenCount(), -1);
}

TEST(CompressRaster, EditRowIsCompressedBeforeTheNextRowIsDecoded) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(30, 6));
    ASSERT_TRUE(raster.Open(0, -1, -1));
    BYTE* row = nullptr;
    ASSERT_TRUE(raster.GetWritableRow(&row, 3, nullptr));
    SetRowBits(row, 2, 5);
    // Asking for another row forces row 3 out of the edit row, so its bits must be encoded before
    // the buffer is used for row 4.
    ASSERT_TRUE(raster.GetWritableRow(&row, 4, nullptr));
    // A blank row's code is a single byte, so a larger size shows that the ink written above has
    // reached the codes.
    EXPECT_GT(raster.GetRowCodeSize(3), 1);
    EXPECT_NE(raster.GetRowEntry(3).code, nullptr);
    ASSERT_TRUE(raster.Close(true, false));
    EXPECT_TRUE(ReadBack(raster).At(4, 3));
}

TEST(CompressRaster, EndEditDropsAndEndEditCommitKeeps) {
    for (const bool commit : {false, true}) {
        CCompressRasterMono raster;
        ASSERT_TRUE(raster.Create(16, 4));
        bool created = false;
        // The flag tells whether this call set up the edit, and it is handed back when the edit
        // ends.
        ASSERT_TRUE(raster.BeginEdit(&created));
        ASSERT_TRUE(created);
        BYTE* row = nullptr;
        ASSERT_TRUE(raster.GetWritableRow(&row, 1, nullptr));
        SetRowBits(row, 0, 15);
        // Both endings are told that the work succeeded; whether row 1 is kept depends on which of
        // them is called.
        ASSERT_TRUE(commit ? raster.EndEditCommit(created, true) : raster.EndEdit(created, true));
        EXPECT_EQ(ReadBack(raster).CountInk(), commit ? 16 : 0);
    }
}

TEST(CompressRaster, EndEditCommitKeepsTheCallersFailure) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(16, 4));
    bool created = false;
    ASSERT_TRUE(raster.BeginEdit(&created));
    BYTE* row = nullptr;
    ASSERT_TRUE(raster.GetWritableRow(&row, 2, nullptr));
    SetRowBits(row, 3, 9);
    // Stands for a caller that failed halfway: the error is pending before the edit is ended with
    // a success flag of false.
    ReportError("first failure", {.cancel = true});
    // Returns false because the caller failed, even though the close itself still keeps the row.
    // Pixels 3 to 9 are the 7 counted below.
    EXPECT_FALSE(raster.EndEditCommit(created, false));
    EXPECT_TRUE(IsErrorCancel()) << "the whole record survives the close";
    EXPECT_EQ(TakeError(), "first failure");
    EXPECT_EQ(ReadBack(raster).CountInk(), 7) << "the committed row is not blanked";
}

TEST(CompressRaster, BorrowedRowsNeedAnOpenRasterAndAFreeSlot) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(40, 10));
    int slot = 0;
    // Borrowing needs an open raster; the same kind of call succeeds once Open has been made.
    EXPECT_FALSE(raster.BorrowRows(&slot, 0, 1, false));
    EXPECT_EQ(TakeError(), "programming error ：圧縮イメージが、編集用にオープンされていません。");
    ASSERT_TRUE(raster.Open(0, -1, -1));
    for (int i = 0; i < 4; ++i) {
        // The bounds are passed with the higher row first, and the bands are rows 0 to 1, 2 to 3,
        // 4 to 5 and 6 to 7. They fill slots 0 to 3, which is all there are.
        ASSERT_TRUE(raster.BorrowRows(&slot, 2 * i + 1, 2 * i, false));
        EXPECT_EQ(slot, i);
    }
    EXPECT_FALSE(raster.BorrowRows(&slot, 8, 9, false));
    // A refused borrow sets the slot to -1, so the caller is not left with the number of an
    // earlier band.
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(TakeError(), "ラスターエンジンで、ワーク用のビットマップの数が多すぎます。");
    BYTE* row = nullptr;
    // Row 5 belongs to the third band, in slot 2, so this edit goes into that band and must reach
    // the codes through ReturnRows.
    ASSERT_TRUE(raster.GetWritableRow(&row, 5, nullptr));
    SetRowBits(row, 10, 19);
    ASSERT_TRUE(raster.ReturnRows(false, false));
    // Once returned, the row's entry must no longer point to a slot, or later reads would go to a
    // band that has been given up.
    EXPECT_EQ(raster.GetRowEntry(5).borrowedSlot, kNotBorrowed);
    ASSERT_TRUE(raster.Close(true, false));
    EXPECT_EQ(ReadBack(raster).CountInk(), 10);
}

TEST(CompressRaster, ABandBorrowedOverTheEditRowKeepsBothEdits) {
    Picture picture = Picture::Random(40, 6, 0.4, 3);
    CCompressRasterMono raster;
    Fill(raster, picture);
    ASSERT_TRUE(raster.Open(0, -1, -1));
    BYTE* row = nullptr;
    ASSERT_TRUE(raster.GetWritableRow(&row, 2, nullptr));
    SetRowBits(row, 0, 9);
    int slot = -1;
    // Row 2 still has its first edit waiting in the edit row. The band must take that edit over,
    // otherwise returning it would write back the older pixels.
    ASSERT_TRUE(raster.BorrowRows(&slot, 1, 3, false));
    // The same row is asked for again because it now lies in the band; the earlier pointer led to
    // the edit row.
    ASSERT_TRUE(raster.GetWritableRow(&row, 2, nullptr));
    SetRowBits(row, 20, 29);
    ASSERT_TRUE(raster.ReturnRows(false, false));
    ASSERT_TRUE(raster.Close(true, false));
    picture.FillRect(0, 2, 9, 2).FillRect(20, 2, 29, 2);
    EXPECT_EQ(ReadBack(raster), picture);
}

// The edit row goes back as it was decoded, whatever the band that covers it is borrowed as.
TEST(CompressRaster, AnInvertedBandOverTheEditRowLeavesTheRowAsItWas) {
    Picture picture = Picture::Random(40, 8, 0.4, 5);
    for (const bool invert : {false, true}) {
        CCompressRasterMono raster;
        Fill(raster, picture);
        ASSERT_TRUE(raster.Open(0, -1, -1));
        BYTE* row = nullptr;
        ASSERT_TRUE(raster.GetWritableRow(&row, 3, nullptr));
        int slot = -1;
        ASSERT_TRUE(raster.BorrowRows(&slot, 0, 5, invert));
        // The band goes back with the flag it was borrowed with, so the two inversions cancel out.
        ASSERT_TRUE(raster.ReturnRows(false, invert));
        ASSERT_TRUE(raster.Close(true, false));
        EXPECT_EQ(ReadBack(raster), picture) << invert;
    }
}

// An edit row decoded inverted goes back inverted, whatever flushes it: an edit's row table, a
// save of the open raster or a rotated copy into it.
TEST(CompressRaster, AnEditRowDecodedInvertedGoesBackAsItWas) {
    const Picture picture = Picture::Random(40, 8, 0.4, 6);
    const TempFolder folder;
    const std::function<bool(CCompressRasterMono&)> flushes[] = {
        [](CCompressRasterMono& raster) {
            // EndEdit drops what the edit changed, but the row that was waiting before BeginEdit
            // must still go back, and not inverted.
            bool created = false;
            return raster.BeginEdit(&created) && raster.EndEdit(created, true);
        },
        [&](CCompressRasterMono& raster) {
            return raster.SaveToFile(folder.File("open.bin").c_str(), false);
        },
        [&](CCompressRasterMono& raster) {
            // One pixel of row 3 onto itself, turned by 90 degrees.
            CCompressRasterMono same;
            Picture copy = picture;
            Fill(same, copy);
            CRasterRectSource request(39, 3, 39, 3);
            return raster.CopyRowsTransformed(&request, 39, 3, 0x80, &same);
        },
    };
    for (size_t i = 0; i < std::size(flushes); ++i) {
        CCompressRasterMono raster;
        Picture filled = picture;
        Fill(raster, filled);
        ASSERT_TRUE(raster.Open(0, -1, -1));
        BYTE* row = nullptr;
        // The row is decoded inverted and not edited, so any difference found at the end comes
        // from the way it was flushed.
        ASSERT_TRUE(raster.GetRowForEdit(&row, 3, true, true, nullptr, true));
        ASSERT_TRUE(flushes[i](raster)) << i << ": " << TakeError();
        ASSERT_TRUE(raster.Close(true, true));
        EXPECT_EQ(ReadBack(raster), picture) << i;
    }
}

TEST(CompressRaster, AnEditBegunOverTheEditRowKeepsBothEdits) {
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(40, 6));
    ASSERT_TRUE(raster.Open(0, -1, -1));
    ASSERT_TRUE(raster.SetPixel(1, 2, 1, true));  // waits in the edit-row cache
    bool created = false;
    // The waiting pixel must be in the row table before the fill touches the same row, or one of
    // the two edits would overwrite the other.
    ASSERT_TRUE(raster.BeginEdit(&created));
    ASSERT_TRUE(raster.FillRect(10, 2, 19, 2, 1, true));
    ASSERT_TRUE(raster.EndEditCommit(created, true));
    ASSERT_TRUE(raster.Close(true, false));
    Picture expected(40, 6);
    expected.FillRect(1, 2, 1, 2).FillRect(10, 2, 19, 2);
    EXPECT_EQ(ReadBack(raster), expected);
}

TEST(CompressRaster, ARowWrittenWholeSupersedesTheEditRow) {
    Picture picture = Picture::Random(40, 6, 0.4, 4);
    CCompressRasterMono source;
    Fill(source, picture);
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.Create(40, 6));
    ASSERT_TRUE(raster.Open(0, -1, -1));
    ASSERT_TRUE(raster.SetPixel(1, 2, 1, true));  // waits in the edit-row cache
    // All six rows are written, row 2 included. The pixel waiting for row 2 is now out of date,
    // and flushing it at Close would put the old row over the copied one.
    ASSERT_TRUE(raster.CopyRows(0, &source, 0, 5));
    ASSERT_TRUE(raster.Close(true, false));
    EXPECT_EQ(ReadBack(raster), picture);
}

// ---- Saved form --------------------------------------------------------------------------

Bytes SaveToBytes(CCompressRasterMono& raster, const TempFolder& folder) {
    const std::string path = folder.File("form.bin");
    EXPECT_TRUE(raster.SaveToFile(path.c_str(), true));
    return ReadFileBytes(path);
}

TEST(CompressRasterSavedForm, WritesTheDocumentedBytes) {
    TempFolder folder;
    CCompressRasterMono raster;
    Picture picture = Picture::FromText({"...###....#.....", "................"});
    PackedPicture packed = picture.Pack();
    ASSERT_TRUE(raster.Create(16, 2));
    ASSERT_TRUE(raster.Open(0, -1, -1));
    ASSERT_TRUE(raster.CompressRowFromBits(0, packed.Row(0), false, 0, nullptr, -1, -1, 0));
    // Null bits stand for a blank row, which is saved with kind 0 and no data bytes.
    ASSERT_TRUE(raster.CompressRowFromBits(1, nullptr, false, 0, nullptr, -1, -1, 0));
    ASSERT_TRUE(raster.Close(true, false));
    // Resolutions are saved in 16 bits: 100000 does not fit and is held at 0xFFFF, while 300 is
    // 0x012C and appears as 2C 01.
    raster.SetResolution(100000, 300);
    // After the header come three 5-byte entries of kind and offset for the two rows: row 0 at 0,
    // row 1 at 5, and a closing one at 5 that marks the end of the data. The last five bytes are
    // row 0's run lengths, white first: 3 + 3 + 4 + 1 + 5 = 16 pixels.
    const Bytes expected = {0x01, 0x00, 0xFF, 0xFF, 0x2C, 0x01, 1, 0, 0, 0, 1, 0, 0, 0, 16, 0,
                            0,    0,    2,    0,    0,    0,    5, 0, 0, 0, 1, 0, 0, 0, 0,  0,
                            5,    0,    0,    0,    0,    5,    0, 0, 0, 3, 3, 4, 1, 5};
    EXPECT_EQ(SaveToBytes(raster, folder), expected);
}

TEST(CompressRasterSavedForm, SaveLoadSaveIsByteIdentical) {
    TempFolder folder;
    Picture picture = Picture::Random(300, 40, 0.3, 3);
    for (const int method : {1, 2}) {
        CCompressRasterMono raster;
        raster.SetCompressionMethod(method);
        Fill(raster, picture);
        const Bytes first = SaveToBytes(raster, folder);
        CCompressRasterMono loaded;
        ASSERT_TRUE(loaded.LoadFile(folder.File("form.bin").c_str(), nullptr));
        // The loading raster starts with method 1, so for method 2 this value must come from the
        // file.
        EXPECT_EQ(loaded.GetCompressionMethod(), method);
        EXPECT_EQ(ReadBack(loaded), picture);
        // The second save overwrites form.bin, so the comparison is with the bytes kept in memory
        // from the first one.
        EXPECT_EQ(SaveToBytes(loaded, folder), first);
    }
}

TEST(CompressRasterSavedForm, ABandLoadsIntoBlankRows) {
    TempFolder folder;
    Picture picture = Picture::Random(50, 20, 0.5, 11);
    CCompressRasterMono raster;
    Fill(raster, picture);
    SaveToBytes(raster, folder);
    for (const bool oneBuffer : {false, true}) {
        CCompressRasterMono band;
        // Asks for rows 5 to 9, both included. The raster still gets the full 50 by 20 size, with
        // the remaining rows blank.
        ASSERT_TRUE(
            band.LoadFromFile(folder.File("form.bin").c_str(), 5, 9, oneBuffer, nullptr, nullptr));
        Picture expected(50, 20);
        for (int y = 5; y <= 9; ++y) {
            for (int x = 0; x < 50; ++x) expected.Set(x, y, picture.At(x, y));
        }
        EXPECT_EQ(ReadBack(band), expected);
    }
}

TEST(CompressRasterSavedForm, RefusesUnknownVersionsAndBrokenForms) {
    TempFolder folder;
    Picture picture = Picture::Random(40, 6, 0.5, 5);
    CCompressRasterMono raster;
    Fill(raster, picture);
    const Bytes form = SaveToBytes(raster, folder);
    const std::string path = folder.File("broken.bin");

    Bytes version3 = form;
    // The form starts with its version, so changing the first byte is enough to have it refused.
    version3[0] = 3;
    WriteFileBytes(path, version3);
    CCompressRasterMono loaded;
    EXPECT_FALSE(loaded.LoadFile(path.c_str(), nullptr));
    EXPECT_EQ(TakeError(), "このバージョンの圧縮ラスター読み込みには、対応していません。");
    EXPECT_FALSE(loaded.HasContent());

    // Every truncation and every single-byte change either loads or fails cleanly.
    for (size_t length = 0; length < form.size(); ++length) {
        WriteFileBytes(path, std::span(form.data(), length));
        CCompressRasterMono truncated;
        // The length stays below the full size, so each form is cut short and none may load.
        EXPECT_FALSE(truncated.LoadFile(path.c_str(), nullptr)) << length;
        EXPECT_TRUE(IsErrorPending());
        ResetError();
    }
    // Nothing is expected of the result, as some changes still give a readable form. What counts
    // is that loading and decoding come back without a crash.
    for (size_t at = 0; at < form.size(); ++at) {
        for (const BYTE value : {BYTE{0x00}, BYTE{0x7F}, BYTE{0xFF}}) {
            Bytes mutated = form;
            mutated[at] = value;
            WriteFileBytes(path, mutated);
            CCompressRasterMono changed;
            // A changed header may claim a huge raster, so the width is limited here and the rows
            // below, to keep the buffer and the running time small.
            if (changed.LoadFile(path.c_str(), nullptr) && changed.GetWidth() <= 1000 &&
                changed.Open(0, -1, -1)) {
                std::vector<BYTE> row(changed.GetWidth() / 8 + 9);
                for (int y = 0; y < changed.GetHeight() && y < 100; ++y) {
                    // The result is ignored because a row with a changed code may be refused.
                    changed.ExpandRow(row.data(), y, false, true);
                }
                changed.Close(true, false);
            }
            // An error left pending would otherwise carry over into the next round.
            ResetError();
        }
    }
}

TEST(CompressRasterSavedForm, AFormThatLiesAboutItselfCannotBeRead) {
    TempFolder folder;
    Picture picture = Picture::Random(40, 6, 0.5, 6);
    CCompressRasterMono raster;
    Fill(raster, picture);
    const Bytes form = SaveToBytes(raster, folder);
    // Two of the lies below need row 0 to have data bytes: calling it blank, and setting a later
    // offset back to 0.
    ASSERT_GT(raster.GetRowCodeSize(0), 0);
    const std::string path = folder.File("lying.bin");
    const std::string unreadable = "ファイル( " + path + " )から、データを読めません";
    // Byte positions of the header fields. The fields are 4 bytes with the lowest first, so adding
    // 3 reaches the top byte.
    constexpr size_t kWidth = 14;
    constexpr size_t kHeight = 18;
    constexpr size_t kDataSize = 22;
    // The table has 5 bytes per entry, a kind followed by a 4-byte offset.
    constexpr size_t kTable = 26;
    struct Lie {
        const char* what;
        size_t at;
        BYTE value;
    };
    // One byte is enough for each lie. The width is 40, so clearing its low byte makes it 0; 0x80
    // in the top byte of the height sets the sign. Position 2 * 5 + 1 is the low byte of the third
    // entry's offset, which falls back to 0 behind the second one.
    for (const Lie& lie :
         {Lie{"width 0", kWidth, 0x00}, Lie{"negative height", kHeight + 3, 0x80},
          Lie{"compression method 3", 6, 0x03}, Lie{"data beyond the file", kDataSize + 3, 0x7F},
          Lie{"row kind 7", kTable, 0x07}, Lie{"a blank row with bytes", kTable, 0x00},
          Lie{"offsets going back", kTable + 2 * 5 + 1, 0x00}}) {
        // Each round starts from a fresh copy, so a form contains one lie at a time.
        Bytes lying = form;
        lying[lie.at] = lie.value;
        WriteFileBytes(path, lying);
        CCompressRasterMono loaded;
        EXPECT_FALSE(loaded.LoadFile(path.c_str(), nullptr)) << lie.what;
        EXPECT_EQ(TakeError(), unreadable) << lie.what;
        EXPECT_FALSE(loaded.HasContent()) << lie.what;
    }
    WriteFileBytes(path, form);
    CCompressRasterMono band;
    // The file is correct this time, but its rows end at 5, so a band up to 6 must be refused and
    // not cut short.
    EXPECT_FALSE(band.LoadFromFile(path.c_str(), 2, 6, false, nullptr, nullptr));
    EXPECT_EQ(TakeError(), unreadable) << "a band past the last row";
}

TEST(CompressRasterSavedForm, ALoadIntoARasterWithContentChangesNothing) {
    TempFolder folder;
    Picture picture = Picture::Random(30, 5, 0.5, 2);
    CCompressRasterMono raster;
    Fill(raster, picture);
    SaveToBytes(raster, folder);
    // The file is valid, so the refusal is due to the content already in the raster.
    EXPECT_FALSE(raster.LoadFile(folder.File("form.bin").c_str(), nullptr));
    EXPECT_EQ(TakeError(), "圧縮データが、既に存在しています。");
    EXPECT_EQ(ReadBack(raster), picture);
}

// ---- Paging ------------------------------------------------------------------------------

TEST(CompressRasterPaging, APagedRasterKeepsItsRowsInTheWorkFile) {
    const TempWorkFolder folder;
    Picture picture = Picture::Random(200, 30, 0.3, 9);
    {
        // The raster has its own scope, so that it is destroyed before the files are counted at
        // the end.
        CCompressRasterMono raster;
        // Paging needs a work file name, which the raster has here because the work folder was set
        // up first.
        ASSERT_TRUE(raster.IsWorkFileName());
        Fill(raster, picture);
        ASSERT_TRUE(raster.SetLockDataFile(true));
        EXPECT_TRUE(raster.IsDataInWorkFile());
        EXPECT_FALSE(raster.HasRowTable());
        EXPECT_EQ(folder.CountFiles(), 1);
        EXPECT_EQ(ReadBack(raster), picture);
        // Made without an Open around it, so the rows must be brought in from the file, changed
        // and written back within this one call.
        ASSERT_TRUE(raster.SetPixel(3, 4, 1, true));
        picture.Set(3, 4);
        EXPECT_FALSE(raster.HasRowTable());
        EXPECT_EQ(ReadBack(raster), picture);
        // Switching paging off brings the rows back into memory for good, so the row table now
        // stays while the raster is closed.
        ASSERT_TRUE(raster.SetLockDataFile(false));
        EXPECT_TRUE(raster.HasRowTable());
        EXPECT_EQ(ReadBack(raster), picture);
    }
    EXPECT_EQ(folder.CountFiles(), 0) << "the work file goes with its raster";
}

TEST(CompressRasterPaging, WithoutAWorkFileNameTheRowsStayInMemory) {
    SetWorkFolder("");
    CCompressRasterMono raster;
    EXPECT_EQ(raster.GetName(), "test");
    Picture picture = Picture::Random(20, 4, 0.5, 1);
    Fill(raster, picture);
    // Refusing to page must come before the rows are given up, as they have nowhere else to go;
    // the read below checks that they are still there.
    EXPECT_FALSE(raster.SetLockDataFile(true));
    EXPECT_EQ(TakeError(),
              "Programming error : 圧縮イメージ用のテンポラリパスが設定されていません。または、"
              "ファイル名が正しくありません。");
    EXPECT_EQ(ReadBack(raster), picture);
}

TEST(CompressRasterPaging, RowsOnDemandEqualTheFullLoad) {
    const TempWorkFolder folder;
    Picture picture = Picture::Random(90, 25, 0.3, 4);
    picture.FillRect(0, 7, 89, 7, false);  // a row of saved size 0
    CCompressRasterMono raster;
    Fill(raster, picture);
    ASSERT_TRUE(raster.SetLockDataFile(true));
    // Leaves a row table whose entries point into the file, so the loop can fetch rows one by one.
    ASSERT_TRUE(raster.UnlockData(false, -1, -1, false, false));
    // 90 pixels need 12 bytes, plus the same 8 spare ones as in ReadBack.
    std::vector<BYTE> row(20);
    for (int y = 0; y < 25; ++y) {
        EXPECT_EQ(raster.GetRowEntry(y).kind, RowKind::InFile);
        ASSERT_TRUE(raster.ExpandRow(row.data(), y, false, true));
        for (int x = 0; x < 90; ++x) EXPECT_EQ(TestBit(row.data(), x), picture.At(x, y));
    }
    // Goes back to having the data locked as a whole after the single-row reads, and the picture
    // must still be the same.
    ASSERT_TRUE(raster.LockData(true));
    EXPECT_EQ(ReadBack(raster), picture);
}

// ---- Row cache ---------------------------------------------------------------------------

TEST(RowBufferCache, SlotsHoldTheBudgetAndEvictTheFartherRow) {
    CRowBufferCache cache(2, 1.5, 500);
    // The budget is in millions of bytes: 1,500,000 / 126 gives 11904 whole lines.
    EXPECT_EQ(cache.LinesFor(126, 100000), 11904);
    EXPECT_EQ(cache.LinesFor(126, 300), 300);
    // The budget would allow 1,500,000 / 5000 = 300 lines, but the minimum of 500 wins. In the
    // line before, the raster's height of 300 is the limit.
    EXPECT_EQ(cache.LinesFor(5000, 100000), 500);

    CCompressRasterMono a, b, c;
    bool valid = true;
    // The budget of about 11 bytes is worth 5 lines, so the minimum of 11 applies.
    CRowBufferCache small(2, 0.000011, 11);  // 11 lines of 2 bytes
    // Rows 10 to 20 fill all 11 lines. The flag comes back false for a line that was newly
    // assigned, which tells the caller to decode the row into it.
    for (int y = 10; y <= 20; ++y) ASSERT_NE(small.GetRow(&valid, y, &a, 2, 100), nullptr);
    EXPECT_FALSE(valid);
    small.GetRow(&valid, 12, &a, 2, 100);
    EXPECT_TRUE(valid);
    // Row 30 is 20 away from row 10 but 10 away from row 20, so row 10 is the farther one.
    small.GetRow(&valid, 30, &a, 2, 100);  // 30 - 10 > 20 - 30: the lowest gives way
    EXPECT_FALSE(small.IsCached(&a, 10));
    EXPECT_TRUE(small.IsCached(&a, 20));

    // The cache has two slots, so a and b fill it and the raster c has to push out the one used
    // longest ago.
    ASSERT_NE(cache.GetRow(&valid, 0, &a, 2, 10), nullptr);
    ASSERT_NE(cache.GetRow(&valid, 0, &b, 2, 10), nullptr);
    // The age counts back from the latest use: b was used last and has 1, so a has 2.
    EXPECT_EQ(cache.GetAgeOf(&a), 2);
    ASSERT_NE(cache.GetRow(&valid, 0, &c, 2, 10), nullptr);
    EXPECT_EQ(cache.GetCapacityOf(&a), 0) << "the older raster was evicted";
    EXPECT_EQ(cache.GetAgeOf(&b), 2);
    EXPECT_EQ(cache.GetAgeOf(&c), 1);
    // The range starts below row 0 and must be accepted. It covers row 0, so the next request has
    // to report that line as not valid.
    cache.MarkRowsStale(&c, -4, 3);
    cache.GetRow(&valid, 0, &c, 2, 10);
    EXPECT_FALSE(valid);
}

// ---- Failing allocations -------------------------------------------------------------------

TEST(CompressRaster, EveryFailingAllocationLeavesTheRowsIntact) {
    Picture picture = Picture::Random(70, 5, 0.4, 8);
    CCompressRasterMono raster;
    Fill(raster, picture);
    // Repeats the fill with allocations failing in turn. Filling the same rectangle twice gives
    // the same picture, so one raster can serve all the runs without being filled anew.
    const int64_t runs = ForEachFailingAllocation(
        [&] {
            const bool ok = raster.FillRect(3, 1, 40, 3, 1, false);
            // Read straight after the call, since FillRect opens the raster itself and must close
            // it again on its failing paths too.
            const int openCount = raster.GetOpenCount();
            return std::pair(ok, openCount);
        },
        [&](std::pair<bool, int> result) {
            EXPECT_FALSE(result.first);
            EXPECT_LE(result.second, 0) << "the open count is balanced";
            ResetError();
        });
    // Guards against a run in which no allocation failed, where the checks above would not have
    // been reached.
    EXPECT_GT(runs, 0);
    Picture expected = picture;
    expected.FillRect(3, 1, 40, 3);
    EXPECT_EQ(ReadBack(raster), expected);
}

}  // namespace
}  // namespace qmtrace
