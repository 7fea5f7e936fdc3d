// The main dialog (ラスタ・ベクタ変換) and the progress dialog of a conversion.
#pragma once

#include <cstdint>

#include <QDialog>
#include <QElapsedTimer>

#include "interface/frontend/DialogModule.h"

class QLabel;
class QProgressBar;

namespace qmtrace {

class CVectMainDlg : public QDialog {
public:
    // The button handlers keep both pointers, so they must outlive the dialog.
    CVectMainDlg(void* routine, const FrontEndServices* services);
};

class CVectProgressDlg : public QDialog {
public:
    CVectProgressDlg(const QString& title, int32_t* cancelFlag);
    void SetProgress(const char* text1, const char* text2, int position);
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Borrowed from the caller and must outlive the dialog: the constructor sets it to 0, and a
    // cancel request sets it to 1 without closing the window.
    int32_t* m_cancelFlag;
    QLabel* m_text1;
    QLabel* m_text2;
    QProgressBar* m_bar;
};

}  // namespace qmtrace
