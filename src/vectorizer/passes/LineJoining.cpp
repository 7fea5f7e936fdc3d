// Line-end joining: the traced lines stop short of their junctions, because the approximation
// trims the distorted pixels there. Node by node, the ends that meet are gathered, the junction
// is estimated, short spurs are detached and very short links between two junctions collapse;
// then each end moves onto its node or, when it points elsewhere, gets a short connecting line.
#include <cmath>
#include <vector>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorGeometry.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/WorkFile.h"
#include "vectorizer/WorkMemory.h"
#include "vectorizer/passes/NodeEstimate.h"
#include "vectorizer/passes/TracedLines.h"

namespace qmtrace {
namespace {

// The 60th end in one list already fails, so a node can have up to 59 starting and 59 ending
// lines.
constexpr int kMostEndsOfOneKind = 60;
constexpr int kNoPoint = -999;
constexpr int kLengthCap = 3200001;
// Cosines of the angle at a vertex, where 180 degrees is straight on; a value at or below the
// constant means at least that straight.
constexpr double kCos140 = -0.766044443118978;
constexpr double kCos150 = -0.8660254037844387;

// Per node, the lines that start (or end) there, as singly linked lists.
struct NodeLineList {
    // Heads and tails are indexed by node, lines and next links by entry. With g_nArgPoints = 1000
    // there are 3128 node slots and 2128 entry slots, so Tail(5) is word 3134 and Line(0) word
    // 6257. The offsets depend on g_nArgPoints, which must not change while a list is in use.
    int32_t* words = nullptr;  // count, heads, tails, entry lines, entry next links

    static int64_t NodeSlots() { return 3 * int64_t{g_nArgPoints} + 128; }
    static int64_t EntrySlots() { return 2 * int64_t{g_nArgPoints} + 128; }
    static int64_t Bytes() { return 4 * (1 + 2 * NodeSlots() + 2 * EntrySlots()); }

    int32_t& Count() { return words[0]; }
    int32_t& Head(int node) { return words[1 + node]; }
    int32_t& Tail(int node) { return words[1 + NodeSlots() + node]; }
    int32_t& Line(int entry) { return words[1 + 2 * NodeSlots() + entry]; }
    int32_t& Next(int entry) { return words[1 + 2 * NodeSlots() + EntrySlots() + entry]; }

    // Nodes run up to and including `nodes`. The entry part needs no clearing, because Append
    // fills both words of an entry.
    void Reset(int nodes) {
        Count() = 0;
        for (int v = 0; v <= nodes; ++v) Head(v) = Tail(v) = -1;
    }

