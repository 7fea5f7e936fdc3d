// Walks over the pixels of a straight segment or of concentric circles, handing each dot to a
// virtual operation of the user's subclass.
#pragma once

#include <climits>

#include "platform/Types.h"

namespace qmtrace {

class CPointList;

// The dots of the segment between two integer points (Bresenham), 8- or 4-connected, optionally
// as a band of dots across the walk, clipped to a rectangle.
class CLineConvToDot {
public:
    CLineConvToDot() = default;
    CLineConvToDot(const CLineConvToDot&) = default;
    CLineConvToDot& operator=(const CLineConvToDot&) = default;
    virtual ~CLineConvToDot() = default;

    // With false and a band width of 1 a corner dot joins each step of the minor coordinate.
    void SetEightConnect(bool eightConnect) { m_eightConnect = eightConnect; }
    // Corners in either order, borders included.
    void SetClipRect(int x1, int y1, int x2, int y2);
    void SetPoints(int x1, int y1, int x2, int y2);

    // Walks with a band `width` dots wide. The walk consumes the end points: a second walk
    // without SetPoints starts where the first ended. False when OnDot failed or no points were
    // set; a set bStop ends the walk with true.
    bool ConvToDot(int width);

protected:
    // False fails the walk.
    virtual bool OnDot(int x, int y) = 0;

    bool bStop = false;  // set by OnDot to end the walk successfully

private:
    enum class Visit { GoOn, Stopped, Failed };

    Visit VisitBand(int x, int y, bool alongX);
    bool VisitDot(int x, int y);

    int m_x1 = 0;
    int m_y1 = 0;
    int m_x2 = 0;
    int m_y2 = 0;
    bool m_xMajor = false;
    int m_bandPlus = 0;   // dots on the increasing side of the walk
    int m_bandMinus = 0;  // dots on the other side
    bool m_pointsSet = false;
    int m_xmin = INT_MIN;
    int m_xmax = INT_MAX;
    int m_ymin = INT_MIN;
    int m_ymax = INT_MAX;
    bool m_eightConnect = true;
    int m_width = 1;
};

// The dots of the circles of radius r1 … r2 around a centre, each dot once per run of equal dots.
class CCircleConvToDot {
public:
    virtual ~CCircleConvToDot() = default;

    // True also when r1 > r2, which visits nothing.
    bool ConvToDot(int cx, int cy, int r1, int r2);

protected:
    // False fails the walk.
    virtual bool OnDot(int /*x*/, int /*y*/) { return true; }

    int m_cx = 0;
    int m_cy = 0;
};

// Appends the dots of a segment to a point list, except one dot to skip.
class CLineConvToPointList : public CLineConvToDot {
public:
    CLineConvToPointList(CPointList& target, CPoint skip) : m_target(target), m_skip(skip) {}

protected:
    bool OnDot(int x, int y) override;

private:
    CPointList& m_target;
    CPoint m_skip;
};

}  // namespace qmtrace
