// A file of its own for a fuzz target's runs, made in /tmp when first needed and removed when the
// process ends.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <string>

namespace qmtrace::fuzz {

struct CFuzzFile {
    std::string path;
    // `name` is a template ending in XXXXXX.
    explicit CFuzzFile(std::string name) {
        const int fd = mkstemp(name.data());
        if (fd >= 0) close(fd);
        path = name;
    }
    CFuzzFile(const CFuzzFile&) = delete;
    CFuzzFile& operator=(const CFuzzFile&) = delete;
    ~CFuzzFile() { unlink(path.c_str()); }
};

}  // namespace qmtrace::fuzz
