/*
 * Builds a finished result by hand and reads it back through StartGetVectorData and GetVectorData,
 * so no vectoriser run is needed. AddLine collects points, Publish derives the line tables and
 * points the process-wide globals at the fixture's own vectors, and ReadAll rewinds and copies
 * elements out until the getter returns something other than 0. The globals only borrow those
 * vectors, so a read sees the lines that were there when Publish was last called. The last test
 * checks the length arithmetic behind the short-line limits by itself.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "vectorizer/VectorResults.h"
#include "vectorizer/VectorTestSupport.h"
#include "vectorizer/VectorizerState.h"

namespace qmtrace {
namespace {

// The state that a run leaves for retrieval, made by hand: lines over the point arrays and dots.
class VectorResultsTest : public VectorizerOptionsTest {
protected:
    // This body runs before the member vectors are destroyed, so the globals let go of their
    // storage while it still exists. The base destructor then puts the options back.
    ~VectorResultsTest() override {
        ResetVectorRetrieval();
        g_bResultReady = false;
        g_PointX = g_PointY = g_LineStart = g_LineEnd = nullptr;
        g_LineFlag = nullptr;
        g_ResultBuffers = {};
        g_pDotList.reset();
        g_VectParaCopy = {};
    }

    void AddLine(std::vector<POINT> points, BYTE flag = 0) {
        // The start index is taken before the points are appended. With the filler at index 0, a
        // first line of five points takes 1 to 5 and the next one starts at 6.
        m_lines.push_back({static_cast<int>(m_x.size()), std::move(points), flag});
        for (const POINT p : m_lines.back().points) {
            m_x.push_back(p.x);
            m_y.push_back(p.y);
        }
    }

    void Publish(int dotMode = 0) {
        // The tables are rebuilt from m_lines on each call, so a test may publish the same lines
        // again with another dot mode.
        m_start.clear();
        m_end.clear();
        m_flags.clear();
        // Starting at 1 keeps the backup buffers non-empty when there are no lines.
        size_t longest = 1;
        for (const Line& line : m_lines) {
            m_start.push_back(line.first);
            // The end index is inclusive: five points from index 1 end at 5.
            m_end.push_back(line.first + static_cast<int>(line.points.size()) - 1);
            m_flags.push_back(line.flag);
            longest = std::max(longest, line.points.size());
        }
        m_backupX.assign(longest, 0);
        m_backupY.assign(longest, 0);
        g_PointX = m_x.data();
        g_PointY = m_y.data();
        g_LineStart = m_start.data();
        g_LineEnd = m_end.data();
        g_LineFlag = m_flags.data();
        g_ResultBuffers.backupX = m_backupX.data();
        g_ResultBuffers.backupY = m_backupY.data();
        g_VectParaCopy = {};
        g_VectParaCopy.nOutCount = static_cast<int>(m_lines.size());
        g_VectParaCopy.nDotMode = dotMode;
        // The short-line tests give their limits in millimetres, so the pieces they expect hold
        // only at this resolution.
        g_VectDerived.dpi = 400;
        g_VectDerived.arcPieceMode = 0;
        g_bResultReady = true;
    }

    struct Piece {
        VECT_DATA data;
        std::vector<POINT> points;
    };

    std::vector<Piece> ReadAll() {
        std::vector<Piece> pieces;
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_EQ(StartGetVectorData(), 0);
        int count;
        VECT_DATA* data;
        int* xs;
        int* ys;
        while (GetVectorData(&count, &data, &xs, &ys) == 0) {
            // The record and the points are copied at once, so the pieces do not depend on what
            // later calls do with the getter's buffers.
            Piece piece{*data, {}};
            for (int i = 0; i < count; ++i) piece.points.push_back({xs[i], ys[i]});
            pieces.push_back(piece);
        }
        return pieces;
    }

    struct Line {
        int first;
        std::vector<POINT> points;
        BYTE flag;
    };
    std::vector<Line> m_lines;
    std::vector<int32_t> m_x = {0}, m_y = {0};  // points count from 1
    std::vector<int32_t> m_start, m_end;
    std::vector<BYTE> m_flags;
    std::vector<int32_t> m_backupX, m_backupY;
};

TEST_F(VectorResultsTest, EachLineIsOneElementAndTheEndComesForGood) {
    AddLine({{0, 0}, {10, 0}, {20, 5}, {30, 5}, {40, 0}});
    AddLine({{5, 5}, {5, 50}}, 2);
    Publish();
    // The second round shows that a rewind after the end delivers the same elements again.
    for (int read = 0; read < 2; ++read) {
        const std::vector<Piece> pieces = ReadAll();
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_EQ(pieces[0].data.nType, 0);
        EXPECT_EQ(pieces[0].points.size(), 5u);
        EXPECT_EQ(pieces[0].data.bFirstPiece, 1);
        EXPECT_EQ(pieces[0].data.bLastPiece, 1);
        EXPECT_EQ(pieces[0].data.nEndX, 40);
        EXPECT_EQ(pieces[0].data.dWidth, -1.0);
        EXPECT_EQ(pieces[1].data.bThick, 1);
        EXPECT_EQ(pieces[1].data.nLine, 1);
        EXPECT_EQ(pieces[1].data.nElement, 1);
    }
    int count;
    VECT_DATA* data;
    int* xs;
    int* ys;
    // ReadAll has already met the end, and without a rewind each further call must repeat -2.
    EXPECT_EQ(GetVectorData(&count, &data, &xs, &ys), -2);
    EXPECT_EQ(GetVectorData(&count, &data, &xs, &ys), -2);
}

TEST_F(VectorResultsTest, PointsChangedByTheHostComeBackOnTheNextRead) {
    AddLine({{0, 0}, {10, 0}, {20, 0}});
    Publish();
    ASSERT_EQ(StartGetVectorData(), 0);
    int count;
    VECT_DATA* data;
    int* xs;
    int* ys;
    ASSERT_EQ(GetVectorData(&count, &data, &xs, &ys), 0);
    xs[1] = 99;                          // as a piece finder or the smoothing may do
    ASSERT_EQ(StartGetVectorData(), 0);  // rewinding within the line
    ASSERT_EQ(GetVectorData(&count, &data, &xs, &ys), 0);
    // AddLine stored 10; reading 99 here would mean that the write had survived the rewind.
    EXPECT_EQ(xs[1], 10);
}

TEST_F(VectorResultsTest, ShortPolylinesAreDroppedByTheirLength) {
    // 5 mm at 400 dpi are 78.74 pixels.
    AddLine({{0, 0}, {78, 0}});
    // The length is measured along the bends: 40 + 40 = 80 pixels exceeds 78.74, although the ends
    // are only about 56.6 apart.
    AddLine({{0, 10}, {40, 10}, {40, 50}});
    AddLine({{0, 20}, {79, 20}});
    Publish();
    Vectparaset_short_line_delete_mode(2, 5.0);
    const std::vector<Piece> pieces = ReadAll();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].data.nLine, 1);
    EXPECT_EQ(pieces[1].data.nLine, 2);
}

TEST_F(VectorResultsTest, ShortSegmentsAreCutOut) {
    // The segments measure 100, 100, 3, 3, 100 and 4 pixels against a limit of 78.74. Cutting the
    // two of 3 splits the line between x = 200 and x = 206, and cutting the last one moves the end
    // back to 306 without leaving a piece of a single point.
    AddLine({{0, 0}, {100, 0}, {200, 0}, {203, 0}, {206, 0}, {306, 0}, {310, 0}});
    Publish();
    Vectparaset_short_line_delete_mode(1, 5.0);
    const std::vector<Piece> pieces = ReadAll();
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].points, (std::vector<POINT>{{0, 0}, {100, 0}, {200, 0}}));
    EXPECT_EQ(pieces[1].points, (std::vector<POINT>{{206, 0}, {306, 0}}));
}

TEST_F(VectorResultsTest, DotsFollowTheLinesAsCirclesOrAsDots) {
    AddLine({{0, 0}, {10, 0}});
    for (const int dotMode : {1, 2}) {
        Publish(dotMode);
        // A fresh list for each mode; adding to the old one would give four dots on the second
        // pass.
        g_pDotList = std::make_unique<CArrayEx<VECT_DOT_ITEM>>();
        VECT_DOT_ITEM dot = {};
        dot.dCenterX = 3.5;
        dot.dCenterY = 4.5;
        dot.dRadius = 2.0;
        dot.nMaxX = 6;
        g_pDotList->Add(dot);
        g_pDotList->Add(dot);
        const std::vector<Piece> pieces = ReadAll();
        ASSERT_EQ(pieces.size(), 3u);
        for (int k = 1; k <= 2; ++k) {
            const VECT_DATA& d = pieces[k].data;
            EXPECT_TRUE(pieces[k].points.empty());
            // Element numbers run on from the lines: the line is element 0, so the two dots are 1
            // and 2.
            EXPECT_EQ(d.nElement, k);
            EXPECT_EQ(d.bThick, 1);
            EXPECT_EQ(d.nReverse, 1);
            EXPECT_EQ(d.dWidth, -1.0);
            // Mode 1 turns a dot into a full circle of type 2, with its centre and radius. Mode 2
            // hands it out as type 3 with its own fields, such as the extent nMaxX.
            if (dotMode == 1) {
                EXPECT_EQ(d.nType, 2);
                EXPECT_EQ(d.Arc.Arc.nKind, 0);
                EXPECT_EQ(d.Arc.Arc.dCenterY, 4.5);
                EXPECT_EQ(d.Arc.Arc.dRadius, 2.0);
                EXPECT_EQ(d.Arc.Arc.dEndAngle, 360.0);
            } else {
                EXPECT_EQ(d.nType, 3);
                EXPECT_EQ(d.Arc.Dot.nMaxX, 6);
            }
        }
    }
}

TEST_F(VectorResultsTest, NothingToHandOutWithoutAResult) {
    Publish();
    int count;
    VECT_DATA* data;
    int* xs;
    int* ys;
    ASSERT_EQ(StartGetVectorData(), 0);
    EXPECT_EQ(GetVectorData(&count, &data, &xs, &ys), -2);  // no lines, no dots
    g_bResultReady = false;
    AddLine({{0, 0}, {10, 0}});
    ASSERT_EQ(StartGetVectorData(), 0);
    EXPECT_EQ(GetVectorData(&count, &data, &xs, &ys), -2);
}

TEST(VectorLengthsTest, MillimetresAndPolylines) {
    g_VectDerived.dpi = 400;
    // An inch has 25.4 mm, so this is 5 / 25.4 * 400.
    EXPECT_NEAR(MillimetresToPixels(5.0), 78.74015748031496, 1e-12);
    const int32_t xs[] = {0, 3, 3};
    const int32_t ys[] = {0, 4, 10};
    // The first segment is a 3-4-5 triangle's long side and the second is 6 straight up: 5 + 6 =
    // 11.
    EXPECT_EQ(PolylineLength(3, xs, ys), 11.0);
    // A single point has no segment, so the length is 0 whatever follows it in the arrays.
    EXPECT_EQ(PolylineLength(1, xs, ys), 0.0);
}

}  // namespace
}  // namespace qmtrace
