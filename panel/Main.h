#pragma once

#include "controls/arrowkey.h"
#include "model/PanelModel.h"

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
class TIniFile;
class TKnob;
class QToolButton;
class TLcdDisplay;
class TPanelInstrument;
class TRemoteForm;
class TTorryButton;

namespace Ui {
class TMainForm;
}

// The windows the front panel reaches; all but the connection window are optional (a test may
// leave them out).
struct TPanelWindows {
    TConnectionForm *Connection = nullptr;
    TDataForm *Data = nullptr;
    QDialog *About = nullptr;
    QDialog *Speed = nullptr;
    TRemoteForm *Remote = nullptr;
};

// The front panel: two displays, two knobs, two arrow pads, the keypad and the LED buttons.
// The settings live in the panel model; every handler changes the model, talks to the generator
// through the connection window, and shows the model on the controls.
class TMainForm : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int TimerInterval = 200;

    explicit TMainForm(const QString &iniFileName, QWidget *parent = nullptr);
    ~TMainForm() override;

    // The windows created after this one; the link is reached through Connection.
    void SetWindows(const TPanelWindows &windows);

    const TPanelModel &Model() const { return model_; }
    const QString &IniFileName() const { return iniFileName_; }

    // Parameter table and register mapping.
    TLcdDisplay *ActiveDisplay() const;
    void ShowParameter(int Index);
    void SaveParameter(int Index);
    void StoreSetting(quint8 Index, qint32 Value);
    void StoreAllSettings();
    void LoadAllSettings();

    // Lifecycle.
    void FormCreate();
    // The activation sequence; runs once per run.
    void FormActivate();
    bool Activated() const { return activated_; }
    void UpdateTitle();
    void LoadMemoryCaptions(const TIniFile &Ini);
    void FormClose();
    void SendFunction();

    // Setting memories without the dialog: Remember keeps the setup in use's description and
    // creation time with the settings; Recall is false for a memory never remembered.
    void RememberSettings(int letter);
    bool RecallSettings(int letter);

    // The text of a status panel, 0..2.
    QString StatusText(int panel) const;

signals:
    // The activation sequence has run (or stopped at a broken rule): the panel shows its state.
    void StateShown();
    // The displays or the LEDs show a change.
    void ModelShown();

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
    // Setting memories.
    void SaveItem(QAction *Sender);
    void RecallItem(QAction *Sender);
    void Properties2Click();
    void Exit1Click();
    void Properties1Click();
    void RemoteControl1Click();
    void DDSClock1Click();
    void About1Click();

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
    void ShowModel();
    void ShowDisplay(int display);
    void ShowKeypad();
    void KnobChange(int knob, TKnob *Sender);
    void ArrowKeyChange(int pad, TArrowButton Button);
    // Shows the setup in use in the "Data properties" dialog and takes it back unless the user
    // cancels; false then.
    bool EditSetupInfo(const QDateTime &created);
    QAction *MemoryItem(int letter, int submenu) const;
    void ShowMemoryCaption(int letter, const QString &caption);
    void SendSwitch(quint8 command, qint32 value);
    // Sends a setting at once; shown gets the outcome.
    void SendSetting(quint8 command, qint32 value, std::function<void(bool)> shown);
    // The "Connected" LED and the generator's silence as the link last reported them.
    void ShowLink();
    void ShowLastResult();
    void ShowModal(QDialog *dialog);
    void SetStatusText(int panel, const QString &text);
    void ShowRemoteClients(int count);
    // After a remote change: the model on the controls, the edited display's cursor blinking
    // and the other's shown.
    void ShowRemoteChange();

    // The remote instrument changes the model as the handlers do, and shows it through them.
    friend class TPanelInstrument;

    std::unique_ptr<Ui::TMainForm> ui_;
    QString iniFileName_;
    TPanelModel model_;
    TPanelWindows windows_;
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
