// Whole conversions of drawn shapes, to see the fitting in its place: what the front end traces,
// the passes join and retrieval cuts into elements.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/Picture.h"
#include "vectorizer/VectorParameters.h"
#include "vectorizer/VectorResults.h"
#include "vectorizer/VectorRun.h"
#include "vectorizer/VectorTestSupport.h"

namespace qmtrace {
namespace {

// One result of a conversion. The points are copied out of the arrays that GetVectorData hands
// back, so they stay valid when the next element is fetched.
struct Element {
    VECT_DATA data;
    std::vector<POINT> points;
};

// The arc or circle of the widest span among the elements, and its span in degrees.
const VECT_ARC* LongestArc(const std::vector<Element>& elements, double& span) {
    // Stays null when no element is an arc with a span above 0. Otherwise it points into the
    // caller's vector, which must outlive it unchanged.
    const VECT_ARC* longest = nullptr;
    span = 0;
    for (const Element& e : elements) {
        // Data.Arc is read for type 2 alone; other elements are passed over.
        if (e.data.nType != 2) continue;
        const VECT_ARC& arc = e.data.Arc.Arc;
        // Kind 0 counts as a full turn whatever its angles say. For the rest an arc may pass
        // through 0 degrees: from 300 to 30 gives -270, and adding 360 makes it 90.
        double s = arc.nKind == 0 ? 360 : arc.dEndAngle - arc.dStartAngle;
        if (s < 0) s += 360;
        if (s > span) {
            span = s;
            longest = &arc;
        }
    }
    return longest;
}

class WholeConversionTest : public VectorizerOptionsTest {
protected:
    // Each conversion starts without buffers that earlier tests left to the passes.
    WholeConversionTest() { VectorizeMemoryLastFree(); }
    // The vectorizer's memory goes before the work file is closed, since m_para still names that
    // file. m_file is null if the test never converted anything.
    ~WholeConversionTest() override {
        VectFree();
        if (m_file) std::fclose(m_file);
    }

    // Converts the picture with the settings for real drawings; the elements of the result.
    std::vector<Element> Convert(const Picture& picture, bool smoothTracedLines = false) {
        // The packed picture and the parameters are members because m_para.pImage points into
        // m_packed, and both must last as long as the vectorizer may use them.
        m_packed = picture.Pack();
        // Comes before all other settings, as it would overwrite them with the defaults.
        GetVectorDefaultPara(&m_para);
        m_para.ParaPart.nSmoothPolyline = smoothTracedLines ? 1 : 0;
        m_para.pImage = m_packed.bits.data();
        m_para.nBytesPerLine = m_packed.bytesPerRow;
        m_para.nLines = m_packed.height;
        m_file = std::tmpfile();
        m_para.fpWork1 = m_file;
        m_para.dOpenWidth = 0.8;
        m_para.dChordTolerance = 0.05;
        m_para.dMaxDeviation = 0.01;
        VectArgSize(100000, 236220);
        Vectparaset_circle_mode(1);
        Vectparaset_circle_accuracy(3);
        Vectparaset_grouping_type(2);
        Vectparaset_smooth_mode(3, 0.0, 0.0);
        // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
        // return the elements.
        EXPECT_EQ(Vector(&m_para), 0);
        std::vector<Element> elements;
        StartGetVectorData();
        int count = 0;
        VECT_DATA* data = nullptr;
        int* xs = nullptr;
        int* ys = nullptr;
        // Each call that returns 0 delivers one more element; any other code ends the loop.
        while (GetVectorData(&count, &data, &xs, &ys) == 0) {
            // This reference is good only within the round, since the next emplace_back may move
            // the vector's contents.
            Element& e = elements.emplace_back();
            e.data = *data;
            for (int i = 0; i < count; ++i) e.points.push_back({xs[i], ys[i]});
        }
        return elements;
    }

