// Idle cost of the running front panel: the program itself (a copy of veltrane beside an INI
// file that points COM1 at veltrane-sim, unpaced, and connects at start) with the link up and
// nothing changing. Once the generator holds the fifteen settings, the program's processor
// time (utime + stime of /proc/<pid>/stat) is read at the start and at the end of the window,
// and reported as a share of one core. The program is ended with SIGTERM, as a session ends it.
//
//   bench_idle [--idle_seconds=60]      (shorter only to try things out; the figure is 60 s)

#include "bench/PanelSettings.h"
#include "bench/SecondsFlag.h"
#include "platform/IniFiles.h"
#include "tests/common/PanelIni.h"
#include "tests/common/SimProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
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

namespace {

constexpr double GoalPercent = 0.5;
int idleSeconds = 60;

// Processor time of the whole process (all threads), user and system, in seconds.
std::optional<double> ProcessorSeconds(qint64 pid) {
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

// How often the program's main thread went to sleep and woke up again.
qint64 MainThreadWakeups(qint64 pid) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 switches = 0;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:") ||
            line.startsWith("nonvoluntary_ctxt_switches:"))
            switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
    return switches;
}

// The program as a user runs it: a copy beside its INI file, which points COM1 at the
// simulator and connects at start.
class TPanelRun {
public:
    explicit TPanelRun(const SimProcess &sim) {
        const QString program = dir_.filePath("veltrane");
        QFile::copy(QStringLiteral(VELTRANE_PANEL_EXECUTABLE), program);
        WritePanelIni(dir_.filePath("veltrane.ini"), true, sim.LinkPath());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_RUNTIME_DIR", dir_.path());
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        process_.start(program, {});
        process_.waitForStarted(5000);
    }
    ~TPanelRun() {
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

private:
    QTemporaryDir dir_;
    QProcess process_;
};

bool WaitForPanelSettings(const SimProcess &sim, const TPanelRun &panel) {
    QElapsedTimer waited;
    waited.start();
    while (!HoldsPanelSettings(sim.State())) {
        if (waited.elapsed() > 20000 || !panel.IsRunning())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct TIdleFigure {
    double Seconds = 0;
    double ProcessorSeconds = 0;
    double Wakeups = 0;
    qint64 FramesWhileIdle = 0;
    double SharePercent() const { return ProcessorSeconds / Seconds * 100; }
};
std::optional<TIdleFigure> lastFigure;

void BM_IdleWithLinkUp(benchmark::State &state) {
    for (auto _ : state) {
        SimProcess sim({"--baud", "0"});
        TPanelRun panel(sim);
        if (!WaitForPanelSettings(sim, panel)) {
            state.SkipWithError("the generator never held the panel's fifteen settings");
            return;
        }
        const qint64 frames = sim.State().value("Frames");
        const qint64 wakeups = MainThreadWakeups(panel.Pid());
        const std::optional<double> before = ProcessorSeconds(panel.Pid());
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(idleSeconds));
        const std::optional<double> after = ProcessorSeconds(panel.Pid());
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        TIdleFigure figure;
        figure.Seconds = elapsed.count();
        figure.Wakeups = double(MainThreadWakeups(panel.Pid()) - wakeups);
        figure.FramesWhileIdle = sim.State().value("Frames") - frames;
        if (!before || !after) {
            state.SkipWithError("the program's processor time could not be read");
            return;
        }
        figure.ProcessorSeconds = *after - *before;
        if (!panel.Terminate()) {
            state.SkipWithError("the program did not close on SIGTERM");
            return;
        }
        state.SetIterationTime(figure.Seconds);
        state.counters["processor_ms"] = figure.ProcessorSeconds * 1e3;
        state.counters["share_of_core_pct"] = figure.SharePercent();
        state.counters["wakeups_per_s"] = figure.Wakeups / figure.Seconds;
        state.counters["frames_while_idle"] = double(figure.FramesWhileIdle);
        lastFigure = figure;
    }
}
BENCHMARK(BM_IdleWithLinkUp)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Takes --idle_seconds=N out of the arguments.

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    TakeSecondsFlag(argc, argv, "--idle_seconds=", idleSeconds);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (lastFigure) {
        const TIdleFigure &f = *lastFigure;
        std::printf("\nIdle cost of the running panel (QT_QPA_PLATFORM=offscreen), link up against "
                    "veltrane-sim --baud 0, nothing changing, over %.1f s:\n"
                    "  processor time %.0f ms, %.3f %% of one core; goal <= %.1f %%: %s\n"
                    "  main thread woke %.1f times a second; frames sent while idle: %lld\n",
                    f.Seconds, f.ProcessorSeconds * 1e3, f.SharePercent(), GoalPercent,
                    f.SharePercent() <= GoalPercent ? "met" : "MISSED", f.Wakeups / f.Seconds,
                    f.FramesWhileIdle);
        if (idleSeconds != 60)
            std::printf("  (a trial window: the figure is the one over 60 s)\n");
    }
    return 0;
}
