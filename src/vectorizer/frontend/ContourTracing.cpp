/*
 * Walks the outlines in the front end's image plane and writes them to the first work file, as
 * closed chains or, in raster mode, as smoothed contour records. TraceContours runs one tracer
 * once: it prepares the planes, then sweeps the rows downwards, and an unmarked ink pixel with
 * white above it starts a walk. The walk collects points in the front end's chain buffer, and a
 * finishing step closes and writes them before the sweep goes on. Image, mark plane, feature table
 * and error code are shared through g_RasterFront, so the planes must be prepared before the sweep
 * and the feature table written after it.
 */
#include "vectorizer/frontend/ContourTracing.h"

#include <cstring>
#include <vector>

#include "foundation/ErrorRecord.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFile.h"
#include "vectorizer/fitting/ContourSmoothing.h"
#include "vectorizer/frontend/FrontEndState.h"
#include "vectorizer/frontend/PolygonEraser.h"
#include "vectorizer/frontend/SkeletonTracing.h"

namespace qmtrace {
namespace {

// The walker's heading.
enum Heading { kRight = 1, kLeft = 2, kUp = 3, kDown = 4 };

// Points of a piece kept at the front of the buffer when a long raster-mode outline is cut.
constexpr int kPieceOverlap = 1000;
constexpr int kSmallPieceOverlap = 10;
// The closing point counts too, so an outline needs ten points besides it to be written.
constexpr int kLeastWrittenOutline = 11;
constexpr int kOutlineKind = 48;

// How the walker tests the picture around its position: on pixels (mode 0) or on the corners
// between them (mode 1).
enum class ContourMode { Pixels = 0, Corners = 1 };

class CContourTracer {
public:
    CContourTracer(FILE* file, ContourMode mode)
        : m_front(g_RasterFront),
          m_geometry(g_RasterFront.geometry),
          m_file(file),
          m_mode(mode),
          m_capacity(g_nArgChainPoints) {
        const VECT_ERASE_INNER_LINE_PARA* erase =
            m_front.para ? &m_front.para->EraseInnerLinePara : nullptr;
        // The erase values count only while bEraseInnerLine is set; without a parameter block all
        // three settings stay off.
        const bool on = erase && erase->bEraseInnerLine != 0;
        m_eraseFigures = on && erase->nEraseValue4 != 0;
        m_outerOnly = on && erase->nEraseValue6 != 0;
        m_margin = on ? erase->nEraseValue7 : 0;
        m_overlap = m_capacity < kPieceOverlap + 10 ? kSmallPieceOverlap : kPieceOverlap;
    }

    void Run() {
        if (!Prepare()) return;
        SweepRows();
        // When the front end has an error, the stream is left without its end mark and feature
        // table.
        if (m_front.Failed()) return;
        ReportThinningProgress(1, 100);
        // Stands where the point count of another outline would be, which ends the list.
        if (!g_bRasterMode) WriteWorkInt(-1, m_file);
        WriteFeatureTableSection(m_file);
        SettleEmptyTrace();
    }

private:
    bool Prepare() {
        const int64_t position = GetWorkFilePosition(m_file);
        // Taken before anything is written, so that it points at the first record.
        if (g_bRasterMode) g_WorkFilePositions.rasterStreamStart = position;
        m_front.chainCount = 0;
        // One row more than the plane is cleared, because a walk heading left marks the pixel
        // below it and may touch row `rows`.
        std::memset(m_front.work, 0,
                    static_cast<size_t>(m_geometry.Size() + m_geometry.bytesPerRow));
        if (g_VectOptions.contourType == 2) {
            // White figures are traced: the background becomes the picture.
            InvertPlaneBits(m_front.image, m_front.image, m_geometry);
        }
        // The border is cleared after the inversion, which would turn a white border into ink.
        ClearPlaneBorder(m_front.image, m_geometry);
        ClearPlaneBorder(m_front.work, m_geometry);
        if (!g_bRasterMode) {
            WriteWorkInt(0, m_file);
            WriteWorkInt(0, m_file);
            WriteWorkInt(m_geometry.bytesPerRow, m_file);
            WriteWorkInt(m_geometry.rows, m_file);
        }
        if (m_eraseFigures) {
            int error = 0;
            m_eraser.PreparePolygonEraser(m_geometry.bytesPerRow, m_geometry.rows, &error);
            if (error) {
                // The pending error is cleared because the front end's own code reports the
                // failure from here on.
                ResetError();
                m_front.error = kVectOutOfMemory;
                return false;
            }
        }
        return Guarded([&] {
                   // Sized for a full chain once, so that EmitPiece can copy into them without
                   // growing them.
                   m_piece.resize(static_cast<size_t>(m_capacity) + 2);
                   m_pieceY.resize(static_cast<size_t>(m_capacity) + 2);
                   return true;
               }) ||
               Fail(kVectOutOfMemory);
    }

