// A click on a drawing with crossings: the line through its crossings (kind 1), the room round a
// point (kind 2) and the outer contour of a figure (kind 3). A typical click should take at most
// 50 ms.
#include <unistd.h>

#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "foundation/ErrorRecord.h"
#include "rasterengine/RasterEngine.h"
#include "support/Picture.h"

namespace qmtrace {
namespace {

// A grid of 8 by 8 lines 5 pixels wide, 120 pixels apart, and beside it a frame with a ring
// hanging on a line into it.
PackedPicture& Drawing() {
    static PackedPicture packed = [] {
        Picture picture(1600, 1100);
        for (int i = 0; i < 8; ++i) {
            picture.DrawLine(50, 50 + i * 120, 890, 50 + i * 120, 5);
            picture.DrawLine(50 + i * 120, 50, 50 + i * 120, 890, 5);
        }
        picture.DrawRect(1000, 100, 1500, 600, 5).DrawLine(1000, 350, 1200, 350, 5);
        picture.DrawCircle(1250, 350, 50, 5);
        return picture.Pack(0);
    }();
    return packed;
}

void RunTrace(benchmark::State& state, int kind, POINT p) {
    PackedPicture& packed = Drawing();
    BITMAP bitmap = packed.Bitmap();
    RASTER_AUTO_TRACE_CALC_PARA para;
    InitAutoTraceCalcPara(&para);
    para.at_TraceKind = kind;
    // Closed figures snap points where a line breaks off: the vectoriser's snap needs a work
    // file.
    const std::string workFile = (std::filesystem::temp_directory_path() /
                                  ("qmtrace_follow_bench_" + std::to_string(getpid())))
                                     .string();
    para.at_TracePara.at_VectSnapPara2.vs_lpszWorkFileName = workFile.c_str();
    for (auto _ : state) {
        RASTER_AUTO_TRACE_RESULT* result = nullptr;
        if (!AutoBitmapTrace(&result, &bitmap, 0, p.x, p.y, {}, {}, &para)) {
            state.SkipWithError(CurrentError().GetMessage().c_str());
            ResetError();
            break;
        }
        benchmark::DoNotOptimize(result);
        FreeAutoTraceResult(&result);
    }
    std::error_code ignored;
    std::filesystem::remove(workFile, ignored);
}

void BM_TraceThroughCrossings(benchmark::State& state) {
    RunTrace(state, RE_TRACE_KIND_LINE, {110, 290});
}
void BM_TraceClosedFigure(benchmark::State& state) {
    RunTrace(state, RE_TRACE_KIND_CLOSED_FIGURE, {1100, 500});
}
void BM_TraceOuterContour(benchmark::State& state) {
    RunTrace(state, RE_TRACE_KIND_OUTER_CONTOUR, {1500, 450});
}

BENCHMARK(BM_TraceThroughCrossings)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceClosedFigure)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TraceOuterContour)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qmtrace
