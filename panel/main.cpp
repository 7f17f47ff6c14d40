// The front panel program: its windows, the message loop until the main window closes, then the
// windows in reverse order, the connection window last among the dialogs to go before the main
// window, so the link is left and its settings are saved.

#include "panel/Application.h"
#include "panel/CommandLine.h"
#include "panel/Program.h"
#include "platform/IniPath.h"
#include "platform/MessageBox.h"
#include "platform/TerminateSignals.h"

#include <QSocketNotifier>
#include <cstdio>
#include <cstring>

namespace {

// Answered before the application starts, so it needs no display.
bool AsksForHelp(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return true;
    return false;
}

// A terminal's Ctrl+C and a session's end close the panel as its close box does, so the last
// state is saved and the generator is left properly.
void CloseOnTerminate(QWidget &window) {
    CatchTerminateSignals();
    if (TerminateSignalSocket() < 0)
        return;
    auto *notifier = new QSocketNotifier(TerminateSignalSocket(), QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [notifier, &window] {
        notifier->setEnabled(false);
        window.close();
    });
}

} // namespace

int main(int argc, char **argv) {
    if (AsksForHelp(argc, argv)) {
        std::fputs(qPrintable(PanelHelpText()), stdout);
        return 0;
    }
    TApplication app(argc, argv);
    QString error;
    const std::optional<TPanelCommandLine> line =
        ParsePanelCommandLine(QCoreApplication::arguments().mid(1), error);
    if (!line) {
        std::fprintf(stderr, "veltrane: %s (see --help)\n", qPrintable(error));
        return 2;
    }
    // Shown until the activation sets the title from the setup in use.
    SetApplicationTitle(QStringLiteral("Veltrane front panel"));
    TConnectionOptions connection;
    connection.RunPort = line->Port;
    TPanelProgram program(line->Ini.isEmpty() ? ProgramIniPath() : line->Ini, connection,
                          line->Remote);
    CloseOnTerminate(program.MainForm);
    program.MainForm.show();
    return app.exec();
}
