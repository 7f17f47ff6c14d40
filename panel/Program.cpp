#include "panel/Program.h"

#include "about/About.h"
#include "clock/Speedprops.h"
#include "panel/Dataprops.h"
#include "platform/IniFiles.h"
#include "platform/MessageBox.h"

TPanelProgram::TPanelProgram(const QString &iniFileName, const TConnectionOptions &options,
                             const TRemoteOptions &remote)
    : Instrument(iniFileName, options.Port, options.Timeout), MainForm(Instrument),
      Scpi(Instrument), iniFileName_(iniFileName), connectionOptions_(options),
      remoteOptions_(remote) {
    MainForm.SetWindows({[this] { return &ConnectionForm(); }, [this] { return &DataForm(); },
                         [this] { return &AboutBox(); }, [this] { return &SpeedForm(); },
                         [this] { return &RemoteForm(); }});
    QObject::connect(&MainForm, &TMainForm::StateShown, &MainForm,
                     [this] { AfterFirstFrame([this] { StartServices(); }); });
}

TPanelProgram::~TPanelProgram() {
    // No client changes anything while the link is left.
    if (remoteForm_)
        remoteForm_->Stop();
    // The link is left even when a pending value cannot be sent; the broken rule is shown.
    const QString violation = Instrument.Finish();
    if (!violation.isEmpty())
        ShowMessage(violation);
}

void TPanelProgram::AfterFirstFrame(std::function<void()> work) {
    if (MainForm.FirstFrameShown() || !MainForm.isVisible()) {
        work();
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&MainForm, &TMainForm::FirstFrameDone, &MainForm,
                             [once, work = std::move(work)] {
                                 QObject::disconnect(*once);
                                 work();
                             });
}

void TPanelProgram::StartServices() {
    ConnectionForm();
    // Remote control off: its window, and what serving needs, wait until the user opens it.
    if (remoteOptions_.Enable || ReadRemoteSettings(TIniFile(iniFileName_)).Enabled)
        RemoteForm().Start();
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

TRemoteForm &TPanelProgram::RemoteForm() {
    if (!remoteForm_) {
        remoteForm_ = std::make_unique<TRemoteForm>(iniFileName_, Scpi, remoteOptions_, &MainForm);
        QObject::connect(remoteForm_.get(), &TRemoteForm::ClientCountChanged, &MainForm,
                         &TMainForm::ShowRemoteClients);
        remoteForm_->Announcement().Follow(Instrument);
    }
    return *remoteForm_;
}
