// Idle cost of the running program with nothing changing: the front panel (a copy of veltrane
// beside an INI file that points COM1 at veltrane-sim, unpaced) with the link up and with the link
// down (auto-connect off), and `veltrane-ctl serve` on the same generator with no client. Once the
// program has settled (the generator holds the fifteen settings, where the link is up), the
// program's processor time (the run time of its threads) is read at the start and at the end
// of the window and reported as a share of one core, and its threads' wake-ups (the voluntary
// context switches of every thread in /proc/<pid>/task) as a rate. The program is ended with
// SIGTERM, as a session ends it.
//
//   bench_idle [--idle_seconds=60]      (shorter only to try things out; the figure is 60 s)

#include "bench/PanelSettings.h"
#include "bench/SecondsFlag.h"
#include "platform/IniFiles.h"
#include "tests/common/PanelIni.h"
#include "tests/common/SimProcess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>
#include <unistd.h>

#ifndef VELTRANE_PANEL_EXECUTABLE
#error "VELTRANE_PANEL_EXECUTABLE must name the veltrane program"
#endif
#ifndef VELTRANE_CTL_EXECUTABLE
#error "VELTRANE_CTL_EXECUTABLE must name the veltrane-ctl program"
#endif

namespace {

constexpr double GoalPercent = 0.1;
constexpr double GoalWakeupsPerSecond = 5;
int idleSeconds = 60;

// Processor time of the whole process (all threads), user and system, in seconds: the time each
// thread ran, in nanoseconds (/proc/<pid>/task/<tid>/schedstat), where the kernel keeps it. The
// clock ticks of /proc/<pid>/stat, where it does not, count in hundredths of a second, a sixth
// of what an idle minute at the goal may take.
std::optional<double> ProcessorSeconds(qint64 pid) {
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    qint64 nanoseconds = 0;
    bool precise = true;
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile schedstat(tasks.filePath(tid + "/schedstat"));
        if (!schedstat.open(QIODevice::ReadOnly)) {
            precise = false;
            break;
        }
        nanoseconds += schedstat.readAll().split(' ').value(0).toLongLong();
    }
    if (precise && nanoseconds > 0)
        return double(nanoseconds) * 1e-9;

    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    // The command name may hold spaces; the fields counted here follow its closing bracket.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // After the name: state is field 3 of the line, utime 14 and stime 15.
    constexpr int UserTime = 14 - 3, SystemTime = 15 - 3;
    if (fields.size() <= SystemTime)
        return std::nullopt;
    return double(fields[UserTime].toLongLong() + fields[SystemTime].toLongLong()) /
           double(sysconf(_SC_CLK_TCK));
}

// One thread's name and how often it went to sleep and woke up again. Only the switches the
// thread asked for count: being put aside for another process, on a busy machine, is none.
struct TThreadWakeups {
    QString Name;
    qint64 Wakeups = 0;
};

// Every thread of the process, by thread id.
QMap<qint64, TThreadWakeups> ThreadWakeups(qint64 pid) {
    QMap<qint64, TThreadWakeups> threads;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        TThreadWakeups thread;
        QFile comm(tasks.filePath(tid + "/comm"));
        if (comm.open(QIODevice::ReadOnly))
            thread.Name = QString::fromUtf8(comm.readAll().trimmed());
        QFile status(tasks.filePath(tid + "/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("voluntary_ctxt_switches:"))
                thread.Wakeups = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        threads.insert(tid.toLongLong(), thread);
    }
    return threads;
}

// A program under measurement in a folder of its own, ended with SIGTERM.
class TProgramRun {
public:
    virtual ~TProgramRun() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    qint64 Pid() const { return process_.processId(); }
    bool IsRunning() const { return process_.state() == QProcess::Running; }

    // SIGTERM; true if the program closed by itself with exit code 0.
    bool Terminate() {
        ::kill(pid_t(Pid()), SIGTERM);
        return process_.waitForFinished(10000) && process_.exitStatus() == QProcess::NormalExit &&
               process_.exitCode() == 0;
    }

protected:
    QTemporaryDir dir_;
    QProcess process_;
};

// The program as a user runs it: a copy beside its INI file, which points COM1 at the
// simulator and connects at start or not.
class TPanelRun : public TProgramRun {
public:
    TPanelRun(const SimProcess &sim, bool autoConnect) {
        const QString program = dir_.filePath("veltrane");
        QFile::copy(QStringLiteral(VELTRANE_PANEL_EXECUTABLE), program);
        WritePanelIni(dir_.filePath("veltrane.ini"), autoConnect, sim.LinkPath());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", dir_.path());
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(program, {});
        process_.waitForStarted(5000);
    }
};

// veltrane-ctl serve on the simulator, on a free port, with an INI file of its own.
class TServeRun : public TProgramRun {
public:
    explicit TServeRun(const SimProcess &sim) {
        WritePanelIni(dir_.filePath("veltrane.ini"), true);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(VELTRANE_CTL_EXECUTABLE),
                       {"--ini", dir_.filePath("veltrane.ini"), "serve", "--port", sim.LinkPath(),
                        "--remote", "0"});
        process_.waitForStarted(5000);
    }

    // Clients could connect from the time the program said so.
    bool WaitForListening() {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(10000))
                return false;
        return process_.readLine().startsWith("listening on ");
    }
};

