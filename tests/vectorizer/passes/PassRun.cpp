/*
 * Stands in for the earlier stages of a conversion, so that single passes can be tested on lines
 * written by hand. The constructor allocates the point, line and node tables, points the globals
 * at them and leaves an empty table closed by an end mark; AddLine then extends it line by line.
 * Passes change the tables in place, and LinePoints and OutputLines read the traced and the output
 * lines back. As the globals are shared, just the newest object can be in use at a time.
 */
#include "vectorizer/passes/PassRun.h"

#include "vectorizer/VectorizerState.h"

namespace qmtrace {

PassRun::PassRun(int points) {
    const size_t a = static_cast<size_t>(points);
    g_nArgPoints = points;
    // Widened to 64 bits before multiplying, so a large point count cannot overflow int.
    g_nArgPoints2 = 2 * int64_t{points};
    g_nArgPoints3 = 3 * int64_t{points};
    g_nArgPoints6 = 6 * int64_t{points};
    m_pointX.assign(6 * a + 128, 0);
    m_pointY.assign(6 * a + 128, 0);
    m_pointKind.assign(6 * a + 128, 0);
    m_chainStart.assign(2 * a + 128, 0);
    m_startNode.assign(2 * a + 128, 0);
    m_endNode.assign(2 * a + 128, 0);
    m_lineStart.assign(2 * a, 0);
    m_lineEnd.assign(2 * a, 0);
    m_lineFlag.assign(2 * a, 0);
    m_thick.assign(2 * a / 8 + 128, 0);
    m_nodePos.assign(a + 128, 0);
    m_nodeWord.assign(a + 128, 0);
    // The globals point straight into the vectors, so these must not be resized while the object
    // lives. The tables do not grow: the count given to the constructor has to cover the lines a
    // test adds.
    g_PointX = m_pointX.data();
    g_PointY = m_pointY.data();
    g_PointKind = m_pointKind.data();
    g_ChainStart = m_chainStart.data();
    g_ChainStartNode = m_startNode.data();
    g_ChainEndNode = m_endNode.data();
    g_LineStart = m_lineStart.data();
    g_LineEnd = m_lineEnd.data();
    g_LineFlag = m_lineFlag.data();
    g_ChainPixelFlag = m_thick.data();
    g_NodePos = reinterpret_cast<NodePosition*>(m_nodePos.data());
    g_NodeWord = m_nodeWord.data();
    g_nChainCount = 0;
    g_nOutputLineCount = 0;
    g_ChainStart[1] = 1;
    g_PointX[1] = g_PointY[1] = -1;
    g_PointKind[1] = 2;
    m_file = std::tmpfile();
    g_fpWork1 = m_file;
    g_WorkFilePositions = {};
    g_nVectError = 0;
    g_nPassCounter = 0;
    g_pVectPara = nullptr;
}

PassRun::~PassRun() {
    std::fclose(m_file);
    g_fpWork1 = nullptr;
    g_PointX = g_PointY = nullptr;
    g_PointKind = nullptr;
    g_ChainStart = g_ChainStartNode = g_ChainEndNode = nullptr;
    g_LineStart = g_LineEnd = nullptr;
    g_LineFlag = g_ChainPixelFlag = nullptr;
    g_NodePos = nullptr;
    g_NodeWord = nullptr;
    g_nChainCount = g_nOutputLineCount = 0;
    // Options and derived values go back to their defaults here, not in the constructor, so a test
    // sets them for itself and leaves none behind. g_bRetainMemory is not among them; a test that
    // turns it on must turn it off.
    g_VectOptions = VectOptions();
    g_VectDerived = VectDerived();
    g_bPixelSearch = false;
    g_bDividedLayer = false;
    g_bRasterMode = false;
    g_pVectPara = nullptr;
    g_nVectError = 0;
}

int PassRun::AddLine(const std::vector<POINT>& points, int startNode, int endNode) {
    const int line = ++g_nChainCount;
    // The new line starts on the end mark of the one before and overwrites it. Two points added
    // first go to 1 and 2, the mark moves to 3, and g_ChainStart[2] = 3 is where the next line
    // begins.
    int p = g_ChainStart[line];
    for (size_t i = 0; i < points.size(); ++i, ++p) {
        g_PointX[p] = points[i].x;
        g_PointY[p] = points[i].y;
        g_PointKind[p] = i == 0 ? 0 : 3;
    }
    g_PointX[p] = g_PointY[p] = -1;
    g_PointKind[p] = 2;
    g_ChainStart[line + 1] = p;
    g_ChainStartNode[line] = startNode;
    g_ChainEndNode[line] = endNode;
    return line;
}

std::vector<POINT> PassRun::LinePoints(int line) const {
    std::vector<POINT> points;
    // The start of the next line is the exclusive end, so the end mark is left out for the last
    // line.
    for (int i = g_ChainStart[line]; i < g_ChainStart[line + 1]; ++i) {
        points.push_back({g_PointX[i], g_PointY[i]});
    }
    return points;
}

void PassRun::SetNode(int node, POINT position, int word) {
    g_NodePos[node] = {position.x, position.y};
    g_NodeWord[node] = word;
}

std::vector<std::vector<POINT>> PassRun::OutputLines() const {
    std::vector<std::vector<POINT>> lines;
    for (int k = 0; k < g_nOutputLineCount; ++k) {
        std::vector<POINT>& line = lines.emplace_back();
        // Here the end index is inclusive, unlike in LinePoints.
        for (int i = g_LineStart[k]; i <= g_LineEnd[k]; ++i)
            line.push_back({g_PointX[i], g_PointY[i]});
    }
    return lines;
}

}  // namespace qmtrace
