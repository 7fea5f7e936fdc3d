/*
 * Walks along the border of a one-colour region, starting from an inside pixel and a neighbour of
 * the other colour. At each pixel the search turns in one sense until a step is allowed, and the
 * pixel reached goes through the virtual Step before it is listed. The walk ends when Step asks
 * for it, at the step limit, or when it comes round to its beginning. Follow empties its slot's
 * list first, so a slot holds only its latest walk.
 */
#include "rasterengine/erase/EdgePixelFollower.h"

#include <climits>
#include <cstdlib>

#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

constexpr char kTextNotNeighbours[] =
    "指定された座標が、正しくないため、辺のピクセル追跡ができません。";
constexpr char kTextSameColour[] =
    "指定されたラスターの点の色が、正しくないため、辺のピクセル追跡ができません。";
constexpr char kTextCannotTrace[] = "辺のトレースができません。";

constexpr int kDirectionCount = 8;
// The offsets of the direction codes, y downwards, clockwise from the upper left.
constexpr CPoint kDirections[kDirectionCount] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0},
                                                 {1, 1},   {0, 1},  {-1, 1}, {-1, 0}};
// A turn searches at most this many further directions; the outer point at most 9.
constexpr int kSearchTurns = 7;
constexpr int kOuterPointTurns = 9;

int DirectionCode(CPoint from, CPoint to) {
    for (int code = 0; code < kDirectionCount; ++code) {
        if (from.x + kDirections[code].x == to.x && from.y + kDirections[code].y == to.y)
            return code;
    }
    return -1;
}

// One turn in the sense (0 clockwise, 1 anticlockwise), or against it.
int Turn(int code, int sense) {
    // Adding 7 instead of subtracting 1 keeps the remainder from going negative: code 0 turned
    // anticlockwise gives 7.
    return sense == 0 ? (code + 1) % kDirectionCount
                      : (code + kDirectionCount - 1) % kDirectionCount;
}
int TurnBack(int code, int sense) {
    return Turn(code, 1 - sense);
}

}  // namespace

CEdgePixelFollower::CEdgePixelFollower() {
    Reset();
}

CEdgePixelFollower::~CEdgePixelFollower() = default;

void CEdgePixelFollower::Reset() {
    m_maxSteps = kUnlimited;
    m_recordOuterPoints = false;
    m_insideForeground = false;
    m_currentList = nullptr;
}

bool CEdgePixelFollower::Begin() {
    return true;
}

bool CEdgePixelFollower::End(int /*slot*/) {
    return true;
}

bool CEdgePixelFollower::Step(bool* /*stop*/, bool* /*keep*/, CPoint /*point*/, int /*slot*/) {
    return true;
}

CPoint CEdgePixelFollower::NeighbourAt(CPoint point, int code) {
    if (code < 0 || code >= kDirectionCount) return {point.x + code, point.y + code};
    return {point.x + kDirections[code].x, point.y + kDirections[code].y};
}

// A diagonal step is refused where it would slip between two pixels of the other region: its
// 2 x 2 square holds exactly two foreground pixels.
bool CEdgePixelFollower::IsStepAllowed(CPoint from, int code) {
    const CPoint to = NeighbourAt(from, code);
    if (!HasColour(to.x, to.y, m_insideForeground)) return false;
    if (code % 2 == 1) return true;
    // Both ends of the step have the inside colour, so a count of two means that both other
    // corners have the opposite one: 2 + 0 for a foreground region, 0 + 2 for a background one.
    const int foreground = int{TestPixel(from.x, from.y)} + int{TestPixel(to.x, to.y)} +
                           int{TestPixel(from.x, to.y)} + int{TestPixel(to.x, from.y)};
    return foreground != 2;
}

// Searches against the walking sense: after a step to the right (code 3) in sense 0, the
// neighbours 2, 1, 0, 7 and so on are tested, and the first of the other colour is taken.
CPoint CEdgePixelFollower::FindOuterPoint(CPoint z, int code, int sense) {
    int c = TurnBack(code, sense);
    for (int turn = 0; turn < kOuterPointTurns; ++turn) {
        const CPoint n = NeighbourAt(z, c);
        if (!HasColour(n.x, n.y, m_insideForeground)) return n;
        c = TurnBack(c, sense);
    }
    return NeighbourAt(z, c);
}

bool CEdgePixelFollower::Follow(CPoint p, CPoint q, int sense, int slot) {
    if (std::abs(p.x - q.x) > 1 || std::abs(p.y - q.y) > 1) return ReportError(kTextNotNeighbours);
    const bool pInk = TestPixel(p.x, p.y);
    const bool qInk = TestPixel(q.x, q.y);
    if (IsErrorPending()) return false;
    // This also catches p equal to q, for which no direction code exists.
    if (pInk == qInk) return ReportError(kTextSameColour);
    m_insideForeground = pInk;
    CPointList& list = m_lists[slot];
    m_currentList = &list;
    list.RemoveAll();
    m_outerPoints[slot] = {0, 0};
    if (!Begin()) return false;

    int d = DirectionCode(p, q);
    bool stop = false;
    bool keep = true;
    if (!Step(&stop, &keep, p, slot)) return false;
    if (keep && !list.Add(p)) return false;
    CPoint z = p;
    CPoint firstReached = p;
    int reached = 0;
    // The start counts as a step, so a limit of 3 lists p and two more pixels.
    const int64_t limit = (m_maxSteps == kUnlimited ? int64_t{INT_MAX} : int64_t{m_maxSteps}) - 1;
    for (int64_t step = 0; !stop && step < limit; ++step) {
        bool found = false;
        for (int turn = 0; turn < kSearchTurns && !found; ++turn) {
            d = Turn(d, sense);
            found = IsStepAllowed(z, d);
            if (IsErrorPending()) return false;
        }
        if (!found) return ReportError(kTextCannotTrace);
        z = NeighbourAt(z, d);
        keep = true;
        if (!Step(&stop, &keep, z, slot)) return false;
        if (m_recordOuterPoints) {
            m_outerPoints[slot] = FindOuterPoint(z, d, sense);
            if (IsErrorPending()) return false;
        }
        if (++reached == 1) firstReached = z;
        if (keep && !list.Add(z)) return false;
        // The closing pixel has already been listed, so a closed walk ends with a repeated pixel
        // unless Step dropped it. The second test ends walks that return to the first pixel
        // reached without passing p.
        if (z == p || (reached >= 3 && z == firstReached)) break;
        // The next search begins two turns past the way back: arriving by code 3 in sense 0 leaves
        // d at 0, so codes 1 to 7 are tried and the way back, 7, comes last.
        d = Turn((d + 4) % kDirectionCount, sense);
    }
    return End(slot);
}

bool CEdgePixelFollower::FollowBothWays(CPoint p, CPoint q, int flags) {
    if ((flags & (1 | 4)) && !Follow(p, q, 1, 0)) return false;
    if ((flags & (2 | 4)) && !Follow(p, q, 0, 1)) return false;
    return true;
}

}  // namespace qmtrace
