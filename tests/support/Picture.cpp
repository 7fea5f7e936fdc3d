/*
 * Draws, converts and analyses pictures that hold one byte, 0 or 1, for each pixel. The shapes and
 * the readers of text and bits pass a bounding box and a test to Paint, which visits the clipped
 * box and sets the pixels that pass. The analysis rests on EraseComponent, a flood fill that
 * removes what it finds, so the const methods run it on a copy. Holes are counted as components of
 * the inverted, framed picture.
 */
#include "support/Picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>
#include <random>

namespace qmtrace {

// Projects the point onto the line and clamps the position to 0..1, so beyond an end the distance
// is taken to that end. A segment without length counts as its first point, which avoids a
// division by zero.
double DistanceToSegment(double x, double y, double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    const double squaredLength = dx * dx + dy * dy;
    const double along = squaredLength > 0
                             ? std::clamp(((x - x1) * dx + (y - y1) * dy) / squaredLength, 0.0, 1.0)
                             : 0.0;
    return std::hypot(x - (x1 + along * dx), y - (y1 + along * dy));
}

Picture::Picture(int width, int height)
    : m_width(width), m_height(height), m_pixels(static_cast<size_t>(width) * height) {}

template <class Inside>
Picture& Picture::Paint(double left, double top, double right, double bottom, bool ink,
                        Inside inside) {
    for (int y = static_cast<int>(std::max(top, 0.0)); y <= bottom && y < m_height; ++y) {
        for (int x = static_cast<int>(std::max(left, 0.0)); x <= right && x < m_width; ++x) {
            if (inside(x, y)) Set(x, y, ink);
        }
    }
    return *this;
}

Picture Picture::FromText(std::initializer_list<std::string_view> rows) {
    Picture picture(static_cast<int>(rows.begin()->size()), static_cast<int>(rows.size()));
    // The first row sets the width. A shorter row makes at() throw, and the excess of a longer one
    // is ignored.
    return picture.Paint(0, 0, picture.m_width, picture.m_height, true,
                         [&](int x, int y) { return rows.begin()[y].at(x) == '#'; });
}

Picture Picture::Random(int width, int height, double inkShare, unsigned seed) {
    std::mt19937 random(seed);
    return Picture(width, height).Paint(0, 0, width, height, true, [&](int, int) {
        // Compares the raw 32-bit output with a share of 2^32 rather than using a library
        // distribution, whose results differ between implementations. A share of 0 gives no ink
        // and 1 gives all ink.
        return static_cast<double>(random()) < inkShare * (std::mt19937::max() + 1.0);
    });
}

Picture Picture::FromBits(const BYTE* bits, int width, int height, int bytesPerRow) {
    return Picture(width, height).Paint(0, 0, width, height, true, [&](int x, int y) {
        // The leftmost pixel is the highest bit: x = 10 reads byte 1 with mask 0x20.
        return (bits[static_cast<ptrdiff_t>(y) * bytesPerRow + x / 8] & (0x80 >> x % 8)) != 0;
    });
}

Picture Picture::FromPacked(const PackedPicture& packed) {
    return FromBits(packed.bits.data(), packed.width, packed.height, packed.bytesPerRow);
}

PackedPicture Picture::Pack(int extraBytes) const {
    // A width of 9 takes (9 + 7) / 8 = 2 bytes before the extra ones.
    const int bytesPerRow = (m_width + 7) / 8 + extraBytes;
    PackedPicture packed{m_width, m_height, bytesPerRow,
                         std::vector<BYTE>(static_cast<size_t>(bytesPerRow) * m_height)};
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            if (At(x, y)) packed.Row(y)[x / 8] |= 0x80 >> x % 8;
        }
    }
    return packed;
}

Picture& Picture::FillRect(int left, int top, int right, int bottom, bool ink) {
    return Paint(left, top, right, bottom, ink, [](int, int) { return true; });
}

Picture& Picture::FillDisc(double x, double y, double radius, bool ink) {
    return Paint(x - radius, y - radius, x + radius, y + radius, ink,
                 [&](int column, int row) { return std::hypot(column - x, row - y) <= radius; });
}

