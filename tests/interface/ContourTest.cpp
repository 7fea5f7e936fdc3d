// The contour method through whole conversions: one outline for every figure and every hole.
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "qmtrace/qmtrace.h"
#include "support/FailingAllocation.h"
#include "support/MessageCapture.h"
#include "support/Picture.h"
#include "support/TempFolder.h"
#include "vectorizer/VectorTestSupport.h"

namespace qmtrace {
namespace {

// One polyline put together from one or more elements; the orientation is that of its first piece.
struct Outline {
    std::vector<POINT> points;
    int orientation = 0;
};

// Outlines() calls Run(), which calls Prepare() and then converts, so a test normally needs only
// Outlines(). The qm_Vectparaset_ options are not fields of m_para: a test sets them before a
// conversion, and Prepare() does not reset them.
class ContourTest : public VectorizerOptionsTest {
protected:
    ContourTest() { qm_GetVectorDefaultPara(&m_para); }
    // The result is released before its work file is closed. The null check is needed because
    // fclose must not be given a null pointer.
    ~ContourTest() override {
        qm_VectFree();
        if (m_file) std::fclose(m_file);
    }

    int Run(const Picture& picture) {
        Prepare(picture);
        return qm_Vector(&m_para);
    }

    // Makes m_para ready without converting, so that a test can place the qm_Vector call itself.
    // Fields a test has set go back to their defaults, and only EraseInnerLinePara can be carried
    // over, through m_keepErase.
    void Prepare(const Picture& picture) {
        qm_VectFree();
        if (m_file) std::fclose(m_file);
        m_file = nullptr;
        m_image = picture.Pack();
        // Copied first, because the next call overwrites the whole structure.
        const VECT_ERASE_INNER_LINE_PARA erase = m_para.EraseInnerLinePara;
        qm_GetVectorDefaultPara(&m_para);
        if (m_keepErase) m_para.EraseInnerLinePara = erase;
        // m_para keeps a bare pointer into m_image, so the picture is a member and outlives the
        // conversion.
        m_para.pImage = m_image.bits.data();
        m_para.nBytesPerLine = m_image.bytesPerRow;
        m_para.nLines = m_image.height;
        m_para.nTraceMethod = 1;
        m_para.fpWork1 = m_file = std::tmpfile();
    }

    // Converts the picture and joins the pieces handed out back into whole outlines. The checks
    // are EXPECT rather than ASSERT because ASSERT can only be used in a function that returns
    // void.
    std::vector<Outline> Outlines(const Picture& picture) {
        std::vector<Outline> outlines;
        EXPECT_EQ(Run(picture), 0);
        EXPECT_EQ(qm_StartGetVectorData(), 0);
        int count = 0;
        VECT_DATA* element = nullptr;
        int *xs = nullptr, *ys = nullptr;
        // Any code but 0 ends the loop, so the end of the data and an error look the same here.
        while (qm_GetVectorData(&count, &element, &xs, &ys) == 0) {
            Outline outline;
            outline.orientation = element->nOrientation;
            for (int i = 0; i < count; ++i) outline.points.push_back({xs[i], ys[i]});
            // Raster mode hands each outline out whole, as a line without a number.
            if (element->nLine == -1 || element->bFirstPiece || outlines.empty()) {
                // A new outline begins here. The test for an empty list covers a first element
                // without either mark, since back() on an empty vector is undefined.
                outlines.push_back(outline);
            } else {
                // A later piece adds only its points. For example, pieces of 100, 100 and 30
                // points give one outline of 230; a point repeated at a joint would stay in twice.
                outlines.back().points.insert(outlines.back().points.end(), outline.points.begin(),
                                              outline.points.end());
            }
        }
        return outlines;
    }

