/*
 * Checks the values that the vectorizer works out from a parameter block and the global options
 * before a run. A test fills the block with defaults, changes fields or calls option setters, and
 * then calls DeriveVectorValues or SetVectorRunMode. The results are read from globals, so a
 * setter has to come before the call whose result it should change.
 */
#include <gtest/gtest.h>

#include "vectorizer/VectorRun.h"
#include "vectorizer/VectorTestSupport.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {
namespace {

using VectorDerivedTest = VectorizerOptionsTest;

// Leaves the plane alone; for the storage cases it matters only that a routine is registered.
int WorkImage(BYTE* /*plane*/) {
    return 0;
}

// The lengths scale by 16 pixels a unit at 400 dpi: 0.05 gives 0.8, 0.1 gives 1.6 and 0.3 gives
// 4.8. The default method lifts the first to 1.1, while method 0 keeps 1.6 as it is.
TEST_F(VectorDerivedTest, DeviationSharpeningAndSpurs) {
    Vect_P para;
    GetVectorDefaultPara(&para);
    DeriveVectorValues(para);
    EXPECT_EQ(g_VectDerived.maxDeviation, 1.1);  // 0.8 pixels at 400 dpi, raised
    EXPECT_EQ(g_VectDerived.spurRatio, 0.5);     // mixed method, level 3
    EXPECT_DOUBLE_EQ(g_VectDerived.sharpening, 0.9);

    para.nSharpLevel = 7;
    para.nTraceMethod = 0;
    para.dMaxDeviation = 0.1;
    para.dSpurLength = 0.3;
    Vectparaset_sharp_mag(2.0);
    DeriveVectorValues(para);
    EXPECT_DOUBLE_EQ(g_VectDerived.sharpening, 0.2);
    EXPECT_DOUBLE_EQ(g_VectDerived.maxDeviation, 1.6);
    EXPECT_EQ(g_VectDerived.spurRatio, 0.1);
    EXPECT_EQ(g_VectDerived.spurLength, 5);  // 4.8 pixels
}

TEST_F(VectorDerivedTest, ThresholdsFromTheResolutionFactorAndSharpening) {
    Vect_P para;
    GetVectorDefaultPara(&para);
    para.nChordSpanClass = 2;
    DeriveVectorValues(para);  // s = 0.9, r = 1.00001
    // A reference, so after the second DeriveVectorValues the same name shows the new values.
    const VectDerived& d = g_VectDerived;
    EXPECT_EQ(d.endAngleArm, 4);
    EXPECT_EQ(d.trimLength, 4);  // 3.6
    EXPECT_EQ(d.cornerArm, 4);
    EXPECT_EQ(d.cornerWindow, 3);  // 2.25
    EXPECT_EQ(d.untrimmedLength, 16);
    EXPECT_EQ(d.maxChordSpan, 1200);
    EXPECT_NEAR(d.sharpenDistance, 12 * 0.9 * 1.00001 + 4, 1e-12);
    // Goes down from 1.35, while the corner window above goes up from 2.25 to 3: the thresholds do
    // not share one rounding rule.
    EXPECT_EQ(d.minNodeDistance, 1);  // 1.35
    EXPECT_NEAR(d.endSnapDistance, 1.17, 1e-4);
    EXPECT_EQ(d.straightenLength, 20);

    // Classes from outside the table take its nearest row.
    para.nChordSpanClass = 99;
    para.ParaPart.dResolutionFactor = 0.1;
    DeriveVectorValues(para);
    EXPECT_EQ(d.maxChordSpan, 32000);
    EXPECT_EQ(d.endAngleArm, 1);  // never below 1
    EXPECT_EQ(d.endSnapDistance, 0.5);
}

TEST_F(VectorDerivedTest, StorageOfTheInputImage) {
    struct Case {
        int traceMethod, memoryModel, getWidth, blackNoise;
        bool workImage;
        StorageMode mode;
        bool swap, pixelSearch;
    };
    // The last two rows differ only in the trace method: the width flag brings the pixel search
    // and the work file with method 2, but not with method 0.
    const Case cases[] = {
        {2, 0, 0, 0, false, StorageMode::SparePlane, true, false},
        {2, 2, 0, 0, false, StorageMode::WorkFile, false, false},
        {2, 1, 0, 0, false, StorageMode::WorkFile, false, false},  // no routine to restore it
        {2, 5, 0, 0, false, StorageMode::WorkFile, false, false},  // not a model
        {2, 0, 0, 0, true, StorageMode::HostRoutine, false, false},
        {2, 0, 0, 4, true, StorageMode::SparePlane, true, false},  // noise removal needs a copy
        {2, 0, 1, 0, false, StorageMode::WorkFile, false, true},
        {0, 0, 1, 0, false, StorageMode::SparePlane, true, false},
    };
    for (const Case& c : cases) {
        // The options are global and would otherwise carry over, such as a work image routine from
        // one row into the next.
        ResetVectorizerOptions();
        Vect_P para;
        GetVectorDefaultPara(&para);
        para.nTraceMethod = c.traceMethod;
        Vectparaset_memory_model(c.memoryModel);
        Vectparaset_getwidth_flag(c.getWidth);
        Vectparaset_black_noise_n(c.blackNoise);
        if (c.workImage) Vectparaset_work_image(WorkImage);
        SetVectorRunMode(para);
        EXPECT_EQ(g_nStorageMode, c.mode) << c.memoryModel << c.workImage;
        EXPECT_EQ(g_bStorageSwap, c.swap);
        EXPECT_EQ(g_bPixelSearch, c.pixelSearch);
    }
}

TEST_F(VectorDerivedTest, FittingPresetsByRow) {
    Vect_P para;
    GetVectorDefaultPara(&para);
    Vectparaset_raster_accuracy(3);
    SetVectorRunMode(para);
    // 0.36 and 3.24 are the squares of 0.6 and 1.8, and the cosine value below is minus the
    // squared cosine of 20 degrees.
    EXPECT_DOUBLE_EQ(g_FittingPresets.g2, 0.36);
    EXPECT_DOUBLE_EQ(g_FittingPresets.h2, 3.24);
    EXPECT_EQ(g_FittingPresets.i, 0.9);
    EXPECT_NEAR(g_FittingPresets.negCos2First, -0.883022221559489, 1e-12);
    Vectparaset_raster_accuracy(-4);
    SetVectorRunMode(para);
    EXPECT_EQ(g_FittingPresets.i, 1.5);
}

}  // namespace
}  // namespace qmtrace
