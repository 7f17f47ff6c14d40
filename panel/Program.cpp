/*
 * Builds the panel program around one instrument and its main window, and makes each dialog only
 * when something first asks for it, as a unique pointer whose Qt parent is the main window. The
 * main window's list of windows reaches the dialogs only through these accessors, so none is made
 * before it is wanted. After the window reports its state shown and its first frame is drawn,
 * StartServices makes the connection window and, when RemoteControlAtStart allows it, starts
 * remote control. The destructor stops remote control before the instrument finishes, then shows
 * any rule that finishing broke.
 */
#include "panel/Program.h"

#include "about/About.h"
#include "clock/Speedprops.h"
#include "panel/Dataprops.h"
#include "panel/RemoteLoader.h"
#include "platform/IniFiles.h"
#include "platform/MessageBox.h"

TPanelProgram::TPanelProgram(const QString &iniFileName, const TConnectionOptions &options,
                             const TRemoteOptions &remote, TRemoteMaker makeRemote)
    : Instrument(iniFileName, options.Port, options.Timeout), MainForm(Instrument),
      iniFileName_(iniFileName), connectionOptions_(options), remoteOptions_(remote),
      makeRemote_(makeRemote) {
    MainForm.SetWindows({[this] { return &ConnectionForm(); }, [this] { return &DataForm(); },
                         [this] { return &AboutBox(); }, [this] { return &SpeedForm(); },
                         [this]() -> QDialog * {
                             // The remote entry may give null: where remote control cannot be had,
                             // there is no window to show.
                             TRemoteControl *remote = RemoteControl();
                             return remote ? &remote->Dialog() : nullptr;
                         }});
    QObject::connect(&MainForm, &TMainForm::StateShown, &MainForm,
                     [this] { AfterFirstFrame([this] { StartServices(); }); });
}

TPanelProgram::~TPanelProgram() {
    // No client changes anything while the link is left.
    if (remoteControl_)
        remoteControl_->Stop();
    // The link is left even when a pending value cannot be sent; the broken rule is shown.
    const QString violation = Instrument.Finish();
    if (!violation.isEmpty())
        ShowMessage(violation);
}

void TPanelProgram::AfterFirstFrame(std::function<void()> work) {
    // A window that is not shown never paints, so waiting for its first frame would never end; the
    // work runs at once instead.
    if (MainForm.FirstFrameShown() || !MainForm.isVisible()) {
        work();
        return;
    }
    // Single-shot, so the work runs on the first FirstFrameDone only and the connection is then
    // dropped.
    QObject::connect(&MainForm, &TMainForm::FirstFrameDone, &MainForm, std::move(work),
                     Qt::SingleShotConnection);
}

void TPanelProgram::StartServices() {
    // Only the making matters here; the returned reference is not used.
    ConnectionForm();
    // Remote control off: its window, and what serving needs, wait until the user opens it.
    if (!RemoteControlAtStart(TIniFile(iniFileName_), remoteOptions_))
        return;
    if (TRemoteControl *remote = RemoteControl())
        remote->Start();
}

TConnectionForm &TPanelProgram::ConnectionForm() {
    if (!connectionForm_)
        connectionForm_ = std::make_unique<TConnectionForm>(Instrument.Link(), iniFileName_,
                                                            connectionOptions_, &MainForm);
    return *connectionForm_;
}

TDataForm &TPanelProgram::DataForm() {
    if (!dataForm_)
        dataForm_ = std::make_unique<TDataForm>(&MainForm);
    return *dataForm_;
}

TAboutBox &TPanelProgram::AboutBox() {
    if (!aboutBox_)
        aboutBox_ = std::make_unique<TAboutBox>(&MainForm);
    return *aboutBox_;
}

TSpeedForm &TPanelProgram::SpeedForm() {
    if (!speedForm_)
        speedForm_ = std::make_unique<TSpeedForm>(Instrument, &MainForm);
    return *speedForm_;
}

TRemoteControl *TPanelProgram::RemoteControl() {
    // After one failed load, remoteMissing_ stops later calls from loading again and showing the
    // message again.
    if (remoteControl_ || remoteMissing_)
        return remoteControl_.get();
    QString error;
    // A maker given to the constructor is used instead of loading one.
    const TRemoteMaker make = makeRemote_ ? makeRemote_ : LoadRemoteMaker(error);
    if (!make) {
        remoteMissing_ = true;
        ShowMessage(QStringLiteral("Remote control is not available: %1").arg(error));
        return nullptr;
    }
    // The callback passes each change in the client count on to the main window.
    remoteControl_ = make({iniFileName_, Instrument, remoteOptions_, &MainForm,
                           [this](int count) { MainForm.ShowRemoteClients(count); }});
    return remoteControl_.get();
}