    bool Fail(int code) {
        m_front.error = code;
        return false;
    }

    void SweepRows() {
        int last = -1;
        const int rows = m_geometry.rows;
        // No outline starts in the two rows at either end, and a plane of fewer than five rows is
        // not swept at all.
        for (int y = 2; y <= rows - 3; ++y) {
            if (QueryCancel()) {
                m_front.error = kVectCancelled;
                return;
            }
            const int percent = static_cast<int>(int64_t{100} * y / rows);
            if (percent != last) {
                last = percent;
                ReportThinningProgress(1, percent);
            }
            const BYTE* row = m_front.image + int64_t{y} * m_geometry.bytesPerRow;
            for (int byte = NextInkByte(row, 0, m_geometry.bytesPerRow);
                 byte < m_geometry.bytesPerRow;
                 byte = NextInkByte(row, byte + 1, m_geometry.bytesPerRow)) {
                for (int bit = 0; bit < 8; ++bit) {
                    // The byte is read anew for each bit, because a finished walk may have erased
                    // pixels to the right of its start. Byte 2, bit 3 is x = 19.
                    if (!(row[byte] & (0x80 >> bit))) continue;
                    const int x = byte * 8 + bit;
                    // White above means that a top edge runs here, and a mark means that a walk
                    // has already followed it. So the second pixel of a figure's top row starts no
                    // second walk.
                    if (Marked(x, y) || Ink(x, y - 1)) continue;
                    TraceOneContour(x, y);
                    if (m_front.Failed() || g_nVectError != 0) return;
                }
            }
        }
    }

    // Outside the plane everything reads as white, so the walk may test one step past an edge.
    bool Ink(int x, int y) const {
        return x >= 0 && y >= 0 && x < m_geometry.Width() && y < m_geometry.rows &&
               PixelAt(m_front.image, m_geometry, x, y);
    }
    bool Marked(int x, int y) const { return PixelAt(m_front.work, m_geometry, x, y); }
    void Mark(int x, int y) {
        // Row `rows` is allowed: it is the spare row that Prepare clears.
        if (x >= 0 && y >= 0 && x < m_geometry.Width() && y <= m_geometry.rows) {
            SetPixel(m_front.work, m_geometry, x, y);
        }
    }

    // The four neighbour tests at the walker's position.
    bool TestUp() const {
        // On pixels the way is open to a neighbour of the same colour, so a walk that starts on
        // ink stays on ink. On corners it is open along an edge whose two sides differ: with ink
        // at (4, 2) and white at (3, 2), the walker can go up from corner (4, 3).
        if (m_mode == ContourMode::Pixels) return Ink(m_x, m_y - 1) == Ink(m_x, m_y);
        return Ink(m_x, m_y - 1) != Ink(m_x - 1, m_y - 1);
    }
    bool TestRight() const {
        if (m_mode == ContourMode::Pixels) return Ink(m_x + 1, m_y) == Ink(m_x, m_y);
        return Ink(m_x, m_y - 1) != Ink(m_x, m_y);
    }
    bool TestDown() const {
        if (m_mode == ContourMode::Pixels) return Ink(m_x, m_y + 1) == Ink(m_x, m_y);
        return Ink(m_x, m_y) != Ink(m_x - 1, m_y);
    }
    bool TestLeft() const {
        if (m_mode == ContourMode::Pixels) return Ink(m_x - 1, m_y) == Ink(m_x, m_y);
        return Ink(m_x - 1, m_y - 1) != Ink(m_x - 1, m_y);
    }

