/*
 * Makes operations on mono rasters fail on purpose and checks what they leave behind. Failures
 * come from ForEachFailingAllocation, which repeats a run with failing allocations, or from a
 * folder placed where the work file should go. In the allocation tests the run returns an Outcome,
 * and a second function then judges it together with the raster that both share. A failure must
 * leave an error with a text and no open raster. Beyond that the rules differ: a compression or
 * load leaves no content, a transform or save keeps it, and a copy leaves no partly copied rows.
 */
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bits/BitRow.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterRectSource.h"
#include "foundation/ErrorRecord.h"
#include "foundation/io/WorkFile.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"
#include "support/RasterPictures.h"
#include "support/TempFolder.h"

namespace qmtrace {
namespace {

// What a run under a failing allocation leaves; taken without allocating.
struct Outcome {
    bool ok;
    int openCount;
    bool pending;
};

// Called as the last step of a run, while allocations may still fail, so it only gathers three
// plain values and leaves the comparing to the check.
Outcome Observe(bool ok, const CCompressRasterMono& raster) {
    return {ok, raster.GetOpenCount(), IsErrorPending()};
}

void ExpectCleanFailure(const Outcome& outcome) {
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.pending);
    // The error needs a text even when it was reported for lack of memory.
    EXPECT_FALSE(CurrentError().GetMessage().empty());
    EXPECT_LE(outcome.openCount, 0) << "every open was closed";
    // Without this the pending error would carry over and be taken for a failure of the next run.
    ResetError();
}

// An allocation that the library can do without (a work-file name) may fail unseen: a run
// then succeeds, with the right result.
TEST(RasterFailures, ACompressionThatCannotAllocateLeavesAnEmptyRaster) {
    const Picture picture = Picture::Random(130, 6, 0.4, 1);
    PackedPicture packed = picture.Pack();
    CCompressRasterMono raster;
    const int64_t runs = ForEachFailingAllocation(
        [&] {
            // Each run starts empty, so a result left by an earlier run cannot pass for the result
            // of this one.
            raster.Reset(true);
            const bool ok =
                raster.CompressFromBits(packed.width, packed.height, packed.bytesPerRow,
                                        packed.bits.data(), false, false, -1, -1, -1, -1);
            return Observe(ok, raster);
        },
        [&](const Outcome& outcome) {
            if (outcome.ok) {
                EXPECT_EQ(ReadBack(raster), picture);
                return;
            }
            ExpectCleanFailure(outcome);
            EXPECT_FALSE(raster.HasContent());
        });
    // Shows that the operation was interrupted at several points; with fewer runs the test would
    // prove little. The comparison after it reads what the last run left.
    EXPECT_GT(runs, 3);
    EXPECT_EQ(ReadBack(raster), picture);
}

TEST(RasterFailures, ATransformThatCannotAllocateKeepsTheContent) {
    const Picture picture = Picture::Random(45, 30, 0.4, 2);
    // The int{} conversions give the list a single element type, which the braces need for the
    // loop.
    for (const int flags : {int{kRotate90}, int{kTurn180}, int{kCopyInvert}}) {
        CCompressRasterMono reference;
        FillRaster(reference, picture);
        ASSERT_TRUE(reference.Transform(flags, 0));
        const Picture expected = ReadBack(reference);
        CCompressRasterMono raster;
        PackedPicture packed = picture.Pack();
        const int64_t runs = ForEachFailingAllocation(
            [&] {
                raster.Reset(true);
                if (!raster.CompressFromBits(packed.width, packed.height, packed.bytesPerRow,
                                             packed.bits.data(), false, false, -1, -1, -1, -1)) {
                    return Outcome{true, 0, false};  // failed before the transform: not counted
                }
                return Observe(raster.Transform(flags, 0), raster);
            },
            [&](const Outcome& outcome) {
                if (outcome.ok) {
                    // A run whose compression failed also arrives here, marked ok but with its
                    // error still pending. Clearing it keeps the error out of the next run.
                    ResetError();
                    return;
                }
                ExpectCleanFailure(outcome);
                // A quarter turn would make the 45 by 30 picture 30 dots wide, so a width of 45
                // shows that the size was kept along with the rows.
                EXPECT_EQ(raster.GetWidth(), 45);
                EXPECT_EQ(ReadBack(raster), picture);
            });
        EXPECT_GT(runs, 3);
        EXPECT_EQ(ReadBack(raster), expected);
    }
}

TEST(RasterFailures, SavingAndLoadingFailCleanlyAtEveryAllocation) {
    TempFolder folder;
    const std::string path = folder.File("form.bin");
    const Picture picture = Picture::Random(60, 12, 0.4, 3);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    // There is no reset here: the same raster is saved again and again, and the comparison after
    // the loop shows that failed saves did not disturb it. The file left at the end is the one the
    // load below reads.
    ForEachFailingAllocation([&] { return Observe(raster.SaveToFile(path.c_str(), true), raster); },
                             [&](const Outcome& outcome) {
                                 if (!outcome.ok) ExpectCleanFailure(outcome);
                             });
    EXPECT_EQ(ReadBack(raster), picture);
    CCompressRasterMono loaded;
    ForEachFailingAllocation(
        [&] {
            // Empties the raster, so that rows loaded by an earlier run cannot hide a load that
            // failed.
            loaded.Reset(true);
            return Observe(loaded.LoadFile(path.c_str(), nullptr), loaded);
        },
        [&](const Outcome& outcome) {
            if (outcome.ok) {
                EXPECT_EQ(ReadBack(loaded), picture);
                return;
            }
            ExpectCleanFailure(outcome);
            EXPECT_FALSE(loaded.HasContent());
        });
    EXPECT_EQ(ReadBack(loaded), picture);
}

TEST(RasterFailures, ACloseOnErrorKeepsTheCancellationAndTheEditedRow) {
    const Picture picture = Picture::Random(50, 5, 0.4, 8);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    ASSERT_TRUE(raster.Open(0, -1, -1));
    BYTE* row = nullptr;
    ASSERT_TRUE(raster.GetWritableRow(&row, 2, nullptr));
    SetRowBits(row, 0, 49);
    // The cancellation comes after the edit and before the close. CloseOnError must still store
    // row 2, and must not replace the pending cancellation or its message with an error of its
    // own.
    ReportCancel();
    const std::string message = CurrentError().GetMessage();
    EXPECT_FALSE(raster.CloseOnError(false));
    EXPECT_TRUE(IsErrorCancel());
    EXPECT_EQ(CurrentError().GetMessage(), message);
    ResetError();
    EXPECT_EQ(raster.GetOpenCount(), 0);
    Picture expected = picture;
    expected.FillRect(0, 2, 49, 2);
    EXPECT_EQ(ReadBack(raster), expected) << "a close on error rolls nothing back";
}

TEST(RasterFailures, AFailedCopyLeavesTheRasterBlank) {
    const Picture picture = Picture::Random(70, 8, 0.4, 9);
    CCompressRasterMono source;
    FillRaster(source, picture);
    CCompressRasterMono copy;
    const int64_t runs = ForEachFailingAllocation(
        [&] {
            copy.Reset(true);
            return Observe(copy.CopyRaster(&source, true), copy);
        },
        [&](const Outcome& outcome) {
            if (outcome.ok) {
                EXPECT_EQ(ReadBack(copy), picture);
                return;
            }
            ExpectCleanFailure(outcome);
            // A copy that stopped midway may already have its size. Its rows must then all read as
            // blank, so that half a picture is not taken for a whole one.
            if (copy.HasContent()) {
                EXPECT_EQ(ReadBack(copy), Picture(copy.GetWidth(), copy.GetHeight()));
            }
        });
    EXPECT_GT(runs, 3);
    EXPECT_EQ(ReadBack(copy), picture);
    EXPECT_EQ(ReadBack(source), picture);
}

TEST(RasterFailures, AFailedPageOutKeepsTheRowsUntilASaveSucceeds) {
    const TempWorkFolder folder;
    const Picture picture = Picture::Random(80, 10, 0.4, 4);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    // A folder where the work file should go makes every save fail.
    std::filesystem::create_directory(raster.GetName());
    // The rows exist only in memory, so paging out must not release them before the save has
    // succeeded.
    EXPECT_FALSE(raster.SetLockDataFile(true));
    EXPECT_TRUE(IsErrorPending());
    ResetError();
    EXPECT_TRUE(raster.HasRowTable());
    EXPECT_EQ(ReadBack(raster), picture);
    std::filesystem::remove(raster.GetName());
    // With the folder gone the same call works, so the earlier failure did not leave the raster
    // stuck.
    ASSERT_TRUE(raster.SetLockDataFile(true));
    EXPECT_FALSE(raster.HasRowTable());
    EXPECT_EQ(ReadBack(raster), picture);
}

TEST(RasterFailures, AFailedOperationAfterAFailedSaveKeepsTheRows) {
    const TempWorkFolder folder;
    const Picture picture = Picture::Random(80, 10, 0.4, 5);
    CCompressRasterMono raster;
    FillRaster(raster, picture);
    ASSERT_TRUE(raster.SetLockDataFile(true));
    ASSERT_TRUE(raster.Open(0, -1, -1));
    ASSERT_TRUE(raster.WriteRowSpan(2, 0, 79, 1));
    // A folder in place of the work file makes the save at the close fail.
    std::filesystem::remove(raster.GetName());
    std::filesystem::create_directory(raster.GetName());
    // The edit of row 2 has not reached any file, so the raster must go on holding its rows after
    // this failed close.
    EXPECT_FALSE(raster.Close(true, false));
    ResetError();
    // An operation that fails closes without saving; the rows in memory are the only content.
    ASSERT_TRUE(raster.Open(0, -1, -1));
    // Dropping the rows here, as if the file could supply them again, would lose the whole
    // picture.
    EXPECT_FALSE(raster.CloseOnError(false));
    EXPECT_TRUE(raster.HasRowTable());
    std::filesystem::remove(raster.GetName());
    Picture expected = picture;
    expected.FillRect(0, 2, 79, 2);
    // Reading back opens and closes the raster, and that close makes up for the failed save.
    // HasRowTable must therefore be checked after this line, not before.
    EXPECT_EQ(ReadBack(raster), expected);
    EXPECT_FALSE(raster.HasRowTable()) << "the next save succeeds and pages the rows out";
}

TEST(RasterFailures, AFailedPhaseOfANeverSavedPagedRasterKeepsItsRows) {
    const TempWorkFolder folder;
    CCompressRasterMono raster;
    // Paging is turned on before there is any content, so no saved form exists that a failed phase
    // could fall back on.
    ASSERT_TRUE(raster.SetLockDataFile(true));
    ASSERT_TRUE(raster.BeginCompressRows(20, 3));
    // A row of 20 dots takes two whole bytes and the upper half of the third. Each 0xF0 has its
    // upper four bits set, so the row gives 4 + 4 + 4 = 12 ink dots. Rows 0 and 2 are not supplied
    // and add none.
    std::vector<BYTE> row(3, 0xF0);
    ASSERT_TRUE(raster.CompressRowFromBits(1, row.data(), false, 0, nullptr, -1, -1, 0));
    EXPECT_TRUE(raster.EndCompressRows(false));
    EXPECT_TRUE(raster.HasRowTable());
    EXPECT_EQ(ReadBack(raster).CountInk(), 12);
}

}  // namespace
}  // namespace qmtrace
