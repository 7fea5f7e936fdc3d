// Dots against drawn blobs of known size and shape.
#include <vector>

#include <gtest/gtest.h>

#include "support/Picture.h"
#include "vectorizer/VectorParameters.h"
#include "vectorizer/frontend/DotExtraction.h"

namespace qmtrace {
namespace {

// The pixels of a solid disc `diameter` pixels across.
std::vector<POINT> Disc(int diameter) {
    Picture picture(40, 40);
    // An even diameter has its centre between two pixels, an odd one on a pixel. Diameter 4 is
    // drawn about 20.5, diameter 5 about 20.
    const double centre = 20 + (diameter % 2 == 0 ? 0.5 : 0.0);
    picture.FillDisc(centre, centre, diameter / 2.0);
    // The picture holds this one figure; at() throws if nothing was drawn.
    return picture.Components(Connectivity::Eight).at(0);
}

DotRules DefaultRules() {
    Vect_P para;
    GetVectorDefaultPara(&para);
    return DeriveDotRules(para.nStepParam);
}

TEST(DotExtractionTest, AtTheDefaultsSolidDiscsOfTwoToNinePixelsAreDots) {
    const DotRules rules = DefaultRules();
    // Runs on to 12 so that the upper limit is tested from both sides: 9 is the last dot, 10 to 12
    // must be refused.
    for (int diameter = 2; diameter <= 12; ++diameter) {
        VECT_DOT_ITEM dot{};
        const std::vector<POINT> disc = Disc(diameter);
        EXPECT_EQ(TestDot(disc, rules, dot), diameter <= 9) << diameter;
    }
    VECT_DOT_ITEM dot{};
    ASSERT_TRUE(TestDot(Disc(5), rules, dot));
    // Five pixels about 20 reach from 18 to 22, and half of 5 gives the radius.
    EXPECT_DOUBLE_EQ(dot.dCenterX, 20.0);
    EXPECT_DOUBLE_EQ(dot.dRadius, 2.5);
    EXPECT_EQ(dot.nMinX, 18);
    EXPECT_EQ(dot.nMaxY, 22);
}

TEST(DotExtractionTest, SpecksBarsAndLargeBlobsAreNoDots) {
    const DotRules rules = DefaultRules();
    VECT_DOT_ITEM dot{};
    EXPECT_FALSE(TestDot(std::vector<POINT>{{5, 5}}, rules, dot)) << "below the least size";
    std::vector<POINT> bar;
    // Twelve columns of two pixels: long enough for a dot, but much too flat.
    for (int x = 0; x < 12; ++x) bar.insert(bar.end(), {{x, 0}, {x, 1}});
    EXPECT_FALSE(TestDot(bar, rules, dot)) << "too thin";
    std::vector<POINT> square;
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 13; ++x) square.push_back({x, y});
    EXPECT_FALSE(TestDot(square, rules, dot)) << "wider than 12";
}

TEST(DotExtractionTest, PresetZeroKeepsTheBlocksMaps) {
    Vect_P para;
    GetVectorDefaultPara(&para);
    para.nStepParam.nPreset = 0;
    para.nStepParam.dFillLowRatio = 0.1;
    para.nStepParam.nShapeMapSize = 7;
    const DotRules rules = DeriveDotRules(para.nStepParam);
    // Compared exactly, because with preset 0 the value is handed on without arithmetic.
    EXPECT_EQ(rules.fill.low, 0.1);
    EXPECT_EQ(rules.shape.size, 7);
    // With another preset the values set in the block above no longer count, and the map size
    // comes from the preset.
    para.nStepParam.nPreset = 5;
    EXPECT_EQ(DeriveDotRules(para.nStepParam).fill.size, 18);
}

}  // namespace
}  // namespace qmtrace
