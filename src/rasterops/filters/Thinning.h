// Thinning of 1-bit line drawings to centre lines one pixel wide: the four-pass table filter that
// holds the rules, the two repair passes that give back a pixel where a table pass erased both
// pixels of a stroke two pixels wide, and the whole-buffer loop that alternates the passes until
// nothing changes.
#pragma once

#include <cstddef>
#include <memory>

#include "rasterops/filters/NeighborFilter.h"

namespace qmtrace {

class CProgressNotify;

class CThinningFilter : public CNeighborLutFilter {
public:
    // Option 1: passes 0 and 1 lose rule (b), and a pixel with one transition and two set
    // neighbours stays.
    static constexpr int kOptionKeepShortEnds = 1;

    CThinningFilter() : CNeighborLutFilter(4, -1) {}

    // Set before `BuildTables`: the rules depend on it.
    void SetOption(int option) { m_option = option; }
    int GetOption() const { return m_option; }

    // Thins the bound image: passes 0 and 1 in turn until nothing changes (at most
    // maxIterations), then with option 1 passes 2 and 3 once each.
    virtual bool Thin(int pass, int maxIterations);

    BYTE DecidePass0(const NeighborPixels& pixels) override;
    BYTE DecidePass1(const NeighborPixels& pixels) override;
    BYTE DecidePass2(const NeighborPixels& pixels) override;
    BYTE DecidePass3(const NeighborPixels& pixels) override;
    const char* GetNotConvergedMessage() const override;

private:
    int m_option = 0;
};

// The filter, or null with the error recorded.
std::unique_ptr<CThinningFilter> NewThinningFilter();

// The repair passes after a table pass that read `source` and wrote `destination`, both
// `byteCount` bytes of rows of `stride` bytes. They work from the third row to the third row from
// the end, reading one row above and below and one byte left and right of each byte, and give back
// the left (A) or right (B) pixel of a horizontal pair that the table pass erased whole.
// *unchangedOut (when given) tells whether the two ranges are equal afterwards.
void ThinningRowPassA(bool* unchangedOut, BYTE* destination, const BYTE* source, ptrdiff_t stride,
                      ptrdiff_t byteCount);
void ThinningRowPassB(bool* unchangedOut, BYTE* destination, const BYTE* source, ptrdiff_t stride,
                      ptrdiff_t byteCount);

// Mode bits of `ThinRasterLines`.
inline constexpr int kThinSwapSubPasses = 0x1;  // table1 with repair B first
inline constexpr int kThinRepair = 0x2;         // run the repair passes

// Where `ThinRasterLines` leaves its result.
enum class ThinResultIn { In = 0, Out = 1 };

// Thins the image in `in` (byteCount bytes in rows of `stride` bytes) with `out` as the second
// buffer of the same size, alternating the sub-passes of table0 and table1 until two in a row
// change nothing or `maxSubPasses` table passes have run. The caller provides one readable row
// before and after the range and one byte before and after it in both buffers. Reaching the limit
// fails with failAtLimit. A stop asked for by `progress` fails without a message. *subPassesOut
// (may be null) receives the number of sub-passes run, less the last one.
bool ThinRasterLines(BYTE* out, BYTE* in, ptrdiff_t stride, ptrdiff_t byteCount, const BYTE* table0,
                     const BYTE* table1, ThinResultIn resultIn, int maxSubPasses, bool failAtLimit,
                     int* subPassesOut, CProgressNotify* progress, int mode);

}  // namespace qmtrace
