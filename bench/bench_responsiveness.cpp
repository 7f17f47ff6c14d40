// Responsiveness of the front panel's window while the generator answers well, stops answering
// or answers badly: how long its event loop cannot answer.
//
// The probe is in-process. The bench builds the program's five windows itself (TPanelProgram on
// an INI file whose section Ports points COM1 at veltrane-sim, auto-connect on, the real serial
// driver) on the offscreen platform, under the program's own application class, and runs a
// 10 ms timer on the same event loop. Each time it fires, the time since the previous firing
// less the interval is its lateness: how long a click or a window-manager ping would have
// waited. The kernel's scheduler statistics of the main thread split each stall into its time
// on a processor, its time waiting for one (the machine's load, left out of the "own" figures)
// and the rest, in which it slept in a call. Changes go through the window's own controls: a
// step of the left knob, every fifth one a click on the sin(x)/x filter button (a switch, sent
// at once).
//
// Scenarios, each against a veltrane-sim of its own:
//   alone     the probe without windows: what the machine's load alone does to it, 10 s
//   healthy   19200 baud, a change every 200 ms, 10 s
//   stopped   as healthy; 3 s in, the generator stops answering (SIGSTOP, its adapter still
//             there), 20 s more
//   start     start-up against a silent generator (--silent): the windows built inside the
//             running event loop, 15 s; the time to their first paint. From outside: the real
//             program on an Xvfb server of its own, the time from its start to its window on the
//             screen; and veltrane_startup_probe, the time from its spawn to its first frame
//   faulty    5 % of reply bytes dropped and 5 % corrupted, a change every 200 ms, 20 s
//   flash     the clock dialog open, the generator stopped, Flash clicked, 15 s
//   close     the generator stopped, a knob step and at once the close request: the figures up
//             to the window hidden, and the time to the windows destroyed. From outside: the real
//             program on Xvfb, the generator stopped once it holds the settings, SIGTERM (which
//             closes the window as its close box does); the times to the window off the screen
//             and to the process's end
// For each: the longest stall, the 99th percentile of the lateness and the share of the time
// the window could not answer within 100 ms. Stall figures depend on the machine's load: run
// them on a quiet machine, and read them beside the "alone" row.
//
//   bench_responsiveness [--benchmark_filter=alone|healthy|stopped|start|faulty|flash|close]

#include "bench/PanelSettings.h"
#include "bench/XvfbServer.h"
#include "clock/Speedprops.h"
#include "controls/Knob.h"
#include "panel/Application.h"
#include "panel/Program.h"
#include "platform/MessageBox.h"
#include "platform/Torrybtn.h"
#include "tests/common/PanelIni.h"
#include "tests/common/SimProcess.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

#ifndef VELTRANE_STARTUP_PROBE
#error "VELTRANE_STARTUP_PROBE must name the start-up probe"
#endif
#ifndef VELTRANE_PANEL_EXECUTABLE
#error "VELTRANE_PANEL_EXECUTABLE must name the veltrane program"
#endif

namespace {

constexpr double GoalStallMs = 50;
constexpr double GoalShownSeconds = 0.5;
constexpr double BoundCloseSeconds = 8;
constexpr int ProbeInterval = 10;
constexpr int ChangeInterval = 200;
// A wait for the panel to enter the link; a faulty line may need the "Connected" button.
constexpr int ConnectTimeout = 15000;

// The clock of the probe and of every moment the scenarios take, in milliseconds.
class TClock {
public:
    TClock() { clock_.start(); }
    double Now() const { return double(clock_.nsecsElapsed()) * 1e-6; }

private:
    QElapsedTimer clock_;
};
const TClock &Clock() {
    static const TClock clock;
    return clock;
}

// Runs the event loop for ms, or until done says so (looked at every probe interval).
void RunEventLoop(int ms, const std::function<bool()> &done = {}) {
    QEventLoop loop;
    QTimer end;
    end.setSingleShot(true);
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    end.start(ms);
    QTimer look;
    if (done) {
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        look.start(ProbeInterval);
    }
    loop.exec();
}

// The main thread's time on a processor and time spent ready but waiting for one, from the
// kernel's scheduler statistics.
struct TSchedulerTimes {
    double RunMs = 0;
    double QueuedMs = 0;
};

class TSchedulerStat {
public:
    TSchedulerStat() : fd_(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC)) {}
    ~TSchedulerStat() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    TSchedulerStat(const TSchedulerStat &) = delete;
    TSchedulerStat &operator=(const TSchedulerStat &) = delete;

