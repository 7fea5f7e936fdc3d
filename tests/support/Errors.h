// Reading the error record in a test.
#pragma once

#include <string>

#include "foundation/ErrorRecord.h"

namespace qmtrace {

// The pending message, or an empty text when there is none. Resets the record.
inline std::string TakeError() {
    std::string message = IsErrorPending() ? CurrentError().GetMessage() : "";
    ResetError();
    return message;
}

}  // namespace qmtrace
