// The fine (bilinear) span kernels on the spans of a slight rotation and of a level reduction of
// a 2048 x 2048 image, one thread, the kernels called as the span renderer calls them.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/color/Palette.h"
#include "rasterops/transform/RasterTransformOp.h"

namespace qmtrace {
namespace {

// Measures single span kernels of CRasterTransformOp without the renderer around them. SpansOf
// computes beforehand where each destination row begins and ends in the source; RunKernel fills
// two bitmaps, sets the operation's fields by hand and calls the chosen kernel once per row. The
// small functions below differ only in kernel, pixel depths, angle, scale and inversion.
constexpr int kSourceSide = 2048;
constexpr int kDestinationSide = 1800;  // its rotated corners stay inside the source

using Kernel = bool (CRasterTransformOp::*)(TRANSFORM_SPAN_RESULT*, double, double, double, double,
                                            int, int, int, int);

// The two ends of a destination row in source coordinates, with fractions, and the row's number.
struct Span {
    double sx1, sy1, sx2, sy2;
    int y;
};

std::unique_ptr<CBitmapS> FilledBitmap(int width, int height, int bits) {
    auto bitmap = std::make_unique<CBitmapS>();
    if (!bitmap->Create(width, height, 1, bits, 400, 400, true, false, false)) return nullptr;
    for (int y = 0; y < height; ++y) {
        BYTE* row = bitmap->GetRowAddress(y);
        // The pattern runs over the whole row including any padding, and works for each pixel
        // depth as it is written by bytes.
        for (int i = 0; i < bitmap->GetRowBytes(); ++i) row[i] = static_cast<BYTE>(i * 31 + y * 7);
    }
    return bitmap;
}

// The source positions of the ends of every destination row: the destination centred on the
// source, turned by `degrees` and scaled by `scale` about the centre.
std::vector<Span> SpansOf(double degrees, double scale) {
    const double angle = degrees * 3.141592653589793 / 180.0;
    // The map goes from destination to source, hence the division: at scale 0.9 one destination
    // pixel steps 1.11 source pixels.
    const double cosine = std::cos(angle) / scale;
    const double sine = std::sin(angle) / scale;
    const double centre = kSourceSide / 2.0;
    const double half = kDestinationSide / 2.0;
    const auto map = [&](double x, double y, double* sx, double* sy) {
        *sx = centre + cosine * (x - half) - sine * (y - half);
        *sy = centre + sine * (x - half) + cosine * (y - half);
    };
    std::vector<Span> spans;
    for (int y = 0; y < kDestinationSide; ++y) {
        Span s{};
        s.y = y;
        map(0, y, &s.sx1, &s.sy1);
        // The end is the last pixel, not one past it. At 2 degrees row 0 runs from about (156.0,
        // 93.1) to (1953.9, 155.9), crossing some 63 source rows; at 0 degrees the sine is zero
        // and both ends share one source row.
        map(kDestinationSide - 1, y, &s.sx2, &s.sy2);
        spans.push_back(s);
    }
    return spans;
}

void RunKernel(benchmark::State& state, Kernel kernel, int srcBits, int dstBits, double degrees,
               double scale, bool invert) {
    auto source = FilledBitmap(kSourceSide, kSourceSide, srcBits);
    auto destination = FilledBitmap(kDestinationSide, kDestinationSide, dstBits);
    if (!source || !destination) {
        state.SkipWithError("no memory for the bitmaps");
        return;
    }
    CPaletteS palette;
    palette.Build(0, nullptr);
    CRasterTransformOp op;
    // The operation is given plain pointers to objects owned by this function. They are declared
    // before op and so are destroyed after it.
    op.m_pSrcBitmap = source.get();
    op.m_pDstBitmap = destination.get();
    op.m_pSrcPalette = &palette;
    // The limits are the last valid coordinates, not the side lengths.
    op.m_nSrcMaxX = kSourceSide - 1;
    op.m_nSrcMaxY = kSourceSide - 1;
    op.m_nSrcBits = srcBits;
    op.m_nDstBits = dstBits;
    op.m_bInvert = invert;
    // Comes after the palette, depths and inversion flag are set and before the first kernel call;
    // keep that order when adding fields.
    op.PrepareColorWords();
    const std::vector<Span> spans = SpansOf(degrees, scale);
    for (auto _ : state) {
        for (const Span& s : spans) {
            // Each call starts with a zeroed result, so nothing carries over from one span to the
            // next.
            TRANSFORM_SPAN_RESULT result{};
            if (!(op.*kernel)(&result, s.sx1, s.sy1, s.sx2, s.sy2, 0, s.y, kDestinationSide - 1,
                              s.y)) {
                state.SkipWithError("kernel failed");
                return;
            }
        }
        benchmark::DoNotOptimize(destination->GetPixels());
    }
    // Counts destination pixels, 1800 x 1800 = 3240000 a pass, so rates compare across angles and
    // scales.
    state.SetItemsProcessed(state.iterations() * int64_t{kDestinationSide} * kDestinationSide);
}

using Op = CRasterTransformOp;

// A slight rotation: every span crosses source rows.
void FineInside24To24(benchmark::State& state) {
    RunKernel(state, &Op::FineSpanInside24To24, 24, 24, 2.0, 1.0, false);
}
// Same spans and depths as the plain run, so the difference in time is the cost of inverting.
void FineInside24To24Inverted(benchmark::State& state) {
    RunKernel(state, &Op::FineSpanInside24To24, 24, 24, 2.0, 1.0, true);
}
void FineInside32To32(benchmark::State& state) {
    RunKernel(state, &Op::FineSpanInside32To32, 32, 32, 2.0, 1.0, false);
}
// Runs over the same spans as FineInside24To24, which makes the two kernels directly comparable.
void FineChecked24To24(benchmark::State& state) {
    RunKernel(state, &Op::FineSpan24To24, 24, 24, 2.0, 1.0, false);
}
void FineChecked32To32(benchmark::State& state) {
    RunKernel(state, &Op::FineSpan32To32, 32, 32, 2.0, 1.0, false);
}
// A reduction without rotation: every span follows one source row.
void FineLevel24To24(benchmark::State& state) {
    RunKernel(state, &Op::FineSpanLevel24To24, 24, 24, 0.0, 0.9, false);
}
// The only run with an 8-bit source, whose pixels are a single byte each.
void FineLevel8To24(benchmark::State& state) {
    RunKernel(state, &Op::FineSpanLevel8To24, 8, 24, 0.0, 0.9, false);
}

BENCHMARK(FineInside24To24)->Unit(benchmark::kMillisecond);
BENCHMARK(FineInside24To24Inverted)->Unit(benchmark::kMillisecond);
BENCHMARK(FineInside32To32)->Unit(benchmark::kMillisecond);
BENCHMARK(FineChecked24To24)->Unit(benchmark::kMillisecond);
BENCHMARK(FineChecked32To32)->Unit(benchmark::kMillisecond);
BENCHMARK(FineLevel24To24)->Unit(benchmark::kMillisecond);
BENCHMARK(FineLevel8To24)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qmtrace