    // Adding at the tail keeps the lines of a node in ascending order, which fixes the order of
    // the ends handed to the node estimate.
    void Append(int node, int line) {
        const int entry = Count()++;
        if (Tail(node) >= 0) {
            Next(Tail(node)) = entry;
        } else {
            Head(node) = entry;
        }
        Tail(node) = entry;
        Line(entry) = line;
        Next(entry) = -1;
    }
};

// The buffers of the pass, kept between runs with the work arrays.
struct JoinBuffers {
    // Per node, 1 when its two ends were connected directly; SnapEnd then leaves them where they
    // are.
    BYTE* doneFlags = nullptr;
    // Per line a bit, least significant first, unlike recordThick, which counts from the most
    // significant bit.
    BYTE* shortLines = nullptr;
    // Per connecting record a bit, with records numbered from 1.
    BYTE* recordThick = nullptr;
    int32_t* startLists = nullptr;
    int32_t* endLists = nullptr;
};
JoinBuffers g_JoinBuffers;

// The first two buffers are cleared by the pass before use. The bits of recordThick are only ever
// set here, so it is obtained with the Scattered use, like the bitmaps of line grouping.
bool ObtainJoinBuffers() {
    JoinBuffers& b = g_JoinBuffers;
    const int64_t a = g_nArgPoints;
    return RetainOrAllocate(b.doneFlags, a + 10) &&
           RetainOrAllocate(b.shortLines, 6 * a / 8 + 16) &&
           RetainOrAllocate(b.recordThick, a / 8 + 8, RetainedUse::Scattered) &&
           RetainOrAllocate(b.startLists, NodeLineList::Bytes()) &&
           RetainOrAllocate(b.endLists, NodeLineList::Bytes());
}

void ReleaseJoinBuffers() {
    JoinBuffers& b = g_JoinBuffers;
    ReleaseUnlessRetained(b.doneFlags);
    ReleaseUnlessRetained(b.shortLines);
    // Thick bits are set in pixel search alone, and in that mode the bitmap is freed rather than
    // kept for the next run.
    if (g_bPixelSearch) {
        FreeWorkBuffer(b.recordThick);
    } else {
        ReleaseUnlessRetained(b.recordThick);
    }
    ReleaseUnlessRetained(b.startLists);
    ReleaseUnlessRetained(b.endLists);
}

double Length(POINT a, POINT b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double squared = dx * dx + dy * dy;
    return squared < 0.0001 ? 0.0 : std::sqrt(squared);
}

int RoundedLength(POINT a, POINT b) {
    return TruncateToInt(Length(a, b) + 0.5);
}

// The distance of `p` from the line through `a` and `b`, or from `a` when they coincide.
double DistanceFromLine(POINT p, POINT a, POINT b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length < 1e-10) return Length(p, a);
    // Cross product divided by the length, measured to the endless line and not to the segment:
    // for a = (0,0) and b = (10,0), both (5,3) and (50,3) are at distance 3.
    return std::fabs(dy * (p.x - a.x) - dx * (p.y - a.y)) / length;
}

// Works on the traced lines, numbered from 1, with lists that lie in the global join buffers, so
// those must be obtained before construction.
class LineJoiner {
public:
    LineJoiner()
        : m_file(g_fpWork1),
          m_startLists{g_JoinBuffers.startLists},
          m_endLists{g_JoinBuffers.endLists} {
        const VectDerived& d = g_VectDerived;
        m_estimate = {d.sharpenDistance, d.endSnapDistance,
                      g_pVectPara && g_pVectPara->ParaPart.nThreeEndMethod == 1};
        // Without parameters the reach is 0, which makes MakeEnd use the neighbour point as the
        // direction.
        m_endDirectionLength = g_pVectPara ? g_pVectPara->ParaPart.dEndDirectionLength : 0.0;
        m_nodeWordLimit = g_pVectPara ? g_pVectPara->ParaPart.nNodeWordLimit : 10000;
    }

    // Nodes are placed and collapsed from the untouched line ends, so moving the ends has to wait
    // until both are done. New lines are appended last: they raise the line count, which the
    // earlier loops use as their limit.
    void Run() {
        if (!OpenScratch()) return;
        BuildLists();
        MarkShortLines();
        if (!CheckCapacity()) return;
        if (!PlaceNodes()) return;
        if (!CollapseShortLinks()) return;
        SnapEnds();
        if (g_nVectError != 0) return;
        AppendConnectingLines();
    }

private:
    int Lines() const { return g_nChainCount; }

    bool OpenScratch() {
        if (!SeekWorkFile(m_file, g_WorkFilePositions.nextFree)) {
            g_nVectError = kVectFileRead;
            return false;
        }
        // The connecting lines are first written to the work file from here on and become traced
        // lines once no loop over the lines is running.
        m_scratchStart = g_WorkFilePositions.nextFree;
        g_WorkFilePositions.joinSection.start = m_scratchStart;
        m_records = 0;
        for (int extra = 1; extra <= 3; ++extra) {
            g_ChainStartNode[Lines() + extra] = -1;
            g_ChainEndNode[Lines() + extra] = -1;
        }
        ReportPassProgress(++g_nPassCounter, -1);
        return true;
    }