    TSchedulerTimes Read() const {
        char text[128] = {};
        long long run = 0, queued = 0;
        if (fd_ >= 0 && ::pread(fd_, text, sizeof text - 1, 0) > 0 &&
            std::sscanf(text, "%lld %lld", &run, &queued) == 2)
            return {double(run) * 1e-6, double(queued) * 1e-6};
        return {};
    }

private:
    int fd_;
};

// One stretch in which the event loop did not come round to the probe, beyond its interval:
// split into the main thread's time on a processor, its time waiting for one (the machine's
// load) and the rest, in which it slept in a call.
struct TStall {
    double LateMs = 0;
    double RunMs = 0;
    double QueuedMs = 0;
    // Less the time the machine kept the processor from the program.
    double OwnMs() const { return std::max(0.0, LateMs - QueuedMs); }
    double BlockedMs() const { return std::max(0.0, LateMs - QueuedMs - RunMs); }
};

// The 10 ms timer on the window's event loop and the moments it fired.
class TLatenessProbe {
public:
    TLatenessProbe() {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(ProbeInterval);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Fire(); });
        Fire();
        timer_.start();
    }

    // The stall of each firing after from, up to the first firing at or after to.
    std::vector<TStall> Stalls(double from, double to) const {
        std::vector<TStall> stalls;
        for (size_t i = 1; i < fired_.size() && fired_[i - 1].At < to; ++i) {
            if (fired_[i].At <= from)
                continue;
            const TFiring &a = fired_[i - 1], &b = fired_[i];
            const double late = std::max(0.0, b.At - a.At - ProbeInterval);
            // The scheduler's share of the interval itself is no stall.
            const double queued = std::min(late, b.Times.QueuedMs - a.Times.QueuedMs);
            stalls.push_back({late, b.Times.RunMs - a.Times.RunMs, std::max(0.0, queued)});
        }
        return stalls;
    }

private:
    struct TFiring {
        double At = 0;
        TSchedulerTimes Times;
    };
    void Fire() { fired_.push_back({Clock().Now(), scheduler_.Read()}); }

    TSchedulerStat scheduler_;
    QTimer timer_;
    std::vector<TFiring> fired_;
};

struct TStallFigures {
    double Seconds = 0;
    double LongestMs = 0;
    double P99Ms = 0;
    // The share of the time a request would have waited longer than 100 ms.
    double ShareOver100 = 0;
    // The same less the time spent waiting for a processor, and what the longest such was.
    double LongestOwnMs = 0;
    double P99OwnMs = 0;
    TStall LongestOwn;
};

double Percentile99(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(double(values.size()) * 0.99))];
}

TStallFigures StallFigures(const std::vector<TStall> &stalls, double seconds) {
    TStallFigures figures;
    figures.Seconds = seconds;
    if (stalls.empty())
        return figures;
    std::vector<double> late, own;
    double over = 0;
    for (const TStall &stall : stalls) {
        late.push_back(stall.LateMs);
        own.push_back(stall.OwnMs());
        over += std::max(0.0, stall.LateMs - 100);
        figures.LongestMs = std::max(figures.LongestMs, stall.LateMs);
        if (stall.OwnMs() > figures.LongestOwn.OwnMs())
            figures.LongestOwn = stall;
    }
    figures.P99Ms = Percentile99(late);
    figures.LongestOwnMs = figures.LongestOwn.OwnMs();
    figures.P99OwnMs = Percentile99(own);
    figures.ShareOver100 = over / (seconds * 1e3);
    return figures;
}

// What one scenario found; the times are in seconds.
struct TScenarioFigures {
    TStallFigures Stalls;
    std::optional<double> ShownInProcess;
    std::optional<double> ShownFromOutside;
    std::optional<double> WindowGone;
    std::optional<double> WindowsDestroyed;
    // The real program on an X server, seen from outside.
    std::optional<double> MappedFromOutside;
    std::optional<double> GoneFromOutside;
    std::optional<double> EndedFromOutside;
    int Messages = 0;
};
std::map<std::string, TScenarioFigures> results;

