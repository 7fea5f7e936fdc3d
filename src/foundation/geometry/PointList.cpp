/*
 * Measures and checks integer polylines, extends them dot by dot and copies them for owning lists.
 * CheckClosedFigure takes the area as its test for triangles and compares the edges of larger
 * figures pairwise as CStraightLine segments, for which the integer points are widened to double.
 * Checks that fail record a message through ReportError and hand its false straight back. Results
 * travel through reference parameters, so the return value must be looked at before they are used.
 */
#include "foundation/geometry/PointList.h"

#include <algorithm>
#include <cmath>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/geometry/DotWalker.h"

namespace qmtrace {
namespace {

// Closer than this, two edges of a closed figure touch.
constexpr double kTouchingEdges = 0.001;
// A triangle with less area has none.
constexpr double kLeastTriangleArea = 0.5;

// The widening is exact, since a double holds each 32-bit integer without rounding.
CDPoint ToDPoint(CPoint p) {
    return CDPoint(p.x, p.y);
}

}  // namespace

// A constructor cannot return the failure, so a caller that has to know compares GetSize() with
// the size of the span.
CPointList::CPointList(std::span<const CPoint> points) {
    for (const CPoint& point : points) {
        if (!Add(point)) break;
    }
}

// The sums are 64 bits wide so that many large coordinates do not overflow. With x values 1, 2 and
// 4 the result is 7 / 3 = 2.
void CPointList::GetCentroid(CPoint& centroid) const {
    int64_t sumX = 0;
    int64_t sumY = 0;
    for (const CPoint& point : *this) {
        sumX += point.x;
        sumY += point.y;
    }
    // Keeps the division defined for an empty list, which then yields (0, 0).
    const int64_t count = std::max(GetSize(), 1);
    centroid = {static_cast<int32_t>(sumX / count), static_cast<int32_t>(sumY / count)};
}

bool CPointList::GetBoundingRect(RECT& rect, int first, int last) const {
    if (IsEmpty()) return ReportError("領域を計算するのに、ポリラインの頂点が、ありません。");
    if (first < 0) first = 0;
    if (last < 0) last = GetUpperBound();
    if (first > last) {
        return ReportError("領域を計算するのに、インデックスの値の指定に、誤りがあります。");
    }
    // As first ≤ last holds by now, this one test bounds both indexes.
    if (last > GetUpperBound()) {
        return ReportError("領域を計算するのに、指定されたインデックスの値が、範囲外です。");
    }
    RECT bounds{GetAt(first).x, GetAt(first).y, GetAt(first).x, GetAt(first).y};
    for (int i = first + 1; i <= last; ++i) {
        const CPoint& point = GetAt(i);
        bounds.left = std::min(bounds.left, point.x);
        bounds.top = std::min(bounds.top, point.y);
        bounds.right = std::max(bounds.right, point.x);
        bounds.bottom = std::max(bounds.bottom, point.y);
    }
    rect = bounds;
    return true;
}

// Sums the cross products of neighbouring points. A 4 by 3 rectangle gives 0 + 12 + 12 + 0 = 24,
// halved to 12; the absolute value makes the direction of travel irrelevant. On failure `area` is
// 0.
bool CPointList::GetClosedFigureArea(double& area) const {
    area = 0;
    if (IsEmpty()) return ReportError("頂点が、ありません。");
    if (!(First() == Last())) return ReportError("閉図形が、閉じていません。");
    // Relative to the first point the products stay small.
    const double originX = First().x;
    const double originY = First().y;
    double sum = 0;
    for (int i = 0; i + 1 < GetSize(); ++i) {
        const double x1 = GetAt(i).x - originX;
        const double y1 = GetAt(i).y - originY;
        const double x2 = GetAt(i + 1).x - originX;
        const double y2 = GetAt(i + 1).y - originY;
        sum += x1 * y2 - y1 * x2;
    }
    area = std::fabs(sum) / 2;
    return true;
}

bool CPointList::CheckClosedFigure() const {
    const int n = GetSize();
    if (n < 4) return ReportError("指定された閉図形の頂点数が、少なすぎます。");
    if (!(First() == Last())) {
        return ReportError("指定された閉図形の始点と終点の座標が、一致していません。");
    }
    // Four points make a triangle, whose edges all adjoin, so the pair loop would compare nothing.
    // Integer corners give an area of 0 or at least 0.5, so only collinear corners are refused.
    if (n == 4) {
        double area = 0;
        if (!GetClosedFigureArea(area)) return false;
        if (area < kLeastTriangleArea) {
            return ReportError("指定された閉図形に、面積（領域）がありません。");
        }
        return true;
    }

    const auto isPoint = [&](int edge) { return GetAt(edge) == GetAt(edge + 1); };
    for (int i = 0; i <= n - 4; ++i) {
        // Edge i runs from point i to point i + 1. Neighbouring edges share a point and would
        // measure 0, hence the start at i + 2. With n = 5 the pairs left are (0, 2) and (1, 3).
        for (int j = i + 2; j <= n - 2; ++j) {
            if (i == 0 && j == n - 2) continue;  // they meet at the closing point
            // Tested before the lines are built, because SetFromTwoPoints would refuse an edge
            // without length with a less fitting message.
            if (isPoint(i) || isPoint(j)) {
                return ReportError("指定された閉図形上に、重複している点があります。");
            }
            CStraightLine edgeI;
            CStraightLine edgeJ;
            double distance = 0;
            if (!edgeI.SetFromTwoPoints(ToDPoint(GetAt(i)), ToDPoint(GetAt(i + 1))) ||
                !edgeJ.SetFromTwoPoints(ToDPoint(GetAt(j)), ToDPoint(GetAt(j + 1))) ||
                !edgeI.GetSegmentToSegmentDistance(distance, edgeJ, true)) {
                return false;
            }
            if (distance < kTouchingEdges) {
                return ReportError(
                    "指定された閉図形が、ねじれているか、または、重複している辺が、あります。");
            }
        }
    }
    return true;
}

bool CPointList::AddConnectedPoint(CPoint p) {
    if (IsEmpty()) return Add(p);
    // A copy rather than a reference into the array, so growth of the list during the walk cannot
    // disturb it.
    const CPoint last = Last();
    if (last == p) return true;
    CLineConvToPointList walker(*this, last);
    walker.SetPoints(last.x, last.y, p.x, p.y);
    return walker.ConvToDot(1);
}

std::unique_ptr<CPointList> NewPointList() {
    return NewObject<CPointList>();
}

// Sizes the copy first and then overwrites its elements, so the storage is requested up front. The
// flags do not come with the points and are carried over separately.
std::unique_ptr<CPointList> CPointListList::CloneElement(const CPointList& source) const {
    std::unique_ptr<CPointList> copy = NewPointList();
    if (!copy || !copy->SetSize(source.GetSize())) return nullptr;
    std::copy(source.begin(), source.end(), copy->begin());
    copy->SetFlags(source.GetFlags());
    if (bCompactCopies && copy->GetCapacity() > copy->GetSize()) copy->FreeExtra();
    return copy;
}

void SetPolarPoint(CDPoint& point, const CDPoint& origin, double r, double degrees) {
    const double theta = degrees * kRadiansPerDegree;
    point.x = origin.x + r * std::cos(theta);
    point.y = origin.y + r * std::sin(theta);
}

void RoundToPoint(CPoint& point, double x, double y) {
    point = {RoundToInt(x), RoundToInt(y)};
}

}  // namespace qmtrace
