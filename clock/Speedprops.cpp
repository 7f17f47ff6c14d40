#include "clock/Speedprops.h"

#include "clock/ClockArithmetic.h"
#include "link/ClockTransfer.h"
#include "model/Instrument.h"
#include "platform/MessageBox.h"

#include "ui_Speedprops.h"

#include <QPainter>
#include <QPixmap>
#include <QShowEvent>
#include <QStyle>

namespace {

constexpr int MinimumFrequencyStep = 1; // Hz, the finest step of either variant
constexpr quint16 HeaderWordAddress = 0;
const QString ClockUpdateTitle = QStringLiteral("Clock update");

// The Flash button's picture: a lightning bolt, drawn for plain and for double density screens.
QIcon FlashGlyph() {
    QIcon icon;
    for (int scale : {1, 2}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(128, 64, 0), 1));
        painter.setBrush(QColor(255, 200, 0));
        const QPointF bolt[] = {{9.5, 0.5}, {2.5, 9.5}, {7, 9.5},   {4.5, 15.5},
                                {13.5, 6},  {9, 6},     {11.5, 0.5}};
        painter.drawPolygon(bolt, int(std::size(bolt)));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

TSpeedForm::TSpeedForm(TInstrument &instrument, QWidget *parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TSpeedForm>()), link_(instrument.Link()) {
    ui_->setupUi(this);
    ui_->FlashBtn->setIcon(FlashGlyph());
    ui_->CancelBtn->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));

    // A radio button reports a click when it becomes checked, by the user or by the program.
    connect(ui_->BtnASQ, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            BtnASQClick();
    });
    connect(ui_->BtnAST, &QRadioButton::toggled, this, [this](bool checked) {
        if (checked)
            BtnASTClick();
    });
    connect(ui_->QuartzVal, &TSpinEdit::OnChange, this, &TSpeedForm::QuartzValChange);
    connect(ui_->PLLVal, &TSpinEdit::OnChange, this, &TSpeedForm::PLLValChange);
    connect(ui_->PLLBypassed, &QCheckBox::toggled, this, &TSpeedForm::PLLBypassedClick);
    connect(ui_->FlashBtn, &QPushButton::clicked, this, &TSpeedForm::FlashBtnClick);
    connect(ui_->CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    ShowChipLimit(ChipLimit());
    Recalculate();
}

TSpeedForm::~TSpeedForm() {
    // The dialog's own destructor hides it, which takes the focus from an entry; by then this
    // window's handlers are gone and must not be called.
    for (QObject *child : findChildren<QObject *>())
        disconnect(child, nullptr, this, nullptr);
}

void TSpeedForm::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Once for each showing; not when the window system maps the window again.
    if (!event->spontaneous())
        FormActivate();
}

void TSpeedForm::FormActivate() {
    ShowChipLimit(ChipLimit());
    Recalculate();
    if (!link_.IsConnected())
        return;
    SetBusy(QStringLiteral("Reading the generator's clock..."));
    link_.ReadConfigWord(HeaderWordAddress, this, [this](std::optional<quint32> header) {
        SetBusy(QString());
        // A reply that did not come whole is no setting: the entries stay as they were, as
        // with the link down.
        if (header)
            ApplyClockHeader(DecodeClockHeader(*header));
        ShowChipLimit(ChipLimit());
        Recalculate();
    });
}

