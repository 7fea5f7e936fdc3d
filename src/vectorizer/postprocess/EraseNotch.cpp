// The notch-deletion blocks, the driver over the passes of a request and their repetitions, one
// pass over one polyline, and the storing and freeing of what the passes found.
#include "vectorizer/postprocess/EraseNotch.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "foundation/ErrorRecord.h"
#include "foundation/MemoryBlock.h"
#include "foundation/Messages.h"

namespace qmtrace {

namespace {

// Tolerance for each axis separately, in the units of the polyline's coordinates.
constexpr double kSamePoint = 0.0001;

int g_nStoreCount = 0;
int g_nFreeCount = 0;
// Kept equal to stores minus frees. StoreResult counts only once a result is complete, so a failed
// store needs no matching free.
int g_nOutstanding = 0;

// Warns at unload when results were stored and never freed.
class CEraseNotchResultChecker {
public:
    virtual ~CEraseNotchResultChecker() {
        WarnOfHeldNotchResults();
        CheckPdfOpenCloseCount();
    }

private:
    static void WarnOfHeldNotchResults() {
        if (g_nOutstanding == 0) return;
        ShowFormattedMessage(
            "【警告】\n\nCEraseNotch::StoreResult() と CEraseNotch::FreeResult() "
            "の回数が、一致しません。\nメモリ上に、データが、残っています。\n\n"
            "StoreResult() の回数：%d （エラーの場合を除いた回数）\nFreeResult()  の回数：%d",
            g_nStoreCount, g_nFreeCount);
    }
};
CEraseNotchResultChecker g_EraseNotchResultChecker;

// The subclass that runs one pass for a driving object, forwarding the veto to it.
}  // namespace

// Each pass needs an object of its own because DeletePass empties m_notches, while the driver
// gathers the notches of all passes. Going through m_driver lets an AcceptNotch overridden in a
// class derived from the driver's still decide.
class CEraseNotchPass : public CEraseNotch {
public:
    explicit CEraseNotchPass(CEraseNotch& driver) : m_driver(driver) {}

