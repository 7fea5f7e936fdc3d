// Pieces the parameter dialogs share: radio groups bound to a word, and numeric fields with
// their label and unit.
#pragma once

#include <initializer_list>
#include <vector>

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

#include "interface/frontend/MainPara.h"
#include "interface/frontend/dialogs/NumEdit.h"

namespace qmtrace {

// Buttons whose values are 0, 1, 2 ... in the order given; each is named after its control id.
class RadioGroup {
public:
    RadioGroup(QWidget* parent, int firstId, std::initializer_list<const char*> texts);

    const std::vector<QRadioButton*>& Buttons() const { return m_buttons; }
    int Value() const;
    void SetValue(int value);
    void SetEnabled(bool enabled);
    // Called with the value when the user picks a button.
    template <class Action>
    void OnPicked(Action action) {
        QObject::connect(&m_group, &QButtonGroup::idClicked, action);
    }

private:
    QButtonGroup m_group;
    std::vector<QRadioButton*> m_buttons;
};

// A row of a grid: label, field, unit.
CNumEdit* AddNumberRow(QGridLayout* grid, int row, int id, const char* label, const char* unit,
                       ParaRange range, const char* format);

}  // namespace qmtrace
