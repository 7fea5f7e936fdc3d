// Line grouping: output lines that continue each other through a node become one chain. Line
// ends on the same pixel form a node; at each node the ends pair by the straightest continuation,
// thin and thick lines apart; each chain of paired lines is written in walking order to work
// file 1 as a word stream and read back as the new output line table.
#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "foundation/ErrorRecord.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorGeometry.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFile.h"
#include "vectorizer/WorkMemory.h"
#include "vectorizer/frontend/FrontEndState.h"
#include "vectorizer/passes/LineFlags.h"

namespace qmtrace {
namespace {

// Words of the chain stream.
namespace StreamWord {
// The stream mixes control words and coordinates, so each kind has its own value range. The line
// codes written are -2000 (plain), -1998 (thick), -1996 (special) and -1994 (both).
inline constexpr int32_t Line = -2000;  // + 2 thick, + 4 special; the line's points follow
inline constexpr int32_t LowestLineCode = -2000;
inline constexpr int32_t HighestLineCode = -1000;
inline constexpr int32_t EndOfChain = -901;
inline constexpr int32_t EndOfStream = -902;
// An x of -800 or more reads as a coordinate, and a smaller one would be taken for a control word.
// The y that follows an x is read without this test.
inline constexpr int32_t LowestCoordinate = -800;
}  // namespace StreamWord

// A class may hold up to eight ends at a node; a ninth one drops the whole class there.
constexpr int kMostEndsOfAClass = 8;
constexpr BYTE kNotWritten = 255;

// The neighbour is the point next to the end inside its line, so the direction from end to
// neighbour leads away from the node.
struct LineEnd {
    int line;
    bool atEnd;
    POINT end;
    POINT neighbour;
};

// The cosine belongs to the angle at the node between the two neighbours: near -1 the lines run
// straight on through it, near 1 they fold back over each other.
struct EndPair {
    int i, j;  // indices into the class's ends
    double cosine;
};

// Ends share a node only when both coordinates are equal; ends one pixel apart stay separate.
struct PixelKey {
    int32_t x, y;
    bool operator==(const PixelKey&) const = default;
};

struct PixelKeyHash {
    size_t operator()(const PixelKey& key) const {
        // The cast to uint32_t keeps a negative y from extending its sign over the x half: x = 1,
        // y = -1 packs to 0x00000001FFFFFFFF. The shifts and the multiplication then carry the x
        // bits down into the low bits of the hash.
        uint64_t h = (uint64_t{static_cast<uint32_t>(key.x)} << 32) | static_cast<uint32_t>(key.y);
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return static_cast<size_t>(h);
    }
};

// One bit per element, most significant bit first.
class BitView {
public:
    // A view over a buffer it neither owns nor bounds-checks. Bit 10, for example, is mask 0x20 of
    // byte 1.
    explicit BitView(BYTE* bits) : m_bits(bits) {}
    bool operator[](int i) const { return m_bits[i >> 3] & (0x80 >> (i & 7)); }
    // Bits can be set but not cleared through this class, so the buffer must be zero before a run
    // starts.
    void Set(int i) { m_bits[i >> 3] |= static_cast<BYTE>(0x80 >> (i & 7)); }

private:
    BYTE* m_bits;
};

// The buffers that may be kept between runs with the work arrays.
struct GroupingBuffers {
    BYTE* written = nullptr;        // per output line: 255 not yet, 0 forward, 1 reversed
    int32_t* entryNext = nullptr;   // per end entry: the next entry of its node, -1 at the end
    int32_t* entryLine = nullptr;   // per end entry: its output line
    BYTE* entryAtEnd = nullptr;     // per end entry, a bit: the entry is its line's end
    int32_t* startLink = nullptr;   // per output line: the line joined at its start, or -1
    int32_t* endLink = nullptr;     // per output line: the line joined at its end, or -1
    BYTE* startReversed = nullptr;  // per output line, a bit: the line joined there runs back
    BYTE* endReversed = nullptr;
};
// LineGrouper copies these pointers when it is constructed, so the buffers must be obtained first
// and must outlive it.
GroupingBuffers g_GroupingBuffers;

// Sizes are in bytes and leave room for 2a lines with two end entries each. With a = 1000 that is
// 2010 bytes of written marks, 4008 entries of 4 bytes and a bitmap of 509 bytes. The && chain
// stops at the first failure, and the caller then releases what was obtained.
bool ObtainGroupingBuffers() {
    GroupingBuffers& b = g_GroupingBuffers;
    const int64_t a = g_nArgPoints;
    // The bitmaps are only ever set, anywhere: a kept one is cleared whole, or a bit of an
    // earlier run would reverse a line of this one.
    constexpr RetainedUse kBits = RetainedUse::Scattered;
    return RetainOrAllocate(b.written, 2 * a + 10) &&
           RetainOrAllocate(b.entryNext, 4 * (4 * a + 8)) &&
           RetainOrAllocate(b.entryLine, 4 * (4 * a + 8)) &&
           RetainOrAllocate(b.entryAtEnd, (4 * a + 8) / 8 + 8, kBits) &&
           RetainOrAllocate(b.startLink, 4 * (2 * a + 8)) &&
           RetainOrAllocate(b.endLink, 4 * (2 * a + 8)) &&
           RetainOrAllocate(b.startReversed, (2 * a + 8) / 8 + 8, kBits) &&
           RetainOrAllocate(b.endReversed, (2 * a + 8) / 8 + 8, kBits);
}

void ReleaseGroupingBuffers() {
    GroupingBuffers& b = g_GroupingBuffers;
    ReleaseUnlessRetained(b.written);
    ReleaseUnlessRetained(b.entryNext);
    ReleaseUnlessRetained(b.entryLine);
    ReleaseUnlessRetained(b.entryAtEnd);
    ReleaseUnlessRetained(b.startLink);
    ReleaseUnlessRetained(b.endLink);
    ReleaseUnlessRetained(b.startReversed);
    ReleaseUnlessRetained(b.endReversed);
}

// Shoelace sum, twice the signed area of the triangle. The sign tells to which side the path a, b,
// c turns and zero means the points are collinear: (0,0), (4,0), (4,3) gives 12, and the reverse
// order gives -12. The products are taken in 64 bits because two large coordinates would overflow
// 32.
int64_t DoubledArea(POINT a, POINT b, POINT c) {
    const POINT ring[4] = {a, b, c, a};
    int64_t sum = 0;
    for (int i = 0; i < 3; ++i) {
        sum += int64_t{ring[i].x} * ring[i + 1].y - int64_t{ring[i + 1].x} * ring[i].y;
    }
    return sum;
}

// Serves a single run: it numbers the nodes, lists the ends at each, stores the chosen pairs as
// links per line, then writes the chains and reads them back. The global buffers are borrowed; the
// node lists are the one block it owns.
class LineGrouper {
public:
    LineGrouper()
        : m_file(g_fpWork1),
          m_lines(g_nOutputLineCount),
          m_written(g_GroupingBuffers.written),
          m_entryNext(g_GroupingBuffers.entryNext),
          m_entryLine(g_GroupingBuffers.entryLine),
          m_entryAtEnd(g_GroupingBuffers.entryAtEnd),
          m_startLink(g_GroupingBuffers.startLink),
          m_endLink(g_GroupingBuffers.endLink),
          m_startReversed(g_GroupingBuffers.startReversed),
          m_endReversed(g_GroupingBuffers.endReversed) {}
    // Copying is ruled out because the destructor frees m_nodeLists, and two copies would free the
    // same block.
    LineGrouper(const LineGrouper&) = delete;
    LineGrouper& operator=(const LineGrouper&) = delete;
    ~LineGrouper() { FreeWorkBuffer(m_nodeLists); }

