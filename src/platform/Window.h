// The little that the library needs of a window. Only the dialog module has real ones.
#pragma once

#include <string_view>

namespace qmtrace {

class CWnd {
public:
    virtual ~CWnd() = default;
    virtual void SetWindowText(std::string_view /*text*/) {}
    virtual void EnableWindow(bool /*enable*/) {}
};

// The library cannot see the host's windows.
inline CWnd* AfxGetMainWnd() {
    return nullptr;
}

}  // namespace qmtrace
