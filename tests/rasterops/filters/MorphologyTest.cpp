/*
 * Compares the fast bit-parallel and table filters with slow models that look at one pixel at a
 * time. DilateErodeBuffer is run on a GuardedPlane through RunBuffer and checked against
 * BoxMorphology; a positive count grows ink and a negative one shrinks it. The filter classes are
 * attached to a packed picture's bitmap with an inclusive clip rectangle, run, and read back from
 * the same packed picture. Further tests cover the bytes around the buffer, progress reports and
 * the handling of edges.
 */
#include <vector>

#include <gtest/gtest.h>

#include "foundation/task/Progress.h"
#include "rasterops/filters/EndPointFilter.h"
#include "rasterops/filters/FilterModel.h"
#include "rasterops/filters/Morphology.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

// Box morphology: each result pixel reads the pixels from -lo to +hi away in both directions.
// Pixels off the picture count as clear; the erosions below keep their ink away from the edges.
Picture BoxMorphology(const Picture& picture, int lo, int hi, bool dilate) {
    Picture result(picture.Width(), picture.Height());
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) {
            // The starting values are the neutral ones: no ink seen yet for a dilation, no gap
            // seen yet for an erosion.
            bool any = false;
            bool all = true;
            for (int dy = -lo; dy <= hi; ++dy) {
                for (int dx = -lo; dx <= hi; ++dx) {
                    const bool set = picture.At(x + dx, y + dy);
                    any = any || set;
                    all = all && set;
                }
            }
            result.Set(x, y, dilate ? any : all);
        }
    }
    return result;
}

Picture RunBuffer(const Picture& picture, int n) {
    // Rows are rounded up to whole bytes, so a width of 45 takes 6 bytes and leaves 3 unused bits
    // at the end of each row.
    GuardedPlane image(picture, (picture.Width() + 7) / 8);
    GuardedPlane work(Picture(picture.Width(), picture.Height()), (picture.Width() + 7) / 8);
    EXPECT_TRUE(
        DilateErodeBuffer(work.Data(), image.Data(), image.RowBytes(), image.Size(), n, nullptr));
    // The result is read from image, which is changed in place; work is scratch space of the same
    // shape, guard included.
    const Picture full = image.ToPicture();
    Picture result(picture.Width(), picture.Height());
    for (int y = 0; y < picture.Height(); ++y) {
        // Cropping to the picture's width drops ink that a dilation pushed into the unused bits,
        // which the model has no pixels for.
        for (int x = 0; x < picture.Width(); ++x) result.Set(x, y, full.At(x, y));
    }
    return result;
}

// Ink that keeps `margin` blank pixels from every edge.
Picture RandomBlobs(int width, int height, int margin, unsigned seed) {
    const Picture noise = Picture::Random(width, height, 0.08, seed);
    Picture picture(width, height);
    for (int y = margin; y < height - margin; ++y) {
        for (int x = margin; x < width - margin; ++x) {
            // Each noise pixel becomes a run of up to three pixels, cut short at the right so that
            // the margin stays blank.
            if (noise.At(x, y)) picture.FillRect(x, y, std::min(x + 2, width - margin - 1), y);
        }
    }
    // A block of 10 by 8 pixels, so that erosion has something to leave. The count -6 needs a full
    // 7 by 7 box, which still fits here at 4 by 2 positions, while the thin random runs would
    // mostly vanish.
    picture.FillRect(margin + 3, margin + 2, margin + 12, margin + 9);
    return picture;
}

TEST(DilateErodeBufferTest, EqualsBoxMorphologyForEveryCount) {
    for (int n = -6; n <= 6; ++n) {
        const int size = n < 0 ? -n : n;
        // An odd count puts the extra pixel down and to the right. For 3, lo is 1 and hi is 2: ink
        // at x = 10 grows to 9 through 12. Seen from the result, a pixel reads from -2 to +1,
        // which is why the dilation model gets hi and lo swapped.
        const int lo = size / 2;
        const int hi = (size + 1) / 2;
        // The margin of 8 exceeds the largest reach of 3, so the edges, where buffer and model
        // differ, play no part. The seed changes with n, giving each count its own picture.
        const Picture picture = RandomBlobs(45, 30, 8, 20 + n);
        // A dilation grows ink by lo up and left and by hi down and right; an erosion keeps a
        // pixel whose box from -lo to +hi is full.
        const Picture expected = n > 0   ? BoxMorphology(picture, hi, lo, true)
                                 : n < 0 ? BoxMorphology(picture, lo, hi, false)
                                         : picture;
        EXPECT_EQ(RunBuffer(picture, n), expected) << "n = " << n;
    }
}

TEST(DilateErodeBufferTest, AnOddCountAndItsNegativeGiveBackAnIsolatedBlock) {
    const Picture block = Picture(32, 24).FillRect(12, 9, 15, 12);
    // With n = 3 the columns 12 to 15 grow to 11 to 17. The erosion keeps x where x - 1 to x + 2
    // is full, which is 12 to 15 again. The block has to stand alone, since a gap closed by the
    // dilation would not open again.
    for (int n : {1, 3, 5}) EXPECT_EQ(RunBuffer(RunBuffer(block, n), -n), block) << n;
}

