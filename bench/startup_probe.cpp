// Start-up probe for bench_startup: starts as the front panel program does (its application,
// its five windows on the given INI file, the main window shown), or as a bare Qt Widgets
// window of the given size. When the first frame of the window has been painted and handed to
// the platform, it prints the monotonic clock of that moment, its peak resident memory and its
// processor time on one line, and quits.
//
//   veltrane_startup_probe panel INIFILE
//   veltrane_startup_probe bare WIDTH HEIGHT     (an empty QWidget)
//   veltrane_startup_probe menu WIDTH HEIGHT     (a main window with a one-menu menu bar)
//
// The line: "frame_ns=<CLOCK_MONOTONIC> maxrss_kb=<peak RSS> cpu_us=<processor time so far>
// size=<w>x<h> activated=<0|1>"; activated says whether the panel had loaded its INI file
// before that frame.

#include "panel/Application.h"
#include "panel/Program.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QMenuBar>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <utility>

namespace {

// Watches the events the application delivers. A frame is painted and handed to the platform
// within one outermost delivery (an expose or an update request of the window), so the first
// frame is complete when the delivery that carried the window's first paint event returns.
// Deliveries on other threads (the link thread's jobs, which may wait seconds for a silent
// generator) pass through the same notify and are not counted.
template <typename Application> class TFirstFrameProbe : public Application {
public:
    using Application::Application;

    // Called once, right after the first frame of window.
    void WatchFirstFrame(QWidget *window, std::function<void()> done) {
        window_ = window;
        done_ = std::move(done);
    }

    bool notify(QObject *receiver, QEvent *event) override {
        if (QThread::currentThread() != this->thread())
            return Application::notify(receiver, event);
        if (window_ && receiver == window_ && event->type() == QEvent::Paint)
            painted_ = true;
        ++depth_;
        const bool result = Application::notify(receiver, event);
        if (--depth_ == 0 && painted_ && done_)
            std::exchange(done_, nullptr)();
        return result;
    }

private:
    QWidget *window_ = nullptr;
    std::function<void()> done_;
    bool painted_ = false;
    int depth_ = 0;
};

long long MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

long long Microseconds(const timeval &t) {
    return t.tv_sec * 1000000LL + t.tv_usec;
}

void ReportFrame(const QWidget &window, bool activated) {
    const long long frame = MonotonicNanoseconds();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("frame_ns=%lld maxrss_kb=%ld cpu_us=%lld size=%dx%d activated=%d\n", frame,
                usage.ru_maxrss, Microseconds(usage.ru_utime) + Microseconds(usage.ru_stime),
                window.width(), window.height(), activated ? 1 : 0);
    std::fflush(stdout);
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

int RunPanel(int argc, char **argv) {
    TFirstFrameProbe<TApplication> app(argc, argv);
    // As the program itself starts.
    SetApplicationTitle(QStringLiteral("Veltrane front panel"));
    TPanelProgram program(QString::fromLocal8Bit(argv[2]));
    app.WatchFirstFrame(&program.MainForm, [&program] {
        ReportFrame(program.MainForm, program.MainForm.Activated());
    });
    program.MainForm.show();
    return app.exec();
}

// A window of the given size: an empty QWidget, or a main window whose menu bar holds one menu,
// the least a window with text needs (the font system and text shaping).
int RunBare(int argc, char **argv, bool withMenu) {
    TFirstFrameProbe<QApplication> app(argc, argv);
    std::unique_ptr<QWidget> window;
    if (withMenu) {
        auto mainWindow = std::make_unique<QMainWindow>();
        mainWindow->menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"));
        window = std::move(mainWindow);
    } else {
        window = std::make_unique<QWidget>();
    }
    window->setWindowTitle(QStringLiteral("Bare window"));
    window->setFixedSize(std::atoi(argv[2]), std::atoi(argv[3]));
    app.WatchFirstFrame(window.get(), [&window] { ReportFrame(*window, false); });
    window->show();
    return app.exec();
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::strcmp(argv[1], "panel") == 0)
        return RunPanel(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "bare") == 0)
        return RunBare(argc, argv, false);
    if (argc == 4 && std::strcmp(argv[1], "menu") == 0)
        return RunBare(argc, argv, true);
    std::fprintf(stderr, "usage: %s panel INIFILE | bare WIDTH HEIGHT | menu WIDTH HEIGHT\n",
                 argv[0]);
    return 2;
}
