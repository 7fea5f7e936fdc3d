/*
 * Runs filter passes over 1-bit images inside a clip rectangle. An Attach call clips the rectangle
 * to both images and hands it to Init, whose buffers a pass cannot do without. RunPass copies
 * source rows into a sliding window, lets ProcessRow compute one output row from it and merges
 * that row into the destination, leaving pixels beside the rectangle alone. In the table filter,
 * Run chooses the pass, ProcessRow finds its table, and ApplyNeighborLutToRow picks one of three
 * scans by which pixels the table can change.
 */
#include "rasterops/filters/NeighborFilter.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Messages.h"

namespace qmtrace {

namespace {

constexpr char kTextNotConverged[] = "ラスターイメージが収束していません。";
constexpr char kTextBadTableNumber[] = "system error : table 番号が正しくありません。";

// The bits of byte x1 / 8 from x1 on, and of byte x2 / 8 up to x2.
constexpr BYTE FirstByteMask(int x1) {
    // Pixel 0 is the top bit: x1 = 10 gives 0xFF >> 2 = 0x3F, which drops pixels 8 and 9.
    return static_cast<BYTE>(0xFF >> (x1 & 7));
}

constexpr BYTE LastByteMask(int x2) {
    // The cast cuts off what is shifted past the byte: x2 = 10 gives 0xFF << 5, kept as 0xE0,
    // pixels 8 to 10.
    return static_cast<BYTE>(0xFF << (7 - (x2 & 7)));
}

FilterImage ImageOf(const BITMAP& bitmap) {
    return {static_cast<BYTE*>(bitmap.bmBits), bitmap.bmWidth, bitmap.bmHeight,
            bitmap.bmWidthBytes};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Binding

bool CRasterFilterBase::AttachRaster(CBitmapS& bitmap, int x1, int y1, int x2, int y2) {
    return AttachBitmap(bitmap.GetBitmapRecord(), x1, y1, x2, y2);
}

bool CRasterFilterBase::AttachRasters(CBitmapS& destination, const CBitmapS& source, int x1, int y1,
                                      int x2, int y2) {
    return AttachBitmaps(destination.GetBitmapRecord(), source.GetBitmapRecord(), x1, y1, x2, y2);
}

bool CRasterFilterBase::AttachBitmap(const BITMAP& bitmap, int x1, int y1, int x2, int y2) {
    return AttachBitmaps(bitmap, bitmap, x1, y1, x2, y2);
}

bool CRasterFilterBase::AttachBitmaps(const BITMAP& destination, const BITMAP& source, int x1,
                                      int y1, int x2, int y2) {
    m_destination = ImageOf(destination);
    m_source = ImageOf(source);
    // A rectangle beyond either image would make the passes read and write outside its rows.
    const int right = std::min(m_source.width, m_destination.width) - 1;
    const int bottom = std::min(m_source.height, m_destination.height) - 1;
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, right);
    y2 = std::min(y2, bottom);
    // A rectangle wholly outside the images arrives here inverted: with width 100, x1 = 120 and x2
    // = 130 become 120 and 99. It is still passed on, and RunPass then processes no row.
    return Init(x1, y1, x2, y2);
}

bool CRasterFilterBase::Init(int /*x1*/, int /*y1*/, int /*x2*/, int /*y2*/) {
    return true;
}

// ---------------------------------------------------------------------------------------------
// The row window

CRowWindowFilter::CRowWindowFilter(int windowRows) : m_windowRows(windowRows | 1) {}

CRowWindowFilter::~CRowWindowFilter() = default;

const char* CRowWindowFilter::GetCancelMessage() const {
    return kTextCancelled;
}

bool CRowWindowFilter::Init(int x1, int y1, int x2, int y2) {
    // The call is virtual: in a CNeighborLutFilter it releases the tables as well as the row
    // buffers.
    Free();
    m_x1 = x1;
    m_y1 = y1;
    m_x2 = x2;
    m_y2 = y2;
    // Window rows are as wide as a whole source row, not just the clip range, so a byte has the
    // same index in the window, the output row and the image.
    m_windowStride = static_cast<ptrdiff_t>(m_source.rowBytes) + 2 * kWindowMargin;
    return m_window.Alloc(m_windowStride * m_windowRows, Fill::Zero) &&
           m_output.Alloc(static_cast<int64_t>(m_destination.rowBytes) + 2 * kOutputMargin,
                          Fill::Zero);
}

void CRowWindowFilter::Free() {
    m_window.Free();
    m_output.Free();
}

BYTE* CRowWindowFilter::WindowRow(int i) {
    const int half = (m_windowRows - 1) / 2;
    // Row numbers run from -half to half with the centre at 0. For three rows, row -1 starts
    // kWindowMargin bytes into the block.
    return m_window.GetData() + (half + i) * m_windowStride + kWindowMargin;
}

void CRowWindowFilter::ShiftInRow(int y, bool blank) {
    const int half = (m_windowRows - 1) / 2;
    const int firstByte = m_x1 >> 3;
    const int lastByte = m_x2 >> 3;
    const size_t count = lastByte - firstByte + 1;
    // The rows move up from the top one down, so each is copied before the next copy overwrites
    // it. For three rows: 0 to -1, then 1 to 0.
    for (int i = -half + 1; i <= half; ++i) {
        std::memcpy(WindowRow(i - 1) + firstByte, WindowRow(i) + firstByte, count);
    }
    BYTE* row = WindowRow(half) + firstByte;
    // Rows below the clip rectangle are never fetched from the source, since y may lie past its
    // last row.
    if (blank) {
        std::memset(row, 0, count);
        return;
    }
    std::memcpy(row, m_source.Row(y) + firstByte, count);
    // Clears the pixels of the edge bytes that lie outside the clip rectangle, so that they count
    // as background. When count is 1, both masks act on the same byte.
    row[0] &= FirstByteMask(m_x1);
    row[count - 1] &= LastByteMask(m_x2);
}

bool CRowWindowFilter::RunPass(bool* unchangedOut, const void* arg1, int arg2) {
    if (m_window.IsEmpty() || m_output.IsEmpty()) return false;
    OnBeginPass();
    // Drops the rows left by the previous pass; the rows above m_y1 have to read as background.
    m_window.FillBytes(0);
    bool changed = false;
    if (m_x1 <= m_x2 && m_y1 <= m_y2) {
        const int half = (m_windowRows - 1) / 2;
        // Loads one row fewer than the first centre needs, because the main loop shifts before it
        // computes. For three rows, m_y1 goes into row 1 here and reaches row 0 when the loop
        // shifts in m_y1 + 1.
        for (int i = 0; i < half; ++i) ShiftInRow(m_y1 + i, m_y1 + i > m_y2);
        const int firstByte = m_x1 >> 3;
        const int lastByte = m_x2 >> 3;
        const int byteCount = lastByte - firstByte + 1;
        BYTE* output = m_output.GetData() + kOutputMargin;
        const BYTE firstMask = FirstByteMask(m_x1);
        const BYTE lastMask = LastByteMask(m_x2);
        for (int y = m_y1; y <= m_y2; ++y) {
            ShiftInRow(y + half, y + half > m_y2);
            bool unchanged = true;
            // A failing kernel ends the pass at once: OnEndPass is not called, and the destination
            // keeps the rows written so far.
            if (!ProcessRow(&unchanged, output + firstByte, WindowRow(0) + firstByte,
                            m_windowStride, byteCount, arg1, arg2)) {
                return false;
            }
            changed = changed || !unchanged;
            // The output bytes line up with the image bytes; only bits x1 .. x2 are written.
            BYTE* target = m_destination.Row(y) + firstByte;
            const BYTE* result = output + firstByte;
            if (byteCount == 1) {
                // With one byte, both edges fall into it: x1 = 2 and x2 = 5 give 0x3F & 0xFC =
                // 0x3C. The general path below would ask memcpy for byteCount - 2 = -1 bytes.
                const BYTE mask = firstMask & lastMask;
                target[0] = static_cast<BYTE>((target[0] & ~mask) | (result[0] & mask));
                continue;
            }
            target[0] = static_cast<BYTE>((target[0] & ~firstMask) | (result[0] & firstMask));
            std::memcpy(target + 1, result + 1, byteCount - 2);
            const int last = byteCount - 1;
            target[last] =
                static_cast<BYTE>((target[last] & ~lastMask) | (result[last] & lastMask));
        }
    }
    OnEndPass();
    // Cancelling is noticed only after all rows are written, so the destination holds the complete
    // pass although the call returns false. *unchangedOut is not set then.
    if (IsCancelled()) {
        return ReportError(GetCancelMessage(), {.cancel = true});
    }
    if (unchangedOut) *unchangedOut = !changed;
    return true;
}

bool CRowWindowFilter::Repeat(int count, bool* unchangedOut, const void* arg1, int arg2) {
    // Each pass overwrites *unchangedOut, so it ends up describing the last pass only, and it
    // stays untouched when count < 1. Passes read m_source each time, so they build on one another
    // only if source and destination share their bits.
    for (int i = 0; i < count; ++i) {
        if (!RunPass(unchangedOut, arg1, arg2)) return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The table filter

CNeighborLutFilter::CNeighborLutFilter(int passCount, int cycleLength)
    : CRowWindowFilter(3), m_passCount(passCount), m_cycleLength(passCount) {
    SetCycleLength(cycleLength);
}

CNeighborLutFilter::~CNeighborLutFilter() = default;

void CNeighborLutFilter::SetCycleLength(int cycleLength) {
    // A cycle longer than the passes would run tables that do not exist.
    const int passes = std::clamp(m_passCount, 1, kMaxPasses);
    // Zero counts as "all passes" too. With two passes, a length of 0 or 3 gives 2, and a length
    // of 1 repeats pass 0.
    m_cycleLength = cycleLength < 1 ? passes : std::min(cycleLength, passes);
}

const char* CNeighborLutFilter::GetNotConvergedMessage() const {
    return kTextNotConverged;
}

bool CNeighborLutFilter::Init(int x1, int y1, int x2, int y2) {
    // The tables must come second: the base Init calls the virtual Free, which would discard
    // tables built before it.
    return CRowWindowFilter::Init(x1, y1, x2, y2) && BuildTables();
}

void CNeighborLutFilter::Free() {
    CRowWindowFilter::Free();
    m_tables.Free();
}

const BYTE* CNeighborLutFilter::GetTable(int pass) const {
    if (m_tables.IsEmpty() || pass < 0 || pass >= m_passCount) return nullptr;
    return m_tables.GetData() + pass * kNeighborTableSize;
}

bool CNeighborLutFilter::FillTable(int pass, BYTE* table) {
    // Asks the decision function once for each of the 512 neighbourhoods, so a subclass must
    // decide from the pixels alone; later changes to its state have no effect until the tables are
    // rebuilt.
    for (int index = 0; index < kNeighborTableSize; ++index) {
        const NeighborPixels pixels = NeighborPixels::FromIndex(index);
        switch (pass) {
            case 0: table[index] = DecidePass0(pixels); break;
            case 1: table[index] = DecidePass1(pixels); break;
            case 2: table[index] = DecidePass2(pixels); break;
            case 3: table[index] = DecidePass3(pixels); break;
            // Reached from the fifth pass on, so a pass count above kMaxPasses makes BuildTables
            // fail.
            default: ShowMessage(kTextBadTableNumber); return ReportError(kTextBadTableNumber);
        }
    }
    return true;
}

bool CNeighborLutFilter::BuildTables() {
    if (m_passCount < 1) return ReportError(kTextBadTableNumber);
    if (!m_tables.Alloc(static_cast<int64_t>(m_passCount) * kNeighborTableSize)) return false;
    for (int pass = 0; pass < m_passCount; ++pass) {
        if (!FillTable(pass, m_tables.GetData() + pass * kNeighborTableSize)) {
            // Leaves no half-filled block behind: GetTable returns null for an empty one, and
            // ProcessRow then reports an error.
            m_tables.Free();
            return false;
        }
    }
    return true;
}

bool CNeighborLutFilter::ProcessRow(bool* unchangedOut, BYTE* outBytes, const BYTE* windowBytes,
                                    ptrdiff_t windowStride, int byteCount, const void* arg1,
                                    int /*arg2*/) {
    // RunPass hands arg1 through unread; without it, pass 0 applies.
    const int pass = arg1 ? *static_cast<const int*>(arg1) : 0;
    const BYTE* table = GetTable(pass);
    if (!table) return ReportError(kTextBadTableNumber);
    ApplyNeighborLutToRow(unchangedOut, outBytes, windowBytes, windowStride, byteCount, table);
    return true;
}

bool CNeighborLutFilter::Run(int pass, int maxIterations, bool stopWhenUnchanged) {
    // A single pass ignores maxIterations and stopWhenUnchanged.
    if (pass >= 0) {
        if (!GetTable(pass)) return ReportError(kTextBadTableNumber);
        return RunPass(nullptr, &pass);
    }
    bool lastChanged = false;
    int current = 0;
    for (int iteration = 0; iteration < maxIterations; ++iteration) {
        bool unchanged = true;
        if (!RunPass(&unchanged, &current)) return false;
        lastChanged = !unchanged;
        if (stopWhenUnchanged && unchanged) break;
        // With a cycle length of 2, five iterations run passes 0, 1, 0, 1, 0.
        current = (current + 1) % m_cycleLength;
    }
    // lastChanged describes only the final pass run. With maxIterations < 1 no pass runs, it stays
    // false and the call succeeds.
    if (pass == kCycleUntilConverged && lastChanged) {
        return ReportError(GetNotConvergedMessage());
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The table kernel

namespace {

// Which pixels of a byte the kernel has to look up.
enum class Scan {
    SetPixels,    // clear centres stay clear: skip background, look up set bits only
    ClearPixels,  // set centres stay set: skip solid ink, look up clear bits only
    AllPixels,
};

// The three pixels around each bit of a byte: bit 9 is the last pixel of the byte before, bits
// 8..1 the byte, bit 0 the first pixel of the byte after.
inline unsigned RowWindow(const BYTE* byte) {
    // Bytes 0x01, 0x80, 0x80 give 0x200 | 0x100 | 1 = 0x301. Shifted right by 7 - pixel, the low
    // three bits are the left neighbour, the pixel and the right neighbour; for pixel 0 that is
    // 110.
    return (unsigned{byte[-1]} & 1u) << 9 | unsigned{byte[0]} << 1 | unsigned{byte[1]} >> 7;
}

template <Scan scan>
inline BYTE LookUpByte(const BYTE* in, ptrdiff_t stride, const BYTE* table) {
    const unsigned above = RowWindow(in - stride);
    const unsigned middle = RowWindow(in);
    const unsigned below = RowWindow(in + stride);
    const auto lookUp = [&](int pixel) {
        const int shift = 7 - pixel;
        // The layout must match NeighborBit. A middle row of 110 between empty rows gives 6 << 3 =
        // 48, which is kBitW and kBitCentre.
        const unsigned index =
            ((above >> shift) & 7u) << 6 | ((middle >> shift) & 7u) << 3 | ((below >> shift) & 7u);
        return table[index] != 0;
    };
    const BYTE centre = in[0];
    if constexpr (scan == Scan::AllPixels) {
        BYTE result = 0;
        for (int pixel = 0; pixel < 8; ++pixel) {
            if (lookUp(pixel)) result |= static_cast<BYTE>(0x80 >> pixel);
        }
        return result;
    } else {
        // Only the pixels of one colour need a look-up; the others keep their value.
        unsigned pending = scan == Scan::SetPixels ? centre : static_cast<BYTE>(~centre);
        BYTE result = centre;
        // Visits the pending pixels from left to right: 0x28 yields pixel 2, then pixel 4.
        // Look-ups read the input rows and not `result`, so a decision never affects its
        // neighbour.
        while (pending) {
            const int pixel = std::countl_zero(static_cast<uint8_t>(pending));
            const BYTE bit = static_cast<BYTE>(0x80 >> pixel);
            pending &= ~unsigned{bit};
            if (lookUp(pixel)) {
                result |= bit;
            } else {
                result &= static_cast<BYTE>(~bit);
            }
        }
        return result;
    }
}

template <Scan scan>
bool ScanBytes(BYTE* out, const BYTE* in, ptrdiff_t stride, ptrdiff_t byteCount,
               const BYTE* table) {
    // What the skipped words hold, and what the output of such a word is.
    constexpr BYTE kSkipByte = scan == Scan::ClearPixels ? 0xFF : 0x00;
    constexpr uint64_t kSkipWord = scan == Scan::ClearPixels ? ~uint64_t{0} : 0;
    // Writes the answer for all skipped bytes in advance, so `out` must not overlap `in`, which is
    // read afterwards.
    if constexpr (scan != Scan::AllPixels) std::memset(out, kSkipByte, byteCount);
    bool unchanged = true;
    ptrdiff_t i = 0;
    while (i < byteCount) {
        if constexpr (scan != Scan::AllPixels) {
            if (byteCount - i >= 8) {
                uint64_t word;
                std::memcpy(&word, in + i, sizeof word);
                if (word == kSkipWord) {
                    i += 8;
                    continue;
                }
            }
            // Catches single skip bytes in mixed words and in the last bytes of the range.
            // Skipping needs no update of `unchanged`, as input and output are equal there.
            if (in[i] == kSkipByte) {
                ++i;
                continue;
            }
        }
        const BYTE result = LookUpByte<scan>(in + i, stride, table);
        out[i] = result;
        unchanged = unchanged && result == in[i];
        ++i;
    }
    return unchanged;
}

}  // namespace

void ApplyNeighborLutToRow(bool* unchangedOut, BYTE* out, const BYTE* in, ptrdiff_t stride,
                           ptrdiff_t byteCount, const BYTE* table) {
    if (byteCount < 1) {
        if (unchangedOut) *unchangedOut = true;
        return;
    }
    constexpr int kCentre = 1 << kBitCentre;
    bool clearStaysClear = true;
    bool setStaysSet = true;
    // Sorts the table by what it can do: only clear pixels, only set them, or both. The choice
    // affects speed, not the result. It costs a walk over all 512 entries per call, which a caller
    // passing many rows at once pays only once.
    for (int index = 0; index < kNeighborTableSize; ++index) {
        if (index & kCentre) {
            setStaysSet = setStaysSet && table[index] != 0;
        } else {
            clearStaysClear = clearStaysClear && table[index] == 0;
        }
    }
    bool unchanged;
    // A table that changes nothing meets both conditions and takes this branch, where background
    // is skipped.
    if (clearStaysClear) {
        unchanged = ScanBytes<Scan::SetPixels>(out, in, stride, byteCount, table);
    } else if (setStaysSet) {
        unchanged = ScanBytes<Scan::ClearPixels>(out, in, stride, byteCount, table);
    } else {
        unchanged = ScanBytes<Scan::AllPixels>(out, in, stride, byteCount, table);
    }
    if (unchangedOut) *unchangedOut = unchanged;
}

}  // namespace qmtrace
