// The application object of a library: a name and the two moments at which the library starts
// and ends its life in a process. Nothing else of an application framework is needed here.
#pragma once

#include <string>

namespace qmtrace {

class CWinApp {
public:
    explicit CWinApp(const char* name) : m_strAppName(name) {}
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;
    virtual ~CWinApp() = default;

    // Called once the object is built, while the library is being loaded.
    virtual bool InitInstance() { return true; }
    // Called as the library is unloaded; the value is the library's exit code.
    virtual int ExitInstance() { return 0; }

    const std::string& GetAppName() const { return m_strAppName; }

private:
    std::string m_strAppName;
};

}  // namespace qmtrace
