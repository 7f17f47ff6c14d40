#pragma once

#include <QAbstractSpinBox>

// A whole-number entry with up and down arrows whose text is its value. The clock dialog relies
// on its rules: a text that is no number reads as MinValue; a value the program sets is clamped
// to MinValue..MaxValue, a typed one when the entry is left (or Enter is pressed); a new maximum
// bounds later values and leaves the one in the entry as it is. Every change of the text raises
// OnChange, whoever made it.
class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(int MinValue READ MinValue WRITE SetMinValue)
    Q_PROPERTY(int MaxValue READ MaxValue WRITE SetMaxValue)
    Q_PROPERTY(int Value READ Value WRITE SetValue)

public:
    explicit TSpinEdit(QWidget *parent = nullptr);

    int MinValue() const { return minValue_; }
    void SetMinValue(int value) { minValue_ = value; }
    int MaxValue() const { return maxValue_; }
    void SetMaxValue(int value) { maxValue_ = value; }

    int Value() const;
    void SetValue(int value);
    // What leaving the entry does: a value outside the range is brought into it, and a text that
    // is no number shows the minimum.
    void ClampValue();

    void stepBy(int steps) override;
    QValidator::State validate(QString &input, int &pos) const override;

signals:
    void OnChange();

protected:
    StepEnabled stepEnabled() const override;

private:
    int Clamped(qint64 value) const;

    int minValue_ = 0;
    int maxValue_ = 100;
};
