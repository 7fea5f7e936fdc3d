/*
 * Runs the line tracing pass on input built by hand and checks the global point, chain and node
 * tables it fills. The input comes either from work file 1, written by the fixture as a line
 * stream and a node table, or from a traced line set handed over by pointer in band mode. Both
 * ways end in the same tables, numbered from 1. The pass takes its input and reports its errors
 * through globals, so each test sets them up before the call and reads them after it.
 */
#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "vectorizer/VectorParameters.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorRun.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFile.h"
#include "vectorizer/WorkFileCodec.h"
#include "vectorizer/fitting/FittingTestSupport.h"
#include "vectorizer/fitting/LineApproximation.h"
#include "vectorizer/fitting/LineSources.h"
#include "vectorizer/passes/PassRun.h"

namespace qmtrace {
namespace {

// Flags of 48 mark both ends as free. A negative end node marks the line as closed.
struct StreamLine {
    std::vector<CPoint> points;
    int flags = 0;
    int startNode = 0;
    int endNode = 0;
};

// A run whose work file 1 holds a node table and a line stream as the front end writes them.
class LineTracingPassTest : public testing::Test {
protected:
    // The run is declared before the parameters, so it already exists when this body reads the
    // work file global. The parameter pointer must be set to the fixture's own copy, which lives
    // as long as the test.
    LineTracingPassTest() {
        GetVectorDefaultPara(&m_para);
        m_para.fpWork1 = g_fpWork1;
        g_pVectPara = &m_para;
        DeriveVectorValues(m_para);
        m_members.assign(3 * 2000 + 128, 0);
        m_memberY = m_members;
        m_memberNode = m_members;
        // The global member tables are only pointers into the fixture's vectors, which must not be
        // resized while a test uses them.
        g_NodeMemberX = m_members.data();
        g_NodeMemberY = m_memberY.data();
        g_NodeMemberNode = m_memberNode.data();
    }
    ~LineTracingPassTest() override {
        // This body runs before the vectors are destroyed, so the globals are cleared while their
        // memory still exists.
        g_NodeMemberX = g_NodeMemberY = g_NodeMemberNode = nullptr;
        FreeLineTraceBuffers();
    }

    void WriteStream(const std::vector<StreamLine>& lines, int nodeCount = 2) {
        FILE* file = g_fpWork1;
        // The pass finds each section by its recorded start, so the position is taken before the
        // first word is written. The last two header words, 25 and 40, come back as the chain
        // extents.
        g_WorkFilePositions.frontSections[0].start = GetWorkFilePosition(file);
        for (int word : {0, 0, 25, 40}) WriteWorkInt(word, file);
        for (const StreamLine& line : lines) {
            WriteWorkInt(static_cast<int>(line.points.size()), file);
            WriteWorkInt(line.flags, file);
            WriteWorkInt(line.startNode, file);
            WriteWorkInt(line.endNode, file);
            WriteChainStep(file, kChainStart, 0, 0);
            for (const CPoint& p : line.points) WriteChainStep(file, kChainPoint, p.x, p.y);
            WriteChainStep(file, kChainEnd, 0, 0);
        }
        // A -1 where the next line's point count would stand ends the stream.
        WriteWorkInt(-1, file);
        g_WorkFilePositions.frontSections[1].start = GetWorkFilePosition(file);
        WriteWorkInt(static_cast<int>(lines.size()), file);
        WriteWorkInt(nodeCount, file);
        for (int k = 1; k <= nodeCount; ++k) {
            // Each node is stored as x, a word, then y. Node 2 is 20, 3, 40, so the word sits
            // between the coordinates.
            for (int word : {10 * k, 3, 20 * k}) WriteWorkInt(word, file);
        }
        WriteWorkInt(3, file);
        for (int k = 1; k <= 3; ++k) {
            // The node numbers come out as 2, 1, 2, so members of one node need not be adjacent.
            for (int word : {k, k + 1, 1 + k % 2}) WriteWorkInt(word, file);
        }
        RewindWorkFile(file);
    }

