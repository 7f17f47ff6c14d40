/*
 * Turns each caught signal into a flag and one byte written to a socket pair, so an event loop can
 * wait on the other end with a socket notifier. CatchTerminateSignals must run first; without it,
 * WaitUnlessTerminated ends only on its timer.
 */
#include "platform/TerminateSignals.h"

#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QtGlobal>
#include <chrono>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A volatile sig_atomic_t is the type a signal handler may set for ordinary code to read.
volatile std::sig_atomic_t arrived = 0;
int signalSocket[2] = {-1, -1};

void OnTerminate(int) {
    arrived = 1;
    const char byte = 1;
    // Only write is called here, as a handler may; its result is ignored, since the flag already
    // records the signal.
    [[maybe_unused]] const ssize_t written = ::write(signalSocket[1], &byte, 1);
}

} // namespace

void CatchTerminateSignals() {
    // A second call, or a failed socketpair, installs no handlers.
    if (signalSocket[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalSocket) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool TerminateSignalArrived() {
    return arrived != 0;
}

int TerminateSignalSocket() {
    return signalSocket[0];
}

#else

void CatchTerminateSignals() {}

bool TerminateSignalArrived() {
    return false;
}

int TerminateSignalSocket() {
    return -1;
}

#endif

bool WaitUnlessTerminated(long long ms) {
    if (TerminateSignalArrived())
        return false;
    QEventLoop loop;
    if (ms >= 0)
        QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    std::unique_ptr<QSocketNotifier> notifier;
    if (TerminateSignalSocket() >= 0) {
        notifier =
            std::make_unique<QSocketNotifier>(TerminateSignalSocket(), QSocketNotifier::Read);
        QObject::connect(notifier.get(), &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    }
    loop.exec();
    // The loop ends on the timer or the notifier, and the flag tells which. The byte is never
    // read, but later calls return at the first flag check.
    return !TerminateSignalArrived();
}