Picture& Picture::DrawLine(double x1, double y1, double x2, double y2, double width) {
    const double reach = width / 2;
    return Paint(std::min(x1, x2) - reach, std::min(y1, y2) - reach, std::max(x1, x2) + reach,
                 std::max(y1, y2) + reach, true,
                 [&](int x, int y) { return DistanceToSegment(x, y, x1, y1, x2, y2) <= reach; });
}

Picture& Picture::DrawRect(double left, double top, double right, double bottom, double width) {
    return DrawLine(left, top, right, top, width)
        .DrawLine(right, top, right, bottom, width)
        .DrawLine(right, bottom, left, bottom, width)
        .DrawLine(left, bottom, left, top, width);
}

Picture& Picture::DrawArc(double x, double y, double radius, double from, double to, double width) {
    const double reach = radius + width / 2;
    return Paint(x - reach, y - reach, x + reach, y + reach, true, [&](int column, int row) {
        if (std::abs(std::hypot(column - x, row - y) - radius) > width / 2) return false;
        const double angle = std::atan2(row - y, column - x) * 180 / std::numbers::pi;
        // Measures how far the angle lies past `from`, with 720 added to keep the fmod operand
        // positive for usual angles. An arc from 350 to 370 contains 5 degrees: 5 - 350 + 720 =
        // 375, which leaves 15, within the sweep of 20.
        return std::fmod(angle - from + 720, 360) <= to - from;
    });
}

Picture& Picture::DrawCircle(double x, double y, double radius, double width) {
    return DrawArc(x, y, radius, 0, 360, width);
}

Picture Picture::Inverted() const {
    Picture inverted = *this;
    // Works because Set stores a bool, so a pixel is exactly 0 or 1; CountInk depends on the same.
    for (BYTE& pixel : inverted.m_pixels) pixel ^= 1;
    return inverted;
}

int Picture::CountInk() const {
    return static_cast<int>(std::ranges::count(m_pixels, 1));
}

// `found` is both the result and the queue of the fill. A pixel is erased when it is found, not
// when its turn comes, so it cannot enter twice. A seed without ink gives an empty list.
std::vector<POINT> Picture::EraseComponent(POINT seed, Connectivity connectivity) {
    std::vector<POINT> found;
    const auto take = [&](POINT point) {
        if (!At(point.x, point.y)) return;
        Set(point.x, point.y, false);
        found.push_back(point);
    };
    take(seed);
    // Goes by index because take() appends to `found`, which may move its elements.
    for (size_t i = 0; i < found.size(); ++i) {
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (connectivity == Connectivity::Eight || dx == 0 || dy == 0) {
                    take(found[i] + POINT{dx, dy});
                }
            }
        }
    }
    return found;
}

std::vector<POINT> Picture::Component(POINT seed, Connectivity connectivity) const {
    return Picture(*this).EraseComponent(seed, connectivity);
}

std::vector<std::vector<POINT>> Picture::Components(Connectivity connectivity) const {
    Picture left = *this;
    std::vector<std::vector<POINT>> components;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            // Erasing each figure as it is met keeps its other pixels from starting a second one.
            if (left.At(x, y)) components.push_back(left.EraseComponent({x, y}, connectivity));
        }
    }
    return components;
}

int Picture::CountHoles() const {
    // A white frame joins all that is outside into one area.
    Picture white(m_width + 2, m_height + 2);
    white.Paint(0, 0, m_width + 1, m_height + 1, true,
                [&](int x, int y) { return !At(x - 1, y - 1); });
    // One component is the outside and is not a hole. A closed 3 x 3 ring gives the frame and its
    // centre, 2 - 1 = 1.
    return static_cast<int>(white.Components(Connectivity::Four).size()) - 1;
}

std::ostream& operator<<(std::ostream& out, const Picture& picture) {
    constexpr int kLargestPrinted = 100;
    out << picture.Width() << " x " << picture.Height() << ", " << picture.CountInk() << " inked\n";
    if (std::max(picture.Width(), picture.Height()) > kLargestPrinted) return out;
    for (int y = 0; y < picture.Height(); ++y) {
        for (int x = 0; x < picture.Width(); ++x) out << (picture.At(x, y) ? '#' : '.');
        out << '\n';
    }
    return out;
}

}  // namespace qmtrace