TEST(DilateErodeBufferTest, ErosionEatsFromTheSidesButNotFromTheFirstAndLastRows) {
    // The unused bits of each row are clear and act; the rows beyond the range do not.
    const Picture solid = Picture(12, 8).FillRect(0, 0, 11, 7);
    // Twelve pixels take two bytes, leaving four clear bits to the right of each row. The byte
    // before a row's first is the last byte of the row above, so its clear bits also eat the left
    // column.
    const Picture result = RunBuffer(solid, -2);
    EXPECT_EQ(result, Picture(12, 8).FillRect(1, 0, 10, 7));
}

TEST(DilateErodeBufferTest, TheOddStepChangesOnlyTheByteRange) {
    // Ink in the first and last bytes and rows; the guard rows and bytes around the range hold
    // a pattern that must come through unchanged.
    constexpr int kRowBytes = 3;
    constexpr int kRows = 4;
    constexpr ptrdiff_t kSize = kRowBytes * kRows;
    for (const int n : {1, -1, 3, -3}) {
        // Each pattern has ink next to clear bits within the byte, so that a dilation has room to
        // grow and an erosion has an edge to eat.
        const BYTE fill = n > 0 ? 0x81 : 0x7E;
        // 12 bytes of rows plus a guard of one 3 byte row and one byte on each side make 20; the
        // range is bytes 4 to 15. A guard that is not blank would show a stray write of zeros as
        // well as one of ones.
        std::vector<BYTE> image(kSize + 2 * (kRowBytes + 1), 0x5A);
        std::vector<BYTE> work(image.size(), 0);
        BYTE* range = image.data() + kRowBytes + 1;
        for (ptrdiff_t i = 0; i < kSize; ++i) range[i] = fill;
        const std::vector<BYTE> before = image;
        ASSERT_TRUE(
            DilateErodeBuffer(work.data() + kRowBytes + 1, range, kRowBytes, kSize, n, nullptr));
        for (size_t i = 0; i < image.size(); ++i) {
            const bool inside = i >= kRowBytes + 1 && i < kRowBytes + 1 + kSize;
            if (!inside) {
                EXPECT_EQ(image[i], before[i]) << "n = " << n << ", byte " << i;
            }
        }
        // Each byte's own pixels act on it, so the range did change.
        EXPECT_NE(std::vector<BYTE>(range, range + kSize),
                  std::vector<BYTE>(before.begin() + kRowBytes + 1,
                                    before.begin() + kRowBytes + 1 + kSize))
            << "n = " << n;
    }
}

TEST(DilateErodeBufferTest, ANegativeByteCountFails) {
    BYTE image[32] = {};
    BYTE work[32] = {};
    // The offset of 8 leaves more than a 4 byte row and one byte in front of each range. The
    // refusal therefore comes from the count alone.
    EXPECT_FALSE(DilateErodeBuffer(work + 8, image + 8, 4, -4, 2, nullptr));
    EXPECT_EQ(TakeError(), "ラスター膨張の計算ができません。");
}

// Logs the percentages and can refuse one. The value is stored before the test, so the refused
// report is in the list as well. Cancel is never signalled, which leaves the refusal as the one
// way this class stops a run.
class RecordingProgress : public CProgressNotify {
public:
    bool OnProcessProgress(int percent) override {
        values.push_back(percent);
        return values.size() < refuseAt;
    }
    bool OnProcessCheckCancel() override { return false; }

    std::vector<int> values;
    size_t refuseAt = 100;
};

TEST(DilateErodeBufferTest, ReportsEachDoubleStepAndStopsWhenAReportIsRefused) {
    const Picture picture = Picture(20, 20).FillRect(8, 8, 9, 9);
    GuardedPlane image(picture, 3);
    GuardedPlane work(picture, 3);
    RecordingProgress progress;
    ASSERT_TRUE(DilateErodeBuffer(work.Data(), image.Data(), 3, image.Size(), 5, &progress));
    // A count of 5 holds two double steps and one single step, so the progress moves by halves.
    EXPECT_EQ(progress.values, (std::vector<int>{0, 0, 50, 100}));

    RecordingProgress refusing;
    refusing.refuseAt = 2;
    EXPECT_FALSE(DilateErodeBuffer(work.Data(), image.Data(), 3, image.Size(), 5, &refusing));
    // Two values and no third: nothing is reported after the refusal.
    EXPECT_EQ(refusing.values.size(), 2u);
}

