// VXI-11 against the raw SCPI socket:
// - *IDN? round trip over VXI-11 (device_write, then device_read) against the same over the raw
//   socket, both servers on a thread of their own over one instrument (goal <= 1.5 x);
// - `FREQ <f>;*OPC?` round trip over VXI-11 through `veltrane-ctl serve` against veltrane-sim
//   at 19200 baud, as a ratio to veltrane-ctl's own `set` per frame (goal <= 1.3 x);
// - 20 VXI-11 clients sending queries at once against the panel's windows in this process, for
//   60 s: replies that are not the expected ones (goal: none), and the window's longest stall,
//   the lateness of a 10 ms timer on the window's thread; the same window without clients first.
// The benchmark runs in a network namespace of its own where it can make one, so that serve's
// portmapper never answers on the machine's port 111; without one, the serve figure is skipped.
//
//   bench_vxi11 [--clients_seconds=60]      (shorter only to try things out)

#include "bench/ClientsAgainstThePanel.h"
#include "bench/CtlScript.h"
#include "bench/SecondsFlag.h"
#include "lan/Rpc.h"
#include "lan/Vxi11.h"
#include "lan/Vxi11Server.h"
#include "lan/Xdr.h"
#include "link/RegisterCache.h"
#include "model/PanelModel.h"
#include "panel/Application.h"
#include "panel/Program.h"
#include "scpi/ScpiServer.h"
#include "tests/common/PanelIni.h"
#include "tests/common/PanelRemote.h"
#include "tests/common/SimProcess.h"
#include "tests/remote/FakeInstrument.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <sched.h>
#include <thread>
#include <vector>

#ifndef VELTRANE_CTL_EXECUTABLE
#error "VELTRANE_CTL_EXECUTABLE must name the veltrane-ctl program"
#endif

namespace {

// The number of script lines handed to CtlMsPerFrame, which derives veltrane-ctl's milliseconds
// per frame for BM_CtlSetPerFrame.
constexpr int ScriptLines = 200;
// True only when main both entered a network namespace of its own and brought its loopback up.
// BM_FreqOpcVxi11 skips without it.
bool ownNetwork = false;
// Figures carried from one benchmark to a later one and to main's summary. Zero means not
// measured, so each ratio is formed only when both of its sides are positive. That is why
// BM_IdnRaw and BM_CtlSetPerFrame are registered before the benchmarks that divide by them.
double idnRawUs = 0, idnVxi11Us = 0, ctlMsPerFrame = 0, freqVxi11Ms = 0;
constexpr int Clients = 20;
// Overwritten from --clients_seconds= in main before the benchmarks run.
int clientsSeconds = 60;
// Keyed by client count, so main prints the run without clients before the run with 20.
std::map<int, TClientsRun> clientsFigures;

// Both servers over one instrument that settles every setting at once, on a thread
// of their own, as the panel's are on the window's thread.
class TServers {
public:
    // The instrument and both servers are built on thread_, through context_ moved there first.
    // BlockingQueuedConnection makes the constructor wait, so the ports are set when it returns.
    // Listening on port 0 takes a free port. The client connects straight to that port, so no
    // portmapper is involved.
    TServers() {
        thread_.start();
        context_.moveToThread(&thread_);
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                instrument_ = std::make_unique<TFakeInstrument>();
                raw_ = std::make_unique<TScpiServer>(*instrument_);
                raw_->Listen(QHostAddress(QHostAddress::LocalHost), 0);
                vxi11_ = std::make_unique<TVxi11Server>(*instrument_);
                vxi11_->RpcbindSocket.clear();
                vxi11_->OwnPortmapper = false;
                vxi11_->Listen(QHostAddress(QHostAddress::LocalHost), 0);
                rawPort_ = raw_->Port();
                vxi11Port_ = vxi11_->Port();
            },
            Qt::BlockingQueuedConnection);
    }
    // Tears down on the thread that built the servers. The servers go before the instrument they
    // were given. Only then is the thread stopped and joined.
    ~TServers() {
        QMetaObject::invokeMethod(
            &context_,
            [this] {
                vxi11_.reset();
                raw_.reset();
                instrument_.reset();
            },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }
    quint16 RawPort() const { return rawPort_; }
    quint16 Vxi11Port() const { return vxi11Port_; }

private:
    QThread thread_;
    QObject context_;
    std::unique_ptr<TFakeInstrument> instrument_;
    std::unique_ptr<TScpiServer> raw_;
    std::unique_ptr<TVxi11Server> vxi11_;
    quint16 rawPort_ = 0, vxi11Port_ = 0;
};

