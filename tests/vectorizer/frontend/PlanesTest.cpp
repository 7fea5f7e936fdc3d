/*
 * Checks three dilations of packed one-bit planes, alone and in runs, against a slow per-pixel
 * model. The model walks the plane as one stream of bits, top bit of each byte first, and paints
 * into a white plane of its own. One test calls each dilation singly on random planes; the other
 * chains them between two planes through one CDilationRun. Whole planes are compared, so stale
 * bytes in the destination count as much as misplaced ink.
 */
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "vectorizer/frontend/Planes.h"

namespace qmtrace {
namespace {

// A dilation as stated, one pixel at a time over the plane's pixel stream: each black pixel of
// the source bytes [first, end) blackens the pixels at the given steps from it that lie inside.
std::vector<BYTE> DilateNaively(const std::vector<BYTE>& source, int64_t firstByte, int64_t endByte,
                                const std::vector<int64_t>& steps) {
    // The result starts white, so ink outside the scanned bytes is not carried over; it is black
    // there only where a scanned pixel reaches it.
    std::vector<BYTE> out(source.size());
    const int64_t pixels = static_cast<int64_t>(source.size()) * 8;
    for (int64_t p = firstByte * 8; p < endByte * 8; ++p) {
        if (!(source[p / 8] >> (7 - p % 8) & 1)) continue;
        for (const int64_t step : steps) {
            // Steps ignore row ends. With one byte per row, pixel 16 opens row 2 and the step -9
            // leads to pixel 7, the last of row 0, whose mask is 0x80 >> 7 = 1. A target may lie
            // outside the scanned bytes but not outside the plane.
            const int64_t q = p + step;
            if (q >= 0 && q < pixels) out[q / 8] |= static_cast<BYTE>(0x80 >> q % 8);
        }
    }
    return out;
}

std::vector<BYTE> RandomPlane(size_t bytes, double ink, std::mt19937& random) {
    std::bernoulli_distribution black(ink);
    std::vector<BYTE> plane(bytes);
    for (BYTE& byte : plane) {
        for (int bit = 0; bit < 8; ++bit) byte = static_cast<BYTE>(byte << 1 | black(random));
    }
    return plane;
}

std::vector<BYTE> DilateNaively(const std::vector<BYTE>& source, int bytesPerRow,
                                Dilation dilation) {
    // The scan limits are in bytes (bpr, size), the steps in pixels (w).
    const int64_t bpr = bytesPerRow, size = static_cast<int64_t>(source.size()), w = bpr * 8;
    switch (dilation) {
        case Dilation::RightDown:
            return DilateNaively(source, 2 * bpr, size - 2 * bpr, {0, 1, w, w + 1});
        case Dilation::LeftUp:
            return DilateNaively(source, bpr, size - 2 * bpr, {0, -1, -w, -w - 1});
        case Dilation::Square: break;
    }
    return DilateNaively(source, 2 * bpr, size - 2 * bpr,
                         {-w - 1, -w, -w + 1, -1, 0, 1, w - 1, w, w + 1});
}

TEST(PlanesTest, DilationsMatchTheirPerPixelStatements) {
    struct Case {
        int bytesPerRow, rows;
        double ink;
    };
    unsigned seed = 1;
    // Each case has more than four rows, so the scan is never empty: 7 rows of one byte leave
    // bytes 2 to 4 for the square.
    for (const Case c : {Case{1, 7, 0.5}, Case{5, 9, 0.3}, Case{13, 40, 0.003}, Case{37, 50, 0.01},
                         Case{64, 30, 0.0005}, Case{9, 12, 1.0}}) {
        std::mt19937 random(seed++);
        std::bernoulli_distribution ink(c.ink);
        std::vector<BYTE> source(static_cast<size_t>(c.bytesPerRow) * c.rows);
        for (BYTE& byte : source) {
            for (int bit = 0; bit < 8; ++bit) byte = static_cast<BYTE>(byte << 1 | ink(random));
        }
        const PlaneGeometry geometry{c.bytesPerRow, c.rows};
        const int64_t bpr = c.bytesPerRow, size = geometry.Size(), w = bpr * 8;
        // The old contents are not white, so a byte the dilation fails to write shows up in the
        // comparison. The later fills restore such contents before each call.
        std::vector<BYTE> out(source.size(), 0x5A);
        Dilate3x3(out.data(), source.data(), geometry);
        EXPECT_EQ(out, DilateNaively(source, 2 * bpr, size - 2 * bpr,
                                     {-w - 1, -w, -w + 1, -1, 0, 1, w - 1, w, w + 1}));
        std::fill(out.begin(), out.end(), 0xA5);
        DilateRightDown(out.data(), source.data(), geometry);
        EXPECT_EQ(out, DilateNaively(source, 2 * bpr, size - 2 * bpr, {0, 1, w, w + 1}));
        std::fill(out.begin(), out.end(), 0x3C);
        DilateLeftUp(out.data(), source.data(), geometry);
        EXPECT_EQ(out, DilateNaively(source, bpr, size - 2 * bpr, {0, -1, -w, -w - 1}));
    }
}

// A run of dilations clears and scans only what it knows can hold ink. The planes start with ink
// everywhere, the rows that no dilation reads or writes included, and the result of every step
// must still be that of a dilation into a cleared plane.
TEST(PlanesTest, DilationRunsMatchSingleDilations) {
    struct Case {
        int bytesPerRow, rows;
        double ink;
        std::vector<Dilation> steps;
    };
    using enum Dilation;
    const Case cases[] = {
        {37, 50, 0.004, {Square, Square, Square, Square, Square}},
        {64, 40, 0.002, {RightDown, LeftUp, RightDown, LeftUp}},
        {9, 31, 0.02, {Square, RightDown, Square, LeftUp, Square}},
        {200, 12, 0.001, {Square, Square, Square}},
    };
    unsigned seed = 7;
    for (const Case& c : cases) {
        std::mt19937 random(seed++);
        const size_t bytes = static_cast<size_t>(c.bytesPerRow) * c.rows;
        std::vector<BYTE> planes[2] = {RandomPlane(bytes, c.ink, random),
                                       RandomPlane(bytes, 0.3, random)};
        const PlaneGeometry geometry{c.bytesPerRow, c.rows};
        // One run object lives through all steps of a case, since what it knows of the ink comes
        // from the steps before.
        CDilationRun run;
        for (size_t step = 0; step < c.steps.size(); ++step) {
            // The planes swap roles: step 0 reads planes[0] and writes planes[1], step 1 goes
            // back. From step 1 on, the destination holds the ink of an earlier source.
            const std::vector<BYTE>& source = planes[step % 2];
            std::vector<BYTE>& destination = planes[1 - step % 2];
            const std::vector<BYTE> expected = DilateNaively(source, c.bytesPerRow, c.steps[step]);
            run.Apply(c.steps[step], destination.data(), source.data(), geometry);
            // Stops at the first mismatch, because the next step would take the wrong plane as its
            // source.
            ASSERT_EQ(destination, expected)
                << c.bytesPerRow << " x " << c.rows << ", step " << step;
        }
    }
}

}  // namespace
}  // namespace qmtrace
