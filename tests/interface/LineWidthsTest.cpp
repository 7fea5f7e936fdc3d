// Line widths handed out with the elements of a whole conversion.
#include <cmath>
#include <cstdio>

#include <gtest/gtest.h>

#include "qmtrace/qmtrace.h"
#include "support/Picture.h"
#include "vectorizer/VectorTestSupport.h"

namespace qmtrace {
namespace {

// MeasuredWidth() releases its result and closes its file itself, so it can be called repeatedly
// within a test; the destructor covers a measurement left midway.
class LineWidthsTest : public VectorizerOptionsTest {
protected:
    ~LineWidthsTest() override {
        qm_VectFree();
        if (m_file) std::fclose(m_file);
    }

    // The width of the one line of a picture with a stroke `width` pixels wide.
    double MeasuredWidth(int width, int method) {
        Picture picture(200, 60);
        // The stroke slopes slightly: with width 5 it falls 5 rows over 160 columns, one row in
        // 32, so it is not a plain horizontal bar.
        picture.DrawLine(20, 30, 180, 30 + width, width);
        m_image = picture.Pack();
        Vect_P para;
        qm_GetVectorDefaultPara(&para);
        para.pImage = m_image.bits.data();
        para.nBytesPerLine = m_image.bytesPerRow;
        para.nLines = m_image.height;
        para.nTraceMethod = method;
        para.fpWork1 = m_file = std::tmpfile();
        EXPECT_EQ(qm_Vector(&para), 0);
        EXPECT_EQ(qm_StartGetVectorData(), 0);
        int count = 0;
        VECT_DATA* element = nullptr;
        int *xs = nullptr, *ys = nullptr;
        EXPECT_EQ(qm_GetVectorData(&count, &element, &xs, &ys), 0);
        // -2.0 stands for no element at all. It differs from the -1.0 of an unmeasured width, so a
        // missing line cannot pass the test without the flag.
        const double measured = element ? element->dWidth : -2.0;
        if (element) {
            EXPECT_EQ(element->dWidth2, measured);
        }
        // The width has already been copied out, so nothing reads the element after its result is
        // released.
        qm_VectFree();
        std::fclose(m_file);
        m_file = nullptr;
        return measured;
    }

    PackedPicture m_image;
    FILE* m_file = nullptr;
};

// Runs two trace methods over three widths; a stroke of 5 may measure from 4.0 to 6.0.
TEST_F(LineWidthsTest, MeasuredWidthsOfDrawnStrokesLieWithinAPixelOfTheTruth) {
    qm_Vectparaset_getwidth_flag(1);
    for (int method : {0, 2}) {
        for (int width : {3, 5, 7}) {
            SCOPED_TRACE(testing::Message() << "method " << method << ", width " << width);
            EXPECT_NEAR(MeasuredWidth(width, method), width, 1.0);
        }
    }
}

TEST_F(LineWidthsTest, WithoutTheFlagNoWidthIsMeasured) {
    qm_Vectparaset_getwidth_flag(0);
    EXPECT_EQ(MeasuredWidth(5, 0), -1.0);
    // The flag is not a plain on and off switch: 2 must leave the width at -1.0 just as 0 does.
    qm_Vectparaset_getwidth_flag(2);
    EXPECT_EQ(MeasuredWidth(5, 0), -1.0) << "only 1 asks for widths";
}

}  // namespace
}  // namespace qmtrace
