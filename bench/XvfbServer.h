#pragma once

// An Xvfb server of a benchmark's own, for windows shown on the xcb platform. It names its
// display on its standard output once it takes connections; it ends with its owner.

#include <QDeadlineTimer>
#include <QProcess>
#include <string>

class TXvfbServer {
public:
    TXvfbServer() = default;
    TXvfbServer(const TXvfbServer &) = delete;
    TXvfbServer &operator=(const TXvfbServer &) = delete;
    ~TXvfbServer() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }

    bool Start() {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("Xvfb"),
                       {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
        QByteArray said;
        const QDeadlineTimer deadline(10000);
        while (!said.contains('\n') && !deadline.hasExpired() &&
               process_.state() != QProcess::NotRunning) {
            process_.waitForReadyRead(100);
            said += process_.readAllStandardOutput();
        }
        bool number = false;
        const int display = said.trimmed().toInt(&number);
        if (!said.contains('\n') || !number)
            return false;
        display_ = ":" + std::to_string(display);
        return true;
    }

    const std::string &Display() const { return display_; }

private:
    QProcess process_;
    std::string display_;
};
