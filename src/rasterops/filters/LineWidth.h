// Stroke widths of traced lines: a meter that walks across a stroke along the normal of its
// direction at one point, along a segment and along a polyline, with its settings and per-side
// results; a histogram of integer widths with a trimmed mean; and the trimmer that finds where a
// polyline's end becomes thicker than its body.
#pragma once

#include <cstdint>

#include "foundation/ArrayEx.h"
#include "foundation/MemoryBlock.h"
#include "foundation/geometry/StraightLine.h"
#include "platform/Types.h"

namespace qmtrace {

// The result of one side of a measurement.
struct RASTER_LINE_WIDTH_SIDE {
    double ws_Distance = -1.0;  // from the start pixel to the farthest line point walked
    int32_t ws_LastX = 0;       // the last line pixel
    int32_t ws_LastY = 0;
    int32_t ws_EdgeX = 0;  // the first pixel off the line
    int32_t ws_EdgeY = 0;
};

struct RASTER_LINE_WIDTH_PARA;

// Called after each successful measurement at a point; false fails it without a message.
using LineWidthCallback = BOOL (*)(const RASTER_LINE_WIDTH_SIDE* side0,
                                   const RASTER_LINE_WIDTH_SIDE* side1, void* data,
                                   RASTER_LINE_WIDTH_PARA* para);

// The settings of a measurement and its results.
struct RASTER_LINE_WIDTH_PARA {
    int32_t lw_MaxWidth = 200;      // widest stroke measured; also the steps walked to each side
    int32_t lw_SearchLine = 0;      // off the line: search it along the normal
    int32_t lw_SearchLength = 100;  // steps of that search
    int32_t lw_SampleStep = 3;      // pixels between the samples along a segment
    int32_t lw_UseFirstPoint = 0;   // a segment's first point is sampled too
    int32_t lw_UseLastPoint = 0;    // a segment's last point is sampled too
    int32_t lw_Reserved = 0;
    double lw_AsymmetryLimit = -1.0;  // above -0.5: reject samples whose sides differ this much
    LineWidthCallback lw_Callback = nullptr;
    void* lw_CallbackData = nullptr;
    int32_t lw_AcceptedCount = 0;  // samples put into the histogram
    int32_t lw_RejectedCount = 0;  // samples rejected or failed
    RASTER_LINE_WIDTH_SIDE lw_Side0;
    RASTER_LINE_WIDTH_SIDE lw_Side1;
};

void GetLineWidthDefaultPara(RASTER_LINE_WIDTH_PARA* para);

// Integer widths and their trimmed mean: the mean of the samples ranked between the two trim
// fractions, a third and two thirds of the way up unless the owner sets others.
class CLineWidthHistogram {
public:
    static constexpr double kLowTrim = 0.3333333;
    static constexpr double kHighTrim = 0.6666667;

    CLineWidthHistogram() = default;
    CLineWidthHistogram(const CLineWidthHistogram&) = delete;
    CLineWidthHistogram& operator=(const CLineWidthHistogram&) = delete;
    virtual ~CLineWidthHistogram() = default;

    // Bins 0 .. largest (at most 65535), cleared.
    bool SetMaxWidth(int largest);
    void Clear();
    // A negative width is ignored, a width above the largest bin counts in the largest.
    void Add(int width);
    // -1.0 without samples; otherwise at least 1.0.
    double GetTrimmedMeanWidth() const;

    int GetSampleCount() const { return m_sampleCount; }
    int GetMaxWidth() const { return m_largest; }

