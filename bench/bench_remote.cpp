// Remote control against veltrane-sim:
// - veltrane-ctl's own `set` per frame in a script (`veltrane-ctl run -` with many `set freq1`
//   lines, the run's time divided by its lines), against the simulator paced at 19200 baud;
// - `FREQ <f>;*OPC?` round trip through `veltrane-ctl serve` against the same simulator, as a
//   ratio to that figure (goal <= 1.3) and to the frame's wire time (8 bytes, 4.2 ms);
// - 20 clients sending queries at once against the panel's windows in this process, for 60 s:
//   replies that are not the expected ones (goal: none), and the window's longest stall, the
//   lateness of a 10 ms timer on the window's thread (goal <= 50 ms); the same window without
//   clients first, for what the machine's own load does to the timer.
//
//   bench_remote [--clients_seconds=60]      (shorter only to try things out)

#include "bench/ClientsAgainstThePanel.h"
#include "bench/CtlScript.h"
#include "bench/SecondsFlag.h"
#include "panel/Application.h"
#include "panel/Program.h"
#include "tests/common/PanelIni.h"
#include "tests/common/PanelRemote.h"
#include "tests/common/SimProcess.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#ifndef VELTRANE_CTL_EXECUTABLE
#error "VELTRANE_CTL_EXECUTABLE must name the veltrane-ctl program"
#endif

namespace {

constexpr double ByteSeconds = 10.0 / 19200;
// Command, "R", four data bytes, check byte, "!".
constexpr int FrequencyFrameBytes = 8;
constexpr double RoundTripGoal = 1.3;
constexpr double StallGoalMs = 50;
constexpr int ScriptLines = 200;
constexpr int Clients = 20;
int clientsSeconds = 60;

double ctlMsPerFrame = 0;
double roundTripMs = 0;
// By the number of clients: none shows what the machine's own load does to the window.
std::map<int, TClientsRun> clientsFigures;

// A client that waits for each reply; the server is in another process or on another thread.
QByteArray Ask(QTcpSocket &socket, const QByteArray &line) {
    socket.write(line + '\n');
    socket.flush();
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(10000))
            return {};
    return socket.readLine().trimmed();
}

// veltrane-ctl serve on the simulator, on a free port it names.
class TServe {
public:
    explicit TServe(const SimProcess &sim) {
        WritePanelIni(dir_.filePath("veltrane.ini"), true);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(VELTRANE_CTL_EXECUTABLE),
                       {"--ini", dir_.filePath("veltrane.ini"), "serve", "--port", sim.LinkPath(),
                        "--remote", "0", "--no-vxi11"});
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        static const QRegularExpression listening(QStringLiteral(":(\\d+)$"));
        const QRegularExpressionMatch match =
            listening.match(QString::fromUtf8(process_.readLine().trimmed()));
        port_ = match.hasMatch() ? quint16(match.captured(1).toUInt()) : 0;
    }
    ~TServe() {
        process_.terminate();
        process_.waitForFinished(10000);
    }
    quint16 Port() const { return port_; }

private:
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
};

void BM_CtlSetPerFrame(benchmark::State &state) {
    const std::optional<double> msPerFrame = CtlMsPerFrame(state, ScriptLines);
    if (!msPerFrame)
        return;
    ctlMsPerFrame = *msPerFrame;
    state.counters["ms_per_frame"] = ctlMsPerFrame;
    state.counters["wire_ms"] = FrequencyFrameBytes * ByteSeconds * 1e3;
}
BENCHMARK(BM_CtlSetPerFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FreqOpcRoundTrip(benchmark::State &state) {
    SimProcess sim({}, SimProcess::WithoutStateFile);
    TServe serve(sim);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), serve.Port());
    // The settings the server sends at its start go out first.
    if (serve.Port() == 0 || !socket.waitForConnected(5000) || Ask(socket, "*OPC?") != "1") {
        state.SkipWithError("veltrane-ctl serve did not answer");
        return;
    }
    qint64 frequency = 1000;
    QElapsedTimer elapsed;
    qint64 nanoseconds = 0;
    for (auto _ : state) {
        elapsed.start();
        if (Ask(socket, "FREQ " + QByteArray::number(frequency++) + ";*OPC?") != "1") {
            state.SkipWithError("no acknowledgement");
            return;
        }
        nanoseconds += elapsed.nsecsElapsed();
    }
    roundTripMs = double(nanoseconds) / 1e6 / double(state.iterations());
    state.counters["round_trip_ms"] = roundTripMs;
    state.counters["of_wire"] = roundTripMs / (FrequencyFrameBytes * ByteSeconds * 1e3);
    if (ctlMsPerFrame > 0)
        state.counters["of_ctl_set"] = roundTripMs / ctlMsPerFrame;
}
BENCHMARK(BM_FreqOpcRoundTrip)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