    void BuildLists() {
        m_nodes = 0;
        for (int line = 1; line <= Lines(); ++line) {
            // Free ends carry negative numbers and do not count, since the maximum starts from 0.
            m_nodes = std::max({m_nodes, g_ChainStartNode[line], g_ChainEndNode[line]});
        }
        // Nodes beyond the node table cannot be placed; they are left unlisted.
        m_nodes = std::min<int64_t>(m_nodes, int64_t{g_nArgPoints} + 9);
        m_startLists.Reset(m_nodes);
        m_endLists.Reset(m_nodes);
        for (int line = 1; line <= Lines(); ++line) {
            const int start = g_ChainStartNode[line], end = g_ChainEndNode[line];
            // A line that starts and ends at the same node is entered in both lists and so counts
            // there as two ends.
            if (start >= 0 && start <= m_nodes) m_startLists.Append(start, line);
            if (end >= 0 && end <= m_nodes) m_endLists.Append(end, line);
        }
    }

    void MarkShortLines() {
        BYTE* bits = g_JoinBuffers.shortLines;
        std::fill(bits, bits + Lines() / 8 + 4, BYTE{0});
        for (int line = 1; line <= Lines(); ++line) {
            if (PointCountOf(line) != 2 || g_ChainStartNode[line] < 1 || g_ChainEndNode[line] < 1) {
                continue;
            }
            // The rounded length decides, so 99.4 is short and 99.5 is not. The mark is passed to
            // the node estimate with each end.
            if (RoundedLength(PointAt(FirstPointOf(line)), PointAt(LastPointOf(line))) < 100) {
                bits[line >> 3] |= static_cast<BYTE>(1 << (line & 7));
            }
        }
    }

    bool IsShortLine(int line) const {
        return g_JoinBuffers.shortLines[line >> 3] & (1 << (line & 7));
    }

    bool CheckCapacity() {
        if (Lines() > g_nArgPoints2 - 10) {
            g_nVectError = kVectManyData;
            return false;
        }
        // The range includes node m_nodes itself. BuildLists limits that to g_nArgPoints + 9,
        // which just fits the g_nArgPoints + 10 bytes obtained.
        std::fill(g_JoinBuffers.doneFlags, g_JoinBuffers.doneFlags + m_nodes + 1, BYTE{0});
        return true;
    }

    // The lines of one list at a node, skipping detached ones; false with error 12 at 60.
    bool CollectEnds(NodeLineList& list, int node, std::vector<int>& lines) {
        lines.clear();
        for (int entry = list.Head(node); entry >= 0; entry = list.Next(entry)) {
            // Detach overwrites the line number but leaves the links, so a detached entry is
            // stepped over and does not count towards the limit.
            if (list.Line(entry) < 0) continue;
            lines.push_back(list.Line(entry));
            if (static_cast<int>(lines.size()) >= kMostEndsOfOneKind) {
                g_nVectError = kVectComplexPattern;
                return false;
            }
        }
        return true;
    }

    // The end record of a line end at a node: E, and a direction point Q on the line's course.
    NodeEnd MakeEnd(int line, POINT p1, POINT p2, POINT p3, bool hasP3) const {
        NodeEnd end{line, p1, p2, IsShortLine(line)};
        const double reach = m_endDirectionLength;
        // Short reach or a two-point line: the neighbour itself is the direction.
        if (!(reach > 0.2) || !hasP3) return end;
        const double d12 = Length(p1, p2);
        const VertexCosine bend = VertexCos(p2.x, p2.y, p1.x, p1.y, p3.x, p3.y);
        // The direction looks past p2 only if p2 lies within reach and the line bends there by no
        // more than 30 degrees; beyond a sharper bend p3 says little about the course at the node.
        if (!(d12 <= reach) || bend.degenerate || !(bend.value <= kCos150)) return end;
        const double d23 = Length(p2, p3);
        if (d12 + d23 >= reach) {
            if (d23 < 1e-10) return end;
            // Goes `reach` along the line and takes the direction to that point. With p1 (0,0), p2
            // (3,0), p3 (13,0) and reach 8, t is 0.5, the point is (8,0) and the stored direction
            // (100,0). Scaling to 100 units keeps rounding to whole coordinates from turning the
            // direction noticeably.
            const double t = (reach - d12) / d23;
            const double tx = p2.x + (p3.x - p2.x) * t, ty = p2.y + (p3.y - p2.y) * t;
            const double length = std::sqrt((tx - p1.x) * (tx - p1.x) + (ty - p1.y) * (ty - p1.y));
            if (length < 1e-10) return end;
            end.direction = {RoundToInt(p1.x + (tx - p1.x) * 100.0 / length),
                             RoundToInt(p1.y + (ty - p1.y) * 100.0 / length)};
        } else {
            end.direction = p3;
        }
        return end;
    }

