// The band vectorisations through the exports, with sets and windows made by a host rather than
// by the engine: a traced-line set whose counts, end kinds, junction numbers and points all come
// from the fuzzer, and a snap window of any content. Every run must end in a result or a code,
// and free what it took.
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <qmtrace/qmtrace.h>

#include "FuzzImage.h"
#include "FuzzInput.h"
#include "FuzzResult.h"

using qmtrace::fuzz::CFuzzInput;

namespace {

// The work file of the runs, in a private folder that lives as long as the process.
struct CFuzzFiles {
    std::string folder;
    std::string work;

    CFuzzFiles() {
        char name[] = "/tmp/qmtrace-fuzz-band-XXXXXX";
        folder = mkdtemp(name) ? name : "/tmp";
        work = folder + "/band.work";
    }
    ~CFuzzFiles() {
        unlink(work.c_str());
        rmdir(folder.c_str());
    }
};

const CFuzzFiles& Files() {
    static const CFuzzFiles files;
    return files;
}

// A number in [low, high], as a set that holds together has it; a wild set has now and then one
// far beyond it.
int Number(CFuzzInput& in, bool wild, int low, int high) {
    switch (wild ? in.Int(0, 7) : 2) {
        case 0: return in.Int(INT_MIN, INT_MAX);
        case 1: return in.Int(-3, 6000);
        default: return in.Int(low, high);
    }
}

// A line as the engine traces one: unit steps from a start, with a jump now and then.
std::vector<POINT> ReadPoints(CFuzzInput& in, bool wild, int count) {
    std::vector<POINT> points(static_cast<size_t>(count > 0 ? count : 0));
    POINT p{in.Int(-10, 300), in.Int(-10, 300)};
    for (POINT& point : points) {
        if (in.Int(0, 31) == 0) {
            p = {Number(in, wild, -10, 300), Number(in, wild, -10, 300)};
        } else {
            p.x = std::clamp<int64_t>(int64_t{p.x} + in.Int(-1, 1), INT_MIN, INT_MAX);
            p.y = std::clamp<int64_t>(int64_t{p.y} + in.Int(-1, 1), INT_MIN, INT_MAX);
        }
        point = p;
    }
    return points;
}

// The arrays a set points into; the set holds pointers to them.
struct CHostSet {
    std::vector<std::vector<POINT>> points;
    std::vector<RASTER_AUTO_TRACE_AREA> areas;
    std::vector<RASTER_AUTO_TRACE_LINE> lines;
    RASTER_AUTO_TRACE_RESULT set{};
};

// An end at one of the areas, or a free one; in a wild set any kind and any area.
void ReadEnd(CFuzzInput& in, bool wild, RASTER_AUTO_TRACE_END& end, int areas) {
    end.ae_Kind = Number(in, wild, areas > 0 || wild ? 0 : 1, 2);
    end.ae_SubKind = Number(in, wild, 0, 2);
    end.ae_X = in.Int(-10, 300);
    end.ae_Y = in.Int(-10, 300);
    end.ae_Info = Number(in, wild, 0, std::max(areas - 1, 0));
}

// The count a host declares for `made` items: mostly all of them, now and then a negative one.
// A count beyond the items would have the library read the host's memory wrong, and no check
// could tell.
int Declared(CFuzzInput& in, bool wild, size_t made) {
    if (wild && in.Int(0, 7) == 0) return in.Int(INT_MIN, -1);
    return static_cast<int>(made);
}

// The items' array; a wild set has now and then none.
template <class Item>
Item* HandOver(CFuzzInput& in, bool wild, std::vector<Item>& items) {
    if (items.empty() || (wild && in.Int(0, 15) == 0)) return nullptr;
    return items.data();
}

void ReadSet(CFuzzInput& in, CHostSet& host) {
    const bool wild = in.Int(0, 3) == 0;
    RASTER_AUTO_TRACE_RESULT& set = host.set;
    set.tr_Valid = 1;
    set.tr_Closed = Number(in, wild, 0, 2);
    set.tr_PlainLines = Number(in, wild, 0, 3);
    set.tr_FigureMode = in.Int(0, 1);
    set.tr_FigureClosed = in.Int(0, 1);
    const int areas = in.Int(0, 6);
    const int lines = in.Int(0, 8);
    host.points.reserve(static_cast<size_t>(areas + lines));  // the sets point into them
    for (int k = 0; k < areas; ++k) {
        RASTER_AUTO_TRACE_AREA area{};
        area.ta_Index = Number(in, wild, k, k);
        host.points.push_back(ReadPoints(in, wild, in.Int(0, 12)));
        area.ta_PointCount = Declared(in, wild, host.points.back().size());
        area.ta_Points = HandOver(in, wild, host.points.back());
        host.areas.push_back(area);
    }
    for (int i = 0; i < lines; ++i) {
        RASTER_AUTO_TRACE_LINE line{};
        ReadEnd(in, wild, line.tl_Start, areas);
        ReadEnd(in, wild, line.tl_End, areas);
        line.tl_Width = in.Real(-999.0, 20.0);
        line.tl_MeanWidth = in.Real(-1.0, 20.0);
        line.tl_Main = in.Int(0, 1);
        host.points.push_back(ReadPoints(in, wild, in.Int(0, 400)));
        line.tl_PointCount = Declared(in, wild, host.points.back().size());
        line.tl_Points = HandOver(in, wild, host.points.back());
        line.tl_Reversed = in.Int(0, 1);
        line.tl_HasColor = in.Int(0, 1);
        line.tl_Color = static_cast<COLORREF>(in.Int(0, 0xFFFFFF));
        host.lines.push_back(line);
    }
    set.tr_AreaCount = Declared(in, wild, host.areas.size());
    set.tr_Areas = HandOver(in, wild, host.areas);
    set.tr_LineCount = Declared(in, wild, host.lines.size());
    set.tr_Lines = HandOver(in, wild, host.lines);
}

void AutoTrace(CFuzzInput& in) {
    VECT_AUTO_TRACE_PARA para;
    qm_InitVectorizeAutoTracePara(&para);
    para.va_lpszWorkFileName = Files().work.c_str();
    para.va_nCircleMode = in.Int(0, 1);
    para.va_nCircleAccuracy = in.Int(-1, 7);
    para.va_nSmoothKind = in.Int(0, 2);
    para.va_nSmoothMode = in.Int(-1, 6);
    para.va_dSmoothA = in.Real(-1.0, 2.0);
    para.va_dSmoothB = in.Real(-1.0, 2.0);
    para.va_nRoughPoint = in.Int(0, 2);
    para.va_bAllLines = in.Int(0, 1);
    para.va_VectParaPart.nSmoothPolyline = in.Int(0, 1);
    CHostSet host;
    ReadSet(in, host);
    if (qm_VectorizeAutoTrace(&host.set, &para) == 0) qmtrace::fuzz::ReadVectorResult();
    qm_VectFree();
}

void Snap(CFuzzInput& in) {
    VECT_SNAP_PARA para;
    qm_InitVectorizeSnapPara(&para);
    para.vs_lpszWorkFileName = Files().work.c_str();
    para.vs_dCornerAngle = in.Real(-10.0, 200.0);
    para.vs_nSnapDistance = in.Int(-1, 300);
    para.vs_nTraceMethod = in.Int(-1, 3);
    para.vs_dOpenWidth = in.Real(-1.0, 4.0);
    para.vs_bAvoidCorners = in.Int(0, 1);
    para.vs_nAvoidKinds = in.Int(0, 63);
    para.vs_nAvoidDistance = in.Int(-1, 20);
    para.vs_nStepParam[0] = in.Int(-1, 20);
    para.vs_nStepParam[1] = in.Int(-1, 60);
    para.vs_nRetainMemory = in.Int(0, 1);
    const int flags = in.Int(0, 63);
    qmtrace::fuzz::CFuzzImage image = qmtrace::fuzz::ReadFuzzImage(in, 160, 160);
    RASTER_SNAP_RESULT window{};
    window.sr_Valid = 1;
    window.sr_Left = in.Int(-100, 5000);
    window.sr_Top = in.Int(-100, 5000);
    window.sr_Right = window.sr_Left + image.width - 1;
    window.sr_Bottom = window.sr_Top + image.height - 1;
    window.sr_Point = {window.sr_Left + in.Int(-20, image.width + 20),
                       window.sr_Top + in.Int(-20, image.height + 20)};
    window.sr_Bitmap = {0, image.width, image.height, image.bytesPerRow, 1, 1, image.bits.data()};
    int x = 0, y = 0;
    qm_VectorizeSnap(&x, &y, &window, flags, &para);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CFuzzInput in(data, size);
    if (in.Int(0, 3) == 0) {
        Snap(in);
    } else {
        AutoTrace(in);
    }
    qm_VectorizeMemoryLastFree();
    return 0;
}
