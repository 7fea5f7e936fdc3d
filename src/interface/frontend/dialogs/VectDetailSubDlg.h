// The detailed settings (詳細設定) of the parameter dialog.
#pragma once

#include <memory>

#include <QDialog>

#include "interface/frontend/MainPara.h"
#include "interface/frontend/dialogs/DialogParts.h"

namespace qmtrace {

class CVectDetailSubDlg : public QDialog {
public:
    CVectDetailSubDlg(const VECT_MAIN_PARA& para, QWidget* parent);

    // The block with the fields copied in, integers truncated toward zero.
    const VECT_MAIN_PARA& Para();

private:
    VECT_MAIN_PARA m_para;
    std::unique_ptr<RadioGroup> m_segmentTrace;
    CNumEdit* m_isolatedDots;
    CNumEdit* m_holeFilling;
    CNumEdit* m_blurCorrection;
    CNumEdit* m_noiseRemoval;
    CNumEdit* m_spikeRemoval;
    CNumEdit* m_distortionRate;
    CNumEdit* m_accuracy;
    CNumEdit* m_limitWidth;
    CNumEdit* m_maxCrossings;
    CNumEdit* m_maxLineLength;
};

}  // namespace qmtrace