    // Each step needs the results of the one before, and a failed step leaves its code in
    // g_nVectError. The point and line tables are first overwritten in ReadLineChains, after the
    // whole stream has been written, so a failure up to then leaves the old lines in place.
    void Run() {
        if (!SeekWorkFile(m_file, g_WorkFilePositions.nextFree)) {
            g_nVectError = kVectFileRead;
            return;
        }
        m_streamStart = g_WorkFilePositions.nextFree;
        g_WorkFilePositions.outputSection.start = m_streamStart;
        std::fill(m_written, m_written + m_lines, kNotWritten);
        if (!FindPixelNodes()) return;
        if (!ListNodeEntries()) return;
        // The value -1 marks a free end. The links must be reset before PairEnds, which writes
        // just the ends it joins and leaves the others as they are.
        std::fill(m_startLink, m_startLink + m_lines, -1);
        std::fill(m_endLink, m_endLink + m_lines, -1);
        PairEnds();
        if (!WriteChains()) return;
        FinishStream();
    }

private:
    bool IsThick(int line) const { return g_LineFlag[line] & OutputLineFlag::Thick; }
    bool IsSpecial(int line) const { return g_LineFlag[line] & OutputLineFlag::Special; }
    POINT Point(int index) const { return {g_PointX[index], g_PointY[index]}; }

