#pragma once

#include "controls/arrowkey.h"
#include "model/Instrument.h"

#include <QMainWindow>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QDialog;
class QLabel;
class TArrowKey;
class TConnectionForm;
class TDataForm;
class TKnob;
class QToolButton;
class TLcdDisplay;
class TTorryButton;

namespace Ui {
class TMainForm;
}

// The windows the front panel reaches, each given by a function that makes it on first use, so
// the panel's first frame waits for none of them; a test may leave any out.
struct TPanelWindows {
    std::function<TConnectionForm *()> Connection;
    std::function<TDataForm *()> Data;
    std::function<QDialog *()> About;
    std::function<QDialog *()> Speed;
    std::function<QDialog *()> Remote;
};

// The front panel: two displays, two knobs, two arrow pads, the keypad and the LED buttons.
// It is one face of the instrument: every handler turns what the user did into one call on the
// instrument, and the window shows the instrument whenever it changes, whoever changed it.
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int TimerInterval = 200;

    explicit TMainForm(TInstrument &instrument, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The windows it opens.
    void SetWindows(const TPanelWindows &windows);
    // Whether the window has handed its first frame to the screen.
    bool FirstFrameShown() const { return firstFrameShown_; }

    const TPanelModel &Model() const { return instrument_.Model(); }
    const QString &IniFileName() const { return instrument_.IniFileName(); }

    // Parameter table and register mapping.
    TLcdDisplay *ActiveDisplay() const;
    // Shows the display that parameter Index is on.
    void ShowParameter(int Index);

    // Lifecycle.
    void FormCreate();
    // The activation sequence; runs once per run.
    void FormActivate();
    bool Activated() const { return activated_; }
    void UpdateTitle();
    void FormClose();

    // The text of a status panel, 0..2.
    QString StatusText(int panel) const;

signals:
    // The activation sequence has run (or stopped at a broken rule): the panel shows its state.
    void StateShown();
    // The first frame of the window is on the screen: what the panel needs only later starts now.
    void FirstFrameDone();

public slots:
    void Timer1Timer();
    void Btn41Click();
    void FunctionChange(TTorryButton *Sender);
    void ParameterChange(TTorryButton *Sender);
    void OutIChange(TTorryButton *Sender);
    void OutQChange(TTorryButton *Sender);
    void ComparatorChange(TTorryButton *Sender);
    void SincClick(TTorryButton *Sender);
    void BacklightClick(TTorryButton *Sender);
    void White1Click(QAction *Sender);
    // Value entry.
    void Knob1Change(TKnob *Sender);
    void Knob2Change(TKnob *Sender);
    void ArrowKey1Change(TArrowKey *Sender, TArrowButton Button);
    void ArrowKey2Change(TArrowKey *Sender, TArrowButton Button);
    void SpeedButton13Click();                   // "NUM"
    void SpeedButton1Click(QToolButton *Sender); // the digits
    void SpeedButton11Click();                   // "DEL"
    void SpeedButton15Click();                   // "±"
    void SpeedButton12Click();                   // "="
    void SpeedButton14Click();                   // "ESC"
    void SpeedButton16Click();                   // "kHz"
    void FormKeyPress(QChar Key);
    // The mouse on a digit of a display: a click makes it the digit cursor, the wheel also steps
    // it, a notch a step of the knob below.
    void DisplayDigitClick(TLcdDisplay *Sender, int Digit);
    void DisplayDigitWheel(TLcdDisplay *Sender, int Digit, int Notches);
    // Setting memories.
    void SaveItem(QAction *Sender);
    void RecallItem(QAction *Sender);
    void Properties2Click();
    void Exit1Click();
    void Properties1Click();
    void RemoteControl1Click();
    void DDSClock1Click();
    void About1Click();
    // Remote clients connected over any protocol, shown in the status bar.
    void ShowRemoteClients(int count);

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    TTorryButton *Button(int number) const;
    TLcdDisplay *DisplayWidget(int display) const;
    int ButtonNumber(const TTorryButton *button) const;
    void ConnectHandlers();
    void ConnectInstrument();
    void ShowModel();
    void ShowDisplay(int display);
    void ShowKeypad();
    void ConnectDisplayDigits();
    // The knob and display of a display named after the parameter it shows, for screen
    // readers and tooltips.
    void ShowEditedNames(int display);
    // The knob under a display.
    TKnob *DisplayKnob(int display) const;
    void KnobChange(int knob, TKnob *Sender);
    void ArrowKeyChange(int pad, TArrowButton Button);
    // Shows the setup in use in the "Data properties" dialog and takes it back unless the user
    // cancels; false then.
    bool EditSetupInfo(const QDateTime &created);
    QAction *MemoryItem(int letter, int submenu) const;
    void ShowMemoryCaption(int letter, const QString &caption);
    void ShowFunctionSent(bool sent);
    // The "Connected" LED and the generator's silence as the link last reported them.
    void ShowLink();
    void ShowLastResult();
    template <typename Dialog> void ShowModal(const std::function<Dialog *()> &make);
    void SetStatusText(int panel, const QString &text);
    // After any change of the instrument: the model on the controls, the edited display's
    // cursor blinking and the other's shown.
    void ShowInstrument();

    std::unique_ptr<Ui::TMainForm> ui_;
    TInstrument &instrument_;
    TPanelWindows windows_;
    bool firstFrameShown_ = false;
    QTimer Timer1{this};
    // Counts ticks for the cursor blink, 0..2.
    quint8 BlinkCount = 0;
    std::array<TTorryButton *, FunctionCount> FunctionButtons{};
    std::array<TTorryButton *, ParameterCount> ParameterButtons{};
    std::array<TTorryButton *, PanelButtons::Count> buttons_{};
    // The keys "0".."9", and every key enabled only while a number is typed ("ESC" included).
    std::array<QToolButton *, 10> digitKeys_{};
    std::vector<QToolButton *> typingKeys_;
    std::array<QLabel *, 3> statusPanels_{};
    bool activated_ = false;
    bool inTick_ = false;
    bool closed_ = false;
};
