#include "vectorizer/frontend/EraseInnerFigures.h"

#include <algorithm>
#include <cstdio>

#include "BasicBitmap/access/ImageReference.h"
#include "BasicBitmap/bitmap/BitmapS.h"
#include "BasicBitmap/mono/CompressRasterMono.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Messages.h"
#include "foundation/ScopeExit.h"
#include "foundation/task/Progress.h"
#include "rasterops/fill/RasterPaintData.h"
#include "rasterops/filters/Morphology.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorProgress.h"

namespace qmtrace {
namespace {

constexpr char kTextNoPaintWorkFile[] =
    "イメージの上下左右を塗りつぶすのに、ワークファイル名が、指定されていませんので、塗りつぶ"
    "しを、行いません。\n\n(構造体：VECT_ERASE_INNER_LINE_"
    "PARA，メンバ：lpszPaintOuterWorkFileName)";

constexpr int kInvertTransform = 4;
constexpr int kPaintConnectivity = 8;

// The two variables of the step: the front end's step counter and the step's error code.
struct EraseBinding {
    int* passCounter = nullptr;
    int error = 0;
};

// Reports a value of the step; false with error 13 when the host cancels. A nonzero `next`
// starts a new step first.
bool ReportEraseProgress(EraseBinding& binding, int next, int value) {
    if (next) ++*binding.passCounter;
    ReportFrontProgress(*binding.passCounter, value);
    if (!QueryCancel()) return true;
    binding.error = kVectCancelled;
    return false;
}

// The compressed raster of mode 0: its progress and cancel queries go to the run's callbacks.
class CEraseInnerRaster : public CCompressRasterMono {
public:
    explicit CEraseInnerRaster(EraseBinding& binding) : m_binding(binding) {}

    bool OnProcessBegin() override {
        ++*m_binding.passCounter;
        return true;
    }
    bool OnProcessProgress(int value) override {
        ReportFrontProgress(*m_binding.passCounter, value);
        if (!QueryCancel()) return true;
        m_binding.error = kVectCancelled;
        return false;
    }
    bool OnProcessCheckCancel() override {
        if (!QueryCancel()) return false;
        m_binding.error = kVectCancelled;
        return true;
    }

private:
    EraseBinding& m_binding;
};

// The paint engine's progress, forwarded once per new value.
class CEraseInnerProgress : public CProgressNotify {
public:
    explicit CEraseInnerProgress(EraseBinding& binding) : m_binding(binding) {}

    bool OnProcessProgress(int value) override {
        if (value == m_last) return true;
        m_last = value;
        return ReportEraseProgress(m_binding, 0, value);
    }

private:
    EraseBinding& m_binding;
    int m_last = -1;
};

// A filter of the step whose passes report progress and poll the run's cancel, one call a pass,
// as the compressed raster's do: a stored width may ask for thousands of passes.
template <class Filter>
class CPolledFilter : public Filter {
public:
    CPolledFilter(EraseBinding& binding, int passes) : m_binding(binding), m_passes(passes) {}

