// Junctions through a whole conversion: where line ends meet, and how grouping joins them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "qmtrace/qmtrace.h"
#include "support/Picture.h"
#include "vectorizer/VectorTestSupport.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {
namespace {

using Polyline = std::vector<POINT>;

class JunctionTest : public VectorizerOptionsTest {
protected:
    // Runs after each test, also when an ASSERT leaves the body early, so memory kept by a
    // retaining conversion does not reach the next test.
    ~JunctionTest() override {
        qm_VectFree();
        qm_VectorizeMemoryLastFree();
    }

    // Runs one complete conversion and copies the output lines out as plain point lists. The
    // result no longer depends on the converter's arrays, so several conversions can be compared
    // with each other.
    std::vector<Polyline> Convert(const Picture& picture, int grouping, bool retain = false) {
        qm_Vectparaset_grouping_type(grouping);
        Vect_P para;
        qm_GetVectorDefaultPara(&para);
        para.nRetainMemory = retain;
        // The parameter block holds only a raw pointer to these bits, so the packed picture has to
        // live until the conversion is over.
        PackedPicture image = picture.Pack();
        para.pImage = image.bits.data();
        para.nBytesPerLine = image.bytesPerRow;
        para.nLines = image.height;
        FILE* file1 = std::tmpfile();
        FILE* file2 = std::tmpfile();
        para.fpWork1 = file1;
        para.fpWork2 = file2;
        std::vector<Polyline> lines;
        EXPECT_EQ(qm_Vector(&para), 0);
        qm_StartGetVectorData();
        int count = 0;
        VECT_DATA* data = nullptr;
        int* xs = nullptr;
        int* ys = nullptr;
        // Each call hands out one line; a nonzero return ends the list. The coordinates are copied
        // before qm_VectFree is called below.
        while (qm_GetVectorData(&count, &data, &xs, &ys) == 0) {
            Polyline& line = lines.emplace_back();
            for (int i = 0; i < count; ++i) line.push_back({xs[i], ys[i]});
        }
        qm_VectFree();
        g_pVectPara = nullptr;  // the block goes out of scope
        std::fclose(file1);
        std::fclose(file2);
        return lines;
    }
};

// Counts lines, not vertices: the break stops at the first hit, so a closed line that holds p at
// both its start and its end still counts once.
int CountThrough(const std::vector<Polyline>& lines, POINT p) {
    int count = 0;
    for (const Polyline& line : lines) {
        for (const POINT& q : line) {
            if (q == p) {
                ++count;
                break;
            }
        }
    }
    return count;
}

TEST_F(JunctionTest, ACrossMeetsAtItsCentre) {
    Picture cross(120, 120);
    cross.DrawLine(10, 60, 110, 60, 3).DrawLine(60, 10, 60, 110, 3);
    // Grouping type 2 joins opposite arms, which gives two lines that each keep the centre as a
    // vertex. Type 1 below leaves the four arms apart, so four lines touch the same point.
    const std::vector<Polyline> joined = Convert(cross, 2);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(CountThrough(joined, {60, 60}), 2);
    const std::vector<Polyline> apart = Convert(cross, 1);
    EXPECT_EQ(apart.size(), 4u);
    EXPECT_EQ(CountThrough(apart, {60, 60}), 4);
}

TEST_F(JunctionTest, ATeeMeetsAtTheFootOfItsStem) {
    Picture tee(120, 120);
    tee.DrawLine(10, 30, 110, 30, 3).DrawLine(60, 30, 60, 110, 3);
    // The two halves of the bar become one line through (60,30) and the stem ends there, which
    // makes two lines. With type 1 the halves stay apart and three lines meet.
    const std::vector<Polyline> joined = Convert(tee, 2);
    ASSERT_EQ(joined.size(), 2u);
    EXPECT_EQ(CountThrough(joined, {60, 30}), 2);
    const std::vector<Polyline> apart = Convert(tee, 1);
    EXPECT_EQ(apart.size(), 3u);
    EXPECT_EQ(CountThrough(apart, {60, 30}), 3);
}

// With no vertices at all the result stays 1e9, so the upper limits checked by the callers fail
// instead of passing on empty output.
double DistanceToNearestVertex(const std::vector<Polyline>& lines, double x, double y) {
    double nearest = 1e9;
    for (const Polyline& line : lines) {
        for (const POINT& p : line) nearest = std::min(nearest, std::hypot(p.x - x, p.y - y));
    }
    return nearest;
}

TEST_F(JunctionTest, RotatedCrossesMeetNearTheirCentre) {
    for (double degrees : {10.0, 30.0, 45.0, 60.0}) {
        // Each arm is 50 pixels long. At 30 degrees c is about 43.3 and s is 25, so the first
        // stroke runs from (26.7, 45) to (113.3, 95); the second uses (-s, c) and is perpendicular
        // to it.
        const double c = std::cos(degrees * 3.141592653589793 / 180) * 50;
        const double s = std::sin(degrees * 3.141592653589793 / 180) * 50;
        Picture cross(140, 140);
        cross.DrawLine(70 - c, 70 - s, 70 + c, 70 + s, 3)
            .DrawLine(70 + s, 70 - c, 70 - s, 70 + c, 3);
        const std::vector<Polyline> joined = Convert(cross, 2);
        EXPECT_EQ(joined.size(), 2u) << degrees;
        EXPECT_LE(DistanceToNearestVertex(joined, 70, 70), 2.0) << degrees;
        // Two ends and at most two vertices between them: the strokes are straight, so more would
        // mean a kink at the crossing or along an arm.
        for (const Polyline& line : joined) EXPECT_LE(line.size(), 4u) << degrees;
    }
}

TEST_F(JunctionTest, ARotatedRectangleIsOneClosedLineThroughItsCorners) {
    for (double degrees : {10.0, 25.0, 40.0}) {
        const double c = std::cos(degrees * 3.141592653589793 / 180);
        const double s = std::sin(degrees * 3.141592653589793 / 180);
        std::vector<std::pair<double, double>> corners;
        for (const auto& [u, v] :
             {std::pair{-45.0, -25.0}, {45.0, -25.0}, {45.0, 25.0}, {-45.0, 25.0}}) {
            // Rotates the offset (u, v) about the centre (80, 80). At 10 degrees the corner (-45,
            // -25) lands near (40.0, 47.6).
            corners.push_back({80 + u * c - v * s, 80 + u * s + v * c});
        }
        Picture picture(160, 160);
        for (int i = 0; i < 4; ++i) {
            const auto& [x1, y1] = corners[i];
            // The remainder closes the outline: side 3 runs from corner 3 back to corner 0.
            const auto& [x2, y2] = corners[(i + 1) % 4];
            picture.DrawLine(x1, y1, x2, y2, 3);
        }
        const std::vector<Polyline> lines = Convert(picture, 2);
        ASSERT_EQ(lines.size(), 1u) << degrees;
        const Polyline& line = lines[0];
        EXPECT_EQ(line.front(), line.back()) << degrees;
        // A closed line repeats its first point, so four corners need five vertices; the limit
        // leaves room for one more.
        EXPECT_LE(line.size(), 6u) << degrees;
        for (const auto& [x, y] : corners) {
            EXPECT_LE(DistanceToNearestVertex(lines, x, y), 2.5) << degrees;
        }
    }
}

TEST_F(JunctionTest, RetainedMemoryGivesWhatFreshMemoryGives) {
    Picture first(140, 140), second(140, 140);
    first.DrawLine(10, 70, 130, 70, 3).DrawLine(70, 10, 70, 130, 3).DrawCircle(100, 100, 20, 3);
    second.DrawLine(20, 20, 120, 120, 3).DrawLine(20, 120, 120, 20, 3).DrawLine(20, 70, 120, 70, 3);
    // The reference is made without retained memory. A different picture is then converted with
    // retention, so that the last conversion meets buffers already used for other lines. The
    // comparison is exact, including the order of lines and points.
    const std::vector<Polyline> fresh = Convert(second, 2);
    Convert(first, 2, true);
    EXPECT_EQ(Convert(second, 2, true), fresh);
}

}  // namespace
}  // namespace qmtrace
