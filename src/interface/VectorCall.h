// The guard around every vectoriser export that runs a conversion.
#pragma once

#include "foundation/ErrorRecord.h"
#include "interface/CallGate.h"
#include "vectorizer/VectorErrors.h"
#include "vectorizer/VectorRun.h"
#include "vectorizer/frontend/FrontEndBuffers.h"

namespace qmtrace {

// No exception leaves the library: one that escapes a conversion ends it as out of memory. The
// stage it left may still hold buffers, so all work memory is released, kept or not, the front
// end's planes included.
template <class Work>
int VectorCall(Work work) {
    bool finished = false;
    const int code = Guarded([&] {
        const int result = work();
        finished = true;
        return result;
    });
    if (finished) return code;
    ReleaseFrontBuffers();
    VectorizeMemoryLastFree();
    return kVectOutOfMemory;
}

// A conversion as an export runs it: refused with the general code while another call runs.
template <class Work>
int VectorExportCall(Work work) {
    return WhenIdle([&] { return VectorCall(work); }, int{kVectGeneral});
}

}  // namespace qmtrace