    bool IsCancelled() override {
        ++m_done;
        const int percent = static_cast<int>(std::min<int64_t>(100, 100 * m_done / m_passes));
        return !ReportEraseProgress(m_binding, 0, percent);
    }

private:
    EraseBinding& m_binding;
    int64_t m_passes;
    int64_t m_done = 0;
};

// How many passes of 3x3 dilation or erosion the image can use: after width + height of them one
// ink pixel has reached every pixel, and every further pass changes nothing. The widths of the
// step are held to it, so that no stored value runs without end or overflows.
int ImageReach(int width, int rows) {
    constexpr int64_t kMostReach = int64_t{1} << 28;
    return static_cast<int>(std::min<int64_t>(int64_t{width} + rows, kMostReach));
}

int WithinReach(int value, int reach) {
    return std::clamp(value, -reach, reach);
}

// The pairs of sizes of a cleaning, and which pair is noise: inverted, the roles swap.
struct Cleaning {
    int noiseA, noiseB, holesA, holesB;
};

// Blackens the rectangle of the two corners, both included, clipped to the plane.
void BlackenRect(BITMAP& bitmap, int x1, int y1, int x2, int y2) {
    const int left = std::max(std::min(x1, x2), 0);
    const int right = std::min(std::max(x1, x2), bitmap.bmWidth - 1);
    const int top = std::max(std::min(y1, y2), 0);
    const int bottom = std::min(std::max(y1, y2), bitmap.bmHeight - 1);
    BYTE* bits = static_cast<BYTE*>(bitmap.bmBits);
    for (int y = top; y <= bottom; ++y) {
        BYTE* row = bits + int64_t{y} * bitmap.bmWidthBytes;
        for (int x = left; x <= right; ++x) row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
    }
}

// The four rectangles of a frame `f` pixels wide round a `width` x `rows` image, as corner pairs.
struct FrameRect {
    int x1, y1, x2, y2;
};
void FrameRects(int width, int rows, int f, FrameRect (&rects)[4]) {
    rects[0] = {0, 0, width - 1, f - 1};
    rects[1] = {width - 1, 0, width - f, rows - 1};
    rects[2] = {width - 1, rows - 1, 0, rows - f};
    rects[3] = {0, rows - 1, f - 1, 0};
}

class CEraseInnerStep {
public:
    CEraseInnerStep(BYTE* plane, int width, int rows, int bytesPerRow,
                    const VECT_ERASE_INNER_LINE_PARA& para, EraseBinding& binding)
        : m_para(para),
          m_binding(binding),
          m_bitmap{0, width, rows, bytesPerRow, 1, 1, plane},
          m_reach(ImageReach(width, rows)),
          m_closingWidth(ClosingWidth(WithinReach(para.nEraseValue2, m_reach))),
          m_widening(WithinReach(para.nEraseValue3, m_reach)),
          m_frameWidth(WithinReach(para.nEraseValue12, m_reach)) {}

    bool Run() { return m_para.nEraseValue8 == 0 ? RunOnRaster() : RunOnPlane(); }

private:
    // The closing works in pairs of passes: an odd width takes the next even one.
    static int ClosingWidth(int eraseWidth) {
        return eraseWidth % 2 != 0 ? eraseWidth + 1 : eraseWidth;
    }

    int Right() const { return m_bitmap.bmWidth - 1; }
    int Bottom() const { return m_bitmap.bmHeight - 1; }

    Cleaning FirstCleaning() const {
        return {m_para.nEraseValue14, m_para.nEraseValue15, m_para.nEraseValue16,
                m_para.nEraseValue17};
    }
    Cleaning SecondCleaning() const {
        if (m_inverted) {
            return {m_para.nEraseValue20, m_para.nEraseValue21, m_para.nEraseValue18,
                    m_para.nEraseValue19};
        }
        return {m_para.nEraseValue18, m_para.nEraseValue19, m_para.nEraseValue20,
                m_para.nEraseValue21};
    }

    bool Clean(CCompressRasterMono& raster, int a, int b, bool holes) {
        return raster.RemoveNoiseOrFillHoles(0, 0, Right(), Bottom(), nullptr, 0, 0, false, 0, true,
                                             a, b, holes, 0, m_para.nEraseMemoryA,
                                             m_para.nEraseMemoryB, nullptr);
    }

    // The cleaning of a compressed raster: noise, then holes, each when its sizes are set.
    bool CleanRaster(CCompressRasterMono& raster, const Cleaning& c, int least) {
        if (c.noiseA >= least && c.noiseB != 0 && !Clean(raster, c.noiseA, c.noiseB, false)) {
            return false;
        }
        return !(c.holesA >= least && c.holesB != 0) || Clean(raster, c.holesA, c.holesB, true);
    }

    // Mode 1 cleans a compressed copy of the plane and copies it back.
    bool CleanPlane(const Cleaning& c, int least) {
        const bool noise = c.noiseA >= least && c.noiseB != 0;
        const bool holes = c.holesA >= least && c.holesB != 0;
        if (!noise && !holes) return true;
        CEraseInnerRaster raster(m_binding);
        if (!ReportEraseProgress(m_binding, 1, 0)) return false;
        if (!raster.CopyFromBitmapBits(&m_bitmap, true, false, false, -1, -1, -1, -1, 400, 400, 0,
                                       nullptr)) {
            return false;
        }
        if (!ReportEraseProgress(m_binding, 0, 50) || !CleanRaster(raster, c, least)) return false;
        if (!raster.CopyToBitmapBits(&m_bitmap, false, true, -1, -1, -1, -1, -1, -1, -1, -1,
                                     kCopyPaletteIndices, 0, nullptr)) {
            return false;
        }
        return ReportEraseProgress(m_binding, 0, 100);
    }

