// The text of the last failure, for every family of exports.
#include <string>

#include "foundation/ErrorRecord.h"
#include "interface/CallGate.h"
#include "platform/Text.h"
#include "qmtrace/qmtrace.h"

using namespace qmtrace;

namespace {

// The code page 932 form of a record's message. It is replaced only when the message changes, so
// the pointer stays valid until an operation records another failure.
const char* TextOf(const CErrorRecord& record, std::string& text) {
    try {
        std::string converted = ToCp932(record.GetMessage());
        if (converted != text) text = std::move(converted);
    } catch (...) {
        text.clear();
    }
    return text.c_str();
}

std::string g_ErrorText;
thread_local std::string t_OwnThreadErrorText;

}  // namespace

// While another thread's call runs, a thread reads only what its own calls reported.
const char* qm_GetErrorString(void) {
    if (const CErrorRecord* own = OwnThreadAnswer()) return TextOf(*own, t_OwnThreadErrorText);
    const CRunningCall call;
    if (call.HeldByAnotherThread()) {
        const COwnThreadAnswer answer;
        return TextOf(CurrentError(), t_OwnThreadErrorText);
    }
    return TextOf(CurrentError(), g_ErrorText);
}