    // The node of a pixel, numbered in order of first use.
    int GetEndNode(POINT p) {
        // try_emplace leaves an existing entry alone, so ends at (5,5), (9,2), (5,5) get nodes 0,
        // 1, 0. The numbers have no gaps and can index the head and tail arrays.
        const auto [it, added] = m_nodeOf.try_emplace(PixelKey{p.x, p.y}, m_nodeCount);
        if (added) ++m_nodeCount;
        return it->second;
    }

    bool FindPixelNodes() {
        StepProgress progress(ReportPassProgress, ++g_nPassCounter);
        for (int k = 0; k < m_lines; ++k) {
            if (!progress.Item(k, m_lines)) {
                g_nVectError = kVectCancelled;
                return false;
            }
            // The global chain node arrays now hold pixel nodes indexed by output line, counted
            // from 0, and their previous contents are lost. A closed line gets the same node twice
            // and later puts two entries into that node's list.
            g_ChainStartNode[k] = GetEndNode(Point(g_LineStart[k]));
            g_ChainEndNode[k] = GetEndNode(Point(g_LineEnd[k]));
        }
        progress.Done();
        // From here on the numbers in the node arrays are enough, so the map's entries are dropped
        // before the next allocation.
        m_nodeOf = {};
        return true;
    }

    // Line k makes entry 2k for its start and 2k + 1 for its end, so the entry buffers must hold
    // twice the number of lines.
    bool ListNodeEntries() {
        // Per node the head and the tail of its list of end entries.
        m_nodeLists = static_cast<int32_t*>(AllocWorkBuffer(2 * (int64_t{m_nodeCount} + 8), 4));
        if (!m_nodeLists) {
            g_nVectError = kVectOutOfMemory;
            return false;
        }
        // One block serves both arrays, the tails beginning eight slots past the last head. The
        // spare slots also keep the request above zero when there are no nodes.
        m_head = m_nodeLists;
        m_tail = m_nodeLists + m_nodeCount + 8;
        std::fill(m_head, m_head + m_nodeCount, -1);
        std::fill(m_tail, m_tail + m_nodeCount, -1);
        m_entries = 0;
        for (int k = 0; k < m_lines; ++k) {
            AddNodeEntry(k, false, g_ChainStartNode[k]);
            AddNodeEntry(k, true, g_ChainEndNode[k]);
        }
        return true;
    }

    // Appending at the tail keeps each list in line order without walking it. That order matters
    // later, since pairs with equal cosines are decided in favour of the earlier one.
    void AddNodeEntry(int line, bool atEnd, int node) {
        const int entry = m_entries++;
        m_entryLine[entry] = line;
        // Just the end entries write a bit; a start entry relies on the bitmap having been cleared
        // when it was obtained.
        if (atEnd) m_entryAtEnd.Set(entry);
        m_entryNext[entry] = -1;
        if (m_tail[node] >= 0) {
            m_entryNext[m_tail[node]] = entry;
        } else {
            m_head[node] = entry;
        }
        m_tail[node] = entry;
    }

    // Needs a line of at least two points, otherwise the neighbour index would point outside the
    // line.
    LineEnd EndRecord(int line, bool atEnd) const {
        if (atEnd) return {line, true, Point(g_LineEnd[line]), Point(g_LineEnd[line] - 1)};
        return {line, false, Point(g_LineStart[line]), Point(g_LineStart[line] + 1)};
    }