bool WaitForPanelSettings(const SimProcess &sim, const TProgramRun &program) {
    QElapsedTimer waited;
    waited.start();
    while (!HoldsPanelSettings(sim.State())) {
        if (waited.elapsed() > 20000 || !program.IsRunning())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct TThreadFigure {
    QString Name;
    double Wakeups = 0;
};

struct TIdleFigure {
    const char *What = "";
    double Seconds = 0;
    double ProcessorSeconds = 0;
    double Wakeups = 0;
    qint64 FramesWhileIdle = 0;
    QList<TThreadFigure> Threads;
    double SharePercent() const { return ProcessorSeconds / Seconds * 100; }
    double WakeupsPerSecond() const { return Wakeups / Seconds; }
    bool Met() const {
        return SharePercent() <= GoalPercent && WakeupsPerSecond() <= GoalWakeupsPerSecond;
    }
};
QList<TIdleFigure> figures;

// Measures the settled program over the idle window and reports it; false with the reason given
// to state when the program could not be measured.
bool MeasureIdle(benchmark::State &state, const char *what, const SimProcess &sim,
                 TProgramRun &program) {
    const qint64 pid = program.Pid();
    const qint64 frames = sim.State().value("Frames");
    const QMap<qint64, TThreadWakeups> wakeupsBefore = ThreadWakeups(pid);
    const std::optional<double> before = ProcessorSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
    const std::optional<double> after = ProcessorSeconds(pid);
    const QMap<qint64, TThreadWakeups> wakeupsAfter = ThreadWakeups(pid);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    if (!before || !after) {
        state.SkipWithError("the program's processor time could not be read");
        return false;
    }
    TIdleFigure figure;
    figure.What = what;
    figure.Seconds = elapsed.count();
    figure.ProcessorSeconds = *after - *before;
    figure.FramesWhileIdle = sim.State().value("Frames") - frames;
    // A thread that began within the window counts from nothing; one that ended is not seen.
    for (auto it = wakeupsAfter.cbegin(); it != wakeupsAfter.cend(); ++it) {
        const qint64 woke = it->Wakeups - wakeupsBefore.value(it.key()).Wakeups;
        figure.Wakeups += double(woke);
        figure.Threads.append(
            {it.key() == pid ? QStringLiteral("main") : it->Name, double(woke) / figure.Seconds});
    }
    if (!program.Terminate()) {
        state.SkipWithError("the program did not close on SIGTERM");
        return false;
    }
    state.SetIterationTime(figure.Seconds);
    state.counters["processor_ms"] = figure.ProcessorSeconds * 1e3;
    state.counters["share_of_core_pct"] = figure.SharePercent();
    state.counters["wakeups_per_s"] = figure.WakeupsPerSecond();
    state.counters["frames_while_idle"] = double(figure.FramesWhileIdle);
    figures.append(figure);
    return true;
}

void BM_IdleWithLinkUp(benchmark::State &state) {
    for (auto _ : state) {
        SimProcess sim({"--baud", "0"});
        TPanelRun panel(sim, true);
        if (!WaitForPanelSettings(sim, panel)) {
            state.SkipWithError("the generator never held the panel's fifteen settings");
            return;
        }
        if (!MeasureIdle(state, "panel, link up", sim, panel))
            return;
    }
}
BENCHMARK(BM_IdleWithLinkUp)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_IdleWithLinkDown(benchmark::State &state) {
    for (auto _ : state) {
        SimProcess sim({"--baud", "0"});
        TPanelRun panel(sim, false);
        // Nothing to wait for but the start: the window is up well within it.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        if (!panel.IsRunning()) {
            state.SkipWithError("the program did not start");
            return;
        }
        if (!MeasureIdle(state, "panel, link down", sim, panel))
            return;
    }
}
BENCHMARK(BM_IdleWithLinkDown)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_ServeIdle(benchmark::State &state) {
    for (auto _ : state) {
        SimProcess sim({"--baud", "0"});
        TServeRun serve(sim);
        if (!serve.WaitForListening() || !WaitForPanelSettings(sim, serve)) {
            state.SkipWithError("veltrane-ctl serve never listened with the settings sent");
            return;
        }
        if (!MeasureIdle(state, "veltrane-ctl serve, link up, no client", sim, serve))
            return;
    }
}
BENCHMARK(BM_ServeIdle)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // Takes --idle_seconds=N out of the arguments.
    TakeSecondsFlag(argc, argv, "--idle_seconds=", idleSeconds);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!figures.isEmpty())
        std::printf("\nIdle cost against veltrane-sim --baud 0, nothing changing "
                    "(QT_QPA_PLATFORM=offscreen); goal <= %.1f %% of one core and <= %.0f "
                    "wake-ups a second:\n",
                    GoalPercent, GoalWakeupsPerSecond);
    for (const TIdleFigure &f : figures) {
        std::printf("  %s, over %.1f s: processor time %.0f ms, %.3f %% of one core; "
                    "%.1f wake-ups a second; frames sent while idle: %lld: %s\n",
                    f.What, f.Seconds, f.ProcessorSeconds * 1e3, f.SharePercent(),
                    f.WakeupsPerSecond(), f.FramesWhileIdle, f.Met() ? "met" : "MISSED");
        for (const TThreadFigure &thread : f.Threads)
            if (thread.Wakeups >= 0.05)
                std::printf("      thread %-16s %6.1f a second\n", qPrintable(thread.Name),
                            thread.Wakeups);
    }
    if (!figures.isEmpty() && idleSeconds != 60)
        std::printf("  (a trial window: the figures are those over 60 s)\n");
    return 0;
}
