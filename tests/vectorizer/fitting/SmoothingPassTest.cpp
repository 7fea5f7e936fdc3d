/*
 * Checks the pass that reworks finished output lines in the global point and line tables. A test
 * loads polylines with SetLines, sets the options or a notch request, runs FitResultLines and
 * reads the lines back from the run. Smoothing and notch deletion are switched on separately, so
 * each is tried with the other off. The last test looks up the table of smoothing settings
 * directly.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "vectorizer/VectorParameters.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorRun.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/fitting/SmoothingPass.h"
#include "vectorizer/passes/PassRun.h"
#include "vectorizer/postprocess/EraseNotch.h"
#include "vectorizer/postprocess/NotchDeletionPass.h"

namespace qmtrace {
namespace {

// A run whose output line table holds the given polylines.
class SmoothingPassTest : public testing::Test {
protected:
    SmoothingPassTest() {
        GetVectorDefaultPara(&m_para);
        m_para.fpWork1 = g_fpWork1;
        g_pVectPara = &m_para;
        SetVectorRunMode(m_para);
        DeriveVectorValues(m_para);
    }
    // Notch results are kept outside the fixture, so they are reset here and do not reach the next
    // test.
    ~SmoothingPassTest() override { ResetNotchResultArray(); }

    // Lines are numbered from 0 but their points from 1, and the end index is the last point
    // itself, not one past it.
    void SetLines(const std::vector<std::vector<POINT>>& lines) {
        int next = 1;
        g_nOutputLineCount = 0;
        for (const std::vector<POINT>& line : lines) {
            g_LineStart[g_nOutputLineCount] = next;
            for (const POINT& p : line) {
                g_PointX[next] = p.x;
                g_PointY[next] = p.y;
                ++next;
            }
            g_LineEnd[g_nOutputLineCount++] = next - 1;
        }
    }

    PassRun m_run{2000};
    Vect_P m_para;
};

std::vector<POINT> Straight(int length) {
    std::vector<POINT> line;
    // With x in tens the halving is exact, so all points lie on one line and can be reduced to the
    // two ends. Length 200 gives 21 points.
    for (int x = 0; x <= length; x += 10) line.push_back({x, x / 2});
    return line;
}

TEST_F(SmoothingPassTest, ReducesLongLinesOnly) {
    g_VectOptions.smoothMode = 3;  // shortest line 5 mm: 78.7 pixels at 400 dpi
    // The first line is about 224 pixels long and is reduced. The second, about 67, is below the
    // limit and keeps its 7 points.
    SetLines({Straight(200), Straight(60), {{5, 5}, {5, 5}, {9, 5}}});
    FitResultLines();
    ASSERT_EQ(g_nVectError, 0);
    const std::vector<std::vector<POINT>> lines = m_run.OutputLines();
    EXPECT_EQ(lines[0].size(), 2u);
    EXPECT_EQ(lines[1].size(), 7u);
    EXPECT_EQ(lines[2].size(), 2u);  // repeated points go in every line
}

TEST_F(SmoothingPassTest, ModeZeroLeavesTheLines) {
    SetLines({Straight(200)});
    FitResultLines();
    EXPECT_EQ(m_run.OutputLines()[0].size(), 21u);
}

TEST_F(SmoothingPassTest, DeletesNotchesWithoutSmoothing) {
    RASTER_DELETE_NOTCH_PARA request;
    RASTER_DELETE_NOTCH_EACH_PARA each;
    GetDeleteNotchDefaultPara(&request);
    GetDeleteNotchEachDefaultPara(&each);
    request.dn_nEachCount = 1;
    request.dn_pEach = &each;
    m_para.pDeleteNotchPara = &request;
    // The second line has a notch 20 wide and 15 deep, which gives the area of 300.
    SetLines(
        {{{0, 0}, {40, 0}}, {{0, 0}, {40, 0}, {40, -15}, {60, -15}, {60, 0}, {100, 0}, {140, 0}}});
    FitResultLines();
    ASSERT_EQ(g_nVectError, 0);
    // Only the two notch points go. The collinear ones stay because smoothing is off.
    EXPECT_EQ(m_run.OutputLines()[1].size(), 5u);
    RASTER_DELETE_NOTCH_RESULT* info = nullptr;
    GetVectorResultInfo(&info);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->dr_nCount, 1);
    EXPECT_EQ(info->dr_pLines[0].dl_nLineIndex, 1);
    EXPECT_DOUBLE_EQ(info->dr_pLines[0].dl_dArea, 300.0);
    // Without a request the next run must empty the earlier result. The pointer read before is
    // used again to see this.
    m_para.pDeleteNotchPara = nullptr;
    FitResultLines();
    EXPECT_EQ(info->dr_nCount, 0);
}

TEST_F(SmoothingPassTest, RoughPointVariantsReduceToo) {
    for (int rough : {1, 2}) {
        g_VectOptions.smoothMode = 2;
        g_VectOptions.roughPoint = rough;
        std::vector<POINT> bent;
        // The line is flat up to x = 100 and then rises at 45 degrees, so the bend is itself a
        // stored point and can be looked for exactly.
        for (int x = 0; x <= 200; x += 10) bent.push_back({x, x < 100 ? 0 : x - 100});
        SetLines({bent});
        FitResultLines();
        ASSERT_EQ(g_nVectError, 0);
        const std::vector<POINT> line = m_run.OutputLines()[0];
        EXPECT_LE(line.size(), 4u) << rough;
        EXPECT_EQ(line.front(), (POINT{0, 0})) << rough;
        EXPECT_EQ(line.back(), (POINT{200, 100})) << rough;
        // The bend stays.
        EXPECT_NE(std::find(line.begin(), line.end(), POINT{100, 0}), line.end()) << rough;
    }
}

TEST(SmoothingRowTest, ModesOutsideTheTableTakeItsEdges) {
    SmoothingPassRow row{};
    // Modes of zero and below have no row, so the call returns false. A mode past the end, such as
    // 9, takes the last row.
    EXPECT_FALSE(SmoothingRowFor(0, 0, 0, 0, row));
    EXPECT_FALSE(SmoothingRowFor(-3, 0, 0, 0, row));
    ASSERT_TRUE(SmoothingRowFor(9, 0, 0, 0, row));
    EXPECT_EQ(row.d1, 13);
    ASSERT_TRUE(SmoothingRowFor(2, 2, 0, 0, row));
    EXPECT_EQ(row.d0, 2);
    EXPECT_EQ(row.d3, 0.0001);
}

}  // namespace
}  // namespace qmtrace
