/*
 * Edits a private copy of the parameter block through radio groups, numeric fields and a check
 * box. Refresh carries the block into the controls and CopyControlsIntoBlock carries them back;
 * between the two the controls hold the newest values, so the steps that open the details, save or
 * return the result copy them back first. The constructor builds the groups before it calls
 * Refresh, and ApplyEnabling greys out controls that the chosen modes do not use. The caller gets
 * the edits only through Para.
 */
#include "interface/frontend/dialogs/VectParaDlg.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "interface/frontend/dialogs/VectDetailSubDlg.h"

namespace qmtrace {

namespace {

constexpr const char* kLevels[] = {"1(弱)", "2", "3", "4", "5(強)"};

// The five buttons give values 0 to 4, one less than the number on the label.
std::unique_ptr<RadioGroup> Levels(QWidget* parent, int firstId) {
    return std::make_unique<RadioGroup>(
        parent, firstId,
        std::initializer_list<const char*>{kLevels[0], kLevels[1], kLevels[2], kLevels[3],
                                           kLevels[4]});
}

// The layout has no parent yet; the caller must add it to another layout or set it on a box, which
// then owns it.
QHBoxLayout* Row(const RadioGroup& group) {
    auto* row = new QHBoxLayout;
    for (QRadioButton* button : group.Buttons()) row->addWidget(button);
    row->addStretch();
    return row;
}

QPushButton* Button(int id, const char* text) {
    auto* button = new QPushButton(QString::fromUtf8(text));
    button->setObjectName(QStringLiteral("button%1").arg(id));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press the
    // focused one; switched off, Enter goes to OK, the default set in BuildButtons.
    button->setAutoDefault(false);
    return button;
}

}  // namespace

CVectParaDlg::CVectParaDlg(const VECT_MAIN_PARA& para, const FrontEndServices* services,
                           QWidget* parent)
    : QDialog(parent), m_para(para), m_services(services) {
    setWindowTitle(QString::fromUtf8("ラスタ・ベクタ変換パラメータ設定"));
    setObjectName(QStringLiteral("dialog133"));
    auto* columns = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    left->addWidget(BuildTraceGroup());
    left->addWidget(BuildSharpenGroup());
    left->addWidget(BuildShapeGroup());
    auto* right = new QVBoxLayout;
    right->addWidget(BuildDistortionGroup());
    right->addWidget(BuildCircleGroup());
    right->addStretch();
    columns->addLayout(left);
    columns->addLayout(right);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(columns);
    layout->addWidget(BuildButtons());
    // Needs controls from several groups, so it can run only after they are built.
    Refresh();
}

QWidget* CVectParaDlg::BuildTraceGroup() {
    auto* box = new QGroupBox(QString::fromUtf8("トレース方式"));
    m_traceMethod = std::make_unique<RadioGroup>(
        box, 1100, std::initializer_list<const char*>{"細線", "輪郭", "混在"});
    auto* grid = new QGridLayout;
    m_criticalWidth = AddNumberRow(grid, 0, 1103, "臨界線幅", "mm", kCriticalWidthRange, "%.2f");
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(Row(*m_traceMethod));
    layout->addLayout(grid);
    // idClicked comes only from the user's clicks, so changes made by Refresh do not run this;
    // Refresh calls ApplyEnabling itself.
    m_traceMethod->OnPicked([this](int) { ApplyEnabling(); });
    return box;
}

QWidget* CVectParaDlg::BuildSharpenGroup() {
    auto* box = new QGroupBox(QString::fromUtf8("鮮鋭化"));
    m_sharpen = std::make_unique<RadioGroup>(box, 1104,
                                             std::initializer_list<const char*>{"する", "しない"});
    m_sharpenLevel = Levels(box, 1106);
    m_doubleSharpen = new QCheckBox(QString::fromUtf8("鮮鋭化レベルを倍にする。"), box);
    m_doubleSharpen->setObjectName(QStringLiteral("check1315"));
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(Row(*m_sharpen));
    layout->addWidget(new QLabel(QString::fromUtf8("鮮鋭化レベル")));
    layout->addLayout(Row(*m_sharpenLevel));
    layout->addWidget(m_doubleSharpen);
    m_sharpen->OnPicked([this](int) { ApplyEnabling(); });
    return box;
}

QWidget* CVectParaDlg::BuildDistortionGroup() {
    auto* box = new QGroupBox(QString::fromUtf8("直線歪補正"));
    // Values 0, 1 and 2 stand for by level, by the two fields below, and off; ApplyEnabling tests
    // these numbers, so the order of the texts matters.
    m_distortion = std::make_unique<RadioGroup>(
        box, 1111, std::initializer_list<const char*>{"レベル設定", "任意設定", "しない"});
    m_distortionLevel = Levels(box, 1114);
    auto* grid = new QGridLayout;
    m_lineDeviation = AddNumberRow(grid, 0, 1119, "直線ずれ", "mm", kLineDeviationRange, "%.2f");
    m_meander = AddNumberRow(grid, 1, 1120, "蛇行", "mm", kMeanderRange, "%.2f");
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(Row(*m_distortion));
    layout->addWidget(new QLabel(QString::fromUtf8("直線歪レベル")));
    layout->addLayout(Row(*m_distortionLevel));
    layout->addLayout(grid);
    m_distortion->OnPicked([this](int) { ApplyEnabling(); });
    return box;
}

QWidget* CVectParaDlg::BuildCircleGroup() {
    auto* box = new QGroupBox(QString::fromUtf8("円認識"));
    // する comes first and has value 0, since the block stores the reverse sense: non-zero means
    // off.
    m_circle = std::make_unique<RadioGroup>(box, 1121,
                                            std::initializer_list<const char*>{"する", "しない"});
    m_circleLevel = Levels(box, 1123);
    auto* layout = new QVBoxLayout(box);
    layout->addLayout(Row(*m_circle));
    layout->addWidget(new QLabel(QString::fromUtf8("円認識レベル")));
    layout->addLayout(Row(*m_circleLevel));
    m_circle->OnPicked([this](int) { ApplyEnabling(); });
    return box;
}

QWidget* CVectParaDlg::BuildShapeGroup() {
    auto* box = new QGroupBox(QString::fromUtf8("形状"));
    m_shape = std::make_unique<RadioGroup>(
        box, 1316, std::initializer_list<const char*>{"直線部が多い。", "標準"});
    box->setLayout(Row(*m_shape));
    return box;
}

QWidget* CVectParaDlg::BuildButtons() {
    auto* bar = new QWidget;
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    QPushButton* details = Button(1002, "詳細");
    QPushButton* load = Button(1128, "パラメ－タ読込");
    QPushButton* save = Button(1129, "パラメータ保存");
    QPushButton* defaults = Button(1304, "デフォルト");
    QPushButton* ok = Button(1, "OK");
    QPushButton* cancel = Button(2, "ｷｬﾝｾﾙ");
    ok->setDefault(true);
    for (QPushButton* button : {details, load, save, defaults}) row->addWidget(button);
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    connect(details, &QPushButton::clicked, this, [this] { OpenDetails(); });
    connect(load, &QPushButton::clicked, this, [this] {
        const QString path = ChooseFile(false);
        if (!path.isEmpty()) LoadFrom(path);
    });
    connect(save, &QPushButton::clicked, this, [this] {
        const QString path = ChooseFile(true);
        if (!path.isEmpty()) SaveTo(path);
    });
    connect(defaults, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    return bar;
}

// Numbers outside a field's range show as the nearest limit, and a radio value without a button
// leaves the earlier choice; the next copy back then writes what is shown.
void CVectParaDlg::Refresh() {
    m_traceMethod->SetValue(m_para.nTraceMethod);
    m_criticalWidth->SetValue(m_para.dCriticalWidth);
    m_sharpen->SetValue(m_para.nSharpenOff);
    m_sharpenLevel->SetValue(m_para.nSharpenLevel);
    m_doubleSharpen->setChecked(m_para.nDoubleSharpen != 0);
    m_distortion->SetValue(m_para.nDistortionMode);
    m_distortionLevel->SetValue(m_para.nDistortionLevel);
    m_lineDeviation->SetValue(m_para.dLineDeviation);
    m_meander->SetValue(m_para.dMeander);
    m_circle->SetValue(m_para.nCircleOff);
    m_circleLevel->SetValue(m_para.nCircleLevel);
    m_shape->SetValue(m_para.nShape);
    ApplyEnabling();
}

void CVectParaDlg::ApplyEnabling() {
    // Value 2 is the mixed method (混在), the one choice that opens the critical width for editing.
    m_criticalWidth->setEnabled(m_traceMethod->Value() == 2);
    const bool sharpen = m_sharpen->Value() == 0;
    m_sharpenLevel->SetEnabled(sharpen);
    m_doubleSharpen->setEnabled(sharpen);
    m_circleLevel->SetEnabled(m_circle->Value() == 0);
    const int distortion = m_distortion->Value();
    m_distortionLevel->SetEnabled(distortion == 0);
    m_lineDeviation->setEnabled(distortion == 1);
    m_meander->setEnabled(distortion == 1);
}

// Disabled controls are copied too, so a sharpening level chosen before sharpening was switched
// off is kept and comes back when it is switched on.
void CVectParaDlg::CopyControlsIntoBlock() {
    m_para.nTraceMethod = m_traceMethod->Value();
    m_para.dCriticalWidth = m_criticalWidth->GetClampedValue();
    m_para.nSharpenOff = m_sharpen->Value();
    m_para.nSharpenLevel = m_sharpenLevel->Value();
    m_para.nDoubleSharpen = m_doubleSharpen->isChecked() ? 1 : 0;
    m_para.nDistortionMode = m_distortion->Value();
    m_para.nDistortionLevel = m_distortionLevel->Value();
    m_para.dLineDeviation = m_lineDeviation->GetClampedValue();
    m_para.dMeander = m_meander->GetClampedValue();
    m_para.nCircleOff = m_circle->Value();
    m_para.nCircleLevel = m_circleLevel->Value();
    m_para.nShape = m_shape->Value();
}

const VECT_MAIN_PARA& CVectParaDlg::Para() {
    CopyControlsIntoBlock();
    return m_para;
}

void CVectParaDlg::OpenDetails() {
    // The detail dialog returns a whole block that replaces this one, so choices still only in the
    // controls would be lost without this copy. No Refresh is needed, as it edits no member shown
    // here.
    CopyControlsIntoBlock();
    CVectDetailSubDlg details(m_para, this);
    if (details.exec() == QDialog::Accepted) m_para = details.Para();
}

bool CVectParaDlg::LoadFrom(const QString& path) {
    // A short file must not half-overwrite the values shown.
    CopyControlsIntoBlock();
    // Starts from the current values, so members that the loader leaves alone keep them.
    VECT_MAIN_PARA loaded = m_para;
    if (!m_services->LoadParaFile(&loaded, path.toLocal8Bit().constData())) return false;
    // Reached only on success: after a failure the controls and the remembered path stay as they
    // were.
    m_para = loaded;
    m_lastPath = path;
    Refresh();
    return true;
}

bool CVectParaDlg::SaveTo(const QString& path) {
    CopyControlsIntoBlock();
    // The converted path is a temporary that lives until the call returns, so its pointer must not
    // be kept for later.
    if (!m_services->SaveParaFileV2(&m_para, path.toLocal8Bit().constData())) return false;
    m_lastPath = path;
    return true;
}

void CVectParaDlg::RestoreDefaults() {
    // The controls are not copied back first, since Refresh then puts the block over them and
    // drops whatever was typed.
    m_services->GetMainParaDefault(&m_para);
    Refresh();
}

QString CVectParaDlg::ChooseFile(bool save) {
    QFileDialog chooser(this, QString(), m_lastPath,
                        QStringLiteral("(*.VPR) (*.VPR);;All Files(*.*) (*)"));
    // A name typed without a suffix gets this one: plan becomes plan.VPR.
    chooser.setDefaultSuffix(QStringLiteral("VPR"));
    chooser.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    chooser.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    chooser.setOption(QFileDialog::ReadOnly, false);
    // Cancel and an empty selection both return an empty string, which the button handlers take as
    // nothing to do.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return {};
    return chooser.selectedFiles().front();
}

}  // namespace qmtrace