    // Lists the starts before the ends, with neighbours taken inwards from each. In pixel search
    // it also sets m_recordThick, which WriteConnectingRecord reads if PlaceNodes joins the two
    // ends directly.
    bool GatherEnds(int node, std::vector<NodeEnd>& ends) {
        ends.clear();
        if (!CollectEnds(m_startLists, node, m_lines)) return false;
        for (int line : m_lines) {
            const int first = FirstPointOf(line);
            const bool three = PointCountOf(line) >= 3;
            ends.push_back(MakeEnd(line, PointAt(first), PointAt(first + 1),
                                   three ? PointAt(first + 2) : POINT{kNoPoint, kNoPoint}, three));
        }
        if (g_bPixelSearch) m_recordThick = true;
        if (!CollectEnds(m_endLists, node, m_lines)) return false;
        for (int line : m_lines) {
            if (g_bPixelSearch && !IsThickLine(line)) m_recordThick = false;
            const int last = LastPointOf(line);
            const bool three = PointCountOf(line) >= 3;
            ends.push_back(MakeEnd(line, PointAt(last), PointAt(last - 1),
                                   three ? PointAt(last - 2) : POINT{kNoPoint, kNoPoint}, three));
        }
        return true;
    }

    // Length along all points of the line, not between its ends, rounded and capped at kLengthCap.
    int LineLength(int line) const {
        double total = 0.0;
        for (int i = FirstPointOf(line); i < LastPointOf(line); ++i) {
            total += Length(PointAt(i), PointAt(i + 1));
        }
        return std::min(TruncateToInt(total + 0.5), kLengthCap);
    }

    // Takes the line out of both lists at both of its nodes, leaving the entries in place so the
    // chains of links stay whole. The node numbers are overwritten last, because the search needs
    // them.
    void Detach(int line) {
        for (NodeLineList* list : {&m_startLists, &m_endLists}) {
            for (int node : {g_ChainStartNode[line], g_ChainEndNode[line]}) {
                if (node < 0 || node > m_nodes) continue;
                for (int entry = list->Head(node); entry >= 0; entry = list->Next(entry)) {
                    if (list->Line(entry) == line) list->Line(entry) = -1;
                }
            }
        }
        g_ChainStartNode[line] = kRemovedLine;
        g_ChainEndNode[line] = kRemovedLine;
    }

    // At a node of three ends, a short line with a free far end is a spur of the other two.
    void DetachSpur(std::vector<NodeEnd>& ends) {
        if (ends.size() != 3) return;
        int order[3] = {0, 1, 2};
        int lengths[3];
        for (int i = 0; i < 3; ++i) lengths[i] = LineLength(ends[i].line);
        for (int i = 0; i < 2; ++i) {
            for (int j = i + 1; j < 3; ++j) {
                // Sorts the indices by length: lengths 50, 8, 40 give the order 1, 2, 0, so end 1
                // is the candidate and its ratio to the second shortest is 8 / 40 = 0.2.
                if (lengths[order[i]] > lengths[order[j]]) std::swap(order[i], order[j]);
            }
        }
        const int spur = order[0];
        const int line = ends[spur].line;
        const double shortest = lengths[spur], second = lengths[order[1]];
        // Exactly one end must be free; a short line with nodes at both ends is a link, which
        // CollapseShortLinks deals with. The test for 0 below avoids a division by zero.
        const bool oneFreeEnd = (g_ChainStartNode[line] < 0) != (g_ChainEndNode[line] < 0);
        const bool smallRatio = second == 0 || shortest / second < g_VectDerived.spurRatio;
        if (!oneFreeEnd || !smallRatio || !(shortest < g_VectDerived.spurLength)) return;
        Detach(line);
        // The end also leaves the gathered vector, so the node is estimated from the two remaining
        // lines.
        ends.erase(ends.begin() + spur);
    }

