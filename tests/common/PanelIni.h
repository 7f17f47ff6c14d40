#pragma once

// The panel's INI file as a test, benchmark or tool starts the panel with it: port COM1, chosen
// with or without auto-connect, and the device COM1 stands for where one is given.

#include "link/Connection.h"
#include "platform/IniFiles.h"

#include <QString>

inline void WritePanelIni(const QString &path, bool autoConnect, const QString &com1Device = {}) {
    TIniFile ini(path);
    WriteConnectionSettings(ini, {0, autoConnect});
    if (!com1Device.isEmpty())
        WritePortDevices(ini, {{0, com1Device}});
    ini.UpdateFile();
}
