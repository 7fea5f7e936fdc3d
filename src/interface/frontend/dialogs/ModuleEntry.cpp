// The dialog module's side of the interface: the application object, the message boxes and the
// windows behind the library's table.
#include <clocale>
#include <cstdlib>
#include <string>

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>

#include "interface/frontend/DialogModule.h"
#include "interface/frontend/dialogs/VectMainDlg.h"
#include "interface/frontend/dialogs/VectParaDlg.h"
#include "interface/frontend/dialogs/WindowPlatform.h"

namespace qmtrace {

namespace {

// Waiting events are handled at most this often during a conversion, so that the vectoriser's
// frequent cancel checks do not cost it its speed.
constexpr qint64 kPumpIntervalMilliseconds = 30;

const FrontEndServices* g_services = nullptr;
CVectMainDlg* g_mainDialog = nullptr;
QElapsedTimer g_sincePump;

const char* Open(const FrontEndServices* services) {
    g_services = services;
    if (QCoreApplication* existing = QCoreApplication::instance()) {
        return qobject_cast<QApplication*>(existing)
                   ? nullptr
                   : "the host's application object cannot show widgets";
    }
    static WindowPlatform platform;
    platform = FindWindowPlatform();
    if (platform.name.empty()) return platform.why.c_str();
    // Qt sets the locale from the environment; the host's choice stays as it was.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    // Qt keeps argv; the platform found is the one it takes, whatever the environment names.
    static int argc = 3;
    static char name[] = "qmtrace";
    static char option[] = "-platform";
    static char* argv[] = {name, option, nullptr, nullptr};
    argv[2] = platform.name.data();
    // Never destroyed: Qt does not start twice in one process, and at exit its own globals may
    // already be gone.
    new QApplication(argc, argv);
    platform.connection.reset();  // Qt holds its own connection now
    std::setlocale(LC_ALL, locale.c_str());
    return nullptr;
}

void Close() {
    // The application object stays: Qt cannot be started twice in one process.
}

void RunMainDialog(void* routine) {
    CVectMainDlg dialog(routine, g_services);
    g_mainDialog = &dialog;
    dialog.exec();
    g_mainDialog = nullptr;
}

int RunParaDialog(VECT_MAIN_PARA* para) {
    CVectParaDlg dialog(*para, g_services, g_mainDialog);
    if (dialog.exec() != QDialog::Accepted) return 0;
    *para = dialog.Para();
    return 1;
}

void EnableMainDialog(void* mainDialog, int enabled) {
    if (mainDialog) static_cast<QWidget*>(mainDialog)->setEnabled(enabled != 0);
}

void* CreateProgressDialog(const char* title, int32_t* cancelFlag) {
    g_sincePump.start();
    return new CVectProgressDlg(QString::fromUtf8(title), cancelFlag);
}

void SetProgress(void* dialog, const char* text1, const char* text2, int position) {
    static_cast<CVectProgressDlg*>(dialog)->SetProgress(text1, text2, position);
}

void DestroyProgressDialog(void* dialog) {
    delete static_cast<CVectProgressDlg*>(dialog);
}

void PumpMessages() {
    if (g_sincePump.isValid() && g_sincePump.elapsed() < kPumpIntervalMilliseconds) return;
    g_sincePump.start();
    QCoreApplication::processEvents();
}

void ShowMessageBox(const MessageBoxContent& content) {
    const QString text = QString::fromUtf8(content.text.data(), qsizetype(content.text.size()));
    QString caption = QString::fromUtf8(content.caption.data(), qsizetype(content.caption.size()));
    if (caption.isEmpty()) caption = QString::fromUtf8("ラスタ・ベクタ変換");
    QMessageBox box(content.warning ? QMessageBox::Warning : QMessageBox::Information, caption,
                    text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

constexpr FrontEndDialogs kDialogs{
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

}  // namespace qmtrace

extern "C" __attribute__((visibility("default"))) const qmtrace::FrontEndDialogs*
qmtrace_GetFrontEndDialogs() {
    return &qmtrace::kDialogs;
}
