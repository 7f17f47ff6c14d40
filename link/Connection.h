#pragma once

#include <QMap>
#include <QSerialPort>
#include <QString>
#include <QStringList>
#include <optional>

class CommandProtocol;
class LinkPort;
class TIniFile;

// Closes the link (with the leave handshake while it is open) and, when connect is set, opens
// it again on comPort (1..16) and device and enters it with the enter handshake. The result is
// the enter handshake's; a port that does not open gives false and stays closed.
bool ReconnectLink(LinkPort &port, CommandProtocol &protocol, bool connect, int comPort,
                   const QString &device);

// n for a port named "COMn" (in any case), whether or not the panel has that port; none for
// any other name, which stands for a device.
std::optional<int> ComPortNumber(const QString &name);

// Section "Connection": the chosen port index 0..15 (COM1..COM16, as stored: callers bound it)
// and whether the link opens at start.
struct TConnectionSettings {
    int PortIndex = 0;
    bool AutoConnect = true;
};
TConnectionSettings ReadConnectionSettings(const TIniFile &ini);
void WriteConnectionSettings(TIniFile &ini, const TConnectionSettings &settings);

// Section "Ports": the device each of COM1..COM16 stands for, keyed by the port index 0..15,
// for the keys the file holds.
QMap<int, QString> ReadPortDevices(const TIniFile &ini);
void WritePortDevices(TIniFile &ini, const QMap<int, QString> &devices);

// The serial devices the system reports, by their stable /dev/serial/by-id names where they
// have one.
QStringList SystemSerialDevices();

// What the dialog tells the user about a device the program may not open; empty when the
// device is there and may be opened (as far as can be told without opening it).
QString DeviceAccessNote(const QString &device, QSerialPort::SerialPortError openError);
