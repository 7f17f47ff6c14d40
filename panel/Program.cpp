#include "panel/Program.h"

TPanelProgram::TPanelProgram(const QString &iniFileName, const TConnectionOptions &options)
    : MainForm(iniFileName), ConnectionForm(iniFileName, options, &MainForm), DataForm(&MainForm),
      AboutBox(&MainForm), SpeedForm(ConnectionForm, &MainForm) {
    MainForm.SetWindows({&ConnectionForm, &DataForm, &AboutBox, &SpeedForm});
}
