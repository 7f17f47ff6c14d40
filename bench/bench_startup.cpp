// Start-up of the front panel against plain Qt Widgets windows of the same size: the time from
// the spawn of the process to the first frame of its window, and the process's peak resident
// memory at that frame. The panel is started by veltrane_startup_probe as the program starts it;
// the references by veltrane_reference_window, a program that links Qt Widgets alone, so every
// library the panel loads beyond a plain Qt program counts against the panel. The runs of the
// windows are interleaved in random order, so a change in the machine's load falls on all of
// them; the medians, the ratios and where the time goes, step by step, are printed at the end.
//
// The goal is set against a main window whose menu bar holds one menu, the least a window with
// any text needs (the font system, text shaping); an empty QWidget shows what Qt itself costs.
//
// All run on the offscreen platform (QT_QPA_PLATFORM=offscreen), which is the figure. With
// --xvfb they also run on the xcb platform against an Xvfb server of their own.
// The panel starts on an INI file in a temporary folder with auto-connect off, so no port is
// opened and the figure is the window's own cost.

#include "bench/XvfbServer.h"
#include "platform/IniFiles.h"
#include "tests/common/PanelIni.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

#ifndef VELTRANE_STARTUP_PROBE
#error "VELTRANE_STARTUP_PROBE must name the start-up probe"
#endif
#ifndef VELTRANE_REFERENCE_WINDOW
#error "VELTRANE_REFERENCE_WINDOW must name the reference windows' program"
#endif

namespace {

constexpr double GoalRatio = 1.3;
constexpr int Runs = 25;

enum class TWindow { Panel, Bare, Menu };
constexpr TWindow Windows[] = {TWindow::Panel, TWindow::Bare, TWindow::Menu};

const char *WindowName(TWindow window) {
    switch (window) {
    case TWindow::Panel:
        return "panel";
    case TWindow::Bare:
        return "bare";
    case TWindow::Menu:
        return "menu";
    }
    return "";
}

long long MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

struct TProbeResult {
    double Seconds = 0;    // spawn to first frame
    double CpuSeconds = 0; // the probe's processor time up to its first frame
    double RssMiB = 0;     // peak resident memory at the first frame
    int Width = 0;
    int Height = 0;
    bool Activated = false;
    // Seconds each step of the start took: the process loaded up to main, the application, the
    // windows, showing the main window, and from there to the first frame.
    double Loading = 0;
    double Application = 0;
    double Windows = 0;
    double Show = 0;
    double FirstPaint = 0;
};

// The environment of this process with the given entries put in or replaced.
std::vector<std::string> Environment(const std::vector<std::string> &own) {
    std::vector<std::string> result(own);
    for (char **e = environ; *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(own.begin(), own.end(), [&](const std::string &o) {
                return o.compare(0, name.size(), name) == 0;
            }))
            result.push_back(entry);
    }
    return result;
}