TEST(DilateFilterTest, EachPassIsTheThreeByThreeMaximumInsideTheClip) {
    const Picture picture = Picture::Random(50, 20, 0.05, 5);
    PackedPicture packed = picture.Pack();
    CDilateFilter filter;
    // The bitmap refers to the bits that packed owns, so packed must outlive the run and shows the
    // result afterwards.
    BITMAP bitmap = packed.Bitmap();
    ASSERT_TRUE(filter.AttachBitmap(bitmap, 3, 2, 45, 17));
    ASSERT_TRUE(filter.Run(-1, 2));
    Picture expected = picture;
    for (int pass = 0; pass < 2; ++pass) {
        // Ink outside the clip is left out before growing, so it cannot spread inwards. Afterwards
        // just the clip is copied back, so the outside keeps its pixels and growth past the border
        // is lost. The second pass starts from the first one's result.
        Picture clipped(50, 20);
        for (int y = 2; y <= 17; ++y) {
            for (int x = 3; x <= 45; ++x) clipped.Set(x, y, expected.At(x, y));
        }
        const Picture grown = BoxMorphology(clipped, 1, 1, true);
        for (int y = 2; y <= 17; ++y) {
            for (int x = 3; x <= 45; ++x) expected.Set(x, y, grown.At(x, y));
        }
    }
    EXPECT_EQ(Picture::FromPacked(packed), expected);
    // Zero passes is a valid request and succeeds.
    EXPECT_TRUE(filter.Run(-1, 0));
}

// Pixels off the picture count as clear, so ink that touches its edges erodes from them too.
TEST(ErodeFilterTest, EachPassIsTheThreeByThreeMinimumUntilNothingChanges) {
    // The 11 by 11 block loses one pixel on each side in a pass: 11, 9, 7, 5, 3, 1 and then
    // nothing. It takes all six passes, and the last one must find the picture empty.
    const Picture picture = RandomBlobs(45, 23, 0, 9).FillRect(20, 5, 30, 15);
    Picture expected = picture;
    for (int count = 1; count <= 6; ++count) {
        // The filter starts again from the first picture with count passes, while expected moves
        // on by one erosion a round. Both have then been eroded count times.
        PackedPicture packed = picture.Pack();
        BITMAP bitmap = packed.Bitmap();
        CErodeFilter filter;
        ASSERT_TRUE(filter.AttachBitmap(bitmap, 0, 0, 44, 22));
        ASSERT_TRUE(filter.Run(CNeighborLutFilter::kCycle, count, true));
        expected = BoxMorphology(expected, 1, 1, false);
        EXPECT_EQ(Picture::FromPacked(packed), expected) << count;
    }
    EXPECT_EQ(expected.CountInk(), 0);
}

// One pass of a one-pass filter over the whole picture.
template <class Filter>
Picture RunOnce(const Picture& picture) {
    PackedPicture packed = picture.Pack();
    Filter filter;
    BITMAP bitmap = packed.Bitmap();
    EXPECT_TRUE(filter.AttachBitmap(bitmap, 0, 0, picture.Width() - 1, picture.Height() - 1));
    EXPECT_TRUE(filter.Run(0, 1, false));
    return Picture::FromPacked(packed);
}

TEST(DotRemoveFilterTest, RemovesPixelsWithFewerThanThreeNeighbours) {
    const Picture picture = Picture::FromText({
        "#.........",
        "...####...",
        "..........",
        "......###.",
        "......###.",
        "#.#.......",
        ".#........",
        ".#........",
    });
    // The pixel at (1,6) has exactly three neighbours and stays, although all three go in the same
    // pass. Neighbours are thus counted in the picture as it was before the pass. The block of 3
    // by 2 keeps its corners for the same reason: each has three neighbours.
    EXPECT_EQ(RunOnce<CDotRemoveFilter>(picture), Picture::FromText({
                                                      "..........",
                                                      "..........",
                                                      "..........",
                                                      "......###.",
                                                      "......###.",
                                                      "..........",
                                                      ".#........",
                                                      "..........",
                                                  }));
}

TEST(EndPointFilterTest, KeepsLineEndsAndDotsAndThenChangesNothing) {
    const Picture picture = Picture::FromText({
        "#.........",
        "...####...",
        "..........",
        "......#...",
        ".......#..",
        "........#.",
        ".##.......",
        ".##.......",
    });
    const Picture ends = Picture::FromText({
        "#.........",
        "...#..#...",
        "..........",
        "......#...",
        "..........",
        "........#.",
        "..........",
        "..........",
    });
    // The pixels kept here have at most one ink neighbour. The inner pixels of both lines have
    // two, and those of the 2 by 2 block three, so they go.
    EXPECT_EQ(RunOnce<CEndPointFilter>(picture), ends);
    // The ends that remain touch no other ink, so they now count as dots and a further pass keeps
    // them.
    EXPECT_EQ(RunOnce<CEndPointFilter>(ends), ends);

    PackedPicture packed = picture.Pack();
    const auto filter = NewEndPointFilter();
    ASSERT_NE(filter, nullptr);
    BITMAP bitmap = packed.Bitmap();
    ASSERT_TRUE(filter->AttachBitmap(bitmap, 0, 0, 9, 7));
    // More than one pass is allowed here, and the result is still that of a single pass.
    EXPECT_TRUE(filter->Run(CNeighborLutFilter::kCycleUntilConverged, 2));
    EXPECT_EQ(Picture::FromPacked(packed), ends);
}

}  // namespace
}  // namespace qmtrace
