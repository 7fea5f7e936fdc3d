/*
 * Clears, copies, inverts, masks and dilates whole one-bit planes, eight bytes at a time where it
 * can. A dilation run keeps a bit for each 64-byte block of its two planes that may hold ink. Each
 * step clears the destination, then spreads the source's black bytes through a writer that flags
 * the blocks it touches. Those flags tell the next step, in the opposite direction, where to read,
 * and a later one what to clear.
 */
#include "vectorizer/frontend/Planes.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qmtrace {
namespace {

// Must stay a multiple of 8, because a full block is tested as whole words. One flag word covers
// 64 blocks, or 4096 bytes.
constexpr int64_t kInkBlockBytes = 64;

// Whether the `Words` words from `bytes` are all white.
template <int Words>
bool AreWhiteWords(const BYTE* bytes) {
    uint64_t ink = 0;
    for (int i = 0; i < Words; ++i) {
        uint64_t word;
        std::memcpy(&word, bytes + 8 * i, sizeof word);
        ink |= word;
    }
    return ink == 0;
}

// Only the last block of a plane can be shorter than 64 bytes; it is tested byte by byte so that
// nothing beyond the plane is read.
bool IsWhite(const BYTE* bytes, int64_t count) {
    if (count == kInkBlockBytes) return AreWhiteWords<kInkBlockBytes / 8>(bytes);
    return std::all_of(bytes, bytes + count, [](BYTE b) { return b == 0; });
}

// One bit for each block of a plane, set where the block may hold ink.
using InkBits = std::vector<uint64_t>;

void FlagBlock(InkBits& flags, int64_t block) {
    flags[static_cast<size_t>(block / 64)] |= uint64_t{1} << (block % 64);
}

// Flags the blocks of the plane's `size` bytes that hold ink.
void FindInkBlocks(const BYTE* plane, int64_t size, InkBits& flags) {
    for (int64_t block = 0; block * kInkBlockBytes < size; ++block) {
        const int64_t first = block * kInkBlockBytes;
        if (!IsWhite(plane + first, std::min(kInkBlockBytes, size - first))) {
            FlagBlock(flags, block);
        }
    }
}

// The flagged blocks, in runs of consecutive blocks: `visit(first, end)` with byte offsets.
template <class Visit>
void ForEachFlaggedRun(const InkBits& flags, int64_t size, Visit visit) {
    // Blocks come in ascending order, because the lowest set bit is taken first and then dropped.
    // Flags for blocks 3, 4 and 9 give the runs 192 to 320 and 576 to 640. Only the final run is
    // cut to the size, since no other can reach past it.
    int64_t runFirst = -1, runEnd = -1;
    for (size_t word = 0; word < flags.size(); ++word) {
        for (uint64_t bits = flags[word]; bits != 0; bits &= bits - 1) {
            const int64_t block = static_cast<int64_t>(word) * 64 + std::countr_zero(bits);
            if (block != runEnd) {
                if (runFirst >= 0) visit(runFirst * kInkBlockBytes, runEnd * kInkBlockBytes);
                runFirst = block;
            }
            runEnd = block + 1;
        }
    }
    if (runFirst >= 0) visit(runFirst * kInkBlockBytes, std::min(size, runEnd * kInkBlockBytes));
}

// Sets bits of one byte of the plane, ignoring offsets outside it, and flags the byte's block.
class PlaneWriter {
public:
    PlaneWriter(BYTE* plane, int64_t size, InkBits& inkBlocks)
        : m_plane(plane), m_size(size), m_inkBlocks(inkBlocks) {}