std::vector<char *> Pointers(std::vector<std::string> &texts) {
    std::vector<char *> pointers;
    for (std::string &text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

std::string ReadAll(int fd) {
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        text.append(buffer, size_t(n));
    }
    return text;
}

// Spawns the probe, reads its line and waits for it to end. The clock is taken right before
// the spawn.
std::optional<TProbeResult> RunProbe(const char *program, std::vector<std::string> arguments,
                                     std::vector<std::string> environment) {
    arguments.insert(arguments.begin(), program);
    const std::vector<char *> argv = Pointers(arguments);
    const std::vector<char *> envp = Pointers(environment);
    int out[2];
    if (::pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);

    pid_t pid = 0;
    const long long spawned = MonotonicNanoseconds();
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    const std::string line = error == 0 ? ReadAll(out[0]) : std::string();
    ::close(out[0]);
    if (error != 0)
        return std::nullopt;
    int status = 0;
    ::waitpid(pid, &status, 0);

    long long frame = 0, cpu = 0, main = 0, application = 0, built = 0, shown = 0;
    long rss = 0;
    int activated = 0;
    TProbeResult result;
    if (std::sscanf(line.c_str(),
                    "frame_ns=%lld maxrss_kb=%ld cpu_us=%lld size=%dx%d activated=%d main_ns=%lld "
                    "app_ns=%lld built_ns=%lld shown_ns=%lld",
                    &frame, &rss, &cpu, &result.Width, &result.Height, &activated, &main,
                    &application, &built, &shown) != 10)
        return std::nullopt;
    result.Seconds = double(frame - spawned) * 1e-9;
    result.Loading = double(main - spawned) * 1e-9;
    result.Application = double(application - main) * 1e-9;
    result.Windows = double(built - application) * 1e-9;
    result.Show = double(shown - built) * 1e-9;
    result.FirstPaint = double(frame - shown) * 1e-9;
    result.CpuSeconds = double(cpu) * 1e-6;
    result.RssMiB = double(rss) / 1024;
    result.Activated = activated != 0;
    return result;
}

// Where the windows are shown: the platform and what the probe's environment adds for it.
struct TPlatform {
    std::string Name;
    std::vector<std::string> Environment;
};

template <typename T> double Median(std::vector<TProbeResult> samples, T TProbeResult::*field) {
    std::sort(
        samples.begin(), samples.end(),
        [field](const TProbeResult &a, const TProbeResult &b) { return a.*field < b.*field; });
    const size_t n = samples.size();
    return n % 2 ? double(samples[n / 2].*field)
                 : (double(samples[n / 2 - 1].*field) + double(samples[n / 2].*field)) / 2;
}

class TStartUp {
public:
    explicit TStartUp(std::vector<TPlatform> platforms) : platforms_(std::move(platforms)) {
        // A runtime folder of the probes' own, as a desktop session gives one.
        for (TPlatform &platform : platforms_) {
            platform.Environment.push_back("XDG_RUNTIME_DIR=" + dir_.path().toStdString());
            platform.Environment = Environment(platform.Environment);
        }
    }

    const std::vector<TPlatform> &Platforms() const { return platforms_; }

    std::optional<TProbeResult> Run(const TPlatform &platform, TWindow window) {
        return RunProbe(window == TWindow::Panel ? VELTRANE_STARTUP_PROBE
                                                 : VELTRANE_REFERENCE_WINDOW,
                        Arguments(window), platform.Environment);
    }

    // One untimed run of each window, so all meet warm file caches; the first tells the
    // panel's size, which the bare windows take.
    bool WarmUp() {
        for (const TPlatform &platform : platforms_) {
            for (TWindow window : Windows) {
                const std::optional<TProbeResult> result = Run(platform, window);
                if (!result)
                    return false;
                if (window == TWindow::Panel) {
                    width_ = result->Width;
                    height_ = result->Height;
                }
            }
        }
        return true;
    }

    void Measure(benchmark::State &state, const TPlatform &platform, TWindow window) {
        std::vector<TProbeResult> &samples = samples_[{platform.Name, window}];
        for (auto _ : state) {
            const std::optional<TProbeResult> result = Run(platform, window);
            if (!result) {
                state.SkipWithError("the probe did not report its first frame");
                return;
            }
            state.SetIterationTime(result->Seconds);
            state.counters["cpu_ms"] = result->CpuSeconds * 1e3;
            state.counters["peak_rss_MiB"] = result->RssMiB;
            samples.push_back(*result);
        }
    }

    void PrintSummary() const {
        std::printf("\nStart-up: process spawn to the first frame of a %d x %d window (and the "
                    "process's processor time up to it), peak resident memory at that frame; "
                    "medians, runs interleaved.\n",
                    width_, height_);
        for (const TPlatform &platform : platforms_)
            PrintPlatform(platform);
    }

private:
    // A fresh INI file before each panel run, so every run starts from the same state: the
    // program writes its last state back when it ends.
    std::vector<std::string> Arguments(TWindow window) {
        if (window != TWindow::Panel)
            return {WindowName(window), std::to_string(width_), std::to_string(height_)};
        const QString path = dir_.filePath("veltrane.ini");
        QFile::remove(path);
        WritePanelIni(path, false);
        return {WindowName(window), path.toStdString()};
    }

    const std::vector<TProbeResult> *Samples(const TPlatform &platform, TWindow window) const {
        const auto found = samples_.find({platform.Name, window});
        return found == samples_.end() || found->second.empty() ? nullptr : &found->second;
    }

    void PrintPlatform(const TPlatform &platform) const {
        const std::vector<TProbeResult> *panel = Samples(platform, TWindow::Panel);
        const std::vector<TProbeResult> *bare = Samples(platform, TWindow::Bare);
        const std::vector<TProbeResult> *menu = Samples(platform, TWindow::Menu);
        if (!panel || !bare || !menu)
            return;
        std::printf("\n  platform %s\n", platform.Name.c_str());
        std::printf("                              first frame   processor    peak RSS   runs\n");
        const auto row = [](const char *name, const std::vector<TProbeResult> &samples) {
            std::printf("    %-24s %8.1f ms %8.1f ms %8.1f MiB %5zu\n", name,
                        Median(samples, &TProbeResult::Seconds) * 1e3,
                        Median(samples, &TProbeResult::CpuSeconds) * 1e3,
                        Median(samples, &TProbeResult::RssMiB), samples.size());
        };
        const auto ratio = [](const char *name, const std::vector<TProbeResult> &a,
                              const std::vector<TProbeResult> &b) {
            std::printf("    %-24s %8.2f x  %8.2f x  %8.2f x\n", name,
                        Median(a, &TProbeResult::Seconds) / Median(b, &TProbeResult::Seconds),
                        Median(a, &TProbeResult::CpuSeconds) / Median(b, &TProbeResult::CpuSeconds),
                        Median(a, &TProbeResult::RssMiB) / Median(b, &TProbeResult::RssMiB));
        };
        row("front panel", *panel);
        row("bare window (QWidget)", *bare);
        row("window with a menu bar", *menu);
        ratio("panel / bare window", *panel, *bare);
        ratio("panel / menu-bar window", *panel, *menu);
        const double time =
            Median(*panel, &TProbeResult::Seconds) / Median(*menu, &TProbeResult::Seconds);
        const double memory =
            Median(*panel, &TProbeResult::RssMiB) / Median(*menu, &TProbeResult::RssMiB);
        const long activated = std::count_if(panel->begin(), panel->end(),
                                             [](const TProbeResult &r) { return r.Activated; });
        std::printf("    goal panel / menu-bar window <= %.1f x: first frame %s, peak RSS %s\n",
                    GoalRatio, time <= GoalRatio ? "met" : "MISSED",
                    memory <= GoalRatio ? "met" : "MISSED");
        std::printf("    the panel had loaded its INI file before its first frame in %ld of %zu "
                    "runs\n",
                    activated, panel->size());
        PrintSteps(*panel, *bare, *menu);
        // A process that waits for a processor shows it as a first frame later than its own
        // processor time; other work on the machine then decides the wall-clock figures.
        const double waiting =
            Median(*bare, &TProbeResult::Seconds) / Median(*bare, &TProbeResult::CpuSeconds);
        if (platform.Name == "offscreen" && waiting > 1.2)
            std::printf("    the machine was busy (the bare window waited %.0f %% of its processor "
                        "time on top): the processor ratio is the steadier figure\n",
                        (waiting - 1) * 100);
    }

    // Where the time to the first frame goes, step by step, in medians.
    static void PrintSteps(const std::vector<TProbeResult> &panel,
                           const std::vector<TProbeResult> &bare,
                           const std::vector<TProbeResult> &menu) {
        struct TStep {
            const char *Name;
            double TProbeResult::*Field;
        };
        const TStep steps[] = {{"loading up to main", &TProbeResult::Loading},
                               {"application", &TProbeResult::Application},
                               {"windows built", &TProbeResult::Windows},
                               {"main window shown", &TProbeResult::Show},
                               {"shown to first frame", &TProbeResult::FirstPaint}};
        std::printf("\n    step (median ms)              panel       bare       menu\n");
        for (const TStep &step : steps)
            std::printf("    %-24s %10.2f %10.2f %10.2f\n", step.Name,
                        Median(panel, step.Field) * 1e3, Median(bare, step.Field) * 1e3,
                        Median(menu, step.Field) * 1e3);
    }

    std::vector<TPlatform> platforms_;
    QTemporaryDir dir_;
    int width_ = 0;
    int height_ = 0;
    std::map<std::pair<std::string, TWindow>, std::vector<TProbeResult>> samples_;
};

// Takes a flag of this program's own out of the arguments; true if it was there.
bool TakeFlag(int &argc, char **argv, const char *flag) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], flag) == 0) {
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            return true;
        }
    }
    return false;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const bool withXvfb = TakeFlag(argc, argv, "--xvfb");
    // The windows' runs take turns in random order unless the command line says otherwise.
    std::vector<char *> arguments(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleave);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    benchmark::Initialize(&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments(count, arguments.data()))
        return 1;

    std::vector<TPlatform> platforms{{"offscreen", {"QT_QPA_PLATFORM=offscreen"}}};
    TXvfbServer xvfb;
    if (withXvfb) {
        if (!xvfb.Start()) {
            std::fprintf(stderr, "Xvfb did not start\n");
            return 1;
        }
        platforms.push_back({"xvfb", {"QT_QPA_PLATFORM=xcb", "DISPLAY=" + xvfb.Display()}});
    }
    TStartUp startUp(platforms);
    if (!startUp.WarmUp()) {
        std::fprintf(stderr, "the start-up probe did not report its first frame\n");
        return 1;
    }
    for (const TPlatform &platform : startUp.Platforms()) {
        for (const TWindow window : Windows) {
            const std::string name = "BM_StartUp/" + platform.Name + "/" + WindowName(window);
            benchmark::RegisterBenchmark(name.c_str(),
                                         [&startUp, &platform, window](benchmark::State &state) {
                                             startUp.Measure(state, platform, window);
                                         })
                ->UseManualTime()
                ->Iterations(1)
                ->Repetitions(Runs)
                ->DisplayAggregatesOnly(true)
                ->Unit(benchmark::kMillisecond);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    startUp.PrintSummary();
    return 0;
}
