/*
 * Checks the removal of small 4-connected groups of ink from a one-bit image, by hand-drawn
 * pictures and by comparison with a component labelling. A picture is packed into a bitmap, bound
 * to an image reference with an optional clip, and erased in place, so results are read back from
 * the packed bytes. The scan leaves out the last byte of each row and the last row, and the
 * pictures are drawn with that in mind. Progress texts and failed allocations are covered too.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/access/ImageReference.h"
#include "platform/Window.h"
#include "rasterops/filters/SmallDotEraser.h"
#include "support/Errors.h"
#include "support/FailingAllocation.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

// Stands in for the progress window and keeps its own copy of each text, in order, since a
// string_view does not own its characters.
class TextWindow : public CWnd {
public:
    void SetWindowText(std::string_view text) override { texts.emplace_back(text); }
    std::vector<std::string> texts;
};

// Erases in a copy of the picture, whose rows carry one spare byte as the host's rows would.
Picture Erase(const Picture& picture, int dotLimit, RECT clip = {-1, -1, -1, -1},
              CWnd* window = nullptr) {
    PackedPicture packed = picture.Pack(1);
    BITMAP bitmap = packed.Bitmap();
    CImageReference reference;
    // Corners of -1 set no clip, so the whole image is taken.
    reference.SetBitmapRecord(&bitmap, clip.left, clip.top, clip.right, clip.bottom, false);
    CSmallDotEraser eraser(window);
    EXPECT_TRUE(eraser.EraseSmallDots(reference, dotLimit));
    return Picture::FromPacked(packed);
}

// The groups of at most `limit` pixels, 4-connected, removed one pixel at a time.
Picture EraseNaively(const Picture& picture, int limit) {
    Picture result = picture;
    for (const std::vector<POINT>& group : picture.Components(Connectivity::Four)) {
        if (static_cast<int>(group.size()) > limit) continue;
        for (const POINT& p : group) result.Set(p.x, p.y, false);
    }
    return result;
}

// The limit is inclusive: groups of 1, 2 and 3 pixels go and the row of 4 stays. The two pixels
// that touch only at a corner are separate groups of one, so both go. A limit of 0 erases nothing.
TEST(SmallDotEraserTest, ErasesGroupsUpToTheLimitAndKeepsLargerOnes) {
    const Picture picture = Picture::FromText({
        "....................",
        ".#....##....#.......",
        "............##......",
        "....####............",
        "..........#.........",
        "...........#........",
        "....................",
    });
    EXPECT_EQ(Erase(picture, 3), Picture::FromText({
                                     "....................",
                                     "....................",
                                     "....................",
                                     "....####............",
                                     "....................",
                                     "....................",
                                     "....................",
                                 }));
    EXPECT_EQ(Erase(picture, 0), picture);
}

TEST(SmallDotEraserTest, MatchesComponentLabellingOnRandomImages) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        Picture picture = Picture::Random(70, 40, 0.3, seed);
        // The area is 41 by 21 pixels, far above the largest limit of 12, so it has to survive in
        // both results.
        picture.FillRect(20, 10, 60, 30);  // a solid area whose inside the scan skips
        // The scan leaves the last byte of each row and the last row out, so keep them blank.
        for (int y = 0; y < 40; ++y) picture.FillRect(64, y, 69, y, false);
        picture.FillRect(0, 39, 69, 39, false);
        for (int limit : {1, 4, 12}) {
            EXPECT_EQ(Erase(picture, limit), EraseNaively(picture, limit)) << seed << " " << limit;
        }
    }
}

TEST(SmallDotEraserTest, SpecksOnlyInTheLastByteOrTheLastRowStay) {
    // A row of 20 pixels takes three bytes; the scan stops before the third.
    Picture picture(20, 6);
    // Pixel 18 lies in the third byte, which holds pixels 16 to 23, and row 5 is the last of the
    // six. Either speck is well within the limit of 3 used below.
    picture.Set(18, 2);
    picture.Set(5, 5);
    PackedPicture packed = picture.Pack();
    BITMAP bitmap = packed.Bitmap();
    CImageReference reference;
    reference.SetBitmapRecord(&bitmap, -1, -1, -1, -1, false);
    CSmallDotEraser eraser;
    ASSERT_TRUE(eraser.EraseSmallDots(reference, 3));
    EXPECT_EQ(Picture::FromPacked(packed), picture);
}

TEST(SmallDotEraserTest, ASingleRowClipChangesNothingAndClearsTheProgressText) {
    const Picture picture = Picture(300, 240).FillRect(10, 150, 10, 150).FillRect(40, 120, 40, 120);
    TextWindow window;
    // The clip holds the speck at (10, 150), but its one row is also its last, which the scan
    // leaves out. No row text appears, just the empty text that ends a run.
    EXPECT_EQ(Erase(picture, 3, {0, 150, 299, 150}, &window), picture);
    EXPECT_EQ(window.texts, std::vector<std::string>{""});

    TextWindow rows;
    // The same picture without a clip loses both specks. The row text appears at every hundredth
    // row, so 240 rows give three texts before the empty one.
    EXPECT_EQ(Erase(picture, 3, {-1, -1, -1, -1}, &rows), Picture(300, 240));
    EXPECT_EQ(rows.texts, (std::vector<std::string>{"処理中 ： y [0]", "処理中 ： y [100]",
                                                    "処理中 ： y [200]", ""}));
}

TEST(SmallDotEraserTest, TheClipKeepsWhatLiesOutsideIt) {
    // One speck lies left of the clip, one inside it and one below it. Only the one at (30, 5)
    // goes.
    const Picture picture =
        Picture(40, 20).FillRect(5, 5, 5, 5).FillRect(30, 5, 30, 5).FillRect(30, 15, 30, 15);
    EXPECT_EQ(Erase(picture, 3, {20, 0, 39, 10}),
              Picture(40, 20).FillRect(5, 5, 5, 5).FillRect(30, 15, 30, 15));
}

TEST(SmallDotEraserTest, AFailedStackAllocationFailsWithTheMemoryMessage) {
    PackedPicture packed = Picture(16, 4).FillRect(3, 1, 3, 1).Pack();
    BITMAP bitmap = packed.Bitmap();
    CImageReference reference;
    reference.SetBitmapRecord(&bitmap, -1, -1, -1, -1, false);
    CSmallDotEraser eraser;
    int limit = 5;  // a new limit each time, so that the stacks are allocated again
    ForEachFailingAllocation([&] { return eraser.EraseSmallDots(reference, ++limit); },
                             [](bool erased) {
                                 // A run that succeeds is accepted here; the rule is that a failed
                                 // one must leave a message behind.
                                 if (!erased) {
                                     EXPECT_NE(TakeError(), "");
                                 }
                             });
    const auto made = NewSmallDotEraser();
    ASSERT_NE(made, nullptr);
    // The factory's defaults: groups of up to 3 pixels, joined through their four sides.
    EXPECT_EQ(made->GetDotLimit(), 3);
    EXPECT_EQ(made->GetConnectivity(), 4);
}

}  // namespace
}  // namespace qmtrace