    bool RunOnRaster() {
        CEraseInnerRaster raster(m_binding);
        if (!ReportEraseProgress(m_binding, 1, 0)) return false;
        if (!raster.CopyFromBitmapBits(&m_bitmap, true, false, false, -1, -1, -1, -1, 400, 400, 0,
                                       nullptr)) {
            return false;
        }
        if (!ReportEraseProgress(m_binding, 0, 100)) return false;
        if (!CleanRaster(raster, FirstCleaning(), 1)) return false;
        if (m_para.nEraseValue1 == 0) {
            if (!raster.Transform(kInvertTransform, 0)) return false;
            m_inverted = true;
        }
        const int w = m_closingWidth;
        if (!raster.Dilate(0, 0, Right(), Bottom(), w, m_para.nEraseMemoryA,
                           m_para.nEraseMemoryB) ||
            !raster.Dilate(0, 0, Right(), Bottom(), -w, m_para.nEraseMemoryA,
                           m_para.nEraseMemoryB)) {
            return false;
        }
        if (!CleanRaster(raster, SecondCleaning(), 1)) return false;
        const int g = m_widening;
        if (g != 0 && !raster.Dilate(0, 0, Right(), Bottom(), 2 * g, m_para.nEraseMemoryA,
                                     m_para.nEraseMemoryB)) {
            return false;
        }
        if (m_para.nEraseValue11 != 0 && !FillBorderOnRaster(raster)) return false;
        if (!ReportEraseProgress(m_binding, 1, 0)) return false;
        if (!raster.CopyToBitmapBits(&m_bitmap, false, true, -1, -1, -1, -1, -1, -1, -1, -1,
                                     kCopyPaletteIndices, 0, nullptr)) {
            return false;
        }
        return ReportEraseProgress(m_binding, 0, 100);
    }

    bool InvertPlane() {
        InvertBitmapBits(&m_bitmap);
        m_inverted = !m_inverted;
        return true;
    }

    bool RunOnPlane() {
        if (!CleanPlane(FirstCleaning(), 1)) return false;
        if (!ReportEraseProgress(m_binding, 1, 0)) return false;
        if (m_para.nEraseValue1 != 0) InvertPlane();
        const int half = m_closingWidth / 2;
        if (half > 0) {
            CPolledFilter<CErodeFilter> erode(m_binding, half);
            if (!erode.AttachBitmap(m_bitmap, 0, 0, Right(), Bottom()) ||
                !erode.Run(CNeighborLutFilter::kCycle, half, true)) {
                return false;
            }
            if (!ReportEraseProgress(m_binding, 0, 50)) return false;
            CPolledFilter<CDilateFilter> dilate(m_binding, half);
            if (!dilate.AttachBitmap(m_bitmap, 0, 0, Right(), Bottom()) || !dilate.Run(-1, half)) {
                return false;
            }
        }
        InvertPlane();
        if (!ReportEraseProgress(m_binding, 0, 100)) return false;
        if (!CleanPlane(SecondCleaning(), 1)) return false;
        if (!GrowPlane(m_widening)) return false;
        return m_para.nEraseValue11 == 0 || FillBorderOnPlane();
    }

    bool GrowPlane(int g) {
        if (g > 0) {
            CPolledFilter<CDilateFilter> dilate(m_binding, g);
            return dilate.AttachBitmap(m_bitmap, 0, 0, Right(), Bottom()) && dilate.Run(-1, g);
        }
        if (g < 0) {
            CPolledFilter<CErodeFilter> erode(m_binding, -g);
            if (!erode.AttachBitmap(m_bitmap, 0, 0, Right(), Bottom()) ||
                !erode.Run(CNeighborLutFilter::kCycle, -g, false)) {
                return false;
            }
            // Erosion eats in from the edges; they are made black again, -g deep and a row more.
            const int width = m_bitmap.bmWidth, rows = m_bitmap.bmHeight;
            BlackenRect(m_bitmap, 0, 0, width - 1, -g);
            BlackenRect(m_bitmap, width - 1, 0, width - 1 + g, rows - 1);
            BlackenRect(m_bitmap, width - 1, rows - 1, 0, rows - 1 + g);
            BlackenRect(m_bitmap, 0, rows - 1, -g, 0);
        }
        return true;
    }