// Queries whose replies do not change while nothing is set.
struct TQuery {
    QByteArray Line;
    QByteArray Reply;
};
const std::vector<TQuery> &Queries() {
    static const std::vector<TQuery> queries = {
        {"FREQ?", "1000000"},
        {"POW?;FUNC?", "-60.0;SING"},
        {"SYST:ERR?", "0,\"No error\""},
        {"OUTP?;OUTP2:MODE?;:FILT?", "0;OFF;0"},
        {"*STB?", "0"},
    };
    return queries;
}

// One client on a thread of its own, asking until told to stop.
void RunClient(quint16 port, int first, const std::atomic<bool> &stop, std::atomic<qint64> &asked,
               std::atomic<qint64> &wrong) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!socket.waitForConnected(5000)) {
        ++wrong;
        return;
    }
    for (size_t i = size_t(first); !stop; ++i) {
        const TQuery &query = Queries()[i % Queries().size()];
        if (Ask(socket, query.Line) != query.Reply)
            ++wrong;
        ++asked;
    }
}

void BM_ClientsAgainstThePanel(benchmark::State &state) {
    const int clients = int(state.range(0));
    // The raw socket's figures: VXI-11 would look for the machine's portmapper.
    TServingPanel panel;
    const quint16 port = panel.WaitForPort(panel.Remote().Server());
    if (port == 0) {
        state.SkipWithError("the panel does not serve");
        return;
    }
    for (auto _ : state)
        clientsFigures[clients] = RunClients(
            clients, clientsSeconds, StallGoalMs,
            [port](int i, const std::atomic<bool> &stop, std::atomic<qint64> &asked,
                   std::atomic<qint64> &wrong) { RunClient(port, i, stop, asked, wrong); });
    const TClientsRun &figure = clientsFigures[clients];
    state.counters["queries_per_s"] = double(figure.Asked) / figure.Seconds;
    state.counters["wrong_replies"] = double(figure.Wrong);
    state.counters["longest_stall_ms"] = figure.LongestStallMs;
    state.counters["stalls_over_goal"] = double(figure.LongStalls);
}
BENCHMARK(BM_ClientsAgainstThePanel)
    ->Arg(0)
    ->Arg(Clients)
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

QByteArray LoadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("unknown");
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    TakeSecondsFlag(argc, argv, "--clients_seconds=", clientsSeconds);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const QByteArray loadBefore = LoadAverage();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nLoad average (1, 5, 15 min) before: %s; after: %s\n", loadBefore.constData(),
                LoadAverage().constData());
    if (roundTripMs > 0 && ctlMsPerFrame > 0)
        std::printf("FREQ <f>;*OPC? round trip %.2f ms, veltrane-ctl set %.2f ms a frame: "
                    "%.2f x; goal <= %.1f x: %s\n",
                    roundTripMs, ctlMsPerFrame, roundTripMs / ctlMsPerFrame, RoundTripGoal,
                    roundTripMs / ctlMsPerFrame <= RoundTripGoal ? "met" : "MISSED");
    if (clientsFigures.count(0))
        std::printf("No client for %.1f s: longest stall of the window %.1f ms, %lld over %.0f ms "
                    "(the machine's own share)\n",
                    clientsFigures[0].Seconds, clientsFigures[0].LongestStallMs,
                    static_cast<long long>(clientsFigures[0].LongStalls), StallGoalMs);
    if (clientsFigures.count(Clients)) {
        const TClientsRun &f = clientsFigures[Clients];
        std::printf("%d clients for %.1f s: %lld queries, %lld wrong replies; longest stall of "
                    "the window %.1f ms, %lld over %.0f ms; goal no wrong reply and <= %.0f ms: "
                    "%s\n",
                    Clients, f.Seconds, static_cast<long long>(f.Asked),
                    static_cast<long long>(f.Wrong), f.LongestStallMs,
                    static_cast<long long>(f.LongStalls), StallGoalMs, StallGoalMs,
                    f.Wrong == 0 && f.LongestStallMs <= StallGoalMs ? "met" : "MISSED");
        if (clientsSeconds != 60)
            std::printf("  (a trial window: the figure is the one over 60 s)\n");
    }
    return 0;
}
