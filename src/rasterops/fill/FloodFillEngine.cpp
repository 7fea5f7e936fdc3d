/*
 * Fills a region of one colour in a 1-bit image by flipping its bits in place, so the image itself
 * records which pixels were visited. Fill checks the seed and pushes it, then DrainStack pops
 * waiting pixels, lets TryBlocks take solid byte-wide stretches and pushes the neighbours that
 * still have the old colour. Push and TakeBlock add to the area, the bounding box and the batch,
 * and Flush hands full batches to StorePoints. Setup has to run before Fill, since it takes the
 * window and allocates the batch and the block mask.
 */
#include "rasterops/fill/FloodFillEngine.h"

#include <algorithm>

#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/task/Progress.h"
#include "rasterops/fill/ByteBlocks.h"

namespace qmtrace {
namespace {

constexpr char kTextSeedOutside[] = "指定された位置が、ラスターの範囲外です。";
constexpr char kTextWrongSeedColor[] =
    "指定された位置のラスターデータの色が、正しくありませんので、計算できません。";
constexpr char kTextBorderReached[] =
    "ペイントデータの取得が、ラスターイメージの境界まで、達しました。";
constexpr char kTextNoRow[] = "programming error : 塗りつぶしの行アドレスが、取得できません。";
constexpr char kTextBadWindow[] = "programming error : 塗りつぶしの範囲が、正しくありません。";

constexpr int kInitialStack = 10000;
// Push and TakeBlock flush only after adding, and a block adds three records at once: 9999 waiting
// records can become 10002, which still fits in 10000 + 16.
constexpr int kBatchSlack = 16;
// Blocks are tried only this far inside the window, so that their side bytes and end rows are
// always inside it.
constexpr int kBlockMarginX = 64;
constexpr int kBlockMarginY = 8;

constexpr POINT kNeighborSteps[8] = {
    {0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1},
};

}  // namespace

CFloodFillEngine::CFloodFillEngine() = default;
CFloodFillEngine::~CFloodFillEngine() = default;

bool CFloodFillEngine::StorePoints(std::span<const POINT> /*records*/, bool /*final*/) {
    return true;
}

void CFloodFillEngine::GetWindowBounds(RECT& /*window*/) {}

bool CFloodFillEngine::Setup() {
    m_connectivity = (m_options & kEightConnected) ? 8 : 4;
    GetWindowBounds(m_window);
    // Coordinates index the row table and the bytes of a row directly, so none may be negative. An
    // empty window passes here and makes Fill refuse any seed.
    if (m_window.left < 0 || m_window.top < 0) return ReportError(kTextBadWindow);
    // Room for the first points is tried and given back: the stack keeps its depth itself.
    if (!m_stack.SetSize(kInitialStack)) return false;
    if (!m_stack.SetSize(0)) return false;
    m_depth = 0;
    if (!m_batch.Alloc(m_batchSize + kBatchSlack)) return false;
    const int lastColumn = (std::max(m_window.right, 0) + 7) / 8 + 8;
    return m_blockMask.Create(lastColumn, std::max(m_window.bottom, 0), false, true);
}

bool CFloodFillEngine::Fill(int x, int y, bool fillClear, CProgressNotify* progress) {
    m_borderReached = false;
    if (x < m_window.left || x > m_window.right || y < m_window.top || y > m_window.bottom)
        return ReportError(kTextSeedOutside);
    m_progress = progress;
    if (m_progress && !m_progress->ProcessProgress(0)) return false;
    // The stored bits decide: filling clear pixels of an inverted image gives true != true, so set
    // bits are what gets cleared.
    m_mode = fillClear != IsInverted() ? FillMode::SetClearPixels : FillMode::ClearSetPixels;
    // Row addresses from an earlier fill may no longer hold, so the table starts empty again
    // before the first row is asked for.
    if (!ForgetRows()) return false;
    const BYTE* seedRow = Row(y);
    if (!seedRow) return ReportMissingRow();
    if (!IsTarget(seedRow, x)) {
        m_wrongColor = true;
        return ReportError(kTextWrongSeedColor);
    }
    m_area = 0.0;
    m_box = {-1, -1, -1, -1};
    m_firstPixel = true;
    m_depth = 0;
    m_batchCount = 0;
    if (!Push(x, y) || !DrainStack()) return false;
    // The remainder goes out with the final flag, and the span is empty when the last flush took
    // everything.
    if (!StorePoints({m_batch.GetData(), static_cast<size_t>(m_batchCount)}, true)) return false;
    m_batchCount = 0;
    if (m_progress) {
        if (!m_progress->ProcessProgress(100)) return false;
        if (m_progress->ProcessCheckCancel()) return ReportCancel();
    }
    return true;
}

bool CFloodFillEngine::ForgetRows() {
    return Guarded([&] {
        m_rows.assign(static_cast<size_t>(m_window.bottom) + 1, nullptr);
        return true;
    });
}

BYTE* CFloodFillEngine::Row(int y) {
    BYTE*& row = m_rows[y];
    if (!row) row = GetRowAddress(y);
    return row;
}

bool CFloodFillEngine::ReportMissingRow() {
    return IsErrorPending() ? false : ReportError(kTextNoRow);
}

bool CFloodFillEngine::IsTarget(const BYTE* row, int x) const {
    const bool set = (row[x >> 3] & (0x80 >> (x & 7))) != 0;
    return set != (m_mode == FillMode::SetClearPixels);
}

bool CFloodFillEngine::IsBorderPixel(int x, int y) const {
    return x == m_window.left || x == m_window.right || y == m_window.top || y == m_window.bottom;
}

bool CFloodFillEngine::StopAtBorder() {
    // Points already flipped are handed over first, so that the receiver can put them back.
    // ResetError then clears whatever that call recorded, leaving the border as the reason for the
    // failure.
    StorePoints({m_batch.GetData(), static_cast<size_t>(m_batchCount)}, true);
    m_batchCount = 0;
    ResetError();
    m_borderReached = true;
    return ReportError(kTextBorderReached);
}

void CFloodFillEngine::Widen(int x1, int y1, int x2, int y2) {
    if (m_firstPixel) {
        m_box = {x1, y1, x2, y2};
        m_firstPixel = false;
        return;
    }
    m_box.left = std::min(m_box.left, x1);
    m_box.top = std::min(m_box.top, y1);
    m_box.right = std::max(m_box.right, x2);
    m_box.bottom = std::max(m_box.bottom, y2);
}

bool CFloodFillEngine::Push(int x, int y) {
    // Tested before anything changes, so the edge pixel is neither flipped nor reported.
    if ((m_options & kStopAtBorder) && IsBorderPixel(x, y)) return StopAtBorder();
    if (m_depth == m_stack.GetSize() &&
        !m_stack.SetSize(std::max(2 * m_stack.GetSize(), kInitialStack)))
        return false;
    m_stack[m_depth++] = {x, y};
    Widen(x, y, x, y);
    m_area += 1.0;
    m_batch[m_batchCount++] = {x, y};
    // The point is reported before it is flipped. When the flush fails, the pixel keeps its old
    // bit, and an undo that writes the old colour there changes nothing.
    if (m_batchCount >= m_batchSize && !Flush()) return false;
    Row(y)[x >> 3] ^= static_cast<BYTE>(0x80 >> (x & 7));  // fetched when it was tested
    return true;
}

int CFloodFillEngine::ProgressPercent() const {
    const double windowArea = static_cast<double>(int64_t{m_window.right} - m_window.left + 1) *
                              static_cast<double>(int64_t{m_window.bottom} - m_window.top + 1);
    return RoundToInt(m_area / windowArea * 100.0);
}

bool CFloodFillEngine::Flush() {
    const bool stored = StorePoints({m_batch.GetData(), static_cast<size_t>(m_batchCount)}, false);
    m_batchCount = 0;
    if (!stored) return false;
    if (m_progress) {
        if (!m_progress->ProcessProgress(ProgressPercent())) return false;
        if (m_progress->ProcessCheckCancel()) return ReportCancel();
    }
    return true;
}

bool CFloodFillEngine::TakeBlock(int column, int firstRow, int lastRow) {
    const int x1 = std::max(column * 8, static_cast<int>(m_window.left));
    const int x2 = std::min(column * 8 + 7, static_cast<int>(m_window.right));
    // The margins keep blocks off the edge; the check stands for windows too small to have any.
    if ((m_options & kStopAtBorder) && (x1 == m_window.left || x2 == m_window.right ||
                                        IsBorderPixel(x1, firstRow) || IsBorderPixel(x1, lastRow)))
        return StopAtBorder();
    // Column 12 with rows 40 to 59 covers x 96 to 103 and adds 8 * 20 = 160 pixels.
    m_area += 8.0 * (lastRow - firstRow + 1);
    Widen(x1, firstRow, x2, lastRow);
    m_batch[m_batchCount++] = {kPaintBlockMark, 0};
    m_batch[m_batchCount++] = {x1, firstRow};
    m_batch[m_batchCount++] = {x2, lastRow};
    if (m_batchCount >= m_batchSize && !Flush()) return false;
    // The fill goes on from the rows just below and above the block. Push flips without testing
    // the colour, so both pixels must still have the old one.
    return Push(column * 8, lastRow + 1) && Push(column * 8, firstRow - 1);
}

bool CFloodFillEngine::TryBlocks(int x, int y) {
    // Being too near the edge is no failure: the pixel is then handled through its neighbours
    // alone.
    if (x < m_window.left + kBlockMarginX || x > m_window.right - kBlockMarginX ||
        y < m_window.top + kBlockMarginY || y > m_window.bottom - kBlockMarginY)
        return true;
    // For a window from 0 to 799 the columns run from 63 / 8 = 7 to 736 / 8 = 92, that is pixels
    // 56 to 743: the first rounds up and the last down to whole bytes.
    const ByteBlockLimits limits = {
        .firstColumn = (m_window.left + kBlockMarginX - 8 + 7) / 8,
        .lastColumn = (m_window.right - kBlockMarginX + 8 - 7) / 8,
        .firstReadRow = m_window.top,
        .lastReadRow = m_window.bottom,
        .firstEndRow = m_window.top + kBlockMarginY,
        .lastEndRow = m_window.bottom - kBlockMarginY,
    };
    const BYTE flip = m_mode == FillMode::SetClearPixels ? 0xFF : 0x00;
    CByteBlockSweep<CFloodFillEngine> sweep(*this, flip, m_blockMask, limits);
    const bool swept = sweep.Sweep(x, y, [&](int column, int firstRow, int lastRow) {
        return TakeBlock(column, firstRow, lastRow);
    });
    return swept && !IsErrorPending();
}

bool CFloodFillEngine::DrainStack() {
    const int stepCount = m_connectivity == 8 ? 8 : 4;
    while (m_depth > 0) {
        // The pixel was flipped and counted when pushed, so only its neighbours are left to test.
        // It is copied because Push may resize the stack.
        const POINT pixel = m_stack[--m_depth];
        if (!TryBlocks(pixel.x, pixel.y)) return false;
        // The rows above, at and below the pixel; null outside the window.
        BYTE* rows[3] = {};
        for (int dy = -1; dy <= 1; ++dy) {
            const int y = pixel.y + dy;
            if (y < m_window.top || y > m_window.bottom) continue;
            if (!(rows[dy + 1] = Row(y))) return ReportMissingRow();
        }
        for (int i = 0; i < stepCount; ++i) {
            const int x = pixel.x + kNeighborSteps[i].x;
            const BYTE* row = rows[kNeighborSteps[i].y + 1];
            if (!row || x < m_window.left || x > m_window.right || !IsTarget(row, x)) continue;
            if (!Push(x, pixel.y + kNeighborSteps[i].y)) return false;
        }
    }
    return true;
}

}  // namespace qmtrace
