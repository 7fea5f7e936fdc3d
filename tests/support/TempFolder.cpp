/*
 * Makes a uniquely named folder under the system's temporary path and removes it again, and reads
 * and writes whole files as bytes.
 */
#include "support/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qmtrace {

namespace fs = std::filesystem;

// mkdtemp replaces the six X's in place, so m_path then holds the real name.
TempFolder::TempFolder() : m_path(fs::temp_directory_path() / "qmtrace-test-XXXXXX") {
    if (!mkdtemp(m_path.data())) throw std::runtime_error("cannot create " + m_path);
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

int TempFolder::CountFiles() const {
    return static_cast<int>(std::distance(fs::directory_iterator(m_path), {}));
}

std::vector<BYTE> ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFileBytes(const std::string& path, std::span<const BYTE> bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
}

}  // namespace qmtrace
