#pragma once

#include "about/About.h"
#include "clock/Speedprops.h"
#include "link/Prefs.h"
#include "panel/Dataprops.h"
#include "panel/Main.h"

#include <QDialog>

// The program's five windows, made in the order the program starts them and destroyed in the
// reverse order: the main window first, then the connection window, whose creation opens the
// link when auto-connect is on. Its destruction sends what is still pending, leaves the link
// and saves the connection settings.
class TPanelProgram {
public:
    explicit TPanelProgram(const QString &iniFileName, const TConnectionOptions &options = {});

    TMainForm MainForm;
    TConnectionForm ConnectionForm;
    TDataForm DataForm;
    TAboutBox AboutBox;
    TSpeedForm SpeedForm;
};