    // Thin and thick ends at a node are collected and linked separately, so a chain has one
    // thickness throughout; ReadLineChains relies on this when it takes the thickness from the
    // last line it read.
    void PairEnds() {
        const int grouping = g_VectOptions.groupingType;
        for (int node = 0; node < m_nodeCount; ++node) {
            std::vector<LineEnd> classes[2];
            bool dropped[2] = {false, false};
            for (int entry = m_head[node]; entry >= 0; entry = m_entryNext[entry]) {
                const int line = m_entryLine[entry];
                const int cls = IsThick(line) ? 1 : 0;
                // Once a class has overflowed, its remaining ends are skipped and none of its ends
                // at this node are linked, while the other class carries on.
                if (dropped[cls]) continue;
                if (static_cast<int>(classes[cls].size()) == kMostEndsOfAClass) {
                    dropped[cls] = true;
                    continue;
                }
                classes[cls].push_back(EndRecord(line, m_entryAtEnd[entry]));
            }
            for (int cls = 0; cls < 2; ++cls) {
                if (dropped[cls] || classes[cls].size() < 2) continue;
                LinkClass(classes[cls], grouping);
            }
        }
    }

    // Grouping 1 links just where exactly two ends of the class meet, so chains stop at junctions;
    // grouping 2 also picks pairs among three or more. Other values link nothing.
    void LinkClass(const std::vector<LineEnd>& ends, int grouping) {
        const int count = static_cast<int>(ends.size());
        std::vector<EndPair> pairs;
        // Two ends allow a single pairing, so no angle is computed and even a sharp corner is
        // linked. Three ends give 3 pairs, four give 6 and eight give 28.
        if (count >= 3) {
            for (int i = 0; i < count - 1; ++i) {
                for (int j = i + 1; j < count; ++j) {
                    const LineEnd& a = ends[i];
                    const LineEnd& b = ends[j];
                    pairs.push_back({i, j,
                                     VertexCos(a.end.x, a.end.y, a.neighbour.x, a.neighbour.y,
                                               b.neighbour.x, b.neighbour.y)
                                         .value});
                }
            }
        }
        if (grouping == 1) {
            if (count == 2) LinkEnds(ends[0], ends[1]);
        } else if (grouping == 2) {
            if (count == 2) {
                LinkEnds(ends[0], ends[1]);
            } else if (count == 3) {
                LinkThreeEnds(ends, pairs);
            } else if (count == 4) {
                LinkFourEnds(ends, pairs);
            } else {
                LinkManyEnds(ends, pairs);
            }
        }
    }

    // Returns the index of the pair with the smallest cosine, or -1 when no pair is left. The
    // strict comparison lets the earlier pair win a tie. With `used`, a pair is skipped as soon as
    // one of its ends is taken.
    static int Straightest(const std::vector<EndPair>& pairs, const std::vector<bool>* used) {
        int chosen = -1;
        double smallest = 99999.0;
        for (int p = 0; p < static_cast<int>(pairs.size()); ++p) {
            if (used && ((*used)[pairs[p].i] || (*used)[pairs[p].j])) continue;
            if (pairs[p].cosine < smallest) {
                smallest = pairs[p].cosine;
                chosen = p;
            }
        }
        return chosen;
    }

    void LinkThreeEnds(const std::vector<LineEnd>& ends, const std::vector<EndPair>& pairs) {
        const int p = Straightest(pairs, nullptr);
        if (p < 0) return;
        const EndPair& pair = pairs[p];
        // A cosine below -0.75 is an angle of more than about 138.6 degrees, straight enough to
        // link without looking at the third line.
        if (pair.cosine < -0.75) {
            LinkEnds(ends[pair.i], ends[pair.j]);
            return;
        }
        // A bend is continued only when the third line leaves on the same side as the other.
        const int third = 3 - pair.i - pair.j;
        const POINT e = ends[pair.i].end;
        // Both triangles share the side from the first neighbour to the node, so equal signs put
        // the other two neighbours on the same side of it. With the node at (0,0) and neighbours
        // (10,0), (-5,10) and third (2,8), the areas are -100 and -80 and the pair is linked. A
        // zero area leaves the ends free.
        const int64_t a1 = DoubledArea(ends[pair.i].neighbour, e, ends[pair.j].neighbour);
        const int64_t a2 = DoubledArea(ends[pair.i].neighbour, e, ends[third].neighbour);
        if ((a1 > 0 && a2 > 0) || (a1 < 0 && a2 < 0)) LinkEnds(ends[pair.i], ends[pair.j]);
    }

