#include "panel/Program.h"

TPanelProgram::TPanelProgram(const QString &iniFileName, const TConnectionOptions &options,
                             const TRemoteOptions &remote)
    : MainForm(iniFileName), ConnectionForm(iniFileName, options, &MainForm), DataForm(&MainForm),
      AboutBox(&MainForm), SpeedForm(ConnectionForm, &MainForm),
      Instrument(MainForm, ConnectionForm), RemoteForm(iniFileName, Instrument, remote, &MainForm) {
    MainForm.SetWindows({&ConnectionForm, &DataForm, &AboutBox, &SpeedForm, &RemoteForm});
    QObject::connect(&MainForm, &TMainForm::StateShown, &RemoteForm,
                     [this] { RemoteForm.Start(); });
}
