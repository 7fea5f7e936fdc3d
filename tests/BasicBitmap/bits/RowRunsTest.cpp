/*
 * Checks how rows of bits become lists of horizontal runs and what is done with those lists. Bits
 * are scanned into runs, optionally scaled or first packed by a whole factor; the runs are then
 * turned into the gaps between them or mapped through column tables. Slow models in plain loops
 * give the expected values for random rows, and small rows worked by hand pin the rounding and
 * merging. Runs include both end columns, come from left to right, and are joined when they touch.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "BasicBitmap/bits/RowRuns.h"
#include "foundation/Numeric.h"

namespace qmtrace {
namespace {

// Holds just the two ends of a run, so that lists compare with == and print readably when a test
// fails.
struct Span {
    int x1;
    int x2;
    bool operator==(const Span&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Span& run) {
    return out << "(" << run.x1 << ", " << run.x2 << ")";
}

std::vector<Span> ToRuns(const RASTER_RUN* runs, int count) {
    std::vector<Span> result;
    result.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) result.push_back({runs[i].x1, runs[i].x2});
    return result;
}

bool Bit(const std::vector<BYTE>& row, int x) {
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

// Each pixel is ink with probability inkShare. The seed is fixed by the caller, so a failing row
// can be made again.
std::vector<BYTE> RandomRow(int bytes, double inkShare, unsigned seed) {
    std::mt19937 random(seed);
    std::bernoulli_distribution ink(inkShare);
    std::vector<BYTE> row(bytes);
    for (int x = 0; x < bytes * 8; ++x) {
        if (ink(random)) row[x >> 3] |= 0x80 >> (x & 7);
    }
    return row;
}

// The scanner as the row code defines it: whole bytes, whole nibbles and single bits, each
// scaled on its own and merged with the one before when they touch.
std::vector<Span> ScanNaively(const std::vector<BYTE>& bytes, double scale, int xBase,
                              bool noScale) {
    std::vector<Span> runs;
    // Adds the piece of n pixels from p. The base is added before scaling: pixel 3 with base 5 at
    // scale 2 becomes 16..17.
    const auto add = [&](int p, int n) {
        int x1 = xBase + p;
        int x2 = x1 + n - 1;
        if (!noScale) {
            const int s1 = RoundToInt(x1 * scale);
            // When enlarging, a piece ends just before the scaled start of the next pixel, so
            // neighbours still touch: pixel 3 at scale 2 is 6..7. When reducing, the last pixel
            // itself is rounded, as the end computed the other way could fall before the start.
            const int s2 = scale >= 1.0 ? RoundToInt((x2 + 1) * scale) - 1 : RoundToInt(x2 * scale);
            x1 = s1;
            x2 = s2;
        }
        // A difference of 1 means adjacent columns; 0 or less means that reduced pieces landed on
        // the same column. Pieces arrive from left to right and rounding keeps their order, so the
        // new end can simply replace the old one.
        if (!runs.empty() && x1 - runs.back().x2 <= 1) {
            runs.back().x2 = x2;
        } else {
            runs.push_back({x1, x2});
        }
    };
    for (int i = 0; i < static_cast<int>(bytes.size()); ++i) {
        const int b = bytes[i];
        if (b == 0) continue;
        if (b == 0xFF) {
            add(8 * i, 8);
            continue;
        }
        for (int half = 0; half < 2; ++half) {
            const int nibble = half == 0 ? b >> 4 : b & 15;
            if (nibble == 15) {
                add(8 * i + 4 * half, 4);
                continue;
            }
            for (int bit = 0; bit < 4; ++bit) {
                if (nibble & (8 >> bit)) add(8 * i + 4 * half + bit, 1);
            }
        }
    }
    return runs;
}

std::vector<Span> Scan(const std::vector<BYTE>& bytes, double scale, int xBase, bool noScale) {
    // Eight pixels hold at most four separate runs, as in 0xAA. The extra element keeps the array
    // from being empty for an empty row.
    std::vector<RASTER_RUN> out(bytes.size() * 4 + 1);
    const int count = ScanRowRuns(out.data(), bytes.data(), static_cast<int>(bytes.size()), scale,
                                  xBase, noScale);
    return ToRuns(out.data(), count);
}

TEST(RowRunScanner, GivesTheRunsOfTheExamples) {
    // The full byte gives 0..7 and the next bit 8..8; they touch and become one run.
    EXPECT_EQ(Scan({0xFF, 0x80}, 1.0, 0, true), (std::vector<Span>{{0, 8}}));
    EXPECT_EQ(Scan({0xF0, 0x0F}, 1.0, 0, true), (std::vector<Span>{{0, 3}, {12, 15}}));
    // Pixel 7 goes to 1.75, rounded to 2, and column 1 stays free between the runs.
    EXPECT_EQ(Scan({0x81}, 0.25, 0, false), (std::vector<Span>{{0, 0}, {2, 2}}));
    // Here pixel 7 goes to 0.875, rounded to 1, which touches the run at 0.
    EXPECT_EQ(Scan({0x81}, 0.125, 0, false), (std::vector<Span>{{0, 1}}));
    EXPECT_EQ(Scan({0x10}, 2.0, 0, false), (std::vector<Span>{{6, 7}}));
    EXPECT_EQ(Scan({}, 1.0, 0, true), (std::vector<Span>{}));
}

TEST(RowRunScanner, EqualsThePiecewiseScanAtEveryScale) {
    for (const int bytes : {1, 7, 15, 16, 17, 33, 200}) {
        for (const double share : {0.05, 0.5, 0.95}) {
            const std::vector<BYTE> row = RandomRow(bytes, share, bytes * 31 + int(share * 100));
            for (const double scale : {1.0, 0.03, 0.25, 0.3, 0.5, 0.77, 1.5, 2.0, 3.3}) {
                // The negative base sends columns left of 0 through the rounding too.
                for (const int xBase : {0, -5, 8, 13}) {
                    EXPECT_EQ(Scan(row, scale, xBase, false), ScanNaively(row, scale, xBase, false))
                        << bytes << " bytes, scale " << scale << ", base " << xBase;
                }
            }
            EXPECT_EQ(Scan(row, 1.0, 3, true), ScanNaively(row, 1.0, 3, true));
        }
    }
}

TEST(RowRunExtraction, ReadsOnlyTheRangeAndLeavesTheRow) {
    const std::vector<BYTE> full(4, 0xFF);
    std::vector<RASTER_RUN> out(40);
    ASSERT_EQ(ExtractRowRuns(out.data(), full.data(), 3, 12, false), 1);
    EXPECT_EQ(ToRuns(out.data(), 1), (std::vector<Span>{{3, 12}}));
    // With true as the last argument the result has one entry for each set pixel in place of one
    // for each run.
    ASSERT_EQ(ExtractRowRuns(out.data(), full.data(), 3, 12, true), 10);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[i].x, 3 + i);
    EXPECT_EQ(full, std::vector<BYTE>(4, 0xFF));
}

TEST(RowRunExtraction, EqualsTheBitsOfEveryRange) {
    const std::vector<BYTE> row = RandomRow(9, 0.5, 7);
    std::vector<RASTER_RUN> out(80);
    // Steps of 3 bring the left end to every bit position within a byte.
    for (int x1 = 0; x1 < 72; x1 += 3) {
        for (int x2 = x1; x2 < 72; x2 += 5) {
            std::vector<int> expected;
            for (int x = x1; x <= x2; ++x) {
                if (Bit(row, x)) expected.push_back(x);
            }
            const int count = ExtractRowRuns(out.data(), row.data(), x1, x2, true);
            std::vector<int> pixels;
            pixels.reserve(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) pixels.push_back(out[i].x);
            EXPECT_EQ(pixels, expected) << x1 << ".." << x2;
        }
    }
}

TEST(RowRunExtraction, ReadsABitmapRecordRow) {
    // Row 1 is 0x3C 0x01, with ink at 2..5 and 15.
    std::vector<BYTE> bits = {0x00, 0x00, 0x3C, 0x01};
    const BITMAP bitmap = {0, 16, 2, 2, 1, 1, bits.data()};
    std::vector<RASTER_RUN> out(16);
    EXPECT_EQ(ExtractBitmapRowRuns(out.data(), bitmap, 1, 0, 15, 0), 2);
    EXPECT_EQ(ToRuns(out.data(), 2), (std::vector<Span>{{2, 5}, {15, 15}}));
    // With 16 as the last argument the same row gives 5 entries, its number of set pixels, where 0
    // gave two runs.
    EXPECT_EQ(ExtractBitmapRowRuns(out.data(), bitmap, 1, 0, 15, 16), 5);
}

TEST(ScaledRowRuns, ReductionFirstOrsGroupsOfPixels) {
    // 64 pixels with ink at 0 and 40, a tenth of the size: reduced by 8, then scaled by 0.8.
    std::vector<BYTE> row(8, 0);
    row[0] = 0x80;
    row[5] = 0x80;
    std::vector<RASTER_RUN> out(20);
    // Starts at an impossible value, so that the call has to store the count.
    int count = -1;
    ASSERT_TRUE(ExtractScaledRowRuns(&count, out.data(), row.data(), 8, 0.1, 0, false, true));
    // Pixel 40 falls into group 5 of eight pixels, and 5 * 0.8 = 4.
    EXPECT_EQ(ToRuns(out.data(), count), (std::vector<Span>{{0, 0}, {4, 4}}));
    // Without the reduction every pixel is scaled on its own.
    ASSERT_TRUE(ExtractScaledRowRuns(&count, out.data(), row.data(), 8, 0.1, 0, false, false));
    // Pixel 40 goes straight to 40 * 0.1 = 4, so both ways agree for this row.
    EXPECT_EQ(ToRuns(out.data(), count), (std::vector<Span>{{0, 0}, {4, 4}}));
}

std::vector<BYTE> PackNaively(const std::vector<BYTE>& src, int factor) {
    // Rounded up, so a last incomplete group still gets its bit: 3 bytes by 2 need 2 bytes. One
    // zero byte follows, as the packers write it too.
    const int outBytes = (static_cast<int>(src.size()) + factor - 1) / factor;
    std::vector<BYTE> out(outBytes + 1, 0);
    for (int group = 0; group < outBytes * 8; ++group) {
        for (int x = group * factor; x < (group + 1) * factor; ++x) {
            // Pixels past the row count as blank.
            if (x < static_cast<int>(src.size()) * 8 && Bit(src, x)) {
                out[group >> 3] |= 0x80 >> (group & 7);
            }
        }
    }
    return out;
}

TEST(RowPacking, OrsEveryGroupAndReadsNothingPastTheRow) {
    using Packer = void (*)(BYTE*, const BYTE*, int);
    const std::pair<int, Packer> packers[] = {
        {2, PackRow2}, {4, PackRow4}, {8, PackRow8}, {16, PackRow16}, {32, PackRow32}};
    for (const auto& [factor, pack] : packers) {
        for (const int bytes : {1, 3, 8, 31, 33, 100}) {
            const std::vector<BYTE> src = RandomRow(bytes, 0.02, bytes + factor);
            const std::vector<BYTE> expected = PackNaively(src, factor);
            // Filled with 0xAA, so that a byte the packer fails to write, the closing zero
            // included, shows up.
            std::vector<BYTE> out(expected.size(), 0xAA);
            pack(out.data(), src.data(), bytes);
            EXPECT_EQ(out, expected) << "by " << factor << ", " << bytes << " bytes";
        }
    }
    const std::vector<BYTE> example = {0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80};
    std::vector<BYTE> out(2, 0xAA);
    PackRow8(out.data(), example.data(), 8);
    // By 8, each source byte becomes one bit: bytes 1 and 7 hold ink, giving 0x40 | 0x01, then
    // comes the closing zero byte.
    EXPECT_EQ(out, (std::vector<BYTE>{0x41, 0x00}));
}

std::vector<Span> Gaps(const std::vector<RASTER_RUN>& runs, int lo, int hi) {
    // Runs that don't touch leave at most one gap more than there are runs.
    std::vector<RASTER_RUN> out(runs.size() + 1);
    int count = -1;
    GetGapRuns(&count, out.data(), static_cast<int>(runs.size()), runs.data(), lo, hi);
    return ToRuns(out.data(), count);
}

TEST(GapRuns, LieBetweenTheRunsInsideTheRange) {
    const std::vector<RASTER_RUN> runs = {{2, 4, 0}, {8, 9, 0}};
    EXPECT_EQ(Gaps(runs, 0, 15), (std::vector<Span>{{0, 1}, {5, 7}, {10, 15}}));
    // Both ends of the range lie inside runs, so only the gap between them is left.
    EXPECT_EQ(Gaps(runs, 3, 8), (std::vector<Span>{{5, 7}}));
    EXPECT_EQ(Gaps({}, 4, 9), (std::vector<Span>{{4, 9}}));
    EXPECT_EQ(Gaps({{0, 9, 0}}, 0, 9), (std::vector<Span>{}));
    // A range that starts before the row: those columns are background.
    EXPECT_EQ(Gaps(runs, -3, 6), (std::vector<Span>{{-3, 1}, {5, 6}}));
    EXPECT_EQ(Gaps({}, -3, -1), (std::vector<Span>{{-3, -1}}));
}

TEST(GapRuns, AndRunsPartitionTheRow) {
    const std::vector<BYTE> row = RandomRow(12, 0.4, 3);
    std::vector<RASTER_RUN> runs(100);
    const int count = ExtractRowRuns(runs.data(), row.data(), 0, 95, false);
    // Gaps takes the number of runs from the size, so unused entries must go.
    runs.resize(count);
    // Counts how often each column is claimed: 0 at the end would mean that neither list has it, 2
    // that both do.
    std::vector<int> covered(96, 0);
    for (const RASTER_RUN& run : runs) {
        for (int x = run.x1; x <= run.x2; ++x) covered[x] += 1;
    }
    for (const Span& gap : Gaps(runs, 0, 95)) {
        for (int x = gap.x1; x <= gap.x2; ++x) {
            EXPECT_FALSE(Bit(row, x));
            covered[x] += 1;
        }
    }
    EXPECT_EQ(covered, std::vector<int>(96, 1));
}

TEST(RunMapping, MergesRunsWhoseMappedEndsTouch) {
    const int startMap[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    const int endMap[] = {0, 0, 1, 1, 2, 2, 3, 3, 4, 4};
    std::vector<RASTER_RUN> runs = {{0, 1, 0}, {3, 3, 0}, {8, 9, 0}};
    // Source and target are the same array, so mapping in place must work. The runs map to 0..0,
    // 1..1 and 4..4; the first two touch and join.
    const int count = MapRowRuns(runs.data(), runs.data(), 3, startMap, endMap);
    EXPECT_EQ(ToRuns(runs.data(), count), (std::vector<Span>{{0, 1}, {4, 4}}));
    EXPECT_EQ(MapRowRuns(runs.data(), runs.data(), 0, startMap, endMap), 0);
}

}  // namespace
}  // namespace qmtrace
