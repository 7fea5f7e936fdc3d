// The line approximation: every traced point chain (one pixel step between consecutive points)
// becomes a polyline of few vertices. Junction ends lose their distorted pixels, corners are found
// by a squared-cosine measure, each stretch between two corners is fitted with chords inside a
// tolerance band, and where two straight stretches meet the chords are extended to their meeting
// point. The vertices go to a set of 1-based point and chain tables: the run's, or a caller's
// list for qm_VectOnlyLine.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "platform/Types.h"
#include "qmtrace/C_Vect.h"

namespace qmtrace {

class CPolylineSmoother;

// Kind bytes of output points. A line's first point carries the line's flags instead.
namespace PointKind {
inline constexpr BYTE Terminator = 2;    // one point (-1, -1) after the last line
inline constexpr BYTE ChordEnd = 3;      // ends a segment fitted by one chord, or a sharpened start
inline constexpr BYTE SplitVertex = 4;   // placed by splitting a segment
inline constexpr BYTE SpecialLine = 64;  // added on every point of a band run's special line
inline constexpr BYTE AfterSplit = 128;  // added on the first point emitted once a split began
}  // namespace PointKind

// Bits of a line's flags.
namespace LineFlag {
inline constexpr uint32_t FreeStart = 16;
inline constexpr uint32_t FreeEnd = 32;
inline constexpr uint32_t BothFree = FreeStart | FreeEnd;
}  // namespace LineFlag

// The largest coordinate, either way, that a host may hand over in a point list or a traced-line
// set: the passes subtract and the fit squares coordinate differences, and beyond this they
// could overflow.
inline constexpr int kLargestHostCoordinate = 1 << 29;

inline bool IsHostCoordinate(int32_t value) {
    return value >= -kLargestHostCoordinate && value <= kLargestHostCoordinate;
}

// What the approximation reads of the block and the options.
struct FitSettings {
    int dpi = 400;
    int sharpLevel = 3;
    double sharpening = 0.9;  // s: the sharpening factor of the level and sharp_mag
    int chordSpanClass = 5;
    double chordTolerance = 0.01;   // per unit of chord length
    double maxDeviation = 1.1;      // pixels, at least 1.1
    double resolutionFactor = 1.0;  // dResolutionFactor
    int extraVertex = 1;            // nExtraVertex
    bool smoothPolyline = false;    // nSmoothPolyline is 1
    int smoothKeepEnds = 0;         // nSmoothKeepEnds
};

// The settings of `para` with the sharpening factor and the largest deviation in pixels that the
// run derives from it.
FitSettings FitSettingsOf(const Vect_P& para, double sharpening, double maxDeviationPixels);

// The lengths and limits of one approximation, fixed at its start.
struct FitThresholds {
    int baseTrim = 4;          // T0 = max(1, round(4sr))
    int junctionTrim = 4;      // T: T0 with sharpening, else 1
    int closedTrim = 1;        // Tc: at a closed or cornered end
    int endArm = 4;            // E: arm of the end-angle test
    int cornerArm = 4;         // K: arm of the corner value, margin of the corner search
    int endChordOffset = 8;    // B = T0 + K: second chord offset of the end-angle test
    int cornerWindow = 3;      // W = max(3, round(2.5sr))
    int straightArm = 4;       // A = max(1, round(4r))
    int untrimmedLength = 16;  // L16: lines of at most this many points are not trimmed
    double sharpenReach = 0;   // Dsharp = 12sr + T0
    int maxChordSpan = 32000;  // Ms: points of a chord before a forced split
    double chordTolerance = 0.01;
    int64_t maxTolerance2 = 2;  // max(round(dmax²), dmin2)
    bool extraVertex = true;
    bool smoothPolyline = false;
    int smoothKeepEnds = 0;
};

FitThresholds DeriveFitThresholds(const FitSettings& settings);

// Corner values: v ≈ 20000·cos θ·|cos θ| of the angle θ between the two arms of a point.
namespace CornerLimit {
inline constexpr int Start = -7200;      // above it a corner region begins
inline constexpr int End = -11250;       // below it the corner region ends
inline constexpr int Straight = -16200;  // above it a point is not on a straight arm
inline constexpr int NearEnd = -8450;    // a corner close to a line end
}  // namespace CornerLimit

int CornerValue(CPoint p, CPoint a, CPoint b);

// One traced line as a source hands it over. Point i (1 .. count) of the chain lies at element
// i + origin of x and y, its corner value at element i + cornerOrigin of `corner`.
struct ChainView {
    const int32_t* x = nullptr;
    const int32_t* y = nullptr;
    int origin = 0;
    int16_t* corner = nullptr;
    int cornerOrigin = 0;
    int count = 0;

