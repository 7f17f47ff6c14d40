#pragma once

#include <QDialog>
#include <QPointer>
#include <memory>

class TInstrument;
class TLink;
struct TClockHeader;

namespace Ui {
class TSpeedForm;
}

// The "Speed settings" dialog: the AD9854 variant, the crystal and the PLL multiplier, the DDS
// clock they give, and the flash of the clock configuration into the generator. Each showing
// first reads the generator's own settings back while the link is up. It reaches the generator
// through the instrument's link, and changes nothing in the register cache.
class TSpeedForm : public QDialog {
    Q_OBJECT

public:
    explicit TSpeedForm(TInstrument &instrument, QWidget *parent = nullptr);
    ~TSpeedForm() override;

public slots:
    // Not while the generator is being asked: its answer belongs to this showing.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;

private slots:
    void FormActivate();
    void BtnASQClick();
    void BtnASTClick();
    void QuartzValChange();
    void PLLValChange();
    void PLLBypassedClick();
    void FlashBtnClick();

private:
    // The chip limit is held as the crystal entry's maximum.
    int ChipLimit() const;
    void ShowChipLimit(int limit);
    void ApplyClockHeader(const TClockHeader &header);
    void Recalculate();
    // Shows what the dialog waits for and locks its controls; an empty text ends the wait.
    void SetBusy(const QString &doing);

    std::unique_ptr<Ui::TSpeedForm> ui_;
    TLink &link_;
    bool busy_ = false;
    // Where the focus was when the dialog was locked; it goes back there afterwards.
    QPointer<QWidget> focusBeforeBusy_;
};
