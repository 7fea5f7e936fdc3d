/*
 * Runs CSeedFill over small pictures through its callbacks and checks which pixels are taken, in
 * what order, and how a fill ends. PictureSeedFill answers Test from the picture and from its own
 * record of marks, so Mark changes what Test says next, while OnPixel and End log what the fill
 * reports. The tests call Setup, then Fill with a seed pixel, and read the logs afterwards.
 */
#include <algorithm>
#include <vector>

#include <gmock/gmock.h>

#include "rasterops/fill/SeedFill.h"
#include "support/Errors.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

using testing::ElementsAre;

// Takes the ink of a picture, keeping the marks in a picture of its own.
class PictureSeedFill : public CSeedFill {
public:
    explicit PictureSeedFill(const Picture& picture)
        : m_picture(picture), m_taken(picture.Width(), picture.Height()) {}

    // The second condition keeps a pixel from being taken again when several neighbours reach it.
    // m_taken is not cleared between fills, so a second fill on one object would see the first
    // one's ink as gone.
    bool Test(int x, int y) override { return m_picture.At(x, y) && !m_taken.At(x, y); }
    void Mark(int x, int y) override { m_taken.Set(x, y); }
    bool OnPixel(int index, int x, int y) override {
        indices.push_back(index);
        pixels.push_back({x, y});
        return true;
    }
    bool End(int count) override {
        endCounts.push_back(count);
        return true;
    }

    std::vector<int> indices;
    std::vector<POINT> pixels;
    std::vector<int> endCounts;

private:
    // Held by reference, so the picture must outlive the fill.
    const Picture& m_picture;
    Picture m_taken;
};

// Orders a copy by row, then by column, because a fill and a labelling may list the same pixels
// differently. Duplicates survive the sort, so a pixel taken twice still breaks a comparison.
std::vector<POINT> Sorted(std::vector<POINT> points) {
    std::sort(points.begin(), points.end(),
              [](POINT a, POINT b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return points;
}

TEST(SeedFillTest, ALonePixelIsTakenOnce) {
    const Picture picture = Picture::FromText({"...", ".#.", "..."});
    PictureSeedFill fill(picture);
    ASSERT_TRUE(fill.Setup(16, CSeedFill::kNoLimit));
    ASSERT_TRUE(fill.Fill(1, 1));
    EXPECT_THAT(fill.pixels, ElementsAre(POINT{1, 1}));
    EXPECT_THAT(fill.endCounts, ElementsAre(1));
}

TEST(SeedFillTest, TakesEdgeNeighboursBeforeCorners) {
    const Picture picture = Picture::FromText({".....", ".###.", ".###.", ".###.", "....."});
    PictureSeedFill fill(picture);
    ASSERT_TRUE(fill.Setup(16, CSeedFill::kNoLimit));
    ASSERT_TRUE(fill.Fill(2, 2));
    EXPECT_THAT(fill.indices, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8));
    // The seed comes first, then up, down, left and right, then the two left corners and the two
    // right ones.
    EXPECT_THAT(fill.pixels,
                ElementsAre(POINT{2, 2}, POINT{2, 1}, POINT{2, 3}, POINT{1, 2}, POINT{3, 2},
                            POINT{1, 1}, POINT{1, 3}, POINT{3, 1}, POINT{3, 3}));
    EXPECT_THAT(fill.endCounts, ElementsAre(9));
}

TEST(SeedFillTest, FourNeighboursReachCornersThroughEdges) {
    const Picture picture = Picture::FromText({"###", "###", "###"});
    PictureSeedFill fill(picture);
    fill.SetNeighborhood(CSeedFill::kFourNeighbors);
    ASSERT_TRUE(fill.Setup(16, CSeedFill::kNoLimit));
    ASSERT_TRUE(fill.Fill(1, 1));
    EXPECT_EQ(fill.pixels.size(), 9u);
    EXPECT_EQ(Sorted(fill.pixels), Sorted(picture.Component({1, 1}, Connectivity::Four)));
}

TEST(SeedFillTest, EqualsALabellingOfTheInk) {
    const Picture picture = Picture::Random(61, 47, 0.55, 7);
    for (const int neighborhood : {CSeedFill::kEightNeighbors, CSeedFill::kFourNeighbors}) {
        const Connectivity connectivity =
            neighborhood == CSeedFill::kEightNeighbors ? Connectivity::Eight : Connectivity::Four;
        for (const auto& component : picture.Components(connectivity)) {
            PictureSeedFill fill(picture);
            fill.SetNeighborhood(neighborhood);
            ASSERT_TRUE(fill.Setup(4, CSeedFill::kNoLimit));
            ASSERT_TRUE(fill.Fill(component[0].x, component[0].y));
            ASSERT_EQ(Sorted(fill.pixels), Sorted(component));
        }
    }
}

TEST(SeedFillTest, AFullStackFailsThePush) {
    const Picture picture = Picture::FromText({"###"});
    PictureSeedFill fill(picture);
    ASSERT_TRUE(fill.Setup(1, 1));
    EXPECT_FALSE(fill.Fill(1, 0));
    EXPECT_EQ(TakeError(), "塗りつぶし領域の dot 数が、多すぎます");
    // Left is tried before right: (0,0) is pushed and reported, then the push of (2,0) fails
    // before OnPixel hears of it. End is not called for this failed fill.
    EXPECT_THAT(fill.pixels, ElementsAre(POINT{1, 0}, POINT{0, 0}));
    EXPECT_TRUE(fill.endCounts.empty());
}

TEST(SeedFillTest, ACallbackThatRefusesEndsTheFill) {
    struct Refusing : PictureSeedFill {
        using PictureSeedFill::PictureSeedFill;
        bool OnPixel(int index, int x, int y) override {
            // Logged before the answer is given, so the refused pixel counts too: indices 0, 1 and
            // 2 make three.
            PictureSeedFill::OnPixel(index, x, y);
            return index < 2;
        }
    };
    const Picture picture = Picture::FromText({"#####"});
    Refusing fill(picture);
    ASSERT_TRUE(fill.Setup(1, CSeedFill::kNoLimit));
    EXPECT_FALSE(fill.Fill(0, 0));
    EXPECT_EQ(fill.pixels.size(), 3u);
}

}  // namespace
}  // namespace qmtrace
