/*
 * Grows a region depth first from a seed: `Fill` pushes the seed, then pops the newest waiting
 * point and pushes its neighbours that pass `Test`, until the stack is empty. Pixels are marked
 * when pushed, not when popped; otherwise two neighbours could stack the same pixel twice. A
 * failure ends the fill at once, and pixels already marked stay marked.
 */
#include "rasterops/fill/SeedFill.h"

#include <algorithm>
#include <array>

#include "foundation/ErrorRecord.h"

namespace qmtrace {
namespace {

constexpr char kTextTooManyDots[] = "塗りつぶし領域の dot 数が、多すぎます";

// The four edge neighbours come first, then the corners.
constexpr std::array<CPoint, 8> kNeighborSteps = {{
    {0, -1},
    {0, 1},
    {-1, 0},
    {1, 0},
    {-1, -1},
    {-1, 1},
    {1, -1},
    {1, 1},
}};

}  // namespace

CSeedFill::~CSeedFill() = default;

bool CSeedFill::Setup(int initialSize, int maximum) {
    m_stack = NewObject<CPointArray>();
    if (!m_stack) return false;
    // Tried and given back, so that a fill that cannot have its first points fails here.
    if (!m_stack->SetSize(std::max(initialSize, 0))) return false;
    m_stack->RemoveAll();
    m_maximum = maximum;
    return true;
}

bool CSeedFill::Push(int x, int y) {
    // The limit bounds the points waiting at once, not the size of the region. With a maximum of 1
    // the seed fits, but its second passing neighbour fails the fill.
    if (m_stack->GetSize() >= m_maximum) return ReportError(kTextTooManyDots);
    if (!m_stack->Add({x, y})) return false;
    Mark(x, y);
    if (!OnPixel(m_count, x, y)) return false;
    ++m_count;
    return true;
}

bool CSeedFill::PushNeighbors(CPoint point) {
    const int stepCount = m_neighborhood == kEightNeighbors ? 8 : 4;
    for (int i = 0; i < stepCount; ++i) {
        const int x = point.x + kNeighborSteps[i].x;
        const int y = point.y + kNeighborSteps[i].y;
        if (Test(x, y) && !Push(x, y)) return false;
    }
    return true;
}

bool CSeedFill::Fill(int x, int y) {
    if (!m_stack && !Setup(0, m_maximum)) return false;
    m_stack->RemoveAll();
    if (!Init()) return false;
    m_count = 0;
    if (!Push(x, y)) return false;
    while (!m_stack->IsEmpty()) {
        const CPoint point = m_stack->Last();
        m_stack->RemoveAt(m_stack->GetUpperBound());
        if (!PushNeighbors(point)) return false;
    }
    return End(m_count);
}

}  // namespace qmtrace
