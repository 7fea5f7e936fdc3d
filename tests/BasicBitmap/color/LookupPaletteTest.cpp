#include <gtest/gtest.h>

#include "BasicBitmap/color/LookupPalette.h"

namespace qmtrace {
namespace {

TEST(LookupPalette, KeepsTheFirstAnswerOfACell) {
    const CColorEntry colors[] = {{200, 100, 50, 0}, {201, 101, 51, 0}};
    CLookupPalette palette;
    ASSERT_TRUE(palette.Build(2, colors));
    EXPECT_EQ(palette.GetNearestIndex(200, 100, 50), 0);
    // The same 7-bit cell: the cached answer, though entry 1 is nearer.
    EXPECT_EQ(palette.GetNearestIndex(201, 101, 51), 0);
    EXPECT_EQ(palette.GetNearestIndex(202, 102, 52), 1);
}

}  // namespace
}  // namespace qmtrace
