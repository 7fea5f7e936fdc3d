// One picture held as each kind of image must look the same through the access base.
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/access/RasterAccess.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "support/Errors.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

// A row of 45 pixels fills five bytes of 1-bit data and five bits of a sixth, so the comparisons
// also cover a partly used last byte.
constexpr int kWidth = 45;
constexpr int kHeight = 23;

// Every pixel, the plane of a window and a stroke width, as the access sees them.
struct View {
    // The two pictures have the sizes Look fills: the whole image and the 20 by 10 window.
    // Equality takes in all three members, so a kind that differs in one of them fails its test.
    Picture pixels{kWidth, kHeight};
    Picture plane{20, 10};
    int width = -1;
    bool operator==(const View&) const = default;
};

// GoogleTest prints a mismatch through this operator, so a failure shows both pictures instead of
// raw bytes.
std::ostream& operator<<(std::ostream& out, const View& view) {
    return out << view.pixels << view.plane << "width " << view.width;
}

// The work planes have to be set up before one is loaded. The window runs from -3 to 16 and from
// 15 to 24, which is 20 by 10, so it reaches three columns left of the image and two rows below
// its last row, 22. What the access supplies out there is therefore compared too.
View Look(CRasterAccess& access) {
    View view;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) view.pixels.Set(x, y, access.TestPixel(x, y));
    }
    EXPECT_TRUE(access.SetupWorkPlanes(20, 10, 0));
    EXPECT_TRUE(access.LoadWorkPlane(-3, 15, 16, 24));
    BITMAP plane;
    access.GetWorkPlaneBitmap(&plane);
    view.plane =
        Picture::FromBits(static_cast<const BYTE*>(plane.bmBits), 20, 10, plane.bmWidthBytes);
    // The result of the call is not checked; a measurement that stores nothing leaves width at -1.
    // The point (20, 11) lies in the band that TestPicture draws.
    access.GetLineWidthAt(&view.width, 20, 11, 30, true);
    return view;
}

// The band over columns 5 to 40 and rows 9 to 13 guarantees foreground under the point Look
// measures, whatever the random pixels are.
Picture TestPicture() {
    Picture picture = Picture::Random(kWidth, kHeight, 0.3, 21);
    picture.FillRect(5, 9, 40, 13);
    return picture;
}

class ImageKindsTest : public testing::Test {
protected:
    // The plain 1-bit record sets the standard for the other kinds. Its -1 clip values select the
    // whole image.
    void SetUp() override {
        PackedPicture packed = m_picture.Pack();
        const BITMAP record = packed.Bitmap();
        CImageReference reference;
        reference.SetBitmapRecord(&record, -1, -1, -1, -1, false);
        CRasterAccess access;
        access.AttachImage(reference);
        m_expected = Look(access);
    }

    Picture m_picture = TestPicture();
    View m_expected;
};

// Inverted bits and the invert flag must cancel out. The part of the window beyond the image must
// still match, so the flag may not turn the outside into foreground.
TEST_F(ImageKindsTest, AnInvertedRecordLooksTheSame) {
    PackedPicture packed = m_picture.Inverted().Pack();
    const BITMAP record = packed.Bitmap();
    CImageReference reference;
    reference.SetBitmapRecord(&record, -1, -1, -1, -1, true);
    CRasterAccess access;
    access.AttachImage(reference);
    EXPECT_EQ(Look(access), m_expected);
}

TEST_F(ImageKindsTest, AMonochromeRasterLooksTheSame) {
    PackedPicture packed = m_picture.Pack();
    CCompressRasterMono raster;
    ASSERT_TRUE(raster.CompressFromBits(kWidth, kHeight, packed.bytesPerRow, packed.bits.data(),
                                        false, false, -1, -1, -1, -1));
    // The raster is opened and given its row table before the access reads it. Below, the table is
    // freed before the raster is closed.
    ASSERT_TRUE(raster.Open(0, -1, -1));
    ASSERT_TRUE(raster.CreateRowTable());
    CImageReference reference;
    reference.SetWholeRaster(&raster);
    CRasterAccess access;
    access.AttachImage(reference);
    EXPECT_EQ(Look(access), m_expected);
    EXPECT_EQ(reference.GetBitCount(), 1);
    // The text is what a refusal would report; a 1-bit image is accepted, so it goes unused.
    EXPECT_TRUE(reference.CheckMonochrome("never"));
    raster.FreeRowTable();
    EXPECT_TRUE(raster.Close(true, false));
}

