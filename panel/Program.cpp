#include "panel/Program.h"

TPanelProgram::TPanelProgram(const QString &iniFileName, const TConnectionOptions &options)
    : MainForm(iniFileName), ConnectionForm(iniFileName, options) {
    AboutBox.setWindowTitle(QStringLiteral("About"));
    SpeedForm.setWindowTitle(QStringLiteral("Speed settings"));
    MainForm.SetWindows({&ConnectionForm, &DataForm, &AboutBox, &SpeedForm});
}