    void Or(int64_t offset, unsigned bits) {
        // Spreading from the first or last byte of the range can aim just outside the plane, such
        // as offset -1 for a left carry into the row above row 0. Zero bits are dropped too, so
        // that no block is flagged without ink.
        if (bits == 0 || offset < 0 || offset >= m_size) return;
        m_plane[offset] |= static_cast<BYTE>(bits);
        FlagBlock(m_inkBlocks, offset / kInkBlockBytes);
    }

private:
    BYTE* m_plane;
    int64_t m_size;
    InkBits& m_inkBlocks;
};

// The source bytes whose black pixels a dilation spreads, and how it spreads those of one byte.
struct DilationRange {
    int64_t begin, end;
};

DilationRange RangeOf(Dilation dilation, int64_t bpr, int64_t size) {
    // LeftUp may start a row earlier; its row 1 then spreads into row 0. The end is exclusive and
    // leaves out the last two rows.
    return {dilation == Dilation::LeftUp ? bpr : 2 * bpr, size - 2 * bpr};
}

void Spread(Dilation dilation, PlaneWriter& out, int64_t bpr, int64_t offset, unsigned ink) {
    switch (dilation) {
        case Dilation::RightDown: {
            // The leftmost pixel is the top bit, so a right shift moves ink to the right. The
            // pixel shifted out goes to the top bit of the next byte: ink 0x01 gives a spread of
            // 0x01 and a carry of 0x80.
            const unsigned spread = ink | ink >> 1;
            const unsigned carry = (ink & 1) << 7;
            for (int64_t row : {offset, offset + bpr}) {
                out.Or(row, spread);
                out.Or(row + 1, carry);
            }
            break;
        }
        case Dilation::LeftUp: {
            // The mask drops the pixel that leaves on the left, which the carry puts in the lowest
            // bit of the byte before: ink 0x81 gives a spread of 0x83 and a carry of 0x01.
            const unsigned spread = (ink | ink << 1) & 0xFF;
            const unsigned carry = ink >> 7;
            for (int64_t row : {offset, offset - bpr}) {
                out.Or(row, spread);
                out.Or(row - 1, carry);
            }
            break;
        }
        case Dilation::Square: {
            const unsigned spread = (ink | ink >> 1 | ink << 1) & 0xFF;
            const unsigned carryLeft = ink >> 7;
            const unsigned carryRight = (ink & 1) << 7;
            for (int64_t row : {offset - bpr, offset, offset + bpr}) {
                out.Or(row - 1, carryLeft);
                out.Or(row, spread);
                out.Or(row + 1, carryRight);
            }
            break;
        }
    }
}

}  // namespace

void ClearPlaneBorder(BYTE* plane, const PlaneGeometry& geometry) {
    const int64_t bpr = geometry.bytesPerRow;
    const int rows = geometry.rows;
    if (bpr < 1 || rows < 1) return;
    for (int y : {0, 1, 2, rows - 3, rows - 2, rows - 1}) {
        // With fewer than six rows the two groups overlap or fall outside the plane, hence the
        // range test.
        if (y >= 0 && y < rows) std::memset(plane + y * bpr, 0, static_cast<size_t>(bpr));
    }
    for (int64_t y = 0; y < rows; ++y) {
        plane[y * bpr] &= 0x7F;
        plane[y * bpr + bpr - 1] &= 0xFE;
    }
}

void CopyPlane(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry) {
    // memcpy must not be given overlapping buffers, so copying a plane onto itself is left out.
    if (destination != source && geometry.Size() > 0) {
        std::memcpy(destination, source, static_cast<size_t>(geometry.Size()));
    }
}

void InvertPlaneBits(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry) {
    const int64_t size = geometry.Size();
    int64_t offset = 0;
    // Each word is read before it is written, which makes working in place possible; planes that
    // overlap only in part would read back inverted bytes. The loop below takes the last bytes, up
    // to seven.
    for (; offset + 8 <= size; offset += 8) {
        uint64_t word;
        std::memcpy(&word, source + offset, sizeof word);
        word = ~word;
        std::memcpy(destination + offset, &word, sizeof word);
    }
    for (; offset < size; ++offset) destination[offset] = static_cast<BYTE>(~source[offset]);
}

void ClearPixelsSetIn(BYTE* plane, const BYTE* mask, const PlaneGeometry& geometry) {
    CopyPixelsNotIn(plane, plane, mask, geometry);
}

