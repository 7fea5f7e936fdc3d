// The interior eraser of the contour method against outlines whose insides are known.
#include <vector>

#include <gtest/gtest.h>

#include "support/Picture.h"
#include "vectorizer/frontend/PolygonEraser.h"

namespace qmtrace {
namespace {

// The boundary pixels of a rectangle, clockwise from its top left, 1-based.
void RectangleOutline(int left, int top, int right, int bottom, std::vector<int32_t>& x,
                      std::vector<int32_t>& y) {
    // Index 0 is a filler, so the points start at index 1 and their number is size() - 1.
    // Assigning also drops an earlier outline, which lets callers reuse the vectors.
    x.assign(1, 0);
    y.assign(1, 0);
    auto add = [&](int px, int py) {
        x.push_back(px);
        y.push_back(py);
    };
    // Each side stops one short of its far corner and the next side starts there, so no corner
    // comes twice. The rectangle 10, 10, 40, 30 gives 30 + 20 + 30 + 20 = 100 points.
    for (int px = left; px < right; ++px) add(px, top);
    for (int py = top; py < bottom; ++py) add(right, py);
    for (int px = right; px > left; --px) add(px, bottom);
    for (int py = bottom; py > top; --py) add(left, py);
}

TEST(PolygonEraserTest, TheOutlineOfARingErasesTheWholeRingAndItsHole) {
    Picture picture(64, 48);
    picture.FillRect(10, 10, 40, 30);
    picture.FillRect(18, 16, 30, 24, false);
    picture.FillRect(50, 10, 55, 30);  // another figure stays
    PackedPicture packed = picture.Pack();
    std::vector<int32_t> x, y;
    RectangleOutline(10, 10, 40, 30, x, y);
    CPolygonSpanEraser eraser;
    int error = 0;
    // The row size and height are given here and not to the erasing call, so this has to come
    // first.
    eraser.PreparePolygonEraser(packed.bytesPerRow, packed.height, &error);
    eraser.ErasePolygonInterior(packed.bits.data(), static_cast<int>(x.size()) - 1, x.data(),
                                y.data(), &error);
    EXPECT_EQ(error, 0);
    Picture expected(64, 48);
    expected.FillRect(50, 10, 55, 30);
    EXPECT_EQ(Picture::FromPacked(packed), expected);
}

TEST(PolygonEraserTest, APointIsInsideByTheParityOfTheEdgesAboveIt) {
    // A square from (0, 0) to (10, 10) behind the filler. Above (5, 5) lies one edge, so it is
    // inside; above (5, 12) lie two, and above the other two points none, so these are outside.
    const int32_t x[] = {0, 0, 10, 10, 0}, y[] = {0, 0, 0, 10, 10};
    EXPECT_TRUE(IsPointInsideOutline(x, y, 1, 4, 5, 5));
    EXPECT_FALSE(IsPointInsideOutline(x, y, 1, 4, 12, 5));
    EXPECT_FALSE(IsPointInsideOutline(x, y, 1, 4, 5, -1));
    EXPECT_FALSE(IsPointInsideOutline(x, y, 1, 4, 5, 12));
}

TEST(PolygonEraserTest, AnOuterOutlineMustKeepClearOfTheBorderAndHaveWhiteAboveIt) {
    Picture picture(64, 48);
    picture.FillRect(10, 10, 40, 30);
    picture.FillRect(18, 16, 30, 24, false);
    const PackedPicture packed = picture.Pack();
    std::vector<int32_t> x, y;
    RectangleOutline(10, 10, 40, 30, x, y);
    const int n = static_cast<int>(x.size()) - 1;
    EXPECT_TRUE(IsClearOuterOutline(packed.bits.data(), packed.bytesPerRow, packed.height, 3, n,
                                    x.data(), y.data()));
    // The outline touches column 10 and row 10, which is already too close for a margin of 10.
    EXPECT_FALSE(IsClearOuterOutline(packed.bits.data(), packed.bytesPerRow, packed.height, 10, n,
                                     x.data(), y.data()))
        << "within the margin";
    // This outline is farther from the border than the first, so the margin of 3 can't be what
    // rejects it.
    RectangleOutline(17, 15, 31, 25, x, y);  // the hole's boundary, black above its top
    EXPECT_FALSE(IsClearOuterOutline(packed.bits.data(), packed.bytesPerRow, packed.height, 3,
                                     static_cast<int>(x.size()) - 1, x.data(), y.data()));
}

}  // namespace
}  // namespace qmtrace
