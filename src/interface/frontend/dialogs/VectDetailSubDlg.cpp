/*
 * Shows the detailed settings and hands back an edited copy of the parameter block. The
 * constructor builds the controls, then fills them from the copy; Para reads them back into it, so
 * the caller's block changes only if the caller assigns the result. In between, the numeric fields
 * hold their values as text in a fixed format, and a number can therefore come back rounded or
 * clamped even when nobody touched it.
 */
#include "interface/frontend/dialogs/VectDetailSubDlg.h"

#include <cmath>

#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qmtrace {

namespace {

// The clamp comes first, so the cast sees only a number within the field's range; 3.7 then becomes
// 3.
int32_t Truncated(const CNumEdit* field) {
    return static_cast<int32_t>(std::trunc(field->GetClampedValue()));
}

}  // namespace

CVectDetailSubDlg::CVectDetailSubDlg(const VECT_MAIN_PARA& para, QWidget* parent)
    : QDialog(parent), m_para(para) {
    setWindowTitle(QString::fromUtf8("詳細設定"));
    setObjectName(QStringLiteral("dialog134"));

    auto* traceBox = new QGroupBox(QString::fromUtf8("線分追跡"));
    // The group object is no widget and is owned here, while its buttons are children of the box.
    // する is value 0, which matches a setting whose non-zero value turns tracing off.
    m_segmentTrace = std::make_unique<RadioGroup>(
        traceBox, 1200, std::initializer_list<const char*>{"する", "しない"});
    auto* traceRow = new QHBoxLayout(traceBox);
    for (QRadioButton* button : m_segmentTrace->Buttons()) traceRow->addWidget(button);
    traceRow->addStretch();

    auto* valuesBox = new QGroupBox(QString::fromUtf8("数値"));
    auto* grid = new QGridLayout(valuesBox);
    m_isolatedDots =
        AddNumberRow(grid, 0, 1202, "孤立点除去", "ドット", kIsolatedDotsRange, "%.0f");
    m_holeFilling = AddNumberRow(grid, 1, 1203, "穴埋め", "ドット", kHoleFillingRange, "%.0f");
    m_blurCorrection =
        AddNumberRow(grid, 2, 1204, "かすれ補正", "ドット", kBlurCorrectionRange, "%.0f");
    m_noiseRemoval = AddNumberRow(grid, 3, 1205, "ノイズ除去", "mm", kNoiseRemovalRange, "%.2f");
    m_spikeRemoval = AddNumberRow(grid, 4, 1206, "スパイク除去", "mm", kSpikeRemovalRange, "%.2f");
    m_distortionRate = AddNumberRow(grid, 5, 1207, "直線歪み率", "", kDistortionRateRange, "%.3f");
    m_accuracy = AddNumberRow(grid, 6, 1208, "精度", "mm", kAccuracyRange, "%.2f");
    m_limitWidth = AddNumberRow(grid, 7, 1209, "細線化リミット幅", "mm", kLimitWidthRange, "%.1f");
    m_maxCrossings =
        AddNumberRow(grid, 8, 1210, "最大交点数", "万交点", kMaxCrossingsRange, "%.0f");
    m_maxLineLength = AddNumberRow(grid, 9, 1211, "最大線長", "m", kMaxLineLengthRange, "%.0f");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("button1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("button2"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("ｷｬﾝｾﾙ"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(traceBox);
    layout->addWidget(valuesBox);
    layout->addWidget(buttons);

    // Filling comes last, when each field has its range and format, since SetValue clamps and
    // formats with them.
    m_segmentTrace->SetValue(m_para.nSegmentTraceOff);
    m_isolatedDots->SetValue(m_para.nIsolatedDots);
    m_holeFilling->SetValue(m_para.nHoleFilling);
    m_blurCorrection->SetValue(m_para.nBlurCorrection);
    // The text keeps two decimals: if the range allows it, 0.126 is shown as 0.13, and Para then
    // returns 0.13.
    m_noiseRemoval->SetValue(m_para.dNoiseRemoval);
    m_spikeRemoval->SetValue(m_para.dSpikeRemoval);
    m_distortionRate->SetValue(m_para.dDistortionRate);
    m_accuracy->SetValue(m_para.dAccuracy);
    m_limitWidth->SetValue(m_para.dLimitWidth);
    m_maxCrossings->SetValue(m_para.nMaxCrossings);
    m_maxLineLength->SetValue(m_para.nMaxLineLength);
}

// Not const, because it writes the controls into the held block; members without a control here
// keep the values given to the constructor.
const VECT_MAIN_PARA& CVectDetailSubDlg::Para() {
    m_para.nSegmentTraceOff = m_segmentTrace->Value();
    m_para.nIsolatedDots = Truncated(m_isolatedDots);
    m_para.nHoleFilling = Truncated(m_holeFilling);
    m_para.nBlurCorrection = Truncated(m_blurCorrection);
    m_para.dNoiseRemoval = m_noiseRemoval->GetClampedValue();
    m_para.dSpikeRemoval = m_spikeRemoval->GetClampedValue();
    m_para.dDistortionRate = m_distortionRate->GetClampedValue();
    m_para.dAccuracy = m_accuracy->GetClampedValue();
    m_para.dLimitWidth = m_limitWidth->GetClampedValue();
    m_para.nMaxCrossings = Truncated(m_maxCrossings);
    m_para.nMaxLineLength = Truncated(m_maxLineLength);
    return m_para;
}

}  // namespace qmtrace
