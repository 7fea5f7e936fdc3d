#include "vectorizer/BandVectorize.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "BasicBitmap/bits/BitRow.h"
#include "foundation/ArrayEx.h"
#include "foundation/ErrorRecord.h"
#include "foundation/Numeric.h"
#include "foundation/ScopeExit.h"
#include "qmtrace/RasterEngine.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorGeometry.h"
#include "vectorizer/VectorParameters.h"
#include "vectorizer/VectorResults.h"
#include "vectorizer/VectorRun.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/fitting/LineSources.h"

namespace qmtrace {
namespace {

// Values that a band run gives the block for every run.
constexpr int kBandChordSpanClass = 5;
constexpr double kBandSpurRatio = 0.1;
constexpr double kBandLimitWidth = 32000.0;  // millimetres: nothing is too wide to thin
constexpr double kBandOpenWidth = 32000.0;
constexpr int kBandMemoryModel = 2;

// The kind flag with which the snap's filter is asked about a corner that may be avoided.
constexpr int kAvoidedCornerFilterFlag = 4;

// The options that a band run puts back when it ends; the others keep the band's values.
class CRestoredOptions {
public:
    CRestoredOptions()
        : m_sharpMag(g_VectOptions.sharpMag),
          m_roughPoint(g_VectOptions.roughPoint),
          m_getWidthFlag(g_VectOptions.getWidthFlag),
          m_workFileName1(g_VectOptions.workFileName1),
          m_workFileName2(g_VectOptions.workFileName2),
          m_workImage(g_VectOptions.workImage) {}
    CRestoredOptions(const CRestoredOptions&) = delete;
    CRestoredOptions& operator=(const CRestoredOptions&) = delete;

