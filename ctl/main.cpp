// veltrane-ctl: the generator from a shell script. One command, or a script of them, sent over
// the panel's own link; the exit status says whether the generator took every frame.

#include "ctl/Command.h"
#include "ctl/Options.h"
#include "ctl/PortChoice.h"
#include "ctl/Serve.h"
#include "ctl/Session.h"
#include "platform/ComDrv32.h"
#include "platform/IniFiles.h"
#include "platform/TerminateSignals.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <cstdio>

namespace {

// Ctrl+C and a terminal's end stop a run between two exchanges, so the link is still left; so
// does a reader of the output that went away.
void CatchInterrupts() {
    std::signal(SIGPIPE, SIG_IGN);
    CatchTerminateSignals();
}

TParsed<QString> ReadScript(const QString &name) {
    QFile file(name);
    const bool opened = name == QStringLiteral("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                    : file.open(QIODevice::ReadOnly);
    if (!opened)
        return TParsed<QString>::Fail(
            QStringLiteral("cannot read the script %1: %2").arg(name, file.errorString()));
    return Parsed(QString::fromUtf8(file.readAll()));
}

int BadInput(QTextStream &err, const QString &message) {
    err << ProgramName << ": " << message << '\n';
    return esBadInput;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(ProgramName);
    QTextStream out(stdout);
    QTextStream err(stderr);

    const TParsed<TOptions> options = ParseOptions(QCoreApplication::arguments().mid(1));
    if (!options)
        return BadInput(err, options.Error + QStringLiteral(" (see --help)"));
    if (options->Help) {
        out << HelpText();
        return esAcknowledged;
    }

    const QString iniPath = options->Ini.isEmpty() ? PanelIniPath() : options->Ini;
    if (!options->Ini.isEmpty() && !QFileInfo(iniPath).isFile())
        return BadInput(err, QStringLiteral("--ini: there is no file %1").arg(iniPath));
    // Read only: the tool never writes the panel's file, but for serve's *SAV.
    const TIniFile ini(iniPath);
    const TParsed<TLinkTarget> target = ChoosePort(options->Port, ini);
    if (options->Words.value(0).toLower() == QStringLiteral("serve")) {
        if (options->Words.size() > 1)
            return BadInput(err, QStringLiteral("serve takes options only"));
        if (options->DryRun)
            return BadInput(err, QStringLiteral("serve has no --dry-run"));
        const TParsed<TServeRequest> parsed =
            ParseServeOptions(options->Listen, options->Remote, options->Http);
        if (!parsed)
            return BadInput(err, parsed.Error);
        if (!target)
            return BadInput(err, target.Error);
        TServeRequest request = *parsed;
        request.Target = *target;
        request.IniPath = iniPath;
        request.Timeout = options->Timeout;
        request.Vxi11 = !options->NoVxi11;
        CatchInterrupts();
        return Serve(request, out, err);
    }
    if (options->Listen || options->Remote || options->Http)
        return BadInput(err, QStringLiteral("--remote, --listen and --http belong to serve"));
    if (options->NoVxi11)
        return BadInput(err, QStringLiteral("--no-vxi11 belongs to serve"));
    const TParsed<std::vector<TStep>> steps = ParseInvocation(options->Words, ini, ReadScript);
    if (!steps)
        return BadInput(err, steps.Error);
    if (!target)
        return BadInput(err, target.Error);

    CatchInterrupts();
    // A script's wait runs the event loop, so the port drops what arrives unasked, as the panel's
    // does between its exchanges, and notices a device that goes away.
    TSessionIo io{out, err, WaitUnlessTerminated, [] { return TerminateSignalArrived(); }, {}};
    if (options->DryRun) {
        TDryRunPort port;
        return TSession(port, io).Run(*target, *steps);
    }
    TCommPortDriver driver;
    driver.SetInputTimeout(options->Timeout);
    driver.SetOutputTimeout(options->Timeout);
    TDriverLinkPort port(driver);
    io.OpenErrorText = [&driver] { return driver.OpenErrorString(); };
    return TSession(port, io).Run(*target, *steps);
}
