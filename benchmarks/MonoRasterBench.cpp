// The compressed monochrome raster on a 400-dpi A0 sheet of line drawing: compressing it,
// expanding every row, decoding every row into runs, a reduced overview and a quarter turn.
#include <vector>

#include <benchmark/benchmark.h>

#include "BasicBitmap/mono/CompressRasterMono.h"

namespace qmtrace {
namespace {

constexpr int kSheetWidth = 13244;   // 841 mm at 400 dpi
constexpr int kSheetHeight = 18725;  // 1189 mm
// Rounded up to whole bytes: (13244 + 7) / 8 = 1656, of which the last byte holds only 4 pixels.
constexpr int kRowBytes = (kSheetWidth + 7) / 8;

// A grid of strokes 3 pixels wide every 220 pixels, with diagonals between.
const std::vector<BYTE>& SheetBits() {
    // Built once, on the first call, and then shared: 1656 * 18725 = 31,008,600 bytes of
    // uncompressed bits.
    static const std::vector<BYTE> bits = [] {
        std::vector<BYTE> out(static_cast<size_t>(kRowBytes) * kSheetHeight, 0);
        for (int y = 0; y < kSheetHeight; ++y) {
            for (int x = 0; x < kSheetWidth; ++x) {
                const bool grid = x % 220 < 3 || y % 220 < 3;
                // Cells are 220 pixels square. The line x + y = 660 crosses cells whose column and
                // row numbers add up to 2, so it is drawn; x + y = 1320 crosses cells that add up
                // to 5, so it is not.
                const bool diagonal = (x + y) % 660 < 4 && (x / 220 + y / 220) % 2 == 0;
                if (grid || diagonal)
                    out[static_cast<size_t>(y) * kRowBytes + (x >> 3)] |= 0x80 >> (x & 7);
            }
        }
        return out;
    }();
    return bits;
}

void Compress(CCompressRasterMono& raster) {
    raster.CompressFromBits(kSheetWidth, kSheetHeight, kRowBytes, SheetBits().data(), false, false,
                            -1, -1, -1, -1);
}

void BM_CompressSheet(benchmark::State& state) {
    for (auto _ : state) {
        // A new raster for each iteration, so that no pass starts from the rows of the one before.
        CCompressRasterMono raster;
        Compress(raster);
        benchmark::DoNotOptimize(raster.GetRowEntries());
    }
    // The rate counts the uncompressed bits, not the compressed size.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SheetBits().size()));
}
BENCHMARK(BM_CompressSheet)->Unit(benchmark::kMillisecond);

void BM_ExpandEveryRow(benchmark::State& state) {
    CCompressRasterMono raster;
    Compress(raster);
    std::vector<BYTE> row(kRowBytes + 8);
    // Opened once for all iterations and closed after the loop, so the time measured is that of
    // the rows alone.
    raster.Open(0, -1, -1);
    for (auto _ : state) {
        for (int y = 0; y < kSheetHeight; ++y) raster.ExpandRow(row.data(), y, false, true);
        benchmark::DoNotOptimize(row.data());
    }
    raster.Close(true, false);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(SheetBits().size()));
}
BENCHMARK(BM_ExpandEveryRow)->Unit(benchmark::kMillisecond);

void BM_LineRunsOfEveryRow(benchmark::State& state) {
    CCompressRasterMono raster;
    Compress(raster);
    raster.Open(0, -1, -1);
    for (auto _ : state) {
        int total = 0;
        for (int y = 0; y < kSheetHeight; ++y) {
            int count = 0;
            RASTER_RUN* runs = nullptr;
            // The range takes in both ends, 0 to 13243. y & 1 alternates between 0 and 1, so
            // neighbouring rows never pass the same value.
            raster.GetLineRuns(&count, &runs, 0, kSheetWidth - 1, y, y & 1, nullptr);
            total += count;
        }
        benchmark::DoNotOptimize(total);
    }
    raster.Close(true, false);
}
BENCHMARK(BM_LineRunsOfEveryRow)->Unit(benchmark::kMillisecond);

void BM_OverviewOneTenth(benchmark::State& state) {
    CCompressRasterMono raster;
    Compress(raster);
    raster.SetExpansionMethod(static_cast<int>(state.range(0)));
    // Division drops the remainder: 1324 by 1872 pixels, in rows of (1324 + 7) / 8 = 166 bytes.
    const int width = kSheetWidth / 10;
    const int height = kSheetHeight / 10;
    const int rowBytes = (width + 7) / 8;
    std::vector<BYTE> bits(static_cast<size_t>(rowBytes) * height);
    for (auto _ : state) {
        raster.ExpandToBits(0, 0, width - 1, height - 1, width, height, rowBytes, bits.data(), 0, 0,
                            kSheetWidth - 1, kSheetHeight - 1, false, true, 0, nullptr, false);
        benchmark::DoNotOptimize(bits.data());
    }
}
BENCHMARK(BM_OverviewOneTenth)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_QuarterTurn(benchmark::State& state) {
    CCompressRasterMono raster;
    Compress(raster);
    // The raster is not compressed again between turns, so the second turn works on what the first
    // left.
    for (auto _ : state) raster.Transform(kRotate90, 0);
}
BENCHMARK(BM_QuarterTurn)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
}  // namespace qmtrace
