// Scan conversion of closed integer polygons into pixel spans. `CRegionOperation` decides which
// pixels belong to a region and in which order they are handed out; its subclasses decide what a
// span means (a fill, a copy, a transform, a collection of dots). Beside it: `CRegionPolygon`, an
// outline with a cached bounding box, and `CPolygonArea`, the running signed-area sum that orders
// touching edges.
#pragma once

#include <climits>
#include <cstdint>
#include <memory>
#include <span>

#include "foundation/geometry/PointList.h"
#include "platform/Types.h"

namespace qmtrace {

// A point whose x is this ends one outline of a list; the next point begins another.
inline constexpr int32_t kOutlineSeparator = 0x7FFFFFFF;

class CRegionPolygon : public CPointList {
public:
    CRegionPolygon() = default;
    explicit CRegionPolygon(std::span<const POINT> points) : CPointList(points) {}

    bool IsClosed() const;
    // Caches the box of the points, the closing point left out; an empty list gives INT_MAX,
    // INT_MAX, INT_MIN, INT_MIN. Returns the index of the least point by x, then y; -1 when empty.
    int ComputeBoundingBox();
    bool AddPoint(int x, int y) { return Add({x, y}); }

    RECT GetBoundingBox() const { return m_box; }  // inclusive

private:
    RECT m_box = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
};

// Twice the signed area of an outline, summed point by point. In relative mode the points are
// taken relative to the first, which keeps the products small.
class CPolygonArea {
public:
    explicit CPolygonArea(bool relative) : m_relative(relative) {}

    void Reset();
    void AddPoint(double x, double y);
    double GetSum() const { return m_sum; }

private:
    bool m_relative;
    double m_offsetX = 0.0;
    double m_offsetY = 0.0;
    double m_sum = 0.0;
    bool m_started = false;
    double m_previousX = 0.0;
    double m_previousY = 0.0;
    double m_firstX = 0.0;
    double m_firstY = 0.0;
};

// Options of a scan.
enum RegionScanOptions : UINT {
    kRegionFlatParts = 0x01,      // flat segments and outlines on one line count as spans
    kRegionFullCoverage = 0x02,   // an edge covers every pixel it touches on a line
    kRegionLineOrder = 0x04,      // line by line, framed by BeginLine and EndLine
    kRegionColumns = 0x08,        // lines are columns, spans run along y
    kRegionStepFromFirst = 0x10,  // the step grid counts from the first event line
    kRegionMerge = 0x20,          // the spans of a line are sorted and merged
    kRegionRowHull = 0x40,        // each row from its leftmost to its rightmost crossing

    kRegionRows = kRegionFlatParts | kRegionFullCoverage,               // 3
    kRegionColumnsCovered = kRegionRows | kRegionColumns,               // 11
    kRegionRowsMerged = kRegionRows | kRegionLineOrder | kRegionMerge,  // 39
    kRegionRowHullMerged = kRegionRowsMerged | kRegionRowHull,          // 103
};

// The unbounded clip rectangle.
inline constexpr int32_t kRegionClipLow = static_cast<int32_t>(0x80000001);
inline constexpr int32_t kRegionClipHigh = 0x7FFFFFFE;

class CRegionOperation : public CObject {
public:
    CRegionOperation();
    CRegionOperation(const CRegionOperation&) = delete;
    CRegionOperation& operator=(const CRegionOperation&) = delete;
    ~CRegionOperation() override;

    // Each returns false to stop the run. The scan calls only BeginLine, Span and EndLine; the
    // other three belong to the interface for subclasses that are driven otherwise.
    virtual bool Begin(int x1, int y1, int x2, int y2, void* reserved);
    virtual bool BeginLine(int line, void* reserved);
    virtual bool LineRange(int line, int from, int to, void* reserved);
    virtual bool EndLine();
    // One run of pixels, ends included: (x1, line, x2, line) in rows, (line, y1, line, y2) in
    // columns.
    virtual bool Span(int x1, int y1, int x2, int y2);
    virtual bool End(void* reserved);

    // Scans the outlines of `outlines`, split at separators. The clip rectangle is inclusive.
    bool Run(const CRegionPolygon& outlines, UINT options, int step, int lowOffset, int highOffset,
             int clipX1, int clipY1, int clipX2, int clipY2);
    // The same over an unbounded clip rectangle.
    bool Run(const CRegionPolygon& outlines, UINT options);

    // Callers that feed computed outlines turn the closed-figure check off.
    void SetCheckOutlines(bool check) { m_checkOutlines = check; }
    // With kRegionMerge each line is handed out this many times, the pass index telling which.
    void SetPassCount(int count) { m_passCount = count; }
    int GetPassCount() const { return m_passCount; }
    int GetPassIndex() const { return m_passIndex; }

private:
    class CScan;
    friend class CScan;

    bool RunRowHull(const CRegionPolygon& outline);
    // An axis-parallel rectangle scanned in merged rows: each of its rows is one span.
    bool RunRectangle(const RECT& rectangle);

    bool m_checkOutlines = true;
    UINT m_options = kRegionRows;
    int m_step = 1;
    int m_lowOffset = 0;
    int m_highOffset = 0;
    RECT m_clip = {kRegionClipLow, kRegionClipLow, kRegionClipHigh, kRegionClipHigh};
    int m_passCount = 1;
    int m_passIndex = 0;
};

}  // namespace qmtrace
