/*
 * Reads the panel's own options from the argument list in one pass, filling a TPanelCommandLine or
 * stopping at the first bad argument with its reason in error. The helpers share the loop's index:
 * TakeValue and the "--remote" branch advance it past a value they consume, so the loop never
 * reads that value as an option. An option given twice keeps its last value.
 */
#include "panel/CommandLine.h"

#include "link/Connection.h"
#include "platform/ComDrv32.h"

namespace {

// An option's value: after "=" or as the next argument.
std::optional<QString> TakeValue(const QStringList &arguments, int &i, const QString &name,
                                 QString &error) {
    const QString &argument = arguments[i];
    // With "--ini=x" the value is "x", empty if nothing follows "="; otherwise the next argument
    // is taken whatever it is, so "--ini --port" takes "--port" as the file.
    if (argument.startsWith(name + u'='))
        return argument.mid(name.size() + 1);
    if (i + 1 < arguments.size())
        return arguments[++i];
    error = QStringLiteral("%1 needs a value").arg(name);
    return std::nullopt;
}

std::optional<TPortChoice> ParsePort(const QString &given, QString &error) {
    // A COMn name outside the driver's first and last port is an error, not a device name.
    if (const std::optional<int> number = ComPortNumber(given)) {
        if (*number >= TCommPortDriver::FirstComPort && *number <= TCommPortDriver::LastComPort)
            return TPortChoice{*number, QString()};
        error = QStringLiteral("--port: the ports are COM1 to COM%1, not %2")
                    .arg(TCommPortDriver::LastComPort)
                    .arg(given);
        return std::nullopt;
    }
    if (given.trimmed().isEmpty()) {
        error = QStringLiteral("--port needs COMn or a device");
        return std::nullopt;
    }
    // Anything else is a device, carried with the first COM port, which stands for it during this
    // run.
    return TPortChoice{TCommPortDriver::FirstComPort, given};
}

std::optional<quint16> ParseRemotePort(const QString &given) {
    bool ok = false;
    const uint port = given.toUInt(&ok);
    // Text that is not a whole number fails, as do 0 and, say, 70000.
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

bool IsOption(const QString &argument, const QString &name) {
    // Only the exact name or name followed by "=", so "--init" is an unknown option.
    return argument == name || argument.startsWith(name + u'=');
}

} // namespace

std::optional<TPanelCommandLine> ParsePanelCommandLine(const QStringList &arguments,
                                                       QString &error) {
    TPanelCommandLine line;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Help does not end the loop; a later bad option still makes the whole line fail.
        if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
            line.Help = true;
        } else if (IsOption(argument, QStringLiteral("--ini"))) {
            const std::optional<QString> file = TakeValue(arguments, i, "--ini", error);
            if (!file)
                return std::nullopt;
            if (file->isEmpty()) {
                error = QStringLiteral("--ini needs a FILE");
                return std::nullopt;
            }
            line.Ini = *file;
        } else if (IsOption(argument, QStringLiteral("--port"))) {
            const std::optional<QString> port = TakeValue(arguments, i, "--port", error);
            // The assignment stores the parsed port; when ParsePort fails, error already holds its
            // reason.
            if (!port || !(line.Port = ParsePort(*port, error)))
                return std::nullopt;
        } else if (IsOption(argument, QStringLiteral("--remote"))) {
            line.Remote.Enable = true;
            // The port is optional: a following number is taken as it.
            QString given;
            // section keeps everything after the first "=", which must then be a valid port.
            if (argument.contains(u'='))
                given = argument.section(u'=', 1);
            else if (i + 1 < arguments.size() && ParseRemotePort(arguments[i + 1]))
                given = arguments[++i];
            // A bare "--remote" turns serving on without choosing a port here.
            if (given.isNull())
                continue;
            if (!(line.Remote.Port = ParseRemotePort(given))) {
                error =
                    QStringLiteral("--remote takes a port from 1 to 65535, not \"%1\"").arg(given);
                return std::nullopt;
            }
        } else {
            error = QStringLiteral("unknown option \"%1\"").arg(argument);
            return std::nullopt;
        }
    }
    return line;
}

QString PanelHelpText() {
    return QStringLiteral(
        "Usage: veltrane [OPTIONS]\n"
        "\n"
        "The front panel of the Veltrane DDS signal generator: every setting goes to the "
        "generator\n"
        "over a serial port the moment it changes; memories and the last state are kept in the\n"
        "panel's INI file.\n"
        "\n"
        "Options:\n"
        "  --ini FILE          use this INI file instead of the panel's own, so that two panels\n"
        "                      can run side by side\n"
        "  --port COMn|DEVICE  the port for this run: COM1 to COM16 as the INI file maps them, or\n"
        "                      a device; the INI file keeps its own choice\n"
        "  --remote [PORT]     serve SCPI clients for this run, on PORT (default: the INI file's,\n"
        "                      else 5025) of the INI file's listen address (default 127.0.0.1)\n"
        "  -h, --help          this text\n");
}
