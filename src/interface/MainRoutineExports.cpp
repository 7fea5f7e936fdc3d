// The interactive front end's exports. No exception leaves them: one that escapes a run ends it,
// and the result file keeps what was last written into it.
#include <cstdio>
#include <exception>

#include "interface/CallGate.h"
#include "interface/frontend/FrontEndFiles.h"
#include "interface/frontend/MainRoutine.h"
#include "qmtrace/MainRoutine.h"

using namespace qmtrace;

namespace {

enum CoordinateWidth { kTwoBytes = 0, kFourBytes = 1 };

int GuardedRun(const char* input, const char* result, const char* parameters, const char* prefix,
               CoordinateWidth width) {
    const CRunningCall call;
    if (!call.Entered()) {
        // The result file says that there is no outcome, as when no window could be shown.
        std::fprintf(stderr, "qmtrace: the main routine was not run: another call is running\n");
        if (result) WriteResultStatus(result, ResultStatus::NoOutcome);
        return 1;
    }
    try {
        return RunVectMainRoutine(input, result, parameters, prefix, width);
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "qmtrace: the main routine stopped: %s\n", exception.what());
    } catch (...) {
        std::fprintf(stderr, "qmtrace: the main routine stopped\n");
    }
    return 1;
}

}  // namespace

int qm_VectMainRoutine(const char* input, const char* result, const char* parameters,
                       const char* prefix) {
    return GuardedRun(input, result, parameters, prefix, kTwoBytes);
}

int qm_VectMainRoutine2(const char* input, const char* result, const char* parameters,
                        const char* prefix) {
    return GuardedRun(input, result, parameters, prefix, kFourBytes);
}

int VectMainRoutine(const char* input, const char* result, const char* parameters,
                    const char* prefix) {
    return GuardedRun(input, result, parameters, prefix, kTwoBytes);
}

int VectMainRoutine2(const char* input, const char* result, const char* parameters,
                     const char* prefix) {
    return GuardedRun(input, result, parameters, prefix, kFourBytes);
}