// The generator stopped (SIGSTOP) as a generator that stops answering with its adapter still
// there; going on again when this ends, so it can be stopped at the end.
class TStoppedGenerator {
public:
    explicit TStoppedGenerator(const SimProcess &sim) : pid_(pid_t(sim.ProcessId())) {
        ::kill(pid_, SIGSTOP);
    }
    ~TStoppedGenerator() { ::kill(pid_, SIGCONT); }
    TStoppedGenerator(const TStoppedGenerator &) = delete;
    TStoppedGenerator &operator=(const TStoppedGenerator &) = delete;

private:
    pid_t pid_;
};

// Notes when the main window first paints and when it is hidden.
class TWindowWatch : public QObject {
public:
    std::optional<double> FirstPaint;
    std::optional<double> Hidden;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && !FirstPaint)
            FirstPaint = Clock().Now();
        if (event->type() == QEvent::Hide && !Hidden)
            Hidden = Clock().Now();
        return QObject::eventFilter(watched, event);
    }
};

// A left click as the mouse gives it.
void Click(QWidget *widget) {
    const QPointF centre = QRectF(widget->rect()).center();
    const QPointF global = widget->mapToGlobal(centre);
    QMouseEvent press(QEvent::MouseButtonPress, centre, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

// The program's windows on an INI file of their own that points COM1 at the generator.
class TPanel {
public:
    explicit TPanel(const SimProcess &sim) : sim_(sim) {
        WritePanelIni(IniPath(), true, sim.LinkPath());
        // Boxes are counted, not shown: a modal box would wait for a click.
        SetMessageBoxFunction([this](QWidget *, const QString &, const QString &) { ++messages_; });
    }
    ~TPanel() {
        Destroy();
        SetMessageBoxFunction({});
    }
    TPanel(const TPanel &) = delete;
    TPanel &operator=(const TPanel &) = delete;

    QString IniPath() const { return dir_.filePath("veltrane.ini"); }

    // Builds the windows and shows the main window, as the program starts.
    void Start() {
        program_ = std::make_unique<TPanelProgram>(IniPath());
        program_->MainForm.installEventFilter(&watch_);
        program_->MainForm.show();
    }
    // Destroys the windows, as the program does once its main window has closed.
    void Destroy() {
        if (!program_)
            return;
        program_->MainForm.close();
        program_.reset();
    }

    TPanelProgram &Program() { return *program_; }
    const TWindowWatch &Watch() const { return watch_; }
    int Messages() const { return messages_; }

    bool Connected() const { return program_->ConnectionForm().IsConnected(); }

    // Waits for the link to be up, the last state loaded and the generator holding it; clicks
    // "Connected" where the first attempt failed on a faulty line.
    bool WaitForLink() {
        const auto settled = [this] {
            return Connected() && program_->MainForm.Activated() &&
                   HoldsPanelSettings(sim_.State());
        };
        for (int attempt = 0; attempt < 3; ++attempt) {
            RunEventLoop(ConnectTimeout, settled);
            if (settled())
                return true;
            if (!Connected())
                Click(Control<TTorryButton>("Btn41"));
        }
        return false;
    }

    template <typename T> T *Control(const char *name) {
        return program_->MainForm.findChild<T *>(QLatin1String(name));
    }

    // One change through the window: a step of the left knob, every fifth one a click on the
    // filter button.
    void Change() {
        if (++changes_ % 5 == 0) {
            Click(Control<TTorryButton>("Btn31"));
            return;
        }
        TKnob *knob = Control<TKnob>("Knob1");
        knob->SetPosition(qint32(quint32(knob->Position()) + 1));
    }

private:
    const SimProcess &sim_;
    QTemporaryDir dir_;
    std::unique_ptr<TPanelProgram> program_;
    TWindowWatch watch_;
    int messages_ = 0;
    int changes_ = 0;
};

// A generator and the program's windows on it, the link up and the generator holding the
// panel's settings where Ready says so.
struct TSession {
    explicit TSession(const QStringList &simArguments = {}) : Sim(simArguments), Panel(Sim) {
        Panel.Start();
        Ready = Panel.WaitForLink();
    }

    SimProcess Sim;
    TPanel Panel;
    bool Ready = false;
};

// A session for a scenario; none, and the benchmark skipped, where the link never came up.
std::unique_ptr<TSession> ReadySession(benchmark::State &state,
                                       const QStringList &simArguments = {}) {
    auto session = std::make_unique<TSession>(simArguments);
    if (session->Ready)
        return session;
    state.SkipWithError("the panel never entered the link");
    return nullptr;
}

// A change every 200 ms for as long as it lives.
class TChanges {
public:
    explicit TChanges(TPanel &panel) {
        QObject::connect(&timer_, &QTimer::timeout, [&panel] { panel.Change(); });
        timer_.start(ChangeInterval);
    }

private:
    QTimer timer_;
};

// Runs the event loop for ms and returns the stall figures over that time.
TStallFigures Observe(const TLatenessProbe &probe, int ms) {
    const double from = Clock().Now();
    RunEventLoop(ms);
    const double to = Clock().Now();
    return StallFigures(probe.Stalls(from, to), (to - from) * 1e-3);
}

void Record(benchmark::State &state, const std::string &name, const TScenarioFigures &figures) {
    state.SetIterationTime(figures.Stalls.Seconds);
    state.counters["longest_stall_ms"] = figures.Stalls.LongestMs;
    state.counters["p99_late_ms"] = figures.Stalls.P99Ms;
    state.counters["over_100ms_pct"] = figures.Stalls.ShareOver100 * 100;
    state.counters["longest_own_ms"] = figures.Stalls.LongestOwnMs;
    state.counters["p99_own_ms"] = figures.Stalls.P99OwnMs;
    const auto counter = [&state](const char *key, const std::optional<double> &seconds) {
        if (seconds)
            state.counters[key] = *seconds;
    };
    counter("shown_s", figures.ShownInProcess);
    counter("shown_outside_s", figures.ShownFromOutside);
    counter("window_gone_s", figures.WindowGone);
    counter("destroyed_s", figures.WindowsDestroyed);
    counter("mapped_outside_s", figures.MappedFromOutside);
    state.counters["message_boxes"] = figures.Messages;
    counter("gone_outside_s", figures.GoneFromOutside);
    counter("ended_outside_s", figures.EndedFromOutside);
    results[name] = figures;
}

// The link up against a generator started with simArguments, a change every 200 ms; what
// follows, then stall figures over observeMs.
void RunSession(benchmark::State &state, const std::string &name, const QStringList &simArguments,
                int observeMs, bool stopGenerator) {
    for (auto _ : state) {
        const std::unique_ptr<TSession> session = ReadySession(state, simArguments);
        if (!session)
            return;
        SimProcess &sim = session->Sim;
        TPanel &panel = session->Panel;
        TLatenessProbe probe;
        TChanges changes(panel);
        TScenarioFigures figures;
        if (stopGenerator) {
            RunEventLoop(3000);
            const TStoppedGenerator stopped(sim);
            figures.Stalls = Observe(probe, observeMs);
        } else {
            figures.Stalls = Observe(probe, observeMs);
        }
        figures.Messages = panel.Messages();
        Record(state, name, figures);
    }
}

// The probe alone, no windows: what the machine's load does to a 10 ms timer.
void BM_ProbeAlone(benchmark::State &state) {
    for (auto _ : state) {
        TLatenessProbe probe;
        TScenarioFigures figures;
        figures.Stalls = Observe(probe, 10000);
        Record(state, "alone", figures);
    }
}

void BM_Healthy(benchmark::State &state) {
    RunSession(state, "healthy", {}, 10000, false);
}

void BM_GeneratorStops(benchmark::State &state) {
    RunSession(state, "stopped", {}, 20000, true);
}

void BM_FaultyLine(benchmark::State &state) {
    RunSession(state, "faulty", {"--drop", "0.05", "--corrupt", "0.05"}, 20000, false);
}

// The top-level windows of a process as an X server sees them: Qt names the process of each
// window in its _NET_WM_PID property.
class TXWindows {
public:
    explicit TXWindows(const std::string &display)
        : connection_(xcb_connect(display.c_str(), &screen_)) {
        if (!Connected())
            return;
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection_, 0, 11, "_NET_WM_PID");
        if (const auto reply = Reply(xcb_intern_atom_reply(connection_, cookie, nullptr)))
            pidAtom_ = reply->atom;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screen_ && screens.rem > 0; ++i)
            xcb_screen_next(&screens);
        root_ = screens.data ? screens.data->root : 0;
    }
    ~TXWindows() { xcb_disconnect(connection_); }
    TXWindows(const TXWindows &) = delete;
    TXWindows &operator=(const TXWindows &) = delete;

    bool Connected() const { return connection_ && !xcb_connection_has_error(connection_); }

    // True while a window of the process is on the screen.
    bool ShowsWindowOf(qint64 pid) const {
        const auto tree =
            Reply(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr));
        if (!tree)
            return false;
        const xcb_window_t *children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            if (IsViewable(children[i]) && ProcessOf(children[i]) == pid)
                return true;
        return false;
    }

