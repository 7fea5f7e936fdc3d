/*
 * Turns outlines into row or column spans and hands them to the virtual `Span` of a derived
 * operation. `Run` stores options, step, offsets and clip in the object, then picks a row hull, a
 * direct loop for a single upright rectangle, or the general scan. That scan cuts outlines into
 * chains of one direction, cuts the line range into bands at the chain ends, sorts the chains
 * across each band and fills between them in pairs. Its steps build on each other's arrays, so
 * their order matters. A false return from a callback stops the work and becomes the result.
 */
#include "rasterops/regionscan/RegionOperation.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "foundation/ErrorRecord.h"
#include "foundation/MemoryBlock.h"
#include "foundation/Numeric.h"
#include "foundation/ObListEx.h"
#include "foundation/geometry/Rect.h"
#include "foundation/geometry/StraightLine.h"
#include "rasterops/regionscan/BucketList.h"

namespace qmtrace {

// ---------------------------------------------------------------------------------------------
// The scan

namespace {

// A point as the scan sees it: the scanned coordinate and the one along a span.
struct LinePoint {
    int32_t line;
    int32_t position;
    bool operator==(const LinePoint&) const = default;
};

// The vertices of one outline in the vertex list, its closing vertex included.
struct OutlineRecord {
    int first;
    int last;
    // Includes the closing vertex: a triangle has 4, and a lone point, which needs no closing, has
    // 1.
    int count;
};

// A run of vertices whose lines never decrease, copied in increasing line order.
struct Chain {
    int first;
    int last;
};

// A flat piece that goes out besides the fill between chains. Whoever adds one puts the smaller
// position in `from`.
struct ExtraSpan {
    int32_t line;
    int32_t from;
    int32_t to;
    bool operator==(const ExtraSpan&) const = default;
};

struct LineSpan {
    int32_t from;
    int32_t to;
};

// One chain within one band: the lines from one event line to the next, both included.
struct BandEdge {
    int chain;
    int segment;  // the first vertex of the segment in work; only moves forward
    // Low and high differ only where the chain runs flat along the band's start or end line;
    // elsewhere both are the crossing itself.
    double startLow;
    double startHigh;
    double endLow;
    double endHigh;
    // Empty, with `firstInside` above `lastInside`, when the chain has no vertex in that range.
    int firstInside;  // vertices after the band-start vertex, up to the band-end line
    int lastInside;
    int32_t startLine;
    double startPosition;
    int32_t endLine;
    double endPosition;
};

enum class Side { Left = 0, Right = 1 };

constexpr int kVerticesPerOutline = 16;
// An outline of n points needs up to n + 1 collected vertices, n more for its chain copies and one
// more for each chain, as neighbouring chains share a vertex. With at most n chains that makes 3n
// + 1, which 3 per point and 16 per outline cover.
constexpr int kVerticesPerPoint = 3;

// Allocates a block of the given size only to see whether it can be had; the block goes out of
// scope on return. At least one byte is asked for, so an empty request is still a real trial.
bool CheckRoom(int64_t bytes) {
    CNewMemoryBlock<BYTE> trial;
    return trial.Alloc(std::max<int64_t>(bytes, 1));
}

// The merged row scan with flat parts, whose result for a rectangle is one span per row: its top
// and bottom sides come out whole and merge with whatever the side edges give there.
bool IsMergedRowScan(UINT options, int step) {
    constexpr UINT kNeeded = kRegionFlatParts | kRegionLineOrder | kRegionMerge;
    // The column bit is in the mask but not in the expected value, so a column scan fails the test
    // even with the three needed options set.
    return step == 1 && (options & (kNeeded | kRegionColumns)) == kNeeded;
}

// A closed outline of five points whose sides run along the axes, with width and height: the
// rectangle it encloses, edges included.
bool IsAxisRectangle(const CRegionPolygon& outline, RECT& rectangle) {
    // Four corners and the closing point, as in (0,0), (10,0), (10,5), (0,5), (0,0): its first
    // side runs across, and the result is 0, 0, 10, 5.
    if (outline.GetSize() != 5) return false;
    const CPoint p[5] = {outline[0], outline[1], outline[2], outline[3], outline[4]};
    if (p[4].x != p[0].x || p[4].y != p[0].y) return false;
    const bool acrossFirst =
        p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
    const bool downFirst =
        p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
    if (!acrossFirst && !downFirst) return false;
    // Points 0 and 2 are opposite corners whichever way round the outline runs.
    rectangle = {std::min(p[0].x, p[2].x), std::min(p[0].y, p[2].y), std::max(p[0].x, p[2].x),
                 std::max(p[0].y, p[2].y)};
    // A rectangle without width or height is refused here and takes the general scan.
    return rectangle.left < rectangle.right && rectangle.top < rectangle.bottom;
}

int64_t FloorDivide(int64_t value, int64_t divisor) {
    const int64_t quotient = value / divisor;
    // Division in C++ cuts toward zero, so a negative quotient with a remainder is one too high:
    // -7 / 2 gives -3 and becomes -4.
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// ((line - l1)·p2 + (l2 - line)·p1) / (l2 - l1) rounded half away from zero.
int RoundedPosition(const LinePoint& a, const LinePoint& b, int64_t line) {
    const double q = (static_cast<double>(line - a.line) * b.position +
                      static_cast<double>(b.line - line) * a.position) /
                     static_cast<double>(int64_t{b.line} - a.line);
    return RoundToInt(q);
}

}  // namespace

class CRegionOperation::CScan {
public:
    // Copies the clip with its axes already swapped for a column scan, so the owner's clip and
    // options must be set before the scan is made. A step below 1 counts as 1.
    explicit CScan(CRegionOperation& owner) : m_owner(owner), m_options(owner.m_options) {
        const RECT& clip = owner.m_clip;
        const bool columns = (m_options & kRegionColumns) != 0;
        m_clipLineFrom = columns ? clip.left : clip.top;
        m_clipLineTo = columns ? clip.right : clip.bottom;
        m_clipPositionFrom = columns ? clip.top : clip.left;
        m_clipPositionTo = columns ? clip.bottom : clip.right;
        m_step = std::max(owner.m_step, 1);
    }

