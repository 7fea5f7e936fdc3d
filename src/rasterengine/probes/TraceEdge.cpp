/*
 * Follows the border of a figure pixel by pixel and stores it as a closed outline. Run picks the
 * start by mode: the nearest foreground pixel, or figures met going down from the point until an
 * outline has the point inside. Both modes use WalkEdge, which refills m_pOutline on each call,
 * while AddEdgePoint keeps that list within te_MaxPoints. Pixel tests can leave an error pending,
 * so the walk checks for one before it acts on their answers. StoreResult follows only a
 * successful Run.
 */
#include "rasterengine/probes/TraceEdge.h"

#include <algorithm>

#include "foundation/geometry/Polygon.h"
#include "rasterengine/EngineTexts.h"
#include "rasterengine/HostImage.h"

namespace qmtrace {

namespace {

constexpr char kTextVersion[] = "閉図形トレースのパラメータのバージョンが、違います。";
constexpr char kTextWrongPoint[] = "指定する点の位置が、間違っています（計算できません）。";
constexpr char kTextOnePoint[] = "図形が、１点しかないため、辺（輪郭）をとることができません。";
constexpr char kTextCannotTrace[] = "図形の辺をトレースすることが、できません。";
constexpr char kTextEdgeTooLong[] = "辺（輪郭）のトレース長が、長すぎます。";
constexpr char kTextFigureTooLong[] =
    "閉図形のトレース長が、長すぎます。閉図形が、閉じていない可能性が、あります。";
constexpr int kEdgeParaVersion = 1;

// The steps of the walk by direction code, y growing downwards: up, then round anticlockwise on
// the screen.
constexpr CPoint kSteps[8] = {{0, -1}, {-1, -1}, {-1, 0}, {-1, 1}, {0, 1}, {1, 1}, {1, 0}, {1, -1}};

}  // namespace

void GetTraceEdgeDefaultPara(RASTER_TRACE_EDGE_PARA* para) {
    if (!para) return;
    para->te_Mode = CTraceEdge::kModeNearest;
    para->te_MaxPoints = 80000;
    para->te_SearchRadius = 100;
    InitColorToMonoPara(&para->te_ColorToMonoPara);
    para->te_ReservePoints = 5000;
    para->te_Version = kEdgeParaVersion;
}

bool CTraceEdge::Run(const CImageReference& image, int x, int y,
                     const RASTER_TRACE_EDGE_PARA* para) {
    if (para->te_Version != kEdgeParaVersion) return ReportError(kTextVersion);
    // Only the pointer is kept, and AddEdgePoint reads the limit and the mode through it, so the
    // parameters must outlive the walk.
    m_pEdgePara = para;
    m_ImageRef = image;
    AttachImage(image);
    m_pOutline = NewTracePointList();
    if (!m_pOutline) return false;
    // The outline never holds more than its largest number of points.
    const int reserve = std::min(para->te_ReservePoints, para->te_MaxPoints);
    if (reserve > 0) {
        if (!m_pOutline->SetSize(reserve)) return false;
        m_pOutline->SetSize(0);
    }
    bool ok = true;
    if (para->te_Mode == kModeNearest) {
        int fx = 0;
        int fy = 0;
        ok = FindNearestForeground(&fx, &fy, x, y, 0, para->te_SearchRadius) && WalkEdge(fx, fy, 1);
    } else if (para->te_Mode == kModeEnclosing) {
        ok = WalkEnclosing(x, y);
    }
    // A walk that fails may leave part of an outline, which is dropped so that it cannot pass for
    // a result.
    if (!ok) {
        m_pOutline.reset();
        return false;
    }
    m_bHandedOver = true;
    return SetTracedOutline(std::move(m_pOutline), kTraceEndClosed, -1.0);
}

// Walks the figures below the point, one after the other, until one encloses it.
bool CTraceEdge::WalkEnclosing(int x, int y) {
    int fx = 0;
    int fy = 0;
    if (!FindForegroundAlong(&fx, &fy, x, y, 0, 1, true, kTextWrongPoint)) return false;
    for (;;) {
        if (!WalkEdge(fx, fy, 1)) return false;
        const CPointList& outline = *m_pOutline;
        // For a point inside a ring, the first figure below may be a separate blob whose outline
        // leaves the point outside; the search then goes on down to the ring.
        if (IsPointInPolygon(outline, 0, outline.GetUpperBound(), x, y)) return true;
        int bx = 0;
        int by = 0;
        // The column must first leave the current foreground, or the next search would stop at
        // once on the same pixels. The foreground found after the gap may still belong to the same
        // figure.
        if (!FindBackgroundAlong(&bx, &by, fx, fy, 0, 1, false, nullptr)) return false;
        if (!FindForegroundAlong(&fx, &fy, bx, by, 0, 1, false, nullptr)) return false;
    }
}

// Follows the border by trying the eight neighbours of each pixel in a fixed turning order,
// beginning on the background side. (x, y) must itself be a pixel of `colour`.
bool CTraceEdge::WalkEdge(int x, int y, int colour) {
    m_pOutline->RemoveAll();
    if (CountNeighborPixels(x, y, colour != 0) == 0) {
        // A count of 0 can also come from a failed read, whose own error must not be replaced by
        // the one-point message.
        if (IsErrorPending()) return false;
        return ReportError(kTextOnePoint);
    }
    // A border pixel on the start row, and the direction that keeps the outside on its left.
    int cx = x;
    int start = -1;
    while (start < 0) {
        // Start 2 is a step to the left with background above, so the first neighbour tried is the
        // one above. The other three cases are the same arrangement turned round.
        if (!IsFigure(cx, y - 1, colour)) {
            start = 2;
        } else if (!IsFigure(cx, y + 1, colour)) {
            start = 6;
        } else if (!IsFigure(cx - 1, y, colour)) {
            start = 4;
        } else if (!IsFigure(cx + 1, y, colour)) {
            start = 0;
        } else {
            // All four direct neighbours belong to the figure here. If a diagonal on the left is
            // background, the pixel to the left has background above or below it, so moving there
            // ends the search on the next pass. Otherwise the right side is used in the same way.
            // With both sides filled, the start lies inside a solid 3 by 3 block and is refused.
            const bool left = IsFigure(cx - 1, y - 1, colour) && IsFigure(cx - 1, y + 1, colour);
            const bool right = IsFigure(cx + 1, y - 1, colour) && IsFigure(cx + 1, y + 1, colour);
            if (IsErrorPending()) return false;
            if (left && right) return ReportError(kTextCannotTrace);
            cx += left ? 1 : -1;
        }
        if (IsErrorPending()) return false;
    }
    const CPoint first = {cx, y};
    if (!AddEdgePoint(first)) return false;
    CPoint current = first;
    int direction = start;
    int firstDirection = -1;
    for (;;) {
        // Each search starts a quarter turn from the last step, on the side of the outside.
        direction = (direction + 6) % 8;
        int next = -1;
        // After a step down (4) the search starts at 2, so it tries left, down-left, down and so
        // on, with up-left last. The first figure pixel found hugs the border.
        for (int turn = 0; turn < 8; ++turn) {
            const int candidate = (direction + turn) % 8;
            if (IsFigure(current.x + kSteps[candidate].x, current.y + kSteps[candidate].y,
                         colour)) {
                next = candidate;
                break;
            }
        }
        if (IsErrorPending()) return false;
        // A start pixel without a neighbour of its figure cannot be walked.
        if (next < 0) return ReportError(kTextOnePoint);
        // Coming back to the first pixel is not enough, since a thin figure can pass through it
        // several times; the next step must also repeat the first one. For two pixels A and B side
        // by side, starting at A, the list becomes A, B, A and the walk ends when the step to B
        // comes up again. The first point is thus stored at both ends.
        if (firstDirection < 0) {
            firstDirection = next;
        } else if (current.x == first.x && current.y == first.y && next == firstDirection) {
            return true;
        }
        direction = next;
        current = {current.x + kSteps[direction].x, current.y + kSteps[direction].y};
        if (!AddEdgePoint(current)) return false;
    }
}

bool CTraceEdge::AddEdgePoint(CPoint point) {
    // The limit also ends a walk that does not close, as each pass of the loop adds a point. The
    // repeated first point counts too: the outline A, B, A needs a limit of at least 3.
    if (m_pOutline->GetSize() < m_pEdgePara->te_MaxPoints) return m_pOutline->Add(point);
    return ReportError(m_pEdgePara->te_Mode == kModeEnclosing ? kTextFigureTooLong
                                                              : kTextEdgeTooLong);
}

bool CTraceEdge::RunOnRaster(CCompressRasterMono* raster, RASTER_AUTO_TRACE_RESULT** result, int x,
                             int y, const RASTER_TRACE_EDGE_PARA* para) {
    CColorRasterScope scope(raster);
    bool ok = false;
    if (scope.Open()) {
        CImageReference image;
        scope.MakeReference(image);
        ok = Run(image, x, y, para) && StoreResult(result);
    }
    ok = scope.Close(ok);
    // Closing the scope can fail after the result was stored, so it is freed here. The caller must
    // set *result to null beforehand, as TraceBitmapEdge does.
    if (!ok && *result) FreeResult(result);
    return ok;
}

bool TraceBitmapEdge(RASTER_AUTO_TRACE_RESULT** result, const BITMAP* bitmap, int invert, int x,
                     int y, const RASTER_TRACE_EDGE_PARA* para) {
    if (!result) return ReportError(kTextNullArgument);
    *result = nullptr;
    if (!CheckHostBitmap(bitmap)) return false;
    RASTER_TRACE_EDGE_PARA defaults;
    if (!para) {
        GetTraceEdgeDefaultPara(&defaults);
        para = &defaults;
    }
    if (bitmap->bmBitsPixel < 2) {
        auto edge = NewObject<CTraceEdge>();
        if (!edge) return false;
        CImageReference image;
        // The bounds are inclusive, hence the - 1. `invert` is applied only on this 1-bit path.
        image.SetBitmapRecord(bitmap, 0, 0, bitmap->bmWidth - 1, bitmap->bmHeight - 1, invert != 0);
        return edge->Run(image, x, y, para) && edge->StoreResult(result);
    }
    if (!IsEveryPixelInPalette(*bitmap, para->te_ColorToMonoPara)) return ReportError(kTextVersion);
    // The callback holds references to locals, among them `para`, which may point to `defaults`,
    // so it must not be kept beyond this call.
    return RunOnColorBitmap(bitmap, para->te_ColorToMonoPara, [&](CCompressRasterMono* raster) {
        auto edge = NewObject<CTraceEdge>();
        return edge && edge->RunOnRaster(raster, result, x, y, para);
    });
}

}  // namespace qmtrace
