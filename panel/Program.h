#pragma once

#include "about/About.h"
#include "clock/Speedprops.h"
#include "link/Prefs.h"
#include "panel/Dataprops.h"
#include "panel/Main.h"
#include "panel/PanelInstrument.h"
#include "panel/Remoteprops.h"

#include <QDialog>

// The program's windows, made in the order the program starts them and destroyed in the
// reverse order: the main window first, then the connection window, whose creation opens the
// link when auto-connect is on, and last the remote control window, which serves remote clients
// once the main window shows its state. Its destruction drops the clients; the connection
// window's then sends what is still pending, leaves the link and saves the connection settings.
class TPanelProgram {
public:
    explicit TPanelProgram(const QString &iniFileName, const TConnectionOptions &options = {},
                           const TRemoteOptions &remote = {});

    TMainForm MainForm;
    TConnectionForm ConnectionForm;
    TDataForm DataForm;
    TAboutBox AboutBox;
    TSpeedForm SpeedForm;
    TPanelInstrument Instrument;
    TRemoteForm RemoteForm;
};
