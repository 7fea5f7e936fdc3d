/*
 * Checks how a raster is mapped through an affine transform, from the choice of the sampling grid
 * to the pixels drawn. The coefficients a to f send a source pixel to x' = a x + b y + c and y' =
 * d x + e y + f. The fixture's helper fills a source and a blank destination, transforms the whole
 * outline and reads the result back for comparison with an expected picture. Tests that need a
 * given starting content or a refusal call the raster directly and also check that a refusal
 * leaves it unchanged.
 */
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "rasterops/regionscan/CoordinateMap.h"
#include "rasterops/regionscan/RegionOperation.h"
#include "support/Errors.h"
#include "support/Picture.h"
#include "support/RasterPictures.h"

namespace qmtrace {
namespace {

TEST(AffineGridMapTest, ChoosesTheGridFromTheEnlargement) {
    struct Case {
        double scale;
        int given;
        int grid;
    };
    // A given grid of 0 chooses from the scale: 1.8 gives 2, and 2.5 stays at 2. With -1 the grid
    // is one finer, so 2.5 gives 3, and a positive value is taken as it is. The sign of the scale
    // does not matter.
    for (const Case c : {Case{1.0, 0, 1}, Case{1.3, 0, 1}, Case{1.8, 0, 2}, Case{2.0, 0, 2},
                         Case{2.5, 0, 2}, Case{2.5, -1, 3}, Case{0.5, 3, 3}, Case{-2.0, 0, 2}}) {
        CAffineGridMap map;
        map.Set(c.scale, 0, 0, 0, c.scale, 0, c.given, c.given);
        EXPECT_EQ(map.GetGridX(), c.grid) << c.scale << " " << c.given;
        EXPECT_EQ(map.GetGridY(), c.grid);
    }
    CAffineGridMap sheared;
    // One step along the source's x moves (1, 0.2) in the destination and one along y moves (1.9,
    // 1). The y grid must be finer although e is just 1, so the shear has to be taken into
    // account.
    sheared.Set(1, 1.9, 0, 0.2, 1, 0, 0, 0);
    EXPECT_EQ(sheared.GetGridX(), 1);
    EXPECT_EQ(sheared.GetGridY(), 2);
    // An enlargement beyond the range of int gives the largest grid, also one finer.
    CAffineGridMap huge;
    huge.Set(3e9, 0, 0, 0, -3e9, 0, -1, 0);
    EXPECT_EQ(huge.GetGridX(), INT_MAX);
    EXPECT_EQ(huge.GetGridY(), INT_MAX);
}

class TransformTest : public testing::Test {
protected:
    // Transforms `picture` inside its whole outline into a blank raster of the given size.
    Picture Transformed(const Picture& picture, int width, int height, double a, double b, double c,
                        double d, double e, double f, int options = 0, int grid = 0) {
        CCompressRasterMono source;
        FillRaster(source, picture);
        CCompressRasterMono destination;
        FillRaster(destination, Picture(width, height));
        const int x2 = picture.Width() - 1;
        const int y2 = picture.Height() - 1;
        // A fatal assertion returns without a value and cannot be used in a function that returns
        // a picture, hence EXPECT.
        EXPECT_TRUE(destination.AffineTransformRect(&source, 0, 0, x2, y2, options, a, b, c, d, e,
                                                    f, grid, grid, nullptr))
            << TakeError();
        return ReadBack(destination);
    }
};

TEST_F(TransformTest, TheIdentityCopiesTheOutlinedPixels) {
    const Picture picture = Picture::Random(37, 29, 0.3, 4);
    EXPECT_EQ(Transformed(picture, 37, 29, 1, 0, 0, 0, 1, 0), picture);
}

TEST_F(TransformTest, MirrorsAndQuarterTurnsEqualTheTransformedCopy) {
    const Picture picture = Picture::Random(23, 17, 0.4, 9);
    struct Turn {
        int flags;
        double a, b, c, d, e, f;
    };
    // Pixel (x, y) of the 23 x 17 source goes where the copy flags put it.
    for (const Turn t :
         {Turn{kMirrorX, -1, 0, 22, 0, 1, 0}, Turn{kMirrorY, 1, 0, 0, 0, -1, 16},
          Turn{kRotate90, 0, 1, 0, -1, 0, 22}, Turn{kRotate270, 0, -1, 16, 1, 0, 0}}) {
        // A quarter turn swaps the sides, so the destination is 17 x 23. For kRotate90, x' = y and
        // y' = 22 - x: (0, 0) goes to (0, 22) and (22, 16) to (16, 0).
        const bool turned = (t.flags & (kRotate90 | kRotate270)) != 0;
        const int width = turned ? 17 : 23;
        const int height = turned ? 23 : 17;
        CCompressRasterMono source;
        FillRaster(source, picture);
        CCompressRasterMono copy;
        FillRaster(copy, Picture(width, height));
        ASSERT_TRUE(copy.CopyRasterRect(0, 0, t.flags, &source, 0, 0, 22, 16, 0)) << TakeError();
        EXPECT_EQ(Transformed(picture, width, height, t.a, t.b, t.c, t.d, t.e, t.f), ReadBack(copy))
            << t.flags;
    }
}

TEST_F(TransformTest, EnlargingLeavesNoHoles) {
    // The pixel (2, 3) doubled becomes the 2 x 2 block from (4, 6) to (5, 7).
    const Picture dot = Picture(6, 6).FillRect(2, 3, 2, 3);
    EXPECT_EQ(Transformed(dot, 12, 12, 2, 0, 0, 0, 2, 0), Picture(12, 12).FillRect(4, 6, 5, 7));
    const Picture line = Picture(40, 6).FillRect(1, 2, 38, 2);
    const Picture big = Transformed(line, 100, 20, 2.5, 0, 0, 0, 2.5, 0);
    // Pixel 1 starts at 2.5 and pixel 38 covers 95 to 97.5, so columns 3 to 96 lie within the
    // enlarged line. Either of two rows will do, since the test is about gaps and not about
    // thickness.
    for (int x = 3; x <= 96; ++x) EXPECT_TRUE(big.At(x, 5) || big.At(x, 6)) << x;
}

TEST_F(TransformTest, ARotatedLineStaysConnected) {
    const Picture line = Picture(80, 80).FillRect(10, 40, 70, 40);
    const double angle = 30 * 3.141592653589793 / 180;
    const double cs = std::cos(angle);
    // The offsets below keep the centre in place: for (40, 40), x' = 40 cs - 40 sn + 40 - 40 cs +
    // 40 sn = 40, and y' likewise.
    const double sn = std::sin(angle);
    // About the centre (40, 40).
    const Picture turned =
        Transformed(line, 80, 80, cs, -sn, 40 - 40 * cs + 40 * sn, sn, cs, 40 - 40 * sn - 40 * cs);
    // A slanted line passes from row to row over corners, so eight neighbours are the right
    // measure.
    EXPECT_EQ(turned.Components(Connectivity::Eight).size(), 1u);
    // The source has 61 pixels; turned by 30 degrees it spans about 60 x 0.866 = 52 columns. The
    // bounds leave room for rounding and for steps that take two pixels.
    EXPECT_GE(turned.CountInk(), 55);
    EXPECT_LE(turned.CountInk(), 75);
}

TEST_F(TransformTest, OptionsMoveTheSourceAndChooseTheColours) {
    const Picture square = Picture(30, 30).FillRect(2, 2, 6, 6);
    {
        CCompressRasterMono raster;
        FillRaster(raster, square);
        const POINT outline[] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}, {0, 0}};
        ASSERT_TRUE(
            raster.AffineTransform(nullptr, 5, outline, 0x1, 1, 0, 15, 0, 1, 10, 0, 0, nullptr))
            << TakeError();
        // With a null source the raster is its own source. Option 0x1 moves: the square at 2 to 6
        // is gone and stands 15 columns and 10 rows further on.
        EXPECT_EQ(ReadBack(raster), Picture(30, 30).FillRect(17, 12, 21, 16));
    }
    {
        // Drawn clear on a set background under the mapped outline.
        const Picture inked = Picture(30, 30).FillRect(2, 2, 6, 6);
        EXPECT_EQ(Transformed(inked, 30, 30, 1, 0, 10, 0, 1, 10, 0x4),
                  Picture(30, 30).FillRect(10, 10, 39, 39).FillRect(12, 12, 16, 16, false));
    }
    CCompressRasterMono raster;
    FillRaster(raster, square);
    // A separator alone is an outline list without a point.
    const POINT none[] = {{kOutlineSeparator, 0}};
    EXPECT_FALSE(raster.AffineTransform(nullptr, 1, none, 0, 1, 0, 0, 0, 1, 0, 0, 0, nullptr));
    EXPECT_EQ(TakeError(), "点がありません。");
    EXPECT_EQ(ReadBack(raster), square);
}

