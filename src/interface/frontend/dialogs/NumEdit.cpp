/*
 * Reads a field's text as a double and writes doubles back in the set format, with no use of the
 * locale. Typed text may stand outside the range until the field loses focus; then it is parsed,
 * clamped and rewritten.
 */
#include "interface/frontend/dialogs/NumEdit.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace qmtrace {

CNumEdit::CNumEdit(int id, QWidget* parent) : QLineEdit(parent) {
    setObjectName(QStringLiteral("edit%1").arg(id));
    setAlignment(Qt::AlignRight);
}

int CNumEdit::SetRange(double minimum, double maximum, const char* format) {
    m_minimum = minimum;
    m_maximum = maximum;
    if (format) m_format = QString::fromLatin1(format);
    return 1;
}

void CNumEdit::SetValue(double value) {
    // std::clamp would let NaN through, so it is replaced first.
    if (std::isnan(value)) value = 0.0;
    value = std::clamp(value, m_minimum, m_maximum);
    // QString::asprintf formats in the C locale.
    setText(QString::asprintf(m_format.toLatin1().constData(), value));
}

double CNumEdit::GetValue() const {
    std::string text = this->text().trimmed().toStdString();
    // from_chars accepts no leading plus sign.
    if (!text.empty() && text.front() == '+') text.erase(0, 1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // A number beyond the double range, such as 1e999, takes the range end on its side.
        value = !text.empty() && text.front() == '-' ? m_minimum : m_maximum;
    } else if (error != std::errc() || std::isnan(value)) {
        value = 0.0;
    }
    (void)end;
    return value;
}

double CNumEdit::GetClampedValue() const {
    return std::clamp(GetValue(), m_minimum, m_maximum);
}

void CNumEdit::focusOutEvent(QFocusEvent* event) {
    SetValue(GetValue());
    QLineEdit::focusOutEvent(event);
}

}  // namespace qmtrace
