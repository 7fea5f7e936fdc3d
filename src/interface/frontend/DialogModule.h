// The one interface between the library and its dialog module. The module is a shared library of
// its own that links Qt; the library loads it on the first interactive call and never links Qt
// itself. Both sides are built from this header by the same compiler.
#pragma once

#include <cstdint>

#include "interface/frontend/MainPara.h"
#include "platform/MessageBox.h"

namespace qmtrace {

inline constexpr int kDialogInterfaceVersion = 1;
inline constexpr const char* kDialogModuleFile = "libqmtrace_dialogs.so";
inline constexpr const char* kDialogModuleEntry = "qmtrace_GetFrontEndDialogs";

// What the library lends the dialogs: the parameter files and the work of the main buttons.
struct FrontEndServices {
    void (*GetMainParaDefault)(VECT_MAIN_PARA* para);
    int (*LoadParaFile)(VECT_MAIN_PARA* para, const char* path);
    int (*SaveParaFileV2)(const VECT_MAIN_PARA* para, const char* path);
    // "実行": one conversion; the vectoriser's code, 0 on success.
    int (*Execute)(void* routine, void* mainDialog);
    // "パラメータ設定".
    void (*EditPara)(void* routine);
};

// The windows. A progress dialog and the main dialog are opaque handles.
struct FrontEndDialogs {
    int version;
    // Null when windows can be shown, else the reason in a sentence.
    const char* (*Open)(const FrontEndServices* services);
    void (*Close)();
    // The main dialog, modal, until it is closed.
    void (*RunMainDialog)(void* routine);
    // The parameter dialog on `para`, modal; 1 on OK (then `para` holds the edits).
    int (*RunParaDialog)(VECT_MAIN_PARA* para);
    void (*EnableMainDialog)(void* mainDialog, int enabled);
    // Shown at once, without a parent; its Cancel button sets *cancelFlag.
    void* (*CreateProgressDialog)(const char* title, int32_t* cancelFlag);
    void (*SetProgress)(void* dialog, const char* text1, const char* text2, int position);
    void (*DestroyProgressDialog)(void* dialog);
    // Handles the window events that are waiting, if any.
    void (*PumpMessages)();
    // The message-box sink while the dialogs are open.
    MessageSink ShowMessageBox;
};

using GetFrontEndDialogsFunction = const FrontEndDialogs* (*)();

// The module's dialogs, loaded on first use, or null with the reason on standard error.
const FrontEndDialogs* LoadDialogModule();

// Replaces the dialogs for every later run (null: the module again); for tests and scripts.
void SetFrontEndDialogs(const FrontEndDialogs* dialogs);

// The dialogs in force: those set, else the module's.
const FrontEndDialogs* GetFrontEndDialogs();

}  // namespace qmtrace
