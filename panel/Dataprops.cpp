/*
 * A dialog edits a description and a creation date and time, split over a date picker and a time
 * picker in the system's short date and long time formats. Both pickers ignore typed characters,
 * Backspace and Delete through an event filter, so their values change only by stepping, the
 * calendar or the setters. GetCreated joins the two pickers back into one date and time, and the
 * name box takes the focus each time the dialog is shown.
 */
#include "panel/Dataprops.h"

#include "platform/DateTimeText.h"

#include "ui_Dataprops.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace {

// The pickers take no typed input: a date or time is chosen with the calendar, the arrow keys
// and the mouse wheel, so no half-typed value can stand in them.
class NoTypedInput : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Any printable character is swallowed; keys without text, such as the arrows, pass
            // on.
            if (!key->text().isEmpty() && key->text().at(0).isPrint())
                return true;
            if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

TDataForm::TDataForm(QWidget *parent) : QDialog(parent), ui_(std::make_unique<Ui::TDataForm>()) {
    ui_->setupUi(this);
    setFixedSize(289, 120);
    ui_->DateBox->setDisplayFormat(ShortDateFormat());
    ui_->TimeBox->setDisplayFormat(LongTimeFormat());
    for (QAbstractSpinBox *picker : {static_cast<QAbstractSpinBox *>(ui_->DateBox),
                                     static_cast<QAbstractSpinBox *>(ui_->TimeBox)}) {
        // Parented to the picker, the filter is deleted with it.
        auto *filter = new NoTypedInput(picker);
        picker->installEventFilter(filter);
        // The picker's inner line edit gets the filter too, so keys reaching either one are
        // checked.
        picker->findChild<QLineEdit *>()->installEventFilter(filter);
    }
}

TDataForm::~TDataForm() = default;

void TDataForm::SetDescription(const QString &Text) {
    ui_->NameBox->setText(Text);
}

QString TDataForm::GetDescription() const {
    return ui_->NameBox->text();
}

void TDataForm::SetCreated(const QDateTime &Value) {
    ui_->DateBox->setDate(Value.date());
    ui_->TimeBox->setTime(Value.time());
}

QDateTime TDataForm::GetCreated() const {
    // The two pickers' parts are joined into local date and time.
    return QDateTime(ui_->DateBox->date(), ui_->TimeBox->time());
}

void TDataForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // The base class runs first, then the focus goes to the name box on every show.
    FormActivate();
}

void TDataForm::FormActivate() {
    ui_->NameBox->setFocus();
}
