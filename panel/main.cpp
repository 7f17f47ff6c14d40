// The front panel program: the five windows, the message loop until the main window closes,
// then the windows in reverse order, the connection window last among the dialogs to go before
// the main window, so the link is left and its settings are saved.

#include "panel/Application.h"
#include "panel/Program.h"
#include "platform/IniPath.h"
#include "platform/MessageBox.h"
#include "platform/TerminateSignals.h"

#include <QSocketNotifier>
#include <cstdio>
#include <cstring>

namespace {

const char HelpText[] =
    "Usage: veltrane [OPTIONS]\n"
    "\n"
    "The front panel of the Veltrane DDS signal generator: every setting goes to the generator\n"
    "over a serial port the moment it changes; memories and the last state are kept in the\n"
    "panel's INI file.\n"
    "\n"
    "Options:\n"
    "  -h, --help  this text\n";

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
        std::fputs(HelpText, stdout);
        return 0;
    }
    TApplication app(argc, argv);
    // Shown until the activation sets the title from the setup in use.
    SetApplicationTitle(QStringLiteral("Veltrane front panel"));
    TPanelProgram program(ProgramIniPath());
    CloseOnTerminate(program.MainForm);
    program.MainForm.show();
    return app.exec();
}
