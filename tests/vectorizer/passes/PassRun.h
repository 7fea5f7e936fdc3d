// The run state that the line passes work on, set up by hand: traced lines, nodes, the output
// line table and work file 1. Everything is put back at the end of the scope.
#pragma once

#include <cstdio>
#include <vector>

#include "platform/Types.h"

namespace qmtrace {

class PassRun {
public:
    explicit PassRun(int points = 2000);
    PassRun(const PassRun&) = delete;
    PassRun& operator=(const PassRun&) = delete;
    ~PassRun();

    // Appends a traced line; its first point has kind 0 and the others kind 3.
    int AddLine(const std::vector<POINT>& points, int startNode = -1, int endNode = -1);
    std::vector<POINT> LinePoints(int line) const;
    void SetNode(int node, POINT position, int word = 1);

    // The output lines as point lists.
    std::vector<std::vector<POINT>> OutputLines() const;

private:
    std::vector<int32_t> m_pointX, m_pointY, m_chainStart, m_startNode, m_endNode;
    std::vector<int32_t> m_lineStart, m_lineEnd, m_nodeWord;
    std::vector<BYTE> m_pointKind, m_lineFlag, m_thick;
    std::vector<int64_t> m_nodePos;
    FILE* m_file = nullptr;
};

}  // namespace qmtrace
