// The link against veltrane-sim on a pty:
// - host overhead of one SendCommand against the unpaced simulator, as a share of the frame's
//   wire time at 19200 baud (6 bytes, 3.125 ms);
// - SendAll of the fifteen panelSlots the panel fills against the simulator paced at 19200 baud, as
//   a ratio to the wire time of its 92 bytes (47.9 ms);
// - the clock configuration transfer against the simulator paced at 19200 baud, as ratios to
//   the wire time: a flash, 106 bytes out and 22 in (66.7 ms), and the readback of the header
//   word, 4 bytes out and 6 in (5.2 ms).

#include "link/ClockTransfer.h"
#include "link/CommandProtocol.h"
#include "link/RegisterCache.h"
#include "platform/ComDrv32.h"
#include "tests/common/SimProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr double ByteSeconds = 10.0 / 19200;

struct Link {
    TCommPortDriver driver;
    RegisterCache cache;
    CommandProtocol protocol{driver, cache};

    explicit Link(const SimProcess &sim) {
        driver.SetComPortDevice(sim.LinkPath());
        driver.OpenPort();
    }
};

int WireBytes(quint8 command) {
    return 4 + *CommandProtocol::DataLength(command); // command, "R", data, check, "!"
}

void BM_SendCommandUnpaced(benchmark::State &state) {
    SimProcess sim({"--baud", "0"}, SimProcess::WithoutStateFile);
    Link link(sim);
    if (!link.protocol.Handshake(1)) {
        state.SkipWithError("no handshake");
        return;
    }
    qint32 value = 0;
    for (auto _ : state) {
        if (!link.protocol.SendCommand(3, value++ & 0x3FF))
            state.SkipWithError("frame failed");
    }
    const double wire = WireBytes(3) * ByteSeconds;
    state.counters["wire_ms"] = wire * 1e3;
    state.counters["share_of_wire"] =
        benchmark::Counter(double(state.iterations()) * wire,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SendCommandUnpaced)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The floor under the figure above: the same frame with bare system calls on the same pty, so
// the difference is what the driver and the protocol add.
bool RawReceive(int fd, char expected) {
    pollfd p{fd, POLLIN, 0};
    char c = 0;
    return ::poll(&p, 1, 1000) == 1 && ::read(fd, &c, 1) == 1 && c == expected;
}

void BM_RawFrameUnpaced(benchmark::State &state) {
    SimProcess sim({"--baud", "0"}, SimProcess::WithoutStateFile);
    const int fd = ::open(QFile::encodeName(sim.LinkPath()).constData(), O_RDWR | O_NOCTTY);
    termios raw{};
    tcgetattr(fd, &raw);
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    for (auto _ : state) {
        const char command = 3, data[] = {0x01, char(0xF4), char(0xF6)};
        if (::write(fd, &command, 1) != 1 || !RawReceive(fd, 'R') ||
            ::write(fd, data, sizeof data) != sizeof data || !RawReceive(fd, '!'))
            state.SkipWithError("frame failed");
    }
    ::close(fd);
    const double wire = WireBytes(3) * ByteSeconds;
    state.counters["share_of_wire"] =
        benchmark::Counter(double(state.iterations()) * wire,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RawFrameUnpaced)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_SendAllPaced(benchmark::State &state) {
    SimProcess sim({}, SimProcess::WithoutStateFile); // 19200 baud
    Link link(sim);
    const QList<QPair<quint8, qint32>> panelSlots = {
        {1, 1000000}, {2, 2000000}, {3, 1023}, {4, 1023}, {5, 0},  {6, 1800}, {7, 10}, {8, 100},
        {10, 0},      {11, 1},      {13, 0},   {15, 0},   {16, 1}, {17, 0},   {18, 0}};
    int bytes = 0;
    for (const auto &[command, value] : panelSlots) {
        link.cache.StoreCommandValue(command, value);
        bytes += WireBytes(command);
    }
    if (!link.protocol.Handshake(1)) {
        state.SkipWithError("no handshake");
        return;
    }
    for (auto _ : state) {
        if (!link.protocol.SendAll())
            state.SkipWithError("SendAll failed");
    }
    const double wire = bytes * ByteSeconds;
    state.counters["bytes"] = bytes;
    state.counters["wire_ms"] = wire * 1e3;
    state.counters["ratio_to_wire"] =
        benchmark::Counter(double(state.iterations()) * wire,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SendAllPaced)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

constexpr int FlashBytesOut = 1 + 5 * ClockConfigWordCount;
constexpr int FlashBytesIn = 1 + ClockConfigWordCount;
constexpr int ReadBytesOut = 4;
constexpr int ReadBytesIn = 6;

// Bytes each way counted on the port, so the figures show what went over the line.
class CountingPort : public CommPort {
public:
    explicit CountingPort(const SimProcess &sim) {
        driver_.SetComPortDevice(sim.LinkPath());
        driver_.OpenPort();
    }
    bool IsPortOpen() const override { return driver_.IsPortOpen(); }
    bool SendByte(quint8 b) override {
        ++sent_;
        return driver_.SendByte(b);
    }
    bool ReceiveByte(quint8 &b) override {
        const bool received = driver_.ReceiveByte(b);
        received_ += received ? 1 : 0;
        return received;
    }
    int Sent() const { return sent_; }
    int Received() const { return received_; }

private:
    TCommPortDriver driver_;
    int sent_ = 0;
    int received_ = 0;
};

void SetWireCounters(benchmark::State &state, const CountingPort &port, int bytes) {
    const double iterations = double(state.iterations());
    const double wire = bytes * ByteSeconds;
    state.counters["bytes_out"] = port.Sent() / iterations;
    state.counters["bytes_in"] = port.Received() / iterations;
    state.counters["wire_ms"] = wire * 1e3;
    state.counters["ratio_to_wire"] = benchmark::Counter(
        iterations * wire, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FlashClockConfigPaced(benchmark::State &state) {
    SimProcess sim({}, SimProcess::WithoutStateFile); // 19200 baud
    CountingPort port(sim);
    // 20 MHz x 15 on AD9854ASQ; the factors' values do not change what travels.
    TClockConfig config;
    config.Crystal = 20;
    config.PllControl = 0x4F;
    config.MaxOutput = 120000000;
    for (auto _ : state) {
        if (!FlashClockConfig(port, config))
            state.SkipWithError("flash failed");
    }
    SetWireCounters(state, port, FlashBytesOut + FlashBytesIn);
}
BENCHMARK(BM_FlashClockConfigPaced)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);

void BM_ReadConfigWordPaced(benchmark::State &state) {
    SimProcess sim({}, SimProcess::WithoutStateFile);
    CountingPort port(sim);
    for (auto _ : state) {
        if (!ReadConfigWord(port, 0))
            state.SkipWithError("readback failed");
    }
    SetWireCounters(state, port, ReadBytesOut + ReadBytesIn);
}
BENCHMARK(BM_ReadConfigWordPaced)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
