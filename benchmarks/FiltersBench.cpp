// The filters on a 400-dpi A0 sheet of line drawing, about 3% ink, beside gzip -6 of the same
// bits: a filter pass should cost in proportion to the ink.
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "BasicBitmap/mono/CompressRasterMono.h"
#include "rasterops/filters/Morphology.h"
#include "rasterops/filters/Thinning.h"
#include "rasterops/tiled/NoiseRemoval.h"

namespace qmtrace {
namespace {

constexpr int kSheetWidth = 13244;   // 841 mm at 400 dpi
constexpr int kSheetHeight = 18725;  // 1189 mm
constexpr int kRowBytes = (kSheetWidth + 7) / 8;

// The rows with a blank guard row and byte on both sides, as the whole-buffer kernels need.
class Sheet {
public:
    Sheet() : m_buffer(static_cast<size_t>(kRowBytes) * (kSheetHeight + 2) + 2, 0) {
        // A grid of strokes 3 pixels wide every 220 pixels, with diagonals between.
        for (int y = 0; y < kSheetHeight; ++y) {
            for (int x = 0; x < kSheetWidth; ++x) {
                const bool grid = x % 220 < 3 || y % 220 < 3;
                const bool diagonal = (x + y) % 660 < 4 && (x / 220 + y / 220) % 2 == 0;
                if (grid || diagonal) Data()[y * kRowBytes + (x >> 3)] |= 0x80 >> (x & 7);
            }
        }
    }

    BYTE* Data() { return m_buffer.data() + 1 + kRowBytes; }
    static ptrdiff_t Size() { return static_cast<ptrdiff_t>(kRowBytes) * kSheetHeight; }

    double InkShare() {
        int64_t ink = 0;
        for (ptrdiff_t i = 0; i < Size(); ++i) ink += __builtin_popcount(Data()[i]);
        return static_cast<double>(ink) / (static_cast<double>(kSheetWidth) * kSheetHeight);
    }

private:
    std::vector<BYTE> m_buffer;
};

Sheet& TheSheet() {
    static Sheet sheet;
    return sheet;
}

void BM_GzipSixOfTheSheet(benchmark::State& state) {
    Sheet& sheet = TheSheet();
    std::vector<Bytef> packed(compressBound(Sheet::Size()));
    for (auto _ : state) {
        uLongf size = packed.size();
        compress2(packed.data(), &size, sheet.Data(), Sheet::Size(), 6);
        benchmark::DoNotOptimize(size);
    }
    state.counters["ink"] = sheet.InkShare();
}
BENCHMARK(BM_GzipSixOfTheSheet)->Unit(benchmark::kMillisecond);

void BM_ThinTheSheetToTheEnd(benchmark::State& state) {
    CThinningFilter filter;
    filter.BuildTables();
    Sheet image;
    Sheet work;
    int subPasses = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image.Data(), TheSheet().Data(), Sheet::Size());
        state.ResumeTiming();
        ThinRasterLines(work.Data(), image.Data(), kRowBytes, Sheet::Size(), filter.GetTable(0),
                        filter.GetTable(1), ThinResultIn::In, 1000, true, &subPasses, nullptr,
                        kThinRepair);
    }
    state.counters["subpasses"] = subPasses;
}
BENCHMARK(BM_ThinTheSheetToTheEnd)->Unit(benchmark::kMillisecond);

void BM_DilateTheSheetByOnePixel(benchmark::State& state) {
    Sheet image;
    Sheet work;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(image.Data(), TheSheet().Data(), Sheet::Size());
        state.ResumeTiming();
        DilateErodeBuffer(work.Data(), image.Data(), kRowBytes, Sheet::Size(), 1, nullptr);
    }
}
BENCHMARK(BM_DilateTheSheetByOnePixel)->Unit(benchmark::kMillisecond);

constexpr int kTileSize = 2048;

// The sheet as a compressed raster, with a speck every 97 pixels along the diagonals of the grid
// cells for the noise removal to find.
void FillRaster(CCompressRasterMono& raster) {
    Sheet& sheet = TheSheet();
    for (int y = 110; y < kSheetHeight; y += 220) {
        for (int x = 50; x < kSheetWidth; x += 97)
            sheet.Data()[y * kRowBytes + (x >> 3)] |= 0x80 >> (x & 7);
    }
    raster.CompressFromBits(kSheetWidth, kSheetHeight, kRowBytes, sheet.Data(), false, false, -1,
                            -1, -1, -1);
}

// A digest of the pixels and of the row-code sizes of a result, so that a faster version can be
// seen to give the same.
double Digest(CCompressRasterMono& raster) {
    std::vector<BYTE> pixels(static_cast<size_t>(Sheet::Size()));
    BYTE* const data = pixels.data();
    BITMAP bitmap{0, kSheetWidth, kSheetHeight, kRowBytes, 1, 1, data};
    raster.CopyToBitmapBits(&bitmap, false, true, -1, -1, -1, -1, -1, -1, -1, -1,
                            kCopyPaletteIndices, 0, nullptr);
    uint64_t hash = 14695981039346656037u;
    for (ptrdiff_t i = 0; i + 8 <= Sheet::Size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, data + i, 8);
        hash = (hash ^ word) * 1099511628211u;
    }
    for (ptrdiff_t i = Sheet::Size() / 8 * 8; i < Sheet::Size(); ++i)
        hash = (hash ^ data[i]) * 1099511628211u;
    for (int y = 0; y < raster.GetHeight(); ++y)
        hash = (hash ^ static_cast<uint64_t>(raster.GetRowCodeSize(y))) * 1099511628211u;
    return static_cast<double>(hash % 1000000007u);
}

void BM_DilateTheRasterByOnePixel(benchmark::State& state) {
    double digest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CCompressRasterMono raster;
        FillRaster(raster);
        state.ResumeTiming();
        raster.Dilate(0, 0, kSheetWidth - 1, kSheetHeight - 1, 1, state.range(0), state.range(0));
        state.PauseTiming();
        digest = Digest(raster);
        state.ResumeTiming();
    }
    state.counters["digest"] = digest;
}
// Tiles of 2048 pixels, and one tile for the whole sheet.
BENCHMARK(BM_DilateTheRasterByOnePixel)
    ->Arg(kTileSize)
    ->Arg(kSheetHeight)
    ->Unit(benchmark::kMillisecond);

void BM_RemoveNoiseFromTheRaster(benchmark::State& state) {
    double digest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        CCompressRasterMono raster;
        FillRaster(raster);
        state.ResumeTiming();
        raster.RemoveNoiseOrFillHoles(0, 0, kSheetWidth - 1, kSheetHeight - 1, nullptr, 0, 0, true,
                                      10, false, 0, 0, false, kNoiseFourConnected, kTileSize,
                                      kTileSize, nullptr);
        state.PauseTiming();
        digest = Digest(raster);
        state.ResumeTiming();
    }
    state.counters["digest"] = digest;
}
BENCHMARK(BM_RemoveNoiseFromTheRaster)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qmtrace
