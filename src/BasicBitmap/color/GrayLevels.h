// The tables that turn packed samples of 1 to 7 bits into 8-bit intensities and back, and the one
// formula by which the library turns a colour into a grey value.
#pragma once

#include "platform/Types.h"

namespace qmtrace {

inline constexpr int kGrayTableBytes = 1024;
inline constexpr int kGraySectionBytes = 256;

// The sections of a grey-level table, each indexed by a whole byte.
enum class GraySection {
    LowSample = 0,   // the intensity of the sample in the low bits
    HighSample = 1,  // the intensity of the sample in the top bits
    Stretch = 2,     // a top-aligned sample stretched so that its largest value gives 255
    Quantize = 3,    // the intensity of the level that stands for an 8-bit grey
};

// The 1024-byte table of a sample depth of 1 to 7 bits; null for any other depth.
const BYTE* GetGrayLevelTable(int bits);
const BYTE* GetGraySection(int bits, GraySection section);
const BYTE* GetGrayStretchTable(int bits);
void GetGrayStretchTables(int bits, const BYTE** red, const BYTE** green, const BYTE** blue);

// Fills the table of one depth.
void BuildGrayLevelTable(int bits, BYTE* table);

// The grey value of a colour: 0.587 g + 0.299 r + 0.114 b + 0.5, in that order, truncated.
BYTE RgbToGray(BYTE red, BYTE green, BYTE blue);

}  // namespace qmtrace
