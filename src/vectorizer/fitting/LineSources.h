// Where the line approximation reads its chains: the line stream that the raster front end wrote
// into work file 1 (with its node table), or a single point list of a caller.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "qmtrace/RasterEngine.h"
#include "vectorizer/fitting/LineApproximation.h"

namespace qmtrace {

class CLineSource {
public:
    virtual ~CLineSource() = default;

    // Lines the source holds, for progress; at least 1.
    virtual int LineTotal() const = 0;

    // The next line: 0 with the line in `line` and `chain` (`ended` false), 0 with `ended` true
    // when none is left, else an error code.
    virtual int ReadLine(LineRecord& line, ChainView& chain, bool& ended) = 0;
};

// The chain buffers that a run's line tracing pass provides: b points each, counted from 1.
struct ChainBuffers {
    int32_t* x = nullptr;
    int32_t* y = nullptr;
    int16_t* corner = nullptr;
    int capacity = 0;  // b
};

// The line stream of work file 1. Open() reads the node table into the run's node arrays and
// the extent words of the stream's header.
class CWorkFileLineSource : public CLineSource {
public:
    CWorkFileLineSource(FILE* file, const ChainBuffers& buffers)
        : m_file(file), m_buffers(buffers) {}

    // Seeks to the line stream, reads the node table and the header. An error code.
    int Open(int64_t lineStreamPosition, int64_t nodeTablePosition);

    int LineTotal() const override { return m_lineTotal; }
    int ReadLine(LineRecord& line, ChainView& chain, bool& ended) override;

    int ExtentX() const { return m_extent[2]; }
    int ExtentY() const { return m_extent[3]; }

private:
    int ReadNodeTable();

    FILE* m_file;
    ChainBuffers m_buffers;
    int m_lineTotal = 1;
    int32_t m_extent[4] = {0, 0, 0, 0};
    std::vector<BYTE> m_bytes;  // the records of the node table
};

// The traced-line set of a band run, held by the raster engine. Open() makes the run's node
// table of its junction areas.
class CBandLineSource : public CLineSource {
public:
    CBandLineSource(const RASTER_AUTO_TRACE_RESULT& set, const ChainBuffers& buffers)
        : m_set(set), m_buffers(buffers) {}

    int Open();
    int LineTotal() const override { return std::max(m_set.tr_LineCount, 1); }
    int ReadLine(LineRecord& line, ChainView& chain, bool& ended) override;

private:
    bool IsClosedFigure() const;

    const RASTER_AUTO_TRACE_RESULT& m_set;
    ChainBuffers m_buffers;
    int m_next = 0;
};

// Whether every number of a host's set that a band run reads holds: no negative count, points
// wherever there is a count and none beyond the host coordinates, end kinds of
// RE_TRACE_END_..., and junction ends and areas that name one of the set's junction areas (a
// closed figure's ends name none).
bool IsUsableBandSet(const RASTER_AUTO_TRACE_RESULT& set);

// The smallest and largest y of the points of the set's lines and junction areas; 2147483647
// and -2147483648 without points.
void GetBandYRange(const RASTER_AUTO_TRACE_RESULT& set, int& yMin, int& yMax);

// Work-array sizes for a band run over the set: a for the points, b for the longest chain.
void GetBandArgSize(int& a, int& b, const RASTER_AUTO_TRACE_RESULT& set);

// The set's mode word when it is 0, 1 or 2, else -1 (the band block keeps its own).
int GetBandModeWord(const RASTER_AUTO_TRACE_RESULT& set);

// One point list of a caller; both of its ends are free.
class CPointListLineSource : public CLineSource {
public:
    CPointListLineSource(const int32_t* xs, const int32_t* ys, int count, int16_t* corner,
                         int chainCapacity)
        : m_xs(xs), m_ys(ys), m_count(count), m_corner(corner), m_capacity(chainCapacity) {}

    int LineTotal() const override { return 1; }
    int ReadLine(LineRecord& line, ChainView& chain, bool& ended) override;

private:
    const int32_t* m_xs;
    const int32_t* m_ys;
    int m_count;
    int16_t* m_corner;
    int m_capacity;
    bool m_done = false;
};

// Runs the approximation over every line of `source`, then emits the terminator. With
// `interactive` the host is asked to cancel and told the progress per line. The error code.
int ApproximateSource(CLineSource& source, CLineApproximator& approximator, bool interactive);

// The run's approximation over the line stream of work file 1 into the run's tables, with the
// line tracing pass's buffers. The error code.
int ApproximateLines();

}  // namespace qmtrace
