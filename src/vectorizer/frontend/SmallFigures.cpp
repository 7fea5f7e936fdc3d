/*
 * Picks three-pixel pieces out of the clusters in the work plane, joins pieces that overlap into
 * four points and writes them out as chains. FindSmallFigures erases the clusters while listing
 * them, then draws them back without the centres; CClusterReader decides from the eight neighbours
 * whether a pixel is a centre. The results stay in g_SmallFigures, which the clearing and writing
 * functions read, so the finding must come first. Writing also needs the feature table filled,
 * because the end labels are looked up there.
 */
#include "vectorizer/frontend/SmallFigures.h"

#include <vector>

#include "foundation/ErrorRecord.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorProgress.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkFile.h"
#include "vectorizer/WorkFileCodec.h"
#include "vectorizer/frontend/FrontEndState.h"
#include "vectorizer/frontend/SkeletonTracing.h"

namespace qmtrace {

CArrayEx<SmallFigure> g_SmallFigures;

namespace {

constexpr int kClusterFloodLimit = 32000;

// The eight neighbours, by name.
enum Neighbour { kUL, kU, kUR, kL, kR, kDL, kD, kDR, kNeighbourCount };
// Indexed by Neighbour, so the two must keep the same order.
constexpr POINT kOffsets[kNeighbourCount] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0},
                                             {1, 0},   {-1, 1}, {0, 1},  {1, 1}};

// Outside the plane counts as white; the bounds are tested before PixelAt reads.
bool Ink(const BYTE* plane, const PlaneGeometry& g, int x, int y) {
    return x >= 0 && y >= 0 && x < g.Width() && y < g.rows && PixelAt(plane, g, x, y);
}

bool Only(const bool (&in)[kNeighbourCount], Neighbour a, Neighbour b, Neighbour c, Neighbour one) {
    const Neighbour group[3] = {a, b, c};
    for (Neighbour n : group) {
        if (in[n] != (n == one)) return false;
    }
    return true;
}

// The cluster pixels and which of them centre a small figure.
class CClusterReader {
public:
    CClusterReader(const std::vector<POINT>& pixels, const PlaneGeometry& geometry)
        : m_pixels(pixels), m_geometry(geometry) {}

    // Asks the pixel list and not the work plane, which is being refilled while centres are tested
    // and lacks the centres already found.
    bool InCluster(int x, int y) const {
        for (const POINT p : m_pixels) {
            if (p.x == x && p.y == y) return true;
        }
        return false;
    }

    // The record centred at c, when c is a centre.
    bool Centre(POINT c, const BYTE* skeleton, SmallFigure& figure) const {
        bool in[kNeighbourCount];
        for (int n = 0; n < kNeighbourCount; ++n) {
            const int x = c.x + kOffsets[n].x, y = c.y + kOffsets[n].y;
            in[n] = InCluster(x, y);
            // A neighbour outside the cluster on the skeleton: c joins the cluster to a stroke.
            if (!in[n] && Ink(skeleton, m_geometry, x, y)) return false;
        }
        const bool sideways = in[kL] || in[kR], upright = in[kU] || in[kD];
        // Straight neighbours on both axes, such as left and up, make c a corner or a crossing and
        // not the middle of a piece.
        if (sideways && upright) return false;
        POINT p1{}, p3{};
        auto at = [&](Neighbour n) { return POINT{c.x + kOffsets[n].x, c.y + kOffsets[n].y}; };
        if (upright) {
            const bool above = in[kUL] || in[kU] || in[kUR], below = in[kDL] || in[kD] || in[kDR];
            // The piece has to pass through c, so a pixel with neighbours on one side only is
            // refused.
            if (!above || !below) return false;
            if (Only(in, kUL, kU, kUR, kUL) && Only(in, kDL, kD, kDR, kDL)) return false;
            if (Only(in, kUL, kU, kUR, kUR) && Only(in, kDL, kD, kDR, kDR)) return false;
            // The straight neighbour wins over a diagonal one: with both up and upper left in the
            // cluster, the end is the pixel above.
            p1 = at(in[kU] ? kU : in[kUL] ? kUL : kUR);
            p3 = at(in[kD] ? kD : in[kDL] ? kDL : kDR);
        } else {
            const bool left = in[kUL] || in[kL] || in[kDL], right = in[kUR] || in[kR] || in[kDR];
            if (!left || !right) return false;
            // Here both sides may be diagonal. Upper left with upper right is a V with c at its
            // tip and is refused, while upper left with lower right is a straight slant and
            // passes.
            if (Only(in, kUL, kL, kDL, kUL) && Only(in, kUR, kR, kDR, kUR)) return false;
            if (Only(in, kUL, kL, kDL, kDL) && Only(in, kUR, kR, kDR, kDR)) return false;
            p1 = at(in[kL] ? kL : in[kUL] ? kUL : kDL);
            p3 = at(in[kR] ? kR : in[kUR] ? kUR : kDR);
        }
        // Ends run left to right, then top to bottom, whichever way they were found. MergeRecords
        // compares first and third points and relies on this order.
        if (p3.x < p1.x || (p3.x == p1.x && p3.y < p1.y)) std::swap(p1, p3);
        figure = {c, 3, {p1, c, p3, {0, 0}}};
        return true;
    }

private:
    const std::vector<POINT>& m_pixels;
    const PlaneGeometry& m_geometry;
};

bool SamePoint(POINT a, POINT b) {
    return a.x == b.x && a.y == b.y;
}

