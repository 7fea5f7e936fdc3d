/*
 * The memory of one front end run is obtained and given back here. The planes live just for the
 * call to RasterFrontEnd, and every exit after the first allocation goes through
 * ReleaseFrontBuffers. The tables of points, chains and fills are handled through one list of
 * pointer addresses and sizes, so that clearing, obtaining and freeing cover the same set.
 */
#include "vectorizer/frontend/FrontEndBuffers.h"

#include <cstdint>

#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorPasses.h"
#include "vectorizer/VectorizerState.h"
#include "vectorizer/WorkMemory.h"
#include "vectorizer/frontend/FloodErase.h"
#include "vectorizer/frontend/FrontEndState.h"
#include "vectorizer/frontend/RasterFrontEnd.h"

namespace qmtrace {
namespace {

constexpr int kFloodListBytes = FloodLists::kEntries * 4;

// The tables that may be kept, with their sizes in bytes.
struct KeptBuffer {
    void** buffer;
    int64_t bytes;
};

// Gives the address of the pointer itself, so a visitor that stores through it changes
// g_FrontBuffers.
template <class T>
void** Slot(T*& buffer) {
    return reinterpret_cast<void**>(&buffer);
}

template <class Visit>
void ForEachKeptBuffer(Visit visit) {
    FrontBuffers& b = g_FrontBuffers;
    const int64_t a = g_nArgPoints;
    const int64_t chain = g_nArgChainPoints;
    // Built anew on each call, so the sizes follow the present g_nArgPoints and g_nArgChainPoints.
    // With 1000 points, nextLinks takes 12000 bytes and featurePixelXY 24000. A table added to the
    // front end belongs in this list, or it is neither obtained nor freed with the others.
    const KeptBuffer kept[] = {
        {Slot(b.nextLinks), 4 * 3 * a},
        {Slot(b.featurePixelXY), 8 * 3 * a},
        {Slot(b.featurePixelLabels), 4 * 3 * a},
        {Slot(b.featureRecords), 8 * a},
        {Slot(b.featureMeanY), 8 * a},
        {Slot(b.chainX), 4 * chain},
        {Slot(b.chainY), 4 * chain},
        {Slot(b.floodResultX), kFloodListBytes},
        {Slot(b.floodResultY), kFloodListBytes},
        {Slot(b.floodStackX), kFloodListBytes},
        {Slot(b.floodStackY), kFloodListBytes},
    };
    for (const KeptBuffer& buffer : kept) visit(buffer);
}

// Pixel coordinates are ints, so a row may hold no more pixels than an int counts.
constexpr int kMostBytesPerLine = INT32_MAX / 8 - 1;

bool IsUsableImage(const Vect_P& para) {
    return para.pImage != nullptr && para.nBytesPerLine >= 1 &&
           para.nBytesPerLine <= kMostBytesPerLine && para.nLines >= 7;
}

}  // namespace

int RunRasterFrontEnd(Vect_P* para) {
    FrontBuffers& b = g_FrontBuffers;
    // Without retention the table pointers start null, so a release after a failed plane
    // allocation skips them.
    if (!IsRetainingMemory()) {
        ForEachKeptBuffer([](const KeptBuffer& buffer) { *buffer.buffer = nullptr; });
    }
    // Nothing can be traced, and nothing may be written, without an image and a work file.
    if (!IsUsableImage(*para)) return g_nVectError = kVectNoVectorData;
    if (para->fpWork1 == nullptr) return g_nVectError = kVectFileOpen;
    // One row more than the image has, computed in 64 bits because rows times bytes can exceed an
    // int.
    const int64_t planeBytes = (int64_t{para->nLines} + 1) * para->nBytesPerLine;
    b.workPlane = static_cast<BYTE*>(AllocWorkBuffer(1, planeBytes, BufferUse::Whole));
    const bool needsSpare =
        g_bStorageSwap && para->nTraceMethod == static_cast<int>(TraceMethod::Mixed);
    if (b.workPlane && needsSpare) {
        b.sparePlane = static_cast<BYTE*>(AllocWorkBuffer(1, planeBytes, BufferUse::Whole));
    }
    // A missing spare plane fails the run just as a missing work plane does; the release copes
    // with whichever was obtained.
    if (!b.workPlane || (needsSpare && !b.sparePlane)) {
        ReleaseFrontBuffers();
        return g_nVectError = kVectOutOfMemory;
    }
    const int code = RasterFrontEnd(para);
    g_nVectError = code;
    ReleaseFrontBuffers();
    return code;
}

bool AllocRasterFrontBuffers(int rows) {
    FrontBuffers& b = g_FrontBuffers;
    const int64_t before = GetHeapMark();
    // Two 32-bit links for each row and 40 bytes over: 100 rows take 840 bytes. The buckets stay
    // out of the kept list and are released after each run.
    b.rowBuckets = static_cast<int32_t*>(AllocWorkBuffer(1, 8 * int64_t{rows} + 40));
    bool done = b.rowBuckets != nullptr;
    // After the first failure the remaining tables are passed over, and `done` stays false.
    ForEachKeptBuffer([&](const KeptBuffer& buffer) {
        if (done) done = RetainOrAllocate(*buffer.buffer, buffer.bytes);
    });
    if (!done) {
        ReleaseFrontBuffers();
        return false;
    }
    // The pairs of mean x and pixel count start empty even when the table was kept.
    for (int64_t i = 0; i < 2 * int64_t{g_nArgPoints}; ++i) b.featureRecords[i] = 0;
    g_VectMemorySize.nFrontBufferMemory = static_cast<int32_t>(GetHeapMark() - before);
    return true;
}

void ReleaseFrontBuffers() {
    FrontBuffers& b = g_FrontBuffers;
    FreeWorkBuffer(b.workPlane);
    FreeWorkBuffer(b.sparePlane);
    FreeWorkBuffer(b.rowBuckets);
    // Under retention the pointers stay set, for the next run to find its tables.
    if (!IsRetainingMemory()) FreeRasterFrontBuffers();
}

void ReleaseSparePlane() {
    FreeWorkBuffer(g_FrontBuffers.sparePlane);
}

void FreeRasterFrontBuffers() {
    ForEachKeptBuffer([](const KeptBuffer& buffer) {
        if (*buffer.buffer) ReleaseWorkBuffer(*buffer.buffer);
        *buffer.buffer = nullptr;
    });
}

}  // namespace qmtrace