    // Takes the corners at which the pixel walk turns; pixel (x, y) has its top left corner at (x,
    // y). Once the walk turns at that corner of the start pixel, it has come round.
    void End(int x, int y) {
        if (x == m_startX && y == m_startY) m_returned = true;
    }
    // Marks of the pixel walk: each pixel whose top edge the outline has run along.
    void PixelMark(int x, int y) {
        if (m_mode == ContourMode::Pixels) Mark(x, y);
    }
    // On corners the walker marks pixel (x, y) as it steps right from corner (x, y), along the
    // pixel's top edge: the edges where an outline may start. Raster mode marks no more, since
    // a pixel at an outline's corner may start a hole's outline that touches it there.
    void StepRight() {
        if (m_mode == ContourMode::Corners) Mark(m_x, m_y);
        ++m_x;
    }

    // Keeps the outside on the walker's left: the left turn is tried first, then straight on, then
    // the right turn, and last it turns about on the spot. A lone pixel at (5, 7) takes two steps:
    // the first passes corners (6, 7) and (6, 8) and turns to head left, the second passes (5, 8)
    // and (5, 7), the start corner. The pixel walk does not cross to ink that touches only
    // diagonally, while on corners the left turn leads over to it.
    void Step() {
        switch (m_heading) {
            case kRight:
                PixelMark(m_x, m_y);
                if (TestUp()) {
                    End(m_x, m_y);
                    m_heading = kUp;
                    --m_y;
                } else if (TestRight()) {
                    StepRight();
                } else if (TestDown()) {
                    End(m_x + 1, m_y);
                    m_heading = kDown;
                    ++m_y;
                } else {
                    End(m_x + 1, m_y);
                    End(m_x + 1, m_y + 1);
                    m_heading = kLeft;
                }
                break;
            case kLeft:
                // Heading left, the outside lies below, so the top edge being followed belongs to
                // the pixel one row down.
                PixelMark(m_x, m_y + 1);
                if (TestDown()) {
                    End(m_x + 1, m_y + 1);
                    m_heading = kDown;
                    ++m_y;
                } else if (TestLeft()) {
                    --m_x;
                } else if (TestUp()) {
                    End(m_x, m_y + 1);
                    m_heading = kUp;
                    --m_y;
                } else {
                    End(m_x, m_y + 1);
                    End(m_x, m_y);
                    m_heading = kRight;
                }
                break;
            case kUp:
                if (TestLeft()) {
                    End(m_x, m_y + 1);
                    m_heading = kLeft;
                    --m_x;
                } else if (TestUp()) {
                    --m_y;
                } else if (TestRight()) {
                    PixelMark(m_x, m_y);
                    End(m_x, m_y);
                    m_heading = kRight;
                    StepRight();
                } else {
                    PixelMark(m_x, m_y);
                    End(m_x, m_y);
                    End(m_x + 1, m_y);
                    m_heading = kDown;
                }
                break;
            default:  // kDown
                if (TestRight()) {
                    End(m_x + 1, m_y);
                    m_heading = kRight;
                    StepRight();
                } else if (TestDown()) {
                    ++m_y;
                } else if (TestLeft()) {
                    PixelMark(m_x, m_y + 1);
                    End(m_x + 1, m_y + 1);
                    m_heading = kLeft;
                    --m_x;
                } else {
                    PixelMark(m_x, m_y + 1);
                    End(m_x + 1, m_y + 1);
                    End(m_x, m_y + 1);
                    m_heading = kUp;
                }
                break;
        }
    }

    // The points are in slots 1 to m_n; slot 0 is not filled. There is no capacity test here:
    // AppendPosition holds slots back, and the closing point is taken from them.
    void Append(int x, int y) {
        ++m_n;
        m_front.chainX[m_n] = x;
        m_front.chainY[m_n] = y;
    }