    bool Run(const CObListEx<CRegionPolygon>& outlines);

private:
    bool Has(UINT option) const { return (m_options & option) != 0; }
    // The one place where x and y change roles on the way in; `HandOut` changes them back.
    LinePoint ToLinePoint(CPoint p) const {
        return Has(kRegionColumns) ? LinePoint{p.x, p.y} : LinePoint{p.y, p.x};
    }

    bool ReserveStructures(const CObListEx<CRegionPolygon>& outlines);
    bool AppendVertex(LinePoint vertex);
    bool CollectOutline(CRegionPolygon& outline);
    bool AddFlatSegments();
    bool SplitRecords();
    bool YieldFlat(int32_t line, int32_t from, int32_t to);
    bool SplitChains(const OutlineRecord& record);
    bool AppendChain(int from, int to, int cycle, int firstVertex, bool falling);
    bool BuildEvents();
    struct ActiveChain;
    BandEdge MakeBandEdge(ActiveChain& active, int band) const;
    bool BuildBandEdges();
    void ChainAt(const Chain& chain, int32_t line, int& cursor, double& low, double& high,
                 double& farPosition) const;
    bool Precedes(const BandEdge& a, const BandEdge& b) const;
    int EdgePosition(BandEdge& edge, int32_t line, Side side) const;
    int SegmentPosition(int segment, int64_t line, Side side) const;

    int64_t GridUp(int64_t line) const;
    bool OnGrid(int64_t line) const;
    bool WalkInLineOrder();
    bool WalkUnordered();
    bool HandOutExtraSpans();
    bool ClipSpan(int64_t line, int& from, int& to) const;
    bool HandOut(int64_t line, int from, int to);
    bool AddSpan(int64_t line, int from, int to);
    bool ReserveLineSpans();
    bool FlushLine();
    bool FinishLines();

    CRegionOperation& m_owner;
    UINT m_options;
    int m_step;
    // Lines a whole number of steps away from this one are scanned. It stays 0 unless `Run` moves
    // it to the first event line.
    int64_t m_stepOrigin = 0;
    int32_t m_clipLineFrom;
    int32_t m_clipLineTo;
    int32_t m_clipPositionFrom;
    int32_t m_clipPositionTo;

    // Holds the collected outlines and, behind them, the chain copies. Until `Run` trims it, its
    // size is only room, and `m_vertexCount` says how much is filled.
    CArrayEx<LinePoint> m_vertices;
    int m_vertexCount = 0;
    CArrayEx<OutlineRecord> m_records;
    CArrayEx<Chain> m_chains;
    // The lines where chains begin or end, sorted and distinct. Band i reaches from event i to
    // event i + 1, so n events bound n - 1 bands.
    CArrayEx<int32_t> m_events;
    // The edges of each band in order of position; the walks take them two by two as the left and
    // right side of a fill.
    CBucketList<BandEdge> m_bands;
    CArrayEx<ExtraSpan> m_extraSpans;
    CArrayEx<LineSpan> m_lineSpans;  // the spans of the current line, merged when it ends

