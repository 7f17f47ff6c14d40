#pragma once

// What the remote benchmarks share when they set clients against the panel: the panel program
// serving remote clients beside veltrane-sim, and a run of client threads while the window's
// thread measures how late a 10 ms timer fires.

#include "panel/Program.h"
#include "tests/common/PanelIni.h"
#include "tests/common/PanelRemote.h"
#include "tests/common/SimProcess.h"
#include "tests/remote/NoPortmapper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// The panel's windows on veltrane-sim, remote control on (on a free port, the machine's
// portmapper left alone), the main window shown.
class TServingPanel {
public:
    TServingPanel() {
        WritePanelIni(dir_.filePath("veltrane.ini"), true, sim_.LinkPath());
        program_ =
            std::make_unique<TPanelProgram>(dir_.filePath("veltrane.ini"), TConnectionOptions{},
                                            TRemoteOptions{true, 0}, &MakeRemoteControl);
        KeepPortmapperAlone(Remote());
        program_->MainForm.show();
    }
    ~TServingPanel() { program_->MainForm.close(); }

    TRemoteForm &Remote() { return RemoteFormOf(*program_); }
    // The port a server listens on once it does, within 10 s; 0 when it does not.
    template <typename Server> quint16 WaitForPort(const Server &server) {
        QElapsedTimer startup;
        startup.start();
        while (!server.IsListening() && startup.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return server.IsListening() ? server.Port() : 0;
    }

private:
    SimProcess sim_{{"--baud", "0"}, SimProcess::WithoutStateFile};
    QTemporaryDir dir_;
    std::unique_ptr<TPanelProgram> program_;
};

// What a run of clients did, and how the window answered meanwhile.
struct TClientsRun {
    qint64 Asked = 0;
    qint64 Wrong = 0;
    double LongestStallMs = 0;
    qint64 LongStalls = 0; // later than the stall goal
    double Seconds = 0;
};

// A client thread: asks until stop, counting its questions and the wrong replies.
using TClient = std::function<void(int index, const std::atomic<bool> &stop,
                                   std::atomic<qint64> &asked, std::atomic<qint64> &wrong)>;

// Runs the clients for seconds, then lets them finish their last question while the window still
// answers; the window's thread meanwhile measures how late a 10 ms timer fires, at worst.
inline TClientsRun RunClients(int clients, int seconds, double stallGoalMs, const TClient &client) {
    constexpr int TimerMs = 10;
    std::atomic<bool> stop = false;
    std::atomic<qint64> asked = 0, wrong = 0;
    std::atomic<int> running = clients;
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] {
            client(i, stop, asked, wrong);
            --running;
        });

    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    qint64 longest = 0;
    qint64 longStalls = 0;
    QTimer meter;
    meter.setTimerType(Qt::PreciseTimer);
    meter.setInterval(TimerMs);
    QObject::connect(&meter, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 lateness = now - last - qint64(TimerMs) * 1000000;
        longest = std::max(longest, lateness);
        longStalls += lateness > qint64(stallGoalMs * 1e6);
        last = now;
    });
    meter.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, [&] {
        stop = true;
        meter.stop();
    });
    QTimer done;
    done.setInterval(10);
    QObject::connect(&done, &QTimer::timeout, &loop, [&] {
        if (stop && running == 0)
            loop.quit();
    });
    done.start();
    loop.exec();
    for (std::thread &thread : threads)
        thread.join();
    return TClientsRun{asked, wrong, double(longest) / 1e6, longStalls,
                       double(clock.nsecsElapsed()) / 1e9};
}
