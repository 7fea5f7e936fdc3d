// The 1-bit images of the fuzz targets: either the fuzzer's bytes as they are, which gives noise
// and halftone, or strokes and rings drawn from them, which gives something like a drawing.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "FuzzInput.h"

namespace qmtrace::fuzz {

struct CFuzzImage {
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::vector<uint8_t> bits;  // 1 = ink, leftmost pixel in the top bit

    void SetInk(int x, int y) {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        bits[static_cast<size_t>(y) * bytesPerRow + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }

    void DrawDisc(int cx, int cy, int radius) {
        for (int dy = -radius; dy <= radius; ++dy) {
            for (int dx = -radius; dx <= radius; ++dx) {
                if (dx * dx + dy * dy <= radius * radius) SetInk(cx + dx, cy + dy);
            }
        }
    }

    void DrawStroke(int x0, int y0, int x1, int y1, int radius) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= steps; ++i) {
            const int x = steps == 0 ? x0 : x0 + (x1 - x0) * i / steps;
            const int y = steps == 0 ? y0 : y0 + (y1 - y0) * i / steps;
            DrawDisc(x, y, radius);
        }
    }
};

// Reads the size, then the pixels: raw bytes, or up to 24 strokes of 12 bytes each.
inline CFuzzImage ReadFuzzImage(CFuzzInput& in, int maxWidth, int maxHeight) {
    CFuzzImage image;
    image.bytesPerRow = in.Int(1, maxWidth / 8);
    image.width = image.bytesPerRow * 8;
    image.height = in.Int(1, maxHeight);
    image.bits.assign(static_cast<size_t>(image.bytesPerRow) * image.height, 0);
    if (in.Bool()) {
        const auto raw = in.Bytes(image.bits.size());
        std::copy(raw.begin(), raw.end(), image.bits.begin());
        return image;
    }
    const int strokes = in.Int(0, 24);
    for (int i = 0; i < strokes; ++i) {
        const int x0 = in.Int(-8, image.width + 8), y0 = in.Int(-8, image.height + 8);
        const int x1 = in.Int(-8, image.width + 8), y1 = in.Int(-8, image.height + 8);
        const int radius = in.Int(0, 4);
        if (in.Int(0, 3) == 0) {
            // A ring: a circle of strokes about (x0, y0) through (x1, y1).
            const int r = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
            const int sides = 24;
            for (int s = 0; s < sides; ++s) {
                const double a = 6.283185307179586 * s / sides,
                             b = 6.283185307179586 * (s + 1) / sides;
                image.DrawStroke(x0 + static_cast<int>(r * std::cos(a)),
                                 y0 + static_cast<int>(r * std::sin(a)),
                                 x0 + static_cast<int>(r * std::cos(b)),
                                 y0 + static_cast<int>(r * std::sin(b)), radius);
            }
        } else {
            image.DrawStroke(x0, y0, x1, y1, radius);
        }
    }
    return image;
}

}  // namespace qmtrace::fuzz
