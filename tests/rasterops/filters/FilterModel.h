// Buffers and per-pixel models for the tests of the neighbourhood filters.
#pragma once

#include <cstring>
#include <vector>

#include "support/Picture.h"

namespace qmtrace {

// A packed image with the guard the whole-buffer kernels read: one blank row and one byte before
// and after the rows.
class GuardedPlane {
public:
    GuardedPlane(const Picture& picture, int rowBytes)
        : m_width(picture.Width()),
          m_height(picture.Height()),
          m_rowBytes(rowBytes),
          m_buffer(static_cast<size_t>(rowBytes) * (m_height + 2) + 2, 0) {
        for (int y = 0; y < m_height; ++y) {
            for (int x = 0; x < m_width; ++x) {
                if (picture.At(x, y)) Data()[y * rowBytes + (x >> 3)] |= 0x80 >> (x & 7);
            }
        }
    }

    BYTE* Data() { return m_buffer.data() + 1 + m_rowBytes; }
    ptrdiff_t Size() const { return static_cast<ptrdiff_t>(m_rowBytes) * m_height; }
    int RowBytes() const { return m_rowBytes; }

    // The rows as a picture of the full row width, so that bits beyond the width show too.
    Picture ToPicture() { return Picture::FromBits(Data(), m_rowBytes * 8, m_height, m_rowBytes); }

private:
    int m_width;
    int m_height;
    int m_rowBytes;
    std::vector<BYTE> m_buffer;
};

// The 9-bit neighbourhood index of (x, y), reading pixels for which `inside` fails as clear.
template <class Inside>
int NeighborhoodIndex(const Picture& picture, int x, int y, Inside inside) {
    int index = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const bool set = inside(x + dx, y + dy) && picture.At(x + dx, y + dy);
            index = index << 1 | (set ? 1 : 0);
        }
    }
    return index;
}

// A table pass over the clip rectangle, one pixel at a time; outside it nothing changes and
// nothing is read.
inline Picture ApplyTableNaively(const Picture& picture, const BYTE* table, int x1, int y1, int x2,
                                 int y2) {
    Picture result = picture;
    const auto inside = [&](int x, int y) { return x >= x1 && x <= x2 && y >= y1 && y <= y2; };
    for (int y = y1; y <= y2; ++y) {
        for (int x = x1; x <= x2; ++x) {
            result.Set(x, y, table[NeighborhoodIndex(picture, x, y, inside)] != 0);
        }
    }
    return result;
}

}  // namespace qmtrace
