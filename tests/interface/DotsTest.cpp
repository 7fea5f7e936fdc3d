// Dots found in whole conversions and handed out after the lines.
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "qmtrace/qmtrace.h"
#include "support/Picture.h"
#include "vectorizer/VectorTestSupport.h"

namespace qmtrace {
namespace {

// Convert() opens a new work file each time and does not close the one before. A test that
// converts twice must therefore call qm_VectFree, close m_file and set it to null in between.
class DotsTest : public VectorizerOptionsTest {
protected:
    ~DotsTest() override {
        qm_VectFree();
        if (m_file) std::fclose(m_file);
    }

    // Returns copies of the element records, lines and dots in the order handed out. The
    // coordinates behind xs and ys are not kept, so tests can judge only what the record itself
    // holds.
    std::vector<VECT_DATA> Convert(const Picture& picture, int dotMode, int smallFigureMode = 0) {
        m_image = picture.Pack();
        Vect_P para;
        qm_GetVectorDefaultPara(&para);
        para.ParaPart.nSmallFigureMode = smallFigureMode;
        para.pImage = m_image.bits.data();
        para.nBytesPerLine = m_image.bytesPerRow;
        para.nLines = m_image.height;
        para.nDotMode = dotMode;
        para.fpWork1 = m_file = std::tmpfile();
        EXPECT_EQ(qm_Vector(&para), 0);
        std::vector<VECT_DATA> elements;
        EXPECT_EQ(qm_StartGetVectorData(), 0);
        int count = 0;
        VECT_DATA* element = nullptr;
        int *xs = nullptr, *ys = nullptr;
        while (qm_GetVectorData(&count, &element, &xs, &ys) == 0) elements.push_back(*element);
        return elements;
    }

    PackedPicture m_image;
    FILE* m_file = nullptr;
};

// Dot mode 1 must give a circle (type 2) and mode 2 a dot item (type 3), both centred where the
// disc was drawn. A count of two shows that the disc was not also handed out as a line.
TEST_F(DotsTest, ADotComesAfterTheLinesAsACircleOrADotItem) {
    Picture picture(120, 60);
    picture.DrawLine(10, 20, 100, 20, 3);
    picture.FillDisc(60, 45, 3);
    std::vector<VECT_DATA> elements = Convert(picture, 1);
    ASSERT_EQ(elements.size(), 2u) << "the dot is not traced as a line too";
    EXPECT_EQ(elements[0].nType, 0);
    EXPECT_EQ(elements[1].nType, 2);
    EXPECT_EQ(elements[1].Arc.Arc.nKind, 0);
    EXPECT_DOUBLE_EQ(elements[1].Arc.Arc.dCenterX, 60.0);
    EXPECT_DOUBLE_EQ(elements[1].Arc.Arc.dCenterY, 45.0);
    // Ends the first conversion before the second replaces m_image and m_file; otherwise the first
    // file's handle would be lost.
    qm_VectFree();
    std::fclose(m_file);
    m_file = nullptr;
    elements = Convert(picture, 2);
    ASSERT_EQ(elements.size(), 2u);
    EXPECT_EQ(elements[1].nType, 3);
    EXPECT_DOUBLE_EQ(elements[1].Arc.Dot.dCenterY, 45.0);
}

// With no stroke in the picture, the two discs must still come out, both as circles and with no
// line beside them.
TEST_F(DotsTest, APictureOfDotsAloneSkipsThePasses) {
    Picture picture(120, 60);
    picture.FillDisc(30, 30, 3);
    picture.FillDisc(80, 30, 2);
    const std::vector<VECT_DATA> elements = Convert(picture, 1);
    ASSERT_EQ(elements.size(), 2u);
    for (const VECT_DATA& e : elements) EXPECT_EQ(e.nType, 2);
}

// The three strokes all cross at (80,60). The mode may split them into more elements, so the test
// only asks that the count does not fall.
TEST_F(DotsTest, SmallFigureModeConvertsCrossingStrokes) {
    Picture picture(160, 120);
    picture.DrawLine(10, 60, 150, 60, 3);
    picture.DrawLine(80, 10, 80, 110, 3);
    picture.DrawLine(20, 20, 140, 100, 3);
    const std::vector<VECT_DATA> plain = Convert(picture, 0);
    qm_VectFree();
    std::fclose(m_file);
    m_file = nullptr;
    const std::vector<VECT_DATA> cut = Convert(picture, 0, 1);
    EXPECT_GE(cut.size(), plain.size());
}

}  // namespace
}  // namespace qmtrace