// Joins two records of a cluster that continue each other into one of four points.
void MergeRecords(SmallFigure* records, int count) {
    for (int r = 0; r < count; ++r) {
        if (records[r].count == 0) continue;
        for (int s = 0; s < count; ++s) {
            if (s == r || records[s].count == 0) continue;
            // Record s must start at r's centre and have its own centre at r's third point. With r
            // = (4,5) (5,5) (6,5) and s = (5,5) (6,5) (7,5), r becomes the four points from (4,5)
            // to (7,5).
            if (SamePoint(records[s].points[0], records[r].centre) &&
                SamePoint(records[s].centre, records[r].points[2])) {
                records[r].points[3] = records[s].points[2];
                records[r].count = 4;
                // The absorbed record keeps its slot; a count of 0 makes the clearing and writing
                // loops pass over it.
                records[s].count = 0;
                break;
            }
        }
    }
}

}  // namespace

void FindSmallFigures() {
    RasterFrontState& front = g_RasterFront;
    const PlaneGeometry& geometry = front.geometry;
    g_SmallFigures.RemoveAll();
    StepProgress progress(ReportFrontProgress, ++front.passCounter);
    std::vector<std::vector<POINT>> clusters;
    int64_t registered = 0;
    // A false result is read as out of memory below, so the lambda returns true even after setting
    // an error of its own.
    const bool listed = Guarded([&] {
        for (int y = 2; y <= geometry.rows - 2; ++y) {
            if (!progress.Item(y, geometry.rows)) {
                front.error = kVectCancelled;
                return true;
            }
            const BYTE* row = front.work + int64_t{y} * geometry.bytesPerRow;
            for (int byte = NextInkByte(row, 0, geometry.bytesPerRow); byte < geometry.bytesPerRow;
                 byte = NextInkByte(row, byte + 1, geometry.bytesPerRow)) {
                for (int bit = 0; bit < 8; ++bit) {
                    // The byte is read again for each bit, because a flood started at an earlier
                    // bit may have erased this one.
                    if (!(row[byte] & (0x80 >> bit))) continue;
                    const FloodResult fill = FloodErase(front.work, geometry, byte * 8 + bit, y,
                                                        front.flood, kClusterFloodLimit, true);
                    if (fill.status != FloodStatus::Done) {
                        front.error = kVectComplexPattern;
                        return true;
                    }
                    registered += fill.count;
                    // Both limits scale with g_nArgPoints: at 1000, the search stops at the 990th
                    // cluster or once 2990 pixels are registered.
                    if (clusters.size() + 1 >= static_cast<size_t>(g_nArgPoints - 10) ||
                        registered >= 3 * int64_t{g_nArgPoints} - 10) {
                        front.error = kVectManyData;
                        return true;
                    }
                    // The pixels are kept aside until the sweep ends; drawn back at once, they
                    // would be found again by the row scan.
                    std::vector<POINT>& cluster = clusters.emplace_back();
                    for (int i = 0; i < fill.count; ++i) {
                        cluster.push_back({front.flood.resultX[i], front.flood.resultY[i]});
                    }
                }
            }
        }
        return true;
    });
    if (!listed) front.error = kVectOutOfMemory;
    if (!front.Failed()) progress.Done();
    // The cluster pixels go back into the labelling plane, all but the centres of small figures.
    for (const std::vector<POINT>& cluster : clusters) {
        const CClusterReader reader(cluster, geometry);
        const int first = g_SmallFigures.GetSize();
        for (const POINT c : cluster) {
            SmallFigure figure;
            // After an error no more centres are looked for, and the remaining listed pixels are
            // simply drawn back.
            if (!front.Failed() && reader.Centre(c, front.image, figure)) {
                if (!g_SmallFigures.Add(figure)) front.error = kVectOutOfMemory;
                continue;
            }
            SetPixel(front.work, geometry, c.x, c.y);
        }
        const int count = g_SmallFigures.GetSize() - first;
        // Only the records this cluster added are passed, so pieces of different clusters are
        // never joined.
        if (count > 1) MergeRecords(&g_SmallFigures[first], count);
    }
    if (IsErrorPending()) ResetError();
}

void ClearSmallFigurePixels() {
    RasterFrontState& front = g_RasterFront;
    for (int i = 0; i < g_SmallFigures.GetSize(); ++i) {
        const SmallFigure& figure = g_SmallFigures[i];
        for (int k = 0; k < figure.count; ++k) {
            const POINT p = figure.points[k];
            ClearPixel(front.image, front.geometry, p.x, p.y);
            ClearPixel(front.work, front.geometry, p.x, p.y);
        }
    }
}

void WriteSmallFigures(FILE* file) {
    RasterFrontState& front = g_RasterFront;
    for (int i = 0; i < g_SmallFigures.GetSize(); ++i) {
        const SmallFigure& figure = g_SmallFigures[i];
        // Must come before the last point is taken, which would otherwise be read at index -1.
        if (figure.count == 0) continue;
        const POINT first = figure.points[0], last = figure.points[figure.count - 1];
        // Counted here, so the figures have to be written before the chain count goes into the
        // feature table section.
        ++front.chainCount;
        WriteWorkInt(figure.count, file);
        // The kind word: no line flag is set for either end.
        WriteWorkInt(0, file);
        WriteWorkInt(front.features.LookupLabel(first.x, first.y), file);
        WriteWorkInt(front.features.LookupLabel(last.x, last.y), file);
        WriteChainStep(file, kChainStart, 0, 0);
        for (int k = 0; k < figure.count; ++k) {
            WriteChainStep(file, kChainPoint, figure.points[k].x, figure.points[k].y);
        }
        WriteChainStep(file, kChainEnd, 0, 0);
    }
}

}  // namespace qmtrace