    // Stores one position per node, by the number of ends left after spur removal: an estimate for
    // two or more, the end itself for one, and (-1,-1) for none.
    bool PlaceNodes() {
        StepProgress progress(ReportPassProgress, ++g_nPassCounter);
        std::vector<NodeEnd> ends;
        for (int node = 1; node <= m_nodes; ++node) {
            if (!progress.Item(node, m_nodes)) {
                g_nVectError = kVectCancelled;
                return false;
            }
            if (!GatherEnds(node, ends)) return false;
            DetachSpur(ends);
            POINT position{-1, -1};
            if (ends.size() >= 2) {
                const NodeEstimate estimate = EstimateNodePosition(ends, m_estimate);
                // The two ends are connected straight to each other, and the done flag keeps
                // SnapEnd from also pulling them onto the node.
                if (estimate.joinEnds) {
                    g_JoinBuffers.doneFlags[node] = 1;
                    if (!WriteConnectingRecord(ends[0].end, ends[1].end)) return false;
                }
                // With no estimate the node keeps the position it had.
                position = estimate.found ? estimate.position
                                          : POINT{g_NodePos[node].x, g_NodePos[node].y};
            } else if (ends.size() == 1) {
                position = ends[0].end;
            }
            // Nodes whose word exceeds the limit keep their old position, whatever was estimated.
            if (g_NodeWord[node] <= m_nodeWordLimit) g_NodePos[node] = {position.x, position.y};
        }
        progress.Done();
        return g_nVectError == 0;
    }

    // The end of `line` at `node` and its neighbour point, from either list.
    struct EndAtNode {
        int line;
        POINT end;
        POINT neighbour;
    };

    // Unlike GatherEnds, this takes the direct neighbour points and has no limit on the number of
    // ends.
    void EndsAtNode(int node, std::vector<EndAtNode>& ends) {
        ends.clear();
        if (node < 0 || node > m_nodes) return;
        for (int entry = m_startLists.Head(node); entry >= 0; entry = m_startLists.Next(entry)) {
            const int line = m_startLists.Line(entry);
            if (line < 0) continue;
            const int first = FirstPointOf(line);
            ends.push_back({line, PointAt(first), PointAt(first + 1)});
        }
        for (int entry = m_endLists.Head(node); entry >= 0; entry = m_endLists.Next(entry)) {
            const int line = m_endLists.Line(entry);
            if (line < 0) continue;
            const int last = LastPointOf(line);
            ends.push_back({line, PointAt(last), PointAt(last - 1)});
        }
    }

    // Whether the link `line` is a short bridge at a node where two other lines go on straight.
    bool IsCollapsibleEnd(int node, int line) {
        EndsAtNode(node, m_nodeEnds);
        const EndAtNode* own = nullptr;
        const EndAtNode* others[2] = {nullptr, nullptr};
        int otherCount = 0;
        for (const EndAtNode& end : m_nodeEnds) {
            // The first entry of the line counts as its own end; if the line also ends here a
            // second time, that entry counts among the others.
            if (!own && end.line == line) {
                own = &end;
            } else {
                if (otherCount < 2) others[otherCount] = &end;
                ++otherCount;
            }
        }
        if (!own || otherCount != 2) return false;
        const POINT e = own->end, n = own->neighbour;
        const POINT n1 = others[0]->neighbour, n2 = others[1]->neighbour;
        // Each of the two other lines must continue the link within 40 degrees of straight.
        if (!(VertexCos(e.x, e.y, n.x, n.y, n1.x, n1.y).value <= kCos140)) return false;
        if (!(VertexCos(e.x, e.y, n.x, n.y, n2.x, n2.y).value <= kCos140)) return false;
        const double c3 = VertexCos(e.x, e.y, n1.x, n1.y, n2.x, n2.y).value;
        // By the half-angle formula h is the sine of half the angle between the other two lines,
        // so a narrower fork allows a longer link: at 60 degrees c3 is 0.5, h is 0.5 and the limit
        // is twice collapseLength. The lower bound on h avoids a division by zero.
        const double half = (1 - c3) / 2;
        double h = half < 0.0001 ? 0.0 : std::sqrt(half);
        if (h < 0.0001) h = 0.0001;
        return Length(e, n) <= g_VectDerived.collapseLength / h;
    }

