// Integer polylines and closed figures, with their measures and checks, and the small point
// functions of the tracer and the raster classes.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "foundation/ArrayEx.h"
#include "foundation/ObListEx.h"
#include "foundation/geometry/StraightLine.h"
#include "platform/Types.h"

namespace qmtrace {

// Read access to a sequence of points, for code that takes points from more than one kind of
// list. Without an override a source has no points.
class CPointSource {
public:
    virtual ~CPointSource() = default;
    virtual int GetPointCount() const { return 0; }
    virtual CPoint GetPoint(int /*index*/) const { return {0, 0}; }
};

class CPointList : public CPointArray, public CPointSource {
public:
    CPointList() = default;
    // Appends the points one by one; stops at the first failed append, with the error recorded.
    explicit CPointList(std::span<const CPoint> points);

    using CPointArray::Append;
    bool Append(const CPointList& other) { return CPointArray::Append(std::span(other)); }

    int GetPointCount() const override { return GetSize(); }
    CPoint GetPoint(int index) const override { return GetAt(index); }

    // The mean point, each coordinate truncated toward zero. The list must not be empty.
    void GetCentroid(CPoint& centroid) const;

    // The bounding rectangle (inclusive) of the points first … last; a negative first means 0,
    // a negative last the last point. A failure leaves `rect` as it was.
    bool GetBoundingRect(RECT& rect, int first = -1, int last = -1) const;

    // The area enclosed by a list whose last point repeats its first.
    bool GetClosedFigureArea(double& area) const;

    // Whether the list is a valid closed figure: at least 4 points, closed, with an area, and
    // without repeated points or edges that touch or cross.
    bool CheckClosedFigure() const;

    // Extends the polyline to p by the 8-connected dots between its last point and p.
    bool AddConnectedPoint(CPoint p);
};

std::unique_ptr<CPointList> NewPointList();

// An owning list of point lists.
class CPointListList : public CObListEx<CPointList> {
public:
    bool bCompactCopies = false;  // each copy gets storage of exactly its size

protected:
    std::unique_ptr<CPointList> CloneElement(const CPointList& source) const override;
};

// origin + r·(cos θ, sin θ), θ in degrees.
void SetPolarPoint(CDPoint& point, const CDPoint& origin, double r, double degrees);

// Each coordinate rounded half away from zero.
void RoundToPoint(CPoint& point, double x, double y);
inline void RoundToPoint(CPoint& point, const CDPoint& source) {
    RoundToPoint(point, source.x, source.y);
}

inline void ZeroInt32(int32_t* word) {
    *word = 0;
}

}  // namespace qmtrace