    // True until a span has survived the clip in `AddSpan`; before that `m_currentLine` means
    // nothing and no line is open.
    bool m_noSpanYet = true;
    int64_t m_currentLine = 0;
};

// Tries the larger allocations before any work, so that a shortage shows up while no span has gone
// out. Only the vertex array keeps its room; one outline of 5 points gets 16 + 15 = 31 places.
bool CRegionOperation::CScan::ReserveStructures(const CObListEx<CRegionPolygon>& outlines) {
    int64_t points = 0;
    for (const auto& outline : outlines) points += outline->GetSize();
    const int64_t outlineCount = outlines.GetCount();
    const int64_t vertices = kVerticesPerOutline * outlineCount + kVerticesPerPoint * points;
    // The arrays are sized with int, so a larger total must stop here before the cast below cuts
    // it.
    if (vertices > INT32_MAX) return ReportError(kTextOutOfMemory);
    if (!CheckRoom(vertices * int64_t{sizeof(LinePoint)}) ||
        !CheckRoom((8 * outlineCount + points) * int64_t{sizeof(Chain)}) ||
        !CheckRoom((outlineCount + 2) * int64_t{sizeof(OutlineRecord)}))
        return false;
    if (Has(kRegionFlatParts) && !CheckRoom((8 + points) * int64_t{sizeof(ExtraSpan)}))
        return false;
    return m_vertices.SetSize(static_cast<int>(vertices));
}

// Takes the vertex by value on purpose of safety in growth: `AppendChain` passes elements of
// `m_vertices` itself, and a reference would dangle once `SetSize` moves the array.
bool CRegionOperation::CScan::AppendVertex(LinePoint vertex) {
    if (m_vertexCount == m_vertices.GetSize() &&
        !m_vertices.SetSize(std::max(2 * m_vertexCount, 16)))
        return false;
    m_vertices[m_vertexCount++] = vertex;
    return true;
}

// Copies the outline's vertices from its least point on, without repeated points and without
// points in the middle of a straight run along one line, and closes the run.
bool CRegionOperation::CScan::CollectOutline(CRegionPolygon& outline) {
    const int least = outline.ComputeBoundingBox();
    // An outline without a least point adds no record, which is not an error.
    if (least < 0) return true;
    const RECT clip = m_owner.m_clip;
    // An outline whose box misses the clip is left out whole, so the later steps never see its
    // vertices.
    if (!IsRectOverlap(outline.GetBoundingBox(), clip, true)) return true;
    // The repeated last point of a closed outline is not counted; otherwise the walk modulo
    // `count` would meet the same point twice.
    const int count = outline.IsClosed() ? outline.GetSize() - 1 : outline.GetSize();
    const int first = m_vertexCount;
    for (int i = 0; i < count; ++i) {
        const LinePoint vertex = ToLinePoint(outline[(least + i) % count]);
        if (m_vertexCount > first) {
            // Compares with the last vertex kept, not the last one read, so a long straight run
            // shrinks to its two ends.
            const LinePoint kept = m_vertices[m_vertexCount - 1];
            if (vertex == kept) continue;
            const LinePoint next = ToLinePoint(outline[(least + i + 1) % count]);
            // The comparisons are strict, so a turning point stays: of the positions 0, 5, 10 on
            // one line the 5 goes, but of 0, 10, 5 the 10 is kept because it lies outside 0 to 5.
            if (vertex.line == kept.line && vertex.line == next.line &&
                std::min(kept.position, next.position) < vertex.position &&
                vertex.position < std::max(kept.position, next.position))
                continue;
        }
        if (!AppendVertex(vertex)) return false;
    }
    // Closes the run unless it already ends where it began, as a single point does.
    if (!(m_vertices[m_vertexCount - 1] == m_vertices[first]) && !AppendVertex(m_vertices[first]))
        return false;
    return m_records.Add({first, m_vertexCount - 1, m_vertexCount - first});
}

// Reads only the ranges named in the records. A flat side can also come from `YieldFlat` with the
// same ends; `Run` removes such doubles afterwards.
bool CRegionOperation::CScan::AddFlatSegments() {
    for (const OutlineRecord& record : m_records) {
        for (int k = record.first; k < record.last; ++k) {
            const LinePoint a = m_vertices[k];
            const LinePoint b = m_vertices[k + 1];
            if (a.line != b.line) continue;
            const int32_t from = std::min(a.position, b.position);
            const int32_t to = std::max(a.position, b.position);
            if (!m_extraSpans.Add({a.line, from, to})) return false;
        }
    }
    return true;
}

// Without line order a flat outline can go out at once. In line order it has to wait among the
// extra spans for its line, and without the flat-parts option it is dropped, still with success.
bool CRegionOperation::CScan::YieldFlat(int32_t line, int32_t from, int32_t to) {
    if (!Has(kRegionLineOrder)) return HandOut(line, from, to);
    if (Has(kRegionFlatParts)) return m_extraSpans.Add({line, from, to});
    return true;
}

bool CRegionOperation::CScan::SplitRecords() {
    for (int r = 0; r < m_records.GetSize(); ++r) {
        const OutlineRecord record = m_records[r];
        const LinePoint start = m_vertices[record.first];
        // Only an outline that shrank to a single point has fewer than 3 vertices, since two
        // distinct points already make 3 with the closing one.
        if (record.count < 3 && !YieldFlat(start.line, start.position, start.position))
            return false;
        int32_t low = start.position;
        int32_t high = start.position;
        bool flat = true;
        for (int k = record.first; k <= record.last; ++k) {
            flat = flat && m_vertices[k].line == start.line;
            low = std::min(low, m_vertices[k].position);
            high = std::max(high, m_vertices[k].position);
        }
        // An outline on one line has no rising or falling part and so no chain; its whole extent
        // stands for it.
        if (flat) {
            if (!YieldFlat(start.line, low, high)) return false;
        } else if (!SplitChains(record)) {
            return false;
        }
    }
    return true;
}

// Copies the cyclic vertices from..to (indices into the record's distinct vertices) as a chain in
// increasing line order.
bool CRegionOperation::CScan::AppendChain(int from, int to, int cycle, int firstVertex,
                                          bool falling) {
    // The range may wrap past the end: from 3 to 1 in a cycle of 5 gives (1 - 3 + 5) % 5 + 1 = 4
    // vertices, namely 3, 4, 0, 1.
    const int length = (to - from + cycle) % cycle + 1;
    const int first = m_vertexCount;
    for (int i = 0; i < length; ++i) {
        // A falling chain is read from its end backwards, so 3, 4, 0, 1 is stored as 1, 0, 4, 3.
        // Every later step relies on lines that do not decrease along a chain.
        const int offset = falling ? (to - i + cycle) % cycle : (from + i) % cycle;
        if (!AppendVertex(m_vertices[firstVertex + offset])) return false;
    }
    return m_chains.Add({first, m_vertexCount - 1});
}

bool CRegionOperation::CScan::SplitChains(const OutlineRecord& record) {
    // The closing vertex repeats the first and would add an empty step to the cycle, so it is left
    // out: a triangle's 4 vertices make a cycle of 3.
    const int cycle = m_vertices[record.last] == m_vertices[record.first] && record.count > 1
                          ? record.count - 1
                          : record.count;
    const int base = record.first;
    // Starts at a vertex on the lowest line. The direction turns there anyway, so no chain is cut
    // in two by the place where the walk begins and ends.
    int start = 0;
    for (int i = 1; i < cycle; ++i) {
        const LinePoint v = m_vertices[base + i];
        const LinePoint best = m_vertices[base + start];
        if (v.line < best.line || (v.line == best.line && v.position < best.position)) start = i;
    }
    int chainStart = start;
    int direction = 0;
    // Runs up to and including `cycle`, because the last step leads back to the start.
    for (int i = 1; i <= cycle; ++i) {
        const int current = (start + i) % cycle;
        const int previous = (start + i - 1) % cycle;
        // Lines of one outline may lie further apart than 32 bits can tell.
        const int64_t step =
            int64_t{m_vertices[base + current].line} - m_vertices[base + previous].line;
        // A flat step has no direction and stays with the chain in work, so a flat run before a
        // turn belongs to the chain that reaches it.
        if (step == 0) continue;
        const int sign = step > 0 ? 1 : -1;
        if (direction == 0) {
            direction = sign;
        } else if (sign != direction) {
            if (!AppendChain(chainStart, previous, cycle, base, direction < 0)) return false;
            // The turning vertex ends one chain and begins the next, so both hold a copy of it.
            chainStart = previous;
            direction = sign;
        }
    }
    // The walk cannot close the last chain itself, since no turn follows it.
    return AppendChain(chainStart, start, cycle, base, direction < 0);
}

bool CRegionOperation::CScan::BuildEvents() {
    if (!m_events.SetSize(2 * m_chains.GetSize())) return false;
    for (int c = 0; c < m_chains.GetSize(); ++c) {
        m_events[2 * c] = m_vertices[m_chains[c].first].line;
        m_events[2 * c + 1] = m_vertices[m_chains[c].last].line;
    }
    std::sort(m_events.begin(), m_events.end());
    const int count =
        static_cast<int>(std::unique(m_events.begin(), m_events.end()) - m_events.begin());
    return m_events.SetSize(count);
}

// The chain's position range on a line and the far end of its run there, in chain order.
// `cursor` ends at the last vertex not beyond the line; lines must be asked in increasing order.
void CRegionOperation::CScan::ChainAt(const Chain& chain, int32_t line, int& cursor, double& low,
                                      double& high, double& farPosition) const {
    while (cursor < chain.last && m_vertices[cursor + 1].line <= line) ++cursor;
    const LinePoint at = m_vertices[cursor];
    if (at.line == line) {
        low = high = at.position;
        // Goes back over the flat run that ends at the cursor, within this chain only, to find its
        // full extent.
        for (int k = cursor; k >= chain.first && m_vertices[k].line == line; --k) {
            low = std::min<double>(low, m_vertices[k].position);
            high = std::max<double>(high, m_vertices[k].position);
        }
        farPosition = at.position;
        return;
    }
    // The line must not lie beyond the chain's last vertex, or there is no next vertex to read.
    // The weighted mean stays unrounded, because the order of edges may hang on a fraction.
    const LinePoint next = m_vertices[cursor + 1];
    const double position = (static_cast<double>(int64_t{next.line} - line) * at.position +
                             static_cast<double>(int64_t{line} - at.line) * next.position) /
                            static_cast<double>(int64_t{next.line} - at.line);
    low = high = farPosition = position;
}

// Compares positions on the start line, then on the end line, and only when both ranges touch or
// overlap looks at the course in between. Edges that leave one common vertex are thus usually told
// apart by where they end.
bool CRegionOperation::CScan::Precedes(const BandEdge& a, const BandEdge& b) const {
    if (a.startHigh < b.startLow) return true;
    if (a.startLow > b.startHigh) return false;
    if (a.endHigh < b.endLow) return true;
    if (a.endLow > b.endHigh) return false;
    // Goes along `a` to the band end and back along `b`, so the sign of the enclosed sum tells
    // which edge lies first on balance. A sum of zero counts as preceding.
    CPolygonArea area(true);
    area.AddPoint(a.startLine, a.startPosition);
    for (int k = a.firstInside; k <= a.lastInside; ++k)
        area.AddPoint(m_vertices[k].line, m_vertices[k].position);
    area.AddPoint(a.endLine, a.endPosition);
    area.AddPoint(b.endLine, b.endPosition);
    for (int k = b.lastInside; k >= b.firstInside; --k)
        area.AddPoint(m_vertices[k].line, m_vertices[k].position);
    area.AddPoint(b.startLine, b.startPosition);
    area.AddPoint(a.startLine, a.startPosition);
    return area.GetSum() >= 0.0;
}

// A chain that crosses the bands being built, with its place along its vertices.
struct CRegionOperation::CScan::ActiveChain {
    int chain;
    int cursor;   // the last vertex not beyond the band-start line
    int segment;  // the segment that holds the band-start line
};

// Moves the cursor and segment of `active` forward and never back, so the bands of a chain must be
// asked for in increasing order. Both ends of the band must lie within the chain.
BandEdge CRegionOperation::CScan::MakeBandEdge(ActiveChain& active, int band) const {
    const Chain& chain = m_chains[active.chain];
    BandEdge edge = {.chain = active.chain};
    edge.startLine = m_events[band];
    edge.endLine = m_events[band + 1];
    while (active.segment + 1 < chain.last && m_vertices[active.segment + 1].line < edge.startLine)
        ++active.segment;
    edge.segment = active.segment;
    ChainAt(chain, edge.startLine, active.cursor, edge.startLow, edge.startHigh,
            edge.startPosition);
    edge.firstInside = active.cursor + 1;
    // Works on a copy, so that the chain's own cursor stays at the band start.
    int endCursor = active.cursor;
    ChainAt(chain, edge.endLine, endCursor, edge.endLow, edge.endHigh, edge.endPosition);
    edge.lastInside = endCursor;
    return edge;
}

namespace {

// The edges of one band in their order, with the start-line high of each and the largest of
// those up to each place. An edge can go in at either end without moving the others: the chains
// of an outline reach a band in outline order, which puts most new edges at one end.
class CBandOrder {
public:
    struct Item {
        int edge;
        double startHigh;
        // A running maximum of `startHigh`, which never decreases from place to place and so
        // allows a binary search although the single highs may not be sorted.
        double reachedHigh;
    };