    // Links the straightest pair and then the two ends left over, with no limit on the bend except
    // that a cosine of 1, a line folding straight back, is refused.
    void LinkFourEnds(const std::vector<LineEnd>& ends, const std::vector<EndPair>& pairs) {
        const int p = Straightest(pairs, nullptr);
        if (p < 0) return;
        if (pairs[p].cosine < 1.0) LinkEnds(ends[pairs[p].i], ends[pairs[p].j]);
        int q = 0;
        for (int r = 0; r < static_cast<int>(pairs.size()); ++r) {
            // Of the six pairs exactly one has no end in common with the chosen pair: (0,2) leaves
            // (1,3). The search therefore finds a match whichever pair came first.
            const bool shares = pairs[r].i == pairs[p].i || pairs[r].i == pairs[p].j ||
                                pairs[r].j == pairs[p].i || pairs[r].j == pairs[p].j;
            if (!shares) {
                q = r;
                break;
            }
        }
        if (pairs[q].cosine < 1.0) LinkEnds(ends[pairs[q].i], ends[pairs[q].j]);
    }

    // For five to eight ends: takes the straightest free pair again and again until the best one
    // left bends to 120 degrees or sharper (cosine -0.5 or more). Each round uses up two ends, so
    // the loop ends, and an odd end stays free.
    void LinkManyEnds(const std::vector<LineEnd>& ends, const std::vector<EndPair>& pairs) {
        std::vector<bool> used(ends.size(), false);
        for (;;) {
            const int p = Straightest(pairs, &used);
            if (p < 0 || pairs[p].cosine >= -0.5) return;
            LinkEnds(ends[pairs[p].i], ends[pairs[p].j]);
            used[pairs[p].i] = used[pairs[p].j] = true;
        }
    }

    void LinkOneWay(const LineEnd& from, const LineEnd& to) {
        if (from.atEnd) {
            m_endLink[from.line] = to.line;
            if (to.atEnd) m_endReversed.Set(from.line);
        } else {
            m_startLink[from.line] = to.line;
            if (to.atEnd) m_startReversed.Set(from.line);
        }
    }

    // Links are stored both ways so that a chain can be walked from either side. A closed line
    // alone at its node is linked to itself; WalkChain stops there because the line is already
    // marked as written.
    void LinkEnds(const LineEnd& a, const LineEnd& b) {
        LinkOneWay(a, b);
        LinkOneWay(b, a);
    }

    // Does nothing once an error is set, so the callers write on without checking and WriteChains
    // tests the error once at the end.
    void WriteWord(int32_t word) {
        if (g_nVectError != 0) return;
        WriteWorkInt(word, m_file);
    }

    void WriteLineRecord(int line, bool reversed) {
        const int first = g_LineStart[line], last = g_LineEnd[line];
        // A line of one point leaves no code word and no entry in m_writtenOrder. The two must
        // stay in step, because the reader takes one entry for each line code.
        if (first == last) return;
        if (m_keepRecords) m_writtenOrder.push_back(line);
        WriteWord(StreamWord::Line + (IsThick(line) ? 2 : 0) + (IsSpecial(line) ? 4 : 0));
        for (int i = 0; i <= last - first; ++i) {
            const int index = reversed ? last - i : first + i;
            WriteWord(g_PointX[index]);
            WriteWord(g_PointY[index]);
        }
        if (reversed && IsSpecial(line)) g_bSpecialLinesReversed = true;
    }