// Waits up to 10 s for each arrival until a whole line is in. On a timeout it returns empty, which
// fails the callers' "Veltrane" check.
QByteArray AskRaw(QTcpSocket &socket, const QByteArray &line) {
    socket.write(line + '\n');
    socket.flush();
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(10000))
            return {};
    return socket.readLine().trimmed();
}

// A VXI-11 client that waits for each reply, as a VISA library does.
class TVxi11Client {
public:
    // Sends create_link with client id 1, no lock, lock timeout 0 and device "inst0". link_ stays
    // 0 when the connection or the call fails, and Linked reports that.
    explicit TVxi11Client(quint16 port) {
        socket_.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        if (!socket_.waitForConnected(5000))
            return;
        TXdrWriter arguments;
        arguments.Signed(1).Boolean(false).Unsigned(0).Opaque("inst0");
        TXdrReader results(Call(Vxi11::cpCreateLink, arguments.Bytes()));
        if (results.Signed() == Vxi11::erNone)
            link_ = results.Unsigned();
    }
    bool Linked() const { return link_ != 0; }

    // Sends device_write with the link, the I/O timeout, lock timeout 0, the END flag and the
    // line. It then sends device_read for at most 4096 bytes with lock timeout 0, no flags and no
    // termination character. The read's reason word is read and dropped before the data. Any error
    // code gives an empty reply.
    QByteArray Ask(const QByteArray &line, quint32 ioTimeout = 10000) {
        TXdrWriter write;
        write.Unsigned(link_).Unsigned(ioTimeout).Unsigned(0).Unsigned(Vxi11::flEnd).Opaque(line);
        if (TXdrReader(Call(Vxi11::cpDeviceWrite, write.Bytes())).Signed() != Vxi11::erNone)
            return {};
        TXdrWriter read;
        read.Unsigned(link_).Unsigned(4096).Unsigned(ioTimeout).Unsigned(0).Unsigned(0).Unsigned(0);
        TXdrReader results(Call(Vxi11::cpDeviceRead, read.Bytes()));
        if (results.Signed() != Vxi11::erNone)
            return {};
        results.Signed();
        return results.Opaque(4096).trimmed();
    }

private:
    // Each call takes the next transaction id and is sent record-marked. Only one call is
    // outstanding at a time, so the first whole record that arrives is taken as its reply. Waiting
    // gives up after 10 s without data, and an unreadable reply also yields empty results.
    QByteArray Call(quint32 procedure, const QByteArray &arguments) {
        socket_.write(Rpc::Record(Rpc::CallMessage(++xid_, Vxi11::CoreProgram, Vxi11::CoreVersion,
                                                   procedure, arguments)));
        socket_.flush();
        for (;;) {
            QList<QByteArray> records = reader_.Take(socket_.readAll());
            if (!records.isEmpty()) {
                const std::optional<Rpc::TReply> reply = Rpc::ReadReply(records.first());
                return reply ? reply->Results : QByteArray();
            }
            if (!socket_.waitForReadyRead(10000))
                return {};
        }
    }

    QTcpSocket socket_;
    Rpc::TRecordReader reader_{1024 * 1024};
    quint32 xid_ = 0;
    quint32 link_ = 0;
};

