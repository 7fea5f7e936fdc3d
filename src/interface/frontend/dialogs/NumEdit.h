// A numeric field: it keeps its value within a range and shows it in a fixed format, whatever
// the host's locale.
#pragma once

#include <limits>

#include <QLineEdit>
#include <QString>

namespace qmtrace {

class CNumEdit : public QLineEdit {
public:
    explicit CNumEdit(int id, QWidget* parent = nullptr);

    // A null format keeps the current one.
    int SetRange(double minimum, double maximum, const char* format);
    void SetValue(double value);
    // The text as a number: leading blanks and trailing text are ignored, "nan" and text that is
    // no number read as 0.
    double GetValue() const;
    // The value as it would be shown: clamped into the range.
    double GetClampedValue() const;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    double m_minimum = std::numeric_limits<double>::lowest();
    double m_maximum = std::numeric_limits<double>::max();
    QString m_format = QStringLiteral("%f");
};

}  // namespace qmtrace
