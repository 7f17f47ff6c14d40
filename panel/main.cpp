// The front panel program: the five windows, the message loop until the main window closes,
// then the windows in reverse order, the connection window last among the dialogs to go before
// the main window, so the link is left and its settings are saved.

#include "panel/Application.h"
#include "panel/Program.h"
#include "platform/IniPath.h"
#include "platform/MessageBox.h"
#include "platform/TerminateSignals.h"

#include <QSocketNotifier>

namespace {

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
    TApplication app(argc, argv);
    // Shown until the activation sets the title from the setup in use.
    SetApplicationTitle(QStringLiteral("Veltrane front panel"));
    TPanelProgram program(ProgramIniPath());
    CloseOnTerminate(program.MainForm);
    program.MainForm.show();
    return app.exec();
}