void BM_IdnRaw(benchmark::State &state) {
    TServers servers;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), servers.RawPort());
    if (!socket.waitForConnected(5000)) {
        state.SkipWithError("no raw socket");
        return;
    }
    // The timer spans the whole loop and is divided by the iteration count. For example, 3 s over
    // 60000 round trips gives 50 us.
    QElapsedTimer elapsed;
    elapsed.start();
    for (auto _ : state)
        if (!AskRaw(socket, "*IDN?").startsWith("Veltrane")) {
            state.SkipWithError("wrong reply");
            return;
        }
    idnRawUs = double(elapsed.nsecsElapsed()) / 1e3 / double(state.iterations());
    state.counters["round_trip_us"] = idnRawUs;
}
BENCHMARK(BM_IdnRaw)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_IdnVxi11(benchmark::State &state) {
    TServers servers;
    TVxi11Client client(servers.Vxi11Port());
    if (!client.Linked()) {
        state.SkipWithError("no VXI-11 link");
        return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    for (auto _ : state)
        if (!client.Ask("*IDN?").startsWith("Veltrane")) {
            state.SkipWithError("wrong reply");
            return;
        }
    idnVxi11Us = double(elapsed.nsecsElapsed()) / 1e3 / double(state.iterations());
    state.counters["round_trip_us"] = idnVxi11Us;
    // Filled only when BM_IdnRaw has run earlier in this process.
    if (idnRawUs > 0)
        state.counters["of_raw"] = idnVxi11Us / idnRawUs;
}
BENCHMARK(BM_IdnVxi11)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(3.0);

void BM_CtlSetPerFrame(benchmark::State &state) {
    // CtlMsPerFrame does the measuring and reports its own skip, leaving nothing to do here but
    // keep the figure.
    const std::optional<double> msPerFrame = CtlMsPerFrame(state, ScriptLines);
    if (!msPerFrame)
        return;
    ctlMsPerFrame = *msPerFrame;
    state.counters["ms_per_frame"] = ctlMsPerFrame;
}
BENCHMARK(BM_CtlSetPerFrame)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FreqOpcVxi11(benchmark::State &state) {
    // Without a namespace of its own, serve would answer the portmapper on the machine's own port
    // 111.
    if (!ownNetwork) {
        state.SkipWithError("no network namespace of its own (needs root): serve would answer "
                            "the portmapper on the machine's port 111");
        return;
    }
    SimProcess sim({}, SimProcess::WithoutStateFile);
    QTemporaryDir dir;
    WritePanelIni(dir.filePath("veltrane.ini"), true);
    QProcess serve;
    serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    serve.start(QStringLiteral(VELTRANE_CTL_EXECUTABLE),
                {"--ini", dir.filePath("veltrane.ini"), "serve", "--port", sim.LinkPath(),
                 "--remote", "0"});
    // The VXI-11 port is read from serve's output. Lines are read until one matches or 10 s pass
    // without output. In that case port stays 0, the client cannot link, and the benchmark is
    // skipped below.
    static const QRegularExpression vxi11(QStringLiteral("^VXI-11 on [^ ]+:(\\d+)"));
    quint16 port = 0;
    while (port == 0 && (serve.canReadLine() || serve.waitForReadyRead(10000))) {
        const QRegularExpressionMatch match =
            vxi11.match(QString::fromUtf8(serve.readLine().trimmed()));
        if (match.hasMatch())
            port = quint16(match.captured(1).toUInt());
    }
    TVxi11Client client(port);
    // The settings the server sends at its start go out first.
    if (!client.Linked() || client.Ask("*OPC?", 30000) != "1") {
        state.SkipWithError("veltrane-ctl serve did not answer over VXI-11");
        return;
    }
    // The frequency rises by one on each iteration, so no two FREQ commands in a row carry the
    // same value.
    qint64 frequency = 1000;
    QElapsedTimer elapsed;
    qint64 nanoseconds = 0;
    for (auto _ : state) {
        // Restarted each iteration, so only the round trip itself is summed into nanoseconds.
        elapsed.start();
        if (client.Ask("FREQ " + QByteArray::number(frequency++) + ";*OPC?") != "1") {
            state.SkipWithError("no acknowledgement");
            return;
        }
        nanoseconds += elapsed.nsecsElapsed();
    }
    freqVxi11Ms = double(nanoseconds) / 1e6 / double(state.iterations());
    state.counters["round_trip_ms"] = freqVxi11Ms;
    if (ctlMsPerFrame > 0)
        state.counters["of_ctl_set"] = freqVxi11Ms / ctlMsPerFrame;
    // Stops serve before the sim process it talks to is destroyed at scope end.
    serve.terminate();
    serve.waitForFinished(10000);
}
BENCHMARK(BM_FreqOpcVxi11)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

// Queries whose replies do not change while nothing is set.
const std::vector<std::pair<QByteArray, QByteArray>> &Queries() {
    // No query sets anything, so each listed reply holds for as long as the run lasts.
    static const std::vector<std::pair<QByteArray, QByteArray>> queries = {
        {"FREQ?", "1000000"},
        {"POW?;FUNC?", "-60.0;SING"},
        {"SYST:ERR?", "0,\"No error\""},
        {"OUTP?;OUTP2:MODE?;:FILT?", "0;OFF;0"},
        {"*STB?", "0"},
    };
    return queries;
}

void BM_Vxi11ClientsAgainstThePanel(benchmark::State &state) {
    // Either 0 or Clients. The run with 0 measures the window's stall with no VXI-11 traffic as
    // the baseline.
    const int clients = int(state.range(0));
    TServingPanel panel;
    const quint16 port = panel.WaitForPort(panel.Remote().Vxi11Server());
    if (port == 0) {
        state.SkipWithError("the panel does not serve VXI-11");
        return;
    }
    for (auto _ : state)
        clientsFigures[clients] =
            RunClients(clients, clientsSeconds, std::numeric_limits<double>::infinity(),
                       [port](int i, const std::atomic<bool> &stop, std::atomic<qint64> &asked,
                              std::atomic<qint64> &wrong) {
                           // Each client starts at its own offset into Queries and cycles from
                           // there. Client 3, for example, asks entries 3, 4, 0, 1, 2, 3 and so
                           // on, so the clients interleave different queries. A failed link counts
                           // as one wrong reply and asks nothing.
                           TVxi11Client client(port);
                           if (!client.Linked())
                               ++wrong;
                           for (size_t n = size_t(i); client.Linked() && !stop; ++n) {
                               const auto &[line, reply] = Queries()[n % Queries().size()];
                               if (client.Ask(line) != reply)
                                   ++wrong;
                               ++asked;
                           }
                       });
    const TClientsRun &figure = clientsFigures[clients];
    // Queries over the run's measured seconds; for example, 120000 queries in 60 s gives 2000 per
    // second.
    state.counters["queries_per_s"] = double(figure.Asked) / figure.Seconds;
    state.counters["wrong_replies"] = double(figure.Wrong);
    state.counters["longest_stall_ms"] = figure.LongestStallMs;
}
BENCHMARK(BM_Vxi11ClientsAgainstThePanel)
    ->Arg(0)
    ->Arg(Clients)
    ->UseRealTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace

int main(int argc, char **argv) {
    // Called before the application or any thread exists, so everything started later runs in the
    // new namespace. Its loopback starts down, which is why ip is run to bring it up.
    if (::unshare(CLONE_NEWNET) == 0)
        ownNetwork = QProcess::execute(QStringLiteral("ip"), {"link", "set", "lo", "up"}) == 0;
    // The offscreen platform lets the panel's windows run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    // Read before benchmark::Initialize and ReportUnrecognizedArguments look at the arguments.
    TakeSecondsFlag(argc, argv, "--clients_seconds=", clientsSeconds);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Each summary line is printed only for figures that were actually measured.
    if (idnRawUs > 0 && idnVxi11Us > 0)
        std::printf("*IDN? round trip: VXI-11 %.1f us, raw socket %.1f us: %.2f x; goal <= 1.5 x\n",
                    idnVxi11Us, idnRawUs, idnVxi11Us / idnRawUs);
    if (freqVxi11Ms > 0 && ctlMsPerFrame > 0)
        std::printf("FREQ <f>;*OPC? over VXI-11 %.2f ms, veltrane-ctl set %.2f ms a frame: %.2f x; "
                    "goal <= 1.3 x\n",
                    freqVxi11Ms, ctlMsPerFrame, freqVxi11Ms / ctlMsPerFrame);
    for (const auto &[clients, figure] : clientsFigures)
        std::printf("%d VXI-11 clients for %.0f s: %lld queries, %lld wrong replies, the "
                    "window's longest stall %.1f ms\n",
                    clients, figure.Seconds, figure.Asked, figure.Wrong, figure.LongestStallMs);
    return 0;
}