    // Marking a line before moving on is what ends the walk in a loop. The end-of-chain word
    // follows even if no line record was written; the reader ignores such empty chains.
    void WalkChain(int line, bool reversed) {
        while (line >= 0 && m_written[line] == kNotWritten) {
            m_written[line] = reversed ? 1 : 0;
            WriteLineRecord(line, reversed);
            // A line walked backwards is left at its start, a forward one at its end; link and
            // direction bit must come from that same side. Both are read before `line` changes.
            const int next = reversed ? m_startLink[line] : m_endLink[line];
            const bool nextReversed = reversed ? m_startReversed[line] : m_endReversed[line];
            line = next;
            reversed = nextReversed;
        }
        WriteWord(StreamWord::EndOfChain);
    }

    bool WriteChains() {
        const int grouping = g_VectOptions.groupingType;
        if (grouping == 1 || grouping == 2) {
            // Chains start at free ends first; the loops that remain follow.
            for (int round = 0; round < 2; ++round) {
                StepProgress progress(ReportPassProgress, ++g_nPassCounter);
                for (int k = 0; k < m_lines; ++k) {
                    if (!progress.Item(k, m_lines)) {
                        g_nVectError = kVectCancelled;
                        return false;
                    }
                    if (m_written[k] != kNotWritten) continue;
                    // The first round leaves out lines joined at both ends. Each open chain is
                    // reached from one of its free ends, so just closed loops remain for the
                    // second round, which may start anywhere.
                    if (round == 0 && m_startLink[k] >= 0 && m_endLink[k] >= 0) continue;
                    // A line joined at its start alone is walked backwards, so that the chain
                    // begins at its free end and leaves through the joined start.
                    WalkChain(k, round == 0 && m_startLink[k] >= 0);
                }
                progress.Done();
            }
        }
        // For other grouping values neither round ran, and each line becomes a chain of its own.
        for (int k = 0; k < m_lines; ++k) {
            if (m_written[k] != kNotWritten) continue;
            m_written[k] = 0;
            WriteLineRecord(k, false);
            WriteWord(StreamWord::EndOfChain);
        }
        WriteWord(StreamWord::EndOfStream);
        return g_nVectError == 0;
    }

    // Last check for cancelling and for write errors before the old line table is overwritten.
    void FinishStream() {
        if (QueryCancel()) {
            g_nVectError = kVectCancelled;
            return;
        }
        ReportPassProgress(++g_nPassCounter, -1);
        if (g_nVectError != 0) return;
        const int64_t end = GetWorkFilePosition(m_file);
        if (end < 0) {
            g_nVectError = kVectFileOpen;
            return;
        }
        g_WorkFilePositions.nextFree = end;
        g_WorkFilePositions.outputSection.end = end;
        ReadLineChains();
        // The free position returns to the start of the file, also when reading back has failed.
        g_WorkFilePositions.nextFree = 0;
    }

