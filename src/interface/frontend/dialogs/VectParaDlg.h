// The parameter dialog (ラスタ・ベクタ変換パラメータ設定).
#pragma once

#include <memory>

#include <QCheckBox>
#include <QDialog>
#include <QString>

#include "interface/frontend/DialogModule.h"
#include "interface/frontend/dialogs/DialogParts.h"

namespace qmtrace {

// Keeps its own parameter block by value, and the constructor takes the caller's block as const,
// so edits reach the caller only through Para(), which is non-const because it updates that block
// from the controls.
class CVectParaDlg : public QDialog {
public:
    CVectParaDlg(const VECT_MAIN_PARA& para, const FrontEndServices* services, QWidget* parent);

    // The block with the controls copied in.
    const VECT_MAIN_PARA& Para();

    void OpenDetails();
    // With a chosen path: the file dialogs are only the way to get it.
    bool LoadFrom(const QString& path);
    bool SaveTo(const QString& path);
    void RestoreDefaults();

private:
    QWidget* BuildTraceGroup();
    QWidget* BuildSharpenGroup();
    QWidget* BuildDistortionGroup();
    QWidget* BuildCircleGroup();
    QWidget* BuildShapeGroup();
    QWidget* BuildButtons();
    void Refresh();
    void CopyControlsIntoBlock();
    void ApplyEnabling();
    QString ChooseFile(bool save);

    VECT_MAIN_PARA m_para;
    // Not owned: the class never deletes it, so the services must stay valid as long as the dialog
    // uses them.
    const FrontEndServices* m_services;
    QString m_lastPath;
    // Members are destroyed before the QDialog base deletes its child widgets, so these groups go
    // first.
    std::unique_ptr<RadioGroup> m_traceMethod;
    std::unique_ptr<RadioGroup> m_sharpen;
    std::unique_ptr<RadioGroup> m_sharpenLevel;
    std::unique_ptr<RadioGroup> m_distortion;
    std::unique_ptr<RadioGroup> m_distortionLevel;
    std::unique_ptr<RadioGroup> m_circle;
    std::unique_ptr<RadioGroup> m_circleLevel;
    std::unique_ptr<RadioGroup> m_shape;
    // Null until the controls are built; the implicit destructor does not delete them.
    CNumEdit* m_criticalWidth = nullptr;
    CNumEdit* m_lineDeviation = nullptr;
    CNumEdit* m_meander = nullptr;
    QCheckBox* m_doubleSharpen = nullptr;
};

}  // namespace qmtrace
