#include "vectorizer/frontend/Planes.h"

#include <algorithm>
#include <cstring>

namespace qmtrace {
namespace {

// Sets bits of one byte of the plane, ignoring offsets outside it.
class PlaneWriter {
public:
    PlaneWriter(BYTE* plane, int64_t size) : m_plane(plane), m_size(size) {}

    void Or(int64_t offset, unsigned bits) {
        if (bits != 0 && offset >= 0 && offset < m_size) m_plane[offset] |= static_cast<BYTE>(bits);
    }

private:
    BYTE* m_plane;
    int64_t m_size;
};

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

// Calls `spread` with each nonzero source byte of [begin, end), skipping white words, four at
// a time where the plane is empty.
template <class Spread>
void ForEachInkByte(const BYTE* source, int64_t begin, int64_t end, Spread spread) {
    int64_t offset = std::max<int64_t>(begin, 0);
    while (offset < end) {
        if ((offset & 7) == 0) {
            while (offset + 32 <= end && AreWhiteWords<4>(source + offset)) offset += 32;
            while (offset + 8 <= end && AreWhiteWords<1>(source + offset)) offset += 8;
            if (offset >= end) break;
        }
        if (source[offset] != 0) spread(offset, source[offset]);
        ++offset;
    }
}

}  // namespace

void ClearPlaneBorder(BYTE* plane, const PlaneGeometry& geometry) {
    const int64_t bpr = geometry.bytesPerRow;
    const int rows = geometry.rows;
    if (bpr < 1 || rows < 1) return;
    for (int y : {0, 1, 2, rows - 3, rows - 2, rows - 1}) {
        if (y >= 0 && y < rows) std::memset(plane + y * bpr, 0, static_cast<size_t>(bpr));
    }
    for (int64_t y = 0; y < rows; ++y) {
        plane[y * bpr] &= 0x7F;
        plane[y * bpr + bpr - 1] &= 0xFE;
    }
}

void CopyPlane(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry) {
    if (destination != source && geometry.Size() > 0) {
        std::memcpy(destination, source, static_cast<size_t>(geometry.Size()));
    }
}

void InvertPlaneBits(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry) {
    const int64_t size = geometry.Size();
    int64_t offset = 0;
    for (; offset + 8 <= size; offset += 8) {
        uint64_t word;
        std::memcpy(&word, source + offset, sizeof word);
        word = ~word;
        std::memcpy(destination + offset, &word, sizeof word);
    }
    for (; offset < size; ++offset) destination[offset] = static_cast<BYTE>(~source[offset]);
}

void ClearPixelsSetIn(BYTE* plane, const BYTE* mask, const PlaneGeometry& geometry) {
    const int64_t size = geometry.Size();
    int64_t offset = 0;
    for (; offset + 8 <= size; offset += 8) {
        uint64_t word, bits;
        std::memcpy(&word, plane + offset, sizeof word);
        std::memcpy(&bits, mask + offset, sizeof bits);
        word &= ~bits;
        std::memcpy(plane + offset, &word, sizeof word);
    }
    for (; offset < size; ++offset) plane[offset] &= static_cast<BYTE>(~mask[offset]);
}

void DilateRightDown(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry) {
    const int64_t size = geometry.Size();
    const int64_t bpr = geometry.bytesPerRow;
    if (size <= 0) return;
    std::memset(destination, 0, static_cast<size_t>(size));
    PlaneWriter out(destination, size);
    ForEachInkByte(source, 2 * bpr, size - 2 * bpr, [&](int64_t offset, unsigned ink) {
        const unsigned spread = ink | ink >> 1;
        const unsigned carry = (ink & 1) << 7;
        for (int64_t row : {offset, offset + bpr}) {
            out.Or(row, spread);
            out.Or(row + 1, carry);
        }
    });
}

void DilateLeftUp(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry) {
    const int64_t size = geometry.Size();
    const int64_t bpr = geometry.bytesPerRow;
    if (size <= 0) return;
    std::memset(destination, 0, static_cast<size_t>(size));
    PlaneWriter out(destination, size);
    ForEachInkByte(source, bpr, size - 2 * bpr, [&](int64_t offset, unsigned ink) {
        const unsigned spread = (ink | ink << 1) & 0xFF;
        const unsigned carry = ink >> 7;
        for (int64_t row : {offset, offset - bpr}) {
            out.Or(row, spread);
            out.Or(row - 1, carry);
        }
    });
}

void Dilate3x3(BYTE* destination, const BYTE* source, const PlaneGeometry& geometry) {
    const int64_t size = geometry.Size();
    const int64_t bpr = geometry.bytesPerRow;
    if (size <= 0) return;
    std::memset(destination, 0, static_cast<size_t>(size));
    PlaneWriter out(destination, size);
    ForEachInkByte(source, 2 * bpr, size - 2 * bpr, [&](int64_t offset, unsigned ink) {
        const unsigned spread = (ink | ink >> 1 | ink << 1) & 0xFF;
        const unsigned carryLeft = ink >> 7;
        const unsigned carryRight = (ink & 1) << 7;
        for (int64_t row : {offset - bpr, offset, offset + bpr}) {
            out.Or(row - 1, carryLeft);
            out.Or(row, spread);
            out.Or(row + 1, carryRight);
        }
    });
}

}  // namespace qmtrace
