// The text of the last failure, for every family of exports.
#include <string>

#include "foundation/ErrorRecord.h"
#include "platform/Text.h"
#include "qmtrace/qmtrace.h"

using namespace qmtrace;

namespace {

// The code page 932 form of the record's message. It is replaced only when the message changes,
// so the pointer stays valid until an operation records another failure.
std::string g_ErrorText;

}  // namespace

const char* qm_GetErrorString(void) {
    try {
        std::string text = ToCp932(CurrentError().GetMessage());
        if (text != g_ErrorText) g_ErrorText = std::move(text);
    } catch (...) {
        g_ErrorText.clear();
    }
    return g_ErrorText.c_str();
}