    // Rebuilds the point and line tables in place, which works because the old points are by now
    // in the stream. The new line count is stored when the end-of-stream word arrives.
    void ReadLineChains() {
        if (!SeekWorkFile(m_file, m_streamStart)) {
            g_nVectError = kVectFileRead;
            return;
        }
        int lines = 0, points = 0;
        int lineStart = 0;
        bool thick = false, special = false, chainOpen = false;
        // Band runs: the traced-line record of each new line, from the lines written into it.
        const std::vector<int32_t> recordBefore = g_BandLineRecord;
        // Steps through m_writtenOrder, one entry per line code. The old records were copied above
        // because g_BandLineRecord is refilled during the loop while old entries are still to be
        // looked up.
        size_t member = 0;
        int32_t record = -1;
        for (;;) {
            int32_t word;
            if (!ReadWorkInt(word, m_file)) {
                g_nVectError = kVectFileRead;
                return;
            }
            if (word >= StreamWord::LowestLineCode && word <= StreamWord::HighestLineCode) {
                const int code = word - StreamWord::Line;
                thick = code & 2;
                const int32_t memberRecord =
                    m_keepRecords && member < m_writtenOrder.size()
                        ? recordBefore[static_cast<size_t>(m_writtenOrder[member++])]
                        : -1;
                // The chain starts with the flag and record of its first line. The first special
                // line after that makes the whole chain special and puts its own record in place:
                // records 5, 9 (special) and 2 yield record 9.
                if (!chainOpen) {
                    special = code & 4;
                    record = memberRecord;
                    chainOpen = true;
                } else if (!special) {
                    special = code & 4;
                    if (special) record = memberRecord;
                }
            } else if (word == StreamWord::EndOfChain) {
                if (points > lineStart) {
                    g_LineStart[lines] = lineStart;
                    g_LineEnd[lines] = points - 1;
                    g_LineFlag[lines] = static_cast<BYTE>((thick ? OutputLineFlag::Thick : 0) +
                                                          (special ? OutputLineFlag::Special : 0));
                    if (m_keepRecords && static_cast<size_t>(lines) < g_BandLineRecord.size())
                        g_BandLineRecord[static_cast<size_t>(lines)] = record;
                    ++lines;
                    if (lines > g_nArgPoints2 - 10) {
                        g_nVectError = kVectManyData;
                        return;
                    }
                }
                lineStart = points;
                chainOpen = false;
            } else if (word == StreamWord::EndOfStream) {
                g_nOutputLineCount = lines;
                return;
            } else if (word >= StreamWord::LowestCoordinate) {
                int32_t y;
                if (!ReadWorkInt(y, m_file)) {
                    g_nVectError = kVectFileRead;
                    return;
                }
                // Joined lines share the pixel of their node, so the repeat is dropped:
                // (0,0)-(5,0) followed by (5,0)-(9,3) becomes three points. Testing against
                // lineStart keeps the first point of a chain from being compared with the previous
                // chain.
                if (points > lineStart && g_PointX[points - 1] == word &&
                    g_PointY[points - 1] == y) {
                    continue;
                }
                if (points > g_nArgPoints6 - 10) {
                    g_nVectError = kVectManyData;
                    return;
                }
                g_PointX[points] = word;
                g_PointY[points] = y;
                ++points;
            }
        }
    }

    FILE* m_file;
    int m_lines;
    // Decided once at construction, so that writing and reading the stream agree on whether the
    // order is kept.
    bool m_keepRecords = !g_BandLineRecord.empty();
    std::vector<int32_t> m_writtenOrder;  // the lines in the order in which they were written
    int64_t m_streamStart = 0;
    BYTE* m_written;
    int32_t* m_entryNext;
    int32_t* m_entryLine;
    BitView m_entryAtEnd;
    int32_t* m_startLink;
    int32_t* m_endLink;
    BitView m_startReversed;
    BitView m_endReversed;
    std::unordered_map<PixelKey, int, PixelKeyHash> m_nodeOf;
    int m_nodeCount = 0;
    // Owned block; m_head and m_tail point into it and must not be freed themselves.
    int32_t* m_nodeLists = nullptr;
    int32_t* m_head = nullptr;
    int32_t* m_tail = nullptr;
    int m_entries = 0;
};

}  // namespace

void OutputResultChains() {
    if (g_bRasterMode || g_VectOptions.groupingType == 0) return;
    if (g_pVectPara && g_pVectPara->nTraceMethod == static_cast<int>(TraceMethod::Contour)) return;
    if (!ObtainGroupingBuffers()) {
        ReleaseGroupingBuffers();
        g_nVectError = kVectOutOfMemory;
        return;
    }
    // The containers used by the run can throw when memory runs out; a false result here is
    // reported as that error, and the buffers are still released below.
    if (!Guarded([] {
            LineGrouper().Run();
            return true;
        })) {
        ResetError();
        g_nVectError = kVectOutOfMemory;
    }
    ReleaseGroupingBuffers();
}

// Frees the buffers outright, including those that ReleaseGroupingBuffers would keep for the next
// run.
void FreeResultOutputBuffers() {
    GroupingBuffers& b = g_GroupingBuffers;
    FreeWorkBuffer(b.written);
    FreeWorkBuffer(b.entryNext);
    FreeWorkBuffer(b.entryLine);
    FreeWorkBuffer(b.entryAtEnd);
    FreeWorkBuffer(b.startLink);
    FreeWorkBuffer(b.endLink);
    FreeWorkBuffer(b.startReversed);
    FreeWorkBuffer(b.endReversed);
}

}  // namespace qmtrace