    bool CollapseShortLinks() {
        if (g_VectDerived.cornerArm == 0) return true;
        StepProgress progress(ReportPassProgress, ++g_nPassCounter);
        for (int line = 1; line <= Lines(); ++line) {
            if (!progress.Item(line, Lines())) {
                g_nVectError = kVectCancelled;
                return false;
            }
            const int start = g_ChainStartNode[line], end = g_ChainEndNode[line];
            if (PointCountOf(line) != 2 || start < 0 || end < 0) continue;
            const POINT p0 = PointAt(FirstPointOf(line)), p1 = PointAt(LastPointOf(line));
            const NodePosition a = g_NodePos[start], b = g_NodePos[end];
            // Compares the direction of the line with that of its placed nodes. For a line
            // (0,0)-(4,0) with nodes at (3,0) and (1,0), the nodes have passed each other and the
            // cosine is -1.
            const double c = VertexCos(0, 0, p1.x - p0.x, p1.y - p0.y, b.x - a.x, b.y - a.y).value;
            const int d = RoundedLength({a.x, a.y}, {b.x, b.y});
            // A link survives when its direction still agrees, its nodes are far enough apart and
            // it is not a bridge at both ends. Otherwise both nodes move to the middle of the
            // line, and lines handled later in the loop see the new positions.
            if (c >= g_VectDerived.joinCosine && d > g_VectDerived.minNodeDistance &&
                !(IsCollapsibleEnd(start, line) && IsCollapsibleEnd(end, line))) {
                continue;
            }
            const NodePosition middle{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
            g_NodePos[start] = middle;
            g_NodePos[end] = middle;
        }
        progress.Done();
        return true;
    }

    void SnapEnd(int pointIndex, int neighbourIndex, int node) {
        if (node < 0 || node > m_nodes || g_JoinBuffers.doneFlags[node]) return;
        const POINT p = PointAt(pointIndex), neighbour = PointAt(neighbourIndex);
        const POINT k{g_NodePos[node].x, g_NodePos[node].y};
        // The distance is to the line extended beyond its end, so a node further along the course
        // still counts as near. With end (10,0), neighbour (0,0) and node (14,1) it is 1: below
        // endSnapDistance the end moves to (14,1), otherwise a record from (14,1) to (10,0) is
        // written.
        if (DistanceFromLine(k, p, neighbour) < g_VectDerived.endSnapDistance) {
            g_PointX[pointIndex] = k.x;
            g_PointY[pointIndex] = k.y;
        } else {
            WriteConnectingRecord(k, p);
        }
    }

    void SnapEnds() {
        for (int line = 1; line <= Lines() && g_nVectError == 0; ++line) {
            // The connecting lines take the thickness of the line they extend.
            if (g_bPixelSearch) m_recordThick = IsThickLine(line);
            const int first = FirstPointOf(line), last = LastPointOf(line);
            SnapEnd(first, first + 1, g_ChainStartNode[line]);
            // In a two-point line the neighbour is the start point, which the call above may
            // already have moved.
            SnapEnd(last, last - 1, g_ChainEndNode[line]);
        }
    }

    bool WriteConnectingRecord(POINT from, POINT to) {
        if (m_records > g_nArgPoints) {
            g_nVectError = kVectManyData;
            return false;
        }
        // Counted before the bit is set, so records and their bits start at 1, as
        // AppendConnectingLines expects.
        ++m_records;
        for (int32_t word : {from.x, from.y, to.x, to.y}) WriteWorkInt(word, m_file);
        if (g_bPixelSearch && m_recordThick) {
            g_JoinBuffers.recordThick[m_records >> 3] |= static_cast<BYTE>(0x80 >> (m_records & 7));
        }
        return g_nVectError == 0;
    }

    bool IsThickRecord(int record) const {
        return g_JoinBuffers.recordThick[record >> 3] & (0x80 >> (record & 7));
    }

    void AppendConnectingLines() {
        // The position must be taken before seeking back, because it marks the end of the records.
        const int64_t end = GetWorkFilePosition(m_file);
        if (end < 0) {
            g_nVectError = kVectFileOpen;
            return;
        }
        g_WorkFilePositions.nextFree = end;
        g_WorkFilePositions.joinSection.end = end;
        if (!SeekWorkFile(m_file, m_scratchStart)) {
            g_nVectError = kVectFileRead;
            return;
        }
        for (int record = 1; record <= m_records; ++record) {
            int32_t words[4];
            for (int32_t& word : words) {
                if (!ReadWorkInt(word, m_file)) {
                    g_nVectError = kVectFileRead;
                    return;
                }
            }
            if (!AddTwoPointLine({words[0], words[1]}, {words[2], words[3]},
                                 g_bPixelSearch && IsThickRecord(record))) {
                return;
            }
        }
        g_WorkFilePositions.nextFree = 0;
    }

    // Appends a connecting line as a traced line of two points, with no nodes.
    bool AddTwoPointLine(POINT from, POINT to, bool thick) {
        const int lines = Lines();
        // The slot after the last line already holds the index at which a new line starts.
        const int p = g_ChainStart[lines + 1];
        if (lines > g_nArgPoints2 - 10 || p > g_nArgPoints6 - 10) {
            g_nVectError = kVectManyData;
            return false;
        }
        g_PointX[p] = from.x;
        g_PointY[p] = from.y;
        g_PointKind[p] = kFirstPointKind;
        g_PointX[p + 1] = to.x;
        g_PointY[p + 1] = to.y;
        g_PointKind[p + 1] = PointKind::ChordEnd;
        // The terminator lies at the index stored as the next line's start, so a further line
        // overwrites it: with p = 200 the points are 200 and 201, and both the terminator and the
        // next start are 202.
        g_PointX[p + 2] = -1;
        g_PointY[p + 2] = -1;
        g_PointKind[p + 2] = PointKind::Terminator;
        g_ChainStart[lines + 2] = p + 2;
        g_nChainCount = lines + 1;
        g_ChainStartNode[lines + 1] = -1;
        g_ChainEndNode[lines + 1] = -1;
        if (g_bPixelSearch && thick) SetThickLine(lines + 1);
        return true;
    }

    FILE* m_file;
    NodeLineList m_startLists;
    NodeLineList m_endLists;
    NodeEstimateSettings m_estimate;
    double m_endDirectionLength = 0.0;
    int m_nodeWordLimit = 10000;
    int m_nodes = 0;
    int64_t m_scratchStart = 0;
    int m_records = 0;
    // Must be set by GatherEnds or SnapEnds before a record is written in pixel search.
    bool m_recordThick = false;
    std::vector<int> m_lines;
    std::vector<EndAtNode> m_nodeEnds;
};

}  // namespace

void JoinLineEnds() {
    if (!ObtainJoinBuffers()) {
        ReleaseJoinBuffers();
        g_nVectError = kVectOutOfMemory;
        return;
    }
    // Running out of memory in the vectors of the pass is reported through this result, and the
    // buffers are released either way.
    if (!Guarded([] {
            LineJoiner().Run();
            return true;
        })) {
        ResetError();
        g_nVectError = kVectOutOfMemory;
    }
    ReleaseJoinBuffers();
}

void FreeLineJoinBuffers() {
    JoinBuffers& b = g_JoinBuffers;
    FreeWorkBuffer(b.doneFlags);
    FreeWorkBuffer(b.shortLines);
    FreeWorkBuffer(b.recordThick);
    FreeWorkBuffer(b.startLists);
    FreeWorkBuffer(b.endLists);
}

}  // namespace qmtrace
