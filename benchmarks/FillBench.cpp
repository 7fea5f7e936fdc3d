// The flood fill and the component scanner on a 400-dpi A0 sheet: a grid of thin strokes (about
// 3% ink, taken pixel by pixel) and a solid blot (taken in byte blocks).
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>

#include "rasterops/fill/FloodFillEngine.h"
#include "rasterops/regionscan/ComponentScanner.h"
#include "rasterops/regionscan/RegionOperation.h"

namespace qmtrace {
namespace {

// Times three scans: a flood fill and a component scan over one-bit sheets of full A0 size, and a
// polygon scan over generated outlines. The sheets are built once and copied before each pass with
// the clock stopped, while SheetFill and CountingScanner connect the engines to the copy. The
// outline runs need no bitmap; CountingScan receives their spans and reduces them to a count and a
// digest, published as counters.
constexpr int kSheetWidth = 13244;   // 841 mm at 400 dpi
constexpr int kSheetHeight = 18725;  // 1189 mm
// Rounds up to whole bytes: 13244 pixels are 1655.5 bytes, so a row takes 1656 and its last 4 bits
// stay unused.
constexpr int kRowBytes = (kSheetWidth + 7) / 8;

std::vector<BYTE> GridSheet() {
    std::vector<BYTE> bits(static_cast<size_t>(kRowBytes) * kSheetHeight, 0);
    // The outermost pixels stay blank on all four sides, so the first strokes are 2 pixels wide
    // instead of 3.
    for (int y = 1; y < kSheetHeight - 1; ++y) {
        for (int x = 1; x < kSheetWidth - 1; ++x) {
            if (x % 220 < 3 || y % 220 < 3)
                bits[y * size_t{kRowBytes} + (x >> 3)] |= 0x80 >> (x & 7);
        }
    }
    return bits;
}

// A solid disc of half the sheet's width in its middle.
std::vector<BYTE> BlotSheet() {
    std::vector<BYTE> bits(static_cast<size_t>(kRowBytes) * kSheetHeight, 0);
    // The radius is 3311 pixels, and the wide type carries the squares below into 64-bit
    // arithmetic.
    const int64_t r = kSheetWidth / 4;
    for (int y = 0; y < kSheetHeight; ++y) {
        for (int x = 0; x < kSheetWidth; ++x) {
            const int64_t dx = x - kSheetWidth / 2;
            const int64_t dy = y - kSheetHeight / 2;
            if (dx * dx + dy * dy <= r * r)
                bits[y * size_t{kRowBytes} + (x >> 3)] |= 0x80 >> (x & 7);
        }
    }
    return bits;
}

class SheetFill : public CFloodFillEngine {
public:
    // Keeps a reference, so the vector must outlive the engine and must not be resized while it
    // runs.
    explicit SheetFill(std::vector<BYTE>& bits) : m_bits(bits) {}
    void GetWindowBounds(RECT& window) override {
        // The right and bottom bounds are the last column and row themselves.
        window = {0, 0, kSheetWidth - 1, kSheetHeight - 1};
    }
    BYTE* GetRowAddress(int y) override { return m_bits.data() + size_t{kRowBytes} * y; }
    bool IsInverted() override { return false; }

private:
    std::vector<BYTE>& m_bits;
};

void FloodFill(benchmark::State& state, const std::vector<BYTE>& sheet, POINT seed) {
    std::vector<BYTE> image(sheet.size());
    double area = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy means that nothing a pass writes into the bits can change the work of the
        // next one.
        std::memcpy(image.data(), sheet.data(), sheet.size());
        state.ResumeTiming();
        SheetFill fill(image);
        fill.Setup();
        fill.Fill(seed.x, seed.y, false, nullptr);
        area = fill.GetArea();
    }
    state.counters["pixels"] = area;
}

void BM_FloodFillTheGridStrokes(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count; being
    // static, the sheet is built only once.
    static const std::vector<BYTE> sheet = GridSheet();
    // Pixel (1, 1) is ink, and as the strokes cross each other the whole grid can be reached from
    // it.
    FloodFill(state, sheet, {1, 1});
}
BENCHMARK(BM_FloodFillTheGridStrokes)->Unit(benchmark::kMillisecond);

void BM_FloodFillASolidBlot(benchmark::State& state) {
    static const std::vector<BYTE> sheet = BlotSheet();
    FloodFill(state, sheet, {kSheetWidth / 2, kSheetHeight / 2});
}
BENCHMARK(BM_FloodFillASolidBlot)->Unit(benchmark::kMillisecond);

class CountingScanner : public CComponentScanner {
public:
    const char* GetOperationName() override { return "benchmark"; }
};

void BM_ScanTheComponentsOfTheGrid(benchmark::State& state) {
    static const std::vector<BYTE> sheet = GridSheet();
    std::vector<BYTE> image(sheet.size());
    int components = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image.data(), sheet.data(), sheet.size());
        state.ResumeTiming();
        BITMAP bitmap = {0, kSheetWidth, kSheetHeight, kRowBytes, 1, 1, image.data()};
        CountingScanner scanner;
        scanner.SetBitmap(&bitmap);
        scanner.SetWindow({0, 0, kSheetWidth - 1, kSheetHeight - 1});
        // Bitmap and window are given before Prepare, and the count is read only after the scan.
        scanner.Prepare();
        scanner.ScanWindow();
        components = scanner.GetComponentCount();
    }
    state.counters["components"] = components;
}
BENCHMARK(BM_ScanTheComponentsOfTheGrid)->Unit(benchmark::kMillisecond);

