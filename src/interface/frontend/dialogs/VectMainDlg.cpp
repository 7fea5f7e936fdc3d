#include "interface/frontend/dialogs/VectMainDlg.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qmtrace {

namespace {

QPushButton* Button(int id, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text));
    button->setObjectName(QStringLiteral("button%1").arg(id));
    return button;
}

}  // namespace

CVectMainDlg::CVectMainDlg(void* routine, const FrontEndServices* services) {
    setWindowTitle(QString::fromUtf8("ラスタ・ベクタ変換"));
    setObjectName(QStringLiteral("dialog100"));
    QPushButton* execute = Button(1000, "実行");
    QPushButton* parameters = Button(1001, "パラメータ設定");
    QPushButton* close = Button(1, "閉じる");
    execute->setDefault(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(execute);
    layout->addWidget(parameters);
    layout->addWidget(close);
    connect(execute, &QPushButton::clicked, this, [this, routine, services] {
        if (services->Execute(routine, this) == 0) accept();
    });
    connect(parameters, &QPushButton::clicked, this,
            [routine, services] { services->EditPara(routine); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

CVectProgressDlg::CVectProgressDlg(const QString& title, int32_t* cancelFlag)
    : m_cancelFlag(cancelFlag), m_text1(new QLabel), m_text2(new QLabel), m_bar(new QProgressBar) {
    setWindowTitle(title);
    setObjectName(QStringLiteral("dialog131"));
    m_text1->setObjectName(QStringLiteral("text1301"));
    m_text2->setObjectName(QStringLiteral("text1302"));
    m_bar->setObjectName(QStringLiteral("progress1300"));
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(280);
    QPushButton* cancel = Button(2, "ｷｬﾝｾﾙ");
    cancel->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, [this] { *m_cancelFlag = 1; });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_text1);
    layout->addWidget(m_text2);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    *m_cancelFlag = 0;
    // The main dialog runs modally, and Qt gives a modal dialog all input: a window of no parent
    // shown beside it would see no click. Modal itself, the progress dialog is the one window
    // that takes input while the conversion runs; it still runs no loop of its own.
    setWindowModality(Qt::ApplicationModal);
    show();
}

void CVectProgressDlg::SetProgress(const char* text1, const char* text2, int position) {
    m_text1->setText(QString::fromUtf8(text1));
    m_text2->setText(QString::fromUtf8(text2));
    m_bar->setValue(position);
}

// The window's close box and the Escape key ask for the same as Cancel; the routine removes the
// dialog.
void CVectProgressDlg::closeEvent(QCloseEvent* event) {
    *m_cancelFlag = 1;
    event->ignore();
}

void CVectProgressDlg::reject() {
    *m_cancelFlag = 1;
}

}  // namespace qmtrace
