/*
 * Implements the whole-number entry on QAbstractSpinBox's line edit, where the text is the only
 * stored value: Value reads it back, SetValue rewrites it clamped, the validator limits typing and
 * editingFinished runs the clamping.
 */
#include "clock/SpinEdit.h"

#include <QLineEdit>
#include <QRegularExpression>

TSpinEdit::TSpinEdit(QWidget *parent) : QAbstractSpinBox(parent) {
    connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::OnChange);
    connect(this, &QAbstractSpinBox::editingFinished, this, &TSpinEdit::ClampValue);
    SetValue(minValue_);
}

int TSpinEdit::Value() const {
    bool ok = false;
    // toInt fails on an empty text and on ten digits beyond the int range, so both read as the
    // minimum.
    const int value = text().trimmed().toInt(&ok);
    return ok ? value : minValue_;
}

void TSpinEdit::SetValue(int value) {
    lineEdit()->setText(QString::number(Clamped(value)));
}

void TSpinEdit::ClampValue() {
    // A text that is no number is shown as the minimum it reads as.
    const int value = Value();
    // The text is rewritten only when it differs from its clamped form, so no second OnChange is
    // raised; with maximum 100, "150" becomes "100" and " 5" becomes "5".
    if (text() != QString::number(Clamped(value)))
        SetValue(value);
}

void TSpinEdit::stepBy(int steps) {
    // Summed in 64 bits, so a step past INT_MAX is clamped instead of wrapping.
    SetValue(Clamped(qint64(Value()) + steps));
    selectAll();
}

QValidator::State TSpinEdit::validate(QString &input, int &) const {
    // Digits with an optional sign; what is not a number yet reads as the minimum.
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?[0-9]{0,10}\\s*$"));
    return number.match(input).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
    StepEnabled enabled = StepNone;
    if (isReadOnly())
        return enabled;
    const int value = Value();
    if (value < maxValue_)
        enabled |= StepUpEnabled;
    if (value > minValue_)
        enabled |= StepDownEnabled;
    return enabled;
}

int TSpinEdit::Clamped(qint64 value) const {
    return int(qBound(qint64(minValue_), value, qint64(maxValue_)));
}
