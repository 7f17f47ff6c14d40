#include "panel/Program.h"

#include "platform/MessageBox.h"

TPanelProgram::TPanelProgram(const QString &iniFileName, const TConnectionOptions &options,
                             const TRemoteOptions &remote)
    : Instrument(iniFileName, options.Port, options.Timeout), MainForm(Instrument),
      ConnectionForm(Instrument.Link(), iniFileName, options, &MainForm), DataForm(&MainForm),
      AboutBox(&MainForm), SpeedForm(Instrument, &MainForm), Scpi(Instrument),
      RemoteForm(iniFileName, Scpi, remote, &MainForm) {
    MainForm.SetWindows({&ConnectionForm, &DataForm, &AboutBox, &SpeedForm, &RemoteForm});
    QObject::connect(&MainForm, &TMainForm::StateShown, &RemoteForm,
                     [this] { RemoteForm.Start(); });
    RemoteForm.Announcement().Follow(Instrument);
}

TPanelProgram::~TPanelProgram() {
    // No client changes anything while the link is left.
    RemoteForm.Stop();
    // The link is left even when a pending value cannot be sent; the broken rule is shown.
    const QString violation = Instrument.Finish();
    if (!violation.isEmpty())
        ShowMessage(violation);
}
