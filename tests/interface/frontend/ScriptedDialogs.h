// Dialogs that follow a script instead of a user, so that whole runs of the main routine can be
// checked without windows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "interface/frontend/DialogModule.h"

namespace qmtrace {

enum class Press { Execute, ExecuteAndCancel, EditPara, Close };

struct DialogScript {
    std::vector<Press> presses;
    const char* openFailure = nullptr;             // what Open answers
    std::optional<VECT_MAIN_PARA> paraDialogEdit;  // OK with these values; none: Cancel
    // Filled in as the script runs.
    std::vector<int> executeCodes;
    std::vector<std::string> messages;
    int progressUpdates = 0;
    int pumps = 0;
    bool opened = false;
    bool closed = false;
    bool mainDialogDisabled = false;
    int progressDialogsOpen = 0;  // created and not yet destroyed
};

// Installs the script's dialogs for the scope.
class ScriptedDialogs {
public:
    explicit ScriptedDialogs(DialogScript& script);
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;
    ~ScriptedDialogs();
};

}  // namespace qmtrace
