// A snap as the raster engine asks for it under the cursor: the vectorisation of a 200-pixel
// window and the choice among its candidates. It should answer within a frame.
#include <string>

#include <benchmark/benchmark.h>

#include "qmtrace/qmtrace.h"
#include "support/Picture.h"
#include "support/TempFolder.h"

namespace {

void BM_SnapInAWindow(benchmark::State& state) {
    qmtrace::Picture picture(200, 200);
    picture.DrawLine(20, 60, 180, 60, 4);
    picture.DrawLine(100, 60, 100, 180, 4);
    picture.DrawCircle(60, 130, 30, 3);
    qmtrace::PackedPicture packed = picture.Pack();
    RASTER_SNAP_RESULT window{};
    window.sr_Valid = 1;
    window.sr_Bitmap = packed.Bitmap();
    window.sr_Point = {103, 64};
    qmtrace::TempFolder folder;
    const std::string name = folder.File("snap.tmp");
    VECT_SNAP_PARA para;
    qm_InitVectorizeSnapPara(&para);
    para.vs_lpszWorkFileName = name.c_str();
    for (auto _ : state) {
        int x = 0, y = 0;
        if (qm_VectorizeSnap(&x, &y, &window, 2 | 4 | 8, &para) != 0) {
            state.SkipWithError("no snap point");
        }
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_SnapInAWindow)->Unit(benchmark::kMillisecond);

}  // namespace