private:
    template <typename T> static std::unique_ptr<T, void (*)(void *)> Reply(T *reply) {
        return {reply, std::free};
    }
    bool IsViewable(xcb_window_t window) const {
        const auto attributes = Reply(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    }
    qint64 ProcessOf(xcb_window_t window) const {
        const auto property = Reply(xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr));
        if (!property || xcb_get_property_value_length(property.get()) != 4)
            return -1;
        return *static_cast<const quint32 *>(xcb_get_property_value(property.get()));
    }

    int screen_ = 0;
    xcb_connection_t *connection_;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    xcb_window_t root_ = 0;
};

// The real program, a copy of veltrane beside its INI file, on an X server of its own.
class TRealProgram {
public:
    explicit TRealProgram(const SimProcess &sim) {
        WritePanelIni(dir_.filePath("veltrane.ini"), true, sim.LinkPath());
        QFile::copy(QStringLiteral(VELTRANE_PANEL_EXECUTABLE), dir_.filePath("veltrane"));
        if (xvfb_.Start())
            screen_ = std::make_unique<TXWindows>(xvfb_.Display());
    }
    ~TRealProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    TRealProgram(const TRealProgram &) = delete;
    TRealProgram &operator=(const TRealProgram &) = delete;

    // Starts the program; the clock of the moment right before.
    std::optional<double> Start() {
        if (!screen_ || !screen_->Connected())
            return std::nullopt;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DISPLAY", QString::fromStdString(xvfb_.Display()));
        environment.insert("XDG_RUNTIME_DIR", dir_.path());
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedChannels);
        const double started = Clock().Now();
        process_.start(dir_.filePath("veltrane"), {});
        if (!process_.waitForStarted(5000))
            return std::nullopt;
        return started;
    }

    bool IsRunning() const { return process_.state() == QProcess::Running; }
    bool ShowsWindow() const { return screen_->ShowsWindowOf(process_.processId()); }
    // As a terminal's Ctrl+C or a session's end: the program closes its window as its close
    // box does.
    void Terminate() { ::kill(pid_t(process_.processId()), SIGTERM); }
    bool WaitForEnd(int ms) { return process_.waitForFinished(ms); }