    PackedPicture m_packed;
    Vect_P m_para{};
    FILE* m_file = nullptr;
};

// The parameter switches the polyline smoother, so both ways of tracing must meet the same limits.
class WholeCircleTest : public WholeConversionTest, public testing::WithParamInterface<bool> {};

TEST_P(WholeCircleTest, CircleComesBackAsArcsOnItsCircle) {
    Picture picture(300, 300);
    picture.DrawCircle(150, 140, 60, 4);
    const std::vector<Element> elements = Convert(picture, GetParam());
    ASSERT_FALSE(elements.empty());
    // The longest arc lies on the drawn circle.
    double longestSpan = 0;
    const VECT_ARC* longest = LongestArc(elements, longestSpan);
    ASSERT_NE(longest, nullptr);
    // The circle may come back in several arcs. A quarter turn is enough for centre and radius to
    // say something about the fit.
    EXPECT_GE(longestSpan, 90);
    EXPECT_NEAR(longest->dCenterX, 150, 1.5);
    EXPECT_NEAR(longest->dCenterY, 140, 1.5);
    EXPECT_NEAR(longest->dRadius, 60, 1.5);
}

// Without and with the polyline smoother on the traced lines.
INSTANTIATE_TEST_SUITE_P(Tracing, WholeCircleTest, testing::Bool());

TEST_F(WholeConversionTest, AxisParallelRectangleIsOneClosedLineWithExactCorners) {
    Picture picture(200, 160);
    picture.DrawRect(30, 40, 170, 120, 3);
    const std::vector<Element> elements = Convert(picture);
    ASSERT_EQ(elements.size(), 1u);
    const std::vector<POINT>& points = elements[0].points;
    // Four corners, with the first repeated at the end to close the line.
    ASSERT_EQ(points.size(), 5u);
    EXPECT_EQ(points.front(), points.back());
    for (const POINT& p : points) {
        EXPECT_TRUE((p.x == 30 || p.x == 170) && (p.y == 40 || p.y == 120)) << p.x << ", " << p.y;
    }
}

TEST_F(WholeConversionTest, SlantedLineIsOneSegmentNearItsAxis) {
    Picture picture(240, 200);
    picture.DrawLine(20, 30, 210, 160, 4);
    const std::vector<Element> elements = Convert(picture);
    ASSERT_EQ(elements.size(), 1u);
    const std::vector<POINT>& points = elements[0].points;
    ASSERT_EQ(points.size(), 2u);
    for (const POINT& p : points) {
        EXPECT_LE(DistanceToSegment(p.x, p.y, 20, 30, 210, 160), 1.5);
    }
    // The ends may lie further off than the 1.5 pixels allowed across the axis, as a line can also
    // come out a little short or long. The order matters too: point 0 belongs to the drawn start.
    EXPECT_LE(std::hypot(points[0].x - 20.0, points[0].y - 30.0), 3.0);
    EXPECT_LE(std::hypot(points[1].x - 210.0, points[1].y - 160.0), 3.0);
}

TEST_F(WholeConversionTest, RotatedRectangleKeepsItsCorners) {
    // A rectangle turned by 20 degrees about (150, 120).
    const double c = std::cos(20 * 3.141592653589793 / 180);
    const double s = std::sin(20 * 3.141592653589793 / 180);
    std::vector<std::pair<double, double>> corners;
    for (const auto& [u, v] :
         {std::pair{-90.0, -50.0}, {90.0, -50.0}, {90.0, 50.0}, {-90.0, 50.0}}) {
        // Rotation about the centre: (-90, -50) lands at about (82.5, 42.2).
        corners.emplace_back(150 + u * c - v * s, 120 + u * s + v * c);
    }
    Picture picture(300, 240);
    for (size_t k = 0; k < 4; ++k) {
        const auto& [x1, y1] = corners[k];
        // The modulo joins the last corner to the first, so the outline is closed.
        const auto& [x2, y2] = corners[(k + 1) % 4];
        picture.DrawLine(x1, y1, x2, y2, 4);
    }
    const std::vector<Element> elements = Convert(picture);
    ASSERT_EQ(elements.size(), 1u);
    const std::vector<POINT>& points = elements[0].points;
    EXPECT_EQ(points.front(), points.back());
    // A closed four-sided line needs 5 points, so at most two extra vertices are accepted.
    EXPECT_LE(points.size(), 7u);
    for (const auto& [x, y] : corners) {
        double nearest = 1e9;
        // Looks for the nearest vertex because neither the starting corner nor the direction of
        // the line is fixed.
        for (const POINT& p : points) nearest = std::min(nearest, std::hypot(p.x - x, p.y - y));
        EXPECT_LE(nearest, 2.5) << x << ", " << y;
    }
}

TEST_F(WholeConversionTest, AxisParallelCrossMeetsExactly) {
    Picture picture(200, 200);
    picture.DrawLine(20, 100, 180, 100, 3);
    picture.DrawLine(100, 20, 100, 180, 3);
    const std::vector<Element> elements = Convert(picture);
    ASSERT_EQ(elements.size(), 2u);  // grouping 2 joins the opposite arms through the crossing
    for (const Element& e : elements) {
        bool throughCentre = false;
        for (size_t i = 0; i + 1 < e.points.size(); ++i) {
            const POINT a = e.points[i], b = e.points[i + 1];
            // Tests the segments and not the vertices, since a straight line can pass through the
            // crossing without a vertex there.
            throughCentre |= DistanceToSegment(100, 100, a.x, a.y, b.x, b.y) < 0.01;
        }
        EXPECT_TRUE(throughCentre);
    }
}

TEST_F(WholeConversionTest, HalfCircleArcLiesOnItsCircle) {
    Picture picture(300, 200);
    picture.DrawArc(150, 60, 80, 0, 180, 4);
    const std::vector<Element> elements = Convert(picture);
    double span = 0;
    const VECT_ARC* arc = LongestArc(elements, span);
    // Must stop the test here, as the checks below read through the pointer.
    ASSERT_NE(arc, nullptr);
    EXPECT_GE(span, 90);
    EXPECT_NEAR(arc->dCenterX, 150, 2.0);
    EXPECT_NEAR(arc->dCenterY, 60, 2.0);
    EXPECT_NEAR(arc->dRadius, 80, 2.0);
}

}  // namespace
}  // namespace qmtrace
