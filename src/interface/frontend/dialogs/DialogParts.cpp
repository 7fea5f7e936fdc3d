/*
 * Builds the shared pieces of the parameter dialogs. A radio group numbers its buttons from 0 in
 * creation order, and that number serves both as the Qt button id and as the index into the button
 * list.
 */
#include "interface/frontend/dialogs/DialogParts.h"

namespace qmtrace {

RadioGroup::RadioGroup(QWidget* parent, int firstId, std::initializer_list<const char*> texts)
    : m_group(parent) {
    int value = 0;
    for (const char* text : texts) {
        auto* button = new QRadioButton(QString::fromUtf8(text), parent);
        button->setObjectName(QStringLiteral("radio%1").arg(firstId + value));
        m_group.addButton(button, value++);
        m_buttons.push_back(button);
    }
}

int RadioGroup::Value() const {
    // Qt reports -1 when no button is checked, which reads as value 0 here.
    return std::max(m_group.checkedId(), 0);
}

void RadioGroup::SetValue(int value) {
    // A value outside the buttons, as a file may hold, leaves the present choice.
    if (value >= 0 && value < static_cast<int>(m_buttons.size()))
        m_buttons[value]->setChecked(true);
}

void RadioGroup::SetEnabled(bool enabled) {
    for (QRadioButton* button : m_buttons) button->setEnabled(enabled);
}

CNumEdit* AddNumberRow(QGridLayout* grid, int row, int id, const char* label, const char* unit,
                       ParaRange range, const char* format) {
    auto* field = new CNumEdit(id);
    field->SetRange(range.least, range.most, format);
    auto* caption = new QLabel(QString::fromUtf8(label));
    caption->setBuddy(field);
    grid->addWidget(caption, row, 0, Qt::AlignRight);
    grid->addWidget(field, row, 1);
    if (unit && *unit) grid->addWidget(new QLabel(QString::fromUtf8(unit)), row, 2);
    return field;
}

}  // namespace qmtrace