private:
    QTemporaryDir dir_;
    TXvfbServer xvfb_;
    std::unique_ptr<TXWindows> screen_;
    QProcess process_;
};

// Polls every 2 ms until done says so, for at most ms; the seconds since from, if it did.
std::optional<double> SecondsUntil(double from, int ms, const std::function<bool()> &done) {
    while (Clock().Now() - from < ms) {
        if (done())
            return (Clock().Now() - from) * 1e-3;
        QThread::msleep(2);
    }
    return std::nullopt;
}

// The real program started against the silent generator: seconds to its window on the screen.
std::optional<double> MappedFromOutside() {
    const SimProcess sim({"--silent"});
    TRealProgram program(sim);
    const std::optional<double> started = program.Start();
    if (!started)
        return std::nullopt;
    return SecondsUntil(*started, 30000, [&program] { return program.ShowsWindow(); });
}

struct TOutsideClose {
    std::optional<double> WindowGone;
    std::optional<double> ProcessEnded;
};

// The real program, its link up, then the generator stopped and the program asked to close:
// seconds to its window off the screen and to its process's end.
TOutsideClose CloseFromOutside() {
    const SimProcess sim;
    TRealProgram program(sim);
    TOutsideClose figures;
    const std::optional<double> started = program.Start();
    if (!started || !SecondsUntil(*started, ConnectTimeout, [&] {
            return program.ShowsWindow() && HoldsPanelSettings(sim.State());
        }))
        return figures;
    // Nothing left to send.
    QThread::msleep(1000);
    const TStoppedGenerator stopped(sim);
    const double requested = Clock().Now();
    program.Terminate();
    figures.WindowGone = SecondsUntil(
        requested, 30000, [&] { return !program.ShowsWindow() || !program.IsRunning(); });
    figures.ProcessEnded = SecondsUntil(requested, 30000, [&] { return program.WaitForEnd(0); });
    return figures;
}

