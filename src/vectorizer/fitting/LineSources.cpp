// The sources of the line approximation and the loop that runs it over one of them.
#include "vectorizer/fitting/LineSources.h"

#include <algorithm>

#include "foundation/ByteOrder.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFile.h"
#include "vectorizer/WorkFileCodec.h"

namespace qmtrace {

namespace {

// The end node of a closed line in the stream.
constexpr int32_t kClosedLineNode = -2;

// Lines, nodes and members stop this far below their array sizes.
constexpr int kTableMargin = 10;

constexpr int kRecordWords = 3;
constexpr int kRecordBytes = kRecordWords * 4;

int FileError() {
    return g_nVectError != kVectOk ? g_nVectError : kVectFileRead;
}

}  // namespace

int CWorkFileLineSource::Open(int64_t lineStreamPosition, int64_t nodeTablePosition) {
    if (m_file && !SeekWorkFile(m_file, lineStreamPosition)) return FileError();
    if (!SeekWorkFile(m_file, nodeTablePosition)) return FileError();
    if (const int error = ReadNodeTable(); error != kVectOk) return error;
    if (!SeekWorkFile(m_file, lineStreamPosition)) return FileError();
    for (int32_t& word : m_extent) {
        if (!ReadWorkInt(word, m_file)) return FileError();
    }
    return kVectOk;
}

int CWorkFileLineSource::ReadNodeTable() {
    int32_t lineTotal = 0;
    int32_t nodes = 0;
    if (!ReadWorkInt(lineTotal, m_file) || !ReadWorkInt(nodes, m_file)) return FileError();
    m_lineTotal = std::max(lineTotal, 1);
    if (nodes >= g_nArgPoints - kTableMargin) return kVectManyData;
    nodes = std::max(nodes, 0);
    m_bytes.resize(static_cast<size_t>(nodes) * kRecordBytes);
    if (ReadWorkBytes(m_bytes.data(), kRecordBytes, nodes, m_file) != static_cast<size_t>(nodes)) {
        return FileError();
    }
    for (int k = 1; k <= nodes; ++k) {
        const BYTE* record = m_bytes.data() + (k - 1) * kRecordBytes;
        g_NodePos[k].x = LoadLittleEndian<int32_t>(record);
        g_NodeWord[k] = LoadLittleEndian<int32_t>(record + 4);
        g_NodePos[k].y = LoadLittleEndian<int32_t>(record + 8);
    }
    g_nNodeCount = nodes;

    int32_t members = 0;
    if (!ReadWorkInt(members, m_file)) return FileError();
    if (members >= g_nArgPoints3 - kTableMargin) return kVectManyData;
    members = std::max(members, 0);
    m_bytes.resize(static_cast<size_t>(members) * kRecordBytes);
    if (ReadWorkBytes(m_bytes.data(), kRecordBytes, members, m_file) !=
        static_cast<size_t>(members)) {
        return FileError();
    }
    for (int k = 1; k <= members; ++k) {
        const BYTE* record = m_bytes.data() + (k - 1) * kRecordBytes;
        g_NodeMemberX[k] = LoadLittleEndian<int32_t>(record);
        g_NodeMemberY[k] = LoadLittleEndian<int32_t>(record + 4);
        g_NodeMemberNode[k] = LoadLittleEndian<int32_t>(record + 8);
    }
    g_nNodeMemberCount = members;
    return kVectOk;
}

int CWorkFileLineSource::ReadLine(LineRecord& line, ChainView& chain, bool& ended) {
    ended = false;
    int32_t n = 0;
    if (!ReadWorkInt(n, m_file)) return FileError();
    if (n >= m_buffers.capacity - kTableMargin) return kVectLongLine;
    if (n < 0) {
        ended = true;
        return kVectOk;
    }
    int32_t flags = 0;
    int32_t startNode = 0;
    int32_t endNode = 0;
    if (!ReadWorkInt(flags, m_file) || !ReadWorkInt(startNode, m_file) ||
        !ReadWorkInt(endNode, m_file)) {
        return FileError();
    }
    line = LineRecord();
    line.flags = static_cast<uint32_t>(flags);
    line.startNode = startNode;
    line.closed = endNode == kClosedLineNode;
    line.endNode = line.closed ? startNode : endNode;
    // The chain buffers count from 1.
    if (!ReadChainSteps(m_file, n, m_buffers.x + 1, m_buffers.y + 1)) return FileError();
    chain = ChainView{m_buffers.x, m_buffers.y, 0, m_buffers.corner, 0, n};
    return kVectOk;
}

int CPointListLineSource::ReadLine(LineRecord& line, ChainView& chain, bool& ended) {
    ended = m_done;
    if (m_done) return kVectOk;
    m_done = true;
    if (m_count >= m_capacity - kTableMargin) return kVectLongLine;
    line = LineRecord();
    line.flags = LineFlag::BothFree;
    // Input point i (from 1) is element i - 1; the corner values count from 1.
    chain = ChainView{m_xs, m_ys, -1, m_corner, 0, m_count};
    return kVectOk;
}

int ApproximateSource(CLineSource& source, CLineApproximator& approximator, bool interactive) {
    const int total = std::max(source.LineTotal(), 1);
    int step = 0;
    if (interactive) {
        step = ++g_nPassCounter;
        if (!g_bDetailedProgress) {
            if (const int stop = ReportPassProgress(step, -1); stop != 0) return stop;
        }
    }
    int linesRead = 0;
    int lastPercent = -1;
    for (;;) {
        if (interactive) {
            if (QueryCancel()) return kVectCancelled;
            const int percent = std::min(static_cast<int>(int64_t{linesRead} * 100 / total), 100);
            if (percent != lastPercent && g_bDetailedProgress) {
                lastPercent = percent;
                if (const int stop = ReportPassProgress(step, percent); stop != 0) return stop;
            }
        }
        LineRecord line;
        ChainView chain;
        bool ended = false;
        if (const int error = source.ReadLine(line, chain, ended); error != kVectOk) return error;
        if (ended) break;
        ++linesRead;
        approximator.ApproximateLine(line, chain);
        if (approximator.Error() != kVectOk) return approximator.Error();
    }
    approximator.EmitTerminator();
    if (approximator.Error() != kVectOk) return approximator.Error();
    if (interactive && g_bDetailedProgress) {
        if (const int stop = ReportPassProgress(step, 100); stop != 0) return stop;
    }
    return kVectOk;
}

}  // namespace qmtrace