    Vect_P m_para{};
    // While this is false, Prepare() also resets the erase settings, so a test must set it before
    // the conversion that is to use them.
    bool m_keepErase = false;
    PackedPicture m_image;
    FILE* m_file = nullptr;
};

// Holds six separate black figures (rectangle, ring, disc, bar with holes, two thin bars) and
// three holes, which makes nine outlines. The thin bars cover rows 10 to 14 and 16 to 20; if row
// 15 were bridged, they would count as one figure.
Picture Figures() {
    Picture picture(160, 120);
    picture.FillRect(10, 10, 40, 40);
    picture.FillRect(60, 10, 100, 50);
    picture.FillRect(70, 20, 90, 40, false);  // a ring
    picture.FillDisc(130, 80, 15);
    picture.FillRect(20, 70, 60, 100);
    picture.FillRect(30, 78, 40, 90, false);  // a bar with two holes
    picture.FillRect(45, 78, 52, 90, false);
    picture.FillRect(110, 10, 150, 14);  // two bars one white row apart
    picture.FillRect(110, 16, 150, 20);
    return picture;
}

TEST_F(ContourTest, OneOutlineForEveryFigureAndEveryHoleInBothConnectivities) {
    const Picture picture = Figures();
    // Counted from the picture itself, 6 + 3 = 9, so the expectation follows if a figure is added
    // to Figures().
    const int expected =
        static_cast<int>(picture.Components(Connectivity::Eight).size()) + picture.CountHoles();
    for (int type : {0, 1}) {
        for (int raster : {0, 1}) {
            SCOPED_TRACE(testing::Message()
                         << "contour_type " << type << ", raster_type " << raster);
            qm_Vectparaset_contour_type(type);
            qm_Vectparaset_raster_type(raster);
            EXPECT_EQ(static_cast<int>(Outlines(picture).size()), expected);
        }
    }
}

TEST_F(ContourTest, ContourTypeTwoTracesTheWhiteFigures) {
    const Picture picture = Figures();
    const int expected =
        static_cast<int>(picture.Components(Connectivity::Eight).size()) + picture.CountHoles();
    qm_Vectparaset_contour_type(2);
    qm_Vectparaset_raster_type(1);
    // The colours are swapped but the expected number comes from the picture before inversion: the
    // same shapes must be found as white figures.
    EXPECT_EQ(static_cast<int>(Outlines(picture.Inverted()).size()), expected);
}

// Shoelace sum, left doubled so that it stays a whole number. The last point must repeat the
// first, as no closing term is added. The sign gives the direction: (10,10), (31,10), (31,31),
// (10,31), (10,10) gives -210 + 651 + 651 - 210 = 882, and the reverse order gives -882.
int64_t TwiceArea(const std::vector<POINT>& points) {
    int64_t sum = 0;
    // Written as i + 1 < size() because size() - 1 would wrap round for an empty list; with no
    // point or one point the sum is 0.
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        // Widened before multiplying, so that the products are formed in 64 bits.
        sum += int64_t{points[i].x} * points[i + 1].y - int64_t{points[i + 1].x} * points[i].y;
    }
    return sum;
}

// FillRect includes both corners, so 10 to 30 is 21 pixels and the area is 21 * 21 = 441, doubled
// 882. The hole from 15 to 20 is 6 pixels wide and gives -72, since it runs the other way round.
// The figure must come before its hole.
TEST_F(ContourTest, CornerOutlinesInRasterModeKeepTheAreaAndTellHolesByOrientation) {
    Picture picture(60, 60);
    picture.FillRect(10, 10, 30, 30);
    picture.FillRect(15, 15, 20, 20, false);
    qm_Vectparaset_contour_type(1);
    for (int raster = 1; raster <= 5; ++raster) {
        SCOPED_TRACE(testing::Message() << "raster_type " << raster);
        qm_Vectparaset_raster_type(raster);
        const std::vector<Outline> outlines = Outlines(picture);
        // Fatal, because the lines below index both outlines.
        ASSERT_EQ(outlines.size(), 2u);
        EXPECT_EQ(outlines[0].orientation, 0);
        EXPECT_EQ(TwiceArea(outlines[0].points), 2 * 21 * 21);
        EXPECT_EQ(outlines[0].points.front().x, 10);
        EXPECT_EQ(outlines[0].points.front().y, 10);
        EXPECT_EQ(outlines[1].orientation, 1);
        EXPECT_EQ(TwiceArea(outlines[1].points), -2 * 6 * 6);
    }
}

// Holes that touch the outer outline, or a notch of it, only at a pixel corner.
Picture HoleMeetingTheOutlineAtACorner() {
    Picture picture(30, 30);
    picture.FillRect(10, 10, 14, 14);
    picture.Set(12, 12, false);               // the hole
    // The white pixels (12,12) and (11,13) share only a corner; (11,12) and (12,13) between them
    // stay black, so the inner pixel still counts as a hole.
    picture.FillRect(11, 13, 11, 14, false);  // outside, reaching the hole's corner from below
    return picture;
}

// The slit ends at (25,30) and the notch begins at (24,31), so they too meet only diagonally and
// the slit remains a hole.
Picture SlitMeetingANotchAtACorner() {
    Picture picture(60, 60);
    picture.FillRect(10, 10, 40, 40);
    picture.FillRect(25, 15, 25, 30, false);  // the slit, a hole
    picture.FillRect(24, 31, 24, 40, false);  // a notch from the bottom edge
    return picture;
}

// Raster mode outlines the holes that the corner method finds in the chain mode, where they are
// large enough to be written.
TEST_F(ContourTest, RasterModeOutlinesEveryHoleThatTouchesTheOutlineAtACorner) {
    qm_Vectparaset_contour_type(1);
    const struct {
        const char* name;
        Picture picture;
        std::vector<int> rasterTypes;
    } cases[] = {
        {"one-pixel hole", HoleMeetingTheOutlineAtACorner(), {1, 3, 5}},
        {"slit", SlitMeetingANotchAtACorner(), {0, 1, 3, 5}},
    };
    for (const auto& c : cases) {
        // The premise is checked on the picture first: one figure and one hole, hence the two
        // outlines expected below. A failure here points to the drawing, not to the tracing.
        ASSERT_EQ(c.picture.Components(Connectivity::Eight).size(), 1u);
        ASSERT_EQ(c.picture.CountHoles(), 1);
        for (const int raster : c.rasterTypes) {
            SCOPED_TRACE(testing::Message() << c.name << ", raster_type " << raster);
            qm_Vectparaset_raster_type(raster);
            EXPECT_EQ(Outlines(c.picture).size(), 2u);
        }
    }
}

// Raster mode hands the contours out as its own smoothing left them: smooth_mode changes nothing.
TEST_F(ContourTest, RasterModeContoursAreNotSmoothedOnTheWayOut) {
    Picture picture(200, 200);
    picture.DrawCircle(100, 100, 60, 5);
    picture.DrawLine(20, 180, 180, 20, 4);
    qm_Vectparaset_raster_type(5);
    qm_Vectparaset_smooth_mode(0, 0.0, 0.0);
    const std::vector<Outline> plain = Outlines(picture);
    // Two empty results would be equal and prove nothing.
    ASSERT_FALSE(plain.empty());
    qm_Vectparaset_smooth_mode(6, 0.0, 0.0);
    const std::vector<Outline> smoothed = Outlines(picture);
    qm_Vectparaset_raster_type(0);
    // Fatal, because the loop indexes both lists by the size of one.
    ASSERT_EQ(smoothed.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) EXPECT_EQ(smoothed[i].points, plain[i].points) << i;
}

// A ring round a square, and a figure that touches the image border.
Picture RingAroundSquare() {
    // Four outlines: the ring's outside, its hole, the square inside it, and the figure that
    // starts at row 0. The ring covers 20 to 80, with its hole from 30 to 70.
    Picture picture(120, 100);
    picture.FillRect(20, 20, 80, 80);
    picture.FillRect(30, 30, 70, 70, false);
    picture.FillRect(45, 45, 55, 55);
    picture.FillRect(95, 0, 110, 40);
    return picture;
}

TEST_F(ContourTest, ErasingInnerFiguresLeavesOnlyTheOuterOutlineClearOfTheBorder) {
    const Picture picture = RingAroundSquare();
    qm_Vectparaset_raster_type(0);
    EXPECT_EQ(Outlines(picture).size(), 4u) << "ring, hole, square and the figure at the edge";
    // Set only after the first conversion, whose Prepare() would have put the erase settings back
    // to their defaults.
    m_keepErase = true;
    m_para.EraseInnerLinePara.bEraseInnerLine = 1;
    m_para.EraseInnerLinePara.nEraseValue1 = 1;  // black figures on white
    m_para.nTraceMethod = 0;                     // the step makes it trace contours
    const std::vector<Outline> outlines = Outlines(picture);
    ASSERT_EQ(outlines.size(), 1u);
    for (const POINT p : outlines[0].points) {
        // Accepts points on the ring's four outer sides, or within a pixel of its two diagonals,
        // where a cut corner such as (79,21) lies. A point on a side of the hole, such as (30,50),
        // fails.
        EXPECT_TRUE(p.x == 20 || p.x == 80 || p.y == 20 || p.y == 80 || std::abs(p.x - p.y) <= 1 ||
                    std::abs(p.x + p.y - 100) <= 1)
            << p.x << "," << p.y;
    }
}

TEST_F(ContourTest, ABorderFillWithoutAWorkFileIsSkippedWithAMessage) {
    // Has to exist before the conversion to catch its message.
    MessageCapture messages;
    m_keepErase = true;
    m_para.EraseInnerLinePara.bEraseInnerLine = 1;
    m_para.EraseInnerLinePara.nEraseValue1 = 1;
    m_para.EraseInnerLinePara.nEraseValue11 = 1;
    qm_Vectparaset_raster_type(0);
    // The conversion still succeeds and erases the inner figures; only the border fill is left
    // out.
    EXPECT_EQ(Outlines(RingAroundSquare()).size(), 1u);
    ASSERT_EQ(messages.texts.size(), 1u);
    EXPECT_NE(messages.texts[0].find("lpszPaintOuterWorkFileName"), std::string::npos);
}

TEST_F(ContourTest, TheBorderFillPaintsOutWhatTouchesTheFrame) {
    TempFolder folder;
    // The parameters hold a pointer into this string, so it is declared outside the loop and
    // outlives both conversions.
    const std::string name = folder.File("paint.tmp");
    for (int mode : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        m_keepErase = true;
        VECT_ERASE_INNER_LINE_PARA& erase = m_para.EraseInnerLinePara;
        erase.bEraseInnerLine = 1;
        erase.nEraseValue1 = mode == 0 ? 0 : 1;
        erase.nEraseValue8 = mode;
        erase.nEraseValue11 = 1;
        erase.lpszPaintOuterWorkFileName = name.c_str();
        erase.nEraseValue6 = 0;
        qm_Vectparaset_raster_type(0);
        if (mode == 1) {
            // The figure at the edge joins the frame and goes with it; the ring stays.
            EXPECT_EQ(Outlines(RingAroundSquare()).size(), 1u);
        } else {
            // Run() is used here because Outlines() expects code 0, while this mode may also
            // answer 11. The work file must be gone in either case.
            const int r = Run(RingAroundSquare());
            EXPECT_TRUE(r == 0 || r == 11) << r;
        }
        EXPECT_EQ(folder.CountFiles(), 0) << "the paint work file is deleted";
    }
}

// Fails one allocation after another, one per conversion, until a run ends without reaching the
// numbered one. The count of allocations need not be known in advance.
TEST_F(ContourTest, AFailedAllocationGivesOutOfMemoryAndTheNextRunIsWhole) {
    m_keepErase = true;
    m_para.EraseInnerLinePara.bEraseInnerLine = 1;
    m_para.EraseInnerLinePara.nEraseValue1 = 1;
    m_para.nDotMode = 1;
    qm_Vectparaset_raster_type(3);
    const Picture picture = RingAroundSquare();
    const size_t reference = Outlines(picture).size();
    int failures = 0;
    for (int64_t number = 0;; ++number) {
        // Done outside the scope below, so that packing the picture and opening the work file are
        // not made to fail.
        Prepare(picture);
        int code = 0;
        bool happened = false;
        {
            // Lives only round the conversion; Happened() is read before it goes out of scope.
            const FailingAllocation failure(number);
            code = qm_Vector(&m_para);
            happened = failure.Happened();
        }
        if (!happened) break;
        ++failures;
        // 0 is allowed because a conversion may manage without the memory refused; otherwise it
        // must report 1.
        EXPECT_TRUE(code == 0 || code == 1) << number << ": " << code;
    }
    // Guards against a loop that ends almost at once and so tests next to nothing.
    EXPECT_GT(failures, 5);
    // Whatever the broken runs left behind must not change a later result.
    EXPECT_EQ(Outlines(picture).size(), reference);
}

}  // namespace
}  // namespace qmtrace
