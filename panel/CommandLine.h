#pragma once

// The panel's own command line: another INI file, the port and remote control for this run.
// Qt's own options (-platform, -style, ...) are taken by the application before these are read.

#include "link/Link.h"
#include "remote/RemoteSettings.h"

#include <QString>
#include <QStringList>
#include <optional>

struct TPanelCommandLine {
    bool Help = false;
    // The INI file in place of the program's own; empty for that one.
    QString Ini;
    // The port for this run: COMn, or a device that COM1 stands for meanwhile.
    std::optional<TPortChoice> Port;
    TRemoteOptions Remote;
};

// The arguments after the program's name. None, with the reason in error, for an unknown
// option or a bad value.
std::optional<TPanelCommandLine> ParsePanelCommandLine(const QStringList &arguments,
                                                       QString &error);

QString PanelHelpText();
