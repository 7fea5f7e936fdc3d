/*
 * Decides from a pixel's eight neighbours whether thinning may clear it, and runs such decisions
 * over whole images until they settle. CThinningFilter gives the decisions to its base filter pass
 * by pass, while ThinRasterLines works from ready tables on two buffers. There each sub-pass reads
 * one buffer and writes the other, and an optional repair pass then compares the two, so it has to
 * run before the next sub-pass overwrites its source. Two sub-passes in a row without a change,
 * the limit or the progress object end the loop.
 */
#include "rasterops/filters/Thinning.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>

#include "foundation/ArrayEx.h"
#include "foundation/ByteOrder.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/task/Progress.h"

namespace qmtrace {

namespace {

constexpr char kTextThickLinesFilter[] = "太い線があるため、細線化できません";
constexpr char kTextThickLines[] = "線が太すぎて、細線化できません。";

// ---------------------------------------------------------------------------------------------
// The rules. B counts the set neighbours, A the clear-to-set steps round the ring.

bool FitsRuleA(const NeighborPixels& p) {
    // With no or one set neighbour a pixel stays, which keeps dots and line ends; with eight it is
    // interior. One transition means that the set neighbours form a single run, so clearing the
    // pixel cannot part them: with only n and s set there are two transitions and the pixel stays.
    const int set = p.CountSet();
    // 7, not the textbook 6: a pixel in the notch of a solid area goes too.
    return set >= 2 && set <= 7 && p.CountTransitions() == 1;
}

// Passes when e or s is clear, or when both n and w are. In a horizontal stroke two pixels high,
// the upper row has e, s and w set and stays while the lower row goes, so one pass does not take
// both.
bool ClearedByRuleA0(const NeighborPixels& p) {
    return FitsRuleA(p) && !(p.n && p.e && p.s) && !(p.e && p.s && p.w);
}

// The opposite sides: passes when n or w is clear, or when both e and s are.
bool ClearedByRuleA1(const NeighborPixels& p) {
    return FitsRuleA(p) && !(p.n && p.e && p.w) && !(p.n && p.s && p.w);
}

// The corners of diagonal strokes two pixels wide, which rule (a) leaves.
bool ClearedByRuleB0(const NeighborPixels& p) {
    // With n and e set and s, sw and w clear, two transitions are only possible if ne is clear. n
    // and e then still touch diagonally, so the stroke holds together without this corner. The
    // second case is the same with e and s, and se clear.
    if (p.CountTransitions() != 2) return false;
    return (p.n && p.e && !p.s && !p.sw && !p.w) || (p.e && p.s && !p.n && !p.w && !p.nw);
}

// The same corners on the w side, where two transitions imply that nw or sw is clear.
bool ClearedByRuleB1(const NeighborPixels& p) {
    if (p.CountTransitions() != 2) return false;
    return (p.n && p.w && !p.e && !p.se && !p.s) || (p.s && p.w && !p.n && !p.ne && !p.e);
}

BYTE Decide(const NeighborPixels& p, int option, bool (*ruleA)(const NeighborPixels&),
            bool (*ruleB)(const NeighborPixels&)) {
    // A clear pixel stays clear, so no decision ever adds ink.
    if (!p.centre) return 0;
    if (option == CThinningFilter::kOptionKeepShortEnds) {
        // Two neighbours side by side, such as n and ne, give one transition and would satisfy the
        // count in rule (a); here they protect the pixel.
        const bool shortEnd = p.CountTransitions() == 1 && p.CountSet() == 2;
        return !shortEnd && ruleA(p) ? 0 : 1;
    }
    return ruleA(p) || ruleB(p) ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// The pair tables of the repair passes. Pixel k of a byte is bit 7 - k.

constexpr bool PixelOf(int value, int k) {
    // Positions outside the byte read as clear, so marks near its edges are provisional until
    // IsRunOfTwo has looked at the adjoining bytes.
    return k >= 0 && k <= 7 && ((value >> (7 - k)) & 1) != 0;
}

// Marks pixel k when it may be the left pixel of a run of exactly two; a neighbour outside the
// byte imposes nothing, so pixel 7 only needs pixel 6 clear.
constexpr std::array<BYTE, 256> BuildLeftPairTable() {
    // For example 0x60 has pixels 1 and 2 set and gets the mark 0x40 for pixel 1; 0x70 is a run of
    // three and gets none.
    std::array<BYTE, 256> table = {};
    for (int value = 0; value < 256; ++value) {
        BYTE marks = 0;
        for (int k = 0; k < 8; ++k) {
            const bool mark = k == 7 ? PixelOf(value, 7) && !PixelOf(value, 6)
                                     : PixelOf(value, k) && PixelOf(value, k + 1) &&
                                           !PixelOf(value, k - 1) && !PixelOf(value, k + 2);
            if (mark) marks |= static_cast<BYTE>(0x80 >> k);
        }
        table[value] = marks;
    }
    return table;
}

// The mirror image, marking the right pixel: 0x60 gives 0x20. Pixel 0 only needs pixel 1 clear, as
// its partner would be in the byte before.
constexpr std::array<BYTE, 256> BuildRightPairTable() {
    std::array<BYTE, 256> table = {};
    for (int value = 0; value < 256; ++value) {
        BYTE marks = 0;
        for (int k = 0; k < 8; ++k) {
            const bool mark = k == 0 ? PixelOf(value, 0) && !PixelOf(value, 1)
                                     : PixelOf(value, k - 1) && PixelOf(value, k) &&
                                           !PixelOf(value, k - 2) && !PixelOf(value, k + 1);
            if (mark) marks |= static_cast<BYTE>(0x80 >> k);
        }
        table[value] = marks;
    }
    return table;
}

constexpr std::array<BYTE, 256> kLeftPairTable = BuildLeftPairTable();
constexpr std::array<BYTE, 256> kRightPairTable = BuildRightPairTable();

enum class PairSide { Left, Right };

inline bool PixelAt(const BYTE* byte, int k) {
    return (*byte & (0x80 >> k)) != 0;
}

// Whether marked pixel k of the byte at `source` and its partner form a run of exactly two, once
// the neighbouring bytes are looked at; `partner` gets the partner's byte and pixel.
template <PairSide side>
bool IsRunOfTwo(const BYTE* source, int k, ptrdiff_t& partnerOffset, int& partnerPixel) {
    if constexpr (side == PairSide::Left) {
        partnerOffset = k == 7 ? 1 : 0;
        partnerPixel = k == 7 ? 0 : k + 1;
        if (k == 7) return PixelAt(source + 1, 0) && !PixelAt(source + 1, 1);
        if (k == 6) return !PixelAt(source + 1, 0);
        if (k == 0) return !PixelAt(source - 1, 7);
    } else {
        partnerOffset = k == 0 ? -1 : 0;
        partnerPixel = k == 0 ? 7 : k - 1;
        if (k == 0) return PixelAt(source - 1, 7) && !PixelAt(source - 1, 6);
        if (k == 1) return !PixelAt(source - 1, 7);
        if (k == 7) return !PixelAt(source + 1, 0);
    }
    // For the other pixels, 1 to 5 on the left side and 2 to 6 on the right, the table saw the
    // pair and both its neighbours inside the byte, so the mark is final.
    return true;
}

template <PairSide side>
void RepairPairs(bool* unchangedOut, BYTE* destination, const BYTE* source, ptrdiff_t stride,
                 ptrdiff_t byteCount) {
    const ptrdiff_t begin = 2 * stride;
    const ptrdiff_t end = byteCount - 2 * stride;
    // Four rows or fewer leave no row to work on, and the pass then reports no change.
    if (end <= begin) {
        if (unchangedOut) *unchangedOut = true;
        return;
    }
    const std::array<BYTE, 256>& table = side == PairSide::Left ? kLeftPairTable : kRightPairTable;
    ptrdiff_t i = begin;
    while (i < end) {
        if (end - i >= 8) {
            // Loaded big-endian, the first byte is the highest, so leading zero bits count pixels
            // from the left. Bytes 00 00 18 at the front give 19 zeros, and 19 / 8 skips two
            // bytes.
            const uint64_t word = LoadBigEndian64(source + i);
            if (word == 0) {
                i += 8;
                continue;
            }
            // Go straight to the word's first byte with ink: white bytes hold no pairs.
            i += std::countl_zero(word) / 8;
        }
        const BYTE value = source[i];
        unsigned marks = (value == 0x00 || value == 0xFF) ? 0 : table[value];
        while (marks) {
            const int k = std::countl_zero(static_cast<uint8_t>(marks));
            marks &= ~(0x80u >> k);
            ptrdiff_t partnerOffset = 0;
            int partnerPixel = 0;
            if (!IsRunOfTwo<side>(source + i, k, partnerOffset, partnerPixel)) continue;
            BYTE* target = destination + i;
            // Only a pair that the table pass erased whole is repaired.
            if (PixelAt(target, k) || PixelAt(target + partnerOffset, partnerPixel)) continue;
            const BYTE bit = static_cast<BYTE>(0x80 >> k);
            // The pixel returns only if the source had ink next to it in the column and the
            // destination lost that as well; ink above is asked about only when there was none
            // below. Rows are walked downwards, so the row below shows the table pass's result
            // alone, while the row above may already hold repaired pixels. A pair without ink
            // above or below its marked pixel is not repaired.
            if (source[i + stride] & bit) {
                if (!(target[stride] & bit)) *target |= bit;
            } else if (source[i - stride] & bit) {
                if (!(target[-stride] & bit)) *target |= bit;
            }
        }
        ++i;
    }
    // Compared afresh, because a repair can undo the very change that the table pass reported.
    if (unchangedOut) {
        *unchangedOut = std::memcmp(destination + begin, source + begin, end - begin) == 0;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The filter

BYTE CThinningFilter::DecidePass0(const NeighborPixels& pixels) {
    return Decide(pixels, m_option, ClearedByRuleA0, ClearedByRuleB0);
}

BYTE CThinningFilter::DecidePass1(const NeighborPixels& pixels) {
    return Decide(pixels, m_option, ClearedByRuleA1, ClearedByRuleB1);
}

// Passes 2 and 3 apply rule (b) alone, which passes 0 and 1 leave out under kOptionKeepShortEnds.
BYTE CThinningFilter::DecidePass2(const NeighborPixels& pixels) {
    return pixels.centre && !ClearedByRuleB0(pixels);
}

BYTE CThinningFilter::DecidePass3(const NeighborPixels& pixels) {
    return pixels.centre && !ClearedByRuleB1(pixels);
}

const char* CThinningFilter::GetNotConvergedMessage() const {
    return kTextThickLinesFilter;
}

bool CThinningFilter::Thin(int pass, int maxIterations) {
    // A cycle of two keeps passes 2 and 3 out of the repetition; they are run by number below, and
    // pass 3 only if pass 2 succeeded.
    SetCycleLength(2);
    if (!Run(pass, maxIterations, true)) return false;
    if (m_option != kOptionKeepShortEnds) return true;
    return Run(2, 1, false) && Run(3, 1, false);
}

std::unique_ptr<CThinningFilter> NewThinningFilter() {
    return NewObject<CThinningFilter>();
}

// ---------------------------------------------------------------------------------------------
// The repair passes and the whole-buffer loop

void ThinningRowPassA(bool* unchangedOut, BYTE* destination, const BYTE* source, ptrdiff_t stride,
                      ptrdiff_t byteCount) {
    RepairPairs<PairSide::Left>(unchangedOut, destination, source, stride, byteCount);
}

void ThinningRowPassB(bool* unchangedOut, BYTE* destination, const BYTE* source, ptrdiff_t stride,
                      ptrdiff_t byteCount) {
    RepairPairs<PairSide::Right>(unchangedOut, destination, source, stride, byteCount);
}

namespace {

using RepairPass = void (*)(bool*, BYTE*, const BYTE*, ptrdiff_t, ptrdiff_t);

// A table with the repair pass that belongs to it; a null repair means the table pass stands
// alone.
struct SubPass {
    const BYTE* table;
    RepairPass repair;
};

// What the loop asks of the caller's progress object between sub-passes: false stops it.
bool KeepGoing(CProgressNotify* progress, int count, int maxSubPasses) {
    // The division is done in double, since whole numbers would give 0 until the end: 5 of 20
    // sub-passes report 25.
    if (!progress) return true;
    if (progress->ProcessCheckCancel()) return false;
    return progress->ProcessProgress(RoundToInt(static_cast<double>(count) / maxSubPasses * 100));
}

enum class LoopState { Running, Finished, AtLimit, Stopped };

}  // namespace

bool ThinRasterLines(BYTE* out, BYTE* in, ptrdiff_t stride, ptrdiff_t byteCount, const BYTE* table0,
                     const BYTE* table1, ThinResultIn resultIn, int maxSubPasses, bool failAtLimit,
                     int* subPassesOut, CProgressNotify* progress, int mode) {
    // A negative count would turn into a huge size in the memcpy below.
    byteCount = std::max<ptrdiff_t>(byteCount, 0);
    SubPass first = {table0, ThinningRowPassA};
    SubPass second = {table1, ThinningRowPassB};
    // Swapped as pairs, so each table keeps its own repair pass.
    if (mode & kThinSwapSubPasses) std::swap(first, second);
    if (!(mode & kThinRepair)) first.repair = second.repair = nullptr;

    if (progress && !progress->ProcessProgress(0)) return false;
    if (subPassesOut) *subPassesOut = 0;
    // Both start false, so the loop cannot finish before each sub-pass has run once.
    bool firstUnchanged = false;
    bool secondUnchanged = false;
    int count = 0;
    const auto runSubPass = [&](const SubPass& pass, BYTE* to, const BYTE* from, bool& unchanged) {
        ApplyNeighborLutToRow(&unchanged, to, from, stride, byteCount, pass.table);
        if (pass.repair) pass.repair(&unchanged, to, from, stride, byteCount);
    };
    const auto afterSubPass = [&] {
        // Tested before counting, so the sub-pass that confirms the end is not counted, and
        // finishing wins over the limit. An image that is thin already ends with a count of 1 if
        // the limit is above 1.
        if (firstUnchanged && secondUnchanged) return LoopState::Finished;
        ++count;
        if (count >= maxSubPasses) return LoopState::AtLimit;
        return KeepGoing(progress, count, maxSubPasses) ? LoopState::Running : LoopState::Stopped;
    };
    LoopState state = LoopState::Running;
    bool latestInOut = false;
    while (state == LoopState::Running) {
        runSubPass(first, out, in, firstUnchanged);
        latestInOut = true;
        state = afterSubPass();
        if (state != LoopState::Running) break;
        runSubPass(second, in, out, secondUnchanged);
        latestInOut = false;
        state = afterSubPass();
    }
    // A stop asked for by the progress object leaves the buffers as they are.
    if (state == LoopState::Stopped) return false;

    // Reaching the limit comes through here too, so the caller gets the partly thinned image and
    // the count even when the call then fails.
    const bool wantInOut = resultIn == ThinResultIn::Out;
    if (latestInOut != wantInOut) {
        std::memcpy(wantInOut ? out : in, latestInOut ? out : in, byteCount);
    }
    if (subPassesOut) *subPassesOut = count;
    if (state == LoopState::AtLimit && failAtLimit) return ReportError(kTextThickLines);
    if (progress) {
        // A cancel this late fails the call although the result is already in place.
        if (progress->ProcessCheckCancel()) return false;
        if (!progress->ProcessProgress(100)) return false;
    }
    return true;
}

}  // namespace qmtrace
