// The line-segment trace of one click on strokes 1,000 pixels long, by width and shape: the
// work window is loaded and thinned again every width + 1 steps, so wider lines cost more per
// window but need fewer windows.
#include <benchmark/benchmark.h>

#include "foundation/ErrorRecord.h"
#include "rasterengine/RasterEngine.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

enum Shape { kStraight = 0, kDiagonal = 1, kRing = 2 };

void BM_TraceSegmentByWidth(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const auto shape = static_cast<Shape>(state.range(1));
    Picture picture(1100, 1100);
    POINT click = {550, 550};
    if (shape == kStraight) picture.DrawLine(50, 550, 1050, 550, width);
    if (shape == kDiagonal) picture.DrawLine(196, 196, 903, 903, width);
    if (shape == kRing) {
        picture.DrawCircle(550, 550, 159, width);  // 1,000 pixels round
        click = {709, 550};
    }
    PackedPicture packed = picture.Pack();
    BITMAP bitmap = packed.Bitmap();
    int points = 0;
    for (auto _ : state) {
        ResetError();
        RASTER_AUTO_TRACE_RESULT* result = nullptr;
        if (!AutoBitmapTrace(&result, &bitmap, 0, click.x, click.y, {}, {}, nullptr)) {
            state.SkipWithError(CurrentError().GetMessage().c_str());
            break;
        }
        points = result->tr_Lines[result->tr_LineCount - 1].tl_PointCount;
        FreeAutoTraceResult(&result);
    }
    state.counters["points"] = points;
}
BENCHMARK(BM_TraceSegmentByWidth)
    ->ArgsProduct({{1, 3, 9, 19}, {kStraight, kDiagonal, kRing}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qmtrace
