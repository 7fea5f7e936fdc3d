// A monochrome image kept as one byte a pixel: the slow, obvious model that tests draw into and
// compare the library's packed rows with.
#pragma once

#include <initializer_list>
#include <iosfwd>
#include <string_view>
#include <vector>

#include "platform/Types.h"

namespace qmtrace {

// 1-bit rows as a host holds them, in a buffer of exactly their size.
struct PackedPicture {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::vector<BYTE> bits;

    BYTE* Row(int y) { return bits.data() + static_cast<size_t>(y) * bytesPerRow; }
    const BYTE* Row(int y) const { return bits.data() + static_cast<size_t>(y) * bytesPerRow; }
    BITMAP Bitmap() { return {0, width, height, bytesPerRow, 1, 1, bits.data()}; }
};

enum class Connectivity { Four, Eight };

class Picture {
public:
    Picture(int width, int height);

    // One text a row; '#' is ink.
    static Picture FromText(std::initializer_list<std::string_view> rows);
    static Picture Random(int width, int height, double inkShare, unsigned seed);
    static Picture FromBits(const BYTE* bits, int width, int height, int bytesPerRow);
    static Picture FromPacked(const PackedPicture& packed);

    // Rows take the fewest bytes that hold them, plus `extraBytes`.
    PackedPicture Pack(int extraBytes = 0) const;

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }

    // Outside the picture there is no ink, and none can be set.
    bool At(int x, int y) const { return Contains(x, y) && m_pixels[Index(x, y)]; }
    void Set(int x, int y, bool ink = true) {
        if (Contains(x, y)) m_pixels[Index(x, y)] = ink;
    }

    // Integer coordinates are pixel centres. A stroke inks the pixels within half its width of
    // its axis, so its ends are round. Angles are degrees and rise clockwise on the screen.
    Picture& FillRect(int left, int top, int right, int bottom, bool ink = true);  // inclusive
    Picture& FillDisc(double x, double y, double radius, bool ink = true);
    Picture& DrawLine(double x1, double y1, double x2, double y2, double width);
    Picture& DrawRect(double left, double top, double right, double bottom, double width);
    Picture& DrawArc(double x, double y, double radius, double from, double to, double width);
    Picture& DrawCircle(double x, double y, double radius, double width);

    Picture Inverted() const;
    int CountInk() const;

    // The ink that a flood fill reaches from `seed`, and all such figures in scan order.
    std::vector<POINT> Component(POINT seed, Connectivity connectivity) const;
    std::vector<std::vector<POINT>> Components(Connectivity connectivity) const;

    // The 4-connected white areas that ink encloses.
    int CountHoles() const;

    bool operator==(const Picture&) const = default;

private:
    size_t Index(int x, int y) const { return static_cast<size_t>(y) * m_width + x; }
    std::vector<POINT> EraseComponent(POINT seed, Connectivity connectivity);

    template <class Inside>
    Picture& Paint(double left, double top, double right, double bottom, bool ink, Inside inside);

    int m_width;
    int m_height;
    std::vector<BYTE> m_pixels;
};

// Small pictures are printed whole when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Picture& picture);

double DistanceToSegment(double x, double y, double x1, double y1, double x2, double y2);

}  // namespace qmtrace
