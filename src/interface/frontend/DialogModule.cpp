// Loading the dialog module from beside the library.
#include "interface/frontend/DialogModule.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace qmtrace {

namespace {

const FrontEndDialogs* g_setDialogs = nullptr;

// The module is taken only from the folder of this library: a name alone would let the search
// path decide what code runs in the host.
std::string ModulePath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&LoadDialogModule), &info) || !info.dli_fname) return {};
    std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    path = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    return path + kDialogModuleFile;
}

const FrontEndDialogs* LoadOnce() {
    const std::string path = ModulePath();
    void* module = path.empty() ? nullptr : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = dlerror();
        std::fprintf(stderr, "qmtrace: the dialogs cannot be shown: %s\n",
                     why ? why : "the dialog module was not found");
        return nullptr;
    }
    auto entry = reinterpret_cast<GetFrontEndDialogsFunction>(dlsym(module, kDialogModuleEntry));
    const FrontEndDialogs* dialogs = entry ? entry() : nullptr;
    if (!dialogs || dialogs->version != kDialogInterfaceVersion) {
        std::fprintf(stderr,
                     "qmtrace: the dialogs cannot be shown: %s is not the module of "
                     "this library\n",
                     path.c_str());
        return nullptr;
    }
    return dialogs;  // stays loaded: Qt does not survive being unloaded
}

}  // namespace

const FrontEndDialogs* LoadDialogModule() {
    static const FrontEndDialogs* const dialogs = LoadOnce();
    if (!dialogs) std::fprintf(stderr, "qmtrace: the dialog module is not available\n");
    return dialogs;
}

void SetFrontEndDialogs(const FrontEndDialogs* dialogs) {
    g_setDialogs = dialogs;
}

const FrontEndDialogs* GetFrontEndDialogs() {
    return g_setDialogs ? g_setDialogs : LoadDialogModule();
}

}  // namespace qmtrace