    PassRun m_run{2000};
    Vect_P m_para;
    std::vector<int32_t> m_members, m_memberY, m_memberNode;
};

TEST_F(LineTracingPassTest, FillsThePointChainAndNodeTables) {
    StreamLine free;
    free.points = PixelChain({{0, 0}, {60, 0}});
    free.flags = 48;
    StreamLine loop;
    // The first pixel is repeated as the last, and the negative end node below says that the line
    // is closed.
    loop.points = PixelChain({{10, 10}, {50, 10}, {50, 50}, {10, 50}, {10, 10}});
    loop.startNode = 2;
    loop.endNode = -2;  // closed
    WriteStream({free, loop});

    TraceLineChains();
    ASSERT_EQ(g_nVectError, 0);
    EXPECT_EQ(g_nChainExtentX, 25);
    EXPECT_EQ(g_nChainExtentY, 40);
    EXPECT_EQ(g_nNodeCount, 2);
    EXPECT_EQ(g_NodePos[2].x, 20);
    EXPECT_EQ(g_NodeWord[2], 3);
    EXPECT_EQ(g_NodePos[2].y, 40);
    EXPECT_EQ(g_nNodeMemberCount, 3);
    EXPECT_EQ(g_NodeMemberNode[3], 2);

    ASSERT_EQ(g_nChainCount, 2);
    EXPECT_EQ(g_PointKind[g_ChainStart[1]], 48);
    EXPECT_EQ(g_ChainStart[2] - g_ChainStart[1], 2);  // a straight free line: its two ends
    EXPECT_EQ(g_PointX[g_ChainStart[1] + 1], 60);
    EXPECT_EQ(g_ChainStartNode[2], 2);
    EXPECT_EQ(g_ChainEndNode[2], 2);  // a closed line ends at its start node
    // The entry after the last chain's start holds the index of the terminator, so a chain's
    // length is the difference of two neighbouring starts, for the last chain too.
    const int terminator = g_ChainStart[3];
    EXPECT_EQ(g_PointKind[terminator], PointKind::Terminator);
    EXPECT_EQ(g_PointX[terminator], -1);
    EXPECT_EQ(g_nPointCount, terminator);
    // The square keeps its four corners (the loop is trimmed by one point at each end).
    EXPECT_EQ(terminator - g_ChainStart[2], 5);
}

TEST_F(LineTracingPassTest, ReportsTooLongLinesAndShortFiles) {
    // The second size is cut to 40 only for this case, and the larger value is put back before the
    // next one.
    VectArgSize(2000, 40);
    StreamLine line;
    line.points = PixelChain({{0, 0}, {29, 0}});  // 30 points: b - 10
    WriteStream({line});
    TraceLineChains();
    EXPECT_EQ(g_nVectError, 5);
    VectArgSize(2000, 160000);

    // A stream that stops inside a line's record.
    g_nVectError = 0;
    FILE* shortFile = std::tmpfile();
    // The pass reads through the global file pointer, so the run's own file is kept aside and put
    // back before the temporary one is closed.
    FILE* const runFile = g_fpWork1;
    g_fpWork1 = shortFile;
    for (int word : {0, 0, 0, 0}) WriteWorkInt(word, shortFile);  // an empty node table
    g_WorkFilePositions.frontSections[1].start = 0;
    g_WorkFilePositions.frontSections[0].start = GetWorkFilePosition(shortFile);
    // After the four header words comes a line of 12 points with flags 48, and then the file ends
    // before its node numbers.
    for (int word : {0, 0, 25, 40, 12, 48}) WriteWorkInt(word, shortFile);
    TraceLineChains();
    g_fpWork1 = runFile;
    std::fclose(shortFile);
    EXPECT_EQ(g_nVectError, 6);
}

TEST_F(LineTracingPassTest, BandRunReadsTheTracedLineSet) {
    std::vector<POINT> area1{{1, 1}, {2, 2}};
    std::vector<POINT> area2{{80, 5}};
    RASTER_AUTO_TRACE_AREA areas[2] = {{0, 2, area1.data()}, {1, 1, area2.data()}};
    std::vector<POINT> mainPoints, branchPoints;
    for (const CPoint& p : PixelChain({{3, 3}, {60, 3}})) mainPoints.push_back(p);
    for (const CPoint& p : PixelChain({{80, 6}, {80, 50}})) branchPoints.push_back(p);
    RASTER_AUTO_TRACE_LINE lines[2] = {};
    // The last value is the index of the area that the line meets. Nodes count from 1, so area 0
    // becomes node 1, and the second line's area 1 stands for node 2.
    lines[0].tl_Start = {RE_TRACE_END_JUNCTION, 1, 3, 3, 0};
    lines[0].tl_End = {RE_TRACE_END_OPEN, 7, 60, 3, 0};
    lines[0].tl_MeanWidth = 2.5;
    lines[0].tl_Main = 1;
    lines[0].tl_PointCount = static_cast<int>(mainPoints.size());
    lines[0].tl_Points = mainPoints.data();
    lines[0].tl_HasColor = 1;
    lines[0].tl_Color = 0x123456;
    lines[1].tl_Start = {RE_TRACE_END_JUNCTION, 0, 80, 6, 1};
    lines[1].tl_End = {RE_TRACE_END_OPEN, 0, 80, 50, 0};
    lines[1].tl_PointCount = static_cast<int>(branchPoints.size());
    lines[1].tl_Points = branchPoints.data();
    RASTER_AUTO_TRACE_RESULT set{};
    set.tr_Closed = 0;
    set.tr_AreaCount = 2;
    set.tr_Areas = areas;
    set.tr_LineCount = 2;
    set.tr_Lines = lines;

    int yMin = 0, yMax = 0;
    GetBandYRange(set, yMin, yMax);
    // The range covers areas and lines together: the lowest y comes from the first area, the
    // highest from the end of the second line.
    EXPECT_EQ(yMin, 1);
    EXPECT_EQ(yMax, 50);
    int a = 0, b = 0;
    GetBandArgSize(a, b, set);
    EXPECT_EQ(a, 200);  // 10 x max(3 members, 20)
    // The lines have 58 and 45 points, 103 together, so both sizes here come from their minimum
    // and not from the data.
    EXPECT_EQ(b, 600);  // 2 x max(103 points, 300)
    EXPECT_EQ(GetBandModeWord(set), 0);

    g_bBandMode = true;
    g_pBandTraceContext = &set;
    TraceLineChains();
    // Band mode is switched off and the pointer cleared before the first fatal check, so a failure
    // cannot leave the global pointing at this test's local set.
    g_bBandMode = false;
    g_pBandTraceContext = nullptr;
    ASSERT_EQ(g_nVectError, 0);
    EXPECT_EQ(g_nChainExtentX, 3200001);
    EXPECT_EQ(g_nNodeCount, 2);
    EXPECT_EQ(g_NodePos[1].x, 2);  // the mean 1.5 rounds away from zero
    EXPECT_EQ(g_NodePos[1].y, 2);
    EXPECT_EQ(g_NodeMemberNode[3], 2);
    ASSERT_EQ(g_nChainCount, 2);
    EXPECT_EQ(g_ChainStartNode[1], 1);
    EXPECT_EQ(g_ChainEndNode[1], -1);
    // The special mark is added only to the line with tl_Main set. Its width and colour are the
    // values read back below.
    EXPECT_EQ(g_PointKind[g_ChainStart[1]], LineFlag::FreeEnd | PointKind::SpecialLine);
    EXPECT_EQ(g_PointKind[g_ChainStart[2]], LineFlag::FreeEnd);
    EXPECT_TRUE(g_BandSpecialLine.found);
    EXPECT_EQ(g_BandSpecialLine.endValue, 2.5);
    EXPECT_EQ(g_BandSpecialLine.endWordB, 0x123456);
    EXPECT_EQ(g_BandSpecialLine.startMode, 1);
    // An open end gives -1 here, and the 7 stored with it is not passed on.
    EXPECT_EQ(g_BandSpecialLine.endMode, -1);
}

}  // namespace
}  // namespace qmtrace
