// Notch deletion: removes small notches from a fitted polyline, short runs of vertices that leave
// a straight or gently cornered outline, rise to a small height and come back to it, as scanning
// and thinning leave them at the edges of figures. One request names one or more passes, each
// with its own size and angle limits; every notch deleted is described by a result line, which
// the host may veto through a callback and read after the run.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/ArrayEx.h"
#include "foundation/geometry/StraightLine.h"
#include "qmtrace/C_Vect.h"

namespace qmtrace {

// The initialisation markers that only the default-filling functions write.
inline constexpr uint32_t kDeleteNotchParaMarker = 0x4E444E31;      // "1NDN"
inline constexpr uint32_t kDeleteNotchEachParaMarker = 0x4E444531;  // "1EDN"

void GetDeleteNotchDefaultPara(RASTER_DELETE_NOTCH_PARA* para);
void GetDeleteNotchEachDefaultPara(RASTER_DELETE_NOTCH_EACH_PARA* para);

// Show a message box when the block was not filled by its default function; the run goes on.
void CheckDeleteNotchParaMarker(const RASTER_DELETE_NOTCH_PARA* para);
void CheckDeleteNotchEachParaMarker(const RASTER_DELETE_NOTCH_EACH_PARA* para);

// A vertex as notch deletion receives it: unset position, no notch, no candidate.
RASTER_DELETE_NOTCH_POINT MakeNotchPoint(double x = kUnsetCoordinate, double y = kUnsetCoordinate);

// The polyline handed in and out. The closed flag is carried along, not interpreted.
class CDeleteNotchPointArray : public CArrayEx<RASTER_DELETE_NOTCH_POINT> {
public:
    bool bClosed = false;

    bool CopyFrom(const CDeleteNotchPointArray& other) {
        bClosed = other.bClosed;
        return Copy(std::span<const RASTER_DELETE_NOTCH_POINT>(other));
    }
};

// One notch found by a pass.
struct DELETE_NOTCH_ITEM {
    int32_t ni_nStart = 0;   // the range's first vertex
    int32_t ni_nCount = 0;   // edges of the range: it spans ni_nCount + 1 vertices
    int32_t ni_bCorner = 0;  // the adjoining directions meet at ni_ptCorner
    CDPoint ni_ptCorner;
    RASTER_DELETE_NOTCH_RESULT_LINE ni_Line{};
};

// Releases the two vertex lists of a result line. Null does nothing.
void FreeDeleteNotchResultLine(RASTER_DELETE_NOTCH_RESULT_LINE* line);

// Deletes the notches of one polyline. A derived class may veto notches by AcceptNotch, beside
// the request's callback.
class CEraseNotch {
public:
    CEraseNotch();
    virtual ~CEraseNotch();
    CEraseNotch(const CEraseNotch&) = delete;
    CEraseNotch& operator=(const CEraseNotch&) = delete;

    // Nonzero keeps the deletion of the notch described by `line`.
    virtual int32_t AcceptNotch(int nEachIndex, RASTER_DELETE_NOTCH_RESULT_LINE* line);

    // Runs every pass of the request (null: the defaults, which run none) over `in` into `out`.
    bool DeleteNotch(CDeleteNotchPointArray* out, const CDeleteNotchPointArray* in,
                     const RASTER_DELETE_NOTCH_PARA* para);

    // One pass over one polyline.
    bool DeletePass(CDeleteNotchPointArray* out, const CDeleteNotchPointArray* in,
                    const RASTER_DELETE_NOTCH_EACH_PARA* each, int nEachIndex,
                    RASTER_DELETE_NOTCH_ACCEPT_FUNC accept, void* userData);

    bool SetEachPara(const RASTER_DELETE_NOTCH_EACH_PARA* each, int nEachIndex,
                     RASTER_DELETE_NOTCH_ACCEPT_FUNC accept, void* userData);

    // The notches found, as result lines in a new result that FreeResult releases.
    bool StoreResult(RASTER_DELETE_NOTCH_RESULT** result);
    // With `freeLines` the vertex lists of the lines go too.
    static void FreeResult(RASTER_DELETE_NOTCH_RESULT** result, bool freeLines);

    bool IsClosed() const { return m_bClosed; }
    int WrapIndex(int i) const;
    static bool IsSamePoint(const CDPoint& a, const CDPoint& b);

    const CArrayEx<DELETE_NOTCH_ITEM>& GetNotches() const { return m_notches; }

    // Stores and frees of results since load, and the stored ones not yet freed.
    static int StoreCount();
    static int FreeCount();
    static int OutstandingCount();

protected:
    // ---- The stages of a pass (the notch search) ----
    struct NotchFrame;

    bool ClassifyVertex(int i);
    int CandidateWindow(int i);
    bool CandidateSurroundings(const CDPoint& start, const CDPoint& end, const CDPoint& before,
                               const CDPoint& after, bool& corner, CDPoint& cornerPoint);
    bool FindNotchAt(int i, int& next);
    bool FindHighestCandidate(int i, NotchFrame& frame);
    bool MeasureRises(NotchFrame& frame);
    bool IsTrimmedAway(const NotchFrame& frame, bool& trimmed);
    void FindCorner(NotchFrame& frame);
    void DescribeNotch(const NotchFrame& frame, DELETE_NOTCH_ITEM& item);
    int KindOf(const NotchFrame& frame);
    bool IsAccepted(RASTER_DELETE_NOTCH_RESULT_LINE& line);
    CDPoint PointAlongPolyline(int start, double length, int direction);
    double SearchRise(int v, int direction, int window, int apex, double threshold, bool withFoot,
                      int& foot, int& rangeEnd, bool& found);
    bool GetRiseAngle(int v, int direction, int window, int apex, double& angle, int& foot,
                      int& rangeEnd);
    bool CountSideTrim(int end, int direction, int rangeEdges, int apex, int& count);
    bool BuildRestoration(DELETE_NOTCH_ITEM& item, const NotchFrame& frame);
    void MarkNotchVertices();
    bool Rebuild(CDeleteNotchPointArray* out, bool closedFlag);

    CDPoint P(int i) const;
    void ReleaseVertexLists() { m_ownsLists = false; }
    bool RegisterList(RASTER_DELETE_NOTCH_POINT* list);
    void FreeList(RASTER_DELETE_NOTCH_POINT*& list);

    // Pass parameters, from the current record.
    RASTER_DELETE_NOTCH_EACH_PARA m_each{};
    int m_nEachIndex = 0;
    RASTER_DELETE_NOTCH_ACCEPT_FUNC m_pfnAccept = nullptr;
    void* m_pUserData = nullptr;
    int m_nLineIndex = -1;

    CDeleteNotchPointArray m_work;  // the pass's input, whose candidate fields it writes
    int m_n = 0;                    // vertices, without the closing one of a closed polyline
    bool m_bClosed = false;
    int m_nWalked = 0;    // edges entered by the last walk along the polyline
    double m_dArea2 = 0;  // twice the signed area of a closed polyline

    std::vector<RASTER_DELETE_NOTCH_POINT*> m_lists;  // rebuilt vertex lists allocated here
    bool m_ownsLists = true;
    CArrayEx<DELETE_NOTCH_ITEM> m_notches;

    bool m_bRestorationLine = false;
    CDPoint m_restoration[2];

    friend class CEraseNotchPass;
};

}  // namespace qmtrace
