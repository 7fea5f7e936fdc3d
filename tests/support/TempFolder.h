// Files for a test.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "foundation/io/WorkFile.h"
#include "platform/Types.h"

namespace qmtrace {

// A fresh folder that is removed, with all in it, at the end of the scope.
class TempFolder {
public:
    TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }
    int CountFiles() const;

private:
    std::string m_path;
};

// A fresh folder that is the library's work folder for the scope; the default comes back after.
class TempWorkFolder : public TempFolder {
public:
    TempWorkFolder() { SetWorkFolder(Path()); }
    TempWorkFolder(const TempWorkFolder&) = delete;
    TempWorkFolder& operator=(const TempWorkFolder&) = delete;
    ~TempWorkFolder() { SetWorkFolder(""); }
};

std::vector<BYTE> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::span<const BYTE> bytes);

}  // namespace qmtrace
