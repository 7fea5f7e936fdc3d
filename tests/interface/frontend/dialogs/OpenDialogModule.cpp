// Loads the dialog module given on the command line and opens it, as the library does before
// the main dialog: prints "open", or the reason the windows cannot be shown. Ends without Qt's
// clean-up, as a host that keeps running would leave it.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

#include "interface/frontend/DialogModule.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    void* module = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    auto entry = module ? reinterpret_cast<qmtrace::GetFrontEndDialogsFunction>(
                              dlsym(module, qmtrace::kDialogModuleEntry))
                        : nullptr;
    if (!entry) return 2;
    const char* why = entry()->Open(nullptr);
    std::printf("%s\n", why ? why : "open");
    std::fflush(stdout);
    _exit(0);
}
