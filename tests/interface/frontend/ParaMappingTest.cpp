// The vectoriser's block and options as the front end sets them.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "interface/frontend/MainRoutine.h"
#include "interface/frontend/ParaMapping.h"
#include "vectorizer/VectorParameters.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {
namespace {

class ParaMappingTest : public ::testing::Test {
protected:
    ParaMappingTest() {
        GetMainParaDefault(&m);
        GetVectorDefaultPara(&v);
        // The image is big enough for its own bound on the chain array, 8 * 802 * 1002 + 1024, to
        // lie far above 236220, so the line length decides unless a test changes these numbers.
        image.bytesPerRow = 100;
        image.rows = 1000;
        image.dpi = 400;
    }

    // Besides filling v, the mapping sets the global array sizes and g_VectOptions, so the tests
    // read both. What one call sets there stays until something replaces it.
    int Map() { return SetVectorParaFromMainPara(&v, &m, nullptr, nullptr, &image, "/w/"); }

    VECT_MAIN_PARA m;
    Vect_P v;
    FrontEndImage image;
};

TEST_F(ParaMappingTest, DefaultsGiveTheDocumentedSettings) {
    ASSERT_EQ(Map(), 0);
    EXPECT_EQ(v.nSharpLevel, 3);
    EXPECT_EQ(v.nChordSpanClass, 5);
    EXPECT_EQ(v.dSpurRatio, 0.1);
    EXPECT_EQ(v.pDeleteNotchPara, nullptr);
    EXPECT_STREQ(v.EraseInnerLinePara.lpszPaintOuterWorkFileName, "/w/VC.TMP");
    EXPECT_EQ(v.EraseInnerLinePara.nEraseValue16, 10);
    EXPECT_EQ(v.lpfnCancel, &PollMainRoutineCancel);
    EXPECT_EQ(v.lpfnProgress, &ReportMainRoutineProgress);
    EXPECT_EQ(g_nArgPoints, 100000);
    EXPECT_EQ(g_nArgChainPoints, 236220);  // 15 m at 400 dpi, truncated
    EXPECT_EQ(g_VectOptions.circleMode, 1);
    EXPECT_EQ(g_VectOptions.circleAccuracy, 3);
    EXPECT_EQ(g_VectOptions.groupingType, 2);
    EXPECT_EQ(g_VectOptions.memoryModel, 2);
    EXPECT_EQ(g_VectOptions.smoothMode, 3);
    EXPECT_EQ(g_VectOptions.roughPoint, 0);
    EXPECT_EQ(g_VectOptions.sharpMag, 1.0);
}

TEST_F(ParaMappingTest, SwitchesChooseTheirSettings) {
    m.nSharpenOff = 1;
    m.nSharpenLevel = 4;
    m.nDistortionMode = 1;
    m.nCircleOff = 1;
    m.nSegmentTraceOff = 1;
    m.nShape = 0;
    m.nDoubleSharpen = 1;
    ASSERT_EQ(Map(), 0);
    // Level 4 is still set, so the 0 shows that the switch outranks it.
    EXPECT_EQ(v.nSharpLevel, 0);
    // smoothMode is the distortion level in the default case, -1 for mode 1, which brings the
    // factors smoothA and smoothB, and 0 for mode 2.
    EXPECT_EQ(g_VectOptions.smoothMode, -1);
    EXPECT_EQ(g_VectOptions.smoothA, 0.75);
    EXPECT_EQ(g_VectOptions.smoothB, 1.5);
    EXPECT_EQ(g_VectOptions.circleMode, 0);
    EXPECT_EQ(g_VectOptions.groupingType, 1);
    EXPECT_EQ(g_VectOptions.roughPoint, 2);
    EXPECT_EQ(g_VectOptions.sharpMag, 2.0);
    m.nDistortionMode = 2;
    ASSERT_EQ(Map(), 0);
    EXPECT_EQ(g_VectOptions.smoothMode, 0);
}

TEST_F(ParaMappingTest, NotchRequestCarriesOneRecord) {
    m.nDeleteNotches = 1;
    m.nNotchMinWidth = 7;
    m.dNotchMinRiseSum = 55.5;
    m.nNotchAutoAngle = 0;
    ASSERT_EQ(Map(), 0);
    // Read after the mapping has returned, so the request and its record have to live on beyond
    // the call.
    ASSERT_NE(v.pDeleteNotchPara, nullptr);
    EXPECT_EQ(v.pDeleteNotchPara->dn_nEachCount, 1);
    const RASTER_DELETE_NOTCH_EACH_PARA& each = *v.pDeleteNotchPara->dn_pEach;
    EXPECT_EQ(each.de_dMinWidth, 7.0);
    EXPECT_EQ(each.de_dMaxAspect, 999.99);
    EXPECT_EQ(each.de_dMinRiseAngleSum, 55.5);
    EXPECT_EQ(each.de_bAutoRiseAngle, 0);
    EXPECT_EQ(each.de_dReferenceLength, 15.0) << "a field not set keeps its default";
}

TEST_F(ParaMappingTest, ValuesFromAFileAreKeptInRange) {
    // The values go straight into the block, past the clamping of the file loader, so the mapping
    // has to hold the ranges by itself.
    m.nCircleLevel = 1000;
    m.nDistortionLevel = -50;
    m.nMaxCrossings = 1 << 30;
    m.nMaxLineLength = -3;
    m.dCriticalWidth = std::numeric_limits<double>::quiet_NaN();
    m.dLimitWidth = std::numeric_limits<double>::infinity();
    ASSERT_EQ(Map(), 0);
    EXPECT_EQ(g_VectOptions.circleAccuracy, 6);
    EXPECT_EQ(g_VectOptions.smoothMode, 0);
    EXPECT_EQ(g_nArgPoints, 1000000);
    EXPECT_EQ(g_nArgChainPoints, 15748);  // 1 m at 400 dpi
    // NaN and infinity fall back to the defaults 0.8 and 5.0 instead of going to an edge. A NaN
    // compares false with both edges, so comparing alone would let it through.
    EXPECT_EQ(v.dOpenWidth, 0.8);
    EXPECT_EQ(g_VectOptions.limitWidth, 5.0);

    // 100 m at 1048576 dpi are about 4.1e9 pixels, more than an int holds. The wide rows put the
    // image's own bound even higher, so it cannot bring the number down.
    m.nMaxLineLength = 100;
    image.dpi = 1 << 20;
    image.bytesPerRow = 1 << 20;
    EXPECT_EQ(Map(), 1) << "a line length beyond int";
}

// A resolution of zero or below gives no length and is left to the vectoriser to refuse.
TEST_F(ParaMappingTest, ResolutionOfZeroOrBelowGivesNoLineLength) {
    m.nMaxLineLength = 100;
    for (const int32_t dpi : {0, -400, std::numeric_limits<int32_t>::min()}) {
        SCOPED_TRACE(dpi);
        image.dpi = dpi;
        ASSERT_EQ(Map(), 0);
        EXPECT_EQ(g_nArgChainPoints, 0);
    }
}

// No line of an image is longer than a walk round all its pixels, whatever its resolution.
TEST_F(ParaMappingTest, ChainArrayIsBoundByTheImage) {
    image.bytesPerRow = 32;
    image.rows = 256;
    m.nMaxLineLength = 15;
    // 32 bytes are 256 pixels, so the bound is 8 * 258 * 258 + 1024 = 533536. At 400 dpi 15 m take
    // 236220 points and stay below it. At the largest resolution the length is beyond int, yet the
    // mapping succeeds, because the smaller of the two is taken.
    const struct {
        int32_t dpi;
        int chainPoints;
    } cases[] = {
        {400, 236220},
        {1376000, 8 * 258 * 258 + 1024},
        {std::numeric_limits<int32_t>::max(), 8 * 258 * 258 + 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        image.dpi = c.dpi;
        ASSERT_EQ(Map(), 0);
        EXPECT_EQ(g_nArgChainPoints, c.chainPoints);
    }
}

}  // namespace
}  // namespace qmtrace