    int32_t AcceptNotch(int nEachIndex, RASTER_DELETE_NOTCH_RESULT_LINE* line) override {
        return m_driver.AcceptNotch(nEachIndex, line);
    }

private:
    CEraseNotch& m_driver;
};

// With no records set, DeleteNotch hands the polyline back unchanged; the caller has to supply
// dn_pEach and its count to get any deletion.
void GetDeleteNotchDefaultPara(RASTER_DELETE_NOTCH_PARA* para) {
    if (!para) return;
    para->dn_nEachCount = 0;
    para->dn_pEach = nullptr;
    para->dn_pfnAccept = nullptr;
    para->dn_pUserData = nullptr;
    para->dn_nLineIndex = -1;
    para->dn_nInitMarker = kDeleteNotchParaMarker;
}

void GetDeleteNotchEachDefaultPara(RASTER_DELETE_NOTCH_EACH_PARA* para) {
    if (!para) return;
    *para = RASTER_DELETE_NOTCH_EACH_PARA{};
    para->de_dMinWidth = 10.0;
    para->de_dMaxWidth = 50.0;
    para->de_dMinHeight = 10.0;
    para->de_dMaxHeight = 35.0;
    para->de_dMinAspect = 0.3;
    para->de_dMaxAspect = 100.0;
    para->de_dMinRiseAngle = 20.0;
    para->de_dCornerAngle = 75.0;
    para->de_dRiseStep = 10.0;
    para->de_bRestore = 1;
    para->de_bAllowOverhang = 1;
    para->de_dMaxOverhang = 20.0;
    para->de_bAutoRiseAngle = 1;
    para->de_dAutoRiseRatio = 0.5;
    para->de_dMinRiseAngleSum = 60.0;
    // -1 repeats the pass until it finds no notch; 0 or any other negative number makes
    // DeleteNotch skip the record.
    para->de_nRepeat = -1;
    para->de_nReserved = 0;
    para->de_dReferenceLength = 15.0;
    para->de_dRiseProbeLength = 8.0;
    para->de_dRiseSpanLength = 6.0;
    para->de_dSideProbeLength = 8.0;
    para->de_nLineIndex = -1;
    para->de_nInitMarker = kDeleteNotchEachParaMarker;
}

// A null block also brings up the message, so DeleteNotch puts its own defaults in place of null
// before it calls this.
void CheckDeleteNotchParaMarker(const RASTER_DELETE_NOTCH_PARA* para) {
    if (para && para->dn_nInitMarker == kDeleteNotchParaMarker) return;
    ShowFormattedMessage("%s",
                         "構造体 RASTER_DELETE_NOTCH_PARA が、初期化されていません。\n"
                         "このまま、実行されます。");
}

void CheckDeleteNotchEachParaMarker(const RASTER_DELETE_NOTCH_EACH_PARA* para) {
    if (para && para->de_nInitMarker == kDeleteNotchEachParaMarker) return;
    ShowFormattedMessage("%s",
                         "構造体 RASTER_DELETE_NOTCH_EACH_PARA が、初期化されていません。\n"
                         "このまま、実行されます。");
}

RASTER_DELETE_NOTCH_POINT MakeNotchPoint(double x, double y) {
    RASTER_DELETE_NOTCH_POINT point{};
    point.dp_dX = x;
    point.dp_dY = y;
    // Zero would be a valid index into the notches, so "none" has to be written as -1 over the
    // zeroed fields.
    point.dp_nNotch = -1;
    point.dp_nWindow = -1;
    return point;
}

// Clearing the pointers makes a second call on the same record harmless. Records are copied by
// value with their pointers, though, so only one copy of a record may be released this way.
void FreeDeleteNotchResultLine(RASTER_DELETE_NOTCH_RESULT_LINE* line) {
    if (!line) return;
    std::free(line->dl_pList0);
    line->dl_pList0 = nullptr;
    std::free(line->dl_pList1);
    line->dl_pList1 = nullptr;
}

CEraseNotch::CEraseNotch() {
    GetDeleteNotchEachDefaultPara(&m_each);
}

// Lists handed on to a driver or a stored result are no longer freed here. Entries that FreeList
// set to null do nothing in std::free.
CEraseNotch::~CEraseNotch() {
    if (!m_ownsLists) return;
    for (RASTER_DELETE_NOTCH_POINT* list : m_lists) std::free(list);
}

int32_t CEraseNotch::AcceptNotch(int /*nEachIndex*/, RASTER_DELETE_NOTCH_RESULT_LINE* /*line*/) {
    return 1;
}

// Takes off or adds one turn only, so `i` must lie from -m_n to 2 * m_n - 1. With m_n = 9, index
// -1 gives 8 and index 9 gives 0. An open polyline wraps in the same way, so its callers must stop
// at the ends themselves.
int CEraseNotch::WrapIndex(int i) const {
    if (i < 0) i += m_n;
    if (i > m_n - 1) i -= m_n;
    if (i < 0) i = 0;
    return i;
}

bool CEraseNotch::IsSamePoint(const CDPoint& a, const CDPoint& b) {
    return std::fabs(a.x - b.x) <= kSamePoint && std::fabs(a.y - b.y) <= kSamePoint;
}

CDPoint CEraseNotch::P(int i) const {
    const RASTER_DELETE_NOTCH_POINT& v = m_work[WrapIndex(i)];
    return CDPoint(v.dp_dX, v.dp_dY);
}

// On false the list was not entered, so the destructor will not free it and it stays with the
// caller.
bool CEraseNotch::RegisterList(RASTER_DELETE_NOTCH_POINT* list) {
    return Guarded([&] {
        m_lists.push_back(list);
        return true;
    });
}

void CEraseNotch::FreeList(RASTER_DELETE_NOTCH_POINT*& list) {
    if (!list) return;
    // The entry is set to null before the block is freed, or the destructor would free the same
    // block again.
    for (RASTER_DELETE_NOTCH_POINT*& registered : m_lists) {
        if (registered == list) registered = nullptr;
    }
    std::free(list);
    list = nullptr;
}

bool CEraseNotch::SetEachPara(const RASTER_DELETE_NOTCH_EACH_PARA* each, int nEachIndex,
                              RASTER_DELETE_NOTCH_ACCEPT_FUNC accept, void* userData) {
    if (each) {
        m_each = *each;
    } else {
        GetDeleteNotchEachDefaultPara(&m_each);
    }
    m_nEachIndex = nEachIndex;
    m_pfnAccept = accept;
    m_pUserData = userData;
    // Taken from the record, not from an argument: DeleteNotch writes the request's line index
    // into its copy of the record for this purpose.
    m_nLineIndex = m_each.de_nLineIndex;
    return true;
}

// Runs the records in order, each pass working on the output of the one before through `working`.
// The notches collected in m_notches therefore carry vertex indices of the polyline their own pass
// saw, which need not match `in`. On false the content of `out` is not to be used.
bool CEraseNotch::DeleteNotch(CDeleteNotchPointArray* out, const CDeleteNotchPointArray* in,
                              const RASTER_DELETE_NOTCH_PARA* para) {
    RASTER_DELETE_NOTCH_PARA defaults;
    if (!para) {
        GetDeleteNotchDefaultPara(&defaults);
        para = &defaults;
    }
    CheckDeleteNotchParaMarker(para);
    m_notches.RemoveAll();
    if (para->dn_nEachCount <= 0 || !para->dn_pEach) return out->CopyFrom(*in);

    CDeleteNotchPointArray working;
    if (!working.CopyFrom(*in)) return false;
    bool anyPass = false;
    for (int i = 0; i < para->dn_nEachCount; ++i) {
        RASTER_DELETE_NOTCH_EACH_PARA record = para->dn_pEach[i];
        int repeat = record.de_nRepeat;
        if (repeat == -1) repeat = INT_MAX;
        if (repeat <= 0) continue;
        record.de_nLineIndex = para->dn_nLineIndex;
        for (int j = 0; j < repeat; ++j) {
            CEraseNotchPass pass(*this);
            if (!pass.DeletePass(out, &working, &record, i, para->dn_pfnAccept,
                                 para->dn_pUserData)) {
                return false;
            }
            anyPass = true;
            const int found = pass.m_notches.GetSize();
            // The notches are copied with their list pointers, and the registrations follow. Only
            // when both have succeeded does the pass give up ownership below; until then its
            // destructor frees the lists.
            if (!m_notches.Append(std::span<const DELETE_NOTCH_ITEM>(pass.m_notches)) ||
                !Guarded([&] {
                    m_lists.insert(m_lists.end(), pass.m_lists.begin(), pass.m_lists.end());
                    return true;
                })) {
                return false;
            }
            pass.ReleaseVertexLists();
            if (!working.CopyFrom(*out)) return false;
            // A pass without a find would meet the same polyline again, so this also ends the
            // INT_MAX repetition.
            if (found == 0) break;
        }
    }
    // When every record was skipped the polyline comes back as it was.
    if (!anyPass) return out->CopyFrom(*in);
    return true;
}

bool CEraseNotch::DeletePass(CDeleteNotchPointArray* out, const CDeleteNotchPointArray* in,
                             const RASTER_DELETE_NOTCH_EACH_PARA* each, int nEachIndex,
                             RASTER_DELETE_NOTCH_ACCEPT_FUNC accept, void* userData) {
    CheckDeleteNotchEachParaMarker(each);
    SetEachPara(each, nEachIndex, accept, userData);
    const int count = in->GetSize();
    m_bClosed = count >= 1 && IsSamePoint(CDPoint(in->First().dp_dX, in->First().dp_dY),
                                          CDPoint(in->Last().dp_dX, in->Last().dp_dY));
    // The closing vertex repeats the first and is left out of m_n, so that wrapping from the last
    // vertex leads to the first without an edge of zero length. Six points with equal ends give
    // m_n = 5.
    m_n = m_bClosed ? count - 1 : count;
    m_notches.RemoveAll();
    // Four distinct vertices or fewer are returned as they are, with no notch recorded, which also
    // ends the repetitions in DeleteNotch.
    if (m_n <= 4) return out->CopyFrom(*in);
    if (!m_work.CopyFrom(*in)) return false;
    m_dArea2 = 0;
    if (m_bClosed) {
        for (int i = 0; i < m_n; ++i) {
            const CDPoint a = P(i);
            const CDPoint b = P(i + 1);
            // The sign gives the direction of travel. The L shape (0,0) (20,0) (20,10) (10,10)
            // (10,20) (0,20) sums to 600, twice its area of 300; the reverse order gives -600. An
            // open polyline keeps 0.
            m_dArea2 += a.x * b.y - a.y * b.x;
        }
    }

    // The end vertices of an open polyline have a neighbour on one side only and are passed over.
    // All vertices are classified before the search for notches begins.
    const int first = m_bClosed ? 0 : 1;
    const int last = m_bClosed ? m_n - 1 : m_n - 2;
    for (int i = first; i <= last; ++i) {
        if (!ClassifyVertex(i)) return false;
    }
    for (int i = first; i <= last;) {
        // FindNotchAt may move `next` further on; otherwise the search goes on at the following
        // vertex.
        int next = i + 1;
        if (!FindNotchAt(i, next)) return false;
        i = next;
    }

    MarkNotchVertices();
    return Rebuild(out, in->bClosed);
}

// Marks what Rebuild leaves out. A notch with start 7 and 3 edges in a closed polyline of 9
// vertices covers 7, 8, 0 and 1; the marks go to 8 and 0.
void CEraseNotch::MarkNotchVertices() {
    for (int i = 0; i < m_n; ++i) m_work[i].dp_bInNotch = 0;
    for (int k = 0; k < m_notches.GetSize(); ++k) {
        const DELETE_NOTCH_ITEM& notch = m_notches[k];
        // The range's first and last vertex stay.
        for (int j = notch.ni_nStart + 1; j <= notch.ni_nStart + notch.ni_nCount - 1; ++j) {
            RASTER_DELETE_NOTCH_POINT& v = m_work[WrapIndex(j)];
            v.dp_bInNotch = 1;
            v.dp_nNotch = k;
        }
    }
}

// The kept vertices in order, a restored corner once in place of its notch's inner vertices.
bool CEraseNotch::Rebuild(CDeleteNotchPointArray* out, bool closedFlag) {
    out->RemoveAll();
    out->bClosed = closedFlag;
    auto append = [&](const RASTER_DELETE_NOTCH_POINT& v) {
        // Dropping a point equal to the one before is what keeps a restored corner single, since
        // Rebuild offers it again for each inner vertex of the notch.
        if (!out->IsEmpty() &&
            IsSamePoint(CDPoint(out->Last().dp_dX, out->Last().dp_dY), CDPoint(v.dp_dX, v.dp_dY))) {
            return true;
        }
        return out->Add(v);
    };
    for (int i = 0; i < m_n; ++i) {
        const RASTER_DELETE_NOTCH_POINT& v = m_work[i];
        if (!v.dp_bInNotch) {
            if (!append(v)) return false;
            continue;
        }
        const DELETE_NOTCH_ITEM& notch = m_notches[v.dp_nNotch];
        // Without a restored corner nothing is added, and the notch's two outer vertices become
        // joined by a straight edge.
        if (m_each.de_bRestore && notch.ni_bCorner &&
            !append(MakeNotchPoint(notch.ni_ptCorner.x, notch.ni_ptCorner.y))) {
            return false;
        }
    }
    // The closing point is made anew from the first point written, as the old first vertex may
    // have gone. When a notch spans the seam and its corner is restored, the corner is written at
    // both ends and already closes the polyline.
    if (m_bClosed && out->GetSize() >= 2) {
        const RASTER_DELETE_NOTCH_POINT first = out->First();
        if (!IsSamePoint(CDPoint(out->Last().dp_dX, out->Last().dp_dY),
                         CDPoint(first.dp_dX, first.dp_dY)) &&
            !out->Add(first)) {
            return false;
        }
    }
    out->FreeExtra();
    return true;
}

// On success the result becomes the owner of the vertex lists; on failure `*result` is null and
// this object keeps them.
bool CEraseNotch::StoreResult(RASTER_DELETE_NOTCH_RESULT** result) {
    *result = nullptr;
    CMallocMemoryBlock<RASTER_DELETE_NOTCH_RESULT> header(Release::Never);
    if (!header.Alloc(1, Fill::Zero)) return false;
    RASTER_DELETE_NOTCH_RESULT* stored = header.Detach();
    stored->dr_nCount = m_notches.GetSize();
    stored->dr_pLines = nullptr;
    CMallocMemoryBlock<RASTER_DELETE_NOTCH_RESULT_LINE> lines(Release::Never);
    // An empty line block still counts as one, so that every stored result has one to free.
    if (!lines.Alloc(std::max(stored->dr_nCount, 1), Fill::Zero)) {
        CErrorRecord saved;
        // The record of the failed allocation is kept across the release of the header, so that
        // the caller finds that error.
        saved.Copy(g_ErrorRecord);
        std::free(stored);
        g_ErrorRecord.Copy(saved);
        return false;
    }
    stored->dr_pLines = lines.Detach();
    // A shallow copy: the lists are now reached from m_notches and from the result, so the release
    // that follows is needed to prevent a double free.
    for (int k = 0; k < stored->dr_nCount; ++k) stored->dr_pLines[k] = m_notches[k].ni_Line;
    ReleaseVertexLists();
    *result = stored;
    ++g_nStoreCount;
    ++g_nOutstanding;
    return true;
}

// Pass false for `freeLines` when the line records were copied elsewhere and the copies now own
// the lists. A null or already freed result returns before the counters change.
void CEraseNotch::FreeResult(RASTER_DELETE_NOTCH_RESULT** result, bool freeLines) {
    if (!result || !*result) return;
    --g_nOutstanding;
    ++g_nFreeCount;
    RASTER_DELETE_NOTCH_RESULT* stored = *result;
    if (freeLines) {
        for (int k = 0; k < stored->dr_nCount; ++k)
            FreeDeleteNotchResultLine(&stored->dr_pLines[k]);
    }
    std::free(stored->dr_pLines);
    stored->dr_pLines = nullptr;
    std::free(stored);
    *result = nullptr;
}

int CEraseNotch::StoreCount() {
    return g_nStoreCount;
}

int CEraseNotch::FreeCount() {
    return g_nFreeCount;
}

int CEraseNotch::OutstandingCount() {
    return g_nOutstanding;
}

}  // namespace qmtrace
