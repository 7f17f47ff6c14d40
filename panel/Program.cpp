#include "panel/Program.h"

TPanelProgram::TPanelProgram(const QString &iniFileName, const TConnectionOptions &options,
                             const TRemoteOptions &remote)
    : MainForm(iniFileName), ConnectionForm(iniFileName, options, &MainForm), DataForm(&MainForm),
      AboutBox(&MainForm), SpeedForm(ConnectionForm, &MainForm),
      Instrument(MainForm, ConnectionForm), RemoteForm(iniFileName, Instrument, remote, &MainForm) {
    MainForm.SetWindows({&ConnectionForm, &DataForm, &AboutBox, &SpeedForm, &RemoteForm});
    QObject::connect(&MainForm, &TMainForm::StateShown, &RemoteForm,
                     [this] { RemoteForm.Start(); });
    // Open status pages follow the panel, whoever changed it.
    QObject::connect(&MainForm, &TMainForm::ModelShown, &RemoteForm,
                     &TRemoteForm::InstrumentChanged);
    const auto showAnswering = [this] {
        RemoteForm.SetAnswering(ConnectionForm.IsConnected() && ConnectionForm.Answering());
    };
    QObject::connect(&ConnectionForm, &TConnectionForm::AnsweringChanged, &RemoteForm,
                     showAnswering);
    QObject::connect(&ConnectionForm, &TConnectionForm::LinkChanged, &RemoteForm, showAnswering);
}