// Counts the spans and keeps a digest of them, so that a faster scan can be seen to give the same.
class CountingScan : public CRegionOperation {
public:
    // Each value is mixed in by an exclusive or and a multiplication, so the same spans in another
    // order give another digest. The fourth coordinate is left out of it. The result is true from
    // the first span on, as the count is raised before the test.
    bool Span(int x1, int y1, int x2, int) override {
        for (const int value : {x1, y1, x2})
            digest = (digest ^ static_cast<uint32_t>(value)) * 1099511628211u;
        return ++spans > 0;
    }
    int64_t spans = 0;
    uint64_t digest = 14695981039346656037u;
};

// The outline of a traced blot: 20000 points on a wobbly circle of radius 4000, or a star of
// thin spikes, scanned into merged rows.
CRegionPolygon RoundOutline(int corners, double inner, double outer, int wobble) {
    CRegionPolygon outline;
    // The extra step repeats the first point to close the outline. That works for even corner
    // counts, where the last index also takes the inner radius.
    for (int i = 0; i <= corners; ++i) {
        const double angle = 2 * 3.141592653589793 * (i % corners) / corners;
        // Even corners use inner and odd ones outer. With a wobble of 2 and radius 4000, corner 0
        // gets 3998 and corner 1 gets 4000 + 7919 % 5 - 2 = 4002. A wobble of 0 leaves the radii
        // exact.
        const double r = (i % 2 ? outer : inner) + (i * 7919 % (2 * wobble + 1)) - wobble;
        outline.AddPoint(static_cast<int>(6000 + r * __builtin_cos(angle)),
                         static_cast<int>(9000 + r * __builtin_sin(angle)));
    }
    return outline;
}

void ScanOutline(benchmark::State& state, const CRegionPolygon& outline) {
    int64_t spans = 0;
    uint64_t digest = 0;
    for (auto _ : state) {
        CountingScan scan;
        scan.SetCheckOutlines(false);
        scan.Run(outline, kRegionRowsMerged);
        spans = scan.spans;
        digest = scan.digest;
    }
    state.counters["spans"] = static_cast<double>(spans);
    // A counter is a double, which cannot hold every 64-bit integer; the remainder is small enough
    // to be exact.
    state.counters["digest"] = static_cast<double>(digest % 1000000007u);
}

void BM_ScanATracedBlotOutline(benchmark::State& state) {
    ScanOutline(state, RoundOutline(20000, 4000, 4000, 2));
}
BENCHMARK(BM_ScanATracedBlotOutline)->Unit(benchmark::kMillisecond);

void BM_ScanAStarOfThinSpikes(benchmark::State& state) {
    // 2000 corners alternating between the radii make 1000 spikes.
    ScanOutline(state, RoundOutline(2000, 3000, 4000, 0));
}
BENCHMARK(BM_ScanAStarOfThinSpikes)->Unit(benchmark::kMillisecond);

// Ten times the spikes: many edges cross each band of the scan.
void BM_ScanAStarOfManyThinSpikes(benchmark::State& state) {
    ScanOutline(state, RoundOutline(20000, 3000, 4000, 0));
}
BENCHMARK(BM_ScanAStarOfManyThinSpikes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qmtrace