    // The band's work file name would dangle once the band block is gone, and the next run
    // would open it again: the host's names come back too.
    ~CRestoredOptions() {
        Vectparaset_sharp_mag(m_sharpMag);
        Vectparaset_roughpoint(m_roughPoint);
        Vectparaset_getwidth_flag(m_getWidthFlag);
        Vectparaset_work_filename(m_workFileName1, m_workFileName2);
        Vectparaset_work_image(m_workImage);
    }

private:
    double m_sharpMag;
    int m_roughPoint;
    int m_getWidthFlag;
    const char* m_workFileName1;
    const char* m_workFileName2;
    VECT_WORK_IMAGE_FUNC m_workImage;
};

// The fields that both band runs give the block alike.
void SetCommonBandFields(Vect_P& p) {
    p.nScanOptions = 0;
    p.nCloseCount = 0;
    p.dMinFreeChain = 0.0;
    p.dMinEndChain = 0.0;
    p.nArcPieceMode = 0;
    p.nChordSpanClass = kBandChordSpanClass;
    p.nReserved19 = 0;
    p.dStraightenAngle = 0.0;
    p.dSpurRatio = kBandSpurRatio;
    p.dSpurLength = 0.0;
    p.lpfnProgress = nullptr;
    p.lpfnCancel = nullptr;
}

// The options that both band runs set alike.
void SetCommonBandOptions(const char* workFileName, double sharpMag, int roughPoint) {
    Vectparaset_raster_type(0);
    Vectparaset_limitwidth(kBandLimitWidth);
    Vectparaset_memory_model(kBandMemoryModel);
    Vectparaset_divided_layer(0);
    Vectparaset_contour_type(0);
    Vectparaset_work_filename(workFileName, nullptr);
    Vectparaset_sharp_mag(sharpMag);
    Vectparaset_roughpoint(roughPoint);
    Vectparaset_getwidth_flag(0);
}

void SetAutoTraceSmoothing(const VECT_AUTO_TRACE_PARA& para) {
    switch (para.va_nSmoothKind) {
        case 0: Vectparaset_smooth_mode(para.va_nSmoothMode, 0.0, 0.0); break;
        case 1: Vectparaset_smooth_mode(-1, para.va_dSmoothA, para.va_dSmoothB); break;
        default: Vectparaset_smooth_mode(0, 0.0, 0.0); break;
    }
}

// What the line tracing read of the set's special line goes back to the band block, also when a
// later pass failed; the set's mode word only after success.
void HandBackSpecialLine(const RASTER_AUTO_TRACE_RESULT& set, VECT_AUTO_TRACE_PARA& para,
                         bool succeeded) {
    if (const int mode = GetBandModeWord(set); succeeded && mode >= 0) para.va_nSetMode = mode;
    const BandSpecialLine& special = g_BandSpecialLine;
    if (!special.found) return;
    para.va_dEndValue = special.endValue;
    para.va_nEndWordA = special.endWordA;
    para.va_nEndWordB = special.endWordB;
    if (special.startMode >= 0) para.va_nStartMode = special.startMode;
    if (special.endMode >= 0) para.va_nEndMode = special.endMode;
}

double Distance(POINT a, POINT b) {
    const double dx = static_cast<double>(a.x) - b.x;
    const double dy = static_cast<double>(a.y) - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

// The search's work: the window copy, the isolated points the front end collects, and the
// candidates read from the result.
class CSnapSearch {
public:
    CSnapSearch(const RASTER_SNAP_RESULT& window, int flags, const VECT_SNAP_PARA& para)
        : m_window(window), m_flags(flags), m_para(para) {}

    // The window as the image of the run. The front end thins its image in place, and the
    // engine's window is not the vectoriser's to change.
    bool CopyWindow(Vect_P& p) {
        const BITMAP& bitmap = m_window.sr_Bitmap;
        const int rows = bitmap.bmHeight, bytesPerRow = bitmap.bmWidthBytes;
        p.nBytesPerLine = bytesPerRow;
        p.nLines = rows;
        p.pImage = nullptr;
        if (!bitmap.bmBits || rows < 1 || bytesPerRow < 1) return true;  // the run says 11
        const size_t bytes = static_cast<size_t>(rows) * static_cast<size_t>(bytesPerRow);
        const bool copied = Guarded([&] {
            m_image.assign(static_cast<const BYTE*>(bitmap.bmBits),
                           static_cast<const BYTE*>(bitmap.bmBits) + bytes);
            return true;
        });
        if (!copied) return false;
        p.pImage = m_image.data();
        return true;
    }

    bool PrepareIsolatedPoints(Vect_P& p) {
        if (!(m_flags & SnapKind::IsolatedPoint)) return true;
        const bool made = Guarded([&] {
            m_isolated = std::make_unique<CArrayEx<POINT>>();
            return true;
        });
        if (!made) return false;
        p.nThinningOptions = 2;
        p.pBandPoints = m_isolated.get();
        return true;
    }

    int FindSnapPoint(int* x, int* y, VECT_SNAP_PARA& para) {
        const int total = CountCandidates();
        if (total < 0) return -total;
        if (total == 0) return kVectNoSnapPoint;
        CSnapCandidates candidates(m_para.vs_dCornerAngle);
        if (!candidates.Reserve(total)) return kVectOutOfMemory;
        if (const int read = ReadCandidates(candidates); read != kVectOk) return read;
        SnapRules rules;
        rules.flags = m_flags;
        rules.point = m_window.sr_Point;
        rules.offset = {m_window.sr_Left, m_window.sr_Top};
        rules.avoidCorners = m_para.vs_bAvoidCorners == 1;
        rules.avoidKinds = m_para.vs_nAvoidKinds;
        rules.avoidDistance = m_para.vs_nAvoidDistance;
        rules.filter = m_para.vs_lpfnFilter;
        rules.filterData = m_para.vs_nFilterData;
        const SnapChoice choice = ChooseSnapPoint(candidates, rules);
        if (!choice.found || choice.distance > m_para.vs_nSnapDistance) return kVectNoSnapPoint;
        *x = choice.x;
        *y = choice.y;
        para.vs_dResultDistance = choice.distance;
        para.vs_nResultKind = choice.kind;
        return kVectOk;
    }

private:
    int IsolatedPointCount() const { return m_isolated ? m_isolated->GetSize() : 0; }

    // The room the lists need: the points of the polylines, the dots and the isolated points;
    // a negative error code when the result cannot be read.
    int CountCandidates() const {
        int64_t total = IsolatedPointCount();
        const int read =
            ForEachElement([&](const VECT_DATA& element, int n, const int32_t*, const int32_t*) {
                if (element.nType == 0 || element.nType == 1) total += n;
                if (element.nType == 3) ++total;
            });
        if (read != kVectOk) return -read;
        return SaturateToInt(total);
    }

    int ReadCandidates(CSnapCandidates& candidates) const {
        const bool dots = g_BandVectPara.nDotMode != 0;
        const int read = ForEachElement(
            [&](const VECT_DATA& element, int n, const int32_t* xs, const int32_t* ys) {
                if (element.nType == 0 || element.nType == 1) candidates.AddPolyline(n, xs, ys);
                if (element.nType == 3 && dots) {
                    candidates.AddDot(RoundToInt(element.Arc.Dot.dCenterX),
                                      RoundToInt(element.Arc.Dot.dCenterY));
                }
            });
        if (read != kVectOk) return read;
        candidates.SortLineEnds();
        const CSnapWindowBorder border(m_window);
        candidates.DropFreeEnds([&](const SnapCandidate& end) {
            return border.CutsLineAt({end.x, end.y}, {end.neighbour1X, end.neighbour1Y});
        });
        for (int i = 0; i < IsolatedPointCount(); ++i) {
            candidates.AddIsolatedPoint((*m_isolated)[i].x, (*m_isolated)[i].y);
        }
        return kVectOk;
    }

    // Reads the whole result once, from its first element.
    template <class Visit>
    static int ForEachElement(Visit visit) {
        StartGetVectorData();
        for (;;) {
            int n = 0;
            VECT_DATA* element = nullptr;
            int *xs = nullptr, *ys = nullptr;
            const int r = GetVectorData(&n, &element, &xs, &ys);
            if (r == -2) return kVectOk;
            if (r != kVectOk) return r;
            visit(*element, n, xs, ys);
        }
    }

    const RASTER_SNAP_RESULT& m_window;
    int m_flags;
    const VECT_SNAP_PARA& m_para;
    std::vector<BYTE> m_image;
    std::unique_ptr<CArrayEx<POINT>> m_isolated;
};

}  // namespace

// ---- Candidate lists ---------------------------------------------------------------------------

bool CSnapCandidates::Reserve(int n) {
    return Guarded([&] {
        for (std::vector<SnapCandidate>& list : m_lists) list.reserve(static_cast<size_t>(n));
        return true;
    });
}

void CSnapCandidates::ClassifyVertex(int x, int y, int ax, int ay, int bx, int by) {
    if (ax == bx && ay == by) return;
    const double c = VertexCos(x, y, ax, ay, bx, by).value;
    double angle = 0.0;
    if (c < -0.99999) {
        angle = 180.0;
    } else if (c > 0.99999) {
        angle = 0.0;
    } else {
        angle = std::acos(c) * kDegreesPerRadian;
    }
    const SnapCandidate entry{x, y, 1, ax, ay, bx, by};
    m_lists[angle >= m_cornerAngle ? kGentleVertices : kCorners].push_back(entry);
}

void CSnapCandidates::AddLineEnd(int x, int y, int nx, int ny) {
    for (SnapCandidate& end : m_lists[kLineEnds]) {
        if (end.x != x || end.y != y) continue;
        if (end.endCount == 1) {
            end.neighbour2X = nx;
            end.neighbour2Y = ny;
        }
        ++end.endCount;
        return;
    }
    m_lists[kLineEnds].push_back(SnapCandidate{x, y, 1, nx, ny, 0, 0});
}

void CSnapCandidates::AddPolyline(int n, const int32_t* xs, const int32_t* ys) {
    if (n < 2) return;
    for (int i = 1; i <= n - 2; ++i) {
        ClassifyVertex(xs[i], ys[i], xs[i - 1], ys[i - 1], xs[i + 1], ys[i + 1]);
    }
    AddLineEnd(xs[0], ys[0], xs[1], ys[1]);
    AddLineEnd(xs[n - 1], ys[n - 1], xs[n - 2], ys[n - 2]);
}

void CSnapCandidates::AddIsolatedPoint(int x, int y) {
    m_lists[kIsolatedPoints].push_back(SnapCandidate{x, y, 0, 0, 0, 0, 0});
}

void CSnapCandidates::AddDot(int x, int y) {
    m_lists[kDots].push_back(SnapCandidate{x, y, 0, 0, 0, 0, 0});
}

void CSnapCandidates::SortLineEnds() {
    for (const SnapCandidate& end : m_lists[kLineEnds]) {
        if (end.endCount == 1) {
            m_lists[kFreeEnds].push_back(end);
        } else if (end.endCount == 2) {
            // Where exactly two lines meet, the point is a vertex of one line through it.
            ClassifyVertex(end.x, end.y, end.neighbour1X, end.neighbour1Y, end.neighbour2X,
                           end.neighbour2Y);
        } else {
            m_lists[kCrossings].push_back(end);
        }
    }
}

// ---- Window border -----------------------------------------------------------------------------

CSnapWindowBorder::CSnapWindowBorder(const RASTER_SNAP_RESULT& window) {
    const BITMAP& bitmap = window.sr_Bitmap;
    if (!bitmap.bmBits || bitmap.bmWidthBytes < 1 || bitmap.bmHeight < 1) return;
    m_bits = static_cast<const BYTE*>(bitmap.bmBits);
    m_bytesPerRow = bitmap.bmWidthBytes;
    // The engine's plane is a little wider and higher than the part of the image loaded into it.
    const auto lastLoaded = [](int64_t first, int64_t last, int64_t size) {
        return static_cast<int>(last >= first ? std::min(last - first, size - 1) : size - 1);
    };
    const int64_t columns = std::min<int64_t>(bitmap.bmWidth, int64_t{m_bytesPerRow} * 8);
    m_lastColumn = lastLoaded(window.sr_Left, window.sr_Right, columns);
    m_lastRow = lastLoaded(window.sr_Top, window.sr_Bottom, bitmap.bmHeight);
}

bool CSnapWindowBorder::Inside(int x, int y) const {
    return x >= 0 && y >= 0 && x <= m_lastColumn && y <= m_lastRow;
}

bool CSnapWindowBorder::Ink(int x, int y) const {
    return Inside(x, y) && TestBit(m_bits + int64_t{y} * m_bytesPerRow, x);
}

int CSnapWindowBorder::RunAlongBorder(int x, int y, bool vertical) const {
    const int stepX = vertical ? 0 : 1, stepY = vertical ? 1 : 0;
    int run = 1;
    for (int k = 1; Ink(x + k * stepX, y + k * stepY); ++k) ++run;
    for (int k = 1; Ink(x - k * stepX, y - k * stepY); ++k) ++run;
    return run;
}

bool CSnapWindowBorder::CutsLineAt(POINT end, POINT previous) const {
    constexpr int kStopShort = 3;  // pixels beyond half the line's width
    if (!m_bits || !Inside(end.x, end.y)) return false;
    // On from the end, one pixel a step, over ink only, to the border: true with the last pixel
    // inside the window, where the cut line's section is about its width, or longer when aslant.
    const auto reachesCut = [&](double dx, double dy) {
        POINT last = end;
        for (int t = 1;; ++t) {
            const POINT p{RoundToInt(end.x + t * dx), RoundToInt(end.y + t * dy)};
            if (!Inside(p.x, p.y)) break;
            if (!Ink(p.x, p.y)) return false;
            last = p;
        }
        const auto shortOfCut = [&](int distance, bool vertical) {
            return 2 * distance <= RunAlongBorder(last.x, last.y, vertical) + 2 * kStopShort;
        };
        return (last.x == 0 && shortOfCut(end.x, true)) ||
               (last.x == m_lastColumn && shortOfCut(m_lastColumn - end.x, true)) ||
               (last.y == 0 && shortOfCut(end.y, false)) ||
               (last.y == m_lastRow && shortOfCut(m_lastRow - end.y, false));
    };
    // Along the line's last stretch; a curved line that the border cuts aslant may run into it
    // elsewhere: straight across to each border, too.
    const double dx = static_cast<double>(end.x) - previous.x;
    const double dy = static_cast<double>(end.y) - previous.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length >= 0.5 && reachesCut(dx / length, dy / length)) return true;
    return reachesCut(-1, 0) || reachesCut(1, 0) || reachesCut(0, -1) || reachesCut(0, 1);
}

SnapChoice ChooseSnapPoint(const CSnapCandidates& candidates, const SnapRules& rules) {
    struct KindList {
        int flag;
        SnapList list;
    };
    constexpr KindList kOrder[] = {
        {SnapKind::GentleVertex, kGentleVertices},  {SnapKind::Corner, kCorners},
        {SnapKind::Crossing, kCrossings},           {SnapKind::FreeEnd, kFreeEnds},
        {SnapKind::IsolatedPoint, kIsolatedPoints}, {SnapKind::Dot, kDots},
    };
    auto accepted = [&](POINT q, int flag) {
        return !rules.filter || CallHost(rules.filter, q.x, q.y, flag, rules.filterData) != 0;
    };
    // The host places the window: a candidate whose image position an int cannot hold cannot be
    // handed back, and is no candidate.
    auto inImage = [&](const SnapCandidate& c, POINT& q) {
        const int64_t x = int64_t{c.x} + rules.offset.x;
        const int64_t y = int64_t{c.y} + rules.offset.y;
        if (x != static_cast<int32_t>(x) || y != static_cast<int32_t>(y)) return false;
        q = POINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
        return true;
    };
    // Candidates of the avoided kinds that lie near a corner are skipped; only corners that the
    // filter accepts, asked with the flag value 4, count.
    auto nearCorner = [&](POINT q) {
        for (const SnapCandidate& corner : candidates.List(kCorners)) {
            POINT c{};
            if (!inImage(corner, c)) continue;
            if (std::abs(int64_t{c.x} - q.x) > rules.avoidDistance) continue;
            if (std::abs(int64_t{c.y} - q.y) > rules.avoidDistance) continue;
            if (accepted(c, kAvoidedCornerFilterFlag)) return true;
        }
        return false;
    };
    SnapChoice best;
    for (const KindList& kind : kOrder) {
        if (!(rules.flags & kind.flag)) continue;
        for (const SnapCandidate& candidate : candidates.List(kind.list)) {
            POINT q{};
            if (!inImage(candidate, q) || !accepted(q, kind.flag)) continue;
            const double d = Distance(q, rules.point);
            if (best.found && d >= best.distance) continue;
            if (rules.avoidCorners && (rules.avoidKinds & kind.flag) && nearCorner(q)) continue;
            best = {true, q.x, q.y, d, kind.flag};
        }
    }
    return best;
}

// ---- The runs ----------------------------------------------------------------------------------

void InitVectorizeAutoTracePara(VECT_AUTO_TRACE_PARA* para) {
    if (!para) return;
    Vect_P defaults;
    GetVectorDefaultPara(&defaults);
    *para = VECT_AUTO_TRACE_PARA{};
    para->va_nDpi = 400;
    para->va_nSharpLevel = 3;
    para->va_dSharpMag = 1.0;
    para->va_dChordTolerance = 0.05;
    para->va_dMaxDeviation = 0.01;
    para->va_nCircleMode = 0;
    para->va_nCircleAccuracy = 2;
    para->va_nSmoothKind = 0;
    para->va_nSmoothMode = 3;
    para->va_dSmoothA = 0.2;
    para->va_dSmoothB = 0.4;
    para->va_VectParaPart = defaults.ParaPart;
    para->va_dEndValue = -1.0;
}

void InitVectorizeSnapPara(VECT_SNAP_PARA* para) {
    if (!para) return;
    *para = VECT_SNAP_PARA{};
    para->vs_dCornerAngle = 120.0;
    para->vs_nSnapDistance = 100;
    para->vs_nArgPoints = 2000;
    para->vs_nArgChainPoints = 5000;
    para->vs_nDpi = 400;
    para->vs_nSharpLevel = 3;
    para->vs_dSharpMag = 1.0;
    para->vs_dChordTolerance = 0.05;
    para->vs_dMaxDeviation = 0.01;
    para->vs_dOpenWidth = 1.5;
    para->vs_nAvoidKinds = SnapKind::GentleVertex | SnapKind::Corner | SnapKind::FreeEnd;
    para->vs_nAvoidDistance = 8;
    para->vs_nStepParam[0] = 1;
    para->vs_nStepParam[1] = 50;
    para->vs_nStepParam[2] = 1;
    para->vs_nStepParam[3] = 8;
    para->vs_dResultDistance = -1.0;
}

int VectorizeAutoTrace(void* set, VECT_AUTO_TRACE_PARA* para) {
    ResetError();
    Vect_P& p = g_BandVectPara;
    GetVectorDefaultPara(&p);
    if (!para || !para->va_lpszWorkFileName) return kVectNoWorkFileName;
    // The doubles that go to options rather than to the block, which the run checks itself.
    if (!AllFinite({para->va_dSharpMag, para->va_dSmoothA, para->va_dSmoothB})) return kVectGeneral;
    if (!set) return kVectNoVectorData;
    const auto& lines = *static_cast<const RASTER_AUTO_TRACE_RESULT*>(set);
    // The set comes from the host: a number that would reach beyond it refuses it whole.
    if (!IsUsableBandSet(lines)) return kVectNoVectorData;
    int points = 0, chainPoints = 0;
    GetBandArgSize(points, chainPoints, lines);

    p.nDpi = para->va_nDpi;
    p.nSharpLevel = para->va_nSharpLevel;
    p.dChordTolerance = para->va_dChordTolerance;
    p.dMaxDeviation = para->va_dMaxDeviation;
    p.pDeleteNotchPara = para->va_pDeleteNotchPara;
    p.ParaPart = para->va_VectParaPart;
    p.pImage = nullptr;
    p.nBytesPerLine = 0;
    p.nLines = 0;
    p.fpWork1 = p.fpWork2 = nullptr;
    p.nTraceMethod = 0;
    p.dOpenWidth = kBandOpenWidth;
    SetCommonBandFields(p);
    g_pBandTraceContext = set;

    const CRestoredOptions restored;
    VectArgSize(points, chainPoints);
    Vectparaset_circle_mode(para->va_nCircleMode == 1 ? 1 : 0);
    if (para->va_nCircleMode == 1) Vectparaset_circle_accuracy(para->va_nCircleAccuracy);
    Vectparaset_grouping_type(lines.tr_PlainLines);
    Vectparaset_black_noise_n(0);
    Vectparaset_white_noise_n(0);
    SetAutoTraceSmoothing(*para);
    SetCommonBandOptions(para->va_lpszWorkFileName, para->va_dSharpMag, para->va_nRoughPoint);

    g_BandSpecialLine = BandSpecialLine();  // nothing from an earlier run goes back
    const int result = RunVectorize(&p, true, para);
    HandBackSpecialLine(lines, *para, result == kVectOk);
    return result;
}

int VectorizeSnap(int* x, int* y, void* window, int flags, VECT_SNAP_PARA* para) {
    ResetError();
    Vect_P& p = g_BandVectPara;
    GetVectorDefaultPara(&p);
    g_pBandTraceContext = nullptr;
    if (!x || !y || !para) return kVectGeneral;
    *x = *y = 0;
    para->vs_dResultDistance = -1.0;
    para->vs_nResultKind = 0;
    if (!para->vs_lpszWorkFileName) return kVectNoWorkFileName;
    // The doubles that go to the search and the options; the run checks those of the block.
    if (!AllFinite({para->vs_dCornerAngle, para->vs_dSharpMag})) return kVectGeneral;
    if (!window) return kVectGeneral;
    const auto& context = *static_cast<const RASTER_SNAP_RESULT*>(window);
    CSnapSearch search(context, flags, *para);

    if (!search.CopyWindow(p)) return kVectOutOfMemory;
    p.nDpi = para->vs_nDpi;
    p.nSharpLevel = para->vs_nSharpLevel;
    p.nTraceMethod = para->vs_nTraceMethod;
    p.dOpenWidth = para->vs_dOpenWidth;
    p.dChordTolerance = para->vs_dChordTolerance;
    p.dMaxDeviation = para->vs_dMaxDeviation;
    p.nRetainMemory = para->vs_nRetainMemory;
    SetCommonBandFields(p);
    p.nPointLineA = 1;
    p.nPointLineB = para->vs_nPointLineB;
    if (!search.PrepareIsolatedPoints(p)) return kVectOutOfMemory;
    if (flags & SnapKind::Dot) {
        p.nDotMode = 2;
        p.nStepParam.nMinSize = para->vs_nStepParam[0];
        p.nStepParam.nMaxSize = para->vs_nStepParam[1];
        p.nStepParam.nPreset = para->vs_nStepParam[2];
        p.nStepParam.nConnectivity = para->vs_nStepParam[3];
    }

    const CRestoredOptions restored;
    // The host's routine restores a whole image; the window is far smaller.
    Vectparaset_work_image(nullptr);
    VectArgSize(para->vs_nArgPoints, para->vs_nArgChainPoints);
    Vectparaset_circle_mode(0);
    Vectparaset_grouping_type(1);
    Vectparaset_black_noise_n(para->vs_nBlackNoise);
    Vectparaset_white_noise_n(para->vs_nWhiteNoise);
    Vectparaset_smooth_mode(3, 0.0, 0.0);
    SetCommonBandOptions(para->vs_lpszWorkFileName, para->vs_dSharpMag, 0);

    const ScopeExit release([] {
        VectFree();
        // The window copy and the point collection end with the search.
        g_BandVectPara.pImage = nullptr;
        g_BandVectPara.pBandPoints = nullptr;
    });
    int result = Vector(&p);
    if (result == kVectNoVectorData) result = kVectNoSnapPoint;
    if (result == kVectOk) result = search.FindSnapPoint(x, y, *para);
    return result;
}

}  // namespace qmtrace
