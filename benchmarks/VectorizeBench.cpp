// A whole conversion of a 400-dpi A0 sheet, as the example program makes it, beside gzip -6 of
// the same bits: the conversion should cost a small multiple of reading the sheet once.
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include <benchmark/benchmark.h>
#include <zlib.h>

#include "qmtrace/qmtrace.h"

namespace {

constexpr int kSheetWidth = 13244;   // 841 mm at 400 dpi
constexpr int kSheetHeight = 18725;  // 1189 mm
constexpr int kRowBytes = (kSheetWidth + 7) / 8;

void SetInk(std::vector<BYTE>& bits, int x, int y) {
    if (x < 0 || y < 0 || x >= kSheetWidth || y >= kSheetHeight) return;
    bits[static_cast<size_t>(y) * kRowBytes + (x >> 3)] |= static_cast<BYTE>(0x80 >> (x & 7));
}

// A drawing sheet: a frame, a grid of strokes 3 pixels wide every 600 pixels, diagonals in every
// other cell and a circle in the others.
std::vector<BYTE> MakeSheet() {
    std::vector<BYTE> bits(static_cast<size_t>(kRowBytes) * kSheetHeight, 0);
    constexpr int kCell = 600;
    for (int y = 100; y < kSheetHeight - 100; ++y) {
        for (int x = 100; x < kSheetWidth - 100; ++x) {
            const int cx = (x - 100) % kCell;
            const int cy = (y - 100) % kCell;
            const bool grid = cx < 3 || cy < 3;
            const bool diagonalCell = ((x - 100) / kCell + (y - 100) / kCell) % 2 == 0;
            const bool diagonal = diagonalCell && std::abs(cx - cy) < 2;
            const double r = std::hypot(cx - kCell / 2, cy - kCell / 2);
            const bool circle = !diagonalCell && std::abs(r - 200) < 1.6;
            if (grid || diagonal || circle) SetInk(bits, x, y);
        }
    }
    return bits;
}

const std::vector<BYTE>& TheSheet() {
    static const std::vector<BYTE> sheet = MakeSheet();
    return sheet;
}

void BM_GzipSixOfTheA0Sheet(benchmark::State& state) {
    const std::vector<BYTE>& sheet = TheSheet();
    std::vector<Bytef> packed(compressBound(sheet.size()));
    for (auto _ : state) {
        uLongf size = packed.size();
        compress2(packed.data(), &size, sheet.data(), sheet.size(), 6);
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_GzipSixOfTheA0Sheet)->Unit(benchmark::kMillisecond);

void BM_VectorizeTheA0Sheet(benchmark::State& state) {
    std::vector<BYTE> image;
    int elements = 0;
    for (auto _ : state) {
        state.PauseTiming();
        image = TheSheet();  // each conversion overwrites its image
        Vect_P para;
        qm_GetVectorDefaultPara(&para);
        para.pImage = image.data();
        para.nBytesPerLine = kRowBytes;
        para.nLines = kSheetHeight;
        para.nTraceMethod = static_cast<int>(state.range(0));  // the centre line, or contours
        para.dOpenWidth = 0.8;
        para.dChordTolerance = 0.05;
        para.dMaxDeviation = 0.01;
        para.fpWork1 = std::tmpfile();
        para.fpWork2 = std::tmpfile();
        qm_VectArgSize(100000, 236220);
        qm_Vectparaset_circle_mode(1);
        qm_Vectparaset_circle_accuracy(3);
        qm_Vectparaset_grouping_type(2);
        qm_Vectparaset_smooth_mode(3, 0.0, 0.0);
        qm_Vectparaset_black_noise_n(4);
        qm_Vectparaset_white_noise_n(4);
        state.ResumeTiming();

        if (qm_Vector(&para) != 0) state.SkipWithError("the conversion failed");
        qm_StartGetVectorData();
        int count;
        VECT_DATA* element;
        int* xs;
        int* ys;
        elements = 0;
        while (qm_GetVectorData(&count, &element, &xs, &ys) == 0) ++elements;
        qm_VectFree();

        state.PauseTiming();
        std::fclose(para.fpWork1);
        std::fclose(para.fpWork2);
        state.ResumeTiming();
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    state.counters["elements"] = elements;
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_VectorizeTheA0Sheet)
    ->ArgName("method")
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
