#pragma once

#include "link/Link.h"
#include "link/SetupRecord.h"
#include "model/PanelModel.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>

// The instrument behind every face of the program: the panel model, the link to the generator
// (register cache and link thread), the setup in use, the ten setting memories, the last state
// in the INI file and the send tick. The window, remote clients and the server without a window
// each turn what their user did into one call here and show what it reports, so the generator
// receives the same frames in the same order whoever made a change.
//
// Numeric settings are stored pending and go out with the next send of pending slots (the tick,
// or SendPendingNow); the function and the switches go out at once. Operations raise
// ERuleViolation where a stored value breaks the panel's rules; what they did up to that step
// stays done and Changed still follows. A rule broken by a send on the link thread arrives as
// RuleViolated, never as an exception thrown through the event loop.
class TInstrument : public QObject {
    Q_OBJECT

public:
    static constexpr int TickInterval = 200;

    // With no port given the link thread makes the program's serial port driver with these send
    // and receive time-outs. iniFileName holds the last state and the memories.
    TInstrument(const QString &iniFileName, LinkPort *port, int timeout, QObject *parent = nullptr);
    ~TInstrument() override;

    const QString &IniFileName() const { return iniFileName_; }
    const TPanelModel &Model() const { return model_; }
    TLink &Link() { return link_; }
    const TLink &Link() const { return link_; }
    RegisterCache &Cache() { return link_.Cache(); }
    const RegisterCache &Cache() const { return link_.Cache(); }

    // The panel as it stands after its start: the design state, then the last state of the INI
    // file, every setting pending so the generator gets all of it, and the memories' captions.
    void Start();
    bool Started() const { return started_; }

    // The setup in use: its description names the window and goes with every memory.
    const TSetupInfo &Setup() const { return setup_; }
    const QString &Description() const { return setup_.Description; }
    const QDateTime &Created() const { return setup_.Created; }
    void SetSetup(const TSetupInfo &setup);

    // The function and the parameter being edited.
    void SelectFunction(int function);
    void SelectParameter(int parameter);
    // The switches by the button that stands for the choice; each goes out at once.
    void SelectOutputI(int button);
    void SelectOutputQ(int button);
    void SelectComparator(int button);
    void SetFilter(bool on);
    void SetBacklight(bool on);

    // Value entry, as the model does it.
    bool KnobChange(int knob, qint32 position);
    int ArrowKeyChange(int pad, TArrowButton button);
    // A digit of the edited display made the cursor; false elsewhere and while typing.
    bool SelectDigit(int display, int digit);
    void KeypadNum();
    void KeypadDigit(int digit);
    void KeypadDelete();
    void KeypadSign();
    void KeypadEnter();
    void KeypadEscape();
    void KeypadThousand();
    // A value entered for parameter 0..8, clamped to its range.
    void EnterValue(int parameter, qint64 value);
    // The design state, every setting pending; the knobs stay where they are.
    void Reset();

    // Setting memory 0..9 (A..J): Remember keeps the cache with the setup in use; Recall is
    // false for a memory never remembered.
    void Remember(int letter);
    bool Recall(int letter);
    QString MemoryCaption(int letter) const { return captions_[letter]; }

    // Hands the pending slots to the link when it is up and free; TickDone follows once they
    // went, or at once when the link had no room for them.
    void Tick();
    // The panel's tick without a window: Tick every TickInterval.
    void StartTicking();
    // The pending slots go out now if the link is free, else with a later send.
    void SendPendingNow() { link_.SendPending(); }

    // The last state into the INI file; nothing before Start, which would lose the file's.
    void SaveLastState();
    // The program ends: the last state saved unless nothing changed since, the pending slots
    // sent and the link left. Returns the rule a last send broke, if any. Runs once.
    QString Finish();

signals:
    // The model changed: a face shows it again.
    void Changed();
    // The setup in use changed (its description names the window).
    void SetupChanged();
    void MemoryCaptionChanged(int letter, const QString &caption);
    // The function went to the generator, or failed to.
    void FunctionSent(bool ok);
    // The tick's send is over: the last result is worth showing.
    void TickDone();
    // A send broke a rule of the link: shown, and the program goes on.
    void RuleViolated(const QString &message);

private:
    void SendSwitch(quint8 command, qint32 value);
    void LoadMemoryCaptions();
    // The model from the cache after a record was loaded into it.
    void LoadAllSettings();
    void Done();

    QString iniFileName_;
    TLink link_;
    TPanelModel model_;
    TSetupInfo setup_;
    std::array<QString, 10> captions_;
    QTimer tick_;
    bool started_ = false;
    bool lastStateSaved_ = false;
    bool finished_ = false;
};
