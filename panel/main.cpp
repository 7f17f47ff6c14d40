// The front panel program: the five windows, the message loop until the main window closes,
// then the windows in reverse order, the connection window last among the dialogs to go before
// the main window, so the link is left and its settings are saved.

#include "panel/Application.h"
#include "panel/Program.h"
#include "platform/IniPath.h"
#include "platform/MessageBox.h"

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX

int signalPipe[2] = {-1, -1};

void OnTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// A terminal's Ctrl+C and a session's end close the panel as its close box does, so the last
// state is saved and the generator is left properly.
void CloseOnTerminate(QWidget &window) {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        window.close();
    });
    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}
#else
// Windows ends a program's session through its windows, which close as the user closes them.
void CloseOnTerminate(QWidget &) {}
#endif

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
