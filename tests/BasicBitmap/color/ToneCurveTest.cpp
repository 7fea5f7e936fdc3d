/*
 * Checks that a tone curve passes through the point set by its last argument.
 */
#include <gtest/gtest.h>

#include "BasicBitmap/color/ToneCurve.h"

namespace qmtrace {
namespace {

TEST(ToneCurve, PassesThroughTheMidTone) {
    CToneCurve curve;
    ASSERT_TRUE(curve.Set(0, 255, 0, 255, 0.5));
    EXPECT_NEAR(curve.Map(128), 128, 1e-9);
    // A quarter along the input, Map gives 1 - 0.25 of the output range: 7.5.
    ASSERT_TRUE(curve.Set(0, 100, 0, 10, 0.25));
    EXPECT_NEAR(curve.Map(25), 7.5, 1e-9);
    ASSERT_TRUE(curve.Set(0, 1, 0, 1, 0.0));
    EXPECT_NEAR(curve.Map(0.000000001), 0.999999999, 1e-6);
    ASSERT_TRUE(curve.Set(0, 1, 0, 1, 1.0));
    EXPECT_NEAR(curve.Map(0.999999999), 0.000000001, 1e-6);
}

}  // namespace
}  // namespace qmtrace
