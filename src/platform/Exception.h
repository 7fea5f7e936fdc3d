// The library's own exceptions. Only their text matters: it ends in the error record.
#pragma once

#include <stdexcept>

namespace qmtrace {

class CException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace qmtrace
