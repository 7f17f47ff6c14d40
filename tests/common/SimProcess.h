#pragma once

// Runs the real veltrane-sim on a pty of its own, with its link and state file in a temporary
// folder, for tests and benchmarks that drive the real serial path.

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <functional>

#ifndef VELTRANE_SIM_EXECUTABLE
#error "VELTRANE_SIM_EXECUTABLE must name the veltrane-sim program"
#endif

class SimProcess {
public:
    enum StateFile { WithStateFile, WithoutStateFile };

    // prepare runs before the program starts, with the path its link is to take.
    explicit SimProcess(const QStringList &arguments = {}, StateFile state = WithStateFile,
                        const std::function<void(const QString &link)> &prepare = {}) {
        if (prepare)
            prepare(LinkPath());
        QStringList all = arguments;
        all << "--quiet";
        if (state == WithStateFile)
            all << "--state-file" << StatePath();
        all << LinkPath();
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral(VELTRANE_SIM_EXECUTABLE), all);
        process_.waitForStarted(5000);
        WaitForLink(5000);
    }
    ~SimProcess() { Stop(); }

    QString LinkPath() const { return dir_.filePath("generator"); }
    QString StatePath() const { return dir_.filePath("state"); }
    bool IsRunning() const { return process_.state() == QProcess::Running; }
    qint64 ProcessId() const { return process_.processId(); }
    // True once the program has ended, within ms.
    bool WaitForExit(int ms) {
        return process_.state() == QProcess::NotRunning || process_.waitForFinished(ms);
    }

    // True once the link leads to a live pty.
    bool WaitForLink(int ms) {
        QDeadlineTimer deadline(ms);
        while (!QFileInfo::exists(LinkPath())) {
            if (deadline.hasExpired() || process_.state() != QProcess::Running)
                return false;
            QThread::msleep(5);
        }
        return true;
    }

    // SIGTERM, as a user's Ctrl+C; returns the exit code (-1 if it did not end).
    int Stop() {
        if (process_.state() == QProcess::NotRunning)
            return process_.exitCode();
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(1000);
            return -1;
        }
        return process_.exitCode();
    }

    // The generator's registers as its last state file has them ("P3" -> 500, "Frames", "Link").
    QMap<QString, qint64> State() const {
        QMap<QString, qint64> state;
        QFile file(StatePath());
        if (!file.open(QIODevice::ReadOnly))
            return state;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const int equals = line.indexOf('=');
            if (equals <= 0)
                continue;
            const QByteArray key = line.left(equals);
            const QByteArray text = line.mid(equals + 1);
            state.insert(QString::fromLatin1(key),
                         key.startsWith('W') ? text.toLongLong(nullptr, 16) : text.toLongLong());
        }
        return state;
    }

private:
    QTemporaryDir dir_;
    QProcess process_;
};
