#include "BasicBitmap/color/GrayLevels.h"

#include <algorithm>
#include <array>

#include "foundation/Numeric.h"
#include "foundation/geometry/LinearMap.h"

namespace qmtrace {

namespace {

constexpr int kMinBits = 1;
constexpr int kMaxBits = 7;

// v through the straight map from (0, 0) to (from, 255).
int Scale(const CLinearMap& map, int v) {
    return RoundToInt(map.Evaluate(v));
}

void BuildQuantizer(int bits, const BYTE* levels, BYTE* quantizer) {
    if (bits == 1) {
        for (int g = 0; g < 256; ++g) quantizer[g] = g < 128 ? 0 : 255;
        return;
    }
    if (bits == kMaxBits) {
        for (int g = 0; g < 256; ++g) quantizer[g] = levels[g >> 1];
        return;
    }
    const int n = 1 << bits;
    // Each inner level takes the greys nearer to it than to its neighbours; a tie goes down.
    for (int k = 2; k <= n - 3; ++k) {
        const int from = (levels[k - 1] + levels[k]) / 2 + 1;
        const int to = (levels[k] + levels[k + 1]) / 2;
        for (int g = from; g <= to; ++g) quantizer[g] = levels[k];
    }
    // The two lowest and the two highest levels share what is left at each end in halves.
    const int low = (levels[1] + levels[2]) / 2 + 1;
    for (int g = 0; g < low; ++g) quantizer[g] = g < low / 2 ? levels[0] : levels[1];
    const int high = (levels[n - 3] + levels[n - 2]) / 2 + 1;
    const int split = 256 - (256 - high) / 2;
    for (int g = high; g < 256; ++g) quantizer[g] = g < split ? levels[n - 2] : levels[n - 1];
}

// The tables of every depth, built while the library is loaded and only read afterwards.
class CGrayLevelTableBuilder {
public:
    CGrayLevelTableBuilder() {
        for (int bits = kMinBits; bits <= kMaxBits; ++bits) {
            BuildGrayLevelTable(bits, m_tables[bits - kMinBits].data());
        }
    }
    virtual ~CGrayLevelTableBuilder() = default;

    const BYTE* Get(int bits) const { return m_tables[bits - kMinBits].data(); }

private:
    std::array<std::array<BYTE, kGrayTableBytes>, kMaxBits - kMinBits + 1> m_tables = {};
};

// Built on first use, so that no other object's start-up can read it unbuilt.
const CGrayLevelTableBuilder& GrayLevelTables() {
    static const CGrayLevelTableBuilder tables;
    return tables;
}

}  // namespace

void BuildGrayLevelTable(int bits, BYTE* table) {
    const int largest = (1 << bits) - 1;
    const int topAligned = largest << (8 - bits);
    CLinearMap sampleMap;
    sampleMap.Set(0, 0, largest, 255);
    CLinearMap stretchMap;
    stretchMap.Set(0, 0, topAligned, 255);
    BYTE* low = table;
    BYTE* high = table + kGraySectionBytes;
    BYTE* stretch = table + 2 * kGraySectionBytes;
    BYTE* quantizer = table + 3 * kGraySectionBytes;
    for (int v = 0; v < 256; ++v) low[v] = static_cast<BYTE>(Scale(sampleMap, v & largest));
    for (int v = 0; v < 256; ++v) high[v] = low[v >> (8 - bits)];
    for (int v = 0; v < 256; ++v)
        stretch[v] = static_cast<BYTE>(std::min(255, Scale(stretchMap, v)));
    BuildQuantizer(bits, low, quantizer);
}

const BYTE* GetGrayLevelTable(int bits) {
    if (bits < kMinBits || bits > kMaxBits) return nullptr;
    return GrayLevelTables().Get(bits);
}

const BYTE* GetGraySection(int bits, GraySection section) {
    const BYTE* table = GetGrayLevelTable(bits);
    return table ? table + static_cast<int>(section) * kGraySectionBytes : nullptr;
}

const BYTE* GetGrayStretchTable(int bits) {
    return GetGraySection(bits, GraySection::Stretch);
}

void GetGrayStretchTables(int bits, const BYTE** red, const BYTE** green, const BYTE** blue) {
    const BYTE* table = GetGrayStretchTable(bits);
    *red = table;
    *green = table;
    *blue = table;
}

BYTE RgbToGray(BYTE red, BYTE green, BYTE blue) {
    const double gray = 0.587 * green + 0.299 * red + 0.114 * blue + 0.5;
    return static_cast<BYTE>(static_cast<int>(gray));
}

}  // namespace qmtrace
