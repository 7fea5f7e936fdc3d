// The predictor modes of the full-colour codecs: how a row of 24- or 32-bit pixels becomes a row
// of residuals and back. A mode is 100 x family + variant: the family is the spatial predictor
// (1 left, 2 left + up - upper-left, 3 up), the variant (00 ... 15) says which channels are coded
// as the difference to another channel's residual. All arithmetic is modulo 256 per channel byte.
#pragma once

#include <array>
#include <cstdint>

#include "BasicBitmap/codec/RasterCodec.h"
#include "platform/Types.h"

namespace qmtrace {

enum PredictorFamily : int { kFamilyLeft = 1, kFamilyGradient = 2, kFamilyUp = 3 };

inline constexpr int kVariantCount = 16;
inline constexpr int kModeNotChosen = -1;
inline constexpr int kResidualCellBytes = 4;

// One decorrelation variant: for each coded channel the channel whose plain residual is
// subtracted from it (-1: none), and the order in which a decoder rebuilds the plain residuals.
struct ColorVariant {
    std::array<int, 3> reference;
    std::array<int, 3> order;
};

inline constexpr std::array<ColorVariant, kVariantCount> kColorVariants = {{
    {{-1, -1, -1}, {0, 1, 2}},  // 00
    {{-1, 0, 0}, {0, 1, 2}},    // 01
    {{1, -1, 1}, {1, 2, 0}},    // 02
    {{2, 2, -1}, {2, 0, 1}},    // 03
    {{-1, 0, -1}, {0, 1, 2}},   // 04
    {{-1, 2, -1}, {0, 2, 1}},   // 05
    {{1, -1, -1}, {1, 2, 0}},   // 06
    {{2, -1, -1}, {1, 2, 0}},   // 07
    {{-1, -1, 0}, {0, 1, 2}},   // 08
    {{-1, -1, 1}, {0, 1, 2}},   // 09
    {{-1, 0, 1}, {0, 1, 2}},    // 10
    {{-1, 2, 0}, {0, 2, 1}},    // 11
    {{1, -1, 0}, {1, 0, 2}},    // 12
    {{2, -1, 1}, {1, 2, 0}},    // 13
    {{2, 0, -1}, {2, 0, 1}},    // 14
    {{1, 2, -1}, {2, 1, 0}},    // 15
}};

constexpr int ModeFamily(int mode) {
    return mode / 100;
}
constexpr int ModeVariant(int mode) {
    return mode % 100;
}

// Whether `mode` is one of the 48: 100-115, 200-215, 300-315.
constexpr bool IsPredictorMode(int mode) {
    return mode >= 100 && mode < 400 && ModeVariant(mode) < kVariantCount;
}

// The family-3 mode of the same variant, with which pixel 0 of a row is predicted from above.
constexpr int MapModeToUpperFamily(int mode) {
    while (mode < 300) mode += 100;
    while (mode >= 400) mode -= 100;
    return mode;
}

// Writes `count` (at least 1) residual cells of 4 bytes to `out`: bytes 0-2 are the coded
// residuals of the pixels from `row` on, byte 3 is not touched. The left neighbour of the first
// pixel is the one before `row`; the row above is read at the same offsets from `prevRow`, which
// family 1 never reads. False for a mode outside the 48 or a pixel size other than 3 or 4 bytes.
bool ApplyForwardColorTransform(int mode, BYTE* out, const BYTE* prevRow, const BYTE* row,
                                int bytesPerPixel, int count);

// In place: pixel 0 of `row` holds its value, pixels 1 ... count - 1 hold residuals in their first
// three bytes; on return they hold pixel values, rebuilt from left to right. Modes 100, 200 and
// any number outside the 48 leave the row as it is (100 and 200 have an inverse of their own).
void ApplyInverseColorTransform(int mode, const BYTE* prevRow, BYTE* row, int bytesPerPixel,
                                int count);

// Rebuilds pixel 0 of `row` from its residual (in its first three bytes) and the pixel above, with
// the family-3 mode of `mode`'s variant. Leaves it as it is for a mode outside the 48.
void InverseFirstPixelFromAbove(int mode, const BYTE* prevRow, BYTE* row);

// The request of a row's residual preparation.
struct RESIDUAL_ROW_INFO {
    int32_t width = 0;
    const BYTE* row = nullptr;
    const BYTE* previousRow = nullptr;  // null for the first row
    int32_t y = 0;
    int32_t lastRow = 0;         // carried, not read
    int32_t upperReference = 0;  // out: pixel 0 is predicted from the pixel above
    BYTE* residuals = nullptr;   // out: the residual cells, pixel 0 first
    int32_t stride = 0;          // out: bytes from one cell to the next (4)
};

// The request for the residual cells of one row.
inline RESIDUAL_ROW_INFO ResidualRowRequest(int y, int lastRow, const BYTE* previousRow,
                                            const BYTE* row, int width) {
    RESIDUAL_ROW_INFO info;
    info.width = width;
    info.row = row;
    info.previousRow = previousRow;
    info.y = y;
    info.lastRow = lastRow;
    return info;
}

// What a residual row coder codes, and where its bits go: in the coding pass `output` holds the
// row's bit buffer with its position and growth rule (the coder makes room before each cell or
// run and leaves the position there); while counting it is null.
struct RESIDUAL_CODE_STATE {
    int32_t lastIndex = 0;       // width - 1
    const BYTE* cell = nullptr;  // the cell of the first pixel to code
    int32_t stride = kResidualCellBytes;
    int32_t firstIndex = 0;  // 0 when pixel 0 is predicted from above, 1 when it was written raw
    CRowOutput* output = nullptr;
};

}  // namespace qmtrace
