#include "rasterops/regionscan/ComponentScanner.h"

#include <algorithm>

#include "foundation/ErrorRecord.h"
#include "rasterops/fill/ByteBlocks.h"
#include "rasterops/fill/FloodFillEngine.h"

namespace qmtrace {
namespace {

constexpr char kTextOutside[] = "範囲外の座標が，指定されました。";
constexpr int kInitialStack = 10000;
constexpr int kBufferSlack = 16;

constexpr POINT kNeighborSteps[8] = {
    {0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1},
};

}  // namespace

// The rows as the byte-block sweep reads them.
class CComponentRows {
public:
    explicit CComponentRows(CComponentScanner& scanner) : m_scanner(scanner) {}
    BYTE* Row(int y) { return m_scanner.Row(y); }

private:
    CComponentScanner& m_scanner;
};

CComponentScanner::~CComponentScanner() = default;

bool CComponentScanner::OnComponentPoints(std::span<const POINT>, bool) {
    return true;
}

bool CComponentScanner::Prepare() {
    m_connectivity = (m_options & kEightConnected) ? 8 : 4;
    m_pixels = static_cast<BYTE*>(m_bitmap->bmBits);
    m_rowBytes = m_bitmap->bmWidthBytes;
    m_width = m_bitmap->bmWidth;
    m_height = m_bitmap->bmHeight;
    if (!m_stack.SetSize(kInitialStack) || !m_stack.SetSize(0)) return false;
    m_depth = 0;
    if (!m_buffer.Alloc(int64_t{m_capacity} + kBufferSlack)) return false;
    m_entries = 0;
    if (!m_byteMap.Create(m_rowBytes + 8, std::max(m_height - 1, 0), false, true)) return false;
    if (!m_rowTable.Alloc(std::max(m_height, 1))) return false;
    for (int y = 0; y < m_height; ++y) m_rowTable[y] = m_pixels + int64_t{y} * m_rowBytes;
    m_componentCount = 0;
    return true;
}

void CComponentScanner::FreeBuffers() {
    m_buffer.Free();
    m_rowTable.Free();
    m_byteMap.Free();
}

bool CComponentScanner::ScanWindow() {
    return Run(m_bitmap, m_window.left, m_window.top, m_window.right, m_window.bottom);
}

void CComponentScanner::Widen(int x1, int y1, int x2, int y2) {
    if (m_firstPoint) {
        m_box = {x1, y1, x2, y2};
        m_firstPoint = false;
        return;
    }
    m_box.left = std::min(m_box.left, x1);
    m_box.top = std::min(m_box.top, y1);
    m_box.right = std::max(m_box.right, x2);
    m_box.bottom = std::max(m_box.bottom, y2);
}

void CComponentScanner::Count(int64_t pixels) {
    m_pixelCount = static_cast<int>(std::min<int64_t>(m_pixelCount + pixels, m_countLimit));
}

bool CComponentScanner::HandOverBatch() {
    const bool accepted =
        OnComponentPoints({m_buffer.GetData(), static_cast<size_t>(m_entries)}, false);
    m_entries = 0;
    return accepted;
}

bool CComponentScanner::GrowStack() {
    return m_stack.SetSize(std::max(2 * m_stack.GetSize(), kInitialStack));
}

// Every pixel of a component passes here once, so the rare work (a larger stack, a full batch)
// stays out of line and the rest can be inlined into the fill loop.
// The box already holds the component's first pixel when this is called.
[[gnu::always_inline]] inline bool CComponentScanner::Push(int x, int y) {
    if (m_depth == m_stack.GetSize() && !GrowStack()) return false;
    m_stack[m_depth++] = {x, y};
    m_box.left = std::min(m_box.left, x);
    m_box.top = std::min(m_box.top, y);
    m_box.right = std::max(m_box.right, x);
    m_box.bottom = std::max(m_box.bottom, y);
    Count(1);
    if (x >= m_window.left && x <= m_window.right && y >= m_window.top && y <= m_window.bottom) {
        m_buffer[m_entries++] = {x, y};
        if (m_entries >= m_capacity && !HandOverBatch()) return false;
    }
    Row(y)[x >> 3] &= static_cast<BYTE>(~(0x80 >> (x & 7)));
    return true;
}

bool CComponentScanner::TakeBlock(int column, int firstRow, int lastRow) {
    Widen(column * 8, firstRow, column * 8 + 7, lastRow);
    Count(int64_t{lastRow - firstRow + 1} * 8);
    const int x1 = std::max<int>(column * 8, m_window.left);
    const int x2 = std::min<int>(column * 8 + 7, m_window.right);
    const int y1 = std::max<int>(firstRow, m_window.top);
    const int y2 = std::min<int>(lastRow, m_window.bottom);
    if (x1 <= x2 && y1 <= y2) {
        m_buffer[m_entries++] = {kPaintBlockMark, 0};
        m_buffer[m_entries++] = {x1, y1};
        m_buffer[m_entries++] = {x2, y2};
        if (m_entries >= m_capacity && !HandOverBatch()) return false;
    }
    return Push(column * 8, lastRow + 1) && Push(column * 8, firstRow - 1);
}

bool CComponentScanner::ExtractComponent(int x, int y) {
    if (x < 0 || x >= m_width || y < 0 || y >= m_height) return ReportError(kTextOutside);
    if (!IsSet(x, y)) return true;
    m_depth = 0;
    m_entries = 0;
    m_pixelCount = 0;
    m_box = {x, y, x, y};
    m_firstPoint = false;
    if (!Push(x, y)) return false;

    // Blocks keep a byte clear of the image's sides, so that the side bytes they read exist.
    const ByteBlockLimits limits = {
        .firstColumn = 1,
        .lastColumn = (m_width - 9) / 8,
        .firstReadRow = 0,
        .lastReadRow = m_height - 1,
        .firstEndRow = 0,
        .lastEndRow = m_height - 1,
    };
    CComponentRows rows(*this);
    CByteBlockSweep<CComponentRows> sweep(rows, 0x00, m_byteMap, limits);
    const auto onBlock = [&](int column, int firstRow, int lastRow) {
        return TakeBlock(column, firstRow, lastRow);
    };
    const int stepCount = m_connectivity == 8 ? 8 : 4;
    // Every pixel of every component is popped here, so the sizes live in locals: the bit
    // writes of a push could alias the members, which would be read again for every neighbour.
    // Unsigned compares test both edges at once.
    const auto width = static_cast<unsigned>(m_width);
    const auto height = static_cast<unsigned>(m_height);
    const bool sweeps = m_width >= 9;
    while (m_depth > 0) {
        const POINT pixel = m_stack[--m_depth];
        if (sweeps && !sweep.Sweep(pixel.x, pixel.y, onBlock)) return false;
        for (int i = 0; i < stepCount; ++i) {
            const int nx = pixel.x + kNeighborSteps[i].x;
            const int ny = pixel.y + kNeighborSteps[i].y;
            // The edge test guards against a bitmap whose border is not clear.
            if (static_cast<unsigned>(nx) >= width || static_cast<unsigned>(ny) >= height) continue;
            if ((Row(ny)[nx >> 3] & (0x80 >> (nx & 7))) == 0) continue;
            if (!Push(nx, ny)) return false;
        }
    }
    ++m_componentCount;
    return OnComponentPoints({m_buffer.GetData(), static_cast<size_t>(m_entries)}, true);
}

}  // namespace qmtrace
