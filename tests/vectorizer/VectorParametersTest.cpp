/*
 * Checks the parameter block and the option setters of the vectorizer. The block is filled by
 * GetVectorDefaultPara, which also writes the marks that CheckVectorParaMarkers looks for; the
 * setters write to the global g_VectOptions and to a few size globals. ApplyParaModePreset changes
 * both sides at once. The last test reads the error texts, whose language is itself an option, so
 * its order of calls matters.
 */
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/Text.h"
#include "support/MessageCapture.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorParameters.h"
#include "vectorizer/VectorTestSupport.h"

namespace qmtrace {
namespace {

using VectorParametersTest = VectorizerOptionsTest;

TEST_F(VectorParametersTest, DefaultsFillEveryFieldAndPassTheCheck) {
    Vect_P para;
    // Fills the block with a pattern that is neither zero nor a default, so a field that the
    // defaults skip cannot pass for 0 or null.
    std::memset(&para, 0x5A, sizeof para);
    GetVectorDefaultPara(&para);
    EXPECT_EQ(para.pImage, nullptr);
    EXPECT_EQ(para.nBytesPerLine, 0);
    EXPECT_EQ(para.fpWork1, nullptr);
    EXPECT_EQ(para.nDpi, 400);
    EXPECT_EQ(para.nTraceMethod, 2);
    EXPECT_EQ(para.dOpenWidth, 1.5);
    EXPECT_EQ(para.dMinEndChain, 0.1);
    EXPECT_EQ(para.nChordSpanClass, 5);
    EXPECT_EQ(para.nSharpLevel, 3);
    EXPECT_EQ(para.dChordTolerance, 0.01);
    EXPECT_EQ(para.dMaxDeviation, 0.05);
    EXPECT_EQ(para.dSpurRatio, 0.1);
    EXPECT_EQ(para.nStepParam.nMaxSize, 12);
    EXPECT_EQ(para.nStepParam.dShapeHighRatio, 0.8);
    EXPECT_EQ(para.nStepParam.nShapeMapSize, 23);
    EXPECT_EQ(para.pDeleteNotchPara, nullptr);
    EXPECT_EQ(para.EraseInnerLinePara.nEraseValue2, 10);
    EXPECT_EQ(para.EraseInnerLinePara.bContourAfterErase, 1);
    EXPECT_EQ(para.EraseInnerLinePara.nEraseMemoryB, 25000);
    EXPECT_EQ(para.EraseInnerLinePara.lpszPaintOuterWorkFileName, nullptr);
    EXPECT_EQ(para.EraseInnerLinePara.nEraseValue21, 0);
    EXPECT_EQ(para.ParaPart.nExtraVertex, 1);
    EXPECT_EQ(para.ParaPart.dResolutionFactor, 1.0);
    EXPECT_EQ(para.ParaPart.nNodeWordLimit, 10000);
    EXPECT_EQ(para.nNoiseSizeA, 50);
    EXPECT_EQ(para.lpfnCancel, nullptr);
    EXPECT_EQ(para.pLineStart, nullptr);
    EXPECT_EQ(para.nOutCount, 0);
    EXPECT_EQ(para.nOutExtentX, -1);
    EXPECT_EQ(para.nOutExtentY, -1);
    EXPECT_EQ(para.nRetainMemory, 0);
    EXPECT_EQ(para.pBandPoints, nullptr);
    EXPECT_EQ(CheckVectorParaMarkers(&para), kVectOk);
}

TEST_F(VectorParametersTest, AnyAlteredMarkFailsTheCheckWithItsMessage) {
    for (int word = 0; word < 5; ++word) {
        Vect_P para;
        GetVectorDefaultPara(&para);
        // Flips just the lowest bit of one of the five words, so the check has to compare whole
        // words and look at each of them.
        para.nInitMark[word] ^= 1;
        // Created anew in each round and before the check, so exactly one message is expected
        // every time.
        MessageCapture messages;
        EXPECT_EQ(CheckVectorParaMarkers(&para), kVectNotInitialised);
        ASSERT_EQ(messages.texts.size(), 1u);
        // rfind with position 0 tests only the start of the text; what follows the prefix is left
        // open.
        EXPECT_EQ(messages.texts[0].rfind("パラメータ初期化エラー\n\nグローバル関数 ", 0), 0u);
    }
}

TEST_F(VectorParametersTest, CurvePresetsOnlyForOneToThree) {
    Vectparaset_curve(2);
    // 4 is outside the presets and must change nothing, so the values of preset 2 are expected
    // next.
    Vectparaset_curve(4);
    EXPECT_EQ(g_VectOptions.curveFactor, 1.25);
    EXPECT_EQ(g_VectOptions.curveAngle1, 176.5);
    EXPECT_EQ(g_VectOptions.curveAngle2, 145.0);
    Vectparaset_curve(3);
    EXPECT_EQ(g_VectOptions.curveFactor, 1.5);
    EXPECT_EQ(g_VectOptions.curveAngle2, 135.0);
    Vectparaset_curve(1);
    EXPECT_EQ(g_VectOptions.curveAngle1, 174.0);
    EXPECT_EQ(g_VectOptions.curveAngle2, 155.0);
}

TEST_F(VectorParametersTest, SettersStoreTheirValues) {
    // The value is capped at 6 from above but has no lower limit: 10 becomes 6, while INT32_MIN is
    // stored as it is.
    Vectparaset_curve_maxn(10);
    EXPECT_EQ(g_VectOptions.curveMaxN, 6);
    Vectparaset_curve_maxn(INT32_MIN);
    EXPECT_EQ(g_VectOptions.curveMaxN, INT32_MIN);
    Vectparaset_smooth_mode(3, 0.5, -1.0);
    EXPECT_EQ(g_VectOptions.smoothMode, 3);
    EXPECT_EQ(g_VectOptions.smoothB, -1.0);
    Vectparaset_short_line_delete_mode(2, 7.5);
    EXPECT_EQ(g_VectOptions.shortLineLength, 7.5);
    Vectparaset_raster_accuracy(99);  // checked where it is used
    EXPECT_EQ(g_VectOptions.rasterAccuracy, 99);
    // Six times 1000000000 does not fit in 32 bits, so the product must be formed in 64 bits.
    VectArgSize(1000000000, 5);
    EXPECT_EQ(g_nArgPoints6, 6000000000);
}

// A setter refuses a double that is no number whole: the option, its mode too, stays as it was.
TEST_F(VectorParametersTest, SettersLeaveTheirOptionWhenGivenNaNOrAnInfinity) {
    Vectparaset_limitwidth(6.0);
    Vectparaset_smooth_mode(3, 0.5, 0.25);
    Vectparaset_sharp_mag(1.5);
    Vectparaset_short_line_delete_mode(0, 5.0);
    // A copy by value, taken after the setters have stored finite numbers; later calls cannot
    // change it.
    const VectOptions before = g_VectOptions;
    for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
        SCOPED_TRACE(bad);
        Vectparaset_limitwidth(bad);
        // The bad value comes once in each argument, with modes 1 and 2 instead of the stored 3. A
        // setter that stored the mode before it refused the number would be noticed.
        Vectparaset_smooth_mode(1, bad, 0.0);
        Vectparaset_smooth_mode(2, 0.0, bad);
        Vectparaset_sharp_mag(bad);
        // Modes 1 and 2 differ from the stored 0 for the same reason.
        Vectparaset_short_line_delete_mode(1, bad);
        Vectparaset_short_line_delete_mode(2, bad);
        // A NaN that had been stored would fail here too, since it compares unequal to everything,
        // itself included.
        EXPECT_EQ(g_VectOptions.limitWidth, before.limitWidth);
        EXPECT_EQ(g_VectOptions.smoothMode, before.smoothMode);
        EXPECT_EQ(g_VectOptions.smoothA, before.smoothA);
        EXPECT_EQ(g_VectOptions.smoothB, before.smoothB);
        EXPECT_EQ(g_VectOptions.sharpMag, before.sharpMag);
        EXPECT_EQ(g_VectOptions.shortLineDeleteMode, before.shortLineDeleteMode);
        EXPECT_EQ(g_VectOptions.shortLineLength, before.shortLineLength);
    }
}

TEST_F(VectorParametersTest, ParaModePresetOverwritesBlockAndOptions) {
    Vect_P para;
    GetVectorDefaultPara(&para);
    // These values differ from what the preset writes, so the expectations below show that it
    // overwrites them: the method goes from 0 to 2 and the deviation from 0.3 to 0.1. The curve
    // preset is set as well, to show that it survives.
    para.nTraceMethod = 0;
    para.dMaxDeviation = 0.3;
    Vectparaset_curve(2);
    ApplyParaModePreset(&para);
    EXPECT_EQ(para.nTraceMethod, 2);
    EXPECT_EQ(para.dOpenWidth, 0.8);
    EXPECT_EQ(para.dMaxDeviation, 0.1);
    EXPECT_EQ(para.dChordTolerance, 0.05);
    EXPECT_EQ(g_VectOptions.limitWidth, 6.0);
    // The preset reaches beyond the block and g_VectOptions to the separate size globals.
    EXPECT_EQ(g_nArgPoints, 50000);
    EXPECT_EQ(g_nArgChainPoints, 535000);
    EXPECT_EQ(g_VectOptions.groupingType, 2);
    EXPECT_EQ(g_VectOptions.memoryModel, 2);
    EXPECT_EQ(g_VectOptions.curveFactor, 1.25);  // curve(0) keeps the presets
    EXPECT_EQ(g_VectOptions.rasterType, 0);
    EXPECT_EQ(g_VectOptions.circleMode, 1);
    EXPECT_EQ(g_VectOptions.circleAccuracy, 3);
    EXPECT_EQ(g_VectOptions.smoothMode, 3);
}

TEST_F(VectorParametersTest, ErrorTextsByLanguage) {
    // The Japanese texts are stored in CP932 and are converted before the comparison; the English
    // ones further down are plain ASCII and are compared directly.
    EXPECT_EQ(FromCp932(GetVectorErrorText(13)), "キャンセルされました");
    EXPECT_EQ(FromCp932(GetVectorErrorText(-1)), "ベクトル変換エラー");
    // Switches to English for the calls that follow; the two above still ran with the Japanese
    // texts.
    Vectparaset_language(0);
    EXPECT_STREQ(GetVectorErrorText(13), "Cancel Vectorize");
    EXPECT_STREQ(GetVectorErrorText(20), "Vectorize error (not initialize parameters");
    // Codes without a text of their own get the general one, below the range (-1) as well as just
    // past 20 and far beyond it.
    EXPECT_STREQ(GetVectorErrorText(-1), "Vectorize error");
    EXPECT_STREQ(GetVectorErrorText(21), "Vectorize error");
    EXPECT_STREQ(GetVectorErrorText(99), "Vectorize error");
    EXPECT_STREQ(GetVectVersion(), "3.50A06");
}

}  // namespace
}  // namespace qmtrace
