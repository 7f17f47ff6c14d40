#pragma once

// What the start-up probes share: an application class that notices the first frame of a window,
// and the line each probe prints at that frame.
//
// The line: "frame_ns=<CLOCK_MONOTONIC> maxrss_kb=<peak RSS> cpu_us=<processor time so far>
// size=<w>x<h> activated=<0|1> main_ns=<N> app_ns=<N> built_ns=<N> shown_ns=<N>"; the last four
// are the monotonic clock at the steps of the start (main entered, application made, windows
// made, main window shown), so the benchmark can tell where the time goes.

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>
#include <QWidget>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <utility>

inline long long MonotonicNanoseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

// The clock at each step of the start.
struct TStartSteps {
    long long Main = 0;
    long long Application = 0;
    long long Built = 0;
    long long Shown = 0;
};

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

inline long long Microseconds(const timeval &t) {
    return t.tv_sec * 1000000LL + t.tv_usec;
}

// Prints the probe's line and ends the probe's loop.
inline void ReportFrame(const QWidget &window, bool activated, const TStartSteps &steps) {
    const long long frame = MonotonicNanoseconds();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("frame_ns=%lld maxrss_kb=%ld cpu_us=%lld size=%dx%d activated=%d main_ns=%lld "
                "app_ns=%lld built_ns=%lld shown_ns=%lld\n",
                frame, usage.ru_maxrss, Microseconds(usage.ru_utime) + Microseconds(usage.ru_stime),
                window.width(), window.height(), activated ? 1 : 0, steps.Main, steps.Application,
                steps.Built, steps.Shown);
    std::fflush(stdout);
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}
