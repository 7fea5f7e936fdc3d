// A click on a line: tracing it, cutting its snap window and walking a figure's edge, on a small
// sheet and on a 400-dpi A0 one. The cost should follow the line, never the sheet.
#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include "foundation/ErrorRecord.h"
#include "platform/MessageBox.h"
#include "rasterengine/RasterEngine.h"
#include "rasterengine/VectorTransfer.h"
#include "rasterengine/probes/RasterSnap.h"
#include "rasterengine/probes/TraceEdge.h"
#include "vectorizer/TransferTable.h"

namespace qmtrace {
namespace {

// A sheet with a horizontal stroke 1,000 pixels long and 3 wide, and a filled square, both near
// its middle.
class LineSheet {
public:
    LineSheet(int width, int height)
        : m_width(width),
          m_height(height),
          m_rowBytes((width + 7) / 8),
          m_bits(static_cast<size_t>(m_rowBytes) * height, 0) {
        const int y0 = height / 2;
        const int x0 = width / 2 - 500;
        for (int y = y0 - 1; y <= y0 + 1; ++y) {
            for (int x = x0; x < x0 + 1000; ++x) Set(x, y);
        }
        for (int y = y0 + 100; y < y0 + 300; ++y) {
            for (int x = x0; x < x0 + 200; ++x) Set(x, y);
        }
    }

    BITMAP Bitmap() { return {0, m_width, m_height, m_rowBytes, 1, 1, m_bits.data()}; }
    POINT OnLine() const { return {m_width / 2, m_height / 2}; }
    POINT BesideSquare() const { return {m_width / 2 - 502, m_height / 2 + 150}; }

private:
    void Set(int x, int y) { m_bits[static_cast<size_t>(y) * m_rowBytes + x / 8] |= 0x80 >> x % 8; }

    int m_width;
    int m_height;
    int m_rowBytes;
    std::vector<BYTE> m_bits;
};

LineSheet& Sheet(int64_t size) {
    static LineSheet small(1400, 800);
    static LineSheet a0(13244, 18725);
    return size == 0 ? small : a0;
}

void BM_TraceSegment(benchmark::State& state) {
    LineSheet& sheet = Sheet(state.range(0));
    BITMAP bitmap = sheet.Bitmap();
    const POINT p = sheet.OnLine();
    for (auto _ : state) {
        ResetError();
        RASTER_AUTO_TRACE_RESULT* result = nullptr;
        if (!AutoBitmapTrace(&result, &bitmap, 0, p.x, p.y, {}, {}, nullptr)) {
            state.SkipWithError(CurrentError().GetMessage().c_str());
            break;
        }
        FreeAutoTraceResult(&result);
    }
}
BENCHMARK(BM_TraceSegment)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_SnapWindow(benchmark::State& state) {
    LineSheet& sheet = Sheet(state.range(0));
    BITMAP bitmap = sheet.Bitmap();
    const POINT p = sheet.OnLine();
    for (auto _ : state) {
        ResetError();
        RASTER_SNAP_RESULT* result = nullptr;
        if (!BitmapSnap(&result, &bitmap, 0, p.x, p.y, nullptr)) {
            state.SkipWithError(CurrentError().GetMessage().c_str());
            break;
        }
        FreeRasterSnapResult(&result);
    }
}
BENCHMARK(BM_SnapWindow)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The same window out of a 24-bit image, which is read through the colour-to-monochrome
// threshold: the cost should not depend on the size of the image either.
void BM_SnapWindowColour(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = width * 3 / 4;
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    std::vector<BYTE> pixels(static_cast<size_t>(rowBytes) * height, 0xFF);
    for (int x = width / 4; x < width * 3 / 4; ++x) {
        for (int y = height / 2 - 1; y <= height / 2 + 1; ++y) {
            std::fill_n(&pixels[static_cast<size_t>(y) * rowBytes + 3 * x], 3, BYTE{0});
        }
    }
    BITMAP bitmap = {0, width, height, rowBytes, 1, 24, pixels.data()};
    for (auto _ : state) {
        ResetError();
        RASTER_SNAP_RESULT* result = nullptr;
        if (!BitmapSnap(&result, &bitmap, 0, width / 2, height / 2, nullptr)) {
            state.SkipWithError(CurrentError().GetMessage().c_str());
            break;
        }
        FreeRasterSnapResult(&result);
    }
}
BENCHMARK(BM_SnapWindowColour)->Arg(400)->Arg(4000)->Unit(benchmark::kMicrosecond);

// The outline of a 200 x 200 square: 800 pixels.
void BM_TraceEdge(benchmark::State& state) {
    LineSheet& sheet = Sheet(state.range(0));
    BITMAP bitmap = sheet.Bitmap();
    const POINT p = sheet.BesideSquare();
    for (auto _ : state) {
        ResetError();
        RASTER_AUTO_TRACE_RESULT* result = nullptr;
        if (!TraceBitmapEdge(&result, &bitmap, 0, p.x, p.y, nullptr)) {
            state.SkipWithError(CurrentError().GetMessage().c_str());
            break;
        }
        FreeAutoTraceResult(&result);
    }
}
BENCHMARK(BM_TraceEdge)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// What the start-up objects do while the library loads.
void SilentSink(const MessageBoxContent&) {}

void BM_StartupBinding(benchmark::State& state) {
    const MessageSink previous = SetMessageSink(SilentSink);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            SetVectorTransferInformation(GetVectorTransferInformationPointer(86)));
    }
    SetMessageSink(previous);
}
BENCHMARK(BM_StartupBinding)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qmtrace