void TSpeedForm::SetBusy(const QString &doing) {
    // While the generator is asked, nothing the answer would overwrite or depend on can be
    // changed, and the dialog stays open until the answer came.
    const bool wasBusy = busy_;
    busy_ = !doing.isEmpty();
    if (busy_ && !wasBusy) {
        // A control that is disabled with the focus hands it on along the tab order, through the
        // entries, and leaving an entry brings its value into the range: a crystal kept above a
        // lowered chip limit would be cut to it. The dialog itself holds the focus meanwhile.
        focusBeforeBusy_ = focusWidget();
        setFocus(Qt::OtherFocusReason);
    }
    for (QWidget *control : std::initializer_list<QWidget *>{
             ui_->BtnASQ, ui_->BtnAST, ui_->QuartzVal, ui_->PLLBypassed, ui_->CancelBtn})
        control->setEnabled(!busy_);
    if (busy_) {
        ui_->PLLVal->setEnabled(false);
        ui_->FlashBtn->setEnabled(false);
        ui_->Note->setText(doing);
        setCursor(Qt::BusyCursor);
    } else {
        unsetCursor();
        Recalculate();
        if (focusBeforeBusy_ && focusBeforeBusy_->isEnabled())
            focusBeforeBusy_->setFocus(Qt::OtherFocusReason);
        focusBeforeBusy_ = nullptr;
    }
}

void TSpeedForm::reject() {
    if (!busy_)
        QDialog::reject();
}

void TSpeedForm::ApplyClockHeader(const TClockHeader &header) {
    // In this order, each through the entry's clamping and change event: the crystal is bounded
    // by the variant selected so far, and a change of variant runs its click handler.
    ui_->QuartzVal->SetValue(header.Crystal);
    ui_->PLLVal->SetValue(header.Multiplier());
    ui_->PLLBypassed->setChecked(header.PllBypassed());
    if (header.IsAD9854ASQ())
        ui_->BtnASQ->setChecked(true);
    else
        ui_->BtnAST->setChecked(true);
}

void TSpeedForm::BtnASQClick() {
    ShowChipLimit(AD9854ASQLimit);
    Recalculate();
}

void TSpeedForm::BtnASTClick() {
    ShowChipLimit(AD9854ASTLimit);
    Recalculate();
}

void TSpeedForm::QuartzValChange() {
    Recalculate();
}

void TSpeedForm::PLLValChange() {
    Recalculate();
}

void TSpeedForm::PLLBypassedClick() {
    Recalculate();
}

int TSpeedForm::ChipLimit() const {
    return ui_->QuartzVal->MaxValue();
}

void TSpeedForm::ShowChipLimit(int limit) {
    ui_->MaxClk->setText(QString::number(limit));
    // A crystal already entered stays; the new limit bounds the entries that follow.
    ui_->QuartzVal->SetMaxValue(limit);
    ui_->MinClk->setText(QString::number(MinimumFrequencyStep));
}

void TSpeedForm::Recalculate() {
    const TClockResult result = CalculateClock(ui_->QuartzVal->Value(), ui_->PLLVal->Value(),
                                               ui_->PLLBypassed->isChecked(), ChipLimit());
    ui_->PLLVal->setEnabled(result.PllInUse);
    ui_->ActClk->setText(QString::number(result.DdsClock));
    ui_->OutClk->setText(QString::number(result.MaxOutput));
    ui_->FlashBtn->setEnabled(!result.TooHigh);
    ui_->Note->setText(result.TooHigh ? TooHighNote(ChipLimit()) : QString());
}

void TSpeedForm::FlashBtnClick() {
    // A value still being typed is taken as leaving the entry takes it, so the shortcut flashes
    // what a click of the mouse would, and never a crystal or multiplier out of range.
    for (TSpinEdit *entry : {ui_->QuartzVal, ui_->PLLVal}) {
        if (entry->hasFocus())
            entry->ClampValue();
    }
    if (!ui_->FlashBtn->isEnabled())
        return;

    const TClockConfig config =
        ClockConfigFor({ui_->BtnASQ->isChecked(), ui_->QuartzVal->Value(), ui_->PLLVal->Value(),
                        ui_->PLLVal->isEnabledTo(this)});
    SetBusy(QStringLiteral("Flashing the clock configuration..."));
    link_.FlashClockConfig(config, this, [this](bool flashed) {
        SetBusy(QString());
        ShowMessageBox(ClockUpdateTitle,
                       flashed ? QStringLiteral("Parameters flashed succesfully")
                               : QStringLiteral("Parameters not flashed!"),
                       this);
    });
}
