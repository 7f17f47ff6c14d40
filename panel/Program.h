#pragma once

#include "link/Prefs.h"
#include "model/Instrument.h"
#include "panel/Main.h"
#include "remote/RemoteControl.h"

#include <functional>
#include <memory>

class TAboutBox;
class TDataForm;
class TSpeedForm;

// The program: the instrument first, then the main window; the dialogs are made when they are
// first needed, so the panel's first frame waits for none of them. Once the panel shows its state
// and its first frame is on the screen, the connection window is made, whose making opens the
// link when auto-connect is on, and then remote control when it is on, which serves remote
// clients; remote control is loaded only then, or when the user opens its dialog. At the end the
// clients are dropped, the instrument sends what is still pending and leaves the link, and the
// windows go in the reverse order, the connection window saving its settings.
class TPanelProgram {
public:
    // makeRemote makes remote control; none loads it as the program does (LoadRemoteMaker).
    explicit TPanelProgram(const QString &iniFileName, const TConnectionOptions &options = {},
                           const TRemoteOptions &remote = {}, TRemoteMaker makeRemote = nullptr);
    ~TPanelProgram();

    TInstrument Instrument;
    TMainForm MainForm;

    // The dialogs, each made on the first call.
    TConnectionForm &ConnectionForm();
    TDataForm &DataForm();
    TAboutBox &AboutBox();
    TSpeedForm &SpeedForm();
    // None, with a message shown once, where remote control cannot be loaded.
    TRemoteControl *RemoteControl();

private:
    // Runs once the main window's first frame is on the screen, or at once when that frame is
    // already there or the window is not shown.
    void AfterFirstFrame(std::function<void()> work);
    // The link and the remote clients, once the panel shows its state.
    void StartServices();

    QString iniFileName_;
    TConnectionOptions connectionOptions_;
    TRemoteOptions remoteOptions_;
    TRemoteMaker makeRemote_;
    bool remoteMissing_ = false;
    // Declared after the main window, their parent, so they go before it.
    std::unique_ptr<TConnectionForm> connectionForm_;
    std::unique_ptr<TDataForm> dataForm_;
    std::unique_ptr<TAboutBox> aboutBox_;
    std::unique_ptr<TSpeedForm> speedForm_;
    std::unique_ptr<TRemoteControl> remoteControl_;
};