// A grid whose samples of a source row could not be counted is refused, along either axis and
// whether given or automatic, and the destination is left as it was.
TEST(AffineTransformTest, AGridTooFineToSampleIsRefused) {
    struct Case {
        double a, e;
        int gridX, gridY;
    };
    // A grid of 134217728 over 31 columns makes 4160749568 samples, beyond INT_MAX. The cases with
    // a scale reach a large grid through the automatic choice, where 3e9 with -1 gives INT_MAX.
    for (const Case c :
         {Case{1.0, 1.0, 134217728, 0}, Case{134217728.0, 1.0, 0, 0}, Case{1.0, 1.0, 0, 134217728},
          Case{1.0, 134217728.0, 0, 0}, Case{1.0, 1.0, 0, 1073741824}, Case{3e9, 1.0, -1, 0},
          Case{1.0, 3e9, 0, -1}}) {
        CCompressRasterMono source;
        FillRaster(source, Picture(31, 4).FillRect(20, 2, 20, 2));
        CCompressRasterMono destination;
        // The set row makes any clearing or drawing before the refusal visible.
        FillRaster(destination, Picture(40, 10).FillRect(0, 0, 39, 0));
        EXPECT_FALSE(destination.AffineTransformRect(&source, 0, 0, 30, 3, 0, c.a, 0, 0, 0, c.e, 0,
                                                     c.gridX, c.gridY, nullptr));
        EXPECT_EQ(TakeError(), "変換するサンプルの数が、多すぎます。")
            << c.a << " " << c.e << " " << c.gridX << " " << c.gridY;
        EXPECT_EQ(ReadBack(destination), Picture(40, 10).FillRect(0, 0, 39, 0));
    }
}

}  // namespace
}  // namespace qmtrace
