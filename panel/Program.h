#pragma once

#include "about/About.h"
#include "clock/Speedprops.h"
#include "link/Prefs.h"
#include "model/Instrument.h"
#include "panel/Dataprops.h"
#include "panel/Main.h"
#include "panel/Remoteprops.h"
#include "scpi/InstrumentScpi.h"

#include <QDialog>

// The program: the instrument first, then its windows in the order the program starts them, the
// main window first, then the connection window, whose creation opens the link when
// auto-connect is on, and last the remote control window, which serves remote clients once the
// main window shows its state. At the end the clients are dropped, the instrument sends what is
// still pending and leaves the link, and the windows go in the reverse order, the connection
// window saving its settings.
class TPanelProgram {
public:
    explicit TPanelProgram(const QString &iniFileName, const TConnectionOptions &options = {},
                           const TRemoteOptions &remote = {});
    ~TPanelProgram();

    TInstrument Instrument;
    TMainForm MainForm;
    TConnectionForm ConnectionForm;
    TDataForm DataForm;
    TAboutBox AboutBox;
    TSpeedForm SpeedForm;
    TInstrumentScpi Scpi;
    TRemoteForm RemoteForm;
};
