// The contour method through whole conversions: one outline for every figure and every hole.
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "qmtrace/qmtrace.h"
#include "support/Picture.h"
#include "vectorizer/VectorTestSupport.h"

namespace qmtrace {
namespace {

struct Outline {
    std::vector<POINT> points;
    int orientation = 0;
};

class ContourTest : public VectorizerOptionsTest {
protected:
    ~ContourTest() override {
        qm_VectFree();
        if (m_file) std::fclose(m_file);
    }

    int Run(const Picture& picture) {
        qm_VectFree();
        if (m_file) std::fclose(m_file);
        m_image = picture.Pack();
        qm_GetVectorDefaultPara(&m_para);
        m_para.pImage = m_image.bits.data();
        m_para.nBytesPerLine = m_image.bytesPerRow;
        m_para.nLines = m_image.height;
        m_para.nTraceMethod = 1;
        m_para.fpWork1 = m_file = std::tmpfile();
        return qm_Vector(&m_para);
    }

    std::vector<Outline> Outlines(const Picture& picture) {
        std::vector<Outline> outlines;
        EXPECT_EQ(Run(picture), 0);
        EXPECT_EQ(qm_StartGetVectorData(), 0);
        int count = 0;
        VECT_DATA* element = nullptr;
        int *xs = nullptr, *ys = nullptr;
        while (qm_GetVectorData(&count, &element, &xs, &ys) == 0) {
            Outline outline;
            outline.orientation = element->nOrientation;
            for (int i = 0; i < count; ++i) outline.points.push_back({xs[i], ys[i]});
            // Raster mode hands each outline out whole, as a line without a number.
            if (element->nLine == -1 || element->bFirstPiece || outlines.empty()) {
                outlines.push_back(outline);
            } else {
                outlines.back().points.insert(outlines.back().points.end(), outline.points.begin(),
                                              outline.points.end());
            }
        }
        return outlines;
    }

    Vect_P m_para;
    PackedPicture m_image;
    FILE* m_file = nullptr;
};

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

int64_t TwiceArea(const std::vector<POINT>& points) {
    int64_t sum = 0;
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        sum += int64_t{points[i].x} * points[i + 1].y - int64_t{points[i + 1].x} * points[i].y;
    }
    return sum;
}

TEST_F(ContourTest, CornerOutlinesInRasterModeKeepTheAreaAndTellHolesByOrientation) {
    Picture picture(60, 60);
    picture.FillRect(10, 10, 30, 30);
    picture.FillRect(15, 15, 20, 20, false);
    qm_Vectparaset_contour_type(1);
    for (int raster = 1; raster <= 5; ++raster) {
        SCOPED_TRACE(testing::Message() << "raster_type " << raster);
        qm_Vectparaset_raster_type(raster);
        const std::vector<Outline> outlines = Outlines(picture);
        ASSERT_EQ(outlines.size(), 2u);
        EXPECT_EQ(outlines[0].orientation, 0);
        EXPECT_EQ(TwiceArea(outlines[0].points), 2 * 21 * 21);
        EXPECT_EQ(outlines[0].points.front().x, 10);
        EXPECT_EQ(outlines[0].points.front().y, 10);
        EXPECT_EQ(outlines[1].orientation, 1);
        EXPECT_EQ(TwiceArea(outlines[1].points), -2 * 6 * 6);
    }
}

}  // namespace
}  // namespace qmtrace