void CopyPixelsNotIn(BYTE* destination, const BYTE* source, const BYTE* mask,
                     const PlaneGeometry& geometry) {
    const int64_t size = geometry.Size();
    int64_t offset = 0;
    for (; offset + 8 <= size; offset += 8) {
        uint64_t word, bits;
        std::memcpy(&word, source + offset, sizeof word);
        std::memcpy(&bits, mask + offset, sizeof bits);
        word &= ~bits;
        std::memcpy(destination + offset, &word, sizeof word);
    }
    for (; offset < size; ++offset) {
        destination[offset] = static_cast<BYTE>(source[offset] & ~mask[offset]);
    }
}

CDilationRun::KnownPlane& CDilationRun::Record(const BYTE* plane, const BYTE* keep) {
    for (KnownPlane& record : m_planes) {
        if (record.plane == plane) return record;
    }
    // The record of the step's other plane must survive, because Apply holds references to both. A
    // replaced record becomes unknown, and its old flags go unused until they are rebuilt.
    KnownPlane& record = m_planes[0].plane == keep ? m_planes[1] : m_planes[0];
    record.plane = plane;
    record.known = false;
    return record;
}

// The source and destination must be different planes, since the destination is cleared before the
// source is read.
void CDilationRun::Apply(Dilation dilation, BYTE* destination, const BYTE* source,
                         const PlaneGeometry& geometry) {
    const int64_t size = geometry.Size();
    const int64_t bpr = geometry.bytesPerRow;
    if (size <= 0) return;
    // Rounded up to whole flag words: 5000 bytes need two.
    const auto flagWords =
        static_cast<size_t>((size + 64 * kInkBlockBytes - 1) / (64 * kInkBlockBytes));
    KnownPlane& from = Record(source, destination);
    KnownPlane& to = Record(destination, source);
    // Ink in a known plane lies in flagged blocks only, so clearing those whitens all of it. Ink
    // written by other code between two steps would be missed here and in the scan below.
    if (to.known) {
        ForEachFlaggedRun(to.inkBlocks, size, [&](int64_t first, int64_t end) {
            std::memset(destination + first, 0, static_cast<size_t>(end - first));
        });
    } else {
        std::memset(destination, 0, static_cast<size_t>(size));
    }
    // The old flags were needed for the clearing above and can be reset only now; the writer fills
    // them again.
    to.inkBlocks.assign(flagWords, 0);
    to.known = true;
    // A source that was the destination of an earlier step already has its flags from the writer.
    if (!from.known) {
        from.inkBlocks.assign(flagWords, 0);
        FindInkBlocks(source, size, from.inkBlocks);
        from.known = true;
    }
    PlaneWriter out(destination, size, to.inkBlocks);
    const DilationRange range = RangeOf(dilation, bpr, size);
    ForEachFlaggedRun(from.inkBlocks, size, [&](int64_t first, int64_t end) {
        const int64_t stop = std::min(end, range.end);
        for (int64_t offset = std::max(first, range.begin); offset < stop; ++offset) {
            // White words are skipped from offsets that are multiples of 8; other offsets advance
            // byte by byte until they reach one.
            if ((offset & 7) == 0) {
                while (offset + 8 <= stop && AreWhiteWords<1>(source + offset)) offset += 8;
            }
            // The skip can end exactly at the stop, where the byte no longer belongs to the range.
            if (offset < stop && source[offset] != 0) {
                Spread(dilation, out, bpr, offset, source[offset]);
            }
        }
    });
}

// This and the next two functions use a run of their own for a single step, so each call clears
// the whole destination and scans the whole source. Repeated dilations between two planes are
// cheaper in one shared CDilationRun.
void DilateRightDown(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry) {
    CDilationRun().Apply(Dilation::RightDown, destination, source, geometry);
}

void DilateLeftUp(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry) {
    CDilationRun().Apply(Dilation::LeftUp, destination, source, geometry);
}

void Dilate3x3(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry) {
    CDilationRun().Apply(Dilation::Square, destination, source, geometry);
}

}  // namespace qmtrace