// The fill is cut to the reference's region, 2, 2 to 20, 9, and its coordinates count from the
// raster's corner, not the region's: 0, 0 to 10, 5 becomes 2, 2 to 10, 5. With the last argument
// true the same rectangle is refused because it sticks out of the region.
TEST(RasterKind, FillsRectanglesOfTheRaster) {
    CCompressRasterMono raster;
    PackedPicture packed = Picture(30, 12).Pack();
    ASSERT_TRUE(raster.CompressFromBits(30, 12, packed.bytesPerRow, packed.bits.data(), false,
                                        false, -1, -1, -1, -1));
    CImageReference reference;
    reference.SetRaster(&raster, 2, 2, 20, 9);
    CRasterAccess access;
    access.AttachImage(reference);
    ASSERT_TRUE(access.FillRect(0, 0, 10, 5, true, false));
    EXPECT_FALSE(access.FillRect(0, 0, 10, 5, true, true));
    EXPECT_EQ(TakeError(), "ラスターデータの範囲外の領域に、書き込もうとしました。");
    Picture read(30, 12);
    std::vector<BYTE> row(16);
    ASSERT_TRUE(raster.Open(0, -1, -1));
    for (int y = 0; y < 12; ++y) {
        ASSERT_TRUE(raster.ExpandRow(row.data(), y, false, true));
        // The leftmost pixel is the highest bit: x = 10 is bit 5 of byte 1.
        for (int x = 0; x < 30; ++x) read.Set(x, y, (row[x >> 3] >> (7 - (x & 7))) & 1);
    }
    ASSERT_TRUE(raster.Close(true, false));
    EXPECT_EQ(read, Picture(30, 12).FillRect(2, 2, 10, 5));
}

TEST_F(ImageKindsTest, AColourRasterLooksTheSame) {
    // 45 pixels of three bytes take 135 bytes, and one more makes the row a multiple of four.
    // Another width would need other padding.
    const int rowBytes = kWidth * 3 + 1;
    std::vector<BYTE> pixels(static_cast<size_t>(rowBytes) * kHeight, 0xFF);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Ink is dark grey, the background light: each side of the threshold.
            BYTE* pixel = pixels.data() + y * rowBytes + x * 3;
            const BYTE level = m_picture.At(x, y) ? 40 : 220;
            pixel[0] = pixel[1] = pixel[2] = level;
        }
    }
    const BITMAP record = {0, kWidth, kHeight, rowBytes, 1, 24, pixels.data()};
    CCompressRasterMono raster;
    CBitmapS* handle = raster.Attach(&record, 0, 0, true);
    ASSERT_NE(handle, nullptr);
    CImageReference reference;
    reference.SetWholeRaster(&raster);
    CRasterAccess access;
    access.AttachImage(reference);
    EXPECT_EQ(Look(access), m_expected);
    EXPECT_EQ(access.GetPixelColor(0, 0), MakeColor(pixels[2], pixels[1], pixels[0]));
    EXPECT_EQ(reference.GetBitCount(), 24);
    EXPECT_TRUE(access.IsUncompressedBitmap());
    // The threshold lies between the two grey levels 40 and 220, which is why the dark pixels read
    // as foreground.
    EXPECT_EQ(access.GetMonoThreshold(), 128);
    raster.Detach(handle);
}

// Look runs after the work bitmap has been created and selected, so its reads are made with that
// bitmap in use. Pixels and stroke width are compared one by one, and the plane is left out.
TEST_F(ImageKindsTest, AMovingWorkBitmapLooksTheSame) {
    PackedPicture packed = m_picture.Pack();
    const BITMAP record = packed.Bitmap();
    CImageReference reference;
    reference.SetBitmapRecord(&record, -1, -1, -1, -1, false);
    CRasterAccess access;
    access.AttachImage(reference);
    ASSERT_TRUE(access.CreateWorkBitmap(0, 12, 8, 2, 2, false));
    access.SelectWorkBitmap(0);
    const View view = Look(access);
    EXPECT_EQ(view.pixels, m_expected.pixels);
    EXPECT_EQ(view.width, m_expected.width);
}

}  // namespace
}  // namespace qmtrace
