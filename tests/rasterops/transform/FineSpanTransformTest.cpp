// The fine kernels as the colour transform reaches them: a fine XOR applied twice gives the
// destination back, and a background record lays a transformed image over the destination.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "BasicBitmap/mono/RasterBitmap.h"
#include "rasterops/transform/BackgroundColorPara.h"
#include "rasterops/transform/RasterTransformOp.h"
#include "support/Errors.h"

namespace qmtrace {
namespace {

struct Matrix {
    double a, b, c, d, e, f;
};

void MakeRaster(CCompressRasterMono& raster, int width, int height, int bits, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<COLORREF> palette(256);
    for (COLORREF& color : palette) {
        color = MakeColor(static_cast<BYTE>(byte(random)), static_cast<BYTE>(byte(random)),
                          static_cast<BYTE>(byte(random)));
    }
    ASSERT_TRUE(raster.CreateColor(width, height, bits, nullptr, bits == 8 ? 256 : 0,
                                   bits == 8 ? palette.data() : nullptr, true));
    CBitmapS* bitmap = raster.GetBitmap();
    for (int y = 0; y < height; ++y) {
        BYTE* row = bitmap->GetRowAddress(y);
        ASSERT_NE(row, nullptr);
        for (int i = 0; i < width * bits / 8; ++i) row[i] = static_cast<BYTE>(byte(random));
    }
}

// The blue, green and red of every pixel (the fourth byte of a 32-bit pixel left out).
std::vector<BYTE> ColorBytes(CCompressRasterMono& raster) {
    CBitmapS* bitmap = raster.GetBitmap();
    const int bytes = bitmap->GetBitsPerPixel() / 8;
    std::vector<BYTE> colors;
    for (int y = 0; y < bitmap->GetHeight(); ++y) {
        const BYTE* row = bitmap->GetRowAddress(y);
        for (int x = 0; x < bitmap->GetWidth(); ++x) {
            colors.insert(colors.end(), row + x * bytes, row + x * bytes + 3);
        }
    }
    return colors;
}

bool Transform(CCompressRasterMono& destination, CCompressRasterMono& source, uint32_t options,
               const Matrix& m, RASTER_BACKGROUND_COLOR_PARA* background = nullptr) {
    const int w = source.GetBitmap()->GetWidth();
    const int h = source.GetBitmap()->GetHeight();
    const POINT outline[] = {{0, 0}, {w - 1, 0}, {w - 1, h - 1}, {0, h - 1}, {0, 0}};
    return destination.AffineTransformColor(&source, 5, outline, options, m.a, m.b, m.c, m.d, m.e,
                                            m.f, 0, 0, background);
}

// A slight rotation with a scaling, so that spans cross source rows; and a plain scaling, so
// that they follow them. Its shift is whole, so that the region's first and last columns map
// onto the source and its spans go to the level kernels.
const Matrix kSlanted = {1.27, -0.11, 4.3, 0.11, 1.27, 2.6};
const Matrix kLevel = {1.6, 0, 3, 0, 1.45, 3};

TEST(FineTransform, TwoXorsRestoreTheDestination) {
    struct Pair {
        int srcBits;
        int dstBits;
        uint32_t extra;
    };
    const Pair pairs[] = {{24, 24, 0},
                          {32, 24, 0},
                          {8, 24, 0},
                          {24, 32, 0},
                          {32, 32, 0},
                          {32, 32, kXformFourthByte},
                          {24, 24, kXformInvert | kXformExtendEdge}};
    for (const Pair& pair : pairs) {
        for (const Matrix& m : {kSlanted, kLevel}) {
            CCompressRasterMono source(nullptr);
            CCompressRasterMono destination(nullptr);
            MakeRaster(source, 23, 19, pair.srcBits, 1);
            MakeRaster(destination, 41, 37, pair.dstBits, 2);
            const std::vector<BYTE> before = ColorBytes(destination);
            const uint32_t options = kXformFine | kXformRopXor | pair.extra;
            ASSERT_TRUE(Transform(destination, source, options, m)) << TakeError();
            EXPECT_NE(ColorBytes(destination), before);
            ASSERT_TRUE(Transform(destination, source, options, m)) << TakeError();
            EXPECT_EQ(ColorBytes(destination), before) << pair.srcBits << " to " << pair.dstBits;
        }
    }
}

// A source of near-white with a dark square, scaled onto a destination: the destination shows
// where the source is white, and the square is drawn over it.
class FineTransparentTransform : public testing::Test {
protected:
    static constexpr int kSide = 20;
    static constexpr BYTE kDark = 40;

