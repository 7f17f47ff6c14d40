/*
 * Resolves, from the panel's own files, which port a run uses, where the INI file is, and why an
 * open failed. ChoosePort maps COMn through the INI file's port devices, falling back to the
 * driver's default device path. Without --port it takes the panel's saved port index, clamped into
 * range. PanelIniPath borrows the panel's application name to find the panel's configuration
 * folder. OpenRefusal turns an open error into a single explanatory phrase.
 */
#include "ctl/PortChoice.h"

#include "link/Connection.h"
#include "platform/ComDrv32.h"
#include "platform/IniFiles.h"
#include "platform/IniPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// The panel's program.
const QString PanelProgramName = QStringLiteral("veltrane");

// The number of COM ports the driver knows, used to clamp the saved port index.
constexpr int PortCount = TCommPortDriver::LastComPort - TCommPortDriver::FirstComPort + 1;

TLinkTarget ComPortTarget(int comPort, const TIniFile &ini) {
    // COMn is entry n-1 of the list. value() gives an empty string when the list is shorter, and a
    // blank entry counts the same, so either falls back to the default path.
    QString device = ReadPortDevices(ini).value(comPort - 1).trimmed();
    if (device.isEmpty())
        device = TCommPortDriver::DefaultDevicePath(comPort);
    // Name reads e.g. "COM3 (/dev/ttyUSB0)", for messages.
    return {comPort, device, QStringLiteral("COM%1 (%2)").arg(comPort).arg(device)};
}

} // namespace

TParsed<TLinkTarget> ChoosePort(const std::optional<QString> &port, const TIniFile &ini) {
    if (!port) {
        // The saved index counts from 0, so index 0 becomes COM1. A saved index out of range is
        // clamped to the first or last port instead of failing.
        const int index = qBound(0, ReadConnectionSettings(ini).PortIndex, PortCount - 1);
        return Parsed(ComPortTarget(index + 1, ini));
    }
    const QString &given = *port;
    if (const std::optional<int> number = ComPortNumber(given)) {
        const int comPort = *number;
        if (comPort < TCommPortDriver::FirstComPort || comPort > TCommPortDriver::LastComPort)
            return TParsed<TLinkTarget>::Fail(
                QStringLiteral("--port: the ports are COM1 to COM%1, not %2")
                    .arg(TCommPortDriver::LastComPort)
                    .arg(given));
        return Parsed(ComPortTarget(comPort, ini));
    }
    // Text that is neither COMn nor blank is taken as a device path; ComPort is then just the
    // first port.
    if (given.trimmed().isEmpty())
        return TParsed<TLinkTarget>::Fail(QStringLiteral("--port needs COMn or a device"));
    return Parsed(TLinkTarget{TCommPortDriver::FirstComPort, given, given});
}

QString PanelIniPathFor(const QString &toolExecutable, const QString &panelConfigFolder) {
    // The first candidate is a file named after the panel in the tool's own folder, where the
    // panel is installed.
    return ChooseIniPath(QFileInfo(toolExecutable).dir().filePath(PanelProgramName),
                         panelConfigFolder);
}

QString PanelIniPath() {
    // The configuration folder is named after the program that asks for it: asked under the
    // panel's name, it is the panel's.
    const QString ownName = QCoreApplication::applicationName();
    // Swapped only for the one lookup and restored at once, so the tool keeps its own name
    // afterwards.
    QCoreApplication::setApplicationName(PanelProgramName);
    const QString panelConfig = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    QCoreApplication::setApplicationName(ownName);
    return PanelIniPathFor(QCoreApplication::applicationFilePath(), panelConfig);
}

QString OpenRefusal(const QString &device, QSerialPort::SerialPortError error,
                    const QString &systemText) {
    // On Unix a device file that does not exist counts as missing, whatever error the open
    // reported.
    bool missing = error == QSerialPort::DeviceNotFoundError;
#ifdef Q_OS_UNIX
    const QFileInfo file(device);
    missing = missing || !file.exists();
    // The user may open the device, yet the open was refused: another program has locked it.
    if (!missing && error == QSerialPort::PermissionError && file.isReadable() && file.isWritable())
        return QStringLiteral("another program holds it (is the panel running?)");
#endif
    if (missing)
        return QStringLiteral("there is no such device (is the adapter plugged in?)");
    // DeviceAccessNote may give nothing, in which case the system's text is used.
    const QString note = DeviceAccessNote(device, error);
    if (!note.isEmpty())
        return note;
    // With no system text, a generic phrase still completes the message.
    return systemText.isEmpty() ? QStringLiteral("the system refused to open it") : systemText;
}