    // Raster mode: a long outline goes out in pieces that overlap by the kept points. False when
    // the chain buffer is too small to hold a piece.
    bool EmitPiece() {
        // Point `count` is the last one written and also the first one kept, so the pieces join
        // without a gap. With a capacity of 5000 and an overlap of 1000 the cut comes at 3990
        // points: 1 to 2990 go out, and 2990 to 3990 move to the front as 1001 points.
        const int count = m_n - m_overlap;
        if (count < 2) {
            m_front.error = kVectLongLine;
            return false;
        }
        int pieceCount = count;
        // The writer gets copies, so that nothing it does to its arrays can change point `count`,
        // which the next piece still needs.
        std::memcpy(m_piece.data(), m_front.chainX + 1, sizeof(int32_t) * count);
        std::memcpy(m_pieceY.data(), m_front.chainY + 1, sizeof(int32_t) * count);
        WriteSmoothedContour(m_file, pieceCount, m_piece.data(), m_pieceY.data());
        ++m_front.chainCount;
        const int keep = m_overlap + 1;
        // This has to be memmove: the two ranges overlap when no more points go out than are kept.
        std::memmove(m_front.chainX + 1, m_front.chainX + count, sizeof(int32_t) * keep);
        std::memmove(m_front.chainY + 1, m_front.chainY + count, sizeof(int32_t) * keep);
        m_n = keep;
        m_piecesEmitted = true;
        return true;
    }

    // Appends the walker's position; false when the outline cannot take it.
    bool AppendPosition() {
        // After a turn on the spot the walker stands where it was, and the point is not repeated.
        if (m_x == m_lastX && m_y == m_lastY) return true;
        if (!g_bRasterMode) {
            // Chain mode does not cut an outline. With a capacity of 5000 the chain takes 4989
            // points, and one more ends the trace with kVectLongLine.
            if (m_n + 1 >= m_capacity - 10) {
                m_front.error = kVectLongLine;
                return false;
            }
        } else if (m_n >= m_capacity - m_overlap - 10 && !EmitPiece()) {
            return false;
        }
        Append(m_x, m_y);
        m_lastX = m_x;
        m_lastY = m_y;
        return true;
    }

    void TraceOneContour(int x, int y) {
        m_x = m_startX = x;
        m_y = m_startY = y;
        // On corners the walk starts heading down because its first test is then to the right,
        // along the top edge that the sweep has just found.
        m_heading = m_mode == ContourMode::Pixels ? kRight : kDown;
        // No walk reaches -999, so the first position is appended.
        m_lastX = m_lastY = -999;
        m_returned = false;
        m_piecesEmitted = false;
        m_n = 0;
        // An outline runs along at most four edges of each pixel.
        const int64_t stepLimit = 4 * (int64_t{m_geometry.Width()} + 2) * (m_geometry.rows + 2);
        for (int64_t steps = 0;; ++steps) {
            if (!AppendPosition()) return;
            // The start is itself the first point, hence m_n > 1. The test follows the append, so
            // the start corner stands at both ends of the chain.
            if (m_mode == ContourMode::Corners && m_n > 1 && m_x == m_startX && m_y == m_startY) {
                break;
            }
            if (steps > stepLimit) {
                m_front.error = kVectLongLine;
                return;
            }
            Step();
            // On pixels the position alone cannot tell the end: an L one pixel wide, started at
            // its bend, leads through the start pixel again before its second arm is walked. Only
            // the turn at the start corner counts.
            if (m_mode == ContourMode::Pixels && m_returned) break;
        }
        if (g_bRasterMode) {
            FinishRasterOutline();
        } else {
            FinishOutline();
        }
    }

    void FinishRasterOutline() {
        // A lone pixel gives one point and leaves no record.
        if (m_n < 2) return;
        const int32_t* xs = m_front.chainX;
        const int32_t* ys = m_front.chainY;
        // Once a piece has gone out, slot 1 holds a point from further along the outline, so the
        // start is taken from the walk itself.
        const int closeX = m_piecesEmitted ? m_startX : xs[1];
        const int closeY = m_piecesEmitted ? m_startY : ys[1];
        if (xs[m_n] != closeX || ys[m_n] != closeY) Append(closeX, closeY);
        ++m_front.chainCount;
        WriteSmoothedContour(m_file, m_n, m_front.chainX + 1, m_front.chainY + 1);
    }