    void SetUp() override {
        MakeRaster(m_source, kSide, kSide, 24, 3);
        CBitmapS* bitmap = m_source.GetBitmap();
        for (int y = 0; y < kSide; ++y) {
            BYTE* row = bitmap->GetRowAddress(y);
            for (int x = 0; x < kSide; ++x) {
                const bool dark = x >= 6 && x <= 13 && y >= 6 && y <= 13;
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = dark ? kDark : 245;
            }
        }
        MakeRaster(m_destination, 40, 40, 24, 4);
        m_before = ColorBytes(m_destination);
        InitBackgroundColorPara(&m_para);
        m_para.bInUse = 1;
    }

    // Where destination pixel (x, y) falls under the scaling by 1.6 and 1.45: 0 wholly in the
    // white, 1 wholly in the square, -1 near an edge between them or outside the source.
    static int Place(int x, int y) {
        const double sx = (x - kLevel.c) / kLevel.a;
        const double sy = (y - kLevel.f) / kLevel.e;
        if (sx < 0.5 || sy < 0.5 || sx > kSide - 1.5 || sy > kSide - 1.5) return -1;
        const auto inSquare = [](double v) { return v >= 6 && v <= 13; };
        const bool cornersIn =
            inSquare(sx - 1) && inSquare(sx + 1) && inSquare(sy - 1) && inSquare(sy + 1);
        const bool cornersOut = (sx + 1 < 6 || sx - 1 > 13) || (sy + 1 < 6 || sy - 1 > 13);
        return cornersIn ? 1 : (cornersOut ? 0 : -1);
    }

    // Checks every pixel that lies clearly in the white or in the square.
    void Check(const BYTE (&white)[3], const BYTE (&dark)[3], bool whiteShowsThrough) {
        const std::vector<BYTE> after = ColorBytes(m_destination);
        int checked[2] = {0, 0};
        for (int y = 0; y < 40; ++y) {
            for (int x = 0; x < 40; ++x) {
                const int place = Place(x, y);
                if (place < 0) continue;
                ++checked[place];
                const size_t at = (static_cast<size_t>(y) * 40 + x) * 3;
                for (int k = 0; k < 3; ++k) {
                    const BYTE expected = place == 1          ? dark[k]
                                          : whiteShowsThrough ? m_before[at + k]
                                                              : white[k];
                    ASSERT_EQ(after[at + k], expected) << x << ", " << y;
                }
            }
        }
        EXPECT_GT(checked[0], 100);
        EXPECT_GT(checked[1], 40);
    }

    CCompressRasterMono m_source{nullptr};
    CCompressRasterMono m_destination{nullptr};
    std::vector<BYTE> m_before;
    RASTER_BACKGROUND_COLOR_PARA m_para{};
};

TEST_F(FineTransparentTransform, KeyColourShowsTheDestinationThrough) {
    m_para.bKeyColor = 1;
    ASSERT_TRUE(Transform(m_destination, m_source, kXformFine, kLevel, &m_para)) << TakeError();
    Check({0, 0, 0}, {kDark, kDark, kDark}, true);
}

TEST_F(FineTransparentTransform, ReplaceModePaintsTheTwoColours) {
    m_para.bKeyColor = 1;
    m_para.bReplace = 1;
    m_para.crOpaque = MakeColor(10, 20, 30);
    m_para.crTransparent = MakeColor(200, 150, 100);
    ASSERT_TRUE(Transform(m_destination, m_source, kXformFine, kLevel, &m_para)) << TakeError();
    Check({100, 150, 200}, {30, 20, 10}, false);
}

TEST_F(FineTransparentTransform, RowMaskKeepsOnlyItsColumns) {
    // Opaque only where the square is: the white around it shows the destination.
    std::vector<RASTER_BACKGROUND_COLUMN_RANGE> ranges(kSide, {-1, -1});
    for (int r = 6; r <= 13; ++r) ranges[static_cast<size_t>(r)] = {6, 13};
    const RASTER_BACKGROUND_ROW_MASK mask{kSide, ranges.data()};
    m_para.pRowMask = &mask;
    ASSERT_TRUE(Transform(m_destination, m_source, kXformFine, kLevel, &m_para)) << TakeError();
    Check({0, 0, 0}, {kDark, kDark, kDark}, true);
}

// Transparency belongs to plain copies: an inverted transform draws the whole region.
TEST_F(FineTransparentTransform, InversionDrawsTheWholeRegion) {
    m_para.bKeyColor = 1;
    ASSERT_TRUE(Transform(m_destination, m_source, kXformFine | kXformInvert, kLevel, &m_para))
        << TakeError();
    Check({10, 10, 10}, {255 - kDark, 255 - kDark, 255 - kDark}, false);
}

}  // namespace
}  // namespace qmtrace
