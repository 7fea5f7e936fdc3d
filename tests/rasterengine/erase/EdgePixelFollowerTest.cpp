// The edge pixel follower on small drawn figures: the boundary of a square walked once in either
// sense, the step limit, the outer points, and the three refusals.
#include <algorithm>
#include <set>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "rasterengine/erase/EdgePixelFollower.h"
#include "support/Errors.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

// A follower attached to a host's copy of `picture`.
class FollowerFixture {
public:
    // The bitmap record covers the whole picture, with inclusive corners, hence the width and
    // height less one. It is handed over by address, so it is kept as a member beside the packed
    // pixels and lives as long as the fixture.
    explicit FollowerFixture(const Picture& picture) : m_packed(picture.Pack()) {
        m_bitmap = m_packed.Bitmap();
        m_image.SetBitmapRecord(&m_bitmap, 0, 0, m_bitmap.bmWidth - 1, m_bitmap.bmHeight - 1,
                                false);
        follower.AttachImage(m_image);
        // Clears what earlier work may have left, so that a message taken later comes from the
        // follow call under test.
        ResetError();
    }

    CEdgePixelFollower follower;

private:
    PackedPicture m_packed;
    BITMAP m_bitmap;
    CImageReference m_image;
};

// FillRect takes inclusive corners, so the block is 5 by 5 pixels, columns and rows 10 to 14.
Picture Square() {
    Picture picture(30, 30);
    picture.FillRect(10, 10, 14, 14);
    return picture;
}

// The 25 pixels of the square without its inner 3 by 3 leave 16. As a set they say nothing about
// the order of the walk.
std::set<std::pair<int, int>> RingOfSquare() {
    std::set<std::pair<int, int>> ring;
    for (int y = 10; y <= 14; ++y)
        for (int x = 10; x <= 14; ++x)
            if (x == 10 || x == 14 || y == 10 || y == 14) ring.insert({x, y});
    return ring;
}

TEST(EdgePixelFollowerTest, WalksAClosedBoundaryOnceInEitherSense) {
    FollowerFixture fixture(Square());
    ASSERT_TRUE(fixture.follower.FollowBothWays({10, 12}, {9, 12}, 4)) << TakeError();
    for (int slot = 0; slot < 2; ++slot) {
        const CPointList& list = fixture.follower.GetList(slot);
        // The 16 ring pixels, and the start once more at the end to close the walk.
        ASSERT_EQ(list.GetSize(), 17) << "slot " << slot;
        EXPECT_EQ(list[0], (CPoint{10, 12}));
        EXPECT_EQ(list[16], (CPoint{10, 12}));
        std::set<std::pair<int, int>> visited;
        // Stops at 15 because each step looks at the next entry; the last one compares 15 with 16
        // and so covers the closing step too.
        for (int i = 0; i < 16; ++i) {
            visited.insert({list[i].x, list[i].y});
            EXPECT_LE(
                std::max(std::abs(list[i].x - list[i + 1].x), std::abs(list[i].y - list[i + 1].y)),
                1);
        }
        // Sixteen entries can only give a set of 16 if no pixel comes twice, so equality proves
        // both that the ring is complete and that nothing is repeated.
        EXPECT_EQ(visited, RingOfSquare()) << "slot " << slot;
    }
    // The two senses walk the ring in opposite orders.
    for (int i = 0; i <= 16; ++i)
        EXPECT_EQ(fixture.follower.GetList(0)[i], fixture.follower.GetList(1)[16 - i]);
}

// The background around the square is followed as well, its inside colour the background.
TEST(EdgePixelFollowerTest, FollowsFromTheOutsidePixel) {
    FollowerFixture fixture(Square());
    ASSERT_TRUE(fixture.follower.Follow({9, 12}, {10, 12}, 0, 0)) << TakeError();
    EXPECT_FALSE(fixture.follower.IsInsideForeground());
    const CPointList& list = fixture.follower.GetList(0);
    ASSERT_GE(list.GetSize(), 3);
    for (int i = 0; i < list.GetSize(); ++i) {
        EXPECT_FALSE(Square().At(list[i].x, list[i].y));
        // The one-pixel frame round the square: its columns and rows 10 to 14, widened by one on
        // each side.
        EXPECT_TRUE(list[i].x >= 9 && list[i].x <= 15 && list[i].y >= 9 && list[i].y <= 15);
    }
}

TEST(EdgePixelFollowerTest, StopsAfterTheStepLimitAndRecordsOuterPoints) {
    FollowerFixture fixture(Square());
    // A full walk of this square stores 17 points, so a list of exactly three shows that the limit
    // ended it. Reaching the limit still counts as success.
    fixture.follower.SetMaxSteps(3);
    fixture.follower.SetRecordOuterPoints(true);
    ASSERT_TRUE(fixture.follower.Follow({10, 12}, {9, 12}, 0, 0)) << TakeError();
    const CPointList& list = fixture.follower.GetList(0);
    ASSERT_EQ(list.GetSize(), 3);
    const CPoint last = list[2];
    const CPoint outer = fixture.follower.GetOuterPoint(0);
    // The larger of the two coordinate differences is at most 1 for a pixel and its eight
    // neighbours, so a diagonal neighbour is accepted as well.
    EXPECT_LE(std::max(std::abs(outer.x - last.x), std::abs(outer.y - last.y)), 1);
    EXPECT_FALSE(Square().At(outer.x, outer.y));
}

struct RefusalCase {
    const char* name;
    CPoint p;
    CPoint q;
    const char* message;
};

TEST(EdgePixelFollowerTest, RefusesWhatCannotBeFollowed) {
    Picture picture(20, 20);
    picture.Set(5, 5);    // alone
    picture.Set(10, 10);  // a diagonal pair
    picture.Set(11, 11);
    picture.FillRect(15, 2, 17, 4);  // a block
    // The first pair is two columns apart; the second is adjacent, but both pixels are ink of the
    // block. The last two start correctly, on ink with background beside it, yet the start has no
    // ink neighbour at all, or only the diagonal one at (11, 11).
    const RefusalCase cases[] = {
        {"two apart",
         {15, 3},
         {13, 3},
         "指定された座標が、正しくないため、辺のピクセル追跡ができません。"},
        {"same colour",
         {15, 3},
         {16, 3},
         "指定されたラスターの点の色が、正しくないため、辺のピクセル追跡ができません。"},
        {"lone pixel", {5, 5}, {4, 5}, "辺のトレースができません。"},
        {"diagonal between two pixels", {10, 10}, {9, 10}, "辺のトレースができません。"},
    };
    for (const RefusalCase& c : cases) {
        // A new fixture for each case, since its constructor also resets the error.
        FollowerFixture fixture(picture);
        EXPECT_FALSE(fixture.follower.Follow(c.p, c.q, 0, 0)) << c.name;
        EXPECT_EQ(TakeError(), c.message) << c.name;
    }
}

}  // namespace
}  // namespace qmtrace