    void FinishOutline() {
        int32_t* xs = m_front.chainX;
        int32_t* ys = m_front.chainY;
        // A repeated start is dropped, since RemoveStaircaseCorners takes the last point to be
        // followed by the first.
        if (m_n > 1 && xs[m_n] == xs[1] && ys[m_n] == ys[1]) --m_n;
        // A refused outline is dropped before it is erased, counted or entered in the table.
        if (m_outerOnly && !IsClearOuterOutline(m_front.image, m_geometry.bytesPerRow,
                                                m_geometry.rows, m_margin, m_n, xs, ys)) {
            return;
        }
        if (m_eraseFigures) {
            int error = 0;
            // This changes the plane that the sweep is still reading, so what is erased here is
            // not found by later rows. It comes before the stair corners go, so the eraser gets
            // every point of the walk.
            m_eraser.ErasePolygonInterior(m_front.image, m_n, xs, ys, &error);
            if (error) {
                ResetError();
                m_front.error = kVectOutOfMemory;
                return;
            }
        }
        RemoveStaircaseCorners();
        // Closes the chain again. If the old first point was a stair corner, the outline now
        // starts and ends at the point after it.
        if (m_n >= 1 && (xs[m_n] != xs[1] || ys[m_n] != ys[1])) Append(xs[1], ys[1]);
        FeatureTable& features = m_front.features;
        if (!features.CanAddFeature() || !features.CanAddPixel()) {
            m_front.error = kVectManyData;
            return;
        }
        LoopStart start;
        // The feature is entered before the length is tested, so an outline too short to be
        // written still leaves its start in the table.
        const int label = features.AddFeature(xs[1], 1, ys[1]);
        start.links = features.AddPixel(xs[1], ys[1], label);
        // Read right after AddPixel, before another entry can raise the count.
        start.index = features.PixelCount();
        if (m_n < kLeastWrittenOutline) return;
        ++m_front.chainCount;
        WriteWorkInt(m_n, m_file);
        WriteWorkInt(kOutlineKind, m_file);
        WriteClosedChain(m_file, label, label, m_n, start);
    }

    // A point between two points that touch diagonally is a stair corner: the outline runs
    // straight across it.
    void RemoveStaircaseCorners() {
        int32_t* xs = m_front.chainX;
        int32_t* ys = m_front.chainY;
        const int n = m_n;
        if (n < 3) return;
        std::vector<bool> removed(static_cast<size_t>(n) + 1, false);
        for (int i = 1; i <= n; ++i) {
            const int previous = i == 1 ? n : i - 1, next = i == n ? 1 : i + 1;
            // Two neighbours are never both removed. On a stretch (0,0), (1,0), (1,1), (2,1),
            // (2,2) whose first point stays, (1,0) and (2,1) go, while (1,1) stays because (1,0)
            // has gone.
            if (removed[previous] || removed[next]) continue;
            if (std::abs(xs[previous] - xs[next]) == 1 && std::abs(ys[previous] - ys[next]) == 1) {
                removed[i] = true;
            }
        }
        int kept = 0;
        for (int i = 1; i <= n; ++i) {
            if (removed[i]) continue;
            ++kept;
            // `kept` never passes i, so moving the points forward in place overwrites none that is
            // still to be read.
            xs[kept] = xs[i];
            ys[kept] = ys[i];
        }
        m_n = kept;
    }

    RasterFrontState& m_front;
    const PlaneGeometry& m_geometry;
    FILE* m_file;
    ContourMode m_mode;
    int m_capacity;  // b
    int m_overlap = kPieceOverlap;
    bool m_eraseFigures = false;
    bool m_outerOnly = false;
    int m_margin = 0;
    CPolygonSpanEraser m_eraser;
    std::vector<int32_t> m_piece, m_pieceY;

    // The walk of one outline.
    int m_x = 0, m_y = 0;
    int m_heading = kRight;
    int m_startX = 0, m_startY = 0;
    int m_lastX = -999, m_lastY = -999;
    // Set by End; only the pixel walk ends on it.
    bool m_returned = false;
    bool m_piecesEmitted = false;
    // The number of points in the chain, and so the slot of the last one.
    int m_n = 0;
};

}  // namespace

void TraceContours(FILE* work1, FILE* /*work2*/) {
    // Type 2 also walks on pixels, after Prepare has inverted the plane.
    const ContourMode mode =
        g_VectOptions.contourType == 1 ? ContourMode::Corners : ContourMode::Pixels;
    CContourTracer(work1, mode).Run();
}

}  // namespace qmtrace
