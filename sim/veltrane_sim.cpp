// veltrane-sim: the virtual generator on a pseudo-terminal, for trying the panel without
// hardware and for end-to-end tests of the real serial path.

#include "sim/PtyServer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// Self-pipe between the signal handler and the server: RequestStop writes into [1] and main hands
// [0] to server.Run. Both stay -1 until pipe() succeeds in main.
int stopPipe[2] = {-1, -1};

// Does nothing but write one byte, since a signal handler may call little else. A failed or short
// write is ignored.
void RequestStop(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopPipe[1], &byte, 1);
}

// Accepts only numbers from 0 to 1 inclusive, so "0.25" passes while "1.5" and non-numeric text
// fail. share is written even when the result is false.
bool ParseShare(const QString &text, double &share) {
    bool ok = false;
    share = text.toDouble(&ok);
    return ok && share >= 0 && share <= 1;
}

// Only non-negative ints pass. A value beyond int's range makes toInt fail, so it is rejected too.
bool ParseCount(const QString &text, int &count) {
    bool ok = false;
    count = text.toInt(&ok);
    return ok && count >= 0;
}

// "MS" or "MIN-MAX".
bool ParseRange(const QString &text, int &low, int &high) {
    // One part is a fixed time with low equal to high; two parts give a range that must not fall.
    // "40" gives 40 and 40, "10-20" gives 10 and 20, "20-10" fails, and "-5" splits into an empty
    // first part and fails.
    const QStringList parts = text.split(u'-');
    if (parts.size() == 1 && ParseCount(parts[0], low)) {
        high = low;
        return true;
    }
    return parts.size() == 2 && ParseCount(parts[0], low) && ParseCount(parts[1], high) &&
           low <= high;
}

const char *Description() {
    return "The virtual Veltrane generator. Creates a pseudo-terminal, puts a symbolic link to it "
           "at LINK and answers the panel's commands on it as the generator does. Each accepted "
           "command is printed with its number, value and the panel setting it carries. "
           "Point a COM port of the panel at LINK (connection dialog, or [Ports] COM1=LINK in "
           "the INI file). Stops on Ctrl+C or SIGTERM and removes the link.";
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("veltrane-sim");

    QCommandLineParser parser;
    parser.setApplicationDescription(Description());
    parser.addHelpOption();
    parser.addPositionalArgument("LINK", "Path of the symbolic link to the generator's port.");
    const QCommandLineOption baud("baud", "Pace bytes at this baud rate; 0 for no pacing.", "RATE",
                                  "19200");
    const QCommandLineOption seed("seed", "Seed of the fault injection.", "N", "1");
    const QCommandLineOption silent("silent", "Never answer.");
    const QCommandLineOption drop("drop", "Share (0..1) of reply bytes dropped.", "SHARE", "0");
    const QCommandLineOption corrupt("corrupt", "Share (0..1) of reply bytes corrupted.", "SHARE",
                                     "0");
    const QCommandLineOption late(
        "late", "Answer this many milliseconds late, or a random time between MIN and MAX.",
        "MS|MIN-MAX", "0");
    const QCommandLineOption lateShare("late-share", "Share (0..1) of replies that come late.",
                                       "SHARE", "1");
    const QCommandLineOption faultFrames(
        "fault-frames", "Inject the faults above only into the first N frames.", "N");
    const QCommandLineOption vanish("vanish-after",
                                    "Close the port after N acknowledged frames, as a pulled "
                                    "USB adapter does.",
                                    "N");
    const QCommandLineOption comeBack("return-after",
                                      "After vanishing, come back at LINK after MS milliseconds; "
                                      "then vanish again after N more frames.",
                                      "MS");
    const QCommandLineOption frameTimeout("frame-timeout",
                                          "Abandon a frame left unfinished for MS milliseconds.",
                                          "MS", QString::number(GeneratorModel::FrameTimeoutMs));
    const QCommandLineOption stateFile(
        "state-file", "Write the generator's registers to FILE after each acknowledged frame.",
        "FILE");
    const QCommandLineOption loadState(
        "load-state", "Start with the registers a state file (see --state-file) holds.", "FILE");
    const QCommandLineOption quiet("quiet", "Print nothing but errors.");
    parser.addOptions({baud, seed, silent, drop, corrupt, late, lateShare, faultFrames, vanish,
                       comeBack, frameTimeout, stateFile, loadState, quiet});
    parser.process(app);

    // All options are checked in one chain. Once ok turns false, && skips every later parse, so
    // only the first bad value is caught and the fields after it keep what SimOptions holds.
    const QStringList positional = parser.positionalArguments();
    SimOptions options;
    bool ok = positional.size() == 1;
    if (ok)
        options.linkPath = positional[0];
    ok = ok && ParseCount(parser.value(baud), options.baud);
    int seedValue = 0;
    ok = ok && ParseCount(parser.value(seed), seedValue);
    // The seed goes through ParseCount, so it is limited to 0 .. INT_MAX before it becomes a
    // quint32.
    options.seed = quint32(seedValue);
    LineFaults &faults = options.faults;
    faults.silent = parser.isSet(silent);
    ok = ok && ParseShare(parser.value(drop), faults.dropShare);
    ok = ok && ParseShare(parser.value(corrupt), faults.corruptShare);
    ok = ok && ParseRange(parser.value(late), faults.lateMinMs, faults.lateMaxMs);
    ok = ok && ParseShare(parser.value(lateShare), faults.lateShare);
    // Options without a default are parsed only when given; otherwise the field keeps the value
    // SimOptions starts with.
    if (parser.isSet(faultFrames))
        ok = ok && ParseCount(parser.value(faultFrames), faults.faultFrames);
    if (parser.isSet(vanish))
        ok = ok && ParseCount(parser.value(vanish), options.vanishAfter);
    if (parser.isSet(comeBack))
        ok = ok && ParseCount(parser.value(comeBack), options.returnAfterMs);
    ok = ok && ParseCount(parser.value(frameTimeout), options.frameTimeoutMs);
    options.stateFile = parser.value(stateFile);
    options.quiet = parser.isSet(quiet);
    // The state file is read only when every argument so far was good. A file that cannot be
    // opened ends the program with code 2 and its own message, ahead of the general one.
    if (ok && parser.isSet(loadState)) {
        QFile file(parser.value(loadState));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "veltrane-sim: cannot read %s\n",
                         qPrintable(parser.value(loadState)));
            return 2;
        }
        options.initialState = file.readAll();
    }
    // Exit code 2 means bad arguments or an unreadable state file; 1 means the pipe or the server
    // could not be set up.
    if (!ok) {
        std::fprintf(stderr, "veltrane-sim: bad arguments; see --help\n");
        return 2;
    }

    // The pipe must exist before the handlers are installed, or a signal arriving in between would
    // make the handler write to -1.
    if (::pipe(stopPipe) != 0)
        return 1;
    // Value-initialised, so the signal mask is empty and no flags are set; SA_RESTART in
    // particular is off.
    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    PtyServer server(options);
    std::string error;
    if (!server.Start(error)) {
        std::fprintf(stderr, "veltrane-sim: %s\n", error.c_str());
        return 1;
    }
    // Run gets the read end of the stop pipe, the only path by which the handler's byte reaches
    // the server. Its result becomes the exit code.
    return server.Run(stopPipe[0]);
}