    // Room for `count` edges going in at either end.
    void Clear(size_t count) {
        // Starts in the middle: for 3 edges there are 8 slots and the first place is 4, so three
        // insertions at the front reach down to 1 and three at the back up to 6.
        m_items.assign(2 * count + 2, Item{});
        m_first = m_end = count + 1;
    }
    size_t Size() const { return m_end - m_first; }
    const Item& operator[](size_t place) const { return m_items[m_first + place]; }

    // The first place whose largest start-line high so far reaches `low`.
    size_t FirstReaching(double low) const {
        const auto begin = m_items.begin() + static_cast<ptrdiff_t>(m_first);
        const auto end = m_items.begin() + static_cast<ptrdiff_t>(m_end);
        // With highs 5, 3, 9 the reached values are 5, 5, 9, and a `low` of 6 gives place 2. All
        // edges before the result have a `startHigh` below `low`.
        return static_cast<size_t>(std::lower_bound(begin, end, low,
                                                    [](const Item& item, double value) {
                                                        return item.reachedHigh < value;
                                                    }) -
                                   begin);
    }

    // Shifts whichever side is shorter by one slot. Not more edges may go in than `Clear` was
    // told, or the shift would leave the array.
    void Insert(size_t place, int edge, double startHigh) {
        if (place < Size() / 2) {
            std::move(m_items.begin() + static_cast<ptrdiff_t>(m_first),
                      m_items.begin() + static_cast<ptrdiff_t>(m_first + place),
                      m_items.begin() + static_cast<ptrdiff_t>(m_first - 1));
            --m_first;
        } else {
            // Source and target overlap and the edges move up, so the copy has to run from the
            // back.
            std::move_backward(m_items.begin() + static_cast<ptrdiff_t>(m_first + place),
                               m_items.begin() + static_cast<ptrdiff_t>(m_end),
                               m_items.begin() + static_cast<ptrdiff_t>(m_end + 1));
            ++m_end;
        }
        // Taken only after the shift, because `m_first` may have moved down by one.
        const size_t at = m_first + place;
        const double reached =
            place > 0 ? std::max(m_items[at - 1].reachedHigh, startHigh) : startHigh;
        m_items[at] = {edge, startHigh, reached};
        // Raises the maxima behind the new edge. The first one that is already as large ends the
        // loop, since those after it are no smaller.
        for (size_t i = at + 1; i < m_end && m_items[i].reachedHigh < reached; ++i)
            m_items[i].reachedHigh = reached;
    }

private:
    std::vector<Item> m_items;
    size_t m_first = 0;
    size_t m_end = 0;
};

}  // namespace

// Band by band, so that each band's edges lie together: the chains that cross a band are taken
// in chain order, and each goes before the first edge of the band that it precedes.
bool CRegionOperation::CScan::BuildBandEdges() {
    const int bandCount = std::max(m_events.GetSize() - 1, 1);
    // The exact number of band edges, so that memory runs out here rather than in the walk.
    const auto bandOf = [&](int32_t line) {
        // Each chain end is itself an event, so the search hits it exactly and the result is its
        // index.
        return static_cast<int>(std::lower_bound(m_events.begin(), m_events.end(), line) -
                                m_events.begin());
    };
    int64_t edgeCount = 0;
    CArrayEx<int> startingAt;  // chains by the band they start in, in chain order
    CArrayEx<int> firstStarting;
    if (!startingAt.SetSize(m_chains.GetSize()) || !firstStarting.SetSize(bandCount + 1))
        return false;
    for (const Chain& chain : m_chains) {
        const int first = bandOf(m_vertices[chain.first].line);
        edgeCount += bandOf(m_vertices[chain.last].line) - first;
        ++firstStarting[first];
    }
    if (edgeCount > INT32_MAX / 2) return ReportError(kTextOutOfMemory);
    if (!m_bands.Create(bandCount, 0) || !m_bands.Reserve(static_cast<int>(edgeCount)))
        return false;
    // Counting sort of the chains by their first band keeps chain order within a band.
    int running = 0;
    // Turns counts into starting places: 2, 2, 0, 0 become 0, 2, 4, 4. The additional last entry
    // lets each band end where the next one begins.
    for (int band = 0; band <= bandCount; ++band) {
        const int count = firstStarting[band];
        firstStarting[band] = running;
        running += count;
    }
    {
        // Filling moves these places forward, while `firstStarting` must keep the starts for the
        // loop over the bands.
        CArrayEx<int> next;
        if (!next.Copy(std::span<const int>(firstStarting))) return false;
        for (int c = 0; c < m_chains.GetSize(); ++c)
            startingAt[next[bandOf(m_vertices[m_chains[c].first].line)]++] = c;
    }

    std::vector<ActiveChain> active;
    std::vector<BandEdge> edges;
    CBandOrder order;
    // The standard containers used inside report a lack of memory by throwing, whereas the rest of
    // the scan passes on bool results; hence the wrapper.
    return Guarded([&] {
        for (int band = 0; band + 1 < m_events.GetSize(); ++band) {
            const int32_t startLine = m_events[band];
            // A chain that ends on the band's start line has no part in the band, and asking it
            // for the band's end line would read past its last vertex.
            std::erase_if(active, [&](const ActiveChain& a) {
                return m_vertices[m_chains[a.chain].last].line <= startLine;
            });
            // Marks where the chains carried over end and the new ones begin. Both parts are
            // sorted by chain number, as the merge below requires.
            const size_t kept = active.size();
            for (int i = firstStarting[band]; i < firstStarting[band + 1]; ++i) {
                const int c = startingAt[i];
                active.push_back({c, m_chains[c].first, m_chains[c].first});
            }
            std::inplace_merge(
                active.begin(), active.begin() + kept, active.end(),
                [](const ActiveChain& a, const ActiveChain& b) { return a.chain < b.chain; });
            edges.clear();
            order.Clear(active.size());
            for (ActiveChain& a : active) {
                edges.push_back(MakeBandEdge(a, band));
                // Valid only until the next `push_back`, which may move the array; `order`
                // therefore stores indices and not pointers.
                const BandEdge& edge = edges.back();
                // This edge precedes no edge that lies wholly left of its start on the start
                // line: the places up to the last of those are passed over at once.
                size_t place = order.FirstReaching(edge.startLow);
                while (place < order.Size() && order[place].startHigh < edge.startLow) ++place;
                while (place < order.Size() && !Precedes(edge, edges[order[place].edge])) ++place;
                order.Insert(place, static_cast<int>(edges.size() - 1), edge.startHigh);
            }
            // The edges go into the band in their final order, so the walks need only follow the
            // links.
            for (size_t i = 0; i < order.Size(); ++i) {
                if (!m_bands.InsertBefore(band, CBucketList<BandEdge>::kNone, edges[order[i].edge]))
                    return false;
            }
        }
        return true;
    });
}

// Gives the outer position of one segment on a line. A flat segment gives its end on the asked
// side, which also keeps the division in `RoundedPosition` from meeting two equal lines.
int CRegionOperation::CScan::SegmentPosition(int segment, int64_t line, Side side) const {
    const LinePoint a = m_vertices[segment];
    const LinePoint b = m_vertices[segment + 1];
    if (a.line == b.line) {
        return side == Side::Left ? std::min(a.position, b.position)
                                  : std::max(a.position, b.position);
    }
    const int q = RoundedPosition(a, b, line);
    const int64_t lineSpan = std::abs(int64_t{b.line} - a.line);
    const int64_t positionSpan = std::abs(int64_t{b.position} - a.position);
    // An edge that moves at least one line for each position leaves no gaps, so the rounded
    // crossing is enough.
    if (!Has(kRegionFullCoverage) || lineSpan >= positionSpan) return q;
    // A shallow edge reaches half-way toward the neighbouring line on the side's direction.
    const bool rising = b.position > a.position;
    // Picks the neighbouring line on which the edge lies further out on this side: for a left side
    // with rising positions that is the line before.
    const int64_t neighbor = (side == Side::Left) == rising ? line - 1 : line + 1;
    if (neighbor < a.line || neighbor > b.line) return q;
    const int64_t t = RoundedPosition(a, b, neighbor);
    const int64_t half = (t + q) / 2;
    if (side == Side::Left) return static_cast<int>(half);
    return half - 1 > q ? static_cast<int>(half - 1) : q;
}

// Remembers the segment in the edge, so the lines of one band must be asked in order; the same
// line may be asked again.
int CRegionOperation::CScan::EdgePosition(BandEdge& edge, int32_t line, Side side) const {
    const Chain& chain = m_chains[edge.chain];
    int segment = edge.segment;
    while (segment + 1 < chain.last && m_vertices[segment + 1].line < line) ++segment;
    edge.segment = segment;
    // Keeps the outermost position for the side, so several segments on one line widen the span
    // and never narrow it.
    const auto combine = [side](int a, int b) {
        return side == Side::Left ? std::min(a, b) : std::max(a, b);
    };
    int position = SegmentPosition(segment, line, side);
    const bool flat = m_vertices[segment].line == m_vertices[segment + 1].line;
    if (!Has(kRegionFullCoverage)) {
        // When the segment ends on this line and a flat one follows, the flat part counts too;
        // otherwise the span would stop at the corner.
        const int next = segment + 1;
        if (!flat && m_vertices[next].line == line && next < chain.last &&
            m_vertices[next + 1].line == line)
            position = combine(position, SegmentPosition(next, line, side));
        return position;
    }
    // With full coverage every segment that meets the line at this vertex counts.
    for (int s = segment; m_vertices[s + 1].line == line && s + 1 < chain.last;) {
        // The last segment taken may leave the line again: it begins at the vertex, and that is
        // enough for it to count.
        ++s;
        position = combine(position, SegmentPosition(s, line, side));
    }
    return position;
}

int64_t CRegionOperation::CScan::GridUp(int64_t line) const {
    if (m_step <= 1) return line;
    return m_stepOrigin - FloorDivide(m_stepOrigin - line, m_step) * m_step;
}

bool CRegionOperation::CScan::OnGrid(int64_t line) const {
    return m_step <= 1 || (line - m_stepOrigin) % m_step == 0;
}

// Puts the ends in order and cuts them to the clip, both limits included: 120 to -5 against 0 to
// 99 becomes 0 to 99. False means that nothing is left, and then the ends are of no use.
bool CRegionOperation::CScan::ClipSpan(int64_t line, int& from, int& to) const {
    if (from > to) std::swap(from, to);
    if (line < m_clipLineFrom || line > m_clipLineTo) return false;
    if (to < m_clipPositionFrom || from > m_clipPositionTo) return false;
    from = std::max(from, m_clipPositionFrom);
    to = std::min(to, m_clipPositionTo);
    return true;
}

bool CRegionOperation::CScan::HandOut(int64_t line, int from, int to) {
    // A span outside the clip is skipped with success; only the callback can make this fail.
    if (!ClipSpan(line, from, to)) return true;
    // The offsets come after the clip, so a widened span may reach past the clip's limits.
    const int low = from + m_owner.m_lowOffset;
    const int high = to + m_owner.m_highOffset;
    const int scanned = static_cast<int>(line);
    return Has(kRegionColumns) ? m_owner.Span(scanned, low, scanned, high)
                               : m_owner.Span(low, scanned, high, scanned);
}

// Room for the spans of any one line, taken before the walk: once spans have gone out, running
// out of memory would leave a region half done.
bool CRegionOperation::CScan::ReserveLineSpans() {
    // A line touches at most two bands, whose paired edges give no more spans than there are
    // chains, and the distinct extra spans on it are no more than the collected vertices. The sum
    // therefore has room for any line.
    const int64_t room = int64_t{8} + m_vertexCount + m_chains.GetSize();
    if (room > INT32_MAX) return ReportError(kTextOutOfMemory);
    if (!m_lineSpans.SetSize(static_cast<int>(room))) return false;
    m_lineSpans.RemoveAt(0, m_lineSpans.GetSize());  // keeps the room
    return true;
}

// Hands out the line's spans in increasing order of their start, merging those that touch or
// overlap, once for each pass.
bool CRegionOperation::CScan::FlushLine() {
    // Needs at least one span, which the callers ensure through `m_noSpanYet`. Sorting by start
    // lets one look at the next span decide whether a run goes on.
    std::sort(m_lineSpans.begin(), m_lineSpans.end(),
              [](const LineSpan& a, const LineSpan& b) { return a.from < b.from; });
    for (int pass = 0; pass < m_owner.m_passCount; ++pass) {
        // Set before `BeginLine`, so that the callbacks of the whole line can tell which pass they
        // serve. All passes of a line come before the next line.
        m_owner.m_passIndex = pass;
        if (!m_owner.BeginLine(static_cast<int>(m_currentLine), nullptr)) return false;
        LineSpan run = m_lineSpans[0];
        for (int i = 1; i < m_lineSpans.GetSize(); ++i) {
            const LineSpan next = m_lineSpans[i];
            // Touching is enough: 2 to 5 and 6 to 9 become 2 to 9, while a start at 7 would leave
            // a gap. The 64-bit sum keeps the + 1 from overflowing.
            if (int64_t{next.from} <= int64_t{run.to} + 1) {
                // The next span may lie wholly inside the run, so the larger end wins.
                run.to = std::max(run.to, next.to);
                continue;
            }
            if (!HandOut(m_currentLine, run.from, run.to)) return false;
            run = next;
        }
        // The last run has no successor to push it out and goes here.
        if (!HandOut(m_currentLine, run.from, run.to) || !m_owner.EndLine()) return false;
    }
    m_lineSpans.RemoveAt(0, m_lineSpans.GetSize());  // keeps the room for the next line
    return true;
}

bool CRegionOperation::CScan::AddSpan(int64_t line, int from, int to) {
    // Clips before looking at the line, so a line without a visible span never gets a `BeginLine`.
    if (!ClipSpan(line, from, to)) return true;
    const bool newLine = m_noSpanYet || line != m_currentLine;
    if (Has(kRegionMerge)) {
        // With merging, a line is complete only when a span of another line arrives. The collected
        // spans must go out before the new one is added.
        if (newLine && !m_noSpanYet && !FlushLine()) return false;
        m_noSpanYet = false;
        m_currentLine = line;
        return m_lineSpans.Add({from, to});
    }
    // Without merging, spans go straight out between `BeginLine` and `EndLine`, and once only: the
    // passes belong to `FlushLine` and `RunRectangle`.
    if (newLine) {
        if (!m_noSpanYet && !m_owner.EndLine()) return false;
        m_noSpanYet = false;
        m_currentLine = line;
        if (!m_owner.BeginLine(static_cast<int>(line), nullptr)) return false;
    }
    return HandOut(line, from, to);
}

// `AddSpan` closes a line when the next one begins, so the last line is still open at the end of
// the walk.
bool CRegionOperation::CScan::FinishLines() {
    if (m_noSpanYet) return true;
    return Has(kRegionMerge) ? FlushLine() : m_owner.EndLine();
}

// Serves the unordered walk and outlines without chains; there are no `BeginLine` and `EndLine`
// calls around these spans.
bool CRegionOperation::CScan::HandOutExtraSpans() {
    for (const ExtraSpan& span : m_extraSpans) {
        if (OnGrid(span.line) && !HandOut(span.line, span.from, span.to)) return false;
    }
    return true;
}

// Finishes each pair of edges over the whole band before it takes the next pair, so the lines go
// up and down again and no line is ever opened or closed.
bool CRegionOperation::CScan::WalkUnordered() {
    for (int band = 0; band + 1 < m_events.GetSize(); ++band) {
        const int64_t first = GridUp(std::max(m_events[band], m_clipLineFrom));
        // The band's end line is included, so a line between two bands is scanned in both and its
        // spans can go out twice.
        const int64_t last = std::min(m_events[band + 1], m_clipLineTo);
        int left = m_bands.GetHead(band);
        while (left != CBucketList<BandEdge>::kNone) {
            const int right = m_bands.GetNext(left);
            if (right == CBucketList<BandEdge>::kNone) break;
            // Counts in 64 bits, since a step past the largest 32-bit line would otherwise wrap
            // round.
            for (int64_t line = first; line <= last; line += m_step) {
                const int32_t at = static_cast<int32_t>(line);
                const int from = EdgePosition(m_bands.At(left), at, Side::Left);
                const int to = EdgePosition(m_bands.At(right), at, Side::Right);
                if (!HandOut(line, from, to)) return false;
            }
            left = m_bands.GetNext(right);
        }
        // Later bands start no earlier than this end, so they lie outside the clip as well.
        if (m_events[band + 1] > m_clipLineTo) break;
    }
    return !Has(kRegionFlatParts) || HandOutExtraSpans();
}

bool CRegionOperation::CScan::WalkInLineOrder() {
    const bool extras = Has(kRegionFlatParts);
    int extra = 0;
    const int extraCount = m_extraSpans.GetSize();
    if (extras) {
        // Flat outlines may lie before the first chain begins; their spans have to go first to
        // keep the line order.
        for (; extra < extraCount && m_extraSpans[extra].line < m_events[0]; ++extra) {
            const ExtraSpan& span = m_extraSpans[extra];
            if (OnGrid(span.line) && !AddSpan(span.line, span.from, span.to)) return false;
        }
    }
    int64_t line = GridUp(std::max(m_events[0], m_clipLineFrom));
    for (int band = 0; band + 1 < m_events.GetSize(); ++band) {
        const int32_t bandEnd = m_events[band + 1];
        const int64_t last = std::min(bandEnd, m_clipLineTo);
        // A value no line can have, so a band without a scanned line does not look as if its end
        // had been reached.
        int64_t lastScanned = INT64_MIN;
        for (; line <= last; line += m_step) {
            const int32_t at = static_cast<int32_t>(line);
            for (int left = m_bands.GetHead(band); left != CBucketList<BandEdge>::kNone;) {
                const int right = m_bands.GetNext(left);
                if (right == CBucketList<BandEdge>::kNone) break;
                const int from = EdgePosition(m_bands.At(left), at, Side::Left);
                const int to = EdgePosition(m_bands.At(right), at, Side::Right);
                if (!AddSpan(line, from, to)) return false;
                left = m_bands.GetNext(right);
            }
            if (extras) {
                // Moves past extra spans on lines that the step or the clip leaves out, and adds
                // those on this line. The index is not reset, so scanning a band-end line twice
                // does not add them twice.
                for (; extra < extraCount && m_extraSpans[extra].line <= line; ++extra) {
                    const ExtraSpan& span = m_extraSpans[extra];
                    if (span.line == line && !AddSpan(line, span.from, span.to)) return false;
                }
            }
            lastScanned = line;
        }
        // The band-end line is scanned again as the first line of the next band.
        if (lastScanned == bandEnd) line = bandEnd;
        if (bandEnd > m_clipLineTo) break;
    }
    if (extras) {
        // Flat outlines behind the last band, or on lines the step left out, remain; the latter
        // fail the grid test.
        for (; extra < extraCount && m_extraSpans[extra].line <= m_clipLineTo; ++extra) {
            const ExtraSpan& span = m_extraSpans[extra];
            if (OnGrid(span.line) && !AddSpan(span.line, span.from, span.to)) return false;
        }
    }
    return FinishLines();
}

bool CRegionOperation::CScan::Run(const CObListEx<CRegionPolygon>& outlines) {
    if (!ReserveStructures(outlines)) return false;
    for (const auto& outline : outlines) {
        if (!CollectOutline(*outline)) return false;
    }
    // No outline reached the clip, so there is nothing to hand out and no callback is made.
    if (m_records.IsEmpty()) return true;
    if (Has(kRegionFlatParts) && !AddFlatSegments()) return false;
    if (!SplitRecords()) return false;
    // Extra spans in increasing line order, each record once; equal lines keep their order.
    std::stable_sort(m_extraSpans.begin(), m_extraSpans.end(),
                     [](const ExtraSpan& a, const ExtraSpan& b) { return a.line < b.line; });
    int kept = 0;
    for (int i = 0; i < m_extraSpans.GetSize(); ++i) {
        bool duplicate = false;
        // Equal lines stand together after the sort, so looking back over the kept spans can stop
        // at the first other line.
        for (int j = kept - 1; j >= 0 && m_extraSpans[j].line == m_extraSpans[i].line; --j)
            duplicate = duplicate || m_extraSpans[j] == m_extraSpans[i];
        if (!duplicate) m_extraSpans[kept++] = m_extraSpans[i];
    }
    // Cuts both arrays to what is in use; the vertex array had been sized for the worst case.
    if (!m_extraSpans.SetSize(kept) || !m_vertices.SetSize(m_vertexCount)) return false;
    m_vertices.FreeExtra();
    // With flat outlines only there are no events, and the walks, which read `m_events[0]`, must
    // not run.
    if (m_chains.IsEmpty()) return !Has(kRegionFlatParts) || HandOutExtraSpans();
    if (!BuildEvents()) return false;
    // Must come after `BuildEvents`, which finds the first line, and before the walk, which places
    // its lines on the grid.
    if (Has(kRegionStepFromFirst)) m_stepOrigin = m_events[0];
    if (!BuildBandEdges()) return false;
    if (Has(kRegionLineOrder) && Has(kRegionMerge) && !ReserveLineSpans()) return false;
    return Has(kRegionLineOrder) ? WalkInLineOrder() : WalkUnordered();
}

// ---------------------------------------------------------------------------------------------
// The operation

CRegionOperation::CRegionOperation() = default;
CRegionOperation::~CRegionOperation() = default;

// The default callbacks accept everything, so a derived operation overrides only those it needs,
// as `CRasterSpanFill` does with `Span`.
bool CRegionOperation::Begin(int, int, int, int, void*) {
    return true;
}
bool CRegionOperation::BeginLine(int, void*) {
    return true;
}
bool CRegionOperation::LineRange(int, int, int, void*) {
    return true;
}
bool CRegionOperation::EndLine() {
    return true;
}
bool CRegionOperation::Span(int, int, int, int) {
    return true;
}
bool CRegionOperation::End(void*) {
    return true;
}

// Scans each line without offsets, in the widest clip the constants allow.
bool CRegionOperation::Run(const CRegionPolygon& outlines, UINT options) {
    return Run(outlines, options, 1, 0, 0, kRegionClipLow, kRegionClipLow, kRegionClipHigh,
               kRegionClipHigh);
}

bool CRegionOperation::Run(const CRegionPolygon& outlines, UINT options, int step, int lowOffset,
                           int highOffset, int clipX1, int clipY1, int clipX2, int clipY2) {
    // All of these must be set before a branch is taken: the hull and the rectangle read them
    // directly, and the scan copies options, clip and step when it is made.
    m_options = options;
    m_step = step;
    m_lowOffset = lowOffset;
    m_highOffset = highOffset;
    m_clip = {clipX1, clipY1, clipX2, clipY2};
    // The hull takes the points as one outline, without splitting them at separators.
    if (options & kRegionRowHull) return RunRowHull(outlines);

    // Each run of points between separators becomes one outline, copied at once.
    CObListEx<CRegionPolygon> pieces;
    const std::span<const CPoint> points(outlines);
    for (size_t first = 0; first < points.size();) {
        // Leading, trailing and repeated separators are skipped here, so no piece is ever empty.
        if (points[first].x == kOutlineSeparator) {
            ++first;
            continue;
        }
        size_t end = first;
        while (end < points.size() && points[end].x != kOutlineSeparator) ++end;
        CRegionPolygon* piece = pieces.AddTail(NewObject<CRegionPolygon>());
        if (!piece || !piece->Copy(points.subspan(first, end - first))) return false;
        first = end;
    }
    // Every piece is checked before the first span goes out, so a refused outline leaves nothing
    // half drawn.
    if (m_checkOutlines) {
        for (const auto& outline : pieces) {
            if (!outline->CheckClosedFigure()) return false;
        }
    }
    // A short cut for one upright rectangle, for which the general scan would also give one span
    // per row. Two pieces could overlap or leave a hole and so never take it.
    if (RECT rectangle; pieces.GetCount() == 1 && IsMergedRowScan(options, step) &&
                        IsAxisRectangle(**pieces.begin(), rectangle)) {
        return RunRectangle(rectangle);
    }
    const auto scan = NewObject<CScan>(*this);
    return scan && scan->Run(pieces);
}

bool CRegionOperation::RunRectangle(const RECT& rectangle) {
    // Nothing to the left or right of the clip is an error. A rectangle above or below needs no
    // test, as `first` then exceeds `last`.
    if (rectangle.right < m_clip.left || rectangle.left > m_clip.right) return true;
    const int64_t first = std::max(rectangle.top, m_clip.top);
    const int64_t last = std::min(rectangle.bottom, m_clip.bottom);
    const int low = std::max(rectangle.left, m_clip.left) + m_lowOffset;
    const int high = std::min(rectangle.right, m_clip.right) + m_highOffset;
    // Top and bottom rows are both filled, so 2 to 4 gives three rows. The 64-bit counter can step
    // past the largest int.
    for (int64_t y = first; y <= last; ++y) {
        const int row = static_cast<int>(y);
        // Each pass opens, fills and closes the row anew, just as `FlushLine` does.
        for (int pass = 0; pass < m_passCount; ++pass) {
            m_passIndex = pass;
            if (!BeginLine(row, nullptr) || !Span(low, row, high, row) || !EndLine()) return false;
        }
    }
    return true;
}

// Each row from the leftmost to the rightmost crossing of the outline: exact for convex ones.
bool CRegionOperation::RunRowHull(const CRegionPolygon& outline) {
    if (outline.IsEmpty()) return true;
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (const CPoint p : outline) {
        top = std::min(top, p.y);
        bottom = std::max(bottom, p.y);
    }
    const int64_t first = std::max(top, m_clip.top);
    const int64_t last = std::min(bottom, m_clip.bottom);
    for (int64_t y = first; y <= last; ++y) {
        int low = INT_MAX;
        int high = INT_MIN;
        // Only neighbouring points make a side, so the closing side counts only if the outline
        // repeats its first point at the end.
        for (int k = 0; k + 1 < outline.GetSize(); ++k) {
            const CPoint a = outline[k];
            const CPoint b = outline[k + 1];
            // A flat side has no single crossing; both its ends count, and only on its own row.
            if (a.y == b.y) {
                if (a.y != y) continue;
                low = std::min({low, a.x, b.x});
                high = std::max({high, a.x, b.x});
                continue;
            }
            if (y < std::min(a.y, b.y) || y > std::max(a.y, b.y)) continue;
            CStraightLine line;
            if (!line.SetFromTwoPoints(a.x, a.y, b.x, b.y)) return false;
            // Solves a·x + b·y + c = 0 for x. The divisor is not zero, because sides with equal y
            // have been handled above. The side from (0,0) to (10,4) gives x = 5 on row 2.
            const int x = RoundToInt(-(line.b * static_cast<double>(y) + line.c) / line.a);
            low = std::min(low, x);
            high = std::max(high, x);
        }
        // `low` stays above `high` when no side meets the row; such a row, like one beside the
        // clip, gets no callbacks.
        if (low > high || high < m_clip.left || low > m_clip.right) continue;
        low = std::max(low, static_cast<int>(m_clip.left));
        high = std::min(high, static_cast<int>(m_clip.right));
        const int row = static_cast<int>(y);
        if (!BeginLine(row, nullptr) || !Span(low, row, high, row) || !EndLine()) return false;
    }
    return true;
}

}  // namespace qmtrace