long long MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The start-up probe spawned on the INI file as the program starts; seconds from the spawn to
// its first frame. The probe is ended once it has said so: its own end against a silent
// generator is not what is measured here.
std::optional<double> ShownFromOutside(const QString &iniPath) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(environment);
    const long long spawned = MonotonicNanoseconds();
    probe.start(QStringLiteral(VELTRANE_STARTUP_PROBE), {"panel", iniPath});
    std::optional<double> seconds;
    QElapsedTimer waited;
    waited.start();
    while (!seconds && waited.elapsed() < 30000 && probe.state() != QProcess::NotRunning) {
        probe.waitForReadyRead(100);
        long long frame = 0;
        if (probe.canReadLine() &&
            std::sscanf(probe.readLine().constData(), "frame_ns=%lld", &frame) == 1)
            seconds = double(frame - spawned) * 1e-9;
    }
    probe.kill();
    probe.waitForFinished(5000);
    return seconds;
}

void BM_StartSilent(benchmark::State &state) {
    for (auto _ : state) {
        SimProcess sim({"--silent"});
        TScenarioFigures figures;
        {
            TPanel panel(sim);
            TLatenessProbe probe;
            double started = 0;
            QTimer::singleShot(0, [&] {
                started = Clock().Now();
                panel.Start();
            });
            figures.Stalls = Observe(probe, 15000);
            if (panel.Watch().FirstPaint)
                figures.ShownInProcess = (*panel.Watch().FirstPaint - started) * 1e-3;
            figures.Messages = panel.Messages();
        }
        // A fresh INI file, as the program finds it at its first start.
        QTemporaryDir dir;
        const QString ini = dir.filePath("veltrane.ini");
        WritePanelIni(ini, true, sim.LinkPath());
        figures.ShownFromOutside = ShownFromOutside(ini);
        figures.MappedFromOutside = MappedFromOutside();
        Record(state, "start", figures);
    }
}

void BM_FlashSilent(benchmark::State &state) {
    for (auto _ : state) {
        const std::unique_ptr<TSession> session = ReadySession(state);
        if (!session)
            return;
        // The dialog reads the generator's clock settings when it opens, as the menu opens it.
        TSpeedForm &dialog = session->Panel.Program().SpeedForm();
        dialog.open();
        RunEventLoop(1000);
        TScenarioFigures figures;
        {
            const TStoppedGenerator stopped(session->Sim);
            TLatenessProbe probe;
            QTimer::singleShot(0, [&dialog] {
                dialog.findChild<QPushButton *>(QStringLiteral("FlashBtn"))->click();
            });
            figures.Stalls = Observe(probe, 15000);
        }
        dialog.reject();
        figures.Messages = session->Panel.Messages();
        Record(state, "flash", figures);
    }
}

void BM_CloseSilent(benchmark::State &state) {
    for (auto _ : state) {
        const std::unique_ptr<TSession> session = ReadySession(state);
        if (!session)
            return;
        TScenarioFigures figures;
        const TStoppedGenerator stopped(session->Sim);
        TLatenessProbe probe;
        double requested = 0;
        QTimer::singleShot(0, [&] {
            requested = Clock().Now();
            session->Panel.Change();
            session->Panel.Program().MainForm.close();
        });
        RunEventLoop(int(BoundCloseSeconds * 3e3),
                     [&session] { return bool(session->Panel.Watch().Hidden); });
        const double gone = Clock().Now();
        figures.Stalls = StallFigures(probe.Stalls(requested, gone), (gone - requested) * 1e-3);
        if (session->Panel.Watch().Hidden)
            figures.WindowGone = (*session->Panel.Watch().Hidden - requested) * 1e-3;
        session->Panel.Destroy();
        figures.WindowsDestroyed = (Clock().Now() - requested) * 1e-3;
        figures.Messages = session->Panel.Messages();
        const TOutsideClose outside = CloseFromOutside();
        figures.GoneFromOutside = outside.WindowGone;
        figures.EndedFromOutside = outside.ProcessEnded;
        Record(state, "close", figures);
    }
}

