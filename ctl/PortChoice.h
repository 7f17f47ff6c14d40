#pragma once

// Which port a run goes to, where the panel's INI file is, and why a port did not open: the
// panel's own choices, read from the panel's own file, which the tool never writes.

#include "ctl/Parsed.h"

#include <QSerialPort>
#include <QString>
#include <optional>

class TIniFile;

// The port a run goes to: COMn and the device it stands for, or a device named directly.
struct TLinkTarget {
    int ComPort = 1;
    QString Device;
    // "COM1 (/dev/ttyUSB0)", or the device, for messages.
    QString Name;
};

// --port COMn is resolved through section "Ports" of the INI file as the panel resolves it;
// --port DEVICE names the device itself; without --port the panel's chosen port is taken.
TParsed<TLinkTarget> ChoosePort(const std::optional<QString> &given, const TIniFile &ini);

// The panel's INI file as the panel finds it: veltrane.ini beside the panel, which is installed
// beside this tool, or in the panel's configuration folder where the panel keeps it.
QString PanelIniPath();
QString PanelIniPathFor(const QString &toolExecutable, const QString &panelConfigFolder);

// Why a device did not open: missing, held by another program, or the connection dialog's note
// for a device the user may not open; otherwise the system's own words.
QString OpenRefusal(const QString &device, QSerialPort::SerialPortError error,
                    const QString &systemText);
