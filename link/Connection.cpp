/*
 * Reconnects the link through the leave and enter handshakes and keeps the connection settings in
 * an ini file. The settings are the chosen port with its auto-connect flag, and the device each of
 * COM1..COM16 stands for. PortKey maps indexes 0..15 to those keys. The file also lists the
 * system's serial devices and words a note for a device the program may not open.
 */
#include "link/Connection.h"

#include "link/CommandProtocol.h"
#include "link/LinkPort.h"
#include "platform/IniFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

namespace {

const QString PortsSection = QStringLiteral("Ports");
const QString ConnectionSection = QStringLiteral("Connection");
const QString PortKeyName = QStringLiteral("Port");
const QString AutoConnectKey = QStringLiteral("AutoConnect");
constexpr int PortCount = 16;

// Index 0 gives "COM1" and 15 gives "COM16".
QString PortKey(int index) {
    return QStringLiteral("COM%1").arg(index + 1);
}

} // namespace

bool ReconnectLink(LinkPort &port, CommandProtocol &protocol, bool connect, int comPort,
                   const QString &device) {
    // The leave handshake's result is not used: the port closes either way.
    if (port.IsPortOpen())
        protocol.Handshake(0);
    port.ClosePort();
    if (!connect)
        return false;
    port.SelectPort(comPort, device);
    port.OpenPort(); // a port that did not open fails the handshake at once
    return protocol.Handshake(1);
}

std::optional<int> ComPortNumber(const QString &name) {
    // Static, so the pattern is compiled once. Because it is anchored, "COM3x" gives none and
    // "com12" gives 12. QString::toInt gives 0 for a number too large for int.
    static const QRegularExpression comName(QStringLiteral("^COM(\\d+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = comName.match(name);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toInt();
}

TConnectionSettings ReadConnectionSettings(const TIniFile &ini) {
    // Missing keys give port index 0 and auto-connect on.
    return {ini.ReadInteger(ConnectionSection, PortKeyName, 0),
            ini.ReadBool(ConnectionSection, AutoConnectKey, true)};
}

void WriteConnectionSettings(TIniFile &ini, const TConnectionSettings &settings) {
    ini.WriteInteger(ConnectionSection, PortKeyName, settings.PortIndex);
    ini.WriteBool(ConnectionSection, AutoConnectKey, settings.AutoConnect);
}

QMap<int, QString> ReadPortDevices(const TIniFile &ini) {
    QMap<int, QString> devices;
    // Only keys the file holds are inserted, so a key stored with an empty value stays apart from
    // a missing key.
    for (int index = 0; index < PortCount; ++index) {
        if (ini.ValueExists(PortsSection, PortKey(index)))
            devices.insert(index, ini.ReadString(PortsSection, PortKey(index), QString()));
    }
    return devices;
}

void WritePortDevices(TIniFile &ini, const QMap<int, QString> &devices) {
    // Only the indexes in the map are written; this removes no key for the other ports.
    for (auto it = devices.cbegin(); it != devices.cend(); ++it)
        ini.WriteString(PortsSection, PortKey(it.key()), it.value());
}

QStringList SystemSerialDevices() {
    QMap<QString, QString> stableNames; // device -> its by-id link
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    // Maps each by-id link's resolved target to the link itself. Without that directory the map
    // stays empty, and every device keeps its system location.
    for (const QFileInfo &link : byId.entryInfoList(QDir::System | QDir::Files, QDir::Name))
        stableNames.insert(link.canonicalFilePath(), link.absoluteFilePath());

    QStringList devices;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const QString location = info.systemLocation();
        // Matched by canonical path, so a location that is itself a link still finds its stable
        // name.
        devices << stableNames.value(QFileInfo(location).canonicalFilePath(), location);
    }
    return devices;
}

QString DeviceAccessNote(const QString &device, QSerialPort::SerialPortError openError) {
    // Refusal comes from the open error or, on Unix, from the file's access bits, so a note can
    // appear before any open.
    bool refused = openError == QSerialPort::PermissionError;
#ifdef Q_OS_UNIX
    const QFileInfo file(device);
    refused = refused || (file.exists() && !(file.isReadable() && file.isWritable()));
    if (!refused)
        return QString();
    // Serial devices belong to a group (usually dialout) whose members may open them.
    QString group = file.exists() ? file.group() : QString();
    // A device that does not exist has no group and falls back to dialout.
    if (group.isEmpty())
        group = QStringLiteral("dialout");
    return QStringLiteral("No permission to open %1. Add your user to the group \"%2\" "
                          "(sudo usermod -aG %2 $USER) and log in again.")
        .arg(device, group);
#else
    // Off Unix only the open error can tell a refusal.
    return refused ? QStringLiteral("No permission to open %1: another program may hold it.")
                         .arg(device)
                   : QString();
#endif
}
