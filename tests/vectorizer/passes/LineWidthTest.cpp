// Thick and thin lines and the measured widths of output lines, against strokes of known width.
#include <vector>

#include <gtest/gtest.h>

#include "support/Picture.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/passes/LineWidthClass.h"
#include "vectorizer/passes/PassRun.h"
#include "vectorizer/passes/TracedLines.h"

namespace qmtrace {
namespace {

// The source image of the width passes, published as the front end would.
class PublishedImage {
public:
    PublishedImage(const Picture& picture, int probeWidth) : m_packed(picture.Pack()) {
        g_FrontImage = {m_packed.bits.data(), m_packed.bytesPerRow * 8, m_packed.bytesPerRow,
                        m_packed.height, probeWidth};
    }
    ~PublishedImage() { g_FrontImage = {}; }

private:
    PackedPicture m_packed;
};

TEST(LineWidthClassTest, ASampleIsWideByItsRunAndItsSides) {
    const FrontImage image{nullptr, 0, 0, 0, 10};
    const CLineWidthClassifier classifier(image);
    struct Case {
        int w, larger, smaller;
        bool wide;
    };
    const Case cases[] = {
        {12, 6, 6, true}, {20, 19, 1, true}, {7, 6, 1, false},  {9, 5, 4, false},
        {9, 8, 1, true},  {8, 4, 4, false},  {11, 10, 1, true}, {11, 6, 5, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifier.IsWideSample(c.w, c.larger, c.smaller), c.wide)
            << c.w << " " << c.larger << " " << c.smaller;
    }
}

TEST(LineWidthClassTest, TheProbeMeasuresAcrossTheStrokeAndFindsItFromThePaper) {
    Picture picture(100, 100);
    picture.FillRect(20, 10, 26, 90);  // a vertical bar 7 pixels wide
    const PublishedImage published(picture, 4);
    const CLineWidthClassifier classifier(g_FrontImage);
    // A segment straight down: a = 80, b = 0, the probe steps in x.
    ProbeRun run = classifier.ProbeWidth(23, 50, 80, 0);
    ASSERT_TRUE(run.found);
    EXPECT_EQ(run.width, 7);
    EXPECT_EQ(run.larger, 4);
    EXPECT_EQ(run.smaller, 4);
    run = classifier.ProbeWidth(30, 50, 80, 0);  // 4 pixels right of the bar, within R = 8
    ASSERT_TRUE(run.found);
    EXPECT_EQ(run.width, 7);
    EXPECT_EQ(run.larger, 7);
    EXPECT_EQ(run.smaller, 1);
    EXPECT_FALSE(classifier.ProbeWidth(40, 50, 80, 0).found) << "14 pixels away, beyond R";
}

// Bars 12 pixels high joined by a 2-pixel link, traced as lines between nodes 1 to 4.
Picture ThickThinThick() {
    Picture picture(160, 100);
    picture.FillRect(10, 44, 60, 55);
    picture.DrawLine(60, 50, 80, 50, 2);
    picture.FillRect(80, 44, 130, 55);
    return picture;
}

TEST(LineWidthClassTest, AThinLinkBetweenThickRunsTurnsThickAndALoneThickPieceThin) {
    {
        PassRun run;
        const PublishedImage published(ThickThinThick(), 4);
        run.AddLine({{10, 50}, {60, 50}}, 1, 2);
        run.AddLine({{60, 50}, {80, 50}}, 2, 3);
        run.AddLine({{80, 50}, {130, 50}}, 3, 4);
        run.AddLine({{80, 50}, {130, 50}}, -1, 4);  // a free end is never tested
        SearchChainPixels();
        EXPECT_EQ(g_nVectError, 0);
        EXPECT_TRUE(IsThickLine(1));
        EXPECT_TRUE(IsThickLine(2));
        EXPECT_TRUE(IsThickLine(3));
        EXPECT_FALSE(IsThickLine(4));
    }
    {
        PassRun run;
        const PublishedImage published(ThickThinThick(), 4);
        run.AddLine({{10, 50}, {60, 50}}, 1, 2);
        SearchChainPixels();
        EXPECT_FALSE(IsThickLine(1)) << "no thick neighbour at either node";
    }
}

}  // namespace
}  // namespace qmtrace