    CPoint P(int i) const { return {x[i + origin], y[i + origin]}; }
    int16_t& C(int i) const { return corner[i + cornerOrigin]; }
};

struct LineRecord {
    uint32_t flags = 0;
    int startNode = 0;
    int endNode = 0;
    bool closed = false;   // the end node was -2
    bool special = false;  // a special line of a band run
    int32_t source = -1;   // band runs: the record of the traced-line set it came from
};

// The tables the approximation fills; points and chains count from 1. Point i lies at element
// i + pointOrigin of x and y and at element i of kind; chain j at element j of the chain tables.
struct ApproximationOutput {
    int32_t* x = nullptr;
    int32_t* y = nullptr;
    int pointOrigin = 0;
    BYTE* kind = nullptr;
    int32_t* chainStart = nullptr;  // one more entry after the last chain: the terminator
    int32_t* chainStartNode = nullptr;
    int32_t* chainEndNode = nullptr;
    int pointLimit = 0;    // an emission fails (error 4) once this many points are out
    int chainLimit = 0;    // and once this many chains are
    int storedPoints = 0;  // points beyond it are counted but not written: a caller's room
    int pointCount = 0;
    int chainCount = 0;
    int32_t* chainSource = nullptr;  // optional: the source record of each chain
};

// Approximates lines one by one into `output`. Errors: 1 and 12 from the smoothed path, 4 at the
// output limits; after an error every emission does nothing.
class CLineApproximator {
public:
    CLineApproximator(const FitThresholds& thresholds, ApproximationOutput& output,
                      std::span<int32_t> splitStack);
    ~CLineApproximator();
    CLineApproximator(const CLineApproximator&) = delete;
    CLineApproximator& operator=(const CLineApproximator&) = delete;

    // Trims, fits and appends one line; its corner values are computed into chain.corner. The
    // chain view's origin moves with the trimming.
    void ApproximateLine(const LineRecord& line, ChainView chain);

    // The point (-1, -1) of kind 2 after the last line.
    void EmitTerminator();

    int Error() const { return m_error; }

private:
    void ComputeCornerValues(const ChainView& chain) const;
    void TrimEnds(const LineRecord& line, ChainView& chain) const;
    int TrimmedStart(const LineRecord& line, const ChainView& chain) const;
    int TrimmedEnd(const LineRecord& line, const ChainView& chain) const;
    bool AnyCornerAbove(const ChainView& chain, int from, int to, int limit) const;

    void FitCornersAndSegments();
    bool PassesArmTest(int corner) const;
    int CornerOfRegion(int peak) const;
    void FitSegmentBetween(int fromCorner, int toCorner, bool last);
    void FitSegment(int s, int e);
    void SplitSegment(int s, int e, int step);
    int SplitBackwards(int anchor, int split, int step);
    void EmitExtraVertex(int anchor, int lastCandidate, int lastSplit, int e);
    void SharpenCorner(CPoint chordStart, CPoint chordEnd);
    void FitSmoothedPath();
    void RemoveEndHooks();

    void EmitChainPoint(int i, BYTE kind) { Emit(m_chain.P(i), kind); }
    void Emit(CPoint p, BYTE kind);
    CPoint OutputPoint(int o) const;
    void SetOutputPoint(int o, CPoint p);

    FitThresholds m_t;
    ApproximationOutput& m_out;
    std::span<int32_t> m_splitStack;
    std::unique_ptr<CPolylineSmoother> m_smoother;  // built once, for the smoothed path

    // The line being approximated.
    LineRecord m_line;
    ChainView m_chain;
    int m_lineFirstPoint = 0;  // its first output point, 0 before it has one

    // Fitting state of the line.
    CPoint m_prevChordStart = {0, 0};
    CPoint m_prevChordEnd = {0, 0};
    bool m_sharpeningDone = false;
    bool m_firstSegment = true;
    bool m_afterSplitPending = false;

    int m_error = 0;
};

}  // namespace qmtrace