    // The rank fractions between which the mean is taken.
    double lowTrim = kLowTrim;
    double highTrim = kHighTrim;

private:
    int m_largest = -1;
    CNewMemoryBlock<int32_t> m_bins;
    int m_sampleCount = 0;
};

// The pixels of the cross-section that the last measurement found.
struct LineWidthCrossSection {
    POINT measure = {0, 0};  // the point asked for
    POINT start = {0, 0};    // where the walks began: the measure point or the line found near it
    POINT last[2] = {};      // the last line pixel of each side
    POINT stop[2] = {};      // the first pixel off the line of each side
    POINT centre = {0, 0};   // the rounded midpoint of the two last line pixels
    CDPoint centreExact;
    bool onLine = true;  // the measure point itself was a line pixel
    int sideSign = 0;    // off the line: the side of the segment the centre lies on, +1 or -1
};

// A straight line used as the normal of each measurement. Subclasses say what a pixel is.
class CLineWidthMeter : public CStraightLine {
public:
    // The width at p of the stroke that runs along p1-p2. A null record means the defaults.
    bool GetWidthAt(double* width, POINT p, POINT p1, POINT p2, int lineValue,
                    RASTER_LINE_WIDTH_PARA* para);
    // The same, rounded half away from zero; written also when the measurement fails.
    bool GetWidthAtPoint(int* width, POINT p, POINT p1, POINT p2, int lineValue,
                         RASTER_LINE_WIDTH_PARA* para);
    // Walks from the start pixel along the normal to p1-p2 on one side (0 or 1).
    bool FindEdgeAlongNormal(double* distance, int side, POINT start, POINT p1, POINT p2,
                             int maxWidth);
    // Samples along a segment and a polyline into the histogram; the counters of the record say
    // how many samples were taken and how many rejected.
    bool MeasureSegmentWidth(CLineWidthHistogram& histogram, POINT p1, POINT p2, int lineValue,
                             RASTER_LINE_WIDTH_PARA* para);
    bool MeasurePolylineWidth(CLineWidthHistogram& histogram, int count, const POINT* points,
                              int lineValue, RASTER_LINE_WIDTH_PARA* para);

    const LineWidthCrossSection& GetCrossSection() const { return m_section; }

    bool OnWalkPoint(double x, double y) override;
    // The value of a pixel, and whether it belongs to the line being measured.
    int GetDotValue(int x, int y) override = 0;
    virtual bool IsLineDot(int x, int y) = 0;

private:
    bool MeasureAt(double* width, POINT p, POINT p1, POINT p2, int lineValue,
                   RASTER_LINE_WIDTH_PARA& para);
    bool SetNormal(POINT through, POINT p1, POINT p2);
    bool FindStartPixel(POINT* start, POINT p, POINT p1, POINT p2, int lineValue,
                        const RASTER_LINE_WIDTH_PARA& para);
    bool MeasureSegment(CLineWidthHistogram& histogram, POINT p1, POINT p2, int lineValue,
                        RASTER_LINE_WIDTH_PARA& para);

    LineWidthCrossSection m_section;

    // The state of one walk.
    double m_farthest = 0;
    POINT m_walkStart = {0, 0};
    POINT m_walkLast = {0, 0};
    POINT m_walkStop = {0, 0};
};

// Finds where a polyline's end becomes thicker than its body and removes those points. The
// subclass measures.
class CLineEndWidthTrimmer {
public:
    CLineEndWidthTrimmer() = default;
    CLineEndWidthTrimmer(const CLineEndWidthTrimmer&) = delete;
    CLineEndWidthTrimmer& operator=(const CLineEndWidthTrimmer&) = delete;
    virtual ~CLineEndWidthTrimmer() = default;

    virtual int GetMaxWidth() = 0;
    virtual bool MeasureWidthAt(int* width, const CPointArray& points, int index) = 0;

    // Walks from the last point inwards. With `apply` the first place found is cut off;
    // without, the walk goes to the first point and only the results tell the last place found.
    // A negative maxRemove cuts any number of points.
    bool TrimThickEnd(CPointArray& polyline, int maxRemove, bool apply);

    int GetRemovedCount() const { return m_removedCount; }
    int GetTrimCount() const { return m_trimCount; }
    POINT GetNewEnd() const { return m_newEnd; }

    int endWindow = 5;   // widths tested on the end side of a candidate point
    int bodyWindow = 5;  // widths averaged on the body side
    int tolerance = 1;   // how much an end-side width may exceed the candidate's
    double ratio = 1.1;  // a candidate thicker than ratio x body and body + margin is no body
    double margin = 2.1;

private:
    bool IsBodyStart(const CArrayEx<int>& widths, int candidate, CLineWidthHistogram& histogram);

    int m_removedCount = 0;
    int m_trimCount = -1;
    POINT m_newEnd = {-999, -999};
};

}  // namespace qmtrace
