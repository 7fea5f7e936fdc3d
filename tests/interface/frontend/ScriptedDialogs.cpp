/*
 * Plays a DialogScript through the front end's dialog table: the callbacks take their answers from
 * the script and record in it what the routine did. The table holds plain functions without an
 * object, so the script, the services and the cancel flag are file-wide, and one script can be
 * installed at a time. Open must come before RunMainDialog, which calls through the services that
 * Open stored.
 */
#include "interface/frontend/ScriptedDialogs.h"

namespace qmtrace {

namespace {

DialogScript* g_script = nullptr;
const FrontEndServices* g_services = nullptr;
int32_t* g_cancelFlag = nullptr;
bool g_cancelAtNextPump = false;
// Only the address is used, as a non-null handle for the progress dialog.
int g_progressDialog = 0;

const char* Open(const FrontEndServices* services) {
    g_services = services;
    g_script->opened = g_script->openFailure == nullptr;
    return g_script->openFailure;
}

void Close() {
    g_script->closed = true;
}

void RunMainDialog(void* routine) {
    for (Press press : g_script->presses) {
        switch (press) {
            case Press::Close: return;
            case Press::EditPara: g_services->EditPara(routine); break;
            case Press::Execute:
            case Press::ExecuteAndCancel: {
                // Set anew at each press, so a cancel asked for by an earlier Execute does not
                // carry over.
                g_cancelAtNextPump = press == Press::ExecuteAndCancel;
                const int code = g_services->Execute(routine, nullptr);
                g_script->executeCodes.push_back(code);
                if (code == 0) return;  // the main dialog closes after a conversion
                break;
            }
        }
    }
}

int RunParaDialog(VECT_MAIN_PARA* para) {
    if (!g_script->paraDialogEdit) return 0;
    *para = *g_script->paraDialogEdit;
    return 1;
}

void EnableMainDialog(void*, int enable) {
    g_script->mainDialogDisabled = enable == 0;
}

void* CreateProgressDialog(const char*, int32_t* cancelFlag) {
    g_cancelFlag = cancelFlag;
    ++g_script->progressDialogsOpen;
    return &g_progressDialog;
}

void SetProgress(void*, const char*, const char*, int) {
    ++g_script->progressUpdates;
}

void DestroyProgressDialog(void*) {
    g_cancelFlag = nullptr;
    --g_script->progressDialogsOpen;
}

void PumpMessages() {
    ++g_script->pumps;
    // The flag is known only between creating and destroying the progress dialog, so a pump
    // outside that span cancels nothing.
    if (g_cancelAtNextPump && g_cancelFlag) *g_cancelFlag = 1;
}

void ShowMessageBox(const MessageBoxContent& content) {
    g_script->messages.emplace_back(content.text);
}

constexpr FrontEndDialogs kScripted{
    .version = kDialogInterfaceVersion,
    .Open = Open,
    .Close = Close,
    .RunMainDialog = RunMainDialog,
    .RunParaDialog = RunParaDialog,
    .EnableMainDialog = EnableMainDialog,
    .CreateProgressDialog = CreateProgressDialog,
    .SetProgress = SetProgress,
    .DestroyProgressDialog = DestroyProgressDialog,
    .PumpMessages = PumpMessages,
    .ShowMessageBox = ShowMessageBox,
};

}  // namespace

ScriptedDialogs::ScriptedDialogs(DialogScript& script) {
    g_script = &script;
    SetFrontEndDialogs(&kScripted);
}

ScriptedDialogs::~ScriptedDialogs() {
    SetFrontEndDialogs(nullptr);
    g_script = nullptr;
}

}  // namespace qmtrace