BENCHMARK(BM_ProbeAlone)->Name("alone")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_Healthy)->Name("healthy")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_GeneratorStops)
    ->Name("stopped")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);
BENCHMARK(BM_StartSilent)->Name("start")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FaultyLine)->Name("faulty")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FlashSilent)->Name("flash")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_CloseSilent)->Name("close")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

QString Seconds(const std::optional<double> &value) {
    return value ? QString::number(*value, 'f', 2) + " s" : QStringLiteral("never");
}

const char *Verdict(bool met) {
    return met ? "met" : "MISSED";
}

void PrintSummary() {
    if (results.empty())
        return;
    std::printf("\nResponsiveness of the panel's event loop: an in-process 10 ms timer "
                "(offscreen), against veltrane-sim. late: beyond the interval; own: the same less "
                "the main thread's wait for a processor (the machine's load), split into its "
                "processor time and its sleep in a call. Goal: longest <= %.0f ms.\n",
                GoalStallMs);
    std::printf("  %-9s %9s %9s %8s %9s %9s %19s %8s %7s %7s\n", "scenario", "longest", "p99",
                ">100 ms", "own max", "own p99", "(cpu + sleeping)", "observed", "late", "own");
    for (const char *name : {"alone", "healthy", "stopped", "start", "faulty", "flash", "close"}) {
        const auto found = results.find(name);
        if (found == results.end())
            continue;
        const TStallFigures &s = found->second.Stalls;
        std::printf("  %-9s %6.0f ms %6.1f ms %6.1f %% %6.0f ms %6.1f ms (%5.0f + %5.0f ms) "
                    "%6.1f s %7s %7s\n",
                    name, s.LongestMs, s.P99Ms, s.ShareOver100 * 100, s.LongestOwnMs, s.P99OwnMs,
                    s.LongestOwn.RunMs, s.LongestOwn.BlockedMs(), s.Seconds,
                    Verdict(s.LongestMs <= GoalStallMs), Verdict(s.LongestOwnMs <= GoalStallMs));
    }
    if (const auto alone = results.find("alone");
        alone != results.end() && alone->second.Stalls.LongestMs > GoalStallMs)
        std::printf("  the probe alone, without windows, stalled %.0f ms: the machine itself "
                    "(other work, or a processor taken from this machine) holds the timer back; "
                    "a scenario's stalls up to that length tell nothing about the program\n",
                    alone->second.Stalls.LongestMs);
    if (const auto start = results.find("start"); start != results.end()) {
        const TScenarioFigures &f = start->second;
        std::printf("  start against a silent generator: the real program's window on the X "
                    "screen %s after its start (goal <= %.1f s: %s); first frame %s after the "
                    "spawn (veltrane_startup_probe), first paint %s after the windows' "
                    "construction in this process\n",
                    qPrintable(Seconds(f.MappedFromOutside)), GoalShownSeconds,
                    Verdict(f.MappedFromOutside && *f.MappedFromOutside <= GoalShownSeconds),
                    qPrintable(Seconds(f.ShownFromOutside)), qPrintable(Seconds(f.ShownInProcess)));
    }
    if (const auto close = results.find("close"); close != results.end()) {
        const TScenarioFigures &f = close->second;
        std::printf("  close against a silent generator: the real program after SIGTERM, its "
                    "window off the X screen after %s, its process ended after %s (bound %.0f s: "
                    "%s); in this process, with a setting pending, the window hidden after %s, "
                    "the windows destroyed after %s\n",
                    qPrintable(Seconds(f.GoneFromOutside)), qPrintable(Seconds(f.EndedFromOutside)),
                    BoundCloseSeconds,
                    Verdict(f.EndedFromOutside && *f.EndedFromOutside <= BoundCloseSeconds),
                    qPrintable(Seconds(f.WindowGone)), qPrintable(Seconds(f.WindowsDestroyed)));
    }
}

} // namespace

int main(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    // The bench closes and destroys the windows itself, scenario after scenario.
    app.setQuitOnLastWindowClosed(false);
    Clock();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintSummary();
    return 0;
}