    // Without a work file the fill is skipped, after saying so.
    bool HasPaintWorkFile() const {
        if (m_para.lpszPaintOuterWorkFileName) return true;
        ShowMessage(kTextNoPaintWorkFile);
        return false;
    }

    RASTER_PAINT_DATA_PARA PaintPara(PaintDataMode mode) const {
        RASTER_PAINT_DATA_PARA paint;
        GetPaintDataDefaultPara(paint);
        paint.lpszWorkFileName = m_para.lpszPaintOuterWorkFileName;
        paint.nConnectivity = kPaintConnectivity;
        paint.nMode = static_cast<int32_t>(mode);
        return paint;
    }

    bool FillBorderOnRaster(CCompressRasterMono& raster) {
        if (!HasPaintWorkFile()) return true;
        const ScopeExit remove([&] { std::remove(m_para.lpszPaintOuterWorkFileName); });
        const int f = m_frameWidth;
        if (f >= 1) {
            FrameRect rects[4];
            FrameRects(m_bitmap.bmWidth, m_bitmap.bmHeight, f, rects);
            for (const FrameRect& r : rects) {
                if (!raster.FillRect(std::min(r.x1, r.x2), std::min(r.y1, r.y2),
                                     std::max(r.x1, r.x2), std::max(r.y1, r.y2), 1, false)) {
                    return false;
                }
            }
        }
        // The records go through the work file: a fill alone would leave them nowhere to replay.
        RASTER_PAINT_DATA_PARA paint = PaintPara(PaintDataMode::WorkFile);
        return raster.GetPaintData(0, 0, 0, 0, false, &paint) &&
               raster.SetPaintData(0, 0, &paint, 0, false);
    }

    bool FillBorderOnPlane() {
        if (!HasPaintWorkFile()) return true;
        const ScopeExit remove([&] { std::remove(m_para.lpszPaintOuterWorkFileName); });
        const int f = m_frameWidth;
        if (f >= 1) {
            FrameRect rects[4];
            FrameRects(m_bitmap.bmWidth, m_bitmap.bmHeight, f, rects);
            for (const FrameRect& r : rects) BlackenRect(m_bitmap, r.x1, r.y1, r.x2, r.y2);
        }
        RASTER_PAINT_DATA_PARA paint = PaintPara(PaintDataMode::FillOnly);
        CImageReference reference;
        reference.SetBitmapRecord(&m_bitmap, 0, 0, -1, -1, false);
        CEraseInnerProgress progress(m_binding);
        CRasterPaintData painter;
        if (!painter.GetPaintData(reference, 0, 0, 0, 0, false, paint, &progress, false)) {
            CurrentError().Show(false, false);
            return false;
        }
        if (!ReportEraseProgress(m_binding, 0, 100)) return false;
        const bool set = painter.SetPaintData(reference, 0, 0, paint, false, false);
        CRasterPaintData::RemoveWorkFile(paint);
        return set && ReportEraseProgress(m_binding, 0, 100);
    }

    const VECT_ERASE_INNER_LINE_PARA& m_para;
    EraseBinding& m_binding;
    BITMAP m_bitmap;
    int m_reach;
    int m_closingWidth;
    int m_widening;    // positive outwards
    int m_frameWidth;  // of the margins to fill
    bool m_inverted = false;
};

}  // namespace

int EraseInnerFigures(BYTE* plane, int width, int rows, int bytesPerRow, int* passCounter,
                      const VECT_ERASE_INNER_LINE_PARA& para) {
    EraseBinding binding;
    int counter = 0;
    binding.passCounter = passCounter ? passCounter : &counter;
    // The raster commands' own progress timer stays off: the step reports for itself.
    const int interval = SetProgressInterval(0);
    const ScopeExit restore([interval] { SetProgressInterval(interval); });
    const bool done = Guarded([&] {
        CEraseInnerStep step(plane, width, rows, bytesPerRow, para, binding);
        return step.Run();
    });
    ResetError();
    if (!done && binding.error == 0) binding.error = kVectOutOfMemory;
    return done ? kVectOk : binding.error;
}

}  // namespace qmtrace
